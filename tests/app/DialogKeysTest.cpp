// The main window's dialogs as an operator opens them from the menu: each opens with the keyboard in
// one of its controls, so Ctrl+Tab turns its pages at once, and Escape closes those that close on it
// the way their close button does.
#include "app/Main.h"

#include "AppTestSupport.h"

#include "app/FormConfig.h"
#include "gui/WinApi.h"
#include "links/FormPUF_Link.h"
#include "links/FormTarControl.h"
#include "links/FormV120_Link.h"
#include "screens/tables/PuState.h"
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

}  // namespace
