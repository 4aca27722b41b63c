/*
 * Tests the process layer by starting copies of the helper program and watching what they do.
 * Process counting starts copies in "wait" mode and ends them by closing their input. The
 * single-instance tests let helper copies in "lock" mode race for a lock file, each going only
 * after it receives one byte, and read each copy's RUN or BUSY reply. Command-line splitting is
 * checked as a table, and RunAndWait and SpawnDetached are checked through the helper's "exit",
 * "sleep" and "record" modes. Results from a started copy are read back only after its output file
 * appears.
 */
#include "sys/Process.h"

#include "SysTestSupport.h"
#include "testlib/StoredFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using systest::Child;
using systest::TempDir;
using systest::WaitUntil;

namespace {

const std::string kHelper = SYS_TEST_HELPER;

// A copy of the helper program under another path, so counts are not disturbed by other tests.
std::string CopyHelper(const std::string& folder, const std::string& name) {
    // The folder may not exist yet, so it is created first; an existing copy is overwritten so a
    // rerun in the same folder works.
    fs::create_directories(folder);
    std::string path = folder + "/" + name;
    fs::copy_file(kHelper, path, fs::copy_options::overwrite_existing);
    // owner_all includes the execute bit, so the copy can be started as a program.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

}  // namespace

TEST(Processes, SnapshotHoldsThisProcessWithItsProgramFile) {
    AnsiString self = GetExecutablePath();
    ASSERT_FALSE(self.IsEmpty());
    // AnsiString indexing starts at 1, so this checks that the first character is a slash, meaning
    // the path is absolute.
    EXPECT_EQ(self[1], '/');
    EXPECT_TRUE(fs::exists(self.str()));
    std::vector<TProcessEntry> all;
    ASSERT_TRUE(TakeProcessSnapshot(all));
    // The snapshot is searched for this process's own pid, which must be among the listed entries.
    auto it = std::find_if(all.begin(), all.end(), [](const TProcessEntry& e) { return e.Pid == getpid(); });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->ExeFile, self);
    EXPECT_GE(CountProcessesOfExecutable(self), 1);
}

TEST(Processes, CopiesCountBySameFileNameInAnyFolderIgnoringCase) {
    TempDir tmp;
    // Putting the pid in the name keeps these copies apart from those of any other test run going
    // on at the same time.
    const std::string name = "plantmon_copy_" + std::to_string(getpid());
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const std::string original = CopyHelper(tmp / "a", name);
    const std::vector<std::string> programs = {
        original,
        CopyHelper(tmp / "b", name),               // another folder, same name
        CopyHelper(tmp / "c", upper),              // same name in other letter case
        CopyHelper(tmp / "d", "other_" + name),    // another name
    };
    // No copy is running yet, so the count starts at zero.
    EXPECT_EQ(CountProcessesOfExecutable(original), 0);
    std::vector<std::unique_ptr<Child>> running;
    for (const auto& p : programs) {
        running.push_back(std::make_unique<Child>(std::vector<std::string>{p, "wait"}));
        ASSERT_TRUE(running.back()->Started()) << p;
    }
    // The expected count of three is the original, the same name in folder b and the upper-case
    // name in folder c; the "other_" copy does not count. WaitUntil polls because the started
    // copies show up in the snapshot only after some delay.
    EXPECT_TRUE(WaitUntil([&] { return CountProcessesOfExecutable(original) == 3; }))
        << CountProcessesOfExecutable(original);
    // The "other_" copy is counted under its own name only, which gives one.
    EXPECT_EQ(CountProcessesOfExecutable(programs[3]), 1);
    for (auto& c : running) {
        // Closing input ends the helper's "wait" mode, which exits with code 0.
        c->CloseInput();
        EXPECT_EQ(c->Wait(5000), 0);
    }
    EXPECT_EQ(CountProcessesOfExecutable(original), 0);
}

TEST(SingleInstance, CopiesStartedAtTheSameMomentLeaveExactlyOneRunning) {
    TempDir tmp;
    const std::string lockPath = tmp / "PLANTMON.lock";
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Both copies block on stdin before touching the lock, so starting them is not part of the
        // race; the five rounds repeat the race.
        Child a({kHelper, "lock", lockPath});
        Child b({kHelper, "lock", lockPath});
        ASSERT_TRUE(a.Started() && b.Started());
        // Both are up and waiting; one byte each lets them race for the lock.
        a.Send('g');
        b.Send('g');
        std::string ra = a.ReadLine(), rb = b.ReadLine();
        EXPECT_TRUE((ra == "RUN" && rb == "BUSY") || (ra == "BUSY" && rb == "RUN")) << ra << " / " << rb;
        // The BUSY copy exits with code 1 at once, while the RUN copy holds the lock until its
        // input is closed.
        Child& busy = ra == "BUSY" ? a : b;
        Child& run = ra == "BUSY" ? b : a;
        EXPECT_EQ(busy.Wait(5000), 1);
        run.CloseInput();
        EXPECT_EQ(run.Wait(5000), 0);
    }
}

