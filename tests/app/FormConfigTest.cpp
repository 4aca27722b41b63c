// The settings dialog against the real database: the plant constants written row by row, the
// calibration points pending until saved, the general page and its login test, the colour fields and
// the widget edit mode of the running screens.
#include "app/FormConfig.h"

#include "screens/graphs/GraphsTestSupport.h"

#include "core/Global.h"
#include "gui/WinApi.h"
#include "screens/diagrams/ArrowEdit.h"
#include "screens/diagrams/Mnemo.h"
#include "screens/diagrams/MnemoReach.h"
#include "screens/diagrams/OutFieldEdit.h"
#include "screens/graphs/FormGraph3Zoom.h"
#include "screens/graphs/FormGraphAir.h"
#include "screens/graphs/FormGraphTS.h"
#include "screens/graphs/FormGraphZola.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/DbFixture.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

class FormConfigTest : public graphstest::GraphDbStation {
protected:
    void SetUp() override {
        GraphDbStation::SetUp();
        REQUIRE_TEST_DB();
        FormMain->OnShow = nullptr;
        db->Exec("insert into setup (ConstName, ConstVal, Comment) values ('A_CONST', 1.5, 'Первая'), "
                 "('B_CONST', 2.5, 'Вторая')");
        db->Exec("insert into kalibr (PultIndex, SignalName, AVal, FVal) values (1, 'TPST_1', 0, 0), "
                 "(1, 'TPST_1', 100, 50), (2, 'TS_3 ', 10, 1), (2, 'TS_3', 20, 2)");
        dialog = NewForm<TFormConfig>(nullptr);
        FormConfig = dialog;
    }
    void TearDown() override {
        if (dialog) dialog->Free();
        dialog = nullptr;
        for (auto it = screens.rbegin(); it != screens.rend(); ++it) (*it)->Free();
        screens.clear();
        WidgetEditMode = false;
        GraphDbStation::TearDown();
    }
    // What FormShow does when the dialog opens (its modal loop is not run), and its rows come.
    void Open() {
        dialog->FormShow(dialog);
        testlib::WaitForStatements();
    }
    // What a post or a button hands to the general connection has come back.
    static void Applied() { EXPECT_TRUE(testlib::WaitForStatements()); }
    // The dialog shown by its modal loop: its rows have come and it is laid out for them.
    static void Shown() {
        EXPECT_TRUE(testlib::WaitForStatements());
        guitest::Settle();
    }
    // A second session, as another station changing the tables meanwhile.
    void Meanwhile(const std::string& sql) { db->Exec(sql); }
    std::string Value(const std::string& sql) { return db->Scalar(sql).value_or("NULL"); }
    // The dialog shown on its constants page, the keyboard in the grid on the named constant's value,
    // and the first characters typed, which open the cell's editor.
    void StartTypingConstant(const char* name, const char* typed) {
        Application->FormCreated(dialog);
        dialog->Show();
        Open();
        dialog->PageControl1->SetActivePage(dialog->TabSheetConstEditor);
        guitest::ShowForm(dialog);
        TDBGridGx* grid = dialog->DBGridGxConstList;
        ASSERT_TRUE(dialog->ClientDataSetSetup->Locate("ConstName", Variant(name), {}));
        grid->SetFocus();
        ASSERT_TRUE(guitest::WaitFor([grid] { return grid->Focused(); }));
        grid->SetSelectedIndex(1);
        guitest::Type(typed, grid);
        ASSERT_TRUE(grid->EditorMode());
    }
    // The main window on screen, from which the dialog opens modally, and a calibration point of
    // 400 at the third row of the first signal.
    void OpenedFromTheMainWindow() {
        db->Exec("insert into kalibr (PultIndex, SignalName, AVal, FVal) values (1, 'TPST_1', 200, 400)");
        Application->FormCreated(dialog);
        FormMain->Show();
        guitest::ShowForm(FormMain);
    }
    // A click on a data cell of the grid (data column, data row from the top).
    static void ClickCell(TDBGridGx* grid, int column, int row) {
        const TRect r = grid->CellRect(grid->DataToRawColumn(column), grid->TopDataOffset() + row);
        guitest::Click(grid, TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    }

    TFormConfig* dialog = nullptr;
    std::vector<TForm*> screens;
};

TEST_F(FormConfigTest, ConstantsAreWrittenRowByRowAndAFailingApplyKeepsEveryChangePending) {
    Open();
    TClientDataSet* cds = dialog->ClientDataSetSetup;
    ASSERT_TRUE(cds->Active());
    ASSERT_EQ(cds->RecordCount(), 2);
    // The grid edits existing rows only, and the comment is not among them.
    EXPECT_EQ(dialog->DBGridGxConstList->AllowedOperations(), alopUpdateGx);
    EXPECT_TRUE(dialog->DBGridGxConstList->Columns()->Items(0)->ReadOnly());
    EXPECT_EQ(dialog->DBGridGxConstList->Columns()->Items(0)->FieldName(), "Comment");

    // A changed value reaches the table when its row is posted.
    ASSERT_TRUE(cds->Locate("ConstName", Variant("A_CONST"), {}));
    cds->Edit();
    cds->FieldByName("ConstVal")->SetAsFloat(7.25);
    cds->Post();
    Applied();
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='A_CONST'"), "7.25");
    EXPECT_EQ(cds->ChangeCount(), 0);

    // The row is gone meanwhile: the post reports it and the change stays pending.
    Meanwhile("delete from setup where ConstName='B_CONST'");
    ASSERT_TRUE(cds->Locate("ConstName", Variant("B_CONST"), {}));
    cds->Edit();
    cds->FieldByName("ConstVal")->SetAsFloat(9);
    {
        guitest::MessageBoxRecorder boxes;
        cds->Post();
        Applied();
        EXPECT_EQ(boxes.Count(), 1);
    }
    EXPECT_EQ(cds->ChangeCount(), 1);

    // Next change: the apply takes both, one fails, so neither is written.
    ASSERT_TRUE(cds->Locate("ConstName", Variant("A_CONST"), {}));
    cds->Edit();
    cds->FieldByName("ConstVal")->SetAsFloat(8);
    {
        guitest::MessageBoxRecorder boxes;
        cds->Post();
        Applied();
        EXPECT_EQ(boxes.Count(), 1);
    }
    EXPECT_EQ(cds->ChangeCount(), 2);
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='A_CONST'"), "7.25");

    // Another station's change of a value does not hide the row: it is still found by its key.
    cds->CancelUpdates();
    Meanwhile("update setup set ConstVal = 3 where ConstName='A_CONST'");
    ASSERT_TRUE(cds->Locate("ConstName", Variant("A_CONST"), {}));
    cds->Edit();
    cds->FieldByName("ConstVal")->SetAsFloat(4);
    cds->Post();
    Applied();
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='A_CONST'"), "4");
}

TEST_F(FormConfigTest, AValueTypedIntoTheConstantsGridReachesTheTableWhenTheRowIsLeft) {
    TDBGridGx* grid = dialog->DBGridGxConstList;
    TClientDataSet* cds = dialog->ClientDataSetSetup;
    // The value: typed into the cell (typing opens the editor; F2 is the main window's key while the
    // dialog is not modal), written when the row is left.
    ASSERT_NO_FATAL_FAILURE(StartTypingConstant("A_CONST", "1"));
    guitest::Type("2,5", grid->InplaceEditor());
    guitest::Key(VK_DOWN, 0, grid->InplaceEditor());
    Applied();
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='A_CONST'"), "12.5");
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->RecordCount(), 2) << "no row is added at the end";
    dialog->Hide();
    Application->FormDestroyed(dialog);
}

