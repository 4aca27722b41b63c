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
// A file read whole holds at most MaxStoredFileSize bytes; a larger one is refused before a byte of
// it is read. The bound: the station's settings files hold a few kilobytes, a colour file with the
// most cells a widget keeps (10000) about 200 KB, and the largest file the program reads back, a
// printed report's chart picture (1000 x 500 pixels as a BMP), 1.5 MB. Four megabytes leave room
// above each, and keep what a damaged or foreign file of such a name costs within bounds.
#pragma once

#include "rtl/SysUtils.h"

#include <string>

constexpr long long MaxStoredFileSize = 4LL << 20;

// Reads the stored file whole into bytes. False, with bytes empty and errno telling why, when it is
// missing (ENOENT), a folder (EISDIR), no regular file (EINVAL), larger than MaxStoredFileSize (EFBIG)
// or cannot be read (the system's errno).
bool ReadStoredFile(const AnsiString& fileName, std::string& bytes);
// The same, raising EFOpenError with StoredFileError's text when the file cannot be read.
std::string LoadStoredFile(const AnsiString& fileName);
// The operator's text for a stored file that was not read: "Не удается прочитать файл "X": " and the
// reason FileErrorText gives for err.
AnsiString StoredFileError(const AnsiString& fileName, int err);
// Why a file could not be opened or read, in Russian, for an errno value of FileOpen, FileCreate and
// ReadStoredFile.
AnsiString FileErrorText(int err);
