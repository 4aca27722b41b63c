// The flotation diagram with the main window's state set by hand: its components, the colour
// groups, the values, the mode fields, the dosing lamps and the set-point clicks.
#include "screens/diagrams/Mnemo.h"

#include "DiagramTestSupport.h"
#include "testlib/gui/GuiHarness.h"

#include "gui/ActnList.h"

#include <gtest/gtest.h>

namespace {

using diagramtest::Dialogs;
using diagramtest::EditModeScope;
using diagramtest::ProgramFolder;

// Indexes into main->PufValues; ValuesGoIntoFieldsAndTanks copies its ten values in this order, so
// PLF takes v[0] = 1234.4 and ZRRP takes v[9] = 90.
enum { vPLF, vRVF, vRGF, vTRRS, vTRRP, vSOF, vURS, vURP, vZRRS, vZRRP };
// Indexes into main->PufFlags: an automatic (A) and a manual (R) flag for each of the S and P
// circuits, then the two dosing lamp flags.
enum { fF1AS, fF1RS, fF1AP, fF1RP, fDSF1, fDPF1 };

// Builds the main window before the diagram and sets the global FormMnemo, because the diagram's
// tick reads main's PufValues, PufFlags and StateFlags. TearDown frees them in the reverse order.
class MnemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder.WriteIni(diagramtest::QuietIni);
        main = diagramtest::NewMainWindow();
        mnemo = NewForm<TFormMnemo>(nullptr);
        FormMnemo = mnemo;
    }
    void TearDown() override {
        if (mnemo) mnemo->Free();
        diagramtest::FreeMainWindow(main);
    }
    // The section runs: flow above the threshold, the controller's link alive.
    void Run(bool running) {
        main->PufValues[vRVF] = running ? 120.f : 0.f;
        main->StateFlags[3] = running;
    }
    // Runs one update handler call by hand, in place of the 1000 ms timer.
    void Tick() { mnemo->TimerUpdateTimer(mnemo->TimerUpdate); }
    TArrow* Arrow(const char* name) { return static_cast<TArrow*>(mnemo->FindComponent(name)); }

    ProgramFolder folder;
    TFormMain* main = nullptr;
    TFormMnemo* mnemo = nullptr;
};