// While a grid's changes are on their way to the database its rows cannot change, so a character typed
// into a cell meanwhile cannot be taken. It is refused on the spot with a word: dropped unseen, the rest of
// a value typed as the save came back went in without it ("12,5" stored as "2,5").
TEST_F(FormConfigTest, ACharacterTypedWhileTheGridsChangesAreSavedIsRefusedWithAMessage) {
    const struct {
        const char* grid;
        TTabSheet* TFormConfig::*page;
        TDBGridGx* TFormConfig::*dbgrid;
        TClientDataSet* TFormConfig::*data;
        const char* key;  // the rows typed into: the first, then the one below it
        Variant first, second;
        bool savedByButton;  // "Сохранить" sends the changes, else leaving the row does
        const char* stored;  // the value of the second row in the table
    } cases[] = {
        {"constants", &TFormConfig::TabSheetConstEditor, &TFormConfig::DBGridGxConstList,
         &TFormConfig::ClientDataSetSetup, "ConstName", Variant("A_CONST"), Variant("B_CONST"), false,
         "select ConstVal from setup where ConstName='B_CONST'"},
        {"calibration", &TFormConfig::TabSheetKalibrEdits, &TFormConfig::DBGridGxKalibr,
         &TFormConfig::ClientDataSetKalibr, "AVal", Variant(0.0), Variant(100.0), true,
         "select FVal from kalibr where PultIndex=1 and SignalName='TPST_1' and AVal=100"},
    };
    Application->FormCreated(dialog);
    dialog->Show();
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid);
        TDBGridGx* grid = dialog->*c.dbgrid;
        TClientDataSet* cds = dialog->*c.data;
        dialog->PageControl1->SetActivePage(dialog->*c.page);
        guitest::ShowForm(dialog);
        ASSERT_TRUE(cds->Locate(c.key, c.first, {}));
        grid->SetFocus();
        ASSERT_TRUE(guitest::WaitFor([grid] { return grid->Focused(); }));
        grid->SetSelectedIndex(1);
        guitest::Type("7", grid);
        ASSERT_TRUE(grid->EditorMode());
        guitest::MessageBoxRecorder boxes;
        {
            // The server is slow to answer the save.
            testlib::HeldThread held(FormMain->SQLConnection1);
            guitest::Key(VK_DOWN, 0, grid->InplaceEditor());
            if (c.savedByButton) dialog->ButSaveClick(dialog->ButSave);
            ASSERT_TRUE(cds->Applying());
            ASSERT_EQ(cds->FieldByName(c.key)->AsVariant(), c.second);
            guitest::Type("1", grid);
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_EQ(boxes.Last().Text,
                      "Изменения сохраняются в базе данных. Значение можно будет ввести, когда сохранение "
                      "закончится.");
            EXPECT_EQ(cds->State(), dsBrowse);
        }
        Applied();
        guitest::Settle();
        // Once the save is back, the value is typed whole.
        guitest::Type("1", grid);
        ASSERT_TRUE(grid->EditorMode());
        guitest::Type("2,5", grid->InplaceEditor());
        guitest::Key(VK_UP, 0, grid->InplaceEditor());
        if (c.savedByButton) dialog->ButSaveClick(dialog->ButSave);
        Applied();
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_EQ(Value(c.stored), "12.5");
    }
    dialog->Hide();
    Application->FormDestroyed(dialog);
}

// "Отменить" clicked while the calibration points are on their way to the database cannot stop them: it
// says so, rather than doing nothing without a word while the points it was meant to drop are stored.
TEST_F(FormConfigTest, CancelWhileThePointsAreSavedSaysTheyCannotBeCancelled) {
    Open();
    TClientDataSet* cds = dialog->ClientDataSetKalibr;
    dialog->TabSheetKalibrEditsShow(dialog->TabSheetKalibrEdits);
    ASSERT_TRUE(cds->Locate("AVal", Variant(100.0), {}));
    cds->Edit();
    cds->FieldByName("FVal")->SetAsFloat(55);
    cds->Post();
    guitest::MessageBoxRecorder boxes;
    {
        testlib::HeldThread held(FormMain->SQLConnection1);
        dialog->ButSaveClick(dialog->ButSave);
        ASSERT_TRUE(cds->Applying());
        dialog->ButCancelClick(dialog->ButCancel);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, "Изменения сохраняются в базе данных, и отменить их сейчас нельзя.");
    }
    Applied();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(Value("select FVal from kalibr where PultIndex=1 and AVal=100"), "55");
}

