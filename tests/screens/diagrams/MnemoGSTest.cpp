// The hydrosizer diagram without a database: its components as the code looks them up, the widgets
// with the values of the layout, the edit mode taken at construction, and a tick that finds the
// main window's connection closed.
#include "screens/diagrams/MnemoGS.h"

#include "DiagramTestSupport.h"
#include "testlib/gui/GuiHarness.h"

#include "app/FormMainMenu.h"
#include "gui/ComCtrls.h"
#include "gui/Menus.h"
#include "gui/WinApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

namespace {

using diagramtest::Dialogs;
using diagramtest::EditModeScope;
using diagramtest::ProgramFolder;

class MnemoGSTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The quiet settings are written into the program folder before the main window is made.
        folder.WriteIni(diagramtest::QuietIni);
        main = diagramtest::NewMainWindow();
    }
    void TearDown() override {
        // The diagram is freed before the main window, the reverse of their creation.
        if (gs) gs->Free();
        diagramtest::FreeMainWindow(main);
    }
    void Create() {
        // The global pointer is set along with the fixture's, and tests that rebuild the screen
        // call Create again to reset both.
        gs = NewForm<TFormMnemoGS>(nullptr);
        FormMnemoGS = gs;
    }

    ProgramFolder folder;
    TFormMain* main = nullptr;
    TFormMnemoGS* gs = nullptr;
};

TEST_F(MnemoGSTest, ASmallMainWindowScrollsToEveryPartOfThePicture) {
    Create();
    // The count of picture parts that a small main window can scroll into view must be above
    // thirty.
    EXPECT_GT(diagramtest::PartsScrolledIntoViewInASmallMainWindow(main, gs), 30);
}

