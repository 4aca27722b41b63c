// The exit's wait for the saves on their way: the writes the operator confirmed (the settings dialog's
// constants and calibration points on the general connection, the tare dialog's journal lines on the
// Vision link's) run on their connections' threads, maybe behind a read that waits on the server. The
// window goes only once they are back, or once nothing has come back for as long as the connections'
// time-outs allow; meanwhile it says what it waits for and the event loop runs on. Whatever the operator
// confirmed that the database does not hold is named before the window goes, in one box, whichever way
// its write ended; so are the set-points the flotation controller has not taken (the link thread is not
// waited for: what its queue still holds once it is told to stop never goes out).
#include "app/Main.h"

#include "app/Config.h"
#include "app/FormConfig.h"
#include "gui/Dialogs.h"
#include "gui/WinApi.h"
#include "links/PufThread.h"
#include "rtl/SysUtils.h"

#include <algorithm>

namespace {

AnsiString Joined(const std::vector<AnsiString>& texts, const char* separator) {
    AnsiString all;
    for (const AnsiString& t : texts) all += (all.IsEmpty() ? "" : separator) + t;
    return all;
}

// The waiting line names the writes its label has room for, in order, and counts the rest: calibration
// points' names are long, and at 800x600 two of them already overflow the tool bar's height (the box
// that may follow the wait names every one). A label not laid out yet takes them all.
AnsiString ExitSavesText(const std::vector<AnsiString>& writes, const TFont* font, int width, int height) {
    const AnsiString lead = "Выход из программы: ожидается ответ сервера на сохранение изменений";
    for (std::size_t shown = writes.size();; --shown) {
        const AnsiString count = IntToStr(static_cast<int>(writes.size() - shown));
        if (shown == 0) return lead + " (" + count + ")";
        const std::vector<AnsiString> named(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(shown));
        AnsiString text = lead + " — " + Joined(named, "; ");
        if (shown < writes.size()) text += "; и ещё " + count;
        if (width <= 0 || height <= 0) return text;
        if (CalcTextRect(font, text, TRect(0, 0, width, 0), DT_EXPANDTABS | DT_WORDBREAK).Height() <= height)
            return text;
    }
}

}  // namespace

std::vector<TSQLConnection*> TFormMain::connections() const {
    std::vector<TSQLConnection*> all;
    for (TSQLConnection* c : {SQLConnection1, SQLConnectionUser, SQLConnectionV120_Link, SQLConnectionPUF_Link})
        if (c) all.push_back(c);
    return all;
}

std::vector<AnsiString> TFormMain::writesOnTheirWay() const {
    std::vector<AnsiString> writes;
    for (TSQLConnection* c : connections())
        for (const AnsiString& w : c->WritesOnTheirWay()) writes.push_back(w);
    return writes;
}

bool TFormMain::SavesFinishedForExit() {
    if (exitSaves_ == ExitSaves::Done) return true;
    if (exitSaves_ == ExitSaves::Waiting) return false;
    // From here on the window goes: the link threads hear so first, so the flotation controller takes
    // nothing more from the queue and the set-points the box names stay untaken. The exit tells them here
    // rather than before the settings are saved: a settings file that could not be written keeps the
    // window, and its links, until the next close, which comes here without asking.
    StopLinkThreads();
    // The settings the exit could not write before, with what the operator changed since: tried once more,
    // and named in the exit's box should the file still not take them.
    if (settingsUnsaved_) saveSettingsForExit();
    const std::vector<AnsiString> writes = writesOnTheirWay();
    if (writes.empty()) {
        exitSaves_ = ExitSaves::Done;
        reportUnsavedChanges({});
        return true;
    }
    exitSaves_ = ExitSaves::Waiting;
    // What the screens still wait to read is of no use any more, and must not hold the saves back (the
    // link threads have been told to stop: their statements are given up anyway).
    for (TSQLConnection* c : connections()) c->DropReads();
    exitWrites_ = writes;
    exitProgressAt_ = GetTickCount();
    showExitSaves(writes);
    if (!TimerExitSaves) {
        TimerExitSaves = new TTimer(this);
        TimerExitSaves->SetName("TimerExitSaves");
        TimerExitSaves->SetInterval(100);
        TimerExitSaves->OnTimer = TNotifyEvent(this, &TFormMain::TimerExitSavesTimer);
    }
    TimerExitSaves->SetEnabled(true);
    return false;
}

void TFormMain::saveSettingsForExit() {
    settingsUnsaved_ = false;
    try {
        const TStationSettings saving = StationSettingsOf(this);
        SaveSettings(this);
        exitSettingsSaved_ = saving;
        settingsFault_ = AnsiString();
    } catch (const Exception& e) {
        settingsFault_ = e.Message();
    }
}

