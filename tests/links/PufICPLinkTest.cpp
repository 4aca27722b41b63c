// The serial command link against a device played on a pseudo-terminal.
#include "links/ICPLink.h"

#include "rtl/SysUtils.h"

#include "PufSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using puftest::PtyDevice;
using puftest::WaitUntil;

namespace {

const char* const kReceiveFailed = "Не удалось принять блок информации.";

class ICPLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.Ok());
        link = std::make_unique<TICPLink>(nullptr);
        link->SetPortName(device.Slave());
        link->SetSpeed(38400);
    }
    void Open() {
        link->SetActive(true);
        ASSERT_TRUE(link->Active()) << link->Status();
    }
    // Sends a command, lets the device answer with the given bytes and reads the answer.
    AnsiString Exchange(const std::string& reply) {
        EXPECT_TRUE(link->SendString("Q"));
        EXPECT_EQ(device.ReadLine(2000), "Q\r");
        device.Write(reply);
        return link->ReciveString();
    }

    puftest::ScratchCurrentDir dir;  // no timing file unless a test writes one
    PtyDevice device;
    std::unique_ptr<TICPLink> link;
};

TEST_F(ICPLinkTest, DefaultsOfANewComponent) {
    TICPLink fresh(nullptr);
    EXPECT_EQ(fresh.PortName(), "COM3");
    EXPECT_EQ(fresh.CmdString(), "$012");
    EXPECT_EQ(fresh.Speed(), 9600);
    EXPECT_EQ(fresh.IniName(), "comport.ini");
    EXPECT_EQ(fresh.ErrorCounter(), 0);
    EXPECT_FALSE(fresh.Active());
    EXPECT_EQ(fresh.Status(), "");
}

TEST_F(ICPLinkTest, AnswersAreReadUpToTheirCarriageReturn) {
    Open();
    const std::string long9900(9900, 'x');
    struct Case {
        const char* name;
        std::string reply;
        std::string answer;
        const char* status;
    };
    const Case cases[] = {
        {"plain", "ABC\r", "ABC", "Recive() OK"},
        {"empty line", "\r", "", "Recive() OK"},
        {"a NUL cuts the answer", std::string("AB\0CD\r", 6), "AB", "Recive() OK"},
        {"the longest answer", long9900 + "\r", long9900, "Recive() OK"},
        {"one byte too many", long9900 + "y\r", "", "Неожиданно длинный ответ."},
        {"bytes above 0x7F pass unchanged", "\xC4\xE0\r", "\xC4\xE0", "Recive() OK"},
    };
    for (const Case& c : cases) {
        const int errors = link->ErrorCounter();
        const AnsiString before = link->ResultStr();
        const AnsiString got = Exchange(c.reply);
        EXPECT_EQ(got, c.answer) << c.name;
        EXPECT_EQ(link->Status(), c.status) << c.name;
        const bool ok = std::string(c.status) == "Recive() OK";
        EXPECT_EQ(link->ErrorCounter(), errors + (ok ? 0 : 1)) << c.name;
        // A failed receive keeps the last complete answer.
        EXPECT_EQ(link->ResultStr(), ok ? AnsiString(c.answer) : before) << c.name;
    }
}

TEST_F(ICPLinkTest, ALineFeedAfterTheAnswerIsDiscardedByTheNextSend) {
    Open();
    EXPECT_EQ(Exchange("ABC\r\n"), "ABC");
    // Without the purge the LF would start the next answer.
    EXPECT_EQ(Exchange("DEF\r"), "DEF");
    // A whole stale answer is thrown away as well.
    device.Write("STALE\r");
    EXPECT_EQ(Exchange("FRESH\r"), "FRESH");
}