TEST_F(MnemoGSTest, FormAndComponentsAsTheCodeLooksThemUp) {
    Create();
    EXPECT_EQ(gs->Caption(), "Мнемосхема обогащения на гидросайзере");
    EXPECT_EQ(gs->FormStyle(), fsMDIChild);
    // The form's INI file lies in the program folder and is named after the form.
    EXPECT_EQ(gs->IniFileName, AnsiString(folder / "FormMnemoGS.INI"));
    EXPECT_EQ(gs->TimerUpdate->Interval(), 1000u);
    EXPECT_TRUE(gs->TimerUpdate->Enabled());

    struct Item {
        const char* name;
        const char* cls;
        long tag;
        int width, height;     // 0: any
        const char* format;    // output fields
        bool visible;
    };
    const Item items[] = {
        {"OutField_PL2_GS", "TOutField", 900, 0, 0, "###0 г/л", true},
        {"OutField_RV2_GS", "TOutField", 900, 0, 0, "###0 м3/ч", true},
        {"OutField_RG2_GS", "TOutField", 900, 0, 0, "###0 т/ч", true},
        {"OutField_PL3_GS", "TOutField", 800, 0, 0, "###0 г/л", true},
        {"OutField_TRTW_GS", "TOutField", 1000, 0, 0, "###0 м3/ч", true},
        {"OutField_PL1_GS", "TOutField", 1300, 0, 0, "###0 г/л", false},
        {"OutField_RV1_GS", "TOutField", 1300, 0, 0, "###0 м3/ч", false},
        {"OutField_RG1_GS", "TOutField", 1300, 0, 0, "###0 т/ч", false},
        {"GydroSizer1", "TGydroSizer", 0, 220, 187, nullptr, true},
        {"UniPandus1", "TUniPandus", 0, 225, 145, nullptr, true},
        {"UniPandus2", "TUniPandus", 0, 225, 145, nullptr, true},
        {"WaterBox1", "TWaterBox", 1300, 30, 44, nullptr, true},
        {"WaterBox2", "TWaterBox", 1300, 30, 44, nullptr, true},
        {"WaterBox3", "TWaterBox", 1300, 30, 44, nullptr, true},
        {"WaterBox4", "TWaterBox", 1300, 30, 44, nullptr, true},
        {"ConusBoxCyclone", "TConusBox", 601, 0, 0, nullptr, true},
        {"Pump1", "TPump", 0, 0, 0, nullptr, true},
        {"BarrelSump", "TBarrel", 0, 0, 0, nullptr, true},
        {"BarrelWater", "TBarrel", 0, 0, 0, nullptr, true},
        {"TimerUpdate", "TTimer", 0, 0, 0, nullptr, true},
    };
    // Each name is lowercased before the lookup, so FindComponent must match names regardless of
    // case.
    for (const Item& it : items) {
        SCOPED_TRACE(it.name);
        TComponent* c = gs->FindComponent(AnsiString(it.name).LowerCase());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ClassName(), it.cls);
        EXPECT_EQ(c->Tag(), it.tag);
        // Only controls have a parent and a visibility, so the timer's visible flag in the table
        // is never checked.
        if (auto* ctl = dynamic_cast<TControl*>(c)) {
            EXPECT_EQ(ctl->Parent(), gs->PanelGS);
            EXPECT_EQ(ctl->Visible(), it.visible);
            // A width of zero skips the size check, as the table's comment says.
            if (it.width) {
                EXPECT_EQ(ctl->Width(), it.width);
                EXPECT_EQ(ctl->Height(), it.height);
            }
        }
        if (it.format) {
            // The cast is sound only because every row with a format is an output field, and the
            // class-name check above confirms it.
            EXPECT_EQ(static_cast<TOutField*>(c)->OutFormat(), it.format);
        }
    }

    // The widgets carry the layout's values.
    TGydroSizer* g = gs->GydroSizer1;
    EXPECT_EQ(g->Pen()->Color(), clTeal);
    EXPECT_EQ(g->Pen()->Width(), 2);
    EXPECT_EQ(g->WaterBrush()->Color(), clTeal);
    EXPECT_EQ(g->MainD(), 80);
    EXPECT_EQ(g->TopH(), 15);
    EXPECT_EQ(g->WaterH(), 35);
    // All four water boxes share one geometry and colour set, and each keeps the colour file
    // rather than the form's INI.
    for (TWaterBox* w : {gs->WaterBox1, gs->WaterBox2, gs->WaterBox3, gs->WaterBox4}) {
        SCOPED_TRACE(w->Name());
        EXPECT_EQ(w->MainW(), 3);
        EXPECT_EQ(w->MainH(), 5);
        EXPECT_EQ(w->BoxH(), 14);
        EXPECT_EQ(w->BottomH(), 9);
        EXPECT_EQ(w->BottomW(), 1);
        EXPECT_EQ(w->WaterLevel(), 3);
        EXPECT_EQ(w->WaterColor(), clTeal);
        EXPECT_EQ(w->BorderColor(), clYellow);
        EXPECT_EQ(w->Pen()->Color(), clYellow);
        EXPECT_EQ(w->ConfigName(), ".\\Colors.INI");
    }
    EXPECT_EQ(gs->UniPandus1->TopPercent(), 10);
    EXPECT_EQ(gs->UniPandus2->RightTopPercent(), 50);

    // Every group the timer colours has arrows in the picture.
    std::map<long, int> arrows;
    // The map counts TArrow components by tag; a missing tag reads as zero and fails the EXPECT_GE
    // below.
    for (int i = 0; i < gs->ComponentCount(); ++i)
        if (gs->Components(i)->ClassName() == "TArrow") ++arrows[gs->Components(i)->Tag()];
    for (long tag : {200L, 601L, 900L, 1000L, 1100L, 1200L, 1300L}) EXPECT_GE(arrows[tag], 1) << tag;
}

// With the main window's connection closed, a tick must leave the arrow colours and the field
// values exactly as they were.
TEST_F(MnemoGSTest, ATickDoesNothingWhileTheGeneralConnectionIsClosed) {
    Create();
    ASSERT_FALSE(main->SQLConnection1->Connected());
    // Flag 5 is the one the next test clears; it stays set here, so only the closed connection
    // keeps the tick idle.
    main->StateFlags[5] = true;
    auto* arrow = static_cast<TArrow*>(gs->FindComponent("ArrowGSConc1"));
    const TColor before = arrow->Color();
    // The value 77 is set by hand before the tick and is still shown after it.
    gs->OutField_PL2_GS->SetOutValue(77);
    gs->TimerUpdateTimer(gs->TimerUpdate);
    EXPECT_EQ(arrow->Color(), before);
    EXPECT_EQ(gs->OutField_PL2_GS->Caption(), "77 г/л");
}

