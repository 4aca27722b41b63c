// The main window's dialogs as an operator opens them from the menu: each opens with the keyboard in
// one of its controls, so Ctrl+Tab turns its pages at once, and Escape closes those that close on it
// the way their close button does, unless a grid inside has something to undo with it.
#include "app/Main.h"

#include "AppTestSupport.h"

#include "app/FormConfig.h"
#include "gui/WinApi.h"
#include "links/FormPUF_Link.h"
#include "links/FormTarControl.h"
#include "links/FormV120_Link.h"
#include "screens/tables/PuState.h"
#include "testlib/TestDb.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class DialogKeysTest : public apptest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        form->OnShow = nullptr;
        guitest::ShowForm(form);
        FormConfig = NewForm<TFormConfig>(nullptr);
        FormPu1State = new TFormPuState(nullptr, 1);
        FormPu2State = new TFormPuState(nullptr, 2);
        FormPUF_Link = NewForm<TFormPUF_Link>(nullptr);
        FormV120_Link = NewForm<TFormV120_Link>(nullptr);
        FormTarControl = NewForm<TFormTarControl>(nullptr);
    }
    void TearDown() override {
        for (TForm* f : std::initializer_list<TForm*>{FormTarControl, FormV120_Link, FormPUF_Link, FormPu2State,
                                                      FormPu1State, FormConfig})
            if (f) f->Free();
        FrameTest::TearDown();
    }
};

TEST_F(DialogKeysTest, EachDialogOpensWithTheKeyboardInItsControls) {
    struct Case {
        const char* name;
        TAction* TFormMain::*action;
        std::function<TForm*()> dialog;
        std::function<TPageControl*()> pages;
        TModalResult afterEscape;  // the close button's result, or none for a window Escape leaves open
    } cases[] = {
        {"settings", &TFormMain::ActionShowConfig, [] { return FormConfig; }, [] { return FormConfig->PageControl1; }, mrOk},
        {"machine 1", &TFormMain::ActionShowDriver1, [] { return FormPu1State; }, [] { return FormPu1State->PageControl1; }, mrNone},
        {"machine 2", &TFormMain::ActionShowDriver2, [] { return FormPu2State; }, [] { return FormPu2State->PageControl1; }, mrNone},
        {"flotation console", &TFormMain::ActionShowPUFDriver, [] { return FormPUF_Link; },
         [] { return FormPUF_Link->PageControl1; }, mrOk},
        {"Vision console", &TFormMain::ActionShowDriverV120, [] { return FormV120_Link; },
         [] { return FormV120_Link->PageControl1; }, mrOk},
        {"tare 386-2", &TFormMain::ActionTarControl386, [] { return FormTarControl; },
         [] { return FormTarControl->PageControl1; }, mrCancel},
        {"tare 401", &TFormMain::ActionTarControl401, [] { return FormTarControl; },
         [] { return FormTarControl->PageControl1; }, mrCancel},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TForm* dialog = k.dialog();
        TPageControl* pages = k.pages();
        pages->SetActivePageIndex(0);
        bool focusInside = false;
        int pageAfterCtrlTab = -1;
        TModalResult afterEscape = mrNone;
        guitest::ModalDriver modal;
        modal.Then([&](TCustomForm* f) {
            guitest::Settle();
            TWinControl* focused = GetFocus();
            focusInside = focused && f->ContainsControl(focused);
            // Typed as the operator types: to whatever has the keyboard.
            guitest::Key(VK_TAB, ssCtrl);
            pageAfterCtrlTab = pages->ActivePageIndex();
            guitest::Key(VK_ESCAPE);
            afterEscape = f->ModalResult();
            if (f->ModalResult() == mrNone) f->SetModalResult(mrCancel);
        });
        (form->*(k.action))->Execute();
        EXPECT_EQ(modal.Shown(), 1);
        EXPECT_TRUE(focusInside);
        EXPECT_EQ(pageAfterCtrlTab, 1);
        EXPECT_EQ(afterEscape, k.afterEscape);
        EXPECT_FALSE(dialog->Visible());
    }
}

// The settings dialog over the database: Escape in a cell of the constants gives the cell its stored
// value back and leaves the dialog open; only the next Escape, with nothing left to undo, reaches
// "Закрыть". Nothing typed and undone reaches the table, at this opening or the next.
TEST_F(DialogKeysTest, EscapeInACellUndoesTheCellBeforeItReachesTheCancelButton) {
    REQUIRE_TEST_DB();
    testdb::ScratchDatabase db;
    db.Exec("insert into setup (ConstName, ConstVal, Comment) values ('A_CONST', 1.5, 'Первая'), "
            "('B_CONST', 2.5, 'Вторая')");
    testlib::ConnectToScratch(form, db, form->SQLConnection1);
    ASSERT_TRUE(testlib::OpenConnection(form->SQLConnection1));
    TDBGridGx* grid = FormConfig->DBGridGxConstList;
    TClientDataSet* cds = FormConfig->ClientDataSetSetup;
    FormConfig->PageControl1->SetActivePageIndex(0);

    bool typedIntoEditor = false;
    TModalResult afterFirst = mrNone, afterSecond = mrNone;
    bool editorAfterFirst = true;
    AnsiString cellAfterFirst, stored;
    guitest::ModalDriver modal;
    modal.Then([&](TCustomForm* f) {
        // The rows come on the general connection's thread.
        testlib::WaitForStatements();
        guitest::Settle();
        // "Константы", into the grid, onto the value of the first constant, and a value typed.
        guitest::Key(VK_TAB, ssCtrl);
        guitest::Key(VK_TAB);
        guitest::Key(VK_RIGHT);
        guitest::Type("9");
        typedIntoEditor = grid->EditorMode() && grid->InplaceEditor() && grid->InplaceEditor()->Text() == "9";
        stored = cds->FieldByName("ConstVal")->Text();
        guitest::Key(VK_ESCAPE);
        afterFirst = f->ModalResult();
        editorAfterFirst = grid->EditorMode();
        if (grid->InplaceEditor()) cellAfterFirst = grid->InplaceEditor()->Text();
        guitest::Key(VK_ESCAPE);
        afterSecond = f->ModalResult();
        if (f->ModalResult() == mrNone) f->SetModalResult(mrCancel);
    });
    form->ActionShowConfig->Execute();
    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_TRUE(typedIntoEditor);
    EXPECT_EQ(afterFirst, mrNone) << "the first Escape is the cell's";
    EXPECT_FALSE(editorAfterFirst);
    EXPECT_EQ(cellAfterFirst, stored);
    EXPECT_EQ(stored, FloatToStr(1.5));
    EXPECT_EQ(afterSecond, mrOk) << "the second one closes the dialog";

    modal.ThenClose(mrOk);
    form->ActionShowConfig->Execute();
    EXPECT_EQ(modal.Shown(), 2);
    EXPECT_EQ(db.Scalar("select ConstVal from setup where ConstName='A_CONST'").value_or("NULL"), "1.5");
    EXPECT_EQ(cds->ChangeCount(), 0);
    cds->Close();
    testlib::CloseConnection(form->SQLConnection1);
}

}  // namespace