// The server is slow to send the rows, and the operator closes the dialog and opens it again before they
// have come. The rows asked for at the first opening fill the dialog and are not asked for again: read a
// second time they came as a refresh once the operator had begun typing a value, refused with a box
// ("Перед обновлением данных сохраните изменения") over the value being typed.
TEST_F(FormConfigTest, OpenedAgainWhileItsRowsAreOnTheirWayReadsThemOnce) {
    TClientDataSet* cds = dialog->ClientDataSetSetup;
    guitest::MessageBoxRecorder boxes;
    auto first = std::make_unique<testlib::HeldThread>(FormMain->SQLConnection1);
    dialog->FormShow(dialog);
    testlib::HeldThread second(FormMain->SQLConnection1);
    dialog->FormHide(dialog);
    dialog->FormShow(dialog);
    first->Release();
    ASSERT_TRUE(guitest::WaitFor([cds] { return cds->Active(); }));
    ASSERT_TRUE(cds->Locate("ConstName", Variant("B_CONST"), {}));
    cds->Edit();
    cds->FieldByName("ConstVal")->SetAsFloat(7);
    second.Release();
    Applied();
    for (const TMessageBoxRequest& box : boxes.Boxes()) ADD_FAILURE() << box.Text;
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(cds->FieldByName("ConstVal")->AsFloat(), 7);
    EXPECT_TRUE(dialog->ClientDataSetKalibr->Active());
    cds->Post();
    Applied();
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='B_CONST'"), "7");
}

// The rows are measured at each opening by walking them. A row the dialog was closed on while its
// value was being typed is not posted by that walk, so that value never reaches the table
// unconfirmed; and a walk that fails leaves the grid following its rows.
TEST_F(FormConfigTest, OpeningPostsNoRowLeftInEditAndAFailedWalkLeavesTheGridFollowingItsRows) {
    TClientDataSet* cds = dialog->ClientDataSetSetup;
    ASSERT_NO_FATAL_FAILURE(StartTypingConstant("B_CONST", "7"));
    // "Закрыть" clicked with the value typed: the grid hands it to the row as the keyboard leaves
    // it. Then the dialog closes and opens again.
    guitest::Click(dialog->ButClose);
    ASSERT_TRUE(guitest::WaitFor([cds] { return cds->Modified(); }));
    dialog->Hide();
    dialog->Show();
    Open();
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='B_CONST'"), "2.5");
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->FieldByName("ConstName")->AsString(), "B_CONST") << "the row it was left on";
    cds->Cancel();

    // A move refused while the rows are measured.
    cds->BeforeScroll = [](TDataSet*) { throw EDatabaseError("refused"); };
    EXPECT_THROW(Open(), EDatabaseError);
    EXPECT_FALSE(cds->ControlsDisabled());
    cds->BeforeScroll = nullptr;
    dialog->Hide();
    Application->FormDestroyed(dialog);
}

