// Fixtures of the diagram tests: a program folder of its own that is also the current folder
// (colour files, label font files, config/), the property dialogs, and a main window whose state
// the flotation diagram reads.
#pragma once

#include "app/Main.h"
#include "core/Global.h"
#include "rtl/DateUtils.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "screens/diagrams/ArrowEdit.h"
#include "screens/diagrams/EditBarrel.h"
#include "screens/diagrams/EditPoligon.h"
#include "screens/diagrams/EditPump.h"
#include "screens/diagrams/OutFieldEdit.h"
#include "testlib/Station.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace diagramtest {

using ProgramFolder = testlib::StationFolder;
using testlib::QuietIni;
using testlib::TestClock;

// The five property dialogs, as start-up creates them, for the length of a test.
class Dialogs {
public:
    Dialogs() {
        FormArrowEdit = new TFormArrowEdit(nullptr);
        FormEditBarrel = new TFormEditBarrel(nullptr);
        FormOutFieldEdit = new TFormOutFieldEdit(nullptr);
        FormEditPoligon = new TFormEditPoligon(nullptr);
        FormEditPump = new TFormEditPump(nullptr);
    }
    ~Dialogs() {
        FormArrowEdit->Free();
        FormEditBarrel->Free();
        FormOutFieldEdit->Free();
        FormEditPoligon->Free();
        FormEditPump->Free();
        FormArrowEdit = nullptr;
        FormEditBarrel = nullptr;
        FormOutFieldEdit = nullptr;
        FormEditPoligon = nullptr;
        FormEditPump = nullptr;
    }
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;
};

// Sets the edit mode for a test and puts it back.
class EditModeScope {
public:
    explicit EditModeScope(bool on) : old_(WidgetEditMode) { WidgetEditMode = on; }
    ~EditModeScope() { WidgetEditMode = old_; }
    void Set(bool on) { WidgetEditMode = on; }

private:
    bool old_;
};

// A main window constructed as at start-up (its create handler not run), the application's MDI frame.
inline TFormMain* NewMainWindow(const testdb::ScratchDatabase* db = nullptr) {
    TFormMain* form = testlib::MainWindowFixture::Open(db);
    Application->FormCreated(form);
    return form;
}

// A LAN-client station (a section's lamp follows the age of its state row) whose main window reaches
// the scratch database, its status connection open. Its timers stand still: the tests tick the state
// timer themselves, and a tick of its own while a test waits (for a connect, for a tick's statements)
// would read the rows before the test has written them and keep the test's own tick from starting.
inline TFormMain* NewLanClientWindow(const ProgramFolder& folder, const testdb::ScratchDatabase& db) {
    folder.WriteIni("[MySQL]\r\nSavePassword=1\r\n[main]\r\nLanClientMode=1\r\n");
    TFormMain* form = NewMainWindow(&db);
    form->TimerRefreshState->SetEnabled(false);
    form->TimerGetLog->SetEnabled(false);
    EXPECT_TRUE(testlib::OpenConnection(form->SQLConnectionUser));
    return form;
}

inline void FreeMainWindow(TFormMain*& form) { testlib::MainWindowFixture::Close(form); }

// The parts of a diagram's picture: the controls placed by position, not the frames and the title
// (which take the window's size), nor the picture panel (the scrolled area itself).
template <class Fn>
void ForEachPart(TForm* diagram, Fn fn) {
    for (int i = 0; i < diagram->ComponentCount(); ++i) {
        auto* part = dynamic_cast<TControl*>(diagram->Components(i));
        if (!part || !part->Visible() || part->Align() != alNone) continue;
        if (dynamic_cast<TScrollingWinControl*>(part) || part->Name() == "PanelPicture") continue;
        fn(part);
    }
}

// What of a part its frames show, in the part's own coordinates: all of it, but for a pipe drawn in
// from beyond its frame's edge, which is cut there, and for what lies beyond the picture.
inline TRect ShownOf(TControl* part) {
    TRect shown(0, 0, part->Width(), part->Height());
    TPoint at(0, 0);
    // Up to the scrolled area, whose content the window's edges do not cut (the scroll bars reach it).
    for (TControl* c = part; c->Parent() && !dynamic_cast<TScrollingWinControl*>(c->Parent()); c = c->Parent()) {
        at.x += c->Left();
        at.y += c->Top();
        TRect frame = c->Parent()->ClientRect();
        OffsetRect(frame, -at.x, -at.y);
        IntersectRect(shown, shown, frame);
    }
    return shown;
}

// Each part's shown rectangle, by name.
using ShownParts = std::map<std::string, TRect>;
inline ShownParts PartsShown(TForm* diagram) {
    ShownParts shown;
    ForEachPart(diagram, [&shown](TControl* part) { shown[part->Name().str()] = ShownOf(part); });
    return shown;
}

// Each part of a diagram's picture shows as much of itself as where the window holds the whole picture
// (whole, as designed), and what shows of each part that fits the window can be brought into view with
// the scroll bars, so nothing of the plant is cut or out of reach. Answers how many parts were brought
// into view.
inline int PartsScrolledIntoView(TForm* diagram, const ShownParts& designed) {
    const TRect window = diagram->ClientRect();
    int parts = 0;
    ForEachPart(diagram, [&](TControl* part) {
        SCOPED_TRACE(part->Name().str());
        const TRect shown = ShownOf(part);
        // A centred frame is a pixel narrower or wider with the parity of the window's width.
        const auto it = designed.find(part->Name().str());
        if (it == designed.end()) {
            ADD_FAILURE() << "a part that the whole picture does not show";
            return;
        }
        EXPECT_LE(shown.Left, it->second.Left + 1);
        EXPECT_LE(shown.Top, it->second.Top + 1);
        EXPECT_GE(shown.Right, it->second.Right - 1);
        EXPECT_GE(shown.Bottom, it->second.Bottom - 1);
        if (shown.IsEmpty() || shown.Width() > window.Width() || shown.Height() > window.Height()) return;
        // What a user does with the scroll bars: every scrolling parent brings the part into view.
        for (TWinControl* p = part->Parent(); p; p = p == diagram ? nullptr : p->Parent())
            if (auto* s = dynamic_cast<TScrollingWinControl*>(p)) s->ScrollInView(part);
        guitest::Settle();
        const TPoint at = diagram->ScreenToClient(part->ClientToScreen(TPoint(shown.Left, shown.Top)));
        EXPECT_GE(at.x, 0);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.x + shown.Width(), window.Width());
        EXPECT_LE(at.y + shown.Height(), window.Height());
        ++parts;
    });
    return parts;
}

// The diagram maximised in the main window, this large.
inline void MaximisedIn(TFormMain* main, TForm* diagram, int width, int height) {
    guitest::ShowForm(main);
    main->SetWindowState(wsNormal);
    main->SetBounds(0, 0, width, height);
    main->ShowFormMaximized(diagram);
    guitest::Settle();
}

// What each part shows where the main window is large enough for the whole picture.
inline ShownParts PartsShownAsDesigned(TFormMain* main, TForm* diagram) {
    MaximisedIn(main, diagram, 1600, 1200);
    return PartsShown(diagram);
}

// The same with the diagram as an operator sees it on a station whose main window is only width x
// height (800 x 600 unless said; its screens maximised in it).
inline int PartsScrolledIntoViewInASmallMainWindow(TFormMain* main, TForm* diagram, int width = 800,
                                                    int height = 600) {
    const ShownParts designed = PartsShownAsDesigned(main, diagram);
    MaximisedIn(main, diagram, width, height);
    return PartsScrolledIntoView(diagram, designed);
}

}  // namespace diagramtest