TEST_F(ICPLinkTest, ASilentOrTricklingDeviceEndsTheReceiveAfterOneSecond) {
    Open();
    // Silence.
    EXPECT_TRUE(link->SendString("Q"));
    EXPECT_EQ(link->ReciveString(), "");
    EXPECT_EQ(link->Status(), kReceiveFailed);
    EXPECT_EQ(link->ErrorCounter(), 1);

    // Bytes keep coming, 40 ms apart, but no CR within the second: the bound covers the whole answer.
    EXPECT_TRUE(link->SendString("Q"));
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (int i = 0; i < 60 && !stop.load(); ++i) {
            device.Write("z");
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    EXPECT_EQ(link->ReciveString(), "");
    stop = true;
    trickle.join();
    EXPECT_EQ(link->Status(), kReceiveFailed);
    EXPECT_EQ(link->ErrorCounter(), 2);
}

TEST_F(ICPLinkTest, RefusalsOfSettingsAndSpeeds) {
    // A speed outside the list leaves the port closed.
    link->SetSpeed(9601);
    link->SetActive(true);
    EXPECT_FALSE(link->Active());
    EXPECT_EQ(link->Status(), "Попытка соединения с неправильной скоростью!");
    EXPECT_EQ(link->ErrorCounter(), 1);

    link->SetSpeed(9600);
    Open();
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* status;  // nullptr: accepted silently
    };
    const Case cases[] = {
        {"other speed while open", [&] { link->SetSpeed(19200); }, "Нельзя менять скорость обмена при активном подключении."},
        {"same speed while open", [&] { link->SetSpeed(9600); }, nullptr},
        {"other port while open", [&] { link->SetPortName("COM7"); }, "Нельзя менять порт при активном подключении!"},
        {"same port while open", [&] { link->SetPortName(device.Slave()); }, nullptr},
        {"connect while open", [&] { EXPECT_FALSE(link->ConnectToPort(9600)); }, "Не могу переключиться при активном соединении!"},
    };
    for (const Case& c : cases) {
        link->SetStatus("");
        const int errors = link->ErrorCounter();
        c.act();
        EXPECT_EQ(link->Status(), c.status ? c.status : "") << c.name;
        EXPECT_EQ(link->ErrorCounter(), errors + (c.status ? 1 : 0)) << c.name;
    }
    EXPECT_EQ(link->Speed(), 9600);
    EXPECT_EQ(link->PortName(), device.Slave());
    EXPECT_TRUE(link->Active());
}

TEST_F(ICPLinkTest, AMissingDeviceCannotBeOpened) {
    link->SetPortName("/dev/plantmon-no-such-port");
    link->SetActive(true);
    EXPECT_FALSE(link->Active());
    EXPECT_EQ(link->Status(), "Не могу открыть COM-порт.\n\rВозможно, он используется\n\rдругой программой.");
    EXPECT_EQ(link->ErrorCounter(), 1);
}

TEST_F(ICPLinkTest, ThePortIsHeldUntilClosedOrDestroyed) {
    Open();
    TICPLink second(nullptr);
    second.SetPortName(device.Slave());
    second.SetActive(true);
    EXPECT_FALSE(second.Active()) << "an open port is exclusive";

    // Closing lets another component take it; destroying an open component closes it as well.
    link->SetActive(false);
    second.SetActive(true);
    EXPECT_TRUE(second.Active()) << second.Status();
    second.SetActive(false);
    Open();
    link.reset();
    second.SetActive(true);
    EXPECT_TRUE(second.Active()) << second.Status();
}

TEST_F(ICPLinkTest, SendsOnAClosedPortDoNothing) {
    EXPECT_FALSE(link->SendString("Q"));
    EXPECT_EQ(link->ErrorCounter(), 0);
    EXPECT_EQ(link->Status(), "");
    EXPECT_EQ(link->ReciveString(), "");
    EXPECT_EQ(link->Status(), kReceiveFailed);
}

TEST_F(ICPLinkTest, ACommandTooLongForTheBufferIsRefused) {
    Open();
    EXPECT_FALSE(link->SendString(std::string(TICPLink::MaxCommandLength + 1, 'a')));
    EXPECT_EQ(link->Status(), "Не удалось послать блок информации.");
    EXPECT_TRUE(link->SendString(std::string(TICPLink::MaxCommandLength, 'a')));
    EXPECT_EQ(link->Status(), "Send() OK");
    EXPECT_EQ(device.ReadLine(3000).size(), static_cast<std::size_t>(TICPLink::MaxCommandLength + 1));
}