// The database is made outside the program, and a station's may lack one of the two tables: the page
// of the other one is filled all the same (its rows read, the calibration points filtered to the machine
// and signal shown), and the missing one is told once.
TEST_F(FormConfigTest, ATableTheDatabaseLacksLeavesTheOtherPageFilled) {
    const struct {
        const char* missing;
        TClientDataSet* TFormConfig::*there;
        TClientDataSet* TFormConfig::*away;
        int rows;  // of the table there, as its page shows them
    } cases[] = {
        {"setup", &TFormConfig::ClientDataSetKalibr, &TFormConfig::ClientDataSetSetup, 2},
        {"kalibr", &TFormConfig::ClientDataSetSetup, &TFormConfig::ClientDataSetKalibr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        dialog->Free();
        dialog = NewForm<TFormConfig>(nullptr);
        FormConfig = dialog;
        dialog->PageControl1->SetActivePage(dialog->TabSheetKalibrEdits);
        db->Exec(std::string("rename table ") + c.missing + " to away");
        guitest::MessageBoxRecorder boxes;
        Open();
        db->Exec(std::string("rename table away to ") + c.missing);
        ASSERT_TRUE((dialog->*c.there)->Active());
        EXPECT_FALSE((dialog->*c.away)->Active());
        EXPECT_EQ((dialog->*c.there)->RecordCount(), c.rows);
        EXPECT_EQ(dialog->ClientDataSetKalibr->Filtered(), dialog->ClientDataSetKalibr->Active());
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_GT(boxes.Last().Text.Pos(c.missing), 0) << boxes.Last().Text;
    }
}

// Without the constants' table the calibration points are edited and saved as ever: a point posted
// says nothing of constants, since there are none to write.
TEST_F(FormConfigTest, APointPostedWithoutTheConstantsTableTellsOfNoConstantsNotSaved) {
    dialog->PageControl1->SetActivePage(dialog->TabSheetKalibrEdits);
    db->Exec("rename table setup to away");
    {
        guitest::MessageBoxRecorder missing;
        Open();
    }
    db->Exec("rename table away to setup");
    ASSERT_FALSE(dialog->ClientDataSetSetup->Active());
    TClientDataSet* cds = dialog->ClientDataSetKalibr;
    ASSERT_TRUE(cds->Active());

    guitest::MessageBoxRecorder boxes;
    dialog->ButAddRecordClick(nullptr);
    cds->FieldByName("AVal")->SetAsFloat(30);
    cds->FieldByName("FVal")->SetAsFloat(3);
    cds->Post();
    Applied();
    for (const TMessageBoxRequest& box : boxes.Boxes()) ADD_FAILURE() << box.Text;
    EXPECT_EQ(cds->ChangeCount(), 1);
    dialog->ButSaveClick(nullptr);
    Applied();
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(Value("select FVal from kalibr where PultIndex=1 and SignalName='TPST_1' and AVal=30"), "3");
}

// The dialog as the operator has it: shown modally from the main window, values typed into the
// cells, and closed in each way the dialog can be closed. A value typed and never confirmed by
// leaving its row is dropped with the dialog: the next opening starts from what is stored, and
// moving to another row then writes nothing; the calibration points still wait for "Сохранить".
TEST_F(FormConfigTest, ClosingTheDialogDropsTheValueLeftInEditInEitherGrid) {
    OpenedFromTheMainWindow();
    struct Close {
        const char* how;
        std::function<void(TFormConfig*)> close;
    } closes[] = {
        {"\"Закрыть\"", [](TFormConfig* f) { guitest::Click(f->ButClose); }},
        // The button's click by code: the keyboard stays in the cell.
        {"ButClose", [](TFormConfig* f) { f->ButClose->Click(); }},
        // The keyboard on the page tabs: Escape goes to the cancel button.
        {"Escape", [](TFormConfig* f) {
             f->PageControl1->SetFocus();
             guitest::Key(VK_ESCAPE);
         }},
        {"the window's close", [](TFormConfig* f) { f->Widget()->close(); }},
    };
    struct Grid {
        const char* name;
        TTabSheet* page;
        TDBGridGx* grid;
        int column, row, otherRow;
        const char* stored;
    } grids[] = {
        {"constants", dialog->TabSheetConstEditor, dialog->DBGridGxConstList, 1, 0, 1,
         "select ConstVal from setup where ConstName='A_CONST'"},
        {"calibration", dialog->TabSheetKalibrEdits, dialog->DBGridGxKalibr, 1, 2, 1,
         "select FVal from kalibr where AVal=200"},
    };
    int typing = 770;
    for (const Grid& g : grids)
        for (const Close& c : closes) {
            SCOPED_TRACE(std::string(g.name) + ", " + c.how);
            const AnsiString value(++typing);
            dialog->PageControl1->SetActivePage(g.page);
            guitest::ModalDriver modal;
            bool typed = false;
            modal.Then([&](TCustomForm* f) {
                Shown();
                ClickCell(g.grid, g.column, g.row);
                guitest::Type(value);
                typed = g.grid->EditorMode() && g.grid->InplaceEditor()->Text() == value;
                c.close(dialog);
                if (f->ModalResult() == mrNone) f->SetModalResult(mrCancel);
            });
            FormMain->ActionShowConfig->Execute();
            ASSERT_EQ(modal.Shown(), 1);
            EXPECT_TRUE(typed);
            EXPECT_FALSE(dialog->Visible());
            // Opened again: the operator moves to another row, saves the calibration points and closes.
            modal.Then([&](TCustomForm*) {
                Shown();
                ClickCell(g.grid, g.column, g.otherRow);
                if (g.page == dialog->TabSheetKalibrEdits) guitest::Click(dialog->ButSave);
                guitest::Click(dialog->ButClose);
            });
            FormMain->ActionShowConfig->Execute();
            ASSERT_EQ(modal.Shown(), 2);
            Applied();
            EXPECT_NE(Value(g.stored), value.str());
            EXPECT_EQ(dialog->ClientDataSetSetup->ChangeCount(), 0);
            EXPECT_EQ(dialog->ClientDataSetKalibr->ChangeCount(), 0);
        }
    Application->FormDestroyed(dialog);
}

// "Отменить" clicked while a typed calibration value is still in its cell: the cell shows the
// stored value again at once, not only when the cursor moves.
TEST_F(FormConfigTest, CancelShowsTheStoredCalibrationValueInTheCellAtOnce) {
    OpenedFromTheMainWindow();
    TDBGridGx* grid = dialog->DBGridGxKalibr;
    dialog->PageControl1->SetActivePage(dialog->TabSheetKalibrEdits);
    AnsiString typed, shown, again;
    guitest::ModalDriver modal;
    modal.Then([&](TCustomForm* f) {
        Shown();
        ClickCell(grid, 1, 2);
        guitest::Type("444");
        typed = grid->InplaceEditor() ? grid->InplaceEditor()->Text() : AnsiString();
        guitest::Click(dialog->ButCancel);
        // What the cell shows: the editor over it while the editor is up, else the cell's own text.
        TInplaceEdit* editor = grid->InplaceEditor();
        shown = editor && editor->Visible() ? editor->Text() : grid->SelectedField()->Text();
        // Back in the grid, the cell's editor is up again with that value.
        grid->SetFocus();
        guitest::Settle();
        editor = grid->InplaceEditor();
        again = editor && editor->Visible() ? editor->Text() : AnsiString("no editor");
        f->SetModalResult(mrOk);
    });
    FormMain->ActionShowConfig->Execute();
    ASSERT_EQ(modal.Shown(), 1);
    EXPECT_EQ(typed, "444");
    EXPECT_EQ(dialog->ClientDataSetKalibr->FieldByName("FVal")->AsString(), "400");
    EXPECT_EQ(shown, "400");
    EXPECT_EQ(again, "400");
    Application->FormDestroyed(dialog);
}

// "Отменить" reads the points anew on the general connection's thread. A point the operator begins in
// the grid while they are on their way (a value typed over one, a point added) is newer than they are:
// their arrival neither posts it nor refuses it for a value not typed yet; the reading is refused as with
// changes pending, and the point stays in the grid as typed, unconfirmed.
TEST_F(FormConfigTest, APointBegunWhileCancelReadsThePointsAnewStaysAsTyped) {
    OpenedFromTheMainWindow();
    TDBGridGx* grid = dialog->DBGridGxKalibr;
    TClientDataSet* cds = dialog->ClientDataSetKalibr;
    dialog->PageControl1->SetActivePage(dialog->TabSheetKalibrEdits);
    const struct {
        const char* what;
        std::function<void()> type;
        TDataSetState state;
    } cases[] = {
        {"a value over a point", [&] {
             ClickCell(grid, 1, 2);
             guitest::Type("444");
         }, dsEdit},
        {"a point added", [&] {
             guitest::Click(dialog->ButAddRecord);
             grid->SetFocus();
             guitest::Type("444");
         }, dsInsert},
    };
    guitest::ModalDriver modal;
    modal.Then([&](TCustomForm* f) {
        Shown();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            guitest::MessageBoxRecorder boxes;
            {
                testlib::HeldThread held(FormMain->SQLConnection1);
                guitest::Click(dialog->ButCancel);
                grid->SetFocus();
                c.type();
            }
            Shown();
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_NE(boxes.Last().Text.Pos("Перед обновлением данных сохраните изменения"), 0) << boxes.Last().Text.str();
            EXPECT_EQ(cds->State(), c.state);
            EXPECT_EQ(cds->ChangeCount(), 0);
            EXPECT_EQ(grid->InplaceEditor() ? grid->InplaceEditor()->Text() : AnsiString(), "444");
            // The operator leaves it unconfirmed.
            cds->Cancel();
        }
        f->SetModalResult(mrOk);
    });
    FormMain->ActionShowConfig->Execute();
    ASSERT_EQ(modal.Shown(), 1);
    EXPECT_EQ(Value("select count(*) from kalibr"), "5");
    EXPECT_EQ(Value("select FVal from kalibr where PultIndex=1 and AVal=200"), "400");
    Application->FormDestroyed(dialog);
}