void TFormMain::showExitSaves(const std::vector<AnsiString>& writes) {
    if (!PanelExitSaves) {
        // In the action pages' place on the tool bar: nothing there is the operator's to use now.
        PanelExitSaves = new TPanel(this);
        PanelExitSaves->SetName("PanelExitSaves");
        PanelExitSaves->SetCaption("");
        PanelExitSaves->SetBevelOuter(bvLowered);
        PanelExitSaves->SetVisible(false);
        PanelExitSaves->SetParent(ToolBar1);
        LabelExitSaves = new TLabel(this);
        LabelExitSaves->SetName("LabelExitSaves");
        LabelExitSaves->SetParent(PanelExitSaves);
        LabelExitSaves->SetAlign(alClient);
        LabelExitSaves->SetAutoSize(false);
        LabelExitSaves->SetWordWrap(true);
        LabelExitSaves->SetLayout(tlCenter);
        LabelExitSaves->SetParentFont(false);
        LabelExitSaves->Font()->SetName("Times New Roman");
        LabelExitSaves->Font()->SetHeight(-16);
        LabelExitSaves->Font()->SetStyle(TFontStyles{fsBold});
        LabelExitSaves->Font()->SetColor(clNavy);
    }
    if (!PanelExitSaves->Visible()) {
        PanelExitSaves->SetBounds(PageControl1->Left(), PageControl1->Top(), PageControl1->Width(), ToolBar1->Height());
        PageControl1->Hide();
        PanelExitSaves->Show();
    }
    LabelExitSaves->SetCaption(
        ExitSavesText(writes, LabelExitSaves->Font(), LabelExitSaves->Width(), LabelExitSaves->Height()));
}

void TFormMain::TimerExitSavesTimer(TObject*) {
    const std::vector<AnsiString> writes = writesOnTheirWay();
    if (!writes.empty()) {
        if (writes != exitWrites_) {
            // One came back (or one followed another): the connection is answering.
            exitWrites_ = writes;
            exitProgressAt_ = GetTickCount();
            showExitSaves(writes);
            return;
        }
        std::uint64_t limit = 0;
        for (TSQLConnection* c : connections()) limit = std::max(limit, c->NetworkWaitLimitMs());
        if (static_cast<std::uint32_t>(GetTickCount() - exitProgressAt_) <= limit) return;
    }
    TimerExitSaves->SetEnabled(false);
    exitSaves_ = ExitSaves::Done;
    // The window stayed while it waited, its menu, dialogs and consoles the operator's: a setting accepted
    // meanwhile is stored too, or named in the exit's box with why the file did not take it. Nothing
    // changed since the exit's save, the file holds them already and is not written again.
    if (exitSettingsSaved_ != StationSettingsOf(this)) saveSettingsForExit();
    reportUnsavedChanges(writes);
    Close();
}

void TFormMain::reportUnsavedChanges(const std::vector<AnsiString>& stillOnTheirWay) {
    std::vector<AnsiString> unsaved;
    auto add = [&unsaved](const AnsiString& c) {
        if (std::find(unsaved.begin(), unsaved.end(), c) == unsaved.end()) unsaved.push_back(c);
    };
    for (const AnsiString& c : stillOnTheirWay) add(c);
    // The writes that failed while the window waited: their dones left the telling to this box.
    for (TSQLConnection* conn : connections())
        for (const AnsiString& c : conn->FailedWrites()) add(c);
    if (FormConfig)
        for (const AnsiString& c : FormConfig->UnsavedChanges()) add(c);
    const std::vector<AnsiString> setpoints = PufSetpointsNotSent(this);
    if (unsaved.empty() && setpoints.empty() && settingsFault_.IsEmpty()) return;
    AnsiString text;
    if (!unsaved.empty())
        text = "Эти изменения не сохранены в базе данных, или сервер не подтвердил их сохранение:\n" +
               Joined(unsaved, "\n");
    if (!setpoints.empty())
        text += (text.IsEmpty() ? "" : "\n\n") +
                AnsiString("Эти задания не переданы в ПУФ, или ПУФ не подтвердил их приём:\n") +
                Joined(setpoints, "\n");
    if (!settingsFault_.IsEmpty())
        text +=
            (text.IsEmpty() ? "" : "\n\n") + AnsiString("Настройки программы не сохранены в файле:\n") + settingsFault_;
    Application->MessageBox(text, "Выход", MB_OK | MB_ICONWARNING);
}
