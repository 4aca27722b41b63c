// instance-lock: tells a script that starts the program whether another copy of it runs on the
// station, so that the script can say so instead of finding the program ended without a word (a
// second copy ends at once and silently).
//   instance-lock <program file>
// Exit code 0 when no copy runs; 1 when one does, after saying so on standard error with the lock
// file it holds; 2 when the call is wrong. The rule is the program's own: the lock file of that file
// name, or, where no lock can be taken at all, the process table.
#include "rtl/FileUtils.h"
#include "sys/Process.h"

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: instance-lock <program file>\n");
        return 2;
    }
    const AnsiString program(argv[1]);
    TSingleInstanceLock lock;
    if (lock.TryAcquire(TSingleInstanceLock::DefaultPath(program))) return 0;
    // This tool is no copy of the program, so any process of that name is one.
    if (lock.LastError() == EWOULDBLOCK || CountProcessesOfExecutable(program) > 0) {
        std::fprintf(stderr, "%s\n", AnotherCopyNotice(program, lock).c_str());
        return 1;
    }
    return 0;
}