TEST_F(FormConfigTest, CalibrationRowsStayPendingUntilSavedAndCancelReloads) {
    Open();
    TClientDataSet* cds = dialog->ClientDataSetKalibr;
    // Both lists start on their first items, so the page filters from the start.
    dialog->TabSheetKalibrEditsShow(dialog->TabSheetKalibrEdits);
    EXPECT_EQ(dialog->ComboBoxPultIndex->Text(), "крупного класса");
    EXPECT_EQ(dialog->ComboBoxSignalName->Text(), "TPST_1");
    EXPECT_EQ(cds->Filter(), "PultIndex=1 and SignalName='TPST_1'");
    EXPECT_EQ(cds->RecordCount(), 2);

    // The fine-class machine's "TS_3 " keeps its trailing blank.
    dialog->ComboBoxPultIndex->SetItemIndex(1);
    dialog->ComboBoxSignalName->SetItemIndex(12);
    dialog->OnKalibrSelect(dialog->ComboBoxSignalName);
    EXPECT_EQ(dialog->PultIndex(), 2);
    EXPECT_EQ(cds->Filter(), "PultIndex=2 and SignalName='TS_3 '");
    ASSERT_EQ(cds->RecordCount(), 1);
    EXPECT_EQ(cds->FieldByName("AVal")->AsFloat(), 10);

    // Added and posted, the row waits for "Сохранить", also across closing and reopening.
    dialog->ButAddRecordClick(nullptr);
    EXPECT_EQ(cds->FieldByName("PultIndex")->AsInteger(), 2);
    EXPECT_EQ(cds->FieldByName("SignalName")->AsString(), "TS_3 ");
    cds->FieldByName("AVal")->SetAsFloat(30);
    cds->FieldByName("FVal")->SetAsFloat(3);
    // Whatever the row was given, the post stamps the selected machine and signal again.
    cds->FieldByName("PultIndex")->SetAsInteger(1);
    cds->FieldByName("SignalName")->SetAsString("TIN");
    cds->Post();
    EXPECT_EQ(cds->FieldByName("PultIndex")->AsInteger(), 2);
    EXPECT_EQ(cds->FieldByName("SignalName")->AsString(), "TS_3 ");
    EXPECT_EQ(db->Count("kalibr"), 4);
    dialog->FormHide(dialog);
    Open();
    EXPECT_EQ(cds->ChangeCount(), 1);
    dialog->ButSaveClick(nullptr);
    Applied();
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(Value("select concat('[', SignalName, ']') from kalibr where PultIndex=2 and AVal=30"), "[TS_3 ]");

    // "Отменить" drops what is pending and shows the table again.
    dialog->ButAddRecordClick(nullptr);
    cds->FieldByName("AVal")->SetAsFloat(40);
    cds->FieldByName("FVal")->SetAsFloat(4);
    cds->Post();
    Meanwhile("insert into kalibr values (2, 'TS_3 ', 50, 5)");
    dialog->ButCancelClick(nullptr);
    Applied();
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->RecordCount(), 3);  // 10, 30 and the other station's 50
    EXPECT_FALSE(cds->Locate("AVal", Variant(40.0), {}));

    // A save that fails on a row deleted meanwhile writes nothing and keeps every change.
    ASSERT_TRUE(cds->Locate("AVal", Variant(10.0), {}));
    cds->Edit();
    cds->FieldByName("FVal")->SetAsFloat(11);
    cds->Post();
    Applied();
    ASSERT_TRUE(cds->Locate("AVal", Variant(30.0), {}));
    dialog->ButDelRecordClick(nullptr);
    Meanwhile("delete from kalibr where PultIndex=2 and AVal=30");
    {
        guitest::MessageBoxRecorder boxes;
        dialog->ButSaveClick(nullptr);
        Applied();
        EXPECT_EQ(boxes.Count(), 1);
    }
    EXPECT_EQ(cds->ChangeCount(), 2);
    EXPECT_EQ(Value("select FVal from kalibr where PultIndex=2 and AVal=10"), "1");
}

