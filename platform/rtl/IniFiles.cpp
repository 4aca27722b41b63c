#include "rtl/IniFiles.h"

#include "rtl/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace inifile_detail {

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return std::string(s.substr(b, e - b));
}

// A section or key name as the lookups compare it: trimmed, letter case folded (Cyrillic included),
// so that two names match exactly when AnsiCompareText finds them equal. A name of ASCII letters alone
// (most of them) is folded in place.
std::string fold(std::string_view name) {
    std::string t = trim(name);
    if (std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return AnsiLowerCase(AnsiString(std::move(t))).str();
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return t;
}

// One parsed file. Every line keeps its original text, so a rewrite changes only what was
// written.
//
// The lines are grouped by section (a block: the header and the lines up to the next one; the lines
// before the first header form a block without one), and lookups go through an index: the sections by
// folded name, and in each block its keys by folded name, made on the first lookup in that block.
// So a lookup costs the same in a section of ten thousand keys as in one of ten, and a file is read
// without folding the keys of sections nobody asks for. Every change keeps both right. The lines are
// held in a deque, so no single allocation grows with the file. One object serves one thread at a
// time (a lookup may make a block's index).
class Document {
public:
    Document() { blocks_.emplace_back(); }
    virtual ~Document() = default;
    enum Kind : std::uint8_t { Other, Section, Key };

    // Why the file was not read when it is there (StoredFileError's text); empty when it was read or
    // is missing. A document of a file not read must not replace it.
    AnsiString refusal;

    void parse(std::string text) {
        clear();
        // A byte-order mark says UTF-8, but an editor may have put it in front of Windows-1251 text:
        // what is not valid UTF-8 after it is read like any other old file.
        if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        if (!IsValidUtf8(text)) text = Cp1251ToUtf8(text);
        crlf_ = text.empty() || text.find("\r\n") != std::string::npos || text.find('\n') == std::string::npos;
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                append(classify(text.substr(start, i - start)));
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                start = i + 1;
            }
        }
        if (start < text.size()) append(classify(text.substr(start)));
    }

    std::string serialize() const {
        const std::string_view eol = crlf_ ? "\r\n" : "\n";
        std::size_t size = 0;
        for (const Line& l : lines_) size += l.raw.size() + eol.size();
        std::string out;
        out.reserve(size);
        for (const Line& l : lines_) {
            out += l.raw;
            out += eol;
        }
        return out;
    }

    void clear() {
        lines_.clear();
        blocks_.clear();
        blocks_.emplace_back();
        sections_.clear();
    }

    bool read(const AnsiString& section, const AnsiString& key, std::string& value) const {
        const std::size_t b = findSection(section);
        if (b == npos) return false;
        const std::size_t k = findKey(b, fold(key.str()));
        if (k == npos) return false;
        value = unquote(lineOf(b, k).value());
        return true;
    }

    void write(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
        checkShape(section, key, value);
        std::string line = trim(key.str()) + "=" + value.str();
        const std::size_t b = findSection(section);
        if (b == npos) {
            append(classify("[" + trim(section.str()) + "]"));
            append(classify(std::move(line)));
            return;
        }
        const std::size_t k = findKey(b, fold(key.str()));
        if (k != npos) {
            // Keep the key as the file spells it.
            Line& l = lineOf(b, k);
            l = classify(std::string(l.name()) + "=" + value.str());
            return;
        }
        // After the section's last non-blank line, so blank lines that separate sections stay
        // where they are. Only blank lines follow it: no key of the block changes its place.
        Block& block = blocks_[b];
        std::size_t at = block.count;
        while (at > 1 && blank(lineOf(b, at - 1))) --at;
        Line added = classify(std::move(line));
        if (added.kind == Key) block.keys.emplace(fold(added.name()), at);
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(block.first + at), std::move(added));
        ++block.count;
        for (std::size_t i = b + 1; i < blocks_.size(); ++i) ++blocks_[i].first;
    }

    void keys(const AnsiString& section, TStrings* out) const {
        const std::size_t b = findSection(section);
        if (b == npos) return;
        for (std::size_t i = 1; i < blocks_[b].count; ++i)
            if (const Line& l = lineOf(b, i); l.kind == Key) out->Add(AnsiString(std::string(l.name())));
    }

    void values(const AnsiString& section, TStrings* out) const {
        const std::size_t b = findSection(section);
        if (b == npos) return;
        for (std::size_t i = 1; i < blocks_[b].count; ++i)
            if (const Line& l = lineOf(b, i); l.kind == Key)
                out->Add(AnsiString(std::string(l.name()) + "=" + unquote(l.value())));
    }

    // Each name once, where it first stands.
    void sections(TStrings* out) const {
        for (std::size_t b = 1; b < blocks_.size(); ++b) {
            const std::string_view name = lineOf(b, 0).name();
            const auto it = sections_.find(fold(name));
            if (it != sections_.end() && it->second.front() == b) out->Add(AnsiString(std::string(name)));
        }
    }

    bool hasSection(const AnsiString& section) const { return findSection(section) != npos; }

    bool hasKey(const AnsiString& section, const AnsiString& key) const {
        const std::size_t b = findSection(section);
        return b != npos && findKey(b, fold(key.str())) != npos;
    }

    bool eraseSection(const AnsiString& section) {
        const auto it = sections_.find(fold(section.str()));
        if (it == sections_.end()) return false;
        // Every block of the name goes in one pass over the lines, however many there are.
        std::vector<bool> erased(blocks_.size(), false);
        for (std::size_t b : it->second) erased[b] = true;
        sections_.erase(it);
        std::deque<Line> lines;
        std::deque<Block> blocks;
        std::vector<std::size_t> renumbered(blocks_.size(), npos);
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            if (erased[b]) continue;
            renumbered[b] = blocks.size();
            Block& block = blocks.emplace_back(std::move(blocks_[b]));
            const std::size_t first = block.first;
            block.first = lines.size();
            for (std::size_t i = 0; i < block.count; ++i) lines.push_back(std::move(lines_[first + i]));
        }
        for (auto& [name, list] : sections_)
            for (std::size_t& b : list) b = renumbered[b];
        lines_.swap(lines);
        blocks_.swap(blocks);
        return true;
    }

    // Every line of the key in the first section of the name, so no older value reappears.
    bool deleteKey(const AnsiString& section, const AnsiString& key) {
        const std::size_t b = findSection(section);
        if (b == npos) return false;
        const std::string wanted = fold(key.str());
        if (findKey(b, wanted) == npos) return false;
        Block& block = blocks_[b];
        const std::size_t end = block.first + block.count;
        std::size_t kept = block.first + 1;
        for (std::size_t i = kept; i < end; ++i) {
            Line& l = lines_[i];
            if (l.kind == Key && fold(l.name()) == wanted) continue;
            if (kept != i) lines_[kept] = std::move(l);
            ++kept;
        }
        const std::size_t removed = end - kept;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(kept), lines_.begin() + static_cast<std::ptrdiff_t>(end));
        block.count -= removed;
        for (std::size_t i = b + 1; i < blocks_.size(); ++i) blocks_[i].first -= removed;
        block.indexed = false;  // the keys after the removed ones moved up: made again at the next lookup
        block.keys.clear();
        return true;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // A line's text, and where its name and value stand in it (both trimmed).
    struct Line {
        std::string raw;
        std::uint32_t nameAt = 0, nameSize = 0, valueAt = 0, valueSize = 0;
        Kind kind = Other;
        std::string_view name() const { return std::string_view(raw).substr(nameAt, nameSize); }
        std::string_view value() const { return std::string_view(raw).substr(valueAt, valueSize); }
    };

    struct Block {
        std::size_t first = 0;  // its first line (the header) in lines_
        std::size_t count = 0;  // its lines, the header included
        // Its keys by folded name, each with the place (from first) of its first line.
        mutable std::unordered_map<std::string, std::size_t> keys;
        mutable bool indexed = false;
    };

    // A file holds one value a line: a text that would read back as more lines, another key or a
    // section of its own is refused before anything changes, so what is written can never reshape
    // the file (a text that may hold such characters is encoded by its writer).
    static void checkShape(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
        auto breaks = [](const std::string& t) { return t.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
        const std::string s = trim(section.str());
        const std::string k = trim(key.str());
        const char* what = nullptr;
        if (breaks(section.str()) || s.find(']') != std::string::npos)
            what = "имя раздела";
        else if (breaks(key.str()) || k.empty() || k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';')
            what = "имя ключа";
        else if (breaks(value.str()))
            what = "значение";
        if (!what) return;
        throw EIniFileException("Не записано в INI-файл: " + AnsiString(what) +
                                " содержит перевод строки или знак, меняющий строение файла (раздел \"" +
                                AnsiString(s) + "\", ключ \"" + AnsiString(k) + "\")");
    }

    static bool spaceByte(char c) { return static_cast<unsigned char>(c) <= 0x20; }

    static bool blank(const Line& l) { return std::all_of(l.raw.begin(), l.raw.end(), spaceByte); }

    // The part [from, to) of text trimmed, as a place in it.
    static void trimmed(const std::string& text, std::size_t from, std::size_t to, std::uint32_t& at, std::uint32_t& size) {
        while (from < to && spaceByte(text[from])) ++from;
        while (to > from && spaceByte(text[to - 1])) --to;
        at = static_cast<std::uint32_t>(from);
        size = static_cast<std::uint32_t>(to - from);
    }

    static Line classify(std::string raw) {
        Line l;
        l.raw = std::move(raw);
        const std::string& r = l.raw;
        std::size_t b = 0, e = r.size();
        while (b < e && spaceByte(r[b])) ++b;
        while (e > b && spaceByte(r[e - 1])) --e;
        if (b == e || r[b] == ';') return l;
        if (r[b] == '[') {
            const std::size_t close = r.find(']', b);
            l.kind = Section;
            trimmed(r, b + 1, close == std::string::npos || close > e ? e : close, l.nameAt, l.nameSize);
            return l;
        }
        const std::size_t eq = r.find('=', b);
        if (eq == std::string::npos || eq >= e) return l;
        trimmed(r, b, eq, l.nameAt, l.nameSize);
        if (l.nameSize == 0) return l;
        l.kind = Key;
        trimmed(r, eq + 1, e, l.valueAt, l.valueSize);
        return l;
    }

    static std::string unquote(std::string_view v) {
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return std::string(v);
    }

    // Adds a line at the end of the file; a header starts a block.
    void append(Line line) {
        if (line.kind == Section) {
            sections_[fold(line.name())].push_back(blocks_.size());
            Block& block = blocks_.emplace_back();
            block.first = lines_.size();
        }
        ++blocks_.back().count;
        lines_.push_back(std::move(line));
    }

    Line& lineOf(std::size_t block, std::size_t i) { return lines_[blocks_[block].first + i]; }
    const Line& lineOf(std::size_t block, std::size_t i) const { return lines_[blocks_[block].first + i]; }

    // The first block of the section, npos when there is none.
    std::size_t findSection(const AnsiString& section) const {
        const auto it = sections_.find(fold(section.str()));
        return it == sections_.end() ? npos : it->second.front();
    }

    // The place in the block of the key's first line, npos when there is none.
    std::size_t findKey(std::size_t b, const std::string& folded) const {
        const Block& block = blocks_[b];
        if (!block.indexed) {
            for (std::size_t i = 1; i < block.count; ++i)
                if (const Line& l = lineOf(b, i); l.kind == Key) block.keys.emplace(fold(l.name()), i);
            block.indexed = true;
        }
        const auto it = block.keys.find(folded);
        return it == block.keys.end() ? npos : it->second;
    }

    std::deque<Line> lines_;
    // In file order; the first holds the lines before any header.
    std::deque<Block> blocks_;
    // The blocks of each section by folded name, in file order (never an empty list).
    std::unordered_map<std::string, std::vector<std::size_t>> sections_;
    bool crlf_ = true;
};