TEST_F(ICPLinkTest, TriggerPropertiesSendAndReceive) {
    Open();
    link->SetCmdString("$012");
    link->SetSended(true);
    EXPECT_TRUE(link->Sended());
    EXPECT_EQ(device.ReadLine(2000), "$012\r");
    // A new command makes the trigger ready again.
    link->SetCmdString("$013");
    EXPECT_FALSE(link->Sended());

    device.Write("!01\r");
    link->SetRecived(true);
    EXPECT_TRUE(link->Recived());
    EXPECT_EQ(link->ResultStr(), "!01");
    // Sending again re-arms the receive trigger.
    link->SetSended(true);
    EXPECT_FALSE(link->Recived());
    // A failed receive still sets the trigger.
    link->SetRecived(true);
    EXPECT_TRUE(link->Recived());
    EXPECT_EQ(link->Status(), kReceiveFailed);
}

TEST_F(ICPLinkTest, SendCommandExchangesUnderItsLock) {
    Open();
    link->SetCmdString("$012");
    std::thread device_side([&] {
        if (device.ReadLine(2000) == "$012\r") device.Write("!0100\r");
    });
    AnsiString answer;
    EXPECT_TRUE(link->SendCommand(answer));
    device_side.join();
    EXPECT_EQ(answer, "!0100");

    // A silent device: the exchange holds the lock for about a second; a second user gives up after
    // its 250 ms wait.
    std::atomic<bool> firstResult{true};
    std::thread first([&] {
        AnsiString a;
        firstResult = link->SendCommand(a);
    });
    ASSERT_EQ(device.ReadLine(2000), "$012\r");
    AnsiString b;
    EXPECT_FALSE(link->SendCommand(b));
    EXPECT_EQ(link->Status(), "Захват ресурса.");
    first.join();
    EXPECT_FALSE(firstResult.load());
}

