// Components whose trigger property opens, starts or connects something (Active, Connected) come
// back from a component stream working where the stream says: the trigger, written before the port
// or file it needs, acts only once the whole read has succeeded. A read that fails, also in a later
// component's Loaded, leaves nothing started, nothing sent to a device or a peer, no folder made and
// nothing remembered for a later read; the property storage reads them alike.
#include "components/auxiliary/ArcManager.h"
#include "components/auxiliary/HimArcMan.h"
#include "components/auxiliary/IniDataSet.h"
#include "gridlib/editors/PropFilerGx.h"
#include "links/ICPLink.h"
#include "links/VisionLink.h"
#include "links/WinSockClient.h"
#include "links/WinSockServer.h"
#include "rtl/FileUtils.h"

#include "PufSupport.h"
#include "testlib/ChildHolder.h"
#include "testlib/PublishedProperties.h"
#include "testlib/TempDir.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port of 127.0.0.1 that nothing listens on now.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
    close(s);
    return ok ? ntohs(a.sin_port) : -1;
}

std::string str(const AnsiString& s) { return s.str(); }
std::string num(long long n) { return std::to_string(n); }

template <class C>
C* as(TComponent* c) {
    return dynamic_cast<C*>(c);
}

// A listening socket of 127.0.0.1 that accepts only when asked: the connections a client made wait in
// its queue, in the order made.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 16) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int Port() const { return port_; }
    // The first connection waiting (waited for), and what its client sent before it closed or
    // paused: "closed" for a connection closed with nothing sent, "none" when none came.
    std::string NextConnection() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return "none";
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return "none";
        std::string got;
        char buf[64];
        pollfd q{c, POLLIN, 0};
        while (poll(&q, 1, got.empty() ? 5000 : 0) == 1) {
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        close(c);
        return got.empty() ? "closed" : got;
    }

private:
    int fd_ = -1;
    int port_ = -1;
};

struct TriggerRow {
    const char* name;
    std::function<TComponent*(TComponent* owner)> make;
    // Puts the stored component where no new one would be (a port, a file) and turns it on.
    std::function<void(TComponent*)> start;
    // After it is written: frees its place for the one read back.
    std::function<void(TComponent*)> stop;
    // Where a component works, or why it does not.
    std::function<std::string(TComponent*)> state;
    // The state expected of the one read back; nullptr: the stored one's.
    const char* expected = nullptr;
    // Written into the stored component's entry after its properties: what else it does when read.
    std::function<void(TWriter&)> act = {};
    // What of a started component's stream (with act) reached a device, a peer or the disk, once
    // the one read back is closed again ("nothing" for nothing); nullptr: not told.
    std::function<std::string(TComponent*)> outside = {};
};

std::string ServerState(TComponent* c) {
    auto* s = as<TWinSockServer>(c);
    return s->Active() ? "listening on " + num(s->ListeningPort()) : "not listening: " + str(s->LastMessage());
}

std::string SerialState(TComponent* c) {
    auto* l = as<TSerialCommandLink>(c);
    return (l->Active() ? "open " + str(l->PortName()) + " at " + num(l->Speed()) : "closed: " + str(l->Status())) +
           ", errors " + num(l->ErrorCounter());
}

// The archive's file and size, and the record its stored read cursor stands on.
std::string ArchiveState(TComponent* c) {
    auto* a = as<TDayArchive>(c);
    if (!a->Active()) return "closed";
    return "open " + str(a->FileName()) + " for " + num(a->ArcSize()) + " days, read " + num(a->RdCh0());
}

