#include "rtl/IniFiles.h"

#include "rtl/FileUtils.h"
#include "rtl/StoredFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <pwd.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace inifile_detail {

bool spaceByte(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool ascii(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string_view trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && spaceByte(s[b])) ++b;
    while (e > b && spaceByte(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string trim(std::string_view s) { return std::string(trimmed(s)); }

// A section or key name as the lookups compare it: trimmed, letter case folded (Cyrillic included),
// so that two names match exactly when AnsiCompareText finds them equal. A name of ASCII letters alone
// (most of them) is folded in place.
std::string fold(std::string_view name) {
    std::string t = trim(name);
    if (!ascii(t)) return AnsiLowerCase(AnsiString(std::move(t))).str();
    for (char& c : t) c = lowerAscii(c);
    return t;
}

std::uint32_t hashBytes(std::string_view s, bool lower) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : s) h = (h ^ static_cast<unsigned char>(lower ? lowerAscii(c) : c)) * 16777619u;
    return h;
}

// The hash of a folded name (fold's result).
std::uint32_t hashFolded(const std::string& folded) { return hashBytes(folded, false); }

// The hash of what fold makes of the name, without a copy for an ASCII name.
std::uint32_t hashOfName(std::string_view name) {
    name = trimmed(name);
    return ascii(name) ? hashBytes(name, true) : hashFolded(fold(name));
}

// Whether fold makes the same of both names; a folded name compares with a raw one too.
bool sameName(std::string_view a, std::string_view b) {
    a = trimmed(a);
    b = trimmed(b);
    if (!ascii(a) || !ascii(b)) return fold(a) == fold(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// One parsed file. Every line keeps its original text, so a rewrite changes only what was
// written.
//
// The file's text is kept whole, and each line is a place in it; a line written later is added at its
// end (and the text made anew without what no line uses once that is the most of it). The lines are
// grouped by section (a block: the header and the lines up to the next one; the lines before the first
// header form a block without one), and consecutive blank lines are one run. A lookup does not walk the
// file: a section is found by the hash of its folded name among the headers (the last one asked for is
// kept), and a key through its block's index of key names, made on the first lookup in that block and
// kept by every change after. So a lookup costs the same in a section of ten thousand keys as in one of
// ten, and reading a file costs no index of the sections nobody asks for: 12 bytes a line and a block
// (a file within MaxStoredFileSize holds at most half a million lines). One object serves one thread at
// a time (a lookup may make an index).
class Document {
public:
    Document() { clear(); }
    virtual ~Document() = default;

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
        text_ = std::move(text);
        checkSize(0);
        const std::size_t n = text_.size();
        // Room for every line and header there may be, so no line is copied as the arrays grow (what
        // is not used is never touched).
        lines_.reserve(count('\n') + count('\r') + 1);
        blocks_.reserve(count('[') + 1);
        // The line ends are found by the C library's search, a byte at a time only within a line.
        std::size_t lf = find('\n', 0), cr = find('\r', 0);
        for (std::size_t start = 0; start < n;) {
            if (lf < start) lf = find('\n', start);
            if (cr < start) cr = find('\r', start);
            std::size_t end = std::min(lf, cr);
            const Line l = classify(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start));
            if (l.kind == Blank && !lines_.empty() && lines_.back().kind == Blank) {
                lines_.back().size = static_cast<std::uint32_t>(end - lines_.back().at);  // the run grows
            } else {
                append(l);
            }
            if (end < n && text_[end] == '\r' && end + 1 < n && text_[end + 1] == '\n') ++end;
            start = end + 1;
        }
    }

    std::string serialize() const {
        const std::string_view eol = crlf_ ? "\r\n" : "\n";
        std::size_t size = 0;
        for (const Line& l : lines_) size += l.size + eol.size();
        std::string out;
        out.reserve(size);
        for (const Line& l : lines_) {
            const std::string_view t = textOf(l);
            if (l.kind == Blank) {
                // Each line of the run, with the file's line end.
                for (std::size_t i = 0; i < t.size(); ++i) {
                    if (t[i] == '\r' || t[i] == '\n') {
                        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
                        out += eol;
                    } else {
                        out += t[i];
                    }
                }
            } else {
                out += t;
            }
            out += eol;
        }
        return out;
    }

    void clear() {
        text_.clear();
        lines_.clear();
        blocks_.clear();
        blocks_.emplace_back();
        indexes_.clear();
        dead_ = 0;
        forgetSection();
    }

    bool read(const AnsiString& section, const AnsiString& key, std::string& value) const {
        const std::size_t b = findSection(section);
        if (b == npos) return false;
        const std::size_t k = findKey(b, fold(key.str()));
        if (k == npos) return false;
        value = unquote(valueOf(lineOf(b, k)));
        return true;
    }

    void write(const AnsiString& section, const AnsiString& key, const AnsiString& value) {
        checkShape(section, key, value);
        std::string line = trim(key.str()) + "=" + value.str();
        const std::size_t b = findSection(section);
        if (b == npos) {
            append(place("[" + trim(section.str()) + "]"));
            append(place(line));
            forgetSection();  // a section the last lookup did not find is there now
            return;
        }
        const std::size_t k = findKey(b, fold(key.str()));
        if (k != npos) {
            // Keep the key as the file spells it: its name, and so its place in the index, stay.
            const Line replaced = place(std::string(nameOf(lineOf(b, k))) + "=" + value.str());
            dead_ += lineOf(b, k).size;
            lineOf(b, k) = replaced;
            return;
        }
        // After the section's last non-blank line, so blank lines that separate sections stay
        // where they are. Only blank lines follow it: no key of the block changes its place.
        const Line added = place(std::move(line));
        Block& block = blocks_[b];
        std::uint32_t at = block.count;
        while (at > 1 && lineOf(b, at - 1).kind == Blank) --at;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(block.first + at), added);
        ++block.count;
        for (std::size_t i = b + 1; i < blocks_.size(); ++i) ++blocks_[i].first;
        const auto index = indexes_.find(static_cast<std::uint32_t>(b));
        if (index != indexes_.end() && added.kind == Key) indexKey(b, index->second, at);
    }

    void keys(const AnsiString& section, TStrings* out) const {
        const std::size_t b = findSection(section);
        if (b == npos) return;
        for (std::uint32_t i = 1; i < blocks_[b].count; ++i)
            if (const Line& l = lineOf(b, i); l.kind == Key) out->Add(AnsiString(std::string(nameOf(l))));
    }

    void values(const AnsiString& section, TStrings* out) const {
        const std::size_t b = findSection(section);
        if (b == npos) return;
        for (std::uint32_t i = 1; i < blocks_[b].count; ++i)
            if (const Line& l = lineOf(b, i); l.kind == Key)
                out->Add(AnsiString(std::string(nameOf(l)) + "=" + unquote(valueOf(l))));
    }

    // Each name once, where it first stands.
    void sections(TStrings* out) const {
        std::unordered_set<std::string> seen;
        for (std::size_t b = 1; b < blocks_.size(); ++b) {
            const std::string_view name = nameOf(lineOf(b, 0));
            if (seen.insert(fold(name)).second) out->Add(AnsiString(std::string(name)));
        }
    }

    // Every section of the name, in one pass over the lines however many there are.
    bool eraseSection(const AnsiString& section) {
        const std::string wanted = fold(section.str());
        const std::uint32_t hash = hashFolded(wanted);
        std::vector<bool> erased(blocks_.size(), false);
        bool any = false;
        for (std::size_t b = 1; b < blocks_.size(); ++b)
            if (blocks_[b].hash == hash && sameName(nameOf(lineOf(b, 0)), wanted)) erased[b] = any = true;
        if (!any) return false;
        std::vector<Line> lines;
        std::vector<Block> blocks;
        std::unordered_map<std::uint32_t, KeyIndex> indexes;
        lines.reserve(lines_.size());
        blocks.reserve(blocks_.size());
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            const Block& block = blocks_[b];
            if (erased[b]) {
                for (std::uint32_t i = 0; i < block.count; ++i) dead_ += lineOf(b, i).size;
                continue;
            }
            // A block keeps its index: its keys' places are counted from its header.
            if (const auto index = indexes_.find(static_cast<std::uint32_t>(b)); index != indexes_.end())
                indexes.emplace(static_cast<std::uint32_t>(blocks.size()), std::move(index->second));
            blocks.push_back({static_cast<std::uint32_t>(lines.size()), block.count, block.hash});
            lines.insert(lines.end(), lines_.begin() + block.first, lines_.begin() + block.first + block.count);
        }
        lines_.swap(lines);
        blocks_.swap(blocks);
        indexes_.swap(indexes);
        forgetSection();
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
            const Line l = lines_[i];
            if (l.kind == Key && sameName(nameOf(l), wanted)) {
                dead_ += l.size;
                continue;
            }
            lines_[kept++] = l;
        }
        const auto removed = static_cast<std::uint32_t>(end - kept);
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(kept),
                     lines_.begin() + static_cast<std::ptrdiff_t>(end));
        block.count -= removed;
        for (std::size_t i = b + 1; i < blocks_.size(); ++i) blocks_[i].first -= removed;
        // The keys after the removed ones moved up: the index is made again at the next lookup.
        indexes_.erase(static_cast<std::uint32_t>(b));
        return true;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    enum Kind : std::uint32_t { Blank, Other, Section, Key };

    // A line: where its text stands in text_ (a run of blank lines: all of them, the line ends between
    // them included) and, for a key, where its '=' stands in it.
    struct Line {
        std::uint32_t at = 0;
        std::uint32_t size = 0;
        std::uint32_t eq : 30 = 0;
        Kind kind : 2 = Blank;
    };

    // A place in a block's index of keys: the key's line (from the block's first, plus 1; 0: free)
    // and the hash of its folded name.
    struct KeySlot {
        std::uint32_t line = 0;
        std::uint32_t hash = 0;
    };

    struct Block {
        std::uint32_t first = 0;  // its first line (the header) in lines_
        std::uint32_t count = 0;  // its lines, the header included
        std::uint32_t hash = 0;   // of the header's folded name
    };

    // A block's keys, each name at its first line: an open-addressed table at most half full.
    struct KeyIndex {
        std::uint32_t names = 0;
        std::vector<KeySlot> slots;
    };

    // A file holds one value a line: a text that would read back as more lines, another key or a
    // section of its own is refused before anything changes, so what is written can never reshape
    // the file (a text that may hold such characters is encoded by its writer). So is a text that is
    // not UTF-8: the next read would take the whole file as Windows-1251, every other Russian text in
    // it changed.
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
        const char* why = "содержит перевод строки или знак, меняющий строение файла";
        if (!what) {
            why = "содержит байты не в кодировке UTF-8";
            if (!IsValidUtf8(section.str())) what = "имя раздела";
            else if (!IsValidUtf8(key.str())) what = "имя ключа";
            else if (!IsValidUtf8(value.str())) what = "значение";
            if (!what) return;
        }
        // The names are shown as the file could keep them.
        auto shown = [](const std::string& t) { return AnsiString(IsValidUtf8(t) ? t : Cp1251ToUtf8(t)); };
        throw EIniFileException("Не записано в INI-файл: " + AnsiString(what) + " " + AnsiString(why) +
                                " (раздел \"" + shown(s) + "\", ключ \"" + shown(k) + "\")");
    }

    // The places in text_ are 30-bit: a document never grows beyond them.
    void checkSize(std::size_t more) const {
        if (text_.size() + more >= (std::size_t{1} << 30)) throw EIniFileException("INI-файл слишком велик");
    }

    std::string_view textOf(const Line& l) const { return std::string_view(text_).substr(l.at, l.size); }

    // The first place of c in text_ from a place on; its size when there is none.
    std::size_t find(char c, std::size_t from) const {
        const void* p = from < text_.size() ? std::memchr(text_.data() + from, c, text_.size() - from) : nullptr;
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text_.data()) : text_.size();
    }

    std::size_t count(char c) const {
        std::size_t k = 0;
        for (std::size_t at = find(c, 0); at < text_.size(); at = find(c, at + 1)) ++k;
        return k;
    }

    // A key's name, or a section's between its brackets.
    std::string_view nameOf(const Line& l) const {
        const std::string_view t = textOf(l);
        if (l.kind == Key) return trimmed(t.substr(0, l.eq));
        const std::string_view inside = trimmed(t).substr(1);
        return trimmed(inside.substr(0, inside.find(']')));
    }

    std::string_view valueOf(const Line& l) const { return trimmed(textOf(l).substr(l.eq + 1)); }

    Line classify(std::uint32_t at, std::uint32_t size) const {
        Line l;
        l.at = at;
        l.size = size;
        const std::string_view t = trimmed(textOf(l));
        if (t.empty()) return l;
        l.kind = Other;
        if (t[0] == ';') return l;
        if (t[0] == '[') {
            l.kind = Section;
            return l;
        }
        const std::size_t eq = t.find('=');
        if (eq == std::string_view::npos || trimmed(t.substr(0, eq)).empty()) return l;
        l.kind = Key;
        l.eq = static_cast<std::uint32_t>(t.data() - text_.data() - at + eq);
        return l;
    }

    // A line written: its text goes to the end of text_, made anew first without the text no line
    // uses once that is more than half of it.
    Line place(std::string text) {
        if (dead_ > 4096 && dead_ > text_.size() / 2) {
            std::string kept;
            kept.reserve(text_.size() - dead_ + text.size());
            for (Line& l : lines_) {
                const std::size_t at = kept.size();
                kept.append(textOf(l));
                l.at = static_cast<std::uint32_t>(at);
            }
            text_.swap(kept);
            dead_ = 0;
        }
        checkSize(text.size());
        const auto at = static_cast<std::uint32_t>(text_.size());
        text_ += text;
        return classify(at, static_cast<std::uint32_t>(text.size()));
    }

    static std::string unquote(std::string_view v) {
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return std::string(v);
    }

    // Adds a line at the end of the file; a header starts a block.
    void append(const Line& line) {
        if (line.kind == Section) {
            Block& block = blocks_.emplace_back();
            block.first = static_cast<std::uint32_t>(lines_.size());
            block.hash = hashOfName(nameOf(line));
        }
        ++blocks_.back().count;
        lines_.push_back(line);
    }

    Line& lineOf(std::size_t block, std::size_t i) { return lines_[blocks_[block].first + i]; }
    const Line& lineOf(std::size_t block, std::size_t i) const { return lines_[blocks_[block].first + i]; }

    void forgetSection() const {
        lastFolded_.clear();
        lastKnown_ = false;
    }

    // The first block of the section, npos when there is none.
    std::size_t findSection(const AnsiString& section) const {
        std::string wanted = fold(section.str());
        if (lastKnown_ && wanted == lastFolded_) return lastSection_;
        const std::uint32_t hash = hashFolded(wanted);
        std::size_t found = npos;
        for (std::size_t b = 1; b < blocks_.size() && found == npos; ++b)
            if (blocks_[b].hash == hash && sameName(nameOf(lineOf(b, 0)), wanted)) found = b;
        lastFolded_ = std::move(wanted);
        lastSection_ = found;
        lastKnown_ = true;
        return found;
    }

    // Puts the key line at place i of block b into its index, unless a line before it has the name.
    void indexKey(std::size_t b, KeyIndex& index, std::uint32_t i) const {
        if ((index.names + 1) * 2 > index.slots.size()) {
            std::vector<KeySlot> old(std::max<std::size_t>(16, index.slots.size() * 2));
            old.swap(index.slots);
            const std::size_t mask = index.slots.size() - 1;
            for (const KeySlot& s : old) {
                if (s.line == 0) continue;
                std::size_t p = s.hash & mask;
                while (index.slots[p].line != 0) p = (p + 1) & mask;
                index.slots[p] = s;
            }
        }
        const std::string_view name = nameOf(lineOf(b, i));
        const std::uint32_t hash = hashOfName(name);
        const std::size_t mask = index.slots.size() - 1;
        for (std::size_t p = hash & mask;; p = (p + 1) & mask) {
            KeySlot& s = index.slots[p];
            if (s.line == 0) {
                s = {i + 1, hash};
                ++index.names;
                return;
            }
            if (s.hash == hash && sameName(nameOf(lineOf(b, s.line - 1)), name)) return;  // the first counts
        }
    }

    // The place in the block of the key's first line, npos when there is none.
    std::size_t findKey(std::size_t b, const std::string& folded) const {
        auto [it, made] = indexes_.try_emplace(static_cast<std::uint32_t>(b));
        KeyIndex& index = it->second;
        if (made)
            for (std::uint32_t i = 1; i < blocks_[b].count; ++i)
                if (lineOf(b, i).kind == Key) indexKey(b, index, i);
        if (index.slots.empty()) return npos;
        const std::uint32_t hash = hashFolded(folded);
        const std::size_t mask = index.slots.size() - 1;
        for (std::size_t p = hash & mask; index.slots[p].line != 0; p = (p + 1) & mask) {
            const KeySlot& s = index.slots[p];
            if (s.hash == hash && sameName(nameOf(lineOf(b, s.line - 1)), folded)) return s.line - 1;
        }
        return npos;
    }

    std::string text_;
    std::vector<Line> lines_;
    // In file order; the first holds the lines before any header.
    std::vector<Block> blocks_;
    // The key indexes of the blocks looked up so far, by block.
    mutable std::unordered_map<std::uint32_t, KeyIndex> indexes_;
    std::size_t dead_ = 0;  // bytes of text_ no line uses
    bool crlf_ = true;
    // The last section asked for, and its first block (npos: none).
    mutable bool lastKnown_ = false;
    mutable std::string lastFolded_;
    mutable std::size_t lastSection_ = npos;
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

