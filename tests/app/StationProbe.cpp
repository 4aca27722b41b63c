// The program itself on a link station, for the exit test: main() runs the program's own start-up
// (RunPlantmon) with the station's configuration beside this file, and hands the main thread a script
// first. The Vision line is simulated in this process on a pseudo-terminal, which the configuration
// names before the start-up reads it; the flotation link has no port and ends at once.
//
// On standard output the script says "linked" once the Vision thread writes its rows over a session
// whose read time-out is 300 seconds. It then
// waits for a line on standard input; from then on, once the Vision thread's statement has been on
// its way over two looks (the test has made the database host hang, so it stays there), it confirms
// the exit as the operator does (saying "yes" as the question is answered Yes) and says "destroying"
// and "destroyed" around the main window's destroy handler. What the program does after that is its
// own.
#include "app/Config.h"
#include "app/Main.h"
#include "app/Startup.h"
#include "gui/Dialogs.h"
#include "gui/ExtCtrls.h"
#include "gui/WinApi.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "rtl/MainThread.h"
#include "sys/Process.h"
#include "tools/visionsim/VisionSimulator.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <unistd.h>

// The same reading for ThreadSanitizer as the GUI test binaries have (tests/testlib/gui/GuiTestMain.cpp):
// the toolkit's own worker threads synchronise in ways it cannot see.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Widgets.so\n";
}

// Blocks the program keeps to its end on purpose, which the leak check cannot tell from lost ones: the
// font configuration library's (the program ends with its toolkit still there), and the crypto
// library's per-thread block of a connection thread that still waits on the host that hangs (freed as
// a thread ends, which that one does only with the process).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libcrypto.so\n"; }

namespace {

std::atomic<bool> exitAsked{false};

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Runs on the main thread from the program's event loop, every few milliseconds.
void Look(TTimer* timer) {
    enum { Writing, Reconnecting, Reconnected, Linked };
    static int phase = Writing;
    static TDateTime written = 0;
    static int busyLooks = 0;
    TFormMain* main = FormMain;
    if (!main) return;
    TSQLConnection* vision = main->SQLConnectionV120_Link;
    switch (phase) {
    case Writing:
        // The thread writes its rows. Its session is then made anew with a read time-out far longer
        // than anything the test waits for, so that a program that waited for it could never pass.
        if (!vision->Connected() || main->BeltLastReadTime.load() == 0) return;
        SetConnectionParam(main, "ReadTimeout", "300", vision);
        vision->Close();
        phase = Reconnecting;
        return;
    case Reconnecting:
        // Nothing on its way any more: the close has been done, and what is written from now on goes
        // over a new session.
        if (vision->Busy()) return;
        written = main->BeltLastReadTime.load();
        phase = Reconnected;
        return;
    case Reconnected:
        if (!vision->Connected() || main->BeltLastReadTime.load() == written) return;
        phase = Linked;
        Say("linked");
        return;
    default: break;
    }
    if (!exitAsked.load()) return;
    busyLooks = main->SQLConnectionV120_Link->Busy() ? busyLooks + 1 : 0;
    if (busyLooks < 2) return;
    timer->SetEnabled(false);
    Say("yes");
    const TNotifyEvent destroy = main->OnDestroy;
    main->OnDestroy = TNotifyEvent([destroy](TObject* sender) {
        Say("destroying");
        destroy(sender);
        Say("destroyed");
    });
    main->ActionExitExecute(main);
}

}  // namespace

int main() {
    visionsim::VisionSimulator line;
    line.Start();
    {
        TIniFile ini(ChangeFileExt(GetExecutablePath(), ".INI"));
        ini.WriteString("V120", "COM_port", line.SlavePath().c_str());
    }
    // No box waits for anyone: the exit question is answered Yes once the exit is asked for, every
    // other box with its default button.
    SetMessageBoxSink([](const TMessageBoxRequest& r) {
        return exitAsked.load() && r.Caption == AnsiString("Выход") ? IDYES : r.DefaultButton;
    });
    std::thread([] {
        char c = 0;
        while (::read(0, &c, 1) == 1)
            if (c == '\n') {
                exitAsked.store(true);
                return;
            }
    }).detach();
    PostToMainThread([] {
        auto* timer = new TTimer(FormMain);
        timer->SetInterval(20);
        timer->OnTimer = TNotifyEvent([timer](TObject*) { Look(timer); });
        timer->SetEnabled(true);
    });
    const int code = RunPlantmon();
    line.Stop();
    return code;
}