template <class A>
TriggerRow ArchiveRow(const char* name, int days, const std::string& file) {
    return {name,
            [](TComponent* owner) -> TComponent* { return new A(owner); },
            [days, file](TComponent* c) {
                auto* a = as<A>(c);
                a->SetFileName(file.c_str());
                a->SetArcSize(days);
                a->SetActive(true);
                const TDateTime t = EncodeDate(2010, 5, 16) + 0.5;
                a->SetWriteCursor(t);
                a->SetWrCh0(123);
                a->SetWrited(true);
                a->SetReadCursor(t);
            },
            [](TComponent* c) {
                as<A>(c)->SetActive(false);
                // No room for a new archive: the one read back must open the stored file.
                SetDiskFreeSource([](int) { return 0LL; });
            },
            ArchiveState};
}

// The stored link also sends its command: whatever the device reads before a probe line the link
// sends once the read is over went out with the read.
template <class L>
TriggerRow SerialRow(const char* name, int speed, puftest::PtyDevice& device) {
    const std::string port = device.Slave();
    return {name,
            [](TComponent* owner) -> TComponent* { return new L(owner); },
            [port, speed](TComponent* c) {
                auto* l = as<L>(c);
                l->SetPortName(port.c_str());
                l->SetSpeed(speed);
                l->SetActive(true);
            },
            [](TComponent* c) { as<L>(c)->SetActive(false); },
            SerialState,
            nullptr,
            [](TWriter& w) {
                w.WriteStr("Sended");
                w.WriteBoolean(true);
            },
            [port, &device](TComponent* c) {
                auto* l = as<L>(c);
                l->SetPortName(port.c_str());
                l->SetActive(true);
                l->SendString("probe");
                l->SetActive(false);
                const std::string line = device.ReadLine(5000);
                return line == "probe\r" ? std::string("nothing") : "the device read " + line;
            }};
}

// Whether a row's state says its component works (listens, is connected, is open).
bool Started(const std::string& state) { return state.rfind("not ", 0) != 0 && state.rfind("closed", 0) != 0; }

// A component read after a trigger's one, whose Loaded fails.
class TUnloadable : public TComponent {
    PLANTMON_CLASS(TUnloadable, TComponent)
public:
    using TComponent::TComponent;
    void Loaded() override {
        TComponent::Loaded();
        throw EComponentError("U cannot be loaded");
    }
};

// A stream of owner's entry (nothing of its own) holding the components given, each with what it
// stores, the last one (or moreTo) then with what more writes. The property storage nests the
// components of a form so; a component stream reads it as a holder with those children.
void WriteHeld(TMemoryStream& s, TComponent* owner, const std::vector<TComponent*>& held,
               const std::function<void(TWriter&)>& more = {}, TComponent* moreTo = nullptr) {
    TWriter w(&s);
    w.WriteSignature();
    w.WriteComponentHeader(owner);
    w.WriteListEnd();
    for (TComponent* c : held) {
        w.WriteComponentHeader(c);
        w.WriteProperties(c);
        if (more && c == (moreTo ? moreTo : held.back())) more(w);
        w.WriteListEnd();
        w.WriteListEnd();
    }
    w.WriteListEnd();
}

// A property no class has.
void Vanished(TWriter& w) {
    w.WriteStr("Vanished");
    w.WriteInteger(1);
}

// Reads what WriteHeld wrote into owner: through the property storage, here raising on a property
// it cannot read, or as a component stream.
void ReadHeld(TMemoryStream& s, TComponent* owner, bool storage) {
    s.SetPosition(0);
    if (!storage) {
        s.ReadComponent(owner);
        return;
    }
    struct Raising {
        Raising() { IsRaiseReadErrorGx = true; }
        ~Raising() { IsRaiseReadErrorGx = false; }
    } raising;
    TPropReaderGx reader(&s);
    reader.ReadOwnerProperties(owner);
}

