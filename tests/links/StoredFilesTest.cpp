// The serial link's timing file, read at every open of the port: a FIFO under its name, or a file
// larger than a stored file may be, gives the default time-outs at once, and the port opens.
#include "links/ICPLink.h"

#include "PufSupport.h"
#include "testlib/StoredFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(ICPLinkTimingFile, AFifoOrAnOversizedFileUnderItsNameGivesTheDefaultsAtOnce) {
    puftest::ScratchCurrentDir dir;
    const testlib::Fifo fifo(dir / "comport.ini");
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(testlib::MakeOversizedFile(dir / "big.ini"));
    puftest::PtyDevice device;
    ASSERT_TRUE(device.Ok());
    // The defaults as a link without its file takes them at the same speed.
    TICPLink withoutFile(nullptr);
    withoutFile.SetIniName("missing.ini");
    withoutFile.SetSpeed(38400);
    const TCommTimeouts defaults = withoutFile.ReadTimeouts();
    for (const char* name : {"comport.ini", "big.ini"}) {
        SCOPED_TRACE(name);
        TICPLink link(nullptr);
        link.SetIniName(name);
        link.SetPortName(device.Slave().c_str());
        link.SetSpeed(38400);
        testlib::ReadsAtOnce(fifo, [&] {
            EXPECT_EQ(link.ReadTimeouts(), defaults);
            link.SetActive(true);
        });
        EXPECT_TRUE(link.Active()) << link.Status();
        link.SetActive(false);
    }
}

}  // namespace