// A calibration point left in edit belongs to the machine and signal it was typed for: choosing another
// in the lists posts it under its own, not under the one chosen; a point the post refuses stays in edit,
// and the lists go back to its signal.
TEST_F(FormConfigTest, APointLeftInEditIsPostedUnderItsOwnSignalWhenAnotherIsChosen) {
    Open();
    TClientDataSet* cds = dialog->ClientDataSetKalibr;
    dialog->TabSheetKalibrEditsShow(dialog->TabSheetKalibrEdits);
    struct Case {
        const char* name;
        std::function<void()> leave;  // the point left in edit
        TComboBox* list;
        int chosen;
        const char* posted;  // the point as the table then holds it
    } cases[] = {
        {"a value changed, another signal chosen",
         [cds] {
             ASSERT_TRUE(cds->Locate("AVal", Variant(100.0), {}));
             cds->Edit();
             cds->FieldByName("FVal")->SetAsFloat(77);
         },
         dialog->ComboBoxSignalName, 1, "1/TPST_1/100=77"},
        {"a point added, the other machine chosen",
         [this, cds] {
             dialog->ButAddRecordClick(nullptr);
             cds->FieldByName("AVal")->SetAsFloat(300);
             cds->FieldByName("FVal")->SetAsFloat(30);
         },
         dialog->ComboBoxPultIndex, 1, "1/TPST_1/300=30"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dialog->ComboBoxPultIndex->SetItemIndex(0);
        dialog->ComboBoxSignalName->SetItemIndex(0);
        dialog->OnKalibrSelect(nullptr);
        k.leave();
        if (HasFatalFailure()) return;
        k.list->SetItemIndex(k.chosen);
        dialog->OnKalibrSelect(k.list);
        EXPECT_EQ(cds->State(), dsBrowse);
        EXPECT_EQ(cds->Filter(), dialog->ComboBoxPultIndex->ItemIndex() == 0 ? "PultIndex=1 and SignalName='TPST_2'"
                                                                            : "PultIndex=2 and SignalName='TPST_1'");
        dialog->ButSaveClick(nullptr);
        Applied();
        EXPECT_EQ(cds->ChangeCount(), 0);
        const auto dot = [this](const std::string& where) {
            return Value("select concat(PultIndex, '/', SignalName, '/', AVal, '=', FVal) from kalibr where " + where);
        };
        const std::string aval = std::string(k.posted).substr(9, 3);
        EXPECT_EQ(dot("AVal=" + aval), k.posted);
    }

    // A point the post refuses (no hardware value) stays in edit under its signal.
    dialog->ComboBoxPultIndex->SetItemIndex(0);
    dialog->ComboBoxSignalName->SetItemIndex(0);
    dialog->OnKalibrSelect(nullptr);
    dialog->ButAddRecordClick(nullptr);
    cds->FieldByName("FVal")->SetAsFloat(5);
    dialog->ComboBoxSignalName->SetItemIndex(2);
    EXPECT_THROW(dialog->OnKalibrSelect(dialog->ComboBoxSignalName), EDatabaseError);
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(dialog->ComboBoxSignalName->Text(), "TPST_1");
    EXPECT_EQ(cds->Filter(), "PultIndex=1 and SignalName='TPST_1'");
    cds->Cancel();
}

// A server and user name as the station's file keeps them in quotes (blanks at their ends) are the file's
// own: the page takes them unchanged without a word, since the exit's save keeps their lines.
TEST_F(FormConfigTest, TheFilesOwnQuotedLoginIsTakenUnchanged) {
    FormMain->HostName = " db-host ";
    FormMain->UserName = " op ";
    ShutdownOnExit = true;
    Open();
    dialog->CheckBoxShutdownOnExit->SetChecked(false);
    guitest::MessageBoxRecorder boxes;
    dialog->ButSaveGeneralPageClick(nullptr);
    EXPECT_EQ(boxes.Count(), 0) << boxes.Last().Text.str();
    EXPECT_EQ(FormMain->HostName, " db-host ");
    EXPECT_EQ(FormMain->UserName, " op ");
    EXPECT_FALSE(ShutdownOnExit);
}

TEST_F(FormConfigTest, GeneralPageAndTheLoginTest) {
    FormMain->HostName = "db-host";
    FormMain->UserName = "operator";
    FormMain->Password = "kept";
    FormMain->SavePassword = false;
    ShutdownOnExit = true;
    Open();
    EXPECT_EQ(dialog->EditMySQL_Host->Text(), "db-host");
    EXPECT_EQ(dialog->EditMySQL_Login->Text(), "operator");
    EXPECT_EQ(dialog->EditMySQL_Password->Text(), "");  // never filled from the main window
    EXPECT_FALSE(dialog->EditMySQL_Password->Enabled());
    EXPECT_TRUE(dialog->CheckBoxShutdownOnExit->Checked());

    // Unticked, "Принять настройки" takes everything but the password.
    dialog->EditMySQL_Host->SetText("new-host");
    dialog->EditMySQL_Password->SetText("typed");
    dialog->CheckBoxShutdownOnExit->SetChecked(false);
    dialog->ButSaveGeneralPageClick(nullptr);
    EXPECT_EQ(FormMain->HostName, "new-host");
    EXPECT_EQ(FormMain->Password, "kept");
    EXPECT_FALSE(ShutdownOnExit);
    dialog->CheckBoxSavePassword->SetChecked(true);
    EXPECT_TRUE(dialog->EditMySQL_Password->Enabled());
    dialog->ButSaveGeneralPageClick(nullptr);
    EXPECT_EQ(FormMain->Password, "typed");
    EXPECT_TRUE(FormMain->SavePassword);

    // A server or user name the station's file could not keep as typed is refused, with the reason,
    // and nothing of the page is taken: the exit's save can never fail on it.
    struct Refused {
        TEdit* edit;
        const char* text;
        const char* box;
    } refused[] = {
        {dialog->EditMySQL_Host, "new-host\n[main]\nFirstChangeStart=23",
         "Адрес сервера содержит перевод строки или другой управляющий знак, а такой текст не сохранится в файле "
         "настроек."},
        {dialog->EditMySQL_Login, "\"chief\"",
         "Имя пользователя начинается и кончается кавычкой, а такой текст не сохранится в файле настроек."},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.text);
        dialog->EditMySQL_Host->SetText("other-host");
        dialog->EditMySQL_Login->SetText("other");
        r.edit->SetText(r.text);
        dialog->CheckBoxShutdownOnExit->SetChecked(true);
        guitest::MessageBoxRecorder boxes;
        dialog->ButSaveGeneralPageClick(nullptr);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, r.box);
        EXPECT_EQ(FormMain->HostName, "new-host");
        EXPECT_EQ(FormMain->UserName, "operator");
        EXPECT_FALSE(ShutdownOnExit);
    }

    // The login test: the page's values on the dialog's own connection; the main one stays open. A
    // failure says why, in the server's words.
    const testdb::Coordinates c = testdb::Coords();
    struct Case {
        std::string password;
        const char* text;
        const char* caption;
        UINT icon;
    } cases[] = {
        {c.password, "Подключение к серверу успешно установлено.", "Тест подключения", MB_ICONINFORMATION},
        {c.password + "-wrong", "Не удалось подключиться к MySQL серверу.\nAccess denied for user", "Ошибка",
         MB_ICONERROR},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        guitest::MessageBoxRecorder boxes;
        dialog->EditMySQL_Host->SetText(testdb::HostWithPort().c_str());
        dialog->EditMySQL_Login->SetText(c.user.c_str());
        dialog->EditMySQL_Password->SetText(k.password.c_str());
        dialog->ButMySQL_TestClick(nullptr);
        // The test connects on the dialog connection's own thread; its outcome is shown when it comes.
        ASSERT_TRUE(testlib::WaitUntil([&] {
            Application->ProcessMessages();
            return boxes.Count() > 0 && !dialog->SQLConnectionTest->Busy();
        }));
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text.Pos(k.text), 1) << boxes.Last().Text;
        EXPECT_EQ(boxes.Last().Caption, k.caption);
        EXPECT_EQ(boxes.Last().Flags & MB_ICONMASK, k.icon);
        EXPECT_FALSE(dialog->SQLConnectionTest->Connected());
        EXPECT_TRUE(FormMain->SQLConnection1->Connected());
    }
}

TEST_F(FormConfigTest, ColourFieldsWriteTheArrayEntryTheirTagNames) {
    dialog->TabSheetColorsShow(dialog->TabSheetColors);
    for (int i = 0; i < 16; ++i) {
        TOutField* f = dialog->ColorField(i);
        const int group = i / 2;
        const bool stopped = i % 2 == 1;
        SCOPED_TRACE(f->Name().str());
        EXPECT_EQ(f->Tag(), 10 * (group + 1) + (stopped ? 1 : 0));
        EXPECT_EQ(f->Brush()->Color(), stopped ? FormMain->OffColors[group] : FormMain->OnColors[group]);
    }
    struct Case {
        TOutField* field;
        TColor* entry;
    } cases[] = {
        {dialog->OutFieldR0, &FormMain->OffColors[4]},  // tag 51: water, stopped
        {dialog->OutFieldK1, &FormMain->OnColors[0]},   // tag 10: concentrate, running
        {dialog->OutFieldE0, &FormMain->OffColors[7]},  // tag 81: hydrosizer feed, stopped
    };
    TColor next = 0x123456;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.field->Name().str());
        guitest::DialogDriver dialogs;
        dialogs.Accept([next](TCommonDialog* d) { static_cast<TColorDialog*>(d)->SetColor(next); });
        dialog->OutFieldK1Click(k.field);
        EXPECT_EQ(*k.entry, next);
        EXPECT_EQ(k.field->Brush()->Color(), next);
        // A cancelled dialog changes nothing.
        dialogs.Cancel();
        dialog->OutFieldK1Click(k.field);
        EXPECT_EQ(*k.entry, next);
        next += 0x010101;
    }
}