// A row's component "C" with a "U" beside it in a form, stored and read back by one reader: the
// property storage into another form that holds both, a component stream into a holder that makes
// them.
struct Held {
    proptest::Owner stored, read;
    testlib::THolder holder{nullptr};
    const bool storage;
    TComponent* from;
    TComponent* unloadable;
    Held(const TriggerRow& row, bool storage) : storage(storage) {
        RegisterComponentClass(std::unique_ptr<TComponent>(row.make(nullptr))->ClassType(), row.make);
        RegisterClass<TUnloadable>();
        from = row.make(stored.form);
        from->SetName("C");
        unloadable = new TUnloadable(stored.form);
        unloadable->SetName("U");
        if (storage) {
            row.make(read.form)->SetName("C");
            (new TUnloadable(read.form))->SetName("U");
        }
    }
    TComponent* owner() { return storage ? static_cast<TComponent*>(read.form) : &holder; }
    // The row's component read back; nullptr when the read left none.
    TComponent* to() { return owner()->FindComponent("C"); }
};

const bool kReaders[] = {false, true};  // the property storage?
const char* ReaderName(bool storage) { return storage ? "property storage" : "component stream"; }

struct StreamedTriggers : ::testing::Test {
    struct App {
        App() { guitest::EnsureApp(); }
    } app;
    guitest::MessageBoxRecorder boxes;
    testlib::ScratchCurrentDir dir{"plantmon-triggers"};
    puftest::PtyDevice device;
    // What the client connects to; it holds its port, so the servers' ports are others.
    Listener peer;
    int clientPort = peer.Port(), serverPort = -1, busyPort = -1;
    std::vector<TriggerRow> rows;

    void SetUp() override {
        ASSERT_TRUE(device.Ok());
        ASSERT_GT(clientPort, 0);
        serverPort = FreePort();
        busyPort = FreePort();
        const int serverPort = this->serverPort, busyPort = this->busyPort, clientPort = this->clientPort;
        rows = {
            {"socket server", [](TComponent* owner) -> TComponent* { return new TWinSockServer(owner); },
             [serverPort](TComponent* c) {
                 as<TWinSockServer>(c)->SetServerPortNum(serverPort);
                 as<TWinSockServer>(c)->SetActive(true);
             },
             [](TComponent* c) { as<TWinSockServer>(c)->SetActive(false); }, ServerState},
            // The stored server keeps its port: the one read back fails as a start does.
            {"socket server on a port in use", [](TComponent* owner) -> TComponent* { return new TWinSockServer(owner); },
             [busyPort](TComponent* c) {
                 as<TWinSockServer>(c)->SetServerPortNum(busyPort);
                 as<TWinSockServer>(c)->SetActive(true);
             },
             [](TComponent*) {}, ServerState, "not listening: Error bind 98\n"},
            {"socket client", [](TComponent* owner) -> TComponent* { return new TWinSockClient(owner); },
             [clientPort](TComponent* c) {
                 as<TWinSockClient>(c)->SetLinkPort(clientPort);
                 as<TWinSockClient>(c)->SetConnected(true);
             },
             // The peer takes the connection the stored client made.
             [this](TComponent* c) {
                 as<TWinSockClient>(c)->SetConnected(false);
                 peer.NextConnection();
             },
             [](TComponent* c) {
                 auto* k = as<TWinSockClient>(c);
                 return k->Connected() ? "connected to " + str(k->LinkAddress()) + ":" + num(k->LinkPort())
                                       : "not connected: " + str(k->LastCmdRez());
             },
             nullptr, nullptr,
             // A connection the peer finds before a probe's went out with the read.
             [this, clientPort](TComponent* c) {
                 auto* k = as<TWinSockClient>(c);
                 k->SetLinkPort(clientPort);
                 k->SetConnected(true);
                 k->SendString("probe");
                 k->SetConnected(false);
                 const std::string first = peer.NextConnection();
                 return first == "probe" ? std::string("nothing") : "the peer saw a connection: " + first;
             }},
            SerialRow<TICPLink>("serial command link", 19200, device),
            SerialRow<TVisionLink>("Vision link", 115200, device),
            ArchiveRow<TArcManager>("archive", 2, dir.Path() + "/arc.bin"),
            ArchiveRow<THimArcManager>("chemistry archive", 7, dir.Path() + "/him.bin"),
            {"INI record store", [](TComponent* owner) -> TComponent* { return new TIniDataSet(owner); },
             [this](TComponent* c) {
                 auto* s = as<TIniDataSet>(c);
                 s->SetRootDir((dir.Path() + "/store").c_str());
                 s->SetTableName("T");
                 s->SetActive(true);
             },
             [](TComponent* c) { as<TIniDataSet>(c)->SetActive(false); },
             [](TComponent* c) {
                 auto* s = as<TIniDataSet>(c);
                 return s->Active() ? "open in " + str(s->RootDir()) : std::string("closed");
             },
             nullptr,
             // Stored to open in a folder that does not exist yet.
             [this](TWriter& w) {
                 w.WriteStr("RootDir");
                 w.WriteString((dir.Path() + "/new/store").c_str());
             },
             [this](TComponent*) {
                 return DirectoryExists((dir.Path() + "/new").c_str()) ? std::string("the folder was made")
                                                                       : std::string("nothing");
             }},
        };
    }
    void TearDown() override { SetDiskFreeSource(nullptr); }
};

