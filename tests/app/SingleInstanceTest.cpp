// One copy per station, with real processes: a copy of the same file name in any folder ends at
// once, whatever its environment holds, a copy under another name starts, and of several copies
// started at the same moment exactly one goes on. The copies' file names are this run's own, so that
// runs on the same station (and a running program) never meet.
#include "AppTestSupport.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include "sys/Process.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A copy of the probe program.
using Copy = apptest::ChildProcess;

class SingleInstanceTest : public ::testing::Test {
protected:
    // The probe installed as folder/name; the name is made this run's own by a suffix.
    std::string Install(const std::string& folder, const std::string& name) {
        fs::create_directories(dir / folder);
        const std::string path = dir / (folder + "/" + name + suffix);
        fs::copy_file(APP_INSTANCE_PROBE, path, fs::copy_options::overwrite_existing);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // The lock files of this run's names go with the test.
    void TearDown() override {
        std::string upper = suffix;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TSingleInstanceLock::LockFolder().str(), ec))
            if (e.path().filename().string().find(upper + ".instance.lock") != std::string::npos) fs::remove(e.path(), ec);
    }
    apptest::TempDir dir;
    const std::string suffix = "-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
};

TEST_F(SingleInstanceTest, ASecondCopyOfTheSameNameEndsAtOnceWhereverItLies) {
    const std::string a = Install("a", "plantmon"), b = Install("b", "plantmon"), c = Install("c", "PlantMon"),
                      d = Install("d", "plantmon-test");
    Copy first(a);
    ASSERT_EQ(first.Outcome(), "running");
    {
        Copy sameFile(a);
        EXPECT_EQ(sameFile.Outcome(), "exit 3");
    }
    Copy otherFolder(b);
    EXPECT_EQ(otherFolder.Outcome(), "exit 3");
    Copy otherCase(c);
    EXPECT_EQ(otherCase.Outcome(), "exit 3");
    // Started from another session, with a runtime folder of its own or none at all.
    fs::create_directories(dir / "run");
    Copy otherRuntime(b, (dir / "run").c_str());
    EXPECT_EQ(otherRuntime.Outcome(), "exit 3");
    Copy noRuntime(b, "");
    EXPECT_EQ(noRuntime.Outcome(), "exit 3");
    // Another file name is another program.
    Copy otherName(d);
    EXPECT_EQ(otherName.Outcome(), "running");

    // Once the first copy has ended, the next one starts.
    first.WaitEnd();
    Copy next(b);
    EXPECT_EQ(next.Outcome(), "running");
}

// A copy that was killed (or crashed) never got to let its lock go: its lock file stays behind, and the
// next copy starts all the same, from its folder or another.
TEST_F(SingleInstanceTest, ACopyThatWasKilledLeavesNoLockBehind) {
    const std::string a = Install("a", "plantmon"), b = Install("b", "plantmon");
    const std::string lockFile = TSingleInstanceLock::DefaultPath(AnsiString(a)).str();
    for (const std::string& next : {a, b}) {
        SCOPED_TRACE(next);
        {
            Copy killed(a);
            ASSERT_EQ(killed.Outcome(), "running");
        }  // SIGKILL: no exit path of its own runs
        EXPECT_TRUE(fs::exists(lockFile));
        Copy started(next);
        EXPECT_EQ(started.Outcome(), "running");
        Copy second(a);
        EXPECT_EQ(second.Outcome(), "exit 3");
    }
}

TEST_F(SingleInstanceTest, OfCopiesStartedAtTheSameMomentExactlyOneGoesOn) {
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) paths.push_back(Install("f" + std::to_string(i), "plantmon"));
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<Copy>> copies;
        for (const auto& p : paths) copies.push_back(std::make_unique<Copy>(p));
        int running = 0, ended = 0;
        for (auto& c : copies) {
            const std::string o = c->Outcome();
            if (o == "running") ++running;
            else if (o == "exit 3") ++ended;
            else ADD_FAILURE() << o;
        }
        EXPECT_EQ(running, 1) << "round " << round;
        EXPECT_EQ(ended, 5) << "round " << round;
        for (auto& c : copies) c->WaitEnd();
    }
}

// What a script that starts the program learns before it does (scripts/demo asks so, instead of
// finding its copy ended without a word): whether a copy runs, and which lock file it holds.
TEST_F(SingleInstanceTest, TheLockToolNamesTheLockARunningCopyHolds) {
    const std::string program = Install("a", "plantmon");
    auto ask = [&program](std::string& said) {
        const std::string cmd = std::string("'") + INSTANCE_LOCK_TOOL + "' '" + program + "' 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return -1;
        said.clear();
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) said += buf;
        const int status = ::pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string said;
    EXPECT_EQ(ask(said), 0) << said;
    EXPECT_EQ(said, "");

    Copy first(program);
    ASSERT_EQ(first.Outcome(), "running");
    EXPECT_EQ(ask(said), 1);
    const std::string lock = TSingleInstanceLock::DefaultPath(AnsiString(program)).str();
    EXPECT_NE(said.find("another copy of plantmon" + suffix + " runs"), std::string::npos) << said;
    EXPECT_NE(said.find(lock), std::string::npos) << said;
    // Asking took nothing from the running copy: a second copy still ends at once.
    Copy second(program);
    EXPECT_EQ(second.Outcome(), "exit 3");

    first.WaitEnd();
    EXPECT_EQ(ask(said), 0) << said;
}

}  // namespace
