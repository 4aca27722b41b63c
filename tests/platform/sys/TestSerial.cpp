/*
 * Tests TSerialPort against a pseudo-terminal pair: the port opens the slave side while the test
 * reads and writes the master as the device. Pty owns the master descriptor. OpenDescriptors
 * counts the process's open descriptors, so a test can show that a port leaves none behind.
 * ReadAll wraps TSerialPort::Read into a string cut to the count Read returned. The tests cover
 * name-to-path mapping, open failures, rates, raw byte passing, the read and write time-out model,
 * purging, a vanished device and a port that was never opened.
 */
#include "sys/Serial.h"
#include "sys/Threads.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using systest::MsSince;
using systest::WaitUntil;

namespace {

// A pseudo-terminal pair: the port under test opens the slave, the test plays the device on the
// master.
class Pty {
public:
    // Opens the master, grants and unlocks the slave, then learns the slave's path. If any step
    // fails, the constructor returns early with the slave path empty, which Ok reports; a master
    // opened before such a failure is still closed by the destructor. The master is made
    // non-blocking so that reads and writes on it never stall the test.
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = ptsname(master_);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { CloseMaster(); }
    bool Ok() const { return master_ >= 0 && !slave_.empty(); }
    const std::string& Slave() const { return slave_; }
    // Fails the current test, returning from this helper only, unless the whole string goes out in
    // one write. The master is non-blocking, so a full buffer shows up as a short or failed write
    // rather than a wait.
    void Write(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the port sent, collected for waitMs.
    std::string Read(int waitMs) {
        std::string out;
        auto t0 = std::chrono::steady_clock::now();
        // Always runs for the full waitMs, polling in 10 ms slices and appending whatever arrives.
        // An empty result therefore means the port sent nothing in that whole window; Read(50) is
        // used this way to prove that nothing was echoed.
        while (MsSince(t0) < waitMs) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[256];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    // Some of what the port sent (at most most bytes), once it is there; empty after 10 ms of quiet.
    std::string ReadSome(std::size_t most) {
        pollfd p{master_, POLLIN, 0};
        // Waits at most 10 ms for data. One read then takes up to most bytes, capped at 64 KiB per
        // call, and a failed read gives an empty string just like silence does.
        if (poll(&p, 1, 10) <= 0) return std::string();
        std::string buf(std::min<std::size_t>(most, 1 << 16), '\0');
        const ssize_t n = read(master_, buf.data(), buf.size());
        buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buf;
    }
    // Resets the descriptor to -1, so a later call or the destructor does nothing more. Closing
    // the master early is how tests make the device vanish under an open port.
    void CloseMaster() {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
};

// Counts the entries of /proc/self/fd. The directory iterator's own descriptor is counted alike on
// every call, so only the difference between two calls means anything.
int OpenDescriptors() {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// Fields in the order read interval, read per-byte multiplier and read constant, then two write
// limits, as the cases below use them. With these values a one-byte read on a silent line lasts 7
// * 1 + 40 = 47 ms.
constexpr TCommTimeouts kLinkDefaults{10, 7, 40, 3, 30};
// Interval MAXDWORD with zero read multiplier and constant: a read returns at once with whatever
// is waiting, possibly nothing.
constexpr TCommTimeouts kImmediate{MAXDWORD, 0, 0, 0, 0};

std::string ReadAll(TSerialPort& port, int count) {
    std::string buf(static_cast<std::size_t>(count), '\0');
    // A negative count from Read, meaning failure, becomes an empty string, so callers compare
    // text and check Failure separately.
    int n = port.Read(buf.data(), count);
    buf.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buf;
}

}  // namespace

TEST(SerialPort, DevicePathOfConfiguredNames) {
    // COM1 to COM256 map to /dev/ttyS0 to /dev/ttyS255. Any other name, including out-of-range or
    // malformed COM names, is taken as a device name and gets /dev/ prefixed unless it is already
    // an absolute path.
    const std::pair<const char*, const char*> cases[] = {
        {"COM1", "/dev/ttyS0"},           {"com2", "/dev/ttyS1"},         {"COM256", "/dev/ttyS255"},
        {"COM257", "/dev/COM257"},        {"COM0", "/dev/COM0"},          {"COM", "/dev/COM"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"ttyUSB0", "/dev/ttyUSB0"},   {"/dev/pts/7", "/dev/pts/7"},
        {"COM1x", "/dev/COM1x"},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(TSerialPort::DevicePath(name), path) << name;
}

TEST(SerialPort, OpenFailuresAreReportedNotThrown) {
    systest::TempDir dir;
    std::string plain = dir / "not-a-tty";
    std::ofstream(plain) << "x";
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    // The holder keeps the pty slave open through the whole loop, so the case naming the slave
    // with a valid rate must fail with EBUSY. The holder is closed only after the loop, to show
    // that the slave can then be opened again.
    TSerialPort holder;
    ASSERT_TRUE(holder.Open(pty.Slave(), 9600)) << holder.Status();

    struct Case {
        const char* name;
        std::string port;
        int baud;
        TSerialFailure failure;
        int error;
    };
    // Both rate cases show that the rate is checked before the device is touched. Rate zero on the
    // held slave gives sfBadBaud rather than EBUSY, and a negative rate on a missing path gives
    // sfBadBaud rather than ENOENT. The plain file opens, but fails when its terminal state is
    // read.
    std::vector<Case> cases = {
        {"missing device", "/dev/plantmon-no-such-port", 9600, sfOpen, ENOENT},
        {"no terminal", plain, 9600, sfGetState, ENOTTY},
        {"rate zero", pty.Slave(), 0, sfBadBaud, EINVAL},
        {"negative rate", "/dev/plantmon-no-such-port", -9600, sfBadBaud, EINVAL},
        {"held by another user of the port", pty.Slave(), 9600, sfOpen, EBUSY},
    };
    // Root bypasses file permission bits, so the mode-0 file only yields EACCES when the test runs
    // as another user.
    if (geteuid() != 0) {
        std::string locked = dir / "no-permission";
        std::ofstream(locked) << "x";
        chmod(locked.c_str(), 0);
        cases.push_back({"no permission", locked, 9600, sfOpen, EACCES});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSerialPort port;
        // Counted for each case, so a descriptor left behind by one failure is pinned to that
        // case.
        int before = OpenDescriptors();
        EXPECT_FALSE(port.Open(c.port, c.baud));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.Failure(), c.failure);
        EXPECT_EQ(port.LastError(), c.error);
        EXPECT_FALSE(port.Status().IsEmpty());
        EXPECT_EQ(OpenDescriptors(), before) << "a failed open must not keep the device";
    }
    holder.Close();
    TSerialPort again;
    EXPECT_TRUE(again.Open(pty.Slave(), 9600)) << "the port is free again once its holder closed it";
}

TEST(SerialPort, RatesWithAndWithoutStandardConstants) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    // 110 through 115200 include rates with standard termios constants, while 14400, 56000, 128000
    // and 256000 have none. DeviceBaud reads the rate back from the device to show that it took
    // effect either way.
    for (int baud : {110, 9600, 14400, 38400, 56000, 57600, 115200, 128000, 256000}) {
        TSerialPort port;
        ASSERT_TRUE(port.Open(pty.Slave(), baud)) << baud << ": " << port.Status();
        EXPECT_EQ(port.Baud(), baud);
        EXPECT_EQ(port.DeviceBaud(), baud);
    }
}

TEST(SerialPort, RawModePassesEveryByteAndEchoesNothing) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Slave(), 38400)) << port.Status();
    // Read constant only: the read below may wait up to 2 s for all 11 bytes.
    port.SetTimeouts({0, 0, 2000, 0, 0});
    // CR, LF, ^C, XON, XOFF and DEL would all be eaten or changed by a terminal's cooked mode.
    const std::string sent("AB\r\n\x03\x11\x13\x7f\xff\x00Z", 11);
    pty.Write(sent);
    EXPECT_EQ(ReadAll(port, static_cast<int>(sent.size())), sent);
    EXPECT_EQ(pty.Read(50), "") << "the port echoed its input";

