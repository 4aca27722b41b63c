// Fuzz target: what a stored form gives the auxiliary components, the link components and the data
// grid, and the files they read. A form holds a spectrum chart, a trend control, an INI-file record
// store, the two day archives, a data grid on a client dataset with its columns, the serial links,
// the socket client and server, and a component whose Loaded fails when its stream says so. The
// input's stream is read into them by the component stream (into the component its header names) or
// by the property storage, or into an empty form, whose children the stream then makes by class; the
// files the input gives are the components' files in a private folder: the record store's hour
// file, the two archive files, the grid's column set and its INI layout, and the serial link's
// timing file.
// Afterwards the charts are drawn, the store is stepped through and appended to, the archives are
// read and closed, the grid restores its columns and layout, and everything is written again.
//
// A damaged stream or file must raise or be skipped, never compute beyond its types (the sanitizers
// stop on a wrapped int), nor take memory out of proportion to it (scripts/fuzz limits what an input
// may ask for at once). A read that fails leaves each archive's file as it was: none made, nothing
// written into one (checked on every failed read).
//
// A read that fails leaves no link open, connected or listening and no store open (checked in the
// fuzz classes as they are told of the failure), and the private folder as it was.
//
// Nothing fuzzed reaches a device, the network or a file outside the private folder: the fuzz
// classes of the links and the stores put what their stream set in their place before they act. A
// serial link opens a pseudo-terminal of this process's, whose far side plays the device: it takes
// every line sent and answers each read with the input's answer and a carriage return, so no read
// waits (the flotation link's timing file is the one in the private folder). The socket client
// connects to a listening socket of this process's on 127.0.0.1, which takes the connection and
// closes it after the input. The server listens on port 65536 (refused before any socket is made):
// a started server pauses a good part of a second when it stops. The record store keeps its folders
// inside the private folder, along the path its stream gives (without "." and ".."), and a table name
// or extension that could leave it is replaced; the archives keep their files there. Only these
// classes (and the charts and the grid) are registered, so a stream cannot make a link or store of
// the program's own class.
//
// Input: one byte choosing the reader, then chunks of a tag byte, a 4-byte little-endian length and
// that many bytes: 'S' the stream, 'I' the store's hour file, 'A' and 'H' the archive files (laid
// out to the length their header states), 'K' the column set, 'L' the INI layout (section
// "Layout"), 'C' the timing file, 'D' the serial device's answer (at most 12,000 bytes are
// answered), 'Y' links each to its own folder, one path inside the private folder per line.
#include "components/auxiliary/ArcManager.h"
#include "components/auxiliary/HimArcMan.h"
#include "components/auxiliary/IniDataSet.h"
#include "components/auxiliary/MonGraph.h"
#include "components/auxiliary/Spectr.h"
#include "data/DBClient.h"
#include "gridlib/editors/PropFilerGx.h"
#include "gridlib/grid/DBGridGx.h"
#include "gui/Dialogs.h"
#include "gui/Forms.h"
#include "links/ICPLink.h"
#include "links/VisionLink.h"
#include "links/WinSockClient.h"
#include "links/WinSockServer.h"
#include "rtl/FileUtils.h"
#include "rtl/Filers.h"
#include "rtl/IniFiles.h"
#include "tests/fuzz/FuzzPrivateDir.h"
#include "tests/testlib/BmpFiles.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- The private folder ------------------------------------------------------------------------------

// Made once per process, emptied before every input, removed at exit.
const fuzzsupport::PrivateDir& privateFolder() {
    static const fuzzsupport::PrivateDir dir("plantmon-fuzz-stored");
    return dir;
}

const std::string& privateDir() { return privateFolder().Path(); }

std::string privatePath(const char* name) { return privateFolder().PathOf(name); }