// A document of a file that is there but was not read must not replace it.
void refuseUnread(const Document& doc) {
    if (!doc.refusal.IsEmpty()) throw EIniFileException(doc.refusal + ". Файл не перезаписан");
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

// Replaces the file's contents in one step (WriteStoredFile), so a crash while writing never leaves a
// half-written settings file.
void saveFile(const AnsiString& fileName, const std::string& path, const std::string& bytes) {
    if (path.empty()) throw EIniFileException("Не задано имя INI-файла");
    // A file beyond the bound would be refused whole at the next read, every value in it lost: it is
    // left as it was.
    if (static_cast<long long>(bytes.size()) > MaxStoredFileSize)
        throw EIniFileException("Не удается записать в файл " + fileName + ": он стал бы больше " +
                                IntToStr(static_cast<int>(MaxStoredFileSize >> 20)) + " МБ и не читался бы");
    if (!WriteStoredFile(fileName, bytes))
        throw EIniFileException("Не удается записать в файл " + fileName + ": " + FileErrorText(errno));
}

// A document kept for a file and read again when the file changed: as stat tells, or by a write of
// this process (whose generation changed). A missing file reads as an empty one, and so does a file
// that is there but is not read (no regular file, larger than MaxStoredFileSize, unreadable:
// ReadStoredFile), whose reason the document keeps. A file's time moves in steps of the system's
// clock, so a file changed within a second before it was read could change again without a new time:
// until a read finds it older, each use reads its bytes again, and parses them only when they differ.
struct CachedDocument : Document {
    FileId id;
    unsigned long long generation = 0;
    bool loaded = false;
    bool settled = false;
    bool fileRead = false;  // the bytes were read (not refused, not missing)
    std::size_t bytesHash = 0;
    std::string canonicalPath;

    void keepCurrent(const AnsiString& fileName) {
        const std::string path = PosixPath(fileName).str();
        std::string key = canonical(path);
        const unsigned long long gen = generationOf(key);
        const FileId now = identify(path);
        const bool same = loaded && now == id && gen == generation && key == canonicalPath;
        if (same && settled) return;
        std::string bytes;
        const bool wasRead = ReadStoredFile(fileName, bytes);
        const int err = wasRead ? 0 : errno;
        const std::size_t hash = std::hash<std::string_view>{}(bytes);
        if (!same || wasRead != fileRead || hash != bytesHash) {
            parse(std::move(bytes));
            fileRead = wasRead;
            bytesHash = hash;
        }
        // Why a file is not read can change while stat sees nothing new (a folder on its path that was
        // a file, or unreadable, and is one now): the reason is taken afresh each time.
        refusal = wasRead || err == ENOENT ? AnsiString() : StoredFileError(fileName, err);
        id = now;
        generation = gen;
        canonicalPath = std::move(key);
        loaded = true;
        timespec clock {};
        clock_gettime(CLOCK_REALTIME, &clock);
        const long long nowNs = static_cast<long long>(clock.tv_sec) * 1000000000LL + clock.tv_nsec;
        // A file that could not be read is tried again at each use: what stood in the way may be gone.
        settled = refusal.IsEmpty() && (!now.exists || nowNs - now.mtimeNs > 1000000000LL);
    }
};

// The last file read, kept until it changes: by the profile calls, which read a file a value at a time
// (a chart reads two a pen), a TMemIniFile and a TIniFile's first read. The widgets of a diagram read
// one colour file each in turn: each starts from a copy, and the file is parsed once, not once a widget
// or a value. The link threads read their timing files through it too: one at a time.
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
CachedDocument& shared() {
    static CachedDocument doc;
    return doc;
}

void copyShared(const AnsiString& fileName, CachedDocument& into) {
    std::lock_guard<std::mutex> lock(sharedMutex());
    shared().keepCurrent(fileName);
    into = shared();
}

bool readProfile(const AnsiString& section, const AnsiString& key, const AnsiString& fileName, std::string& value) {
    std::lock_guard<std::mutex> lock(sharedMutex());
    shared().keepCurrent(fileName);
    return shared().read(section, key, value);
}

}  // namespace inifile_detail