    ASSERT_EQ(port.Write("X\n\r", 3), 3);
    EXPECT_EQ(pty.Read(100), "X\n\r") << "output must not be translated";
}

TEST(SerialPort, ReadTimeoutModel) {
    // When the device writes: once the read waits for bytes, once the read has taken every byte
    // that waited, or once the read has returned. No write depends on how fast a thread runs.
    enum When { ReadWaits, WaitingTaken, ReadReturned };
    struct Write {
        When when;
        std::string bytes;
    };
    struct Case {
        const char* name;
        TCommTimeouts t;
        std::string before;  // already waiting when the read starts
        std::vector<Write> script;
        int count;
        std::string expected;
        int atLeastMs;
    };
    const Case cases[] = {
        {"link defaults, silent line: 7 * 1 + 40 ms", kLinkDefaults, "", {}, 1, "", 47},
        {"reply after the total limit is not read", {0, 0, 50, 0, 0}, "", {{ReadReturned, "A"}}, 1, "", 50},
        {"reply within the total limit", {0, 0, 3000, 0, 0}, "", {{ReadWaits, "A"}}, 1, "A", 0},
        {"waiting bytes come at once", kLinkDefaults, "OK\r", {}, 3, "OK\r", 0},
        {"quiet gap after the first bytes ends the read", {50, 0, 3000, 0, 0}, "", {{ReadWaits, "AB"}, {ReadReturned, "C"}}, 10, "AB", 50},
        {"total limit ends a short multi-byte read", {0, 0, 150, 0, 0}, "XYZ", {}, 10, "XYZ", 150},
        {"multiplier counts per requested byte", {0, 100, 0, 0, 0}, "A", {}, 2, "A", 200},
        {"immediate mode takes what waits", kImmediate, "Q", {{ReadReturned, "R"}}, 10, "Q", 0},
        {"immediate mode on a quiet line", kImmediate, "", {}, 10, "", 0},
        {"first-byte mode returns with the first arrival", {MAXDWORD, MAXDWORD, 3000, 0, 0}, "", {{ReadWaits, "Q"}, {ReadReturned, "R"}}, 10, "Q", 0},
        {"no time-outs wait for the whole count", {0, 0, 0, 0, 0}, "AB", {{WaitingTaken, "C"}}, 3, "ABC", 0},
        // Longer than the clock counts in microseconds: the total neither wraps into the past nor ends the
        // read; the quiet gap does.
        {"the longest totals for millions of bytes", {1, MAXDWORD, MAXDWORD, 0, 0}, "A", {}, 3000000, "A", 1},
    };
    // Id of this test thread, which performs every read. The device thread checks whether it
    // sleeps to know that a read is waiting.
    const pid_t reader = gettid();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(pty.Ok());
        // The device's own view of the port's input queue (the port keeps others out once open).
        const int watch = open(pty.Slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(watch, 0);
        // Bytes queued on the slave and not yet read, as FIONREAD reports, or -1 if the query
        // fails. The watch descriptor has to be opened before the port, because an open port turns
        // further opens away.
        auto waiting = [watch] {
            int n = -1;
            return ioctl(watch, FIONREAD, &n) == 0 ? n : -1;
        };
        TSerialPort port;
        ASSERT_TRUE(port.Open(pty.Slave(), 9600)) << port.Status();
        port.SetTimeouts(c.t);
        // all collects every byte the device will send in this case; the read and the drain
        // afterwards must together reproduce it.
        std::string all = c.before;
        if (!c.before.empty()) {
            pty.Write(c.before);
            // The waiting bytes must be queued before the read starts, or the case would test
            // arrival rather than bytes already there.
            ASSERT_TRUE(WaitUntil([&] { return waiting() == static_cast<int>(c.before.size()); }));
        }
        for (const auto& w : c.script) all += w.bytes;
        std::atomic<bool> returned{false};
        std::thread device([&] {
            // Each write waits up to 30 s for its trigger: ReadWaits waits for the reader to
            // sleep, WaitingTaken for the queue to empty, and ReadReturned for the flag set right
            // after ReadAll.
            for (const auto& w : c.script) {
                if (w.when == ReadWaits) WaitUntil([&] { return testlib::ThreadSleeps(reader); }, 30000);
                if (w.when == WaitingTaken) WaitUntil([&] { return waiting() == 0; }, 30000);
                if (w.when == ReadReturned) WaitUntil([&] { return returned.load(); }, 30000);
                pty.Write(w.bytes);
            }
        });
        auto t0 = std::chrono::steady_clock::now();
        // Worked case: with {0, 100, 0, 0, 0} and count 2 the limit is 100 * 2 = 200 ms, so the
        // one waiting byte A is taken and the read ends with A after at least 200 ms.
        std::string got = ReadAll(port, c.count);
        long long took = MsSince(t0);
        // Set only after the read has ended, so ReadReturned writes come strictly after it and the
        // read cannot see them.
        returned = true;
        device.join();
        EXPECT_EQ(got, c.expected);
        EXPECT_GE(took, c.atLeastMs);
        // Whatever the read did not take must still be there, in order.
        std::string rest;
        // Waits until every late write has reached the port's queue, then drains it in immediate
        // mode; 64 bytes covers the longest leftover here. If got plus rest equals all, the read
        // neither lost nor reordered any bytes.
        WaitUntil([&] { return port.BytesWaiting() == static_cast<int>(all.size() - got.size()); }, 30000);
        port.SetTimeouts(kImmediate);
        rest = ReadAll(port, 64);
        EXPECT_EQ(got + rest, all);
        port.Close();
        close(watch);
    }
}