// At the dialog's own size, with the plant's longest constant descriptions: the two colour columns'
// headings show every word whole above their fields; the constants' titles are whole, and each
// description fits its cell (in as many lines as the row has), the columns inside the grid.
TEST_F(FormConfigTest, EveryHeadingAndDescriptionIsReadableAtTheDialogsSize) {
    db->Exec("insert into setup (ConstName, ConstVal, Comment) values "
             "('GS_RV2_MAX', 100, 'Максимальный объемный расход концентрата гидросайзера, м3/ч'), "
             "('PU_KKP_MAX', 125, 'Максимальная частота колебаний отсадочной машины, колеб./мин'), "
             "('PUF_LONG', 1, 'Описание длиннее двух строк столбца: коэффициент пересчёта показаний расходомера "
             "исходной пульпы флотации в объёмный расход при плотности пульпы выше расчётной, м3/ч')");
    dialog->Show();
    guitest::Settle();

    dialog->PageControl1->SetActivePage(dialog->TabSheetColors);
    guitest::Settle();
    for (const char* name : {"LabelRunning", "LabelStopped"}) {
        SCOPED_TRACE(name);
        auto* l = dynamic_cast<TLabel*>(dialog->FindComponent(name));
        ASSERT_NE(l, nullptr);
        const TRect wrapped = CalcTextRect(l->Font(), l->Caption(), TRect(0, 0, l->Width(), 0), DT_WORDBREAK);
        EXPECT_LE(wrapped.Height(), l->Height());
        for (const AnsiString& word : {AnsiString("активном"), AnsiString("выключено"), AnsiString("режиме")})
            EXPECT_LE(CalcTextRect(l->Font(), word, TRect(0, 0, 0, 0), 0).Width(), l->Width()) << word.str();
        // Above the first colour field, not over it.
        EXPECT_LE(l->Top() + l->Height(), dialog->OutFieldK1->Top());
    }

    dialog->PageControl1->SetActivePage(dialog->TabSheetConstEditor);
    guitest::Settle();
    TDBGridGx* grid = dialog->DBGridGxConstList;
    TColumnGx* comment = grid->Columns()->Items(0);
    TColumnGx* value = grid->Columns()->Items(1);
    TClientDataSet* cds = dialog->ClientDataSetSetup;
    ASSERT_EQ(cds->RecordCount(), 5);
    // The titles whole above the rows.
    for (TColumnGx* c : {comment, value})
        EXPECT_LE(CalcTextRect(c->Title()->Font(), c->Title()->Caption(), TRect(0, 0, c->Width() - 4, 0), DT_WORDBREAK)
                      .Height(),
                  grid->RowHeights(0))
            << c->FieldName().str();
    for (cds->First(); !cds->Eof(); cds->Next()) {
        const AnsiString text = cds->FieldByName("Comment")->AsString();
        const TRect wrapped = CalcTextRect(comment->Font(), text, TRect(0, 0, comment->Width() - 4, 0), DT_WORDBREAK);
        EXPECT_LE(wrapped.Width(), comment->Width() - 4) << text.str();
        // The cell draws its text 2 px below its top and keeps 1 px below it: the row holds every line.
        EXPECT_LE(wrapped.Height(), grid->DefaultRowHeight() - 3) << text.str();
    }
    EXPECT_LE(grid->CellRect(grid->ColCount() - 1, 0).Right, grid->ClientWidth()) << value->Width();
    dialog->Hide();
}