using inifile_detail::CachedDocument;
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
    // A key is there when a read gives its value rather than the default, and two defaults tell a value
    // equal to one of them apart: two lookups, not a walk of the section.
    const AnsiString none("\x01"), other("\x02");
    return ReadString(section, ident, none) != none || ReadString(section, ident, other) != other;
}

// ---- TIniFile ------------------------------------------------------------------------------------


TIniFile::TIniFile(const AnsiString& fileName) : TCustomIniFile(fileName), doc_(std::make_unique<CachedDocument>()) {}
TIniFile::~TIniFile() = default;

Document& TIniFile::current() {
    auto& doc = static_cast<CachedDocument&>(*doc_);
    if (doc.loaded) doc.keepCurrent(FileName());
    else inifile_detail::copyShared(FileName(), doc);
    return doc;
}

void TIniFile::store() {
    auto& doc = static_cast<CachedDocument&>(*doc_);
    std::string path = PosixPath(FileName()).str();
    try {
        inifile_detail::refuseUnread(doc);
        inifile_detail::saveFile(FileName(), path, doc.serialize());
    } catch (...) {
        // The file did not change: the change that was not stored is forgotten, so neither a read nor
        // the next write (which stores the whole document) takes it for what the file holds.
        doc.loaded = false;
        throw;
    }
    const std::string key = inifile_detail::canonical(path);
    inifile_detail::bumpGeneration(key);
    doc.id = inifile_detail::identify(path);
    doc.generation = inifile_detail::generationOf(key);
    doc.canonicalPath = key;
    doc.settled = true;  // what the file holds is what was just written
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) {
    std::string v;
    return current().read(section, ident, v) ? AnsiString(std::move(v)) : def;
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
    std::lock_guard<std::mutex> lock(inifile_detail::writeMutex());
    if (FileName().IsEmpty()) throw EIniFileException("Не задано имя INI-файла");
    current().write(section, ident, value);
    store();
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

void TIniFile::EraseSection(const AnsiString& section) {
    std::lock_guard<std::mutex> lock(inifile_detail::writeMutex());
    if (current().eraseSection(section)) store();
}

void TIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    std::lock_guard<std::mutex> lock(inifile_detail::writeMutex());
    if (current().deleteKey(section, ident)) store();
}

// ---- TMemIniFile ---------------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const AnsiString& fileName)
    : TCustomIniFile(fileName), doc_(std::make_unique<CachedDocument>()) {
    inifile_detail::copyShared(fileName, static_cast<CachedDocument&>(*doc_));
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
    std::string s;
    if (inifile_detail::readProfile(section, key, fileName, s)) s = inifile_detail::trim(s);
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
    std::string value;
    return inifile_detail::readProfile(section, key, fileName, value) ? AnsiString(std::move(value)) : def;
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