TEST(SerialPort, PurgeDropsStaleBytes) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Slave(), 9600)) << port.Status();
    port.SetTimeouts(kLinkDefaults);
    pty.Write("STALE\r\n");
    // Purging only once all 7 bytes are queued ensures that no late byte survives the purge.
    ASSERT_TRUE(WaitUntil([&] { return port.BytesWaiting() == 7; }));
    EXPECT_TRUE(port.Purge(true, false));
    EXPECT_EQ(port.BytesWaiting(), 0);
    // With link defaults this read gives up after 47 ms, which shows the purged bytes are gone
    // rather than late.
    EXPECT_EQ(ReadAll(port, 1), "");
    pty.Write("NEW\r");
    port.SetTimeouts({0, 0, 2000, 0, 0});
    EXPECT_EQ(ReadAll(port, 4), "NEW\r");
    EXPECT_TRUE(port.Purge(true, true));
}

TEST(SerialPort, WriteGivesUpAfterItsTimeoutWhenNobodyReads) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Slave(), 9600)) << port.Status();
    // Only the write constant is set, giving 100 ms for the whole write. Nobody reads the master,
    // so the terminal buffer fills long before 1 MiB is taken, and the write returns the count
    // that got through.
    port.SetTimeouts({0, 0, 0, 0, 100});
    std::string big(1 << 20, 'x');
    int n = port.Write(big.data(), static_cast<int>(big.size()));
    EXPECT_GE(n, 0) << port.Status();
    EXPECT_LT(n, static_cast<int>(big.size()));
    // Running out of time is not a failure, so Failure stays sfNone.
    EXPECT_EQ(port.Failure(), sfNone);
}

