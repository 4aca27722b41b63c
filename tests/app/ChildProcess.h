// A program of the tests started as a process of its own, with its input and output on pipes: the
// single-instance tests' copies and the exit test's station.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace apptest {

class ChildProcess {
public:
    // runtime: the XDG_RUNTIME_DIR the process gets; nullptr: this process's environment as it is,
    // "": none at all.
    explicit ChildProcess(const std::string& path, const char* runtime = nullptr) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!runtime || std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) env.emplace_back(*e);
        if (runtime && *runtime) env.push_back(std::string("XDG_RUNTIME_DIR=") + runtime);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~ChildProcess() {
        Release();
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads its output until text has come (true) or it ended or limitMs passed (false).
    bool WaitForOutput(const std::string& text, int limitMs = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end) {
            if (text_.find(text) != std::string::npos) return true;
            if (!readSome() && Ended()) return text_.find(text) != std::string::npos;
        }
        return text_.find(text) != std::string::npos;
    }
    // The single-instance probe's answer: "running", or "exit N" once it ended, or "undecided" after the
    // time limit. The limit is generous: a sanitized copy on a machine with every core busy takes seconds
    // to reach its check.
    std::string Outcome(int limitMs = 60000) {
        if (WaitForOutput("running", limitMs)) return "running";
        return Ended() ? "exit " + std::to_string(code_) : "undecided";
    }
    // Writes a line to its input.
    bool Send(const std::string& line) {
        const std::string text = line + "\n";
        return in_ >= 0 && ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    // Whether it has ended (its exit code then in Code()), without waiting.
    bool Ended() {
        int status = 0;
        if (!ended_ && pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return ended_;
    }
    // Waits at most limitMs for its end; true when it ended.
    bool WaitForEnd(int limitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!Ended() && std::chrono::steady_clock::now() < end) readSome();
        return Ended();
    }
    int Code() const { return code_; }
    const std::string& Output() const { return text_; }
    // Closes its input: a running single-instance probe ends.
    void Release() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    void WaitEnd() {
        Release();
        if (pid_ > 0 && !ended_) ::waitpid(pid_, nullptr, 0);
        ended_ = true;
    }

private:
    // Takes what its output holds, waiting a few milliseconds for it; false when nothing came.
    bool readSome() {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) return false;
        char buf[256];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        text_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool ended_ = false;
    int code_ = 0;
    std::string text_;
};

}  // namespace apptest
