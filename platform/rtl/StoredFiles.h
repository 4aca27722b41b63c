// Stored files: what the program reads back from disk (settings, colour, scale and pen files, the
// serial link's timing file, record-store files, report templates and the pictures they name, data
// packets, column sets).
//
// Only a regular file (or a link to one) is read: a FIFO, a device, a socket or a folder bearing the
// name is refused at once, never opened in a way that could wait on it. The opens of FileUtils.h
// follow the same rule: FileOpen for reading (fmOpenRead, fmOpenReadWrite) takes only a regular file
// (-1 at once, errno EINVAL for a FIFO, a device or a socket, EISDIR for a folder); FileOpen for
// writing alone and FileCreate take a device too (into which an export may go), never a FIFO or a
// socket, whose writes may wait for ever (so a record store never writes into a FIFO named like its
// file); no open waits, and FileCreate empties only a regular file.
//
// A file is read whole within a bound, and a larger one is refused before a byte of it is read. What
// is read as text (settings, colour, scale and pen files, the timing file, record stores, report
// templates and pages, data packets, column sets) holds at most MaxStoredFileSize: the station's
// settings files hold a few kilobytes, a colour file with the most cells a widget keeps (10000) under
// 300 KB; a megabyte is read in a fraction of a second, and a report page of that size is laid out
// within the memory a reader may ask for at once (64 MB: the fuzz targets' limit). A picture holds at
// most MaxStoredPictureSize: the largest the program reads back, a printed report's chart picture
// (1000 x 500 pixels as a BMP), has 1.5 MB, and what a picture costs is bounded by the pixels it may
// have anyway.
#pragma once

#include "rtl/SysUtils.h"

#include <string>
#include <string_view>

constexpr long long MaxStoredFileSize = 1LL << 20;
constexpr long long MaxStoredPictureSize = 4LL << 20;

// Reads the stored file whole into bytes. False, with bytes empty and errno telling why, when it is
// missing (ENOENT), a folder (EISDIR), no regular file (EINVAL), larger than limit (EFBIG) or cannot
// be read (the system's errno).
bool ReadStoredFile(const AnsiString& fileName, std::string& bytes, long long limit = MaxStoredFileSize);
// The same, raising EFOpenError with StoredFileError's text when the file cannot be read.
std::string LoadStoredFile(const AnsiString& fileName, long long limit = MaxStoredFileSize);
// The operator's text for a stored file that was not read: "Не удается прочитать файл "X": " and the
// reason (for EFBIG, the bound in megabytes).
AnsiString StoredFileError(const AnsiString& fileName, int err, long long limit = MaxStoredFileSize);
// Why a file could not be opened, read or written, in Russian, for an errno value of FileOpen,
// FileCreate, ReadStoredFile and WriteStoredFile.
AnsiString FileErrorText(int err);

// Replaces a stored file's contents in one step: the bytes go into a temporary file beside it, which
// reaches the disk before it is renamed over the file, so a failed write or a power cut leaves the old
// file or the new one, never a part of either. A link is written through (the file it names is
// replaced) and the file keeps its permissions; a new one gets the usual ones. A name that is there but
// is no regular file (a folder, a FIFO, a device) is refused and left as it is, and so is a file made
// read-only (no write permission for anyone, or none for this user: EACCES). False, with errno
// telling why, when the file could not be written: it is then as it was, and no temporary file stays.
bool WriteStoredFile(const AnsiString& fileName, std::string_view bytes);
// The same, raising EFCreateError with StoredFileWriteError's text when the file could not be written.
void SaveStoredFile(const AnsiString& fileName, std::string_view bytes);
// "Не удается записать файл "X": " and the reason.
AnsiString StoredFileWriteError(const AnsiString& fileName, int err);