TEST(SingleInstance, LockOfACopyThatDiedIsFreeAgain) {
    TempDir tmp;
    const std::string lockPath = tmp / "PLANTMON.lock";
    Child holder({kHelper, "lock", lockPath});
    holder.Send('g');
    ASSERT_EQ(holder.ReadLine(), "RUN");
    TSingleInstanceLock mine;
    EXPECT_FALSE(mine.TryAcquire(lockPath));
    // EWOULDBLOCK is what the attempt reports when another process holds the lock.
    EXPECT_EQ(mine.LastError(), EWOULDBLOCK);
    EXPECT_FALSE(mine.Held());
    // The holder is killed without releasing, so the lock is freed only because its process ended.
    holder.Kill();
    EXPECT_TRUE(mine.TryAcquire(lockPath));
    EXPECT_TRUE(mine.Held());
    EXPECT_EQ(mine.Path(), lockPath);

    TSingleInstanceLock second;  // a second holder inside one process is turned away as well
    EXPECT_FALSE(second.TryAcquire(lockPath));
    // After Release, the same path can be taken by another holder in this process.
    mine.Release();
    EXPECT_TRUE(second.TryAcquire(lockPath));

    TSingleInstanceLock nowhere;
    // A missing folder is not created; the attempt fails with ENOENT.
    EXPECT_FALSE(nowhere.TryAcquire(tmp / "missing-folder/X.lock"));
    EXPECT_EQ(nowhere.LastError(), ENOENT);

    // A FIFO under the lock's name is no lock file: refused at once, and never waited on.
    const testlib::Fifo fifo(tmp / "FIFO.lock");
    ASSERT_TRUE(fifo.Made());
    TSingleInstanceLock onFifo;
    testlib::ReadsAtOnce(fifo, [&] { EXPECT_FALSE(onFifo.TryAcquire(fifo.Path())); });
    EXPECT_EQ(onFifo.LastError(), EINVAL);
    EXPECT_FALSE(onFifo.Held());
}

TEST(SingleInstance, EveryCopyOfAFileNameFindsTheSameLockWhateverItsEnvironment) {
    TempDir tmp;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    // Every case below must map to this one path, whatever XDG_RUNTIME_DIR holds and whatever
    // folder or letter case the executable has.
    const std::string expected = TSingleInstanceLock::LockFolder().str() + "/PLANTMON.instance.lock";
    struct Case {
        const char* runtime;  // nullptr: not set
        const char* exe;
    } cases[] = {
        {nullptr, "/opt/plant/plantmon"},
        {"", "/home/op/PlantMon"},
        {"tmp", "/opt/plant/plantmon"},
        {"gone", "/usr/local/bin/PLANTMON"},
    };
    for (const Case& c : cases) {
        if (!c.runtime)
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", std::string(c.runtime) == "tmp" ? tmp.Path().c_str() : (tmp / c.runtime).c_str(), 1);
        EXPECT_EQ(TSingleInstanceLock::DefaultPath(c.exe), expected) << (c.runtime ? c.runtime : "(unset)") << " " << c.exe;
    }
    EXPECT_TRUE(TSingleInstanceLock::LockFolder() == "/run/lock" || TSingleInstanceLock::LockFolder() == "/tmp");
    // The variable is restored, or removed if it was not set before, so later tests see the
    // original environment.
    if (saved)
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(Programs, SplitCommandLine) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    };
    // Quotes group text that contains spaces, and quoted and unquoted parts next to each other
    // form one argument, so a"b c"d gives "ab cd". A bare pair of quotes gives one empty argument,
    // while text of only whitespace gives no argument at all.
    const Case cases[] = {
        {"", {}},
        {"  ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"Program Files\" x", {"Program Files", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"  lead trail  ", {"lead", "trail"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& a : SplitCommandLine(c.text)) got.push_back(a.str());
        EXPECT_EQ(got, c.args) << c.text;
    }
}

TEST(Programs, RunAndWaitReportsExitCodeMissingProgramAndTimeOut) {
    int err = -1;
    // On a normal exit the helper's exit code is returned and err is set to 0.
    EXPECT_EQ(RunAndWait(kHelper, {"exit", "3"}, 10000, &err), 3);
    EXPECT_EQ(err, 0);
    // Both a missing absolute path and a name not found on the search path return -1 with ENOENT.
    EXPECT_EQ(RunAndWait("/nonexistent/program", {}, 10000, &err), -1);
    EXPECT_EQ(err, ENOENT);
    EXPECT_EQ(RunAndWait("plantmon-no-such-program-in-path", {}, 10000, &err), -1);
    EXPECT_EQ(err, ENOENT);
    // A 100 ms limit against a 20 s sleep makes the call return -1 with ETIMEDOUT.
    EXPECT_EQ(RunAndWait(kHelper, {"sleep", "20000"}, 100, &err), -1);
    EXPECT_EQ(err, ETIMEDOUT);
}

TEST(Programs, SpawnDetachedRunsInTheGivenFolder) {
    TempDir tmp;
    const std::string out = tmp / "out.txt";
    const std::string work = tmp / "work";
    fs::create_directories(work);
    // "record" writes its working folder and then one line per argument; "two words" arrives as
    // one argument, so the folder given here must be the working folder.
    EXPECT_EQ(SpawnDetached(kHelper, {"record", out, "two words", "x"}, work), 0);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(out); }));
    EXPECT_EQ(systest::ReadFile(out), work + "\ntwo words\nx\n");
    // The error is returned as the errno value itself, here ENOENT.
    EXPECT_EQ(SpawnDetached("/nonexistent/program", {}, AnsiString()), ENOENT);
}