// Identity of the file's contents as far as stat can tell, to know when to read it again.
struct FileId {
    bool exists = false;
    mode_t type = 0;  // a regular file, a FIFO, a folder...
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileId&) const = default;
};

FileId identify(const std::string& path) {
    FileId id;
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.type = st.st_mode & S_IFMT;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

// Reads the file into the document. A missing file reads as an empty one, and so does a file that is
// there but is not read (no regular file, larger than MaxStoredFileSize, unreadable: ReadStoredFile),
// whose reason the document keeps.
void loadInto(const AnsiString& fileName, Document& doc) {
    doc.refusal = AnsiString();
    std::string bytes;
    if (!ReadStoredFile(fileName, bytes) && errno != ENOENT) doc.refusal = StoredFileError(fileName, errno);
    doc.parse(std::move(bytes));
}

// A document of a file that is there but was not read must not replace it.
void refuseUnread(const Document& doc) {
    if (!doc.refusal.IsEmpty()) throw EIniFileException(doc.refusal + ". Файл не перезаписан");
}

mode_t processUmask() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

// Serialises writers of this process: a write reads, changes and replaces the whole file.
std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

// The file behind a name: two spellings of one file ("x.ini", "./x.ini") share their state.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Counts the writes this process made to each file. stat alone cannot tell two quick rewrites
// apart: the timestamp is coarse and a replaced file may get a freed inode number back.
std::mutex& generationMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, unsigned long long>& generations() {
    static std::map<std::string, unsigned long long> g;
    return g;
}
unsigned long long generationOf(const std::string& canonicalPath) {
    std::lock_guard<std::mutex> lock(generationMutex());
    auto it = generations().find(canonicalPath);
    return it == generations().end() ? 0 : it->second;
}
void bumpGeneration(const std::string& canonicalPath) {
    std::lock_guard<std::mutex> lock(generationMutex());
    ++generations()[canonicalPath];
}

// Replaces the file's contents in one step (a temporary file renamed over it), so a crash while
// writing never leaves a half-written settings file.
void saveFile(const AnsiString& fileName, const std::string& path, const std::string& bytes) {
    if (path.empty()) throw EIniFileException("Не задано имя INI-файла");
    std::string target = path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target = resolved;  // write through a link, not over it
    struct stat st {};
    mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~processUmask());
    std::string tmp = target + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) throw EIniFileException("Не удается записать в файл " + fileName + ": " + std::strerror(errno));
    (void)fchmod(fd, mode);  // best effort: the contents matter more than the mode
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    int err = errno;
    if (close(fd) != 0) ok = false;
    if (ok && std::rename(name.data(), target.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        unlink(name.data());
        throw EIniFileException("Не удается записать в файл " + fileName + ": " + std::strerror(err));
    }
}

}  // namespace inifile_detail

