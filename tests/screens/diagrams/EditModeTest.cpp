// The widget edit mode: the router picks the dialog by the clicked widget's exact class, the walk
// hooks and unhooks the widgets, gives them their own clicks back and loads their saved looks.
#include "screens/diagrams/EditMode.h"

#include "DiagramTestSupport.h"
#include "screens/diagrams/ColorGroups.h"
#include "testlib/gui/GuiHarness.h"
#include "widgets/ActionLabel.h"
#include "widgets/Arrow.h"
#include "widgets/Barrel.h"
#include "widgets/OutField.h"
#include "widgets/Poligon.h"
#include "widgets/Pump.h"

#include "gui/ExtCtrls.h"

#include <gtest/gtest.h>

namespace {

using diagramtest::Dialogs;
using diagramtest::EditModeScope;
using diagramtest::ProgramFolder;

// A screen with the edit mode, as the diagrams have it: its own router, its own INI file.
class TTestScreen : public TForm {
public:
    // The router is built with the screen, the INI path, the classes its walk may hook and a click
    // handler that points back at this screen's own ColorConfigClick; PanelCenter is where Add
    // puts every widget, and the font test below reads a label's size from PanelCenter.INI.
    TTestScreen(const AnsiString& ini, std::vector<AnsiString> classes) : TForm(nullptr) {
        router = std::make_unique<TWidgetEditRouter>(this, ini, std::move(classes),
                                                     TNotifyEvent(this, &TTestScreen::ColorConfigClick));
        PanelCenter = new TPanel(this);
        PanelCenter->SetName("PanelCenter");
        PanelCenter->SetParent(this);
    }
    // The walk installs this screen method, not the router's, which is why the tests compare
    // OnClick against a TNotifyEvent built on TTestScreen::ColorConfigClick.
    void ColorConfigClick(TObject* sender) { router->ColorConfigClick(sender); }
    void SetEditMode() { router->SetEditMode(); }
    // Counts only the set-point field's own click, so a test can see that handler come back after
    // the edit mode is switched off.
    void SetPointClick(TObject*) { ++setPointClicks; }
    template <class W>
    W* Add(const char* name) {
        // Each widget is owned by the screen and parented to the centre panel.
        auto* w = new W(this);
        w->SetName(name);
        w->SetParent(PanelCenter);
        return w;
    }
    std::unique_ptr<TWidgetEditRouter> router;
    TPanel* PanelCenter = nullptr;
    int setPointClicks = 0;
};

// The router's table holds one row per editor, followed by an end row with an empty class name and
// no editor.
TEST(EditRouter, TheTableListsTheSixEditorsThenItsEnd) {
    const auto table = EditRouterTable();
    // Seven rows: the six editors plus the end row.
    ASSERT_EQ(table.size(), 7u);
    const char* classes[] = {"TArrow", "TBarrel", "TLabel", "TOutField", "TPump", "TPoligon"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(table[i].WidgetClass, classes[i]);
        EXPECT_NE(table[i].Editor, nullptr);
    }
    // The end row stops the table, so its editor must stay null.
    EXPECT_EQ(table[6].WidgetClass, "");
    EXPECT_EQ(table[6].Editor, nullptr);
}

// Matching goes by exact class name, so an action label and a plain shape open nothing, while a
// plain label gets the font dialog instead of a form.
TEST(EditRouter, AClickOpensTheDialogOfTheWidgetsExactClass) {
    ProgramFolder dir;
    Dialogs dialogs;
    // The class list is empty, yet clicks are still routed: the list only limits what the walk
    // hooks, not what ColorConfigClick handles.
    TTestScreen screen("./Screen.INI", {});
    struct Case {
        TControl* widget;
        TForm* dialog;  // nullptr: a font dialog, or nothing
        bool fontDialog;
    };
    const Case cases[] = {
        {screen.Add<TArrow>("Arrow1"), FormArrowEdit, false},
        {screen.Add<TBarrel>("Barrel1"), FormEditBarrel, false},
        {screen.Add<TOutField>("OutField1"), FormOutFieldEdit, false},
        {screen.Add<TPump>("Pump1"), FormEditPump, false},
        {screen.Add<TPoligon>("Poligon1"), FormEditPoligon, false},
        {screen.Add<TLabel>("Label1"), nullptr, true},
        {screen.Add<TActionLabel>("ActionLabel1"), nullptr, false},
        {screen.Add<TShape>("Shape1"), nullptr, false},
    };
    // On a screen the edit mode's walk gives an output field the screen's file, where its dialog saves
    // the field's look when it opens (a field without a file is told it cannot be saved).
    static_cast<TOutField*>(cases[2].widget)->SetConfigName("./Screen.INI");
    // Each case gets fresh drivers, so the shown counts start from zero for every widget.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget->ClassName());
        guitest::ModalDriver modal;
        guitest::DialogDriver fonts;
        TCustomForm* shown = nullptr;
        // A modal handler is queued only when a form is expected; it records the form and cancels
        // it so that ShowModal returns.
        if (c.dialog) {
            modal.Then([&shown](TCustomForm* f) {
                shown = f;
                f->SetModalResult(mrCancel);
            });
        }
        // For a label, the font dialog is cancelled, which counts one dialog shown.
        if (c.fontDialog) fonts.Cancel();
        screen.ColorConfigClick(c.widget);
        EXPECT_EQ(shown, c.dialog);
        EXPECT_EQ(modal.Shown(), c.dialog ? 1 : 0);
        EXPECT_EQ(fonts.DialogsShown(), c.fontDialog ? 1 : 0);
    }
    // A null sender must return without any dialog driver queued.
    screen.ColorConfigClick(nullptr);
}

