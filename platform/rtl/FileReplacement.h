// A file that a writer puts out piece by piece (a grid export) and that is replaced whole or not at all:
// the pieces go into a temporary file beside it (WriteName), which takes the file's name at Commit once
// its bytes are on the disk, as WriteStoredFile replaces a stored file. Freed without Commit (a writer
// that failed part of the way, a full disk) it takes the temporary file away again, so no file is left
// half written under the name, and a file there before stays as it was. The file keeps its
// permissions, and a link is written through; a file made read-only is refused, as WriteStoredFile
// refuses it. A device under the name (an export into /dev/full) has nothing to replace and takes the
// bytes straight; a folder, a FIFO or a socket is left to the open of WriteName, which refuses it.
#pragma once

#include "rtl/SysUtils.h"

#include <string>

class TFileReplacement {
public:
    // EFCreateError, naming the file, when it is made read-only (errno EACCES) or no temporary file can
    // be made beside it.
    explicit TFileReplacement(const AnsiString& fileName);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // Where the writer opens its stream (fmCreate).
    const AnsiString& WriteName() const noexcept { return writeName_; }
    // A text about WriteName (a failed write's) told of the file itself.
    AnsiString Named(const AnsiString& text) const;
    // The temporary file in the file's place, once its bytes are on the disk; EFCreateError naming the
    // file when that fails (the file is then as it was). The writer's stream is flushed before.
    void Commit();

private:
    AnsiString fileName_;
    AnsiString writeName_;
    std::string target_;  // the file the temporary replaces; empty when the bytes go straight
    std::string temp_;
};
