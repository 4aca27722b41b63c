// A link station ends at once whatever its database host does, as a process: the program itself (the
// station probe, StationProbe.cpp) writes its Vision rows through a host that then stops answering, with
// the Vision thread's statement on its way (it would wait for its read time-out, made 300 seconds
// there), and the operator confirms the exit. The window goes at once and the station's lock with
// it (a copy started then is not refused), the process ends within a few seconds, and the rows written
// before stay.
#include "AppTestSupport.h"
#include "ChildProcess.h"

#include "core/Kvcrypt.h"
#include "sys/Process.h"
#include "testlib/SilentHost.h"
#include "testlib/TestDb.h"
#include "testlib/Wait.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

namespace fs = std::filesystem;

class LinkStationExitTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The lock file of this run's name goes with the test.
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::error_code ec;
        fs::remove(TSingleInstanceLock::LockFolder().str() + "/" + upper + ".instance.lock", ec);
    }
    // A program installed as folder/name (this run's own name).
    std::string Install(const char* program, const std::string& folder) {
        fs::create_directories(dir / folder);
        const std::string path = dir / (folder + "/" + name);
        fs::copy_file(program, path, fs::copy_options::overwrite_existing);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    apptest::TempDir dir;
    const std::string name = "plantmon-exit-" + std::to_string(::getpid());
};

TEST_F(LinkStationExitTest, TheProgramEndsAtOnceWhileALinkStatementWaitsOnAHostThatHangs) {
    REQUIRE_TEST_DB();
    // The database the program always uses (vestra), with the schema's tables, beside this
    // test's scratch database; the station reaches the server through a host that can go silent.
    testdb::ScratchDatabase scratch;
    scratch.Exec("drop database if exists vestra; create database vestra");
    for (const testdb::Row& t :
         scratch.Query("select TABLE_NAME from information_schema.TABLES where TABLE_SCHEMA = database()"))
        scratch.Exec("create table vestra." + *t[0] + " like " + *t[0]);
    struct Drop {
        testdb::ScratchDatabase& db;
        ~Drop() { db.Exec("drop database if exists vestra"); }
    } drop{scratch};
    const testdb::Coordinates& c = scratch.Server();
    testlib::SilentHost host(c.host, c.port);
    ASSERT_NE(host.Port(), 0u);
    const std::string station = Install(APP_STATION_PROBE, "station");
    testlib::WriteFile(station + ".INI", "[main]\r\nLanClientMode=0\r\n[MySQL]\r\nSavePassword=1\r\nComp=" +
                                             host.HostName() + "\r\nLogin=" + c.user + "\r\nPassword=" +
                                             ScrambleText(c.password.c_str()).str() +
                                             "\r\n[PUF]\r\nPUF_COM_port=/nonexistent/plantmon-puf\r\n");
    const std::string copy = Install(APP_INSTANCE_PROBE, "copy");

    apptest::ChildProcess program(station);
    ASSERT_TRUE(program.WaitForOutput("linked", 120000)) << program.Output();
    host.Silence();
    ASSERT_TRUE(program.Send("exit"));
    ASSERT_TRUE(program.WaitForOutput("yes", 60000)) << program.Output();
    const auto yes = testlib::Clock::now();
    ASSERT_TRUE(program.WaitForOutput("destroying", 30000)) << program.Output();
    const long long going = testlib::MsSince(yes);
    ASSERT_TRUE(program.WaitForOutput("destroyed", 30000)) << program.Output();
    const long long destroyed = testlib::MsSince(yes);
    {
        apptest::ChildProcess next(copy);
        EXPECT_EQ(next.Outcome(), "running") << "a copy started as the window went was refused";
        next.WaitEnd();
    }
    EXPECT_TRUE(program.WaitForEnd(60000));
    const long long ended = testlib::MsSince(yes);
    std::cout << "[ link station exit ] after Yes: window going " << going << " ms, destroyed " << destroyed
              << " ms, process ended " << ended << " ms" << std::endl;
    // Far within the read time-out the statement waits for, with room for a sanitized build on a busy
    // machine: the window's going frees the other forms first, and the process still writes the charts'
    // pens after it (a few seconds then; well under a second and two seconds in a plain build).
    EXPECT_LT(destroyed, 30000);
    EXPECT_LT(ended, 60000);
    EXPECT_EQ(program.Code(), 0) << program.Output();

    host.Speak();
    EXPECT_GT(std::stoll(*scratch.Scalar("select count(*) from vestra.belt_386_2")), 0);
}

}  // namespace