TEST(EditMode, HooksWhileOnAndGivesEachWidgetItsOwnClickBack) {
    ProgramFolder dir;
    // The scope turns the edit mode on, and Set switches it later; each SetEditMode walk reads the
    // mode at the moment it is called.
    EditModeScope mode(true);
    TTestScreen screen("./Screen.INI", {"TArrow", "TLabel", "TOutField"});
    auto* setPoint = screen.Add<TOutField>("OutFieldZRRS");
    setPoint->OnClick = TNotifyEvent(&screen, &TTestScreen::SetPointClick);
    // A cursor of the field's own, so the test can check that switching off restores it rather
    // than resetting it to the default.
    setPoint->SetCursor(crHandPoint);
    auto* arrow = screen.Add<TArrow>("ArrowConc");
    auto* label = screen.Add<TLabel>("LabelTitle");
    auto* pump = screen.Add<TPump>("Pump1");  // not a class this screen handles
    const TNotifyEvent hook(&screen, &TTestScreen::ColorConfigClick);

    // With the mode on, each handled class gets the hook and a cross cursor, and the walk hands
    // the screen's INI file to the arrow and the output field.
    screen.SetEditMode();
    for (TControl* c : std::initializer_list<TControl*>{setPoint, arrow, label}) {
        EXPECT_TRUE(c->OnClick == hook) << c->Name();
        EXPECT_EQ(c->Cursor(), crCross) << c->Name();
    }
    EXPECT_FALSE(pump->OnClick.Assigned());
    EXPECT_EQ(arrow->ConfigName(), "./Screen.INI");
    EXPECT_EQ(setPoint->ConfigName(), "./Screen.INI");

    // A second walk must not store the hook as the field's own click; otherwise switching off
    // would restore the hook instead of SetPointClick.
    screen.SetEditMode();  // a second walk changes nothing
    EXPECT_TRUE(setPoint->OnClick == hook);

    // Switching off restores what each widget had before the walk: the field gets its handler and
    // hand cursor back, and the arrow, which had none, is left unassigned with the default cursor.
    mode.Set(false);
    screen.SetEditMode();
    EXPECT_TRUE(setPoint->OnClick == TNotifyEvent(&screen, &TTestScreen::SetPointClick)) << "its own click is back";
    EXPECT_EQ(setPoint->Cursor(), crHandPoint);
    EXPECT_FALSE(arrow->OnClick.Assigned());
    EXPECT_EQ(arrow->Cursor(), crDefault);
    setPoint->Click();
    EXPECT_EQ(screen.setPointClicks, 1);

    // And again: on, off, the set-point click still works.
    mode.Set(true);
    // A full on-off round after the first must still keep the saved click, so the saved handler
    // survives repeated cycles.
    screen.SetEditMode();
    mode.Set(false);
    screen.SetEditMode();
    setPoint->Click();
    EXPECT_EQ(screen.setPointClicks, 2);
}

