// The stand-alone program as a script runs it: the link file it hands over.
#include "testlib/ChildGuard.h"
#include "testlib/Wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A link file the disk has no room for: the program says so and ends, and leaves no file (an empty one
// would give the script waiting for it no line to open).
TEST(VisionSimProgram, ALinkFileTheDiskDoesNotTakeEndsTheProgram) {
    char dir[] = "/tmp/visionsim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string linkFile = std::string(dir) + "/link";
    const char* argv[] = {VISIONSIM_PROGRAM, "--link-file", linkFile.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child takes the limit along: no file of its may grow at all, as on a disk that is full.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit full = old;
    full.rlim_cur = 0;
    auto* oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, VISIONSIM_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
    testlib::ChildGuard guard{pid};

    int status = 0;
    ASSERT_TRUE(testlib::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20000))
        << "the program goes on as if the file were there";
    guard.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(::access(linkFile.c_str(), F_OK), 0);
    EXPECT_NE(::access((linkFile + ".tmp").c_str(), F_OK), 0);
    ::rmdir(dir);
}

}  // namespace