// While the database is away the main window ages the hydrosizer's link out; the screen then shows
// the link as lost, not its last readings in the running colours as if they were current.
TEST_F(MnemoGSTest, ALinkLostWhileTheDatabaseIsAwayReadsZeroInTheStoppedColours) {
    Create();
    ASSERT_FALSE(main->SQLConnection1->Connected());
    main->StateFlags[5] = true;
    // The hidden RG1 field is included to show that zeroing does not skip fields the layout hides.
    for (TOutField* f : {gs->OutField_PL2_GS, gs->OutField_RG1_GS, gs->OutField_TRTW_GS}) f->SetOutValue(77);
    gs->TimerUpdateTimer(gs->TimerUpdate);
    // The first tick ran with the flag set; clearing it before the second tick is what turns the
    // readings to zero.
    main->StateFlags[5] = false;
    gs->TimerUpdateTimer(gs->TimerUpdate);
    EXPECT_EQ(gs->OutField_PL2_GS->Caption(), "0 г/л");
    EXPECT_EQ(gs->OutField_RG1_GS->Caption(), "0 т/ч") << "the hidden fields too";
    EXPECT_EQ(gs->OutField_TRTW_GS->Caption(), "0 м3/ч");
    // Each arrow group is checked against its own slot in OffColors; slots 1 and 3 are not checked
    // here.
    const TColor* off = main->OffColors;
    const std::pair<const char*, TColor> groups[] = {{"ArrowGSConc1", off[0]},  {"ArrowGSRock1", off[2]},
                                                     {"ArrowGSWater1", off[4]}, {"ArrowGSFeed", off[5]},
                                                     {"ArrowGSDrain1", off[6]}, {"ArrowGSSupply1", off[7]}};
    for (const auto& [name, colour] : groups)
        EXPECT_EQ(static_cast<TArrow*>(gs->FindComponent(name))->Color(), colour) << name;
}

TEST_F(MnemoGSTest, TheEditModeInForceAtConstructionStays) {
    Dialogs dialogs;
    // Looks saved earlier: an arrow and a field in the screen's file, a polygon in the colour file.
    testlib::WriteFile(folder / "FormMnemoGS.INI",
                       "[ArrowGSRock2]\r\nColor=255\r\n[OutField_PL2_GS]\r\nBrushColor=65280\r\n");
    testlib::WriteFile(folder / "Colors.INI", "[PoligonGSRock]\r\nBrushColor=16711680\r\n");
    // The mode is turned on before Create, so the walk done at construction hooks the widgets.
    EditModeScope mode(true);
    Create();
    auto* arrow = static_cast<TArrow*>(gs->FindComponent("ArrowGSRock2"));
    auto* poligon = static_cast<TPoligon*>(gs->FindComponent("PoligonGSRock"));
    auto* label = static_cast<TLabel*>(gs->FindComponent("LabelGSConc"));
    EXPECT_EQ(arrow->Color(), clRed);
    EXPECT_EQ(gs->OutField_PL2_GS->Brush()->Color(), clLime);
    EXPECT_EQ(poligon->Brush()->Color(), clBlue);
    EXPECT_EQ(arrow->ConfigName(), gs->IniFileName);
    EXPECT_EQ(gs->OutField_PL2_GS->ConfigName(), gs->IniFileName);
    EXPECT_EQ(poligon->ConfigName(), ".\\Colors.INI");

    // Arrows, labels, polygons and fields are hooked; the drawings of the plant are not.
    const TNotifyEvent hook(gs, &TFormMnemoGS::ColorConfigClick);
    for (TControl* c : std::initializer_list<TControl*>{arrow, poligon, label, gs->OutField_RG1_GS}) {
        EXPECT_TRUE(c->OnClick == hook) << c->Name();
        EXPECT_EQ(c->Cursor(), crCross) << c->Name();
    }
    // The plant drawings are not in the hooked classes, so their clicks differ from the hook.
    for (TControl* c : std::initializer_list<TControl*>{gs->GydroSizer1, gs->WaterBox1, gs->Pump1, gs->BarrelSump,
                                                        gs->ConusBoxCyclone})
        EXPECT_FALSE(c->OnClick == hook) << c->Name();

    guitest::ModalDriver modal;
    TCustomForm* shown = nullptr;
    modal.Then([&shown](TCustomForm* f) {
        shown = f;
        f->SetModalResult(mrCancel);
    });
    // A click on a hooked arrow goes through the form's ColorConfigClick to the router, which
    // opens the arrow editor; the modal handler records it and cancels it.
    arrow->Click();
    EXPECT_EQ(shown, FormArrowEdit);

    // A screen made while the mode is off stays unhooked.
    gs->Free();
    mode.Set(false);
    Create();
    EXPECT_FALSE(static_cast<TArrow*>(gs->FindComponent("ArrowGSRock2"))->OnClick == hook);
    // The screen built with the mode off is not hooked, but the looks are still loaded from the
    // files.
    EXPECT_EQ(static_cast<TArrow*>(gs->FindComponent("ArrowGSRock2"))->Color(), clRed) << "the looks load all the same";
}