// A handler or cursor set after the walk no longer equals the hook, so switching off leaves it as
// it is and restores only widgets that still carry the hook.
TEST(EditMode, SwitchingOffLeavesAClickSetSinceTheWalkAlone) {
    ProgramFolder dir;
    EditModeScope mode(true);
    TTestScreen screen("./Screen.INI", {"TArrow"});
    auto* arrow = screen.Add<TArrow>("Arrow1");
    auto* plain = screen.Add<TArrow>("Arrow2");
    screen.SetEditMode();
    int foreign = 0;
    // This replaces the hook on the first arrow only; the second arrow keeps the hook until the
    // mode is switched off.
    arrow->OnClick = [&foreign](TObject*) { ++foreign; };
    arrow->SetCursor(crHelp);
    mode.Set(false);
    screen.SetEditMode();
    arrow->Click();
    EXPECT_EQ(foreign, 1);
    EXPECT_EQ(arrow->Cursor(), crHelp);
    // The second arrow was still hooked, so it goes back to no click and the default cursor.
    EXPECT_EQ(plain->Cursor(), crDefault);
    EXPECT_FALSE(plain->OnClick.Assigned());
}

TEST(EditMode, TheWalkLoadsSavedLooksFromTheRightFiles) {
    ProgramFolder dir;
    // The mode is off, yet the walk still loads the saved looks.
    EditModeScope mode(false);
    {
        // The block closes the INI writers before the screen reads the files: the arrow and field
        // looks go in the screen's file, the polygon in Colors.INI, and the label's font in the
        // file named after its panel.
        TIniFile screenIni(dir / "Screen.INI");
        screenIni.WriteInteger("Arrow1", "Color", clLime);
        screenIni.WriteInteger("OutField1", "BrushColor", clNavy);
        TIniFile colors(dir / "Colors.INI");
        colors.WriteInteger("Poligon1", "BrushColor", clOlive);
        TIniFile fonts(dir / "PanelCenter.INI");
        fonts.WriteInteger("Label1", "FontSize", 22);
    }
    TTestScreen screen("./Screen.INI", {"TArrow", "TLabel", "TOutField", "TPoligon"});
    auto* arrow = screen.Add<TArrow>("Arrow1");
    auto* field = screen.Add<TOutField>("OutField1");
    auto* poligon = screen.Add<TPoligon>("Poligon1");
    auto* label = screen.Add<TLabel>("Label1");
    int walks = 0;
    // AfterWalk runs once per SetEditMode call.
    screen.router->AfterWalk = [&walks] { ++walks; };
    screen.SetEditMode();
    EXPECT_EQ(arrow->Color(), clLime);
    EXPECT_EQ(field->Brush()->Color(), clNavy);
    // A polygon keeps its own colour file instead of the screen's INI passed to the router.
    EXPECT_EQ(poligon->ConfigName(), ".\\Colors.INI") << "polygons keep their own file";
    EXPECT_EQ(poligon->Brush()->Color(), clOlive);
    EXPECT_EQ(label->Font()->Size(), 22);
    EXPECT_EQ(walks, 1);

    // Saving goes the same ways.
    poligon->Brush()->SetColor(clBlue);
    arrow->SetColor(clAqua);
    // Each widget saves back to the file it was given, so the polygon lands in Colors.INI and the
    // arrow in Screen.INI, and nothing of the arrow goes into Colors.INI.
    ASSERT_TRUE(poligon->SaveConfig());
    ASSERT_TRUE(arrow->SaveConfig());
    EXPECT_EQ(TIniFile(dir / "Colors.INI").ReadInteger("Poligon1", "BrushColor", -1), clBlue);
    EXPECT_EQ(TIniFile(dir / "Screen.INI").ReadInteger("Arrow1", "Color", -1), clAqua);
    EXPECT_FALSE(TIniFile(dir / "Colors.INI").SectionExists("Arrow1"));
}

}  // namespace
