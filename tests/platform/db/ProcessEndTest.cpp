// A process may end while connection threads are still on their way out (freeing a connection never
// waits for its thread). A thread that ends only after the client library's clean-up at exit leaves
// nothing behind: the leak checker of the sanitized build finds nothing at the end of such a process.
#include <gtest/gtest.h>

#include "testlib/TempDir.h"
#include "testlib/Wait.h"

#include <csignal>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

TEST(ProcessEndTest, ConnectionThreadsEndingAfterTheLibrarysCleanUpLeaveNothingBehind) {
    testlib::TempDir dir("plantmon-process-end");
    const std::string err = dir / "stderr.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {DB_PROCESS_END_PROBE, "127.0.0.1:1", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, DB_PROCESS_END_PROBE, &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    const bool ended = testlib::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 120000);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended);
    const std::string report = testlib::ReadFile(err);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << report;
    EXPECT_EQ(report.find("LeakSanitizer"), std::string::npos) << report;
}

}  // namespace
