// A test's own server is the one its clients reach: a port another server already holds makes the
// start fail, never a start that hands that other server's coordinates to the test.
#include "testlib/PrivateServer.h"

#include <gtest/gtest.h>

namespace {

TEST(PrivateServer, APortAnotherServerHoldsIsNoStart) {
    REQUIRE_TEST_DB();
    testdb::PrivateServer first;
    ASSERT_TRUE(first.Start()) << first.Error();
    testdb::PrivateServer::Options o;
    o.port = first.Coords().port;
    testdb::PrivateServer second(o);
    EXPECT_FALSE(second.Start());
    EXPECT_FALSE(second.Running());
    EXPECT_NE(second.Error().find("did not come up"), std::string::npos) << second.Error();
    // The first one is untouched by the attempt.
    first.Stop();
    EXPECT_TRUE(first.Start()) << first.Error();
}

}  // namespace
