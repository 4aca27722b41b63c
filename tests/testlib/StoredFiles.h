// What may stand where the program looks for a stored file and must not be read whole: a FIFO (a
// plain open for reading waits there for a writer, a read for data that never comes) and a file
// larger than the bound (MaxStoredFileSize; a picture's is MaxStoredPictureSize). ReadsAtOnce runs a
// read against a FIFO under a watchdog, so a reader that regresses and waits on the FIFO fails the
// test instead of hanging it. FileSizeLimit makes a write fail part of the way, as on a full disk.
#pragma once

#include "rtl/StoredFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testlib {

// While it lives, no file of this process may grow past the size: a write beyond it fails part of
// the way through (EFBIG, its signal ignored), as on a disk that fills during the write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Set() const { return set_; }

private:
    rlimit old_ {};
    void (*oldSignal_)(int) = SIG_DFL;
    bool set_ = false;
};

// A FIFO under that name while the object lives.
class Fifo {
public:
    explicit Fifo(std::string path) : path_(std::move(path)) { made_ = mkfifo(path_.c_str(), 0600) == 0; }
    ~Fifo() {
        Release();
        unlink(path_.c_str());
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;
    bool Made() const { return made_; }
    const std::string& Path() const { return path_; }
    // Lets a reader that waits on the FIFO go: its open finds a writer, and its read the end once the
    // writer has gone again.
    void Release() const {
        const int fd = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
    }

private:
    std::string path_;
    bool made_ = false;
};

// Runs read on this thread (a control is read and painted on the thread that made it) while a
// watchdog waits for it to come back, for a minute: a read that does not wait on the FIFO is back long
// before, on however busy a machine. If the minute passes first, the read waits on the FIFO: the test
// fails and the watchdog lets the read go (again and again, until it is back). What read raises
// passes on to the caller.
inline void ReadsAtOnce(const Fifo& fifo, const std::function<void()>& read) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, late = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, std::chrono::minutes(1), [&] { return done; })) return;
        late = true;
        while (!done) {
            lock.unlock();
            fifo.Release();
            lock.lock();
            cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; });
        }
    });
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        watchdog.join();
        if (late) ADD_FAILURE() << "the read waited on the FIFO " << fifo.Path();
    };
    try {
        read();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// A file of the size (a hole: it takes no room on the disk), or one over the bound of what is read as text.
inline bool MakeFileOfSize(const std::string& path, long long size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool sized = ftruncate(fd, static_cast<off_t>(size)) == 0;
    close(fd);
    return sized;
}
inline bool MakeOversizedFile(const std::string& path) { return MakeFileOfSize(path, MaxStoredFileSize + 1); }

}  // namespace testlib