TEST_F(MnemoTest, FormAndComponentsAsTheCodeLooksThemUp) {
    EXPECT_EQ(mnemo->Caption(), "Мнемосхема");
    EXPECT_EQ(mnemo->Color(), clBlack);
    EXPECT_EQ(mnemo->FormStyle(), fsMDIChild);
    EXPECT_EQ(mnemo->BorderIcons(), 0u);
    // The picture is laid out for at least 794 x 590; a smaller window scrolls it.
    EXPECT_GE(mnemo->ScrollBoxPicture->Picture()->Width(), 794);
    // Label1 sits above the picture, so the 590 minimum covers both heights together.
    EXPECT_GE(mnemo->Label1->Height() + mnemo->ScrollBoxPicture->Picture()->Height(), 590);
    EXPECT_EQ(mnemo->Label1->Caption(), "Мнемосхема обогащения методом флотации");
    EXPECT_EQ(mnemo->IniFileName, AnsiString(folder / "config/FormMnemo.INI"));
    EXPECT_TRUE(DirectoryExists(folder / "config"));
    EXPECT_EQ(mnemo->TimerUpdate->Interval(), 1000u);
    EXPECT_TRUE(mnemo->TimerUpdate->Enabled());

    struct Item {
        const char* name;
        const char* cls;
        long tag;
        const char* parent;
        const char* format;  // output fields
    };
    const Item items[] = {
        {"OutFieldPLF", "TOutField", 600, "PanelCenter", "###0 г/л"},
        {"OutFieldRVF", "TOutField", 600, "PanelCenter", "###0 м3/ч"},
        {"OutFieldRGF", "TOutField", 600, "PanelCenter", "###0 т/ч"},
        {"OutFieldTRRS", "TOutField", 700, "PanelCenter", "###0 л/ч"},
        {"OutFieldZRRS", "TOutField", 700, "PanelCenter", "###0 мл/т"},
        {"OutFieldTRRP", "TOutField", 800, "PanelCenter", "###0 л/ч"},
        {"OutFieldZRRP", "TOutField", 800, "PanelCenter", "###0 мл/т"},
        {"OutFieldSOF", "TOutField", 900, "PanelCenter", "###0 %"},
        {"BarrelURS", "TBarrel", 0, "PanelCenter", nullptr},
        {"BarrelURP", "TBarrel", 0, "PanelCenter", nullptr},
        {"OutFieldURS", "TOutField", 0, "BarrelURS", "0%"},
        {"OutFieldURP", "TOutField", 0, "BarrelURP", "0%"},
        {"OutField_S_mode", "TOutField", 0, "PanelCenter", nullptr},
        {"OutField_P_mode", "TOutField", 0, "PanelCenter", nullptr},
        {"ShapeODRS", "TShape", 0, "PanelCenter", nullptr},
        {"ShapeODRP", "TShape", 0, "PanelCenter", nullptr},
        {"PoligonODRS", "TPoligon", 0, nullptr, nullptr},
        {"PoligonODRP", "TPoligon", 0, nullptr, nullptr},
        {"LabelSetZRRSS", "TLabel", 700, "PanelCenter", nullptr},
        {"LabelSetZRRSP", "TLabel", 800, "PanelCenter", nullptr},
        {"ArrowZRRS", "TArrow", 700, "PanelCenter", nullptr},
        {"ArrowZRRP", "TArrow", 800, "PanelCenter", nullptr},
        {"ConusBoxTop", "TConusBox", 0, "PanelCenter", nullptr},
        {"ConusBox2", "TConusBox", 0, "PanelCenter", nullptr},
        {"ArrowConc", "TArrow", 500, "PanelCenter", nullptr},
        {"ArrowReciver", "TArrow", 700, "PanelCenter", nullptr},
        {"ArrowPenoGen", "TArrow", 800, "PanelCenter", nullptr},
        {"ArrowFlotOut", "TArrow", 900, "PanelCenter", nullptr},
        {"Valve1", "TValve", 700, "PanelCenter", nullptr},
        {"Valve2", "TValve", 800, "PanelCenter", nullptr},
        {"TimerUpdate", "TTimer", 0, nullptr, nullptr},
    };
    for (const Item& it : items) {
        SCOPED_TRACE(it.name);
        // The name is lowered before the lookup, so this loop also checks that FindComponent
        // ignores case.
        TComponent* c = mnemo->FindComponent(AnsiString(it.name).LowerCase());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ClassName(), it.cls);
        EXPECT_EQ(c->Tag(), it.tag);
        // Parent and format are checked only where the table gives them; the polygons and the
        // timer have no parent entry.
        if (it.parent) {
            EXPECT_EQ(static_cast<TControl*>(c)->Parent()->Name(), it.parent);
        }
        if (it.format) {
            EXPECT_EQ(static_cast<TOutField*>(c)->OutFormat(), it.format);
        }
    }
    // The set-point fields show the hand; the groups hold arrows of every material.
    for (TOutField* f : {mnemo->OutFieldTRRS, mnemo->OutFieldZRRS, mnemo->OutFieldTRRP, mnemo->OutFieldZRRP})
        EXPECT_EQ(f->Cursor(), crHandPoint) << f->Name();
    // Indexed by Tag / 100: tags 500..900 fall in slots 5..9, and the array of 10 covers them.
    int arrowsOf[10] = {};
    int actionPanels701 = 0, actionLabels = 0;
    for (int i = 0; i < mnemo->ComponentCount(); ++i) {
        TComponent* c = mnemo->Components(i);
        if (c->ClassName() == "TArrow" && c->Tag() >= 500 && c->Tag() <= 900) ++arrowsOf[c->Tag() / 100];
        if (c->ClassName() == "TActionPanel" && c->Tag() == 701) ++actionPanels701;
        if (c->ClassName() == "TActionLabel") ++actionLabels;
        // The overview mirrors every "OutField…" whose ninth character is no digit: no name here
        // may be one it skips.
        const AnsiString n = c->Name();
        if (n.Pos("OutField") == 1) {
            EXPECT_FALSE(n.Length() >= 9 && n[9] >= '0' && n[9] <= '9') << n;
        }
    }
    for (int g = 5; g <= 9; ++g) EXPECT_GE(arrowsOf[g], 1) << g * 100;
    // Exactly two action panels carry tag 701.
    EXPECT_EQ(actionPanels701, 2);
    EXPECT_GE(actionLabels, 1);
}