// However the timing file puts it, the waits set on the port are short: a read of one byte (all the
// link asks for) waits at most a quarter of a second, and a write of a command's characters at most
// twice what they need at the speed and a quarter of a second more. The values read beyond 32 bits
// wrap as the profile call wraps them; what is negative or no number reads as 0.
TEST_F(ICPLinkTest, TheTimingFileCannotHoldAWaitOfThePort) {
    const std::string all = [] {
        std::string text = "[timeouts]\n";
        for (const char* key : {"RInterval", "RMult", "RConst", "WMult", "WConst"}) text += key + std::string("=%s\n");
        return text;
    }();
    auto every = [&](const char* value) {
        std::string text = all;
        for (std::size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, value);
        return text;
    };
    struct Case {
        const char* name;
        std::string content;
        int speed;
        TCommTimeouts expected;
    };
    const Case cases[] = {
        // First-byte mode stays; its constant is what a read waits.
        {"the largest values", every("4294967295"), 9600, {MAXDWORD, MAXDWORD, 250, 3, 250}},
        {"beyond 32 bits", every("99999999999"), 9600, {250, 0, 250, 3, 250}},
        // No total limit would wait for a silent device for ever.
        {"negative", every("-1"), 9600, {0, 0, 250, 0, 250}},
        {"not a number", every("nan"), 38400, {0, 0, 250, 0, 250}},
        {"a read of twenty seconds", "[timeouts]\nRConst=20000\n", 38400, {10, 0, 250, 1, 30}},
        {"reads that return at once would spin", "[timeouts]\nRInterval=4294967295\nRMult=0\nRConst=0\n", 9600,
         {MAXDWORD, 0, 250, 3, 30}},
        {"a slow line", "[timeouts]\nWMult=1000\nWConst=100000\n", 110, {10, 7, 40, 182, 250}},
        {"the defaults at the fastest speed", "", 256000, {10, 7, 40, 1, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "comport.ini", std::ios::trunc) << c.content;
        link->SetSpeed(c.speed);
        Open();
        const TCommTimeouts t = link->Port().Timeouts();
        EXPECT_EQ(t, c.expected);
        EXPECT_EQ(link->ReadTimeouts(), t);
        const bool firstByte = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD;
        const uint64_t oneByte = firstByte ? t.ReadTotalTimeoutConstant
                                           : uint64_t{t.ReadTotalTimeoutMultiplier} + t.ReadTotalTimeoutConstant;
        EXPECT_GT(oneByte, 0u);
        EXPECT_LE(oneByte, 250u);
        link->SetActive(false);
    }
}

// A thread that exchanges until it is told to stop, as the link thread does, under a file that asked
// for waits of a hundred days, with a device that never answers (the stop comes while the thread waits
// for the answer) or never takes what is sent (the stop comes while it writes the longest command at the
// slowest speed). The window's clock stands still, so only the stop can end the exchange: it ends as
// stopped.
TEST_F(ICPLinkTest, AThreadHearsItsStopInTheReadOrTheWriteWhateverTheFileSays) {
    std::ofstream(dir / "comport.ini")
        << "[timeouts]\nRInterval=4294967295\nRMult=4294967294\nRConst=4294967295\nWMult=4294967295\n"
           "WConst=4294967295\n";
    std::atomic<uint32_t> ticks{1000};
    SetTickCountSource([&] { return ticks.load(); });
    struct RestoreTicks {
        ~RestoreTicks() { SetTickCountSource(nullptr); }
    } restore;
    struct Case {
        const char* name;
        bool deviceTakes;  // false: nothing the link sends is taken
        int speed;
        std::string command;
    };
    const Case cases[] = {
        {"in the read", true, 38400, "$012"},
        {"in the write", false, 110, std::string(TICPLink::MaxCommandLength, 'W')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyDevice pty;
        ASSERT_TRUE(pty.Ok());
        TICPLink own(nullptr);
        own.SetPortName(pty.Slave());
        own.SetSpeed(c.speed);
        own.SetCmdString(c.command);
        std::atomic<bool> stop{false}, started{false}, ended{false};
        own.SetStopFlag(&stop);
        own.SetActive(true);
        ASSERT_TRUE(own.Active()) << own.Status();
        if (!c.deviceTakes) {
            ASSERT_GT(pty.StopTaking(), 0u);
        }
        std::thread exchanging([&] {
            started = true;
            AnsiString answer;
            while (!stop.load()) own.SendCommand(answer);
            ended = true;
        });
        if (c.deviceTakes)
            EXPECT_EQ(pty.ReadLine(5000), c.command + "\r");  // the command is out: the thread waits for its answer
        else
            EXPECT_TRUE(WaitUntil([&] { return started.load(); }, 30000));
        stop = true;
        const bool heard = WaitUntil([&] { return ended.load(); }, 30000);
        EXPECT_TRUE(heard) << "the exchange still waits";
        if (!heard) pty.HangUp();
        exchanging.join();
        EXPECT_EQ(own.Status(), "Обмен прерван: связь остановлена.");
    }
}

TEST(ICPLinkTimingFile, TimeOutsComeFromTheFileOrTheirDefaults) {
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        TCommTimeouts expected;
    };
    const Case cases[] = {
        {"no file", nullptr, {10, 7, 40, 3, 30}},
        {"slower constant", "[timeouts]\nRConst=100\n", {10, 7, 100, 3, 30}},
        {"every key", "[timeouts]\nRInterval=1\nRMult=2\nRConst=3\nWMult=2\nWConst=5\n", {1, 2, 3, 2, 5}},
        {"other section only", "[other]\nRConst=100\n", {10, 7, 40, 3, 30}},
    };
    for (const Case& c : cases) {
        puftest::ScratchCurrentDir dir;
        if (c.content) std::ofstream(dir / "comport.ini") << c.content;
        TICPLink link(nullptr);
        EXPECT_EQ(link.ReadTimeouts(), c.expected) << c.name;
    }
    // The file is looked up by IniName in the current folder, in either spelling, or where an
    // absolute IniName puts it (not under the current folder).
    puftest::ScratchCurrentDir dir;
    std::ofstream(dir / "timing.ini") << "[timeouts]\nWConst=77\n";
    std::filesystem::create_directory(dir / "elsewhere");
    std::ofstream(dir / "elsewhere/timing.ini") << "[timeouts]\nWConst=88\n";
    const std::string absolute = std::filesystem::absolute(dir / "elsewhere/timing.ini").string();
    const struct {
        std::string name;
        uint32_t wconst;
    } names[] = {{"timing.ini", 77}, {".\\timing.ini", 77}, {"elsewhere\\timing.ini", 88}, {absolute, 88}};
    for (const auto& n : names) {
        TICPLink link(nullptr);
        link.SetIniName(n.name.c_str());
        EXPECT_EQ(link.ReadTimeouts().WriteTotalTimeoutConstant, n.wconst) << n.name;
    }
}

}  // namespace