// The constants' title row at the dialog's own size, the dialog opened from the main window and the page
// reached by the keyboard, as the operator does: each caption centred over its column, the row as high as
// the longest caption needs (one line while every caption fits its column, as the plant's do), and under
// it as many rows as the grid has room for. A caption longer than its column takes the lines it needs,
// still centred.
TEST_F(FormConfigTest, TheConstantsTitlesAreCentredAndAsHighAsTheirCaptionsNeed) {
    std::string rows;
    for (int i = 0; i < 14; ++i)
        rows += std::string(rows.empty() ? "" : ", ") + "('C_" + std::to_string(i) + "', " + std::to_string(i) +
                ", 'Константа " + std::to_string(i) + "')";
    db->Exec("insert into setup (ConstName, ConstVal, Comment) values " + rows);
    OpenedFromTheMainWindow();
    TDBGridGx* grid = dialog->DBGridGxConstList;
    dialog->PageControl1->SetActivePage(dialog->TabSheetGeneral);

    // What the longest caption needs, wrapped within its column as the title cell wraps it, and a line.
    auto need = [grid](int& line) {
        int most = 0;
        line = 0;
        for (int i = 0; i < grid->Columns()->Count(); ++i) {
            TColumnGx* c = grid->Columns()->Items(i);
            line = std::max(line, CalcTextRect(c->Title()->Font(), "Wg", TRect(0, 0, 0, 0), 0).Height());
            most = std::max(most, CalcTextRect(c->Title()->Font(), c->Title()->Caption(),
                                               TRect(0, 0, c->Width() - 4, 0), DT_WORDBREAK | DT_NOPREFIX)
                                      .Height());
        }
        return most;
    };
    // The title row, its captions as painted and the rows under it.
    auto check = [&] {
        int line = 0;
        const int most = need(line);
        const int title = grid->RowHeights(0);
        EXPECT_GE(title, most) << "the captions whole";
        EXPECT_LT(title, most + line) << "no line more than the captions need";
        const QImage picture = guitest::Grab(grid);
        for (int i = 0; i < grid->Columns()->Count(); ++i) {
            TColumnGx* c = grid->Columns()->Items(i);
            SCOPED_TRACE(c->FieldName().str());
            const TRect cell = grid->CellRect(grid->DataToRawColumn(i), 0);
            int left = cell.Right, right = cell.Left;
            for (int y = std::max(0, cell.Top); y < std::min(cell.Bottom, picture.height()); ++y)
                for (int x = std::max(0, cell.Left); x < std::min(cell.Right, picture.width()); ++x)
                    if (guitest::PixelOf(picture, x, y) == c->Title()->Font()->Color()) {
                        left = std::min(left, x);
                        right = std::max(right, x + 1);
                    }
            EXPECT_LT(left, right) << "no caption painted";
            EXPECT_NEAR((left + right) / 2.0, (cell.Left + cell.Right) / 2.0, 4.0)
                << "text from " << left << " to " << right << " in a cell from " << cell.Left << " to " << cell.Right;
        }
        // The rows fill what the title row leaves: the next one would not fit.
        const int shown = grid->VisibleDataRowCount();
        EXPECT_LT(shown, dialog->ClientDataSetSetup->RecordCount()) << "more rows than the grid's room";
        const TRect last = grid->CellRect(1, grid->TopRow() + shown - 1);
        EXPECT_LE(last.Bottom, grid->ClientHeight());
        EXPECT_LT(grid->ClientHeight() - last.Bottom, grid->DefaultRowHeight() + grid->GridLineWidth())
            << shown << " rows of " << grid->DefaultRowHeight() << " px under a title row of " << title << " px";
        return most / line;
    };

    bool reached = false;
    int linesAsBuilt = 0, linesLonger = 0;
    guitest::ModalDriver modal;
    modal.Then([&](TCustomForm* f) {
        Shown();
        // The dialog opens with the keyboard in its page tabs; Ctrl+Tab goes to "Константы".
        guitest::Key(VK_TAB, ssCtrl);
        guitest::Settle();
        reached = dialog->PageControl1->ActivePage() == dialog->TabSheetConstEditor;
        if (reached) {
            {
                SCOPED_TRACE("as built");
                linesAsBuilt = check();
            }
            SCOPED_TRACE("a caption longer than its column");
            grid->Columns()->Items(1)->Title()->SetCaption("Значение константы в единицах её измерения");
            guitest::Settle();
            linesLonger = check();
        }
        f->SetModalResult(mrCancel);
    });
    FormMain->ActionShowConfig->Execute();
    ASSERT_EQ(modal.Shown(), 1);
    EXPECT_TRUE(reached);
    EXPECT_EQ(linesAsBuilt, 1) << "every caption fits its column on one line";
    EXPECT_GE(linesLonger, 2);
    Application->FormDestroyed(dialog);
}

TEST_F(FormConfigTest, EditModeReachesTheScreensThatRunAndSkipsTheOthers) {
    FormOutFieldEdit = NewForm<TFormOutFieldEdit>(nullptr);
    auto* mnemo = NewForm<TFormMnemo>(nullptr);
    auto* zola = NewForm<TFormGraphZola>(nullptr);
    auto* bed = NewForm<TFormGraph3Zoom>(nullptr, 1, AnsiString());
    auto* ts = NewForm<TFormGraphTS>(nullptr, 1, AnsiString());
    auto* air = NewForm<TFormGraphAir>(nullptr, 2, AnsiString());
    screens = {FormOutFieldEdit, mnemo, zola, bed, ts, air};
    FormMnemo = mnemo;
    FormGraphZola = zola;
    FormGraph3Zoom1 = bed;
    FormGraphTS_1 = ts;
    FormGraphAir_2 = air;
    ASSERT_EQ(FormGraphTS_2, nullptr);
    ASSERT_EQ(FormMnemoReach, nullptr);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        if (on) dialog->ButColorConfigOnClick(nullptr);
        else dialog->ButColorConfigOffClick(nullptr);
        EXPECT_EQ(WidgetEditMode, on);
        // The graph screens' labels open the font dialog and their charts the scale dialog.
        EXPECT_EQ(zola->Label2->OnClick.Assigned(), on);
        EXPECT_EQ(zola->Graph->OnMouseDown.Assigned(), on);
        EXPECT_EQ(bed->LabelLegend11->OnClick.Assigned(), on);
        EXPECT_EQ(ts->LabelTS_1->OnClick.Assigned(), on);
        EXPECT_EQ(air->LabelLegendTOUT->OnClick.Assigned(), on);
        // The flotation diagram's output field opens its property dialog instead of its set-point.
        guitest::ModalDriver modal;
        TCustomForm* shown = nullptr;
        modal.Then([&shown](TCustomForm* f) {
            shown = f;
            f->SetModalResult(mrCancel);
        });
        FormMain->ActionSetZRRS->OnExecute = nullptr;
        mnemo->OutFieldZRRS->Click();
        EXPECT_EQ(shown, on ? static_cast<TCustomForm*>(FormOutFieldEdit) : nullptr);
    }
    FormMnemo = nullptr;
    FormGraphZola = nullptr;
    FormGraph3Zoom1 = nullptr;
    FormGraphTS_1 = nullptr;
    FormGraphAir_2 = nullptr;
}

TEST_F(FormConfigTest, CtrlAltCOpensTheDialogWhoseEditModeThenReachesTheFlotationDiagram) {
    Application->FormCreated(dialog);
    FormArrowEdit = NewForm<TFormArrowEdit>(nullptr);
    auto* mnemo = NewForm<TFormMnemo>(nullptr);
    screens = {FormArrowEdit, mnemo};
    FormMnemo = mnemo;
    guitest::ModalDriver modal;
    TCustomForm* shown = nullptr;
    modal.Then([&shown](TCustomForm* f) {
        shown = f;
        // "Включить", then "Закрыть".
        static_cast<TFormConfig*>(f)->ButColorConfigOn->Click();
        static_cast<TFormConfig*>(f)->ButClose->Click();
    });
    FormMain->Show();
    guitest::ShowForm(FormMain);
    guitest::Key('C', ssCtrl | ssAlt, FormMain);
    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_EQ(shown, dialog);
    EXPECT_EQ(dialog->ModalResult(), mrOk);
    EXPECT_TRUE(WidgetEditMode);

    TCustomForm* edited = nullptr;
    modal.Then([&edited](TCustomForm* f) {
        edited = f;
        f->SetModalResult(mrCancel);
    });
    static_cast<TControl*>(mnemo->FindComponent("ArrowFeed"))->Click();
    EXPECT_EQ(edited, FormArrowEdit);
    FormMnemo = nullptr;
    Application->FormDestroyed(dialog);
}

}  // namespace