TEST_F(StreamedTriggers, ActOnceTheWholeComponentIsRead) {
    for (const TriggerRow& row : rows) {
        SCOPED_TRACE(row.name);
        proptest::Owner stored, read;
        TComponent* from = row.make(stored.form);
        TComponent* to = row.make(read.form);
        row.start(from);
        const std::string expected = row.expected ? row.expected : row.state(from);
        ASSERT_EQ(expected.rfind("not ", 0) == 0 || expected.rfind("closed", 0) == 0, row.expected != nullptr)
            << expected;
        TMemoryStream stream;
        stream.WriteComponent(from);
        row.stop(from);
        stream.SetPosition(0);
        ASSERT_NO_THROW(stream.ReadComponent(to));
        EXPECT_EQ(row.state(to), expected);
        SetDiskFreeSource(nullptr);
    }
    EXPECT_EQ(boxes.Count(), 0);
}


// A stream whose trigger is followed by a property the reader refuses fails, and leaves the
// component as it stood: not started, and with nothing remembered that a later stream (which does not
// start it) would act on.
TEST_F(StreamedTriggers, AFailedReadLeavesNothingToActOnLater) {
    for (const TriggerRow& row : rows) {
        if (row.expected) continue;  // nothing to start
        for (bool storage : kReaders) {
            SCOPED_TRACE(std::string(row.name) + ", " + ReaderName(storage));
            Held held(row, storage);
            row.start(held.from);
            ASSERT_TRUE(Started(row.state(held.from)));
            TMemoryStream damaged;
            WriteHeld(damaged, held.stored.form, {held.from, held.unloadable}, Vanished);
            row.stop(held.from);
            EXPECT_THROW(ReadHeld(damaged, held.owner(), storage), EReadError);
            TComponent* to = held.to();
            ASSERT_NE(to, nullptr);
            EXPECT_FALSE(Started(row.state(to))) << row.state(to);

            TMemoryStream later;
            if (storage) {
                WriteHeld(later, held.stored.form, {held.from});
                ASSERT_NO_THROW(ReadHeld(later, held.owner(), true));
            } else {
                later.WriteComponent(held.from);
                later.SetPosition(0);
                ASSERT_NO_THROW(later.ReadComponent(to));
            }
            EXPECT_FALSE(Started(row.state(to))) << row.state(to);
            SetDiskFreeSource(nullptr);
        }
    }
    EXPECT_EQ(boxes.Count(), 0);
}