using inifile_detail::Document;

// ---- TCustomIniFile ------------------------------------------------------------------------------

int TCustomIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int def) {
    std::string s = inifile_detail::trim(ReadString(section, ident, "").str());
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int base = 10;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    }
    long long v = 0;
    int digits = 0;
    for (; i < s.size(); ++i, ++digits) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = v * base + d;
        if (v > (base == 16 ? 0xFFFFFFFFLL : 2147483648LL)) return def;
    }
    if (digits == 0) return def;
    if (base == 16) v = static_cast<int>(static_cast<unsigned>(v));  // 8 hex digits wrap like StrToInt
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) return def;
    return static_cast<int>(v);
}

void TCustomIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool def) {
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const AnsiString& section, const AnsiString& ident, double def) {
    AnsiString s = ReadString(section, ident, "");
    if (s.Trim().IsEmpty()) return def;
    TFormatSettings fs = FormatSettings();
    double v;
    if (TextToFloat(s, v, fs)) return v;
    fs.DecimalSeparator = fs.DecimalSeparator == '.' ? ',' : '.';
    if (TextToFloat(s, v, fs)) return v;
    return def;
}

void TCustomIniFile::WriteFloat(const AnsiString& section, const AnsiString& ident, double value) {
    WriteString(section, ident, FloatToStr(value));
}