TEST_F(MnemoGSTest, F5TheMenuTheToolBarAndTheLauncherBringItToTheFront) {
    // The main window's timers are stopped so they cannot fire while the keys and clicks are
    // driven.
    main->TimerRefreshState->SetEnabled(false);
    main->TimerGetLog->SetEnabled(false);
    // The launcher is a global that TearDown does not free, so the test frees it and nulls it at
    // the end.
    FormMainMenu = NewForm<TFormMainMenu>(nullptr);
    Create();
    gs->TimerUpdate->SetEnabled(false);
    main->Show();
    guitest::ShowForm(main);

    // Each way in, after the launcher was brought forward.
    TMenuItem* menuItem = nullptr;
    // The top menu is found by its caption with the hotkey stripped, then the item is found by its
    // action.
    for (int i = 0; i < main->MainMenu1->Items()->Count(); ++i) {
        TMenuItem* top = main->MainMenu1->Items()->Items(i);
        if (StripHotkey(top->Caption()) != "Мнемосхемы") continue;
        for (int k = 0; k < top->Count(); ++k)
            if (top->Items(k)->Action() == main->ActionMnemoGS) menuItem = top->Items(k);
    }
    ASSERT_NE(menuItem, nullptr);
    TToolButton* toolButton = nullptr;
    // The tool button is found among the main window's components by its action.
    for (int i = 0; i < main->ComponentCount(); ++i) {
        auto* b = dynamic_cast<TToolButton*>(main->Components(i));
        if (b && b->Action() == main->ActionMnemoGS) toolButton = b;
    }
    ASSERT_NE(toolButton, nullptr);
    // The button's grandparent must be TabSheet1.
    EXPECT_EQ(static_cast<TControl*>(toolButton)->Parent()->Parent(), main->FindComponent("TabSheet1"));
    auto* keyLabel = static_cast<TLabel*>(FormMainMenu->FindComponent("LabelKeyF5"));
    auto* tile = static_cast<TControl*>(FormMainMenu->FindComponent("ActionImageF5"));
    ASSERT_NE(keyLabel, nullptr);
    ASSERT_NE(tile, nullptr);

    struct Way {
        const char* name;
        std::function<void()> go;
    };
    const Way ways[] = {
        {"F5", [&] { guitest::Key(VK_F5, 0, main); }},
        {"the menu", [&] { menuItem->Click(); }},
        {"the tool bar", [&] { static_cast<TControl*>(toolButton)->Click(); }},
        {"the launcher's key", [&] { keyLabel->Click(); }},
        {"the launcher's tile", [&] { tile->Click(); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        // Each way starts from the launcher, so a pass proves that this way, not the previous one,
        // moved CurrentForm to the diagram.
        main->ActionMainMenu->Execute();
        ASSERT_EQ(main->CurrentForm, FormMainMenu);
        w.go();
        EXPECT_EQ(main->CurrentForm, gs);
        // Every way must also leave the diagram maximized.
        EXPECT_EQ(gs->WindowState(), wsMaximized);
    }
    FormMainMenu->Free();
    FormMainMenu = nullptr;
}

}  // namespace