// A read that fails in a Loaded after the trigger's component was loaded leaves it as it stood, and
// nothing of the stream reached a device, a peer or the disk: no command sent, no connection made,
// no folder created.
TEST_F(StreamedTriggers, AReadFailingInALaterLoadedLeavesNothingDone) {
    for (const TriggerRow& row : rows) {
        if (row.expected) continue;
        for (bool storage : kReaders) {
            SCOPED_TRACE(std::string(row.name) + ", " + ReaderName(storage));
            Held held(row, storage);
            row.start(held.from);
            TMemoryStream stream;
            WriteHeld(stream, held.stored.form, {held.from, held.unloadable}, row.act, held.from);
            row.stop(held.from);
            EXPECT_THROW(ReadHeld(stream, held.owner(), storage), EComponentError);
            ASSERT_NE(held.to(), nullptr);
            EXPECT_FALSE(Started(row.state(held.to()))) << row.state(held.to());
            if (row.outside) {
                EXPECT_EQ(row.outside(held.to()), "nothing");
            }
            SetDiskFreeSource(nullptr);
        }
    }
    EXPECT_EQ(boxes.Count(), 0);
}

// An archive with every day in use, read from a stream that opens it and writes a record of a day it
// does not hold: a read that then fails in a later component's Loaded leaves the file as it was, byte
// for byte (no day given up for the record, no record added); the same read succeeding gives the
// oldest day up and writes the record. (The 8-byte archive: both kinds share the file's code.)
TEST_F(StreamedTriggers, AReadFailingAfterAnArchiveLeavesItsFileAsItWas) {
    for (const TriggerRow& row : rows) {
        if (!dynamic_cast<TArcManager*>(std::unique_ptr<TComponent>(row.make(nullptr)).get())) continue;
        for (bool storage : kReaders) {
            for (bool fails : {true, false}) {
                SCOPED_TRACE(std::string(row.name) + ", " + ReaderName(storage) + (fails ? ", failing" : ""));
                // Each case fills a new file; freed after the archives that hold it.
                struct Cleanup {
                    std::string path;
                    ~Cleanup() {
                        if (!path.empty()) std::remove(path.c_str());
                        SetDiskFreeSource(nullptr);
                    }
                } cleanup;
                Held held(row, storage);
                row.start(held.from);  // a record on 16 May
                auto* from = as<TDayArchive>(held.from);
                for (int day = 17; from->TotalFree() > 0; ++day) {
                    from->SetWriteCursor(EncodeDate(2010, 5, day) + 0.5);
                    from->SetWrited(true);
                }
                const TDateTime later = EncodeDate(2010, 6, 1) + 0.5;
                from->SetWriteCursor(later);
                from->SetWrCh1(77);
                const std::string path = cleanup.path = str(from->FileName());
                row.stop(held.from);
                const std::string before = testlib::ReadFile(path);
                TMemoryStream stream;
                std::vector<TComponent*> components{held.from};
                if (fails) components.push_back(held.unloadable);
                WriteHeld(
                    stream, held.stored.form, components,
                    [](TWriter& w) {
                        w.WriteStr("Active");
                        w.WriteBoolean(true);
                        w.WriteStr("Writed");
                        w.WriteBoolean(true);
                    },
                    held.from);
                if (fails) {
                    EXPECT_THROW(ReadHeld(stream, held.owner(), storage), EComponentError);
                    EXPECT_TRUE(testlib::ReadFile(path) == before) << "the file changed";
                    EXPECT_FALSE(as<TDayArchive>(held.to())->Active());
                    continue;
                }
                ReadHeld(stream, held.owner(), storage);
                auto* to = as<TDayArchive>(held.to());
                ASSERT_TRUE(to->Active());
                EXPECT_TRUE(to->Writed());
                EXPECT_EQ(std::trunc(to->FirstDay()), EncodeDate(2010, 5, 17)) << "16 May gave its block up";
                to->SetActive(false);
                EXPECT_FALSE(testlib::ReadFile(path) == before);
            }
        }
    }
    EXPECT_EQ(boxes.Count(), 0);
}