bool TCustomIniFile::SectionExists(const AnsiString& section) {
    TStringList names;
    ReadSections(&names);
    for (int i = 0; i < names.Count(); ++i)
        if (AnsiSameText(names[i], inifile_detail::trim(section.str()))) return true;
    return false;
}

bool TCustomIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) {
    TStringList keys;
    ReadSection(section, &keys);
    for (int i = 0; i < keys.Count(); ++i)
        if (AnsiSameText(keys[i], inifile_detail::trim(ident.str()))) return true;
    return false;
}

// ---- TIniFile ------------------------------------------------------------------------------------

namespace {
struct CachedDocument : Document {
    inifile_detail::FileId id;
    unsigned long long generation = 0;
    bool loaded = false;
};
}  // namespace

TIniFile::TIniFile(const AnsiString& fileName) : TCustomIniFile(fileName), doc_(std::make_unique<CachedDocument>()) {}
TIniFile::~TIniFile() = default;

Document& TIniFile::current() {
    auto& doc = static_cast<CachedDocument&>(*doc_);
    std::string path = PosixPath(FileName()).str();
    const unsigned long long gen = inifile_detail::generationOf(inifile_detail::canonical(path));
    inifile_detail::FileId id = inifile_detail::identify(path);
    if (!doc.loaded || !(id == doc.id) || gen != doc.generation) {
        inifile_detail::loadInto(FileName(), doc);
        doc.id = id;
        doc.generation = gen;
        doc.loaded = true;
    }
    return doc;
}