TEST_F(MnemoTest, GroupsTakeTheRunningColoursOnlyWhileTheSectionRunsAndTheLinkLives) {
    struct Case {
        const char* name;
        float rvf;
        bool link;
        bool running;
    };
    const Case cases[] = {
        {"flow above the threshold", 1.5f, true, true},
        {"flow at the threshold counts as stopped", 1.0f, true, false},
        {"no flow", 0.f, true, false},
        {"link lost", 50.f, false, false},
    };
    // Each case calls ApplyColorSet directly, so the result does not depend on the previous case's
    // colours.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main->PufValues[vRVF] = c.rvf;
        main->StateFlags[3] = c.link;
        mnemo->ApplyColorSet(true);
        EXPECT_EQ(mnemo->Running, c.running);
        // Every group falls back to clSilver when stopped, and only its running colour differs.
        auto colour = [&](TColor runningColour) { return c.running ? runningColour : clSilver; };
        EXPECT_EQ(mnemo->ArrowConc->Color(), colour(clFuchsia));
        EXPECT_EQ(Arrow("ArrowFeed")->Color(), colour(clAqua));
        EXPECT_EQ(mnemo->OutFieldPLF->Pen()->Color(), colour(clAqua));
        EXPECT_EQ(mnemo->ArrowReciver->Color(), colour(clGreen));
        EXPECT_EQ(mnemo->LabelSetZRRSS->Font()->Color(), colour(clGreen));
        EXPECT_EQ(mnemo->Valve1->Brush()->Color(), colour(clGreen));
        EXPECT_EQ(mnemo->ArrowPenoGen->Color(), colour(clRed));
        EXPECT_EQ(mnemo->ArrowFlotOut->Color(), colour(clLime));
        EXPECT_EQ(mnemo->OutFieldSOF->Pen()->Color(), colour(clLime));
        EXPECT_EQ(mnemo->ConusBoxTop->WaterColor(), colour(clAqua));
        EXPECT_EQ(mnemo->ConusBox2->Pen()->Color(), colour(clAqua));
        // The barrels take the two shades that ShadeColor derives from their group colour: URS
        // from the green 700 group and URP from the red 800 group.
        TColor lighter, darker;
        ShadeColor(colour(clGreen), lighter, darker);
        EXPECT_EQ(mnemo->BarrelURS->UpColor(), lighter);
        EXPECT_EQ(mnemo->BarrelURS->DownColor(), darker);
        ShadeColor(colour(clRed), lighter, darker);
        EXPECT_EQ(mnemo->BarrelURP->UpColor(), lighter);
    }
}

TEST_F(MnemoTest, ColoursAreAppliedAgainOnlyWhenTheStateChanges) {
    Run(false);
    // FormCreate applies the stopped colours, so ArrowConc starts silver.
    mnemo->FormCreate(mnemo);
    EXPECT_EQ(mnemo->ArrowConc->Color(), clSilver);
    mnemo->ArrowConc->SetColor(clWhite);  // as the edit mode may leave it
    Tick();
    // The state is unchanged, so the tick does not repaint and the hand-set white stays.
    EXPECT_EQ(mnemo->ArrowConc->Color(), clWhite);
    Run(true);
    Tick();
    // The running state changed, so the colours are applied again and the hand colour is lost.
    EXPECT_EQ(mnemo->ArrowConc->Color(), clFuchsia);
    mnemo->ArrowConc->SetColor(clWhite);
    Tick();
    EXPECT_EQ(mnemo->ArrowConc->Color(), clWhite);
}

TEST_F(MnemoTest, ValuesGoIntoFieldsAndTanks) {
    // The values are in enum order: PLF, RVF, RGF, TRRS, TRRP, SOF, URS, URP, ZRRS, ZRRP.
    const float v[10] = {1234.4f, 120.f, 35.6f, 12.f, 7.f, 18.4f, 57.f, 3.f, 250.f, 90.f};
    std::copy(v, v + 10, main->PufValues);
    Tick();
    struct Shown {
        TOutField* field;
        const char* text;
    };
    // The "###0" formats round for display: 35.6 shows as "36" and 18.4 as "18".
    const Shown shown[] = {
        {mnemo->OutFieldPLF, "1234 г/л"}, {mnemo->OutFieldRVF, "120 м3/ч"}, {mnemo->OutFieldRGF, "36 т/ч"},
        {mnemo->OutFieldTRRS, "12 л/ч"},   {mnemo->OutFieldTRRP, "7 л/ч"},    {mnemo->OutFieldSOF, "18 %"},
        {mnemo->OutFieldZRRS, "250 мл/т"}, {mnemo->OutFieldZRRP, "90 мл/т"}, {mnemo->OutFieldURS, "57%"},
        {mnemo->OutFieldURP, "3%"},
    };
    for (const Shown& s : shown) EXPECT_EQ(s.field->Caption(), s.text) << s.field->Name();
    // 1234.4f is not exactly 1234.4 as a double, so the field stores the widened float itself and
    // only the caption rounds.
    EXPECT_EQ(mnemo->OutFieldPLF->OutValue(), static_cast<double>(1234.4f)) << "the float widened, not rounded";
    EXPECT_EQ(mnemo->BarrelURS->WaterLevel(), 57);
    EXPECT_EQ(mnemo->BarrelURP->WaterLevel(), 3);
}