// Depth first, a few folders open at a time however deep a store's folders went, links removed as
// links.
void emptyPrivateDir() {
    nftw(
        privateDir().c_str(),
        [](const char* path, const struct stat*, int type, struct FTW* at) {
            if (at->level == 0) return 0;
            if (type == FTW_DP) rmdir(path);
            else unlink(path);
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// Every path below the private folder, links and all: a read that fails leaves the list as it was.
std::vector<std::string> privateListing() {
    static std::vector<std::string>* into = nullptr;
    std::vector<std::string> list;
    into = &list;
    nftw(
        privateDir().c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) {
            into->emplace_back(path);
            return 0;
        },
        16, FTW_PHYS);
    into = nullptr;
    std::sort(list.begin(), list.end());
    return list;
}

// A stored path taken inside the private folder: its own folders, without the empty ones, "." and
// "..", under the private folder (a path already there is kept). An empty path stays empty. A path
// the system could name keeps its first kDeepestFolder folders: each access to an INI file resolves
// its path folder by folder, which a path thousands deep makes cost seconds.
constexpr int kDeepestFolder = 64;
AnsiString inside(const AnsiString& stored) {
    std::string p = PosixPath(stored).str();
    if (p.empty()) return stored;
    const std::string& base = privateDir();
    if (p.rfind(base + "/", 0) == 0) p.erase(0, base.size() + 1);
    std::string out = base, named = base;
    int folders = 0;
    for (std::size_t at = 0; at <= p.size();) {
        std::size_t end = p.find('/', at);
        if (end == std::string::npos) end = p.size();
        const std::string part = p.substr(at, end - at);
        if (!part.empty() && part != "." && part != "..") {
            out += "/" + part;
            if (++folders <= kDeepestFolder) named = out;
        }
        at = end + 1;
    }
    return AnsiString(out.size() >= PATH_MAX ? out : named);
}

// ---- The far sides of the links -----------------------------------------------------------------------------

// A pseudo-terminal whose far side plays the serial device: it reads whatever the link sends and
// answers a read with the input's answer. A second descriptor of the link's side stays open, so the
// far side never sees the line hang up while a link closes and opens it again.
class Device {
public:
    Device() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        port_ = ptsname(master_);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        keep_ = open(port_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Device() {
        if (keep_ >= 0) close(keep_);
        if (master_ >= 0) close(master_);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    // The link's side; empty when no pseudo-terminal could be made.
    std::string Port() const { return keep_ >= 0 ? port_ : std::string(); }
    // Takes what the link sent.
    void Drain() {
        char buffer[4096];
        while (master_ >= 0 && read(master_, buffer, sizeof buffer) > 0) {
        }
    }
    // The answer and its carriage return, as much as the line takes: what it does not take is a
    // line full already, which ends any read too.
    void Answer(const std::string& answer) {
        if (master_ < 0) return;
        for (const std::string& part : {answer, std::string("\r")}) {
            std::size_t done = 0;
            while (done < part.size()) {
                const ssize_t n = write(master_, part.data() + done, part.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        }
    }

private:
    int master_ = -1;
    int keep_ = -1;
    std::string port_;
};

// The serial devices: one each for the flotation and the Vision link (a port is opened by one link
// at a time), and the answer of the input being run.
Device& deviceOf(int which) {
    static Device devices[2];
    return devices[which];
}
std::string& deviceAnswer() {
    static std::string answer;
    return answer;
}

// A listening socket on 127.0.0.1 for the socket clients; after each input it takes the connections
// made and closes them.
class Peer {
public:
    Peer() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 64) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~Peer() {
        if (fd_ >= 0) close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    // 0 when there is no listening socket: refused before a socket is made.
    int Port() const { return port_; }
    void CloseConnections() {
        for (int c; fd_ >= 0 && (c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) close(c);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

Peer& peer() {
    static Peer p;
    return p;
}

// A component of a read that failed has not acted: the fuzz classes call this as they are told.
void mustNotHaveActed(bool acted, const char* what) {
    if (!acted) return;
    std::fprintf(stderr, "%s before its read had succeeded\n", what);
    std::abort();
}

// Where each file of the input goes.
const std::map<char, const char*> kFiles = {
    {'I', "store/2010_05_17.KVD/T14.KVD"},
    {'A', "arc.bin"},
    {'H', "him.bin"},
    {'K', "columns.bin"},
    {'L', "layout.ini"},
    {'C', "comport.ini"},
};
const char kDeviceAnswer = 'D';
const char kLinks = 'Y';
constexpr std::size_t kMaxAnswer = 12000;
const char kLayoutSection[] = "Layout";
// A serial port that never exists, for when no pseudo-terminal could be made.
const char kNoPort[] = "no-port";

// ---- What the fuzz classes put in place of their stored paths ---------------------------------------------

struct Pinned {
    virtual ~Pinned() = default;
    virtual void Pin() = 0;
};

// A table name or extension kept only when it names a file inside its folder.
bool staysInside(const AnsiString& name, bool table) {
    const std::string& s = name.str();
    if (table && (s.empty() || !std::isalnum(static_cast<unsigned char>(s[0])))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
    });
}

class TFzIniDataSet : public TIniDataSet, public Pinned {
    PLANTMON_CLASS(TFzIniDataSet, TIniDataSet)
public:
    explicit TFzIniDataSet(TComponent* owner) : TIniDataSet(owner) {}
    // The stored folder, however deep, inside the private folder.
    void Pin() override {
        SetRootDir(inside(RootDir()));
        if (!staysInside(TableName(), true)) SetTableName("T");
        if (!staysInside(FileExt(), false)) SetFileExt(".KVD");
    }
    void Loaded() override {
        Pin();
        TIniDataSet::Loaded();
    }
    void ReadSucceeded() override {
        Pin();
        TIniDataSet::ReadSucceeded();
    }
    void LoadFailed(bool afterLoaded) override {
        mustNotHaveActed(Active(), "a record store opened");
        TIniDataSet::LoadFailed(afterLoaded);
    }
};

template <class Archive>
class TFzArchive : public Archive, public Pinned {
public:
    explicit TFzArchive(TComponent* owner, const char* file) : Archive(owner), file_(file) {}
    void Pin() override {
        if (!this->Active()) this->SetFileName(privatePath(file_).c_str());
    }
    void ReadSucceeded() override {
        Pin();
        Archive::ReadSucceeded();
    }

private:
    const char* file_;
};

class TFzArcManager : public TFzArchive<TArcManager> {
    PLANTMON_CLASS(TFzArcManager, TArcManager)
public:
    explicit TFzArcManager(TComponent* owner) : TFzArchive(owner, "arc.bin") {}
};

class TFzHimArcManager : public TFzArchive<THimArcManager> {
    PLANTMON_CLASS(TFzHimArcManager, THimArcManager)
public:
    explicit TFzHimArcManager(TComponent* owner) : TFzArchive(owner, "him.bin") {}
};

// A serial link opens its device's pseudo-terminal, its timing file (the flotation link's) the one in
// the private folder. The device takes each line sent and answers each read.
template <class Link>
class TFzSerial : public Link, public Pinned {
public:
    explicit TFzSerial(TComponent* owner) : Link(owner) {}
    static Device& device() { return deviceOf(std::is_same_v<Link, TICPLink> ? 0 : 1); }
    void Pin() override {
        if (this->Active()) return;
        const std::string port = device().Port();
        this->SetPortName(port.empty() ? privatePath(kNoPort).c_str() : port.c_str());
        if constexpr (std::is_same_v<Link, TICPLink>) this->SetIniName(privatePath("comport.ini").c_str());
    }
    bool ConnectToPort(int speed) override {
        Pin();
        return Link::ConnectToPort(speed);
    }
    bool SendString(const AnsiString& text) override {
        device().Drain();
        const bool sent = Link::SendString(text);
        device().Drain();
        return sent;
    }
    AnsiString ReciveString() override {
        // What is left of an earlier answer goes: the device answers this read afresh.
        if (this->port_.IsOpen()) this->port_.Purge(true, false);
        if (this->Active()) device().Answer(deviceAnswer());
        return Link::ReciveString();
    }
    void LoadFailed(bool afterLoaded) override {
        mustNotHaveActed(this->Active(), "a serial link opened its port");
        Link::LoadFailed(afterLoaded);
    }
};

class TFzICPLink : public TFzSerial<TICPLink> {
    PLANTMON_CLASS(TFzICPLink, TICPLink)
public:
    using TFzSerial::TFzSerial;
};

class TFzVisionLink : public TFzSerial<TVisionLink> {
    PLANTMON_CLASS(TFzVisionLink, TVisionLink)
public:
    using TFzSerial::TFzSerial;
};

class TFzWinSockClient : public TWinSockClient, public Pinned {
    PLANTMON_CLASS(TFzWinSockClient, TWinSockClient)
public:
    explicit TFzWinSockClient(TComponent* owner) : TWinSockClient(owner) {}
    // A dotted address needs no name lookup; the peer of this process's listens on the port.
    void Pin() override {
        SetLinkAddress("127.0.0.1");
        SetLinkPort(peer().Port());
    }
    void Loaded() override {
        Pin();
        TWinSockClient::Loaded();
    }
    void ReadSucceeded() override {
        Pin();
        TWinSockClient::ReadSucceeded();
    }
    void LoadFailed(bool afterLoaded) override {
        mustNotHaveActed(Connected(), "a socket client connected");
        TWinSockClient::LoadFailed(afterLoaded);
    }
};

class TFzWinSockServer : public TWinSockServer, public Pinned {
    PLANTMON_CLASS(TFzWinSockServer, TWinSockServer)
public:
    explicit TFzWinSockServer(TComponent* owner) : TWinSockServer(owner) {}
    // No port: refused before a socket is made.
    void Pin() override { SetServerPortNum(65536); }
    void Loaded() override {
        Pin();
        TWinSockServer::Loaded();
    }
    void ReadSucceeded() override {
        Pin();
        TWinSockServer::ReadSucceeded();
    }
    void LoadFailed(bool afterLoaded) override {
        mustNotHaveActed(Active(), "a socket server started");
        TWinSockServer::LoadFailed(afterLoaded);
    }
};

// A component read after the others whose Loaded fails when its stream says so: the read fails
// after the components before it were loaded.
class TFzUnloadable : public TComponent {
    PLANTMON_CLASS(TFzUnloadable, TComponent)
public:
    using TComponent::TComponent;
    bool FailsToLoad() const { return failsToLoad_; }
    void SetFailsToLoad(bool b) { failsToLoad_ = b; }
    void Loaded() override {
        TComponent::Loaded();
        if (failsToLoad_) throw EComponentError("Unloadable1 cannot be loaded");
    }

private:
    bool failsToLoad_ = false;
};

class TFzRoot : public TForm {
    PLANTMON_CLASS(TFzRoot, TForm)
public:
    explicit TFzRoot(TComponent* owner) : TForm(owner) {}
};

const bool registered = [] {
    RegisterPublishedProperties(TFzUnloadable::StaticClass(),
                                {MakeProperty<TFzUnloadable>("FailsToLoad", EnumTypeInfo("Boolean", {"False", "True"}),
                                                             &TFzUnloadable::FailsToLoad,
                                                             &TFzUnloadable::SetFailsToLoad, 0)});
    RegisterClass<TFzRoot>();
    RegisterClass<TSpectr>();
    RegisterClass<TMonGraph>();
    RegisterClass<TFzIniDataSet>();
    RegisterClass<TFzArcManager>();
    RegisterClass<TFzHimArcManager>();
    RegisterClass<TFzICPLink>();
    RegisterClass<TFzVisionLink>();
    RegisterClass<TFzWinSockClient>();
    RegisterClass<TFzWinSockServer>();
    RegisterClass<TFzUnloadable>();
    return true;
}();

// What the fixture needs once per process: the application (the charts and the grid are controls),
// message boxes that answer at once, and a disk with room for no archive larger than two days.
void ensureProcess() {
    static const bool ready = [] {
        Application->Initialize();
        // Freed at exit, before the leak checker looks, and what the toolkit holds with it.
        std::atexit([] { delete QCoreApplication::instance(); });
        SetMessageBoxSink([](const TMessageBoxRequest&) { return IDOK; });
        SetDiskFreeSource([](int) -> long long {
            return TDayArchive::HeaderSize + 2LL * TDayArchive::SecondsPerDay * 8 + 65535;
        });
        if (!GetClass("TDBGridGx")) {
            std::fprintf(stderr, "the grid's class is not registered\n");
            std::abort();
        }
        return true;
    }();
    (void)ready;
}

// ---- The fixture ------------------------------------------------------------------------------------------

struct Fixture {
    TFzRoot* root;
    TFzRoot* blank;  // for a whole form read: its children made from the stream
    TSpectr* spectr;
    TMonGraph* graph;
    TFzIniDataSet* store;
    TFzArcManager* arc;
    TFzHimArcManager* him;
    TClientDataSet* data;
    TDataSource* source;
    TDBGridGx* grid;
    TFzUnloadable* unloadable;

    Fixture() {
        ensureProcess();
        root = new TFzRoot(nullptr);
        root->SetName("Root");
        root->SetBounds(0, 0, 400, 300);
        blank = new TFzRoot(nullptr);
        blank->SetName("Copy");
        blank->SetBounds(0, 0, 400, 300);
        spectr = place(new TSpectr(root), "Spectr1");
        graph = place(new TMonGraph(root), "Graph1");
        store = named(new TFzIniDataSet(root), "Store1");
        TStringList fields;
        fields.SetCommaText("RecordTime,Value");
        store->SetFieldList(&fields);
        store->SetRootDir("store");
        store->Pin();
        arc = named(new TFzArcManager(root), "Arc1");
        him = named(new TFzHimArcManager(root), "Him1");
        arc->Pin();
        him->Pin();
        for (auto* link : {static_cast<Pinned*>(named(new TFzICPLink(root), "Link1")),
                           static_cast<Pinned*>(named(new TFzVisionLink(root), "Vision1")),
                           static_cast<Pinned*>(named(new TFzWinSockClient(root), "Client1")),
                           static_cast<Pinned*>(named(new TFzWinSockServer(root), "Server1"))})
            link->Pin();
        data = named(new TClientDataSet(root), "Data1");
        data->FieldDefs()->Add("ASH", ftInteger);
        data->FieldDefs()->Add("NAME", ftString, 20);
        data->CreateDataSet();
        for (int i = 1; i <= 3; ++i) data->AppendRecord({Variant(i * 7), Variant("Класс " + std::to_string(i))});
        data->First();
        source = named(new TDataSource(root), "Source1");
        source->SetDataSet(data);
        grid = place(new TDBGridGx(root), "Grid1");
        grid->SetDataSource(source);
        unloadable = named(new TFzUnloadable(root), "Unloadable1");
    }
    ~Fixture() {
        blank->Free();
        root->Free();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    template <class C>
    C* named(C* c, const char* name) {
        c->SetName(name);
        return c;
    }
    template <class C>
    C* place(C* c, const char* name) {
        c->SetParent(root);
        c->SetBounds(0, 0, 200, 120);
        return named(c, name);
    }
};

// ---- Input ---------------------------------------------------------------------------------------------------

enum Reader : std::uint8_t { IntoNamed, IntoRoot, Properties, PropertiesRaising, ReaderCount };

struct Input {
    Reader reader = IntoNamed;
    std::string stream;
    std::map<char, std::string> files;
    std::string answer;
    std::string links;
};

Input parse(const std::uint8_t* data, std::size_t size) {
    Input in;
    in.reader = static_cast<Reader>(data[0] % ReaderCount);
    std::size_t at = 1;
    while (at + 5 <= size) {
        const char tag = static_cast<char>(data[at]);
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(data[at + 1 + i]) << (8 * i);
        at += 5;
        const std::size_t n = std::min<std::size_t>(length, size - at);
        std::string bytes(reinterpret_cast<const char*>(data + at), n);
        at += n;
        if (tag == 'S') in.stream = std::move(bytes);
        else if (tag == kDeviceAnswer) in.answer = bytes.substr(0, kMaxAnswer);
        else if (tag == kLinks) in.links = std::move(bytes);
        else if (kFiles.count(tag)) in.files[tag] = std::move(bytes);
    }
    return in;
}

// An archive file is as long as its header says (the day blocks beyond the bytes given read as
// zero), so an input of a few kilobytes gives a whole archive.
void layOutArchive(const std::string& path, const std::string& bytes) {
    if (bytes.size() < 16) return;
    const auto u8 = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    const unsigned recordSize = u8(9), days = u8(10) | (u8(11) << 8);
    if ((recordSize != 8 && recordSize != 18) || days > TDayArchive::MaxDays) return;
    const std::uintmax_t length =
        TDayArchive::HeaderSize + static_cast<std::uintmax_t>(days) * TDayArchive::SecondsPerDay * recordSize;
    std::error_code ec;
    if (length > bytes.size()) fs::resize_file(path, length, ec);
}

void writeFiles(const Input& in) {
    for (const auto& [tag, bytes] : in.files) {
        const std::string path = privatePath(kFiles.at(tag));
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (tag == 'A' || tag == 'H') layOutArchive(path, bytes);
    }
    // Each link names the folder it lies in, so every path through links stays inside.
    std::size_t made = 0;
    for (std::size_t at = 0; at < in.links.size() && made < 16; ++made) {
        std::size_t end = in.links.find('\n', at);
        if (end == std::string::npos) end = in.links.size();
        const std::string link = inside(AnsiString(in.links.substr(at, end - at))).str();
        at = end + 1;
        if (link.size() <= privateDir().size() || link.size() >= 1024) continue;
        std::error_code ec;
        fs::create_directories(fs::path(link).parent_path(), ec);
        fs::create_directory_symlink(".", link, ec);
    }
}

// ---- A failed read writes into no archive -----------------------------------------------------------------

struct FileState {
    bool exists = false;
    std::uintmax_t size = 0;
    fs::file_time_type written{};
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const std::string& path) {
    std::error_code ec;
    FileState s;
    s.exists = fs::exists(path, ec);
    if (!s.exists) return s;
    s.size = fs::file_size(path, ec);
    s.written = fs::last_write_time(path, ec);
    return s;
}

// An archive file's state before the read, its time set back an hour: any write after it shows.
FileState backdated(const std::string& path) {
    std::error_code ec;
    if (fs::exists(path, ec)) fs::last_write_time(path, fs::last_write_time(path, ec) - std::chrono::hours(1), ec);
    return stateOf(path);
}

// ---- Reading, then using what was read ----------------------------------------------------------------------

// The name in the stream's first component header; empty when there is none.
AnsiString headerName(TMemoryStream& in) {
    TReader r(&in);
    r.ReadSignature();
    unsigned flags = 0;
    int childPos = 0;
    r.ReadPrefix(flags, childPos);
    r.ReadStr();
    return r.ReadStr();
}

void read(Fixture& f, Reader reader, TMemoryStream& in) {
    if (reader == Properties || reader == PropertiesRaising) {
        IsRaiseReadErrorGx = reader == PropertiesRaising;
        struct Restore {
            ~Restore() { IsRaiseReadErrorGx = false; }
        } restore;
        TPropReaderGx r(&in);
        r.ReadOwnerProperties(f.root);
        return;
    }
    // Into the component the header names (a new one when the form has none of that name), or into
    // the empty form.
    TFzRoot* root = reader == IntoRoot ? f.blank : f.root;
    TComponent* into = root;
    if (reader == IntoNamed) {
        into = f.root->FindComponent(headerName(in));
        in.SetPosition(0);
    }
    TReader r(&in);
    r.SetRoot(root);
    r.SetLookupRoot(root);
    r.SetOwner(root);
    r.SetParent(root);
    r.ReadSignature();
    r.ReadComponent(into);
}

// A chart drawn at most this large: what it computes follows from its margins, not from its size.
constexpr int kDrawnWidth = 240, kDrawnHeight = 160;

void use(TComponent* c) {
    if (auto* p = dynamic_cast<Pinned*>(c)) p->Pin();
    if (auto* s = dynamic_cast<TSpectr*>(c)) {
        s->ExportImage(std::clamp(s->Width(), 1, kDrawnWidth), std::clamp(s->Height(), 1, kDrawnHeight), false);
    } else if (auto* g = dynamic_cast<TMonGraph*>(c)) {
        g->SetBounds(g->Left(), g->Top(), std::min(g->Width(), kDrawnWidth), std::min(g->Height(), kDrawnHeight));
        TBitmap picture;
        g->ExportImage(&picture, true, true);
        g->RepaintInterval(g->StartDateTime(), g->StopDateTime());
        g->SetAbsCursorSecond(INT_MAX);
        g->SetCursorTime(g->StopDateTime());
    } else if (auto* store = dynamic_cast<TIniDataSet*>(c)) {
        for (int i = 0; i < 16 && store->Next(); ++i) {
        }
        store->Prior();
        store->Last();
        store->GotoRecordNumber(store->RecordNumber());
        store->Append(EncodeDateTime(2010, 5, 17, 14, 20, 0, 0));
        if (TIniField* value = store->FieldByName("Value")) value->SetAsString(value->AsString() + "1");
    } else if (auto* archive = dynamic_cast<TDayArchive*>(c)) {
        if (!archive->Active()) return;
        archive->SetReadCursor(archive->WriteCursor());
        archive->SetWrited(true);
        archive->SetActive(false);
    } else if (auto* link = dynamic_cast<TICPLink*>(c)) {
        // One exchange of the stored command (on a closed port, refused at once).
        AnsiString answer;
        link->SendCommand(answer);
    } else if (auto* vision = dynamic_cast<TVisionLink*>(c)) {
        // The stored frame's reply checked, then values read from the device or the stored lists.
        AnsiString answer;
        vision->GetQueryRez(answer);
        int values[4] = {};
        bool bits[4] = {};
        vision->GetIntArray(0, 4, values, true);
        vision->GetBitArray(0, 4, bits);
    } else if (auto* grid = dynamic_cast<TDBGridGx*>(c)) {
        if (FileExists(privatePath(kFiles.at('K')).c_str()))
            grid->Columns()->LoadFromFile(privatePath(kFiles.at('K')).c_str());
        if (FileExists(privatePath(kFiles.at('L')).c_str())) {
            grid->RestoreColumnsLayoutIni(privatePath(kFiles.at('L')).c_str(), kLayoutSection, ~0u);
            grid->RestoreGridLayoutIni(privatePath(kFiles.at('L')).c_str(), kLayoutSection, ~0u);
        }
    }
}

// Everything read is written again: a value outside its type shows here if nowhere else.
void writeBack(TComponent* root) {
    TMemoryStream out;
    TWriter w(&out);
    w.SetRoot(root);
    w.WriteSignature();
    w.WriteComponent(root);
}

void run(const Input& input) {
    emptyPrivateDir();
    writeFiles(input);
    deviceAnswer() = input.answer;
    Fixture f;
    const std::string archives[] = {privatePath(kFiles.at('A')), privatePath(kFiles.at('H'))};
    const FileState before[] = {backdated(archives[0]), backdated(archives[1])};
    const std::vector<std::string> listed = privateListing();
    TMemoryStream in;
    in.WriteBuffer(input.stream.data(), static_cast<long long>(input.stream.size()));
    in.SetPosition(0);
    bool failed = false;
    try {
        read(f, input.reader, in);
    } catch (const Exception&) {
        failed = true;  // a damaged stream raises; nothing else may come of it
    }
    if (failed) {
        for (int i = 0; i < 2; ++i) {
            if (stateOf(archives[i]) == before[i]) continue;
            std::fprintf(stderr, "a read that failed wrote into the archive %s\n", archives[i].c_str());
            std::abort();
        }
        if (privateListing() != listed) {
            std::fprintf(stderr, "a read that failed made a file or a folder\n");
            std::abort();
        }
    }
    // What the read left is used whether it failed or not.
    for (TFzRoot* root : {f.root, f.blank}) {
        std::vector<TComponent*> components;
        for (int i = 0; i < root->ComponentCount(); ++i) components.push_back(root->Components(i));
        for (TComponent* c : components) {
            try {
                use(c);
            } catch (const Exception&) {
            }
        }
        try {
            writeBack(root);
        } catch (const Exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || !registered) return 0;
    run(parse(data, size));
    peer().CloseConnections();
    return 0;
}

// The charts' labels load fonts: the font library keeps blocks of its own that only its mapped cache
// files point to, which the leak checker does not read, until the toolkit lets it go at exit. A check
// between inputs would count them; a leak of anything else is still a finding.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// ---- The kept inputs ----------------------------------------------------------------------------------------

namespace {

struct Seed {
    Reader reader;
    std::string stream;
    std::map<char, std::string> files;
    std::string answer = {};
    std::string links = {};
};

std::string bytesOf(TMemoryStream& s) { return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size())); }

void writeSeed(const std::string& path, const Seed& seed) {
    std::string out(1, static_cast<char>(seed.reader));
    auto chunk = [&](char tag, const std::string& bytes) {
        out += tag;
        for (int i = 0; i < 4; ++i) out += static_cast<char>((bytes.size() >> (8 * i)) & 0xFF);
        out += bytes;
    };
    chunk('S', seed.stream);
    for (const auto& [tag, bytes] : seed.files) chunk(tag, bytes);
    if (!seed.answer.empty()) chunk(kDeviceAnswer, seed.answer);
    if (!seed.links.empty()) chunk(kLinks, seed.links);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << out;
}

// A component of the fixture with values written as given, beyond what its setters keep.
struct Raw {
    const char* name;
    enum { Int, Float, Bool, Text, Ident } kind;
    long long integer = 0;
    double number = 0;
    const char* text = nullptr;
};
Raw integer(const char* n, long long v) { return {n, Raw::Int, v}; }
Raw number(const char* n, double v) { return {n, Raw::Float, 0, v}; }
Raw flag(const char* n, bool v) { return {n, Raw::Bool, v ? 1 : 0}; }
Raw text(const char* n, const char* v) { return {n, Raw::Text, 0, 0, v}; }
Raw ident(const char* n, const char* v) { return {n, Raw::Ident, 0, 0, v}; }

void writeRaw(TWriter& w, const std::vector<Raw>& values) {
    for (const Raw& v : values) {
        w.WriteStr(v.name);
        switch (v.kind) {
        case Raw::Int: w.WriteInteger(v.integer); break;
        case Raw::Float: w.WriteFloat(v.number); break;
        case Raw::Bool: w.WriteBoolean(v.integer != 0); break;
        case Raw::Text: w.WriteString(v.text); break;
        case Raw::Ident: w.WriteIdent(v.text); break;
        }
    }
}

// One component's stream, its header naming it (read into it).
std::string componentStream(TComponent* c, const std::vector<Raw>& values) {
    TMemoryStream s;
    TWriter w(&s);
    w.WriteSignature();
    w.WriteComponentHeader(c);
    writeRaw(w, values);
    w.WriteListEnd();
    w.WriteListEnd();
    return bytesOf(s);
}

// The property storage's layout: the form's own values, then each component's by name, in order.
std::string storedProperties(TComponent* root, const std::vector<Raw>& own,
                             const std::vector<std::pair<TComponent*, std::vector<Raw>>>& components) {
    TMemoryStream s;
    TWriter w(&s);
    w.WriteSignature();
    w.WriteComponentHeader(root);
    writeRaw(w, own);
    w.WriteListEnd();
    for (const auto& [c, values] : components) {
        w.WriteComponentHeader(c);
        writeRaw(w, values);
        w.WriteListEnd();
        w.WriteListEnd();
    }
    w.WriteListEnd();
    return bytesOf(s);
}

// The header of an archive file of days days, each from 16 May 2010 in use (laid out to its whole
// length when read, its records never written).
std::string fullArchive(int recordSize, int days) {
    std::string file(TDayArchive::HeaderSize, '\0');
    std::memcpy(file.data(), "KV_ARC", 6);
    file[7] = 1;
    file[8] = 10;
    file[9] = static_cast<char>(recordSize);
    file[10] = static_cast<char>(days & 0xFF);
    file[11] = static_cast<char>(days >> 8);
    file[12] = static_cast<char>(TDayArchive::HeaderSize & 0xFF);
    file[13] = static_cast<char>(TDayArchive::HeaderSize >> 8);
    for (int d = 0; d < days; ++d) {
        const double date = EncodeDate(2010, 5, 16 + d) + 0.25;
        std::memcpy(file.data() + 16 + d * 16, &date, sizeof date);
        file[16 + d * 16 + 8] = 1;
    }
    return file;
}

std::string iniText(const std::function<void(TCustomIniFile&)>& fill) {
    const std::string path = privatePath("seed.ini");
    std::error_code ec;
    fs::remove(path, ec);
    {
        TIniFile ini(path.c_str());
        fill(ini);
    }
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A glyph's Data, a BMP file of 4 x 2 pixels of 24 bits: with a header stating 8192 x 4095 pixels
// of 32 bits that it does not hold when lying.
std::string glyphData(bool lying) {
    const std::string file = testlib::BmpFile(lying ? 8192 : 4, lying ? 4095 : 2, lying ? 32 : 24, 2 * 4 * 3,
                                              [](std::size_t k) { return static_cast<char>(k * 37); });
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>(file.size() >> (8 * i));
    return data + file;
}

// For the property storage, which skips a name its component no longer has: a value of c's that is
// a list nested depth deep.
std::string nestedLists(TComponent* root, TComponent* c, int depth) {
    TMemoryStream s;
    TWriter w(&s);
    w.WriteSignature();
    w.WriteComponentHeader(root);
    w.WriteListEnd();
    w.WriteComponentHeader(c);
    w.WriteStr("Vanished");
    for (int i = 0; i < depth; ++i) w.WriteListBegin();
    for (int i = 0; i < depth; ++i) w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    return bytesOf(s);
}

// Components nested depth deep, each the child of the one before, the first c; for the property
// storage inside the entry of c's form (root).
std::string nestedComponents(TComponent* root, TComponent* c, int depth) {
    TMemoryStream s;
    TWriter w(&s);
    w.WriteSignature();
    if (root) {
        w.WriteComponentHeader(root);
        w.WriteListEnd();
    }
    TFzUnloadable header(nullptr);
    for (int i = 0; i < depth; ++i) {
        if (i > 0) header.SetName(AnsiString("U") + IntToStr(i));
        w.WriteComponentHeader(i == 0 ? c : static_cast<TComponent*>(&header));
        w.WriteListEnd();
    }
    for (int i = 0; i < depth; ++i) w.WriteListEnd();
    if (root) w.WriteListEnd();
    return bytesOf(s);
}

}  // namespace

// The kept inputs: each component of the fixture whole, the whole form, and its values through the
// property storage; stored chart, store and form values beyond their bounds; archives filled to
// their days, read with a record of a new day and failing after it; the links stored working on a
// device and a host of their stream's naming, the device answering, and the same read failing
// after them; store folders deeper than the system names, a thousand deep, and holding links to
// themselves; a column set, a grid layout, a column's glyph, in the form and in the column set's
// file, and a title of 40,000 levels. The "nested-" inputs reach the readers' nesting bound, the
// "-lying-header" ones the pictures' checks.
extern "C" void PlantmonFuzzWriteSeeds(const char* dir) {
    const std::string d(dir);
    auto seed = [&](const char* name, Seed s) { writeSeed(d + "/" + name, s); };
    const long long lo = INT_MIN, hi = INT_MAX;

    // Whole components and the whole form, filled with what a form holds.
    {
        Fixture f;
        f.spectr->SetSize(256);
        f.spectr->SetDemoData(true);
        f.spectr->SetShowCursor(true);
        f.spectr->SetShowPics(true);
        f.graph->SetShowAxis(true);
        f.graph->SetShowBorder(true);
        f.graph->SetShowScaleX(true);
        f.graph->SetShowScaleY(true);
        f.graph->SetStartDateTime(EncodeDate(2010, 5, 17));
        f.graph->SetCursorTime(EncodeDate(2010, 5, 17));
        f.graph->SetIntervalSize(3600);
        f.graph->SetDemoData(true);
        f.store->SetActive(true);
        f.arc->SetArcSize(2);
        f.arc->SetWriteCursor(EncodeDate(2010, 5, 17) + 0.5);
        f.arc->SetWrCh1(12);
        f.him->SetWriteCursor(EncodeDate(2010, 5, 17) + 0.5);
        auto* column = static_cast<TColumnGx*>(f.grid->Columns()->Add());
        column->SetFieldName("ASH");
        column->EditButtons()->Add();
        static_cast<TColumnGx*>(f.grid->Columns()->Add())->SetFieldName("NAME");
        // The paths as a stored form names them, not the private folder's (which differs each run).
        f.store->SetRootDir("store");
        f.arc->SetFileName("arc.bin");
        f.him->SetFileName("him.bin");
        static_cast<TFzICPLink*>(f.root->FindComponent("Link1"))->SetPortName("COM1");
        static_cast<TFzICPLink*>(f.root->FindComponent("Link1"))->SetIniName("comport.ini");
        static_cast<TFzVisionLink*>(f.root->FindComponent("Vision1"))->SetPortName("COM2");
        static_cast<TFzWinSockClient*>(f.root->FindComponent("Client1"))->SetLinkPort(7777);
        for (TComponent* c : {static_cast<TComponent*>(f.spectr), static_cast<TComponent*>(f.graph),
                              static_cast<TComponent*>(f.store), static_cast<TComponent*>(f.arc),
                              static_cast<TComponent*>(f.him), static_cast<TComponent*>(f.grid)}) {
            TMemoryStream s;
            TWriter w(&s);
            w.SetRoot(f.root);
            w.SetLookupRoot(f.root);
            w.WriteSignature();
            w.WriteComponent(c);
            seed(("component-" + c->Name().str()).c_str(), {IntoNamed, bytesOf(s), {}});
        }
        TMemoryStream s;
        s.WriteComponent(f.root);
        seed("form", {IntoRoot, bytesOf(s), {}});
        TStringList paths;
        paths.SetCommaText("<P>.Left,<P>.Width,<P>.WindowState,Spectr1.<P>.SpectrLeft,Spectr1.<P>.Size,"
                           "Graph1.<P>.AddScale,Graph1.<P>.IntervalSize,Store1.<P>.FieldList,Store1.<P>.Active,"
                           "Store1.<P>.RecordNumber,Arc1.<P>.ArcSize,Arc1.<P>.WriteCursor,"
                           "Grid1.<P>.Columns.<ForAllItems>.Width,Link1.<P>.Speed,Client1.<P>.LinkPort");
        TMemoryStream p;
        TPropWriterGx writer(&p);
        writer.WriteOwnerProperties(f.root, &paths);
        seed("properties", {Properties, bytesOf(p), {}});
        seed("properties-raising", {PropertiesRaising, bytesOf(p), {}});
    }

    // Stored values beyond their bounds: the charts painted, the store stepped through and appended
    // to, the form's placement.
    {
        Fixture f;
        seed("spectrum-margins",
             {IntoNamed,
              componentStream(f.spectr, {integer("SpectrLeft", lo), integer("SpectrSubWidth", lo),
                                         integer("SpectrTop", hi), integer("SpectrSubHeight", lo),
                                         integer("ScaleXTop", hi), flag("ShowCursor", true), flag("CrossCursor", true)}),
              {}});
        seed("trend-margins",
             {IntoNamed,
              componentStream(f.graph, {integer("AddScale", lo), integer("AddX", hi), integer("AddY", lo),
                                        integer("LabelH", hi), integer("EdgeLen", lo), integer("AxisWidth", hi),
                                        integer("BorderPen.Width", hi), flag("ShowAxis", true),
                                        flag("ShowBorder", true), flag("ShowScaleX", true), flag("ShowScaleY", true)}),
              {}});
        seed("trend-start-stop",
             {IntoNamed, componentStream(f.graph, {number("StartDateTime", 0), number("StopDateTime", 30000)}), {}});
        seed("trend-interval-size", {IntoNamed, componentStream(f.graph, {integer("IntervalSize", lo)}), {}});
        seed("store-record-number-max",
             {IntoNamed, componentStream(f.store, {integer("RecordNumber", hi)}), {}});
        seed("store-record-number-min",
             {IntoNamed, componentStream(f.store, {integer("RecordNumber", lo)}), {}});
        seed("store-record-count-max", {IntoNamed, componentStream(f.store, {integer("RecordCount", hi)}), {}});
        const double t = EncodeDateTime(2010, 5, 17, 14, 0, 0, 0);
        const std::string header = iniText([&](TCustomIniFile& ini) {
            ini.WriteInteger("Header", "RecordCount", INT_MAX);
            ini.WriteString("Header", "R0", FloatToStr(t + 1.0 / 86400));
            ini.WriteString("Header", "R1073741823", FloatToStr(t + 2.0 / 86400));
            ini.WriteString("Header", "R1073741824", FloatToStr(t + 3.0 / 86400));
            ini.WriteString("R0", "Value", "a");
        });
        seed("store-header-count-range",
             {IntoNamed,
              componentStream(f.store, {number("RangeMin", t), number("RangeMax", t + 1.0 / 24),
                                        flag("RangeIsOn", true), flag("Active", true)}),
              {{'I', header}}});
        seed("form-placement",
             {Properties,
              storedProperties(f.root, {integer("Left", 2000000000), integer("Top", 2000000000),
                                        integer("Width", 2000000000), integer("Height", 2000000000),
                                        ident("WindowState", "wsMaximized")},
                               {}),
              {}});
    }

    // Archives filled to their days, read with a record of a day they do not hold, the read then
    // failing in a later Loaded: the file must stay as it was.
    {
        Fixture f;
        const std::vector<Raw> record = {flag("Active", true), number("WriteCursor", EncodeDate(2010, 6, 1) + 0.5),
                                         integer("WrCh1", 77), flag("Writed", true)};
        const std::vector<Raw> fails = {flag("FailsToLoad", true)};
        seed("archive-full-failing",
             {PropertiesRaising, storedProperties(f.root, {}, {{f.arc, record}, {f.unloadable, fails}}),
              {{'A', fullArchive(8, 2)}}});
        seed("archive-full-failing-him",
             {PropertiesRaising, storedProperties(f.root, {}, {{f.him, record}, {f.unloadable, fails}}),
              {{'H', fullArchive(18, 7)}}});
        seed("archive-full", {PropertiesRaising, storedProperties(f.root, {}, {{f.arc, record}}),
                              {{'A', fullArchive(8, 2)}}});
        seed("archive-new-failing",
             {PropertiesRaising,
              storedProperties(f.root, {}, {{f.arc, {integer("ArcSize", 2), flag("Active", true)}}, {f.unloadable, fails}}),
              {}});
    }

    // The links stored working, on a device and a host their stream names: they open, send, read,
    // connect and listen only where the fuzz classes put them. The device answers the flotation
    // link's command, or a Vision read of four 32-bit values; stored with a component after them
    // whose Loaded fails, none of them may have acted, nor the record store made its folder.
    {
        Fixture f;
        const std::string timing = iniText([](TCustomIniFile& ini) {
            ini.WriteInteger("timeouts", "RInterval", 20);
            ini.WriteInteger("timeouts", "RMult", 0);
            ini.WriteInteger("timeouts", "RConst", 100);
            ini.WriteInteger("timeouts", "WMult", 1);
            ini.WriteInteger("timeouts", "WConst", 50);
        });
        const std::vector<Raw> working = {flag("Active", true), flag("Sended", true), flag("Recived", true)};
        std::vector<std::pair<TComponent*, std::vector<Raw>>> links = {
            {f.root->FindComponent("Link1"),
             {text("PortName", "/dev/ttyS0"), text("IniName", "/etc/comport.ini"), integer("Speed", 19200),
              flag("Active", true), flag("Sended", true), flag("Recived", true)}},
            {f.root->FindComponent("Vision1"), {text("PortName", "COM1"), integer("Speed", 115200), flag("Active", true),
                                                flag("Sended", true), flag("Recived", true)}},
            {f.root->FindComponent("Client1"),
             {text("LinkAddress", "plant.example"), integer("LinkPort", 7777), flag("Connected", true)}},
            {f.root->FindComponent("Server1"), {integer("ServerPortNum", 7777), flag("Active", true)}}};
        seed("links", {Properties, storedProperties(f.root, {}, links), {{'C', timing}}, "!0100"});
        std::string values;
        for (const char* v : {"0000002A", "FFFFFFFF", "7FFFFFFF", "80000000"}) values += v;
        const AnsiString reply = AnsiString("01RNL") + values.c_str();
        seed("links-vision-values",
             {Properties, storedProperties(f.root, {}, links), {{'C', timing}},
              ("/A" + reply + TVisionLink::CalcCRC(reply)).str()});
        links.push_back({f.store, {text("RootDir", "made/by/a/failed/read"), flag("Active", true)}});
        links.push_back({f.unloadable, {flag("FailsToLoad", true)}});
        seed("links-failing", {Properties, storedProperties(f.root, {}, links), {{'C', timing}}, "!0100"});
    }

    // Stored paths that reach the folder code: a RootDir of 50,000 folders (100 KB, more than the
    // system can name) and one of a thousand, and a day folder holding two links to itself.
    {
        Fixture f;
        for (const auto& [name, depth] : {std::pair{"store-root-deep", 50000}, std::pair{"store-root-nested", 1000}}) {
            std::string root = "root";
            for (int i = 0; i < depth; ++i) root += "/a";
            seed(name, {IntoNamed, componentStream(f.store, {text("RootDir", root.c_str()), flag("Active", true)}), {}});
        }
        const double t = EncodeDateTime(2010, 5, 17, 14, 0, 0, 0);
        const std::string records = iniText([&](TCustomIniFile& ini) {
            ini.WriteInteger("Header", "RecordCount", 1);
            ini.WriteString("Header", "R0", FloatToStr(t));
            ini.WriteString("R0", "Value", "a");
        });
        seed("store-day-links",
             {IntoNamed, componentStream(f.store, {flag("Active", true)}), {{'I', records}}, "",
              "store/2010_05_17.KVD/TA.KVD\nstore/2010_05_17.KVD/TB.KVD"});
    }

    // The grid: its column set, its layout, a column's glyph.
    {
        Fixture f;
        auto* ash = static_cast<TColumnGx*>(f.grid->Columns()->Add());
        ash->SetFieldName("ASH");
        ash->SetWidth(80);
        static_cast<TColumnGx*>(f.grid->Columns()->Add())->SetFieldName("NAME");
        TMemoryStream columns;
        f.grid->Columns()->SaveToStream(&columns);
        const std::string layoutPath = privatePath("seed-layout.ini");
        f.grid->SaveColumnsLayoutIni(layoutPath.c_str(), kLayoutSection, true);
        f.grid->SaveGridLayoutIni(layoutPath.c_str(), kLayoutSection, false);
        std::ifstream layoutFile(layoutPath, std::ios::binary);
        const std::string layout((std::istreambuf_iterator<char>(layoutFile)), std::istreambuf_iterator<char>());
        seed("grid-columns-layout", {IntoNamed, componentStream(f.grid, {}), {{'K', bytesOf(columns)}, {'L', layout}}});
        // A column's glyph, in the form's stream and in the column set the grid reads from its file.
        for (const bool lying : {false, true}) {
            TMemoryStream s;
            TWriter w(&s);
            w.WriteSignature();
            w.WriteComponentHeader(f.grid);
            w.WriteStr("Columns");
            w.WriteValue(vaCollection);
            w.WriteListBegin();
            w.WriteStr("FieldName");
            w.WriteString("ASH");
            w.WriteStr("EditButtons");
            w.WriteValue(vaCollection);
            w.WriteListBegin();
            w.WriteStr("Style");
            w.WriteIdent("ebsGlyphGx");
            w.WriteStr("Glyph.Data");
            const std::string data = glyphData(lying);
            w.WriteBinary(data.data(), static_cast<long long>(data.size()));
            w.WriteListEnd();
            w.WriteListEnd();
            w.WriteListEnd();
            w.WriteListEnd();
            w.WriteListEnd();
            w.WriteListEnd();
            seed(lying ? "glyph-lying-header" : "glyph", {IntoNamed, bytesOf(s), {}});
            seed(lying ? "columns-file-glyph-lying-header" : "columns-file-glyph",
                 {IntoNamed, componentStream(f.grid, {}), {{'K', bytesOf(s)}}});
        }
        // A title of 40,000 levels (80 KB) over a column, beside one that shares its first word.
        {
            std::string deep = "a";
            for (int i = 1; i < 40000; ++i) deep += "|a";
            TMemoryStream s;
            TWriter w(&s);
            w.WriteSignature();
            w.WriteComponentHeader(f.grid);
            w.WriteStr("UseMultiTitle");
            w.WriteBoolean(true);
            w.WriteStr("Columns");
            w.WriteValue(vaCollection);
            for (const auto& [field, caption] : {std::pair<const char*, std::string>{"ASH", deep}, {"NAME", "a|b"}}) {
                w.WriteListBegin();
                w.WriteStr("FieldName");
                w.WriteString(field);
                w.WriteStr("Title.Caption");
                w.WriteString(caption.c_str());
                w.WriteListEnd();
            }
            w.WriteListEnd();
            w.WriteListEnd();
            w.WriteListEnd();
            seed("grid-title-levels", {IntoNamed, bytesOf(s), {}});
        }
        // Nesting far deeper than the readers take: children inside the spectrum chart and the record
        // store, lists inside a value of the trend control the property storage skips.
        seed("nested-components", {IntoNamed, nestedComponents(nullptr, f.spectr, 1024), {}});
        seed("nested-components-properties", {Properties, nestedComponents(f.root, f.store, 1024), {}});
        seed("nested-lists", {Properties, nestedLists(f.root, f.graph, 8192), {}});
    }
}