// The property storage writes the paths in the order given: Active comes before the port, and the
// server still listens on the port stored.
TEST_F(StreamedTriggers, ThePropertyStorageStartsAServerOnItsStoredPort) {
    proptest::Owner stored, read;
    auto* from = new TWinSockServer(stored.form);
    auto* to = new TWinSockServer(read.form);
    from->SetName("S");
    to->SetName("S");
    from->SetServerPortNum(serverPort);
    from->SetActive(true);
    ASSERT_TRUE(from->Active());
    const int otherPort = FreePort();
    to->SetServerPortNum(otherPort);
    TStringList paths;
    paths.Add("S.<P>.Active");
    paths.Add("S.<P>.ServerPortNum");
    TMemoryStream stream;
    TPropWriterGx writer(&stream);
    writer.WriteOwnerProperties(stored.form, &paths);
    // Stopped once written: its port is free for the one read back.
    from->SetActive(false);
    stream.SetPosition(0);
    TPropReaderGx reader(&stream);
    reader.ReadOwnerProperties(read.form);
    EXPECT_EQ(ServerState(to), "listening on " + num(serverPort));
    EXPECT_EQ(to->ServerPortNum(), serverPort);
}

// A link stored open and having read, read back where its port cannot be opened: the open fails as
// it does outside a stream, and that is all that is reported; the stored Recived is taken as it
// stands, with no read on the closed port.
TEST_F(StreamedTriggers, OnAPortThatCannotOpenOnlyTheOpenFails) {
    const std::string port = dir.Path() + "/no-such-port";
    for (const TriggerRow& row : rows) {
        if (!dynamic_cast<TSerialCommandLink*>(std::unique_ptr<TComponent>(row.make(nullptr)).get())) continue;
        std::unique_ptr<TComponent> outside(row.make(nullptr));
        auto* probe = as<TSerialCommandLink>(outside.get());
        probe->SetPortName(port.c_str());
        probe->SetActive(true);
        ASSERT_FALSE(probe->Active());
        ASSERT_EQ(probe->ErrorCounter(), 1);
        for (bool storage : kReaders) {
            SCOPED_TRACE(std::string(row.name) + ", " + ReaderName(storage));
            Held held(row, storage);
            as<TSerialCommandLink>(held.from)->SetPortName(port.c_str());
            TMemoryStream stream;
            WriteHeld(stream, held.stored.form, {held.from}, [](TWriter& w) {
                w.WriteStr("Active");
                w.WriteBoolean(true);
                w.WriteStr("Recived");
                w.WriteBoolean(true);
            });
            ReadHeld(stream, held.owner(), storage);
            auto* to = as<TSerialCommandLink>(held.to());
            ASSERT_NE(to, nullptr);
            EXPECT_FALSE(to->Active());
            EXPECT_EQ(to->Status(), probe->Status());
            EXPECT_EQ(to->ErrorCounter(), 1);
            EXPECT_TRUE(to->Recived());
        }
    }
}

// An archive written to and closed keeps Writed; read back, it is closed with Writed as stored and
// writes nothing: no box for a write to a closed archive.
TEST_F(StreamedTriggers, AClosedArchiveTakesItsStoredWrited) {
    for (const TriggerRow& row : rows) {
        if (!dynamic_cast<TDayArchive*>(std::unique_ptr<TComponent>(row.make(nullptr)).get())) continue;
        for (bool storage : kReaders) {
            SCOPED_TRACE(std::string(row.name) + ", " + ReaderName(storage));
            Held held(row, storage);
            row.start(held.from);
            as<TDayArchive>(held.from)->SetActive(false);
            ASSERT_TRUE(as<TDayArchive>(held.from)->Writed());
            TMemoryStream stream;
            WriteHeld(stream, held.stored.form, {held.from});
            ReadHeld(stream, held.owner(), storage);
            auto* to = as<TDayArchive>(held.to());
            ASSERT_NE(to, nullptr);
            EXPECT_FALSE(to->Active());
            EXPECT_TRUE(to->Writed());
        }
    }
    EXPECT_EQ(boxes.Count(), 0);
}

}  // namespace