// The longest time-outs for millions of bytes come to more microseconds than 64 bits hold: the write
// waits as long as it takes the device to read everything, it does not give up at a wrapped deadline.
TEST(SerialPort, WriteUnderTheLongestTimeOutsWaitsForTheWholeCount) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Slave(), 9600)) << port.Status();
    port.SetTimeouts({0, 0, 0, MAXDWORD, MAXDWORD});
    const std::string big(3000000, 'x');
    std::size_t taken = 0;
    std::atomic<bool> returned{false};
    // The device thread drains the master until it holds every byte or 120 s have passed.
    std::thread device([&] {
        const auto t0 = std::chrono::steady_clock::now();
        while (taken < big.size() && MsSince(t0) < 120000) {
            const std::size_t got = pty.ReadSome(big.size() - taken).size();
            // A write that gave up early leaves nothing more to take.
            if (got == 0 && returned.load()) break;
            taken += got;
        }
    });
    const int n = port.Write(big.data(), static_cast<int>(big.size()));
    returned = true;
    device.join();
    EXPECT_EQ(n, static_cast<int>(big.size())) << port.Status();
    EXPECT_EQ(taken, big.size());
}

TEST(SerialPort, DeviceThatGoesAwayFailsReadsAndWrites) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Slave(), 9600)) << port.Status();
    port.SetTimeouts({0, 0, 2000, 0, 500});
    // Closing the master makes the device vanish under the open port.
    pty.CloseMaster();
    char c;
    EXPECT_EQ(port.Read(&c, 1), -1);
    EXPECT_EQ(port.Failure(), sfIo);
    EXPECT_FALSE(port.Status().IsEmpty());
    EXPECT_EQ(port.Write("A", 1), -1);
    EXPECT_EQ(port.Failure(), sfIo);
}

