// The screens in the main window: each one's border carries the buttons its form's border icons name
// (none for a screen of the main window, which is left for another screen and never closed), and
// minimising one screen leaves the others maximised as they were.
#include "app/Main.h"

#include "AppTestSupport.h"

#include "screens/diagrams/Mnemo.h"
#include "screens/diagrams/MnemoGS.h"
#include "screens/diagrams/MnemoReach.h"
#include "screens/tables/LogView.h"
#include "testlib/gui/GuiHarness.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <vector>

namespace {

class ScreenBordersTest : public apptest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        form->OnShow = nullptr;
        form->SetBounds(0, 0, 1280, 1000);
        guitest::ShowForm(form);
    }
    void TearDown() override {
        for (auto it = screens.rbegin(); it != screens.rend(); ++it) (*it)->Free();
        FrameTest::TearDown();
    }
    std::vector<TForm*> screens;
};

Qt::WindowFlags Buttons(TForm* screen) {
    return screen->SubWindow()->windowFlags() &
           (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
}

TEST_F(ScreenBordersTest, ScreensCarryTheirFormsButtonsAndMinimisingOneLeavesTheOthers) {
    FormMnemoReach = NewForm<TFormMnemoReach>(form);
    FormMnemo = NewForm<TFormMnemo>(form);
    FormMnemoGS = NewForm<TFormMnemoGS>(form);
    FormLogView = NewForm<TFormLogView>(form);
    screens = {FormMnemoReach, FormMnemo, FormMnemoGS, FormLogView};
    for (TForm* s : screens) {
        SCOPED_TRACE(s->Name().str());
        form->ShowFormMaximized(s);
        guitest::Settle();
        ASSERT_NE(s->SubWindow(), nullptr);
        EXPECT_EQ(s->BorderIcons() & (biMinimize | biMaximize | biSystemMenu), (s == FormLogView ? TBorderIcons(biMinimize) : TBorderIcons(0)));
        EXPECT_EQ(Buttons(s), Qt::WindowFlags());
    }
    // A screen minimised (its form allows it): the screen it uncovers lies maximised over the others,
    // which stay behind it, as before.
    FormLogView->SetWindowState(wsMinimized);
    guitest::Settle();
    EXPECT_TRUE(FormLogView->SubWindow()->isMinimized());
    QMdiArea* area = form->MDIArea();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->activeSubWindow(), FormMnemoGS->SubWindow());
    EXPECT_EQ(FormMnemoGS->WindowState(), wsMaximized);
    EXPECT_EQ(FormMnemoGS->SubWindow()->geometry(), area->viewport()->rect());
    const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
    ASSERT_FALSE(stack.isEmpty());
    // Nothing but the minimised screen's icon lies over it.
    for (qsizetype i = stack.indexOf(FormMnemoGS->SubWindow()) + 1; i < stack.size(); ++i)
        EXPECT_TRUE(stack[i]->isMinimized() || !stack[i]->isVisible());
    // The screen keys bring each one back whole.
    for (TForm* s : {static_cast<TForm*>(FormMnemoReach), static_cast<TForm*>(FormMnemo)}) {
        SCOPED_TRACE(s->Name().str());
        form->ShowFormMaximized(s);
        guitest::Settle();
        EXPECT_TRUE(s->SubWindow()->isMaximized());
        EXPECT_EQ(area->activeSubWindow(), s->SubWindow());
    }
    FormMnemoReach = nullptr;
    FormMnemo = nullptr;
    FormMnemoGS = nullptr;
    FormLogView = nullptr;
}

}  // namespace