void TIniFile::store() {
    auto& doc = static_cast<CachedDocument&>(*doc_);
    inifile_detail::refuseUnread(doc);
    std::string path = PosixPath(FileName()).str();
    inifile_detail::saveFile(FileName(), path, doc.serialize());
    const std::string key = inifile_detail::canonical(path);
    inifile_detail::bumpGeneration(key);
    doc.id = inifile_detail::identify(path);
    doc.generation = inifile_detail::generationOf(key);
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) {
    std::string v;
    return current().read(section, ident, v) ? AnsiString(std::move(v)) : def;
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
    std::lock_guard<std::mutex> lock(inifile_detail::writeMutex());
    if (FileName().IsEmpty()) throw EIniFileException("Не задано имя INI-файла");
    current().write(section, ident, value);
    try {
        store();
    } catch (...) {
        static_cast<CachedDocument&>(*doc_).loaded = false;  // the file did not change: read it again
        throw;
    }
}

void TIniFile::ReadSection(const AnsiString& section, TStrings* strings) {
    if (!strings) return;
    strings->BeginUpdate();
    strings->Clear();
    current().keys(section, strings);
    strings->EndUpdate();
}

void TIniFile::ReadSections(TStrings* strings) {
    if (!strings) return;
    strings->BeginUpdate();
    strings->Clear();
    current().sections(strings);
    strings->EndUpdate();
}

void TIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings) {
    if (!strings) return;
    strings->BeginUpdate();
    strings->Clear();
    current().values(section, strings);
    strings->EndUpdate();
}

bool TIniFile::SectionExists(const AnsiString& section) { return current().hasSection(section); }

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) {
    return current().hasKey(section, ident);
}

void TIniFile::EraseSection(const AnsiString& section) {
    std::lock_guard<std::mutex> lock(inifile_detail::writeMutex());
    if (current().eraseSection(section)) store();
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    std::lock_guard<std::mutex> lock(inifile_detail::writeMutex());
    if (current().deleteKey(section, ident)) store();
}

// ---- TMemIniFile ---------------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const AnsiString& fileName) : TCustomIniFile(fileName), doc_(std::make_unique<Document>()) {
    inifile_detail::loadInto(fileName, *doc_);
}

