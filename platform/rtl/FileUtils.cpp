#include "rtl/FileUtils.h"

#include "rtl/StoredFiles.h"
#include "rtl/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

AnsiString PosixPath(const AnsiString& path) {
    std::string s = path.str();
    for (char& c : s)
        if (c == '\\') c = '/';
    return AnsiString(std::move(s));
}

namespace {
std::string px(const AnsiString& p) { return PosixPath(p).str(); }

TDateTime localTime(time_t t) { return UnixToDateTime(static_cast<long long>(t)); }
}  // namespace

AnsiString ExtractFilePath(const AnsiString& fileName) {
    std::string s = px(fileName);
    auto p = s.find_last_of('/');
    return p == std::string::npos ? AnsiString() : AnsiString(s.substr(0, p + 1));
}

AnsiString ExtractFileDir(const AnsiString& fileName) {
    std::string s = px(fileName);
    auto p = s.find_last_of('/');
    if (p == std::string::npos) return AnsiString();
    if (p == 0) return AnsiString("/");
    return AnsiString(s.substr(0, p));
}

AnsiString ExtractFileName(const AnsiString& fileName) {
    std::string s = px(fileName);
    auto p = s.find_last_of('/');
    return p == std::string::npos ? AnsiString(s) : AnsiString(s.substr(p + 1));
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
    std::string s = px(fileName);
    auto p = s.find_last_of("./");
    if (p == std::string::npos || s[p] != '.') return AnsiString();
    return AnsiString(s.substr(p));
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& ext) {
    std::string s = px(fileName);
    auto p = s.find_last_of("./");
    if (p != std::string::npos && s[p] == '.') s.resize(p);
    return AnsiString(s + ext.str());
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    std::string s = px(path);
    if (s.empty() || s.back() != '/') s += '/';
    return AnsiString(std::move(s));
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
    std::string s = px(path);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return AnsiString(std::move(s));
}

AnsiString ExpandFileName(const AnsiString& fileName) {
    std::string s = px(fileName);
    if (s.empty()) return GetCurrentDir();
    if (s[0] != '/') s = IncludeTrailingPathDelimiter(GetCurrentDir()).str() + s;
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= s.size()) {
        std::size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string part = s.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (auto& p : parts) out += "/" + p;
    if (out.empty()) out.push_back('/');
    if (s.back() == '/' && out != "/") out += '/';
    return AnsiString(std::move(out));
}

