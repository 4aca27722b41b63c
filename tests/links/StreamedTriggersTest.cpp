// Components whose trigger property opens, starts or connects something (Active, Connected) come
// back from a component stream working where the stream says: the trigger, written before the port
// or file it needs, acts only once the whole component is read.
#include "components/auxiliary/ArcManager.h"
#include "components/auxiliary/HimArcMan.h"
#include "components/auxiliary/IniDataSet.h"
#include "links/ICPLink.h"
#include "links/VisionLink.h"
#include "links/WinSockClient.h"
#include "links/WinSockServer.h"
#include "rtl/FileUtils.h"

#include "PufSupport.h"
#include "testlib/PublishedProperties.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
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

template <class L>
TriggerRow SerialRow(const char* name, int speed, const puftest::PtyDevice& device) {
    const std::string port = device.Slave();
    return {name, [](TComponent* owner) -> TComponent* { return new L(owner); },
            [port, speed](TComponent* c) {
                auto* l = as<L>(c);
                l->SetPortName(port.c_str());
                l->SetSpeed(speed);
                l->SetActive(true);
            },
            [](TComponent* c) { as<L>(c)->SetActive(false); }, SerialState};
}

TEST(StreamedTriggers, ActOnceTheWholeComponentIsRead) {
    guitest::EnsureApp();
    guitest::MessageBoxRecorder boxes;
    testlib::ScratchCurrentDir dir{"plantmon-triggers"};
    puftest::PtyDevice device;
    ASSERT_TRUE(device.Ok());
    // What the client connects to; it holds its port, so the servers' ports are others.
    const int clientPort = FreePort();
    ASSERT_GT(clientPort, 0);
    TWinSockServer peer(nullptr);
    peer.SetServerPortNum(clientPort);
    peer.SetActive(true);
    ASSERT_TRUE(peer.Active());
    const int serverPort = FreePort(), busyPort = FreePort();

    const std::vector<TriggerRow> rows = {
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
         [](TComponent* c) { as<TWinSockClient>(c)->SetConnected(false); },
         [](TComponent* c) {
             auto* k = as<TWinSockClient>(c);
             return k->Connected() ? "connected to " + str(k->LinkAddress()) + ":" + num(k->LinkPort())
                                   : "not connected: " + str(k->LastCmdRez());
         }},
        SerialRow<TICPLink>("serial command link", 19200, device),
        SerialRow<TVisionLink>("Vision link", 115200, device),
        ArchiveRow<TArcManager>("archive", 2, dir.Path() + "/arc.bin"),
        ArchiveRow<THimArcManager>("chemistry archive", 7, dir.Path() + "/him.bin"),
        {"INI record store", [](TComponent* owner) -> TComponent* { return new TIniDataSet(owner); },
         [&dir](TComponent* c) {
             auto* s = as<TIniDataSet>(c);
             s->SetRootDir((dir.Path() + "/store").c_str());
             s->SetTableName("T");
             s->SetActive(true);
         },
         [](TComponent* c) { as<TIniDataSet>(c)->SetActive(false); },
         [](TComponent* c) {
             auto* s = as<TIniDataSet>(c);
             return s->Active() ? "open in " + str(s->RootDir()) : std::string("closed");
         }},
    };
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

}  // namespace