TEST_F(MnemoTest, ModeFieldsFollowTheLinkAndTheFlags) {
    struct Case {
        bool link, automatic, manual;
        const char* text;
        TColor brush, font;
    };
    // When both flags are set, the text is two spaces on yellow. With the link lost the text turns
    // to "нет связи", but the brush and font still follow the automatic flag.
    const Case cases[] = {
        {true, false, false, "ВЫКЛ", clRed, clBlack},
        {true, true, false, "АВТОМАТ", clSkyBlue, clNavy},
        {true, false, true, "РУЧНОЙ", clLime, clBlack},
        {true, true, true, "  ", clYellow, clBlack},
        {false, true, false, "нет связи", clSkyBlue, clNavy},
        {false, false, false, "нет связи", clRed, clBlack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        main->StateFlags[3] = c.link;
        main->PufFlags[fF1AS] = main->PufFlags[fF1AP] = c.automatic;
        main->PufFlags[fF1RS] = main->PufFlags[fF1RP] = c.manual;
        // Changes a value on each pass so that a field rewritten from the values would no longer
        // show the mode text.
        main->PufValues[vTRRS] += 1;  // a changing value must not change a mode field
        Tick();
        for (TOutField* f : {mnemo->OutField_S_mode, mnemo->OutField_P_mode}) {
            EXPECT_EQ(f->Caption(), c.text) << f->Name();
            // A mode field keeps its text as its OutFormat too, not only as its caption.
            EXPECT_EQ(f->OutFormat(), c.text);
            EXPECT_EQ(f->Brush()->Color(), c.brush);
            EXPECT_EQ(f->Font()->Color(), c.font);
        }
    }
    // Each circuit reads its own flags.
    main->StateFlags[3] = true;
    main->PufFlags[fF1AS] = 1;
    main->PufFlags[fF1RS] = 0;
    main->PufFlags[fF1AP] = 0;
    main->PufFlags[fF1RP] = 1;
    Tick();
    EXPECT_EQ(mnemo->OutField_S_mode->Caption(), "АВТОМАТ");
    EXPECT_EQ(mnemo->OutField_P_mode->Caption(), "РУЧНОЙ");
}

TEST_F(MnemoTest, ManualModeHidesTheSpecificConsumptionOfItsCircuit) {
    main->PufFlags[fF1RS] = 1;
    Tick();
    // Manual on S hides the three specific-consumption controls of S and leaves those of P
    // visible.
    for (TControl* c : std::initializer_list<TControl*>{mnemo->OutFieldZRRS, mnemo->LabelSetZRRSS, mnemo->ArrowZRRS})
        EXPECT_FALSE(c->Visible()) << c->Name();
    for (TControl* c : std::initializer_list<TControl*>{mnemo->OutFieldZRRP, mnemo->LabelSetZRRSP, mnemo->ArrowZRRP})
        EXPECT_TRUE(c->Visible()) << c->Name();
    // Swapping the manual flag brings the S controls back and hides the P ones on the next tick.
    main->PufFlags[fF1RS] = 0;
    main->PufFlags[fF1RP] = 1;
    Tick();
    EXPECT_TRUE(mnemo->OutFieldZRRS->Visible());
    EXPECT_FALSE(mnemo->ArrowZRRP->Visible());
}

TEST_F(MnemoTest, DosingLampsShowTheCircuitColourOrTheirPipe) {
    // These polygon colours are what the lamps fall back to when their dosing flag is off.
    mnemo->PoligonODRS->Brush()->SetColor(clOlive);
    mnemo->PoligonODRP->Brush()->SetColor(clBlue);
    Run(false);  // the lamps take the running colours whatever the section does
    main->PufFlags[fDSF1] = 1;
    main->PufFlags[fDPF1] = 0;
    Tick();
    // With its flag on, a lamp shows its circuit's running colour (green for S, red for P), even
    // though the section is stopped.
    EXPECT_EQ(mnemo->ShapeODRS->Brush()->Color(), clGreen);
    EXPECT_EQ(mnemo->ShapeODRP->Brush()->Color(), clBlue);
    main->PufFlags[fDSF1] = 0;
    main->PufFlags[fDPF1] = 1;
    Tick();
    // With its flag off, a lamp takes its polygon's brush: olive for S and blue for P.
    EXPECT_EQ(mnemo->ShapeODRS->Brush()->Color(), clOlive);
    EXPECT_EQ(mnemo->ShapeODRP->Brush()->Color(), clRed);
}

TEST_F(MnemoTest, SetPointClicksWorkBeforeDuringAndAfterTheEditMode) {
    Dialogs dialogs;
    struct Target {
        TOutField* field;
        TAction** action;
    };
    const Target targets[] = {
        {mnemo->OutFieldZRRS, &main->ActionSetZRRS},
        {mnemo->OutFieldZRRP, &main->ActionSetZRRP},
        {mnemo->OutFieldTRRS, &main->ActionSetTRRS},
        {mnemo->OutFieldTRRP, &main->ActionSetTRRP},
    };
    // Counts runs per action. Each field's action in main is replaced by a counting TAction owned
    // by main, and the lambda holds runs by reference, which outlives every click in this test.
    std::map<TAction*, int> runs;
    for (const Target& t : targets) {
        auto* a = new TAction(main);
        a->OnExecute = [&runs, a](TObject*) { ++runs[a]; };
        *t.action = a;
    }
    for (const Target& t : targets) {
        t.field->Click();
        EXPECT_EQ(runs[*t.action], 1) << t.field->Name();
    }

    // In edit mode a click opens FormOutFieldEdit instead; the modal driver cancels it, and the
    // ZRRS count stays at 1.
    EditModeScope mode(true);
    mnemo->SetEditMode();
    guitest::ModalDriver modal;
    TCustomForm* shown = nullptr;
    modal.Then([&shown](TCustomForm* f) {
        shown = f;
        f->SetModalResult(mrCancel);
    });
    mnemo->OutFieldZRRS->Click();
    EXPECT_EQ(shown, FormOutFieldEdit) << "the edit mode opens the field's dialog";
    EXPECT_EQ(runs[main->ActionSetZRRS], 1);
    // The field's dialog saves to the diagram's own ini file.
    EXPECT_EQ(mnemo->OutFieldZRRS->ConfigName(), mnemo->IniFileName);

    // Leaving edit mode and calling SetEditMode again restores both the set-point clicks (each
    // count reaches 2) and the hand cursor.
    mode.Set(false);
    mnemo->SetEditMode();
    for (const Target& t : targets) {
        t.field->Click();
        EXPECT_EQ(runs[*t.action], 2) << t.field->Name() << ": the set-point click is back";
        EXPECT_EQ(t.field->Cursor(), crHandPoint);
    }
}

TEST_F(MnemoTest, ThePictureStaysCentredAndMarginsNeverGoNegative) {
    mnemo->SetWindowState(wsNormal);
    mnemo->SetBounds(0, 0, 1200, 900);
    mnemo->FormResize(mnemo);
    // The side panels split whatever the client width leaves beyond 790; for example a client
    // width of 1180 gives 195 on each side.
    const int side = (mnemo->ClientWidth() - 790) / 2;
    EXPECT_EQ(mnemo->PanelL->Width(), side);
    EXPECT_EQ(mnemo->PanelR->Width(), side);
    const int top = mnemo->PanelTop->Height();
    mnemo->FormResize(mnemo);
    // Resizing again to the same size must leave the top margin unchanged.
    EXPECT_EQ(mnemo->PanelTop->Height(), top) << "a second resize to the same size changes nothing";
    EXPECT_GT(top, 0);
    mnemo->PanelL->SetWidth(0);
    // The margin is recomputed from the client width rather than from the panel's current width,
    // so a panel set to 0 returns to side.
    mnemo->FormResize(mnemo);
    EXPECT_EQ(mnemo->PanelL->Width(), side);
}

}  // namespace