bool FileExists(const AnsiString& fileName) {
    struct stat st {};
    return !fileName.IsEmpty() && stat(px(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const AnsiString& dir, bool followLink) {
    struct stat st {};
    if (dir.IsEmpty()) return false;
    const std::string p = px(dir);
    return (followLink ? stat(p.c_str(), &st) : lstat(p.c_str(), &st)) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(const AnsiString& dir) { return !dir.IsEmpty() && mkdir(px(dir).c_str(), 0777) == 0; }
bool RemoveDir(const AnsiString& dir) { return !dir.IsEmpty() && rmdir(px(dir).c_str()) == 0; }

namespace {
bool isDirectory(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool ForceDirectories(const AnsiString& dir) {
    std::string s = ExcludeTrailingPathDelimiter(dir).str();
    if (s.empty()) throw EInOutError("Невозможно создать каталог: пустое имя");
    // A path the system cannot name in one call can never be made: nothing of it is begun.
    if (s.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return false;
    }
    if (isDirectory(s.c_str())) return true;
    // The folders missing, from the deepest up to the first that exists, each named by cutting the
    // one path short at its '/' (no copy per folder), then made from the top down.
    std::vector<std::size_t> ends{s.size()};
    for (std::size_t end = s.size();;) {
        const std::size_t p = s.find_last_of('/', end - 1);
        if (p == std::string::npos || p == 0) break;
        s[p] = '\0';
        const bool exists = isDirectory(s.c_str());
        s[p] = '/';
        if (exists) break;
        ends.push_back(p);
        end = p;
    }
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
        const std::size_t end = *it;
        const char kept = end < s.size() ? s[end] : '\0';
        if (end < s.size()) s[end] = '\0';
        const bool made = mkdir(s.c_str(), 0777) == 0 || (errno == EEXIST && isDirectory(s.c_str()));
        if (end < s.size()) s[end] = kept;
        if (!made) return false;
    }
    return true;
}

bool DeleteFile(const AnsiString& fileName) {
    struct stat st {};
    std::string p = px(fileName);
    if (p.empty() || lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlink(p.c_str()) == 0;
}

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
    // Like the Windows call, an existing target is not replaced.
    std::string to = px(newName);
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) return false;
    return std::rename(px(oldName).c_str(), to.c_str()) == 0;
}

bool FileAge(const AnsiString& fileName, TDateTime& out) {
    struct stat st {};
    if (stat(px(fileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out = localTime(st.st_mtime);
    return true;
}

long long FileSizeOf(const AnsiString& fileName) {
    struct stat st {};
    if (stat(px(fileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

AnsiString GetCurrentDir() {
    std::vector<char> buf(PATH_MAX);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return AnsiString();
        buf.resize(buf.size() * 2);
    }
    return AnsiString(buf.data());
}

bool SetCurrentDir(const AnsiString& dir) { return !dir.IsEmpty() && chdir(px(dir).c_str()) == 0; }

AnsiString ExecutableFileName() {
    std::vector<char> buf(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return AnsiString();
        if (static_cast<std::size_t>(n) < buf.size()) return AnsiString(buf.data(), static_cast<std::size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

namespace {
std::vector<std::string> commandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < all.size()) {
        std::size_t j = all.find('\0', i);
        if (j == std::string::npos) j = all.size();
        args.push_back(all.substr(i, j - i));
        i = j + 1;
    }
    return args;
}
}  // namespace

int ParamCount() {
    auto args = commandLine();
    return args.empty() ? 0 : static_cast<int>(args.size()) - 1;
}

AnsiString ParamStr(int index) {
    if (index == 0) return ExecutableFileName();
    auto args = commandLine();
    if (index < 0 || index >= static_cast<int>(args.size())) return AnsiString();
    return AnsiString(args[static_cast<std::size_t>(index)]);
}

namespace {
std::mutex& diskFreeMutex() {
    static std::mutex m;
    return m;
}

std::function<long long(int)>& diskFreeSource() {
    static std::function<long long(int)> f;
    return f;
}
}  // namespace

void SetDiskFreeSource(std::function<long long(int drive)> source) {
    std::lock_guard<std::mutex> lock(diskFreeMutex());
    diskFreeSource() = std::move(source);
}

long long DiskFree(int drive) {
    std::function<long long(int)> source;
    {
        std::lock_guard<std::mutex> lock(diskFreeMutex());
        source = diskFreeSource();
    }
    if (source) return source(drive);
    if (drive != 0) return -1;
    struct statvfs sv {};
    if (statvfs(".", &sv) != 0) return -1;
    return static_cast<long long>(sv.f_bavail) * static_cast<long long>(sv.f_frsize);
}

// ---- Stored files ----------------------------------------------------------------------------------

namespace {

// errno for a name that is there but is no regular file.
int notRegular(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : EINVAL; }

// What an open takes: a regular file only (what is read), or also a device (what is only written, or
// made anew), never a FIFO, a socket or a folder, whose reads and writes may wait for ever.
enum class Takes { Regular, RegularOrDevice };

bool taken(const struct stat& st, Takes takes) {
    return S_ISREG(st.st_mode) || (takes == Takes::RegularOrDevice && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)));
}

// Opens a file without ever waiting in the open (O_NONBLOCK; O_NOCTTY: a terminal never becomes the
// program's); the handle is a plain blocking one again when it is returned. A name that is not what the
// open takes is refused from its stat alone, so it is not even opened, and by the handle's fstat when
// such a thing was put there since. -1 with errno otherwise (EINVAL, or EISDIR for a folder).
int openWithoutWaiting(const std::string& path, int flags, Takes takes) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!taken(st, takes)) {
            errno = notRegular(st);
            return -1;
        }
    } else if (errno != ENOENT || !(flags & O_CREAT)) {
        return -1;
    }
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    int e = 0;
    if (fstat(fd, &st) != 0) e = errno;
    else if (!taken(st, takes)) e = notRegular(st);
    if (e != 0) {
        close(fd);
        errno = e;
        return -1;
    }
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) (void)fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

}  // namespace

bool ReadStoredFile(const AnsiString& fileName, std::string& bytes, long long limit) {
    bytes.clear();
    const int fd = openWithoutWaiting(px(fileName), O_RDONLY, Takes::Regular);
    if (fd < 0) return false;
    struct stat st {};
    const int e = fstat(fd, &st) != 0 ? errno : st.st_size > limit ? EFBIG : 0;
    if (e != 0) {
        close(fd);
        errno = e;
        return false;
    }
    // Read to its end, not to the size it had: a file that grows meanwhile is still refused past the
    // bound. One byte more than the size is asked for, so the end is seen without growing the text.
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size) + 1);
    const auto most = static_cast<std::size_t>(std::max(limit, 0LL));
    int err = 0;
    for (;;) {
        if (out.size() > most) {
            err = EFBIG;
            break;
        }
        const std::size_t at = out.size();
        std::size_t chunk = out.capacity() > at ? out.capacity() - at : std::size_t{1} << 16;
        chunk = std::min(chunk, most + 1 - at);
        out.resize(at + chunk);
        const ssize_t n = read(fd, out.data() + at, chunk);
        if (n < 0) {
            out.resize(at);
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        out.resize(at + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    close(fd);
    if (err != 0) {
        errno = err;
        return false;
    }
    bytes = std::move(out);
    return true;
}

AnsiString FileErrorText(int err) {
    switch (err) {
    case ENOENT: return "нет такого файла или папки";
    case EACCES:
    case EPERM: return "нет доступа к файлу";
    case EISDIR: return "это папка, а не файл";
    case EINVAL: return "это не обычный файл (канал, устройство или сокет)";
    case EFBIG: return "файл слишком велик";
    case ENOSPC:
    case EDQUOT: return "на диске нет места";
    case EROFS: return "диск только для чтения";
    case ENOTDIR: return "в пути к файлу нет такой папки";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case EIO: return "ошибка ввода-вывода";
    case EBUSY:
    case ETXTBSY:
    case EAGAIN: return "файл занят";
    case ELOOP: return "ссылки в пути к файлу ведут по кругу";
    case ENXIO:
    case ENODEV: return "нет такого устройства";
    case EOVERFLOW: return "файл слишком велик";
    case ENOMEM: return "не хватает памяти";
    case EUCLEAN:
    case EBADMSG: return "файловая система диска повреждена";
    case ESTALE:
    case ENOTCONN:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH: return "сетевой диск недоступен";
    case EEXIST: return "такой файл уже есть";
    case EXDEV: return "файл на другом диске";
    case EINTR: return "операция прервана";
    // The system's own text would be in English: the operator gets its number, which says as much.
    default: return "системная ошибка " + IntToStr(err);
    }
}

AnsiString StoredFileError(const AnsiString& fileName, int err, long long limit) {
    const AnsiString reason =
        err == EFBIG ? "файл больше " + IntToStr(static_cast<int>(limit >> 20)) + " МБ" : FileErrorText(err);
    return "Не удается прочитать файл \"" + fileName + "\": " + reason;
}

namespace {

mode_t processUmask() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A write that takes nothing leaves errno as it was: name it as a full disk.
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

namespace {

// A new temporary file beside target (its name and ".XXXXXX"), with the permissions given; -1 with errno.
int makeTempBeside(const std::string& target, mode_t mode, std::string& tempName) {
    std::vector<char> name(target.begin(), target.end());
    for (char c : std::string_view(".XXXXXX")) name.push_back(c);
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return -1;
    (void)fchmod(fd, mode);  // best effort: the contents matter more than the mode
    tempName = name.data();
    return fd;
}

// The temporary file's bytes to the disk (fd is closed), then its name over target's; false with errno,
// the temporary file taken away.
bool replaceWithTemp(int fd, bool written, const std::string& tempName, const std::string& target) {
    bool ok = written && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(tempName.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tempName.c_str());
        errno = err;
        return false;
    }
    // The new name reaches the disk with the folder (best effort: the file itself is there already).
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)fsync(dir);
        close(dir);
    }
    return true;
}

// The file a replacement of path goes over (through a link, not over it) and the mode its temporary
// file takes: the file's own, or a new file's. False for a name that is there but is no regular file
// (st then describes it).
bool replacementTarget(const std::string& path, std::string& target, mode_t& mode, struct stat& st) {
    target = path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target = resolved;
    mode = 0666 & ~processUmask();
    if (stat(target.c_str(), &st) != 0) return true;
    if (!S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
    return true;
}

// A file made read-only is one nobody may change, as the file itself would refuse its writer: it is not
// replaced by a new file under its name (which only its folder's permission would decide, and which a
// privileged user would be let do anyway). st describes the target (all zero: there is none).
bool madeReadOnly(const struct stat& st, const std::string& target) {
    return st.st_mode != 0 && ((st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0);
}

}  // namespace

bool WriteStoredFile(const AnsiString& fileName, std::string_view bytes) {
    const std::string path = px(fileName);
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string target;
    mode_t mode = 0;
    struct stat st {};
    if (!replacementTarget(path, target, mode, st)) {
        errno = notRegular(st);
        return false;
    }
    if (madeReadOnly(st, target)) {
        errno = EACCES;
        return false;
    }
    std::string name;
    const int fd = makeTempBeside(target, mode, name);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes);
    return replaceWithTemp(fd, written, name, target);
}

TFileReplacement::TFileReplacement(const AnsiString& fileName) : fileName_(fileName), writeName_(fileName) {
    const std::string path = px(fileName);
    if (path.empty()) return;  // the open refuses it
    std::string target;
    mode_t mode = 0;
    struct stat st {};
    if (!replacementTarget(path, target, mode, st)) return;  // a device takes the bytes; the open refuses the rest
    if (madeReadOnly(st, target)) {
        const AnsiString text = "Не удается создать файл \"" + fileName + "\": " + FileErrorText(EACCES);
        errno = EACCES;
        throw EFCreateError(text);
    }
    std::string name;
    const int fd = makeTempBeside(target, mode, name);
    if (fd < 0) throw EFCreateError("Не удается создать файл \"" + fileName + "\": " + FileErrorText(errno));
    close(fd);
    target_ = target;
    temp_ = name;
    writeName_ = AnsiString(name);
}

TFileReplacement::~TFileReplacement() {
    if (!temp_.empty()) unlink(temp_.c_str());
}

AnsiString TFileReplacement::Named(const AnsiString& text) const {
    return temp_.empty() ? text : StringReplace(text, writeName_, fileName_);
}

void TFileReplacement::Commit() {
    if (temp_.empty()) return;
    const std::string temp = std::move(temp_);
    temp_.clear();
    // Opened again only to bring its bytes to the disk: the writer's stream has them written.
    const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        unlink(temp.c_str());
        throw EFCreateError(StoredFileWriteError(fileName_, err));
    }
    if (!replaceWithTemp(fd, true, temp, target_)) throw EFCreateError(StoredFileWriteError(fileName_, errno));
}

AnsiString StoredFileWriteError(const AnsiString& fileName, int err) {
    return "Не удается записать файл \"" + fileName + "\": " + FileErrorText(err);
}

void SaveStoredFile(const AnsiString& fileName, std::string_view bytes) {
    if (!WriteStoredFile(fileName, bytes)) throw EFCreateError(StoredFileWriteError(fileName, errno));
}

std::string LoadStoredFile(const AnsiString& fileName, long long limit) {
    std::string bytes;
    if (!ReadStoredFile(fileName, bytes, limit)) throw EFOpenError(StoredFileError(fileName, errno, limit));
    return bytes;
}

// ---- Handles -----------------------------------------------------------------------------------

namespace {
// Takes the advisory lock that stands for the share mode; false when another handle holds a
// conflicting one.
bool lockForShare(int fd, unsigned mode) {
    unsigned share = mode & 0xF0;
    int op = 0;
    if (share == fmShareExclusive) op = LOCK_EX;
    else if (share == fmShareDenyWrite || share == fmShareDenyRead) op = LOCK_SH;
    if (op == 0) return true;
    return flock(fd, op | LOCK_NB) == 0;
}
}  // namespace

int FileOpen(const AnsiString& fileName, unsigned mode) {
    int access = (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    // What is read is a stored file; a handle that only writes may be a device that takes the bytes.
    int fd = openWithoutWaiting(px(fileName), access, access == O_WRONLY ? Takes::RegularOrDevice : Takes::Regular);
    if (fd < 0) return -1;
    if (!lockForShare(fd, mode)) {
        int e = errno;
        close(fd);
        errno = e == EWOULDBLOCK ? EACCES : e;
        return -1;
    }
    return fd;
}

int FileCreate(const AnsiString& fileName) {
    // Emptied only once it is known to be a regular file (a device has nothing to empty).
    const int fd = openWithoutWaiting(px(fileName), O_RDWR | O_CREAT, Takes::RegularOrDevice);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int FileRead(int handle, void* buffer, int count) {
    if (count <= 0) return 0;
    ssize_t n;
    do n = read(handle, buffer, static_cast<std::size_t>(count));
    while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

int FileWrite(int handle, const void* buffer, int count) {
    if (count <= 0) return 0;
    const char* p = static_cast<const char*>(buffer);
    int done = 0;
    while (done < count) {
        ssize_t n = write(handle, p + done, static_cast<std::size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        done += static_cast<int>(n);
    }
    return done;
}

long long FileSeek(int handle, long long offset, int origin) {
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return static_cast<long long>(lseek(handle, static_cast<off_t>(offset), whence));
}

void FileClose(int handle) {
    if (handle >= 0) close(handle);
}

// ---- Directory search ----------------------------------------------------------------------------

bool MatchesMask(const AnsiString& name, const AnsiString& mask) {
    // Iterative wildcard match with back-tracking to the last '*'. Case folding goes through
    // AnsiUpperCase so Cyrillic names match too.
    std::string n = AnsiUpperCase(name).str(), m = AnsiUpperCase(mask).str();
    if (m == "*.*") return true;  // every name, also one without a dot, as on Windows
    std::size_t i = 0, j = 0, star = std::string::npos, mark = 0;
    while (i < n.size()) {
        if (j < m.size() && (m[j] == '?' || m[j] == n[i])) {
            if (m[j] == '?') {
                // '?' takes one whole UTF-8 character.
                unsigned char b = static_cast<unsigned char>(n[i]);
                std::size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
                i += std::min(len, n.size() - i);
            } else {
                ++i;
            }
            ++j;
        } else if (j < m.size() && m[j] == '*') {
            star = j++;
            mark = i;
        } else if (star != std::string::npos) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < m.size() && m[j] == '*') ++j;
    return j == m.size();
}

namespace {
int attrOf(const std::string& path, const std::string& name, struct stat& st) {
    int a = 0;
    if (S_ISDIR(st.st_mode)) a |= faDirectory;
    else a |= faArchive;
    if (access(path.c_str(), W_OK) != 0) a |= faReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= faHidden;
    return a;
}

int findMatch(TSearchRec& rec) {
    DIR* d = static_cast<DIR*>(rec.Handle_);
    for (;;) {
        errno = 0;
        dirent* e = readdir(d);
        if (!e) return errno ? errno : ENOENT;
        std::string name = e->d_name;
        if (!MatchesMask(AnsiString(name), rec.Mask_)) continue;
        std::string full = rec.Dir_.str() + name;
        struct stat st {};
        if (stat(full.c_str(), &st) != 0) continue;  // vanished or a dangling link
        int a = attrOf(full, name, st);
        // Directories and hidden entries only when asked for, like the Windows search.
        if ((a & faDirectory) && !(rec.WantAttr_ & faDirectory)) continue;
        if ((a & faHidden) && !(rec.WantAttr_ & faHidden)) continue;
        rec.Name = AnsiString(name);
        rec.Attr = a;
        rec.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<long long>(st.st_size);
        rec.Time = localTime(st.st_mtime);
        return 0;
    }
}
}  // namespace

int FindFirst(const AnsiString& path, int attr, TSearchRec& rec) {
    FindClose(rec);
    std::string p = px(path);
    auto slash = p.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    rec.Mask_ = AnsiString(slash == std::string::npos ? p : p.substr(slash + 1));
    rec.Dir_ = AnsiString(dir);
    rec.WantAttr_ = attr;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return errno ? errno : ENOENT;
    rec.Handle_ = d;
    int r = findMatch(rec);
    if (r != 0) FindClose(rec);
    return r;
}

int FindNext(TSearchRec& rec) {
    if (!rec.Handle_) return ENOENT;
    return findMatch(rec);
}

void FindClose(TSearchRec& rec) {
    if (rec.Handle_) closedir(static_cast<DIR*>(rec.Handle_));
    rec.Handle_ = nullptr;
}
