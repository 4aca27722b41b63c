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
// the scratch database, its status connection open.
inline TFormMain* NewLanClientWindow(const ProgramFolder& folder, const testdb::ScratchDatabase& db) {
    folder.WriteIni("[MySQL]\r\nSavePassword=1\r\n[main]\r\nLanClientMode=1\r\n");
    TFormMain* form = NewMainWindow(&db);
    form->SQLConnectionUser->Open();
    return form;
}

inline void FreeMainWindow(TFormMain*& form) { testlib::MainWindowFixture::Close(form); }

// Each part of a diagram's picture that fits its window can be brought whole into view with the
// scroll bars, so nothing of the plant is out of reach. Answers how many parts were.
inline int PartsScrolledIntoView(TForm* diagram) {
    const TRect window = diagram->ClientRect();
    int parts = 0;
    for (int i = 0; i < diagram->ComponentCount(); ++i) {
        auto* part = dynamic_cast<TControl*>(diagram->Components(i));
        // The frames and the title take the window's size; the picture panel is the scrolled area itself.
        if (!part || !part->Visible() || part->Align() != alNone) continue;
        if (dynamic_cast<TScrollingWinControl*>(part) || part->Name() == "PanelPicture") continue;
        if (part->Width() > window.Width() || part->Height() > window.Height()) continue;
        // A pipe drawn in from beyond its frame's edge is cut there at every size.
        const TRect frame = part->Parent()->ClientRect();
        if (part->Left() < 0 || part->Top() < 0 || part->Left() + part->Width() > frame.Width() ||
            part->Top() + part->Height() > frame.Height())
            continue;
        SCOPED_TRACE(part->Name().str());
        // What a user does with the scroll bars: every scrolling parent brings the part into view.
        for (TWinControl* p = part->Parent(); p; p = p == diagram ? nullptr : p->Parent())
            if (auto* s = dynamic_cast<TScrollingWinControl*>(p)) s->ScrollInView(part);
        guitest::Settle();
        const TPoint at = diagram->ScreenToClient(part->ClientToScreen(TPoint(0, 0)));
        EXPECT_GE(at.x, 0);
        EXPECT_GE(at.y, 0);
        EXPECT_LE(at.x + part->Width(), window.Width());
        EXPECT_LE(at.y + part->Height(), window.Height());
        ++parts;
    }
    return parts;
}

// The same with the diagram as an operator sees it on a station whose main window is only 800 x 600
// (its screens maximised in it).
inline int PartsScrolledIntoViewInASmallMainWindow(TFormMain* main, TForm* diagram) {
    guitest::ShowForm(main);
    main->SetWindowState(wsNormal);
    main->SetBounds(0, 0, 800, 600);
    main->ShowFormMaximized(diagram);
    guitest::Settle();
    return PartsScrolledIntoView(diagram);
}

}  // namespace diagramtest