// Whatever the time-outs, a read of a device that went away fails and says so, and never passes for
// a quiet line: a link reading in a loop would otherwise wait on a port that can bring nothing any more.
TEST(SerialPort, DeviceThatGoesAwayFailsReadsUnderEveryTimeoutMode) {
    const std::pair<const char*, TCommTimeouts> cases[] = {
        {"link defaults", kLinkDefaults},
        {"immediate", kImmediate},
        {"first byte", {MAXDWORD, MAXDWORD, 2000, 0, 0}},
        {"interval only", {50, 0, 0, 0, 0}},
    };
    for (const auto& [name, timeouts] : cases) {
        SCOPED_TRACE(name);
        Pty pty;
        ASSERT_TRUE(pty.Ok());
        TSerialPort port;
        ASSERT_TRUE(port.Open(pty.Slave(), 9600)) << port.Status();
        port.SetTimeouts(timeouts);
        pty.CloseMaster();
        char buf[8];
        // An 8-byte read must return -1 with sfIo and DeviceGone set in every mode, including
        // immediate mode, which on a live quiet line would return empty.
        EXPECT_EQ(port.Read(buf, sizeof buf), -1);
        EXPECT_EQ(port.Failure(), sfIo);
        EXPECT_TRUE(port.DeviceGone()) << port.Status();
    }
}

TEST(SerialPort, ClosedPortRefusesEveryOperation) {
    // A default-constructed port that was never opened: each call returns its failure value, -1 or
    // false.
    TSerialPort port;
    char c = 0;
    EXPECT_EQ(port.Read(&c, 1), -1);
    EXPECT_EQ(port.Failure(), sfNotOpen);
    EXPECT_EQ(port.Write(&c, 1), -1);
    EXPECT_EQ(port.Failure(), sfNotOpen);
    EXPECT_EQ(port.BytesWaiting(), -1);
    EXPECT_FALSE(port.Purge(true, true));
    EXPECT_FALSE(port.SetRTS(false));
    EXPECT_EQ(port.DeviceBaud(), -1);
}

TEST(SerialPort, ModemLinesOnAPseudoTerminalAreNoError) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Slave(), 9600)) << port.Status();
    // A pseudo-terminal has no modem control lines, yet setting DTR and RTS on it must still
    // return true.
    EXPECT_TRUE(port.SetDTR(true)) << port.Status();
    EXPECT_TRUE(port.SetRTS(true)) << port.Status();
    EXPECT_TRUE(port.SetDTR(false)) << port.Status();
}

TEST(SerialPort, DestroyingAnOpenPortClosesTheDevice) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    // Opening the port adds exactly one descriptor. Reopening keeps the count at before + 1, so
    // the old handle is closed, and leaving the scope brings the count back.
    int before = OpenDescriptors();
    {
        TSerialPort port;
        ASSERT_TRUE(port.Open(pty.Slave(), 9600));
        EXPECT_EQ(OpenDescriptors(), before + 1);
        ASSERT_TRUE(port.Open(pty.Slave(), 19200)) << "reopening an open port replaces its handle";
        EXPECT_EQ(OpenDescriptors(), before + 1);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}