TMemIniFile::~TMemIniFile() = default;

AnsiString TMemIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) {
    std::string v;
    return doc_->read(section, ident, v) ? AnsiString(std::move(v)) : def;
}

void TMemIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
    doc_->write(section, ident, value);
}

void TMemIniFile::ReadSection(const AnsiString& section, TStrings* strings) {
    if (!strings) return;
    strings->BeginUpdate();
    strings->Clear();
    doc_->keys(section, strings);
    strings->EndUpdate();
}

void TMemIniFile::ReadSections(TStrings* strings) {
    if (!strings) return;
    strings->BeginUpdate();
    strings->Clear();
    doc_->sections(strings);
    strings->EndUpdate();
}

void TMemIniFile::ReadSectionValues(const AnsiString& section, TStrings* strings) {
    if (!strings) return;
    strings->BeginUpdate();
    strings->Clear();
    doc_->values(section, strings);
    strings->EndUpdate();
}

bool TMemIniFile::SectionExists(const AnsiString& section) { return doc_->hasSection(section); }

bool TMemIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) {
    return doc_->hasKey(section, ident);
}

void TMemIniFile::EraseSection(const AnsiString& section) { doc_->eraseSection(section); }
void TMemIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) { doc_->deleteKey(section, ident); }

void TMemIniFile::UpdateFile() {
    inifile_detail::refuseUnread(*doc_);
    std::lock_guard<std::mutex> lock(inifile_detail::writeMutex());
    const std::string path = PosixPath(FileName()).str();
    inifile_detail::saveFile(FileName(), path, doc_->serialize());
    inifile_detail::bumpGeneration(inifile_detail::canonical(path));
}

void TMemIniFile::Clear() { doc_->clear(); }

// ---- TRegIniFile ---------------------------------------------------------------------------------

AnsiString TRegIniFile::StorePath(const AnsiString& keyPath) {
    std::string root;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
        root = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            passwd* pw = getpwuid(getuid());
            home = pw ? pw->pw_dir : "/tmp";
        }
        root = std::string(home) + "/.config";
    }
    std::string key = PosixPath(keyPath).str();
    while (!key.empty() && key.front() == '/') key.erase(0, 1);
    while (!key.empty() && key.back() == '/') key.pop_back();
    // A key path never climbs out of the store.
    std::string clean;
    std::size_t i = 0;
    while (i <= key.size()) {
        std::size_t j = key.find('/', i);
        if (j == std::string::npos) j = key.size();
        std::string part = key.substr(i, j - i);
        if (!part.empty() && part != "." && part != "..") clean += "/" + part;
        i = j + 1;
    }
    if (clean.empty()) clean = "/default";
    return AnsiString(root + "/plantmon" + clean + ".ini");
}

TRegIniFile::TRegIniFile(const AnsiString& keyPath) : TIniFile(StorePath(keyPath)) {
    ForceDirectories(ExtractFileDir(FileName()));
}

// ---- Profile functions ---------------------------------------------------------------------------

unsigned GetPrivateProfileInt(const AnsiString& section, const AnsiString& key, int def, const AnsiString& fileName) {
    TIniFile ini(fileName);
    std::string s = inifile_detail::trim(ini.ReadString(section, key, "").str());
    if (s.empty()) return static_cast<unsigned>(def);
    std::size_t i = 0;
    unsigned base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        i = 2;
    }
    unsigned v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else break;
        v = v * base + d;
    }
    return v;
}

AnsiString GetPrivateProfileString(const AnsiString& section, const AnsiString& key, const AnsiString& def,
                                   const AnsiString& fileName) {
    TIniFile ini(fileName);
    return ini.ReadString(section, key, def);
}

bool WritePrivateProfileString(const AnsiString& section, const AnsiString& key, const AnsiString& value,
                               const AnsiString& fileName) {
    try {
        TIniFile ini(fileName);
        ini.WriteString(section, key, value);
        return true;
    } catch (const Exception&) {
        return false;
    }
}
