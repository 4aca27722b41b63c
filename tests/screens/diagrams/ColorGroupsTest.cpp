// Colour groups by Tag, label font files and the edit handlers that spread a confirmed look to a
// widget's group.
#include "screens/diagrams/ColorGroups.h"

#include "DiagramTestSupport.h"
#include "testlib/StoredFiles.h"
#include "testlib/gui/GuiHarness.h"
#include "widgets/ActionLabel.h"
#include "widgets/Arrow.h"
#include "widgets/Barrel.h"
#include "widgets/OutField.h"
#include "widgets/Valve.h"

#include "gui/Dialogs.h"
#include "gui/ExtCtrls.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace {

using diagramtest::Dialogs;
using diagramtest::ProgramFolder;

template <class W>
W* Make(TForm* form, const char* name, long tag, TWinControl* parent = nullptr) {
    auto* w = new W(form);
    w->SetName(name);
    w->SetTag(tag);
    w->SetParent(parent ? parent : form);
    return w;
}

TEST(SetColorByTag, ColoursExactlyTheClassesAndTagAskedFor) {
    TForm form(nullptr);
    auto* valve = Make<TValve>(&form, "Valve1", 700);
    auto* label = Make<TLabel>(&form, "Label7", 700);
    auto* arrow = Make<TArrow>(&form, "Arrow7", 70);
    auto* actionLabel = Make<TActionLabel>(&form, "ActionLabel7", 700);
    auto* shape = Make<TShape>(&form, "Shape7", 700);
    const TColor labelColour = actionLabel->Font()->Color();
    const TColor shapeColour = shape->Brush()->Color();
    const int valveInvalidated = valve->InvalidateCount();
    SetColorByTag(&form, 700, clFuchsia);
    EXPECT_EQ(valve->Pen()->Color(), clFuchsia);
    EXPECT_EQ(valve->Brush()->Color(), clFuchsia);
    EXPECT_GT(valve->InvalidateCount(), valveInvalidated) << "the valve is repainted";
    EXPECT_EQ(label->Font()->Color(), clFuchsia);
    EXPECT_EQ(arrow->Color(), clRed) << "another Tag";
    EXPECT_EQ(actionLabel->Font()->Color(), labelColour) << "a label subclass is no TLabel";
    EXPECT_EQ(shape->Brush()->Color(), shapeColour) << "no routine for its class";
    SetColorByTag(nullptr, 700, clRed);
}

TEST(ControlFont, LivesInTheFileOfTheParentUnderTheControlsName) {
    ProgramFolder dir;
    TForm form(nullptr);
    auto* panel = Make<TPanel>(&form, "PanelTop", 0);
    auto* label = Make<TLabel>(&form, "LabelTitle", 0, panel);
    label->Font()->SetName("Arial");
    label->Font()->SetSize(16);
    label->Font()->SetColor(clLime);
    ASSERT_TRUE(SaveControlFont(label));
    TIniFile ini(dir / "PanelTop.INI");
    EXPECT_EQ(ini.ReadInteger("LabelTitle", "FontColor", -1), clLime);
    EXPECT_EQ(ini.ReadInteger("LabelTitle", "FontSize", -1), 16);
    EXPECT_EQ(ini.ReadString("LabelTitle", "FontName", ""), "Arial");

    auto* other = Make<TLabel>(&form, "LabelOther", 0, panel);
    other->Font()->SetSize(9);
    const AnsiString name = other->Font()->Name();
    EXPECT_TRUE(LoadControlFont(other)) << "no section: the font stays";
    EXPECT_EQ(other->Font()->Size(), 9);
    EXPECT_EQ(other->Font()->Name(), name);

    label->Font()->SetSize(8);
    label->Font()->SetColor(clRed);
    EXPECT_TRUE(LoadControlFont(label));
    EXPECT_EQ(label->Font()->Size(), 16);
    EXPECT_EQ(label->Font()->Color(), clLime);

    TLabel loose(nullptr);
    loose.SetName("LabelLoose");
    EXPECT_FALSE(SaveControlFont(&loose)) << "no parent, no file";
    EXPECT_FALSE(LoadControlFont(&loose));
}

TEST(EditLabelFont, TheChosenFontIsTakenAndSaved) {
    ProgramFolder dir;
    TForm form(nullptr);
    auto* panel = Make<TPanel>(&form, "PanelCenter", 0);
    auto* label = Make<TLabel>(&form, "LabelFlotFeed", 0, panel);
    guitest::DialogDriver dialogs;
    dialogs.Accept([](TCommonDialog* d) {
        auto* fd = static_cast<TFontDialog*>(d);
        fd->Font()->SetSize(20);
        fd->Font()->SetColor(clYellow);
    });
    EXPECT_TRUE(EditLabelFont(label, &form));
    EXPECT_EQ(label->Font()->Size(), 20);
    EXPECT_EQ(TIniFile(dir / "PanelCenter.INI").ReadInteger("LabelFlotFeed", "FontColor", -1), clYellow);
    dialogs.Cancel();
    EXPECT_TRUE(EditLabelFont(label, &form));
    EXPECT_EQ(label->Font()->Size(), 20);
    EXPECT_EQ(dialogs.DialogsShown(), 2);

    // A file that cannot be written is told with why; the font stays on screen.
    auto* locked = Make<TPanel>(&form, "PanelLocked", 0);
    auto* lockedLabel = Make<TLabel>(&form, "LabelLocked", 0, locked);
    ASSERT_EQ(mkdir((dir / "PanelLocked.INI").c_str(), 0700), 0);  // a folder where the file goes
    dialogs.Accept([](TCommonDialog* d) { static_cast<TFontDialog*>(d)->Font()->SetSize(22); });
    guitest::MessageBoxRecorder boxes;
    EXPECT_TRUE(EditLabelFont(lockedLabel, &form));
    EXPECT_EQ(lockedLabel->Font()->Size(), 22);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text.Pos("Не удается сохранить шрифт надписи LabelLocked в файле PanelLocked.INI.\n"), 1)
        << boxes.Last().Text;
    EXPECT_NE(boxes.Last().Text.Pos("это папка, а не файл"), 0) << boxes.Last().Text;
}

// The font dialog itself, as a click on a label in the edit mode opens it, instead of the tests'
// stand-in: what the operator does once it is up (with the dialog's colour box, when it has one)
// runs from a timer of the dialog's own loop, and then the dialog ends with OK.
class RealFontDialog {
public:
    explicit RealFontDialog(TForm* form) : timer_(new TTimer(form)) {
        timer_->SetEnabled(false);
        timer_->SetInterval(10);
        timer_->OnTimer = [this](TObject*) {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            timer_->SetEnabled(false);
            shown_ = true;
            if (operatorDoes_) operatorDoes_(dlg->findChild<QComboBox*>("ColorBox"));
            dlg->accept();
        };
    }
    ~RealFontDialog() { SetCommonDialogHook(standIn_); }
    // EditLabelFont with the operator's doing; false when no dialog came up.
    bool Edit(TLabel* label, TForm* form, std::function<void(QComboBox* colours)> operatorDoes) {
        operatorDoes_ = std::move(operatorDoes);
        shown_ = false;
        timer_->SetEnabled(true);
        EXPECT_TRUE(EditLabelFont(label, form));
        timer_->SetEnabled(false);
        return shown_;
    }

private:
    TCommonDialogHook standIn_ = SetCommonDialogHook(nullptr);
    TTimer* timer_;
    std::function<void(QComboBox*)> operatorDoes_;
    bool shown_ = false;
};

// The label's colour is chosen in the font dialog with its face and size, and stays as it was when
// the operator chooses none.
TEST(EditLabelFont, TheRealDialogOffersTheLabelsColour) {
    struct Case {
        const char* what;
        TColor before;
        std::optional<TColor> chosen;  // none: only confirmed
        TColor after;
    } cases[] = {
        {"a colour of the list chosen", clNavy, clRed, clRed},
        {"a colour of its own kept", RGB(1, 2, 3), std::nullopt, RGB(1, 2, 3)},
        {"a system colour kept", clWindowText, std::nullopt, clWindowText},
    };
    ProgramFolder dir;
    TForm form(nullptr);
    auto* panel = Make<TPanel>(&form, "PanelCenter", 0);
    auto* label = Make<TLabel>(&form, "LabelFlotFeed", 0, panel);
    RealFontDialog dialog(&form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        label->Font()->SetColor(c.before);
        std::optional<TColor> shown;
        ASSERT_TRUE(dialog.Edit(label, &form, [&](QComboBox* colours) {
            if (!colours) return;
            shown = static_cast<TColor>(colours->currentData().toInt());
            if (c.chosen) colours->setCurrentIndex(colours->findData(QVariant(static_cast<int>(*c.chosen))));
        }));
        ASSERT_TRUE(shown) << "the dialog has no colour to choose";
        EXPECT_EQ(*shown, c.before);
        EXPECT_EQ(label->Font()->Color(), c.after);
        EXPECT_EQ(TIniFile(dir / "PanelCenter.INI").ReadInteger("LabelFlotFeed", "FontColor", -1), c.after);
    }
}

// A label whose font dialog the operator only confirms keeps its style and size: a plain label does
// not come back bold or italic, a bold one not italic, whether its face is on the computer or stood in
// for by another.
TEST(EditLabelFont, TheRealDialogOnlyConfirmedKeepsTheStyle) {
    struct Case {
        const char* face;
        TFontStyles style;
    } cases[] = {
        {"Times New Roman", {}}, {"Times New Roman", {fsBold}}, {"Arial", {}},
        {"Arial", {fsItalic}},   {"MS Sans Serif", {}},         {"MS Sans Serif", {fsBold, fsItalic}},
    };
    ProgramFolder dir;
    TForm form(nullptr);
    auto* panel = Make<TPanel>(&form, "PanelCenter", 0);
    auto* label = Make<TLabel>(&form, "LabelFlotFeed", 0, panel);
    RealFontDialog dialog(&form);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.style.ToInt()));
        label->Font()->SetName(c.face);
        label->Font()->SetSize(12);
        label->Font()->SetStyle(c.style);
        ASSERT_TRUE(dialog.Edit(label, &form, nullptr));
        EXPECT_EQ(label->Font()->Style().ToInt(), c.style.ToInt());
        EXPECT_EQ(label->Font()->Size(), 12);
    }
}

// Three arrows with Tag 5 and one with Tag 6 on a screen; the colour file is the screen's.
class GroupEdit : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"ArrowA", "ArrowB", "ArrowC"}) group.push_back(MakeArrow(n, 5));
        lone = MakeArrow("ArrowD", 6);
    }
    TArrow* MakeArrow(const char* name, long tag) {
        auto* a = Make<TArrow>(&form, name, tag);
        a->SetConfigName(".\\Screen.INI");
        a->SetArrowWidth(2);
        a->SetColor(clRed);
        return a;
    }
    // The dialog takes width 7 and lime, applies them and saves for the group.
    void ConfirmLimeWidth7(guitest::ModalDriver& modal, guitest::DialogDriver& colours) {
        colours.Accept([](TCommonDialog* d) { static_cast<TColorDialog*>(d)->SetColor(clLime); });
        modal.Then([](TCustomForm*) {
            FormArrowEdit->ButColor->Click();
            FormArrowEdit->Edit1->SetText("7");
            FormArrowEdit->ButUse->Click();
            FormArrowEdit->BitBtn3->Click();
        });
    }
    ProgramFolder dir;
    Dialogs dialogs;
    TForm form{nullptr};
    std::vector<TArrow*> group;
    TArrow* lone = nullptr;
};

TEST_F(GroupEdit, AConfirmedArrowPassesItsLookToItsGroup) {
    guitest::ModalDriver modal;
    guitest::DialogDriver colours;
    ConfirmLimeWidth7(modal, colours);
    EXPECT_TRUE(EditArrowWidget(group[1], &form));
    TIniFile ini(dir / "Screen.INI");
    for (TArrow* a : group) {
        EXPECT_EQ(a->ArrowWidth(), 7) << a->Name();
        EXPECT_EQ(a->Color(), clLime) << a->Name();
        EXPECT_EQ(ini.ReadInteger(a->Name(), "Color", -1), clLime) << "saved under its own name";
    }
    EXPECT_EQ(lone->Color(), clRed);
    EXPECT_FALSE(ini.SectionExists("ArrowD"));
    EXPECT_EQ(FormArrowEdit->EditedArrow, FormArrowEdit->Arrow1) << "the dialog lets go of the widget";
}

TEST_F(GroupEdit, AnArrowWithoutTagStandsAlone) {
    group[0]->SetTag(0);
    group[1]->SetTag(0);
    guitest::ModalDriver modal;
    guitest::DialogDriver colours;
    ConfirmLimeWidth7(modal, colours);
    EXPECT_TRUE(EditArrowWidget(group[0], &form));
    EXPECT_EQ(group[0]->Color(), clLime);
    EXPECT_EQ(group[1]->Color(), clRed);
    TIniFile ini(dir / "Screen.INI");
    EXPECT_TRUE(ini.SectionExists("ArrowA"));
    EXPECT_FALSE(ini.SectionExists("ArrowB"));
}

TEST_F(GroupEdit, ADialogNotConfirmedSpreadsNothing) {
    guitest::ModalDriver modal;
    modal.Then([](TCustomForm*) {
        FormArrowEdit->Edit1->SetText("9");
        FormArrowEdit->ButUse->Click();
        FormArrowEdit->BitBtn1->Click();  // "Закрыть"
    });
    EXPECT_FALSE(EditArrowWidget(group[2], &form));
    EXPECT_EQ(group[2]->ArrowWidth(), 9) << "what was applied stays on screen";
    EXPECT_EQ(group[0]->ArrowWidth(), 2);
}

// A colour file that cannot be written is told at each save the dialog makes, and the dialog stays open
// rather than ending as if the look were saved: nothing is spread to the group.
TEST_F(GroupEdit, AFileThatCannotBeWrittenIsToldAndNothingIsSpread) {
    ASSERT_EQ(mkdir((dir / "Screen.INI").c_str(), 0700), 0);  // a folder where the colour file goes
    guitest::MessageBoxRecorder boxes;
    guitest::ModalDriver modal;
    guitest::DialogDriver colours;
    colours.Accept([](TCommonDialog* d) { static_cast<TColorDialog*>(d)->SetColor(clLime); });
    TModalResult afterSave = -1;
    modal.Then([&](TCustomForm* f) {
        FormArrowEdit->ButColor->Click();
        FormArrowEdit->ButUse->Click();
        FormArrowEdit->BitBtn3->Click();  // "Сохранить для всей группы"
        afterSave = f->ModalResult();
        FormArrowEdit->BitBtn1->Click();  // "Закрыть"
    });
    EXPECT_FALSE(EditArrowWidget(group[1], &form));
    EXPECT_EQ(afterSave, mrNone);
    // The restore point when the dialog is shown, and the save for the group.
    ASSERT_EQ(boxes.Count(), 2);
    for (const TMessageBoxRequest& b : boxes.Boxes()) {
        EXPECT_EQ(b.Text.Pos("Не удается сохранить вид элемента ArrowB в файле .\\Screen.INI.\n"), 1) << b.Text;
        EXPECT_NE(b.Text.Pos("это папка, а не файл"), 0) << "the box does not say why: " << b.Text;
    }
    EXPECT_EQ(group[0]->Color(), clRed);
    EXPECT_EQ(group[2]->Color(), clRed);
}

// The look saved for the group reaches the colour file for all of its widgets or for none: a file that
// can take the first new section of the group but not the second (the disk fills) keeps the file as
// the dialog left it, and the failure is told once.
TEST_F(GroupEdit, AGroupTheFileCannotTakeWholeIsSavedForNoneOfItsWidgets) {
    guitest::MessageBoxRecorder boxes;
    guitest::ModalDriver modal;
    guitest::DialogDriver colours;
    const std::string file = dir / "Screen.INI";
    std::string before;
    std::optional<testlib::FileSizeLimit> limit;
    colours.Accept([](TCommonDialog* d) { static_cast<TColorDialog*>(d)->SetColor(clLime); });
    modal.Then([&](TCustomForm*) {
        FormArrowEdit->ButColor->Click();
        FormArrowEdit->Edit1->SetText("7");
        FormArrowEdit->ButUse->Click();
        FormArrowEdit->BitBtn3->Click();
        // The dialog has saved ArrowB; ArrowA's and ArrowC's sections, each of ArrowB's size, are
        // still to come: room for one and a half of them.
        before = testlib::ReadFile(file);
        const std::size_t at = before.find("[ArrowB]");
        ASSERT_NE(at, std::string::npos);
        const std::size_t next = before.find("\n[", at);
        const std::size_t section = (next == std::string::npos ? before.size() : next + 1) - at;
        limit.emplace(before.size() + section * 3 / 2);
    });
    EXPECT_TRUE(EditArrowWidget(group[1], &form));
    ASSERT_TRUE(limit && limit->Set());
    limit.reset();
    EXPECT_EQ(testlib::ReadFile(file), before);
    ASSERT_EQ(boxes.Count(), 1);
    // The box names the widget and the file, and on its next line why the file could not take it.
    const std::string says = boxes.Boxes()[0].Text.str();
    EXPECT_EQ(
        says.rfind("Не удается сохранить вид элемента ArrowB в файле .\\Screen.INI.\nНе удается записать в файл ", 0),
        0u)
        << says;
    TIniFile ini(file);
    EXPECT_FALSE(ini.SectionExists("ArrowA"));
    EXPECT_FALSE(ini.SectionExists("ArrowC"));

    // With room for it the group's look is saved for every widget.
    ConfirmLimeWidth7(modal, colours);
    EXPECT_TRUE(EditArrowWidget(group[1], &form));
    TIniFile again(file);
    for (TArrow* a : group) EXPECT_EQ(again.ReadInteger(a->Name(), "ArrowWidth", -1), 7) << a->Name();
}

TEST(EditBarrelWidget, ChangesOnlyThatTankWhateverItsTag) {
    ProgramFolder dir;
    Dialogs dialogs;
    TForm form(nullptr);
    auto* a = Make<TBarrel>(&form, "BarrelA", 5);
    auto* b = Make<TBarrel>(&form, "BarrelB", 5);
    guitest::ModalDriver modal;
    guitest::DialogDriver colours;
    colours.Accept([](TCommonDialog* d) { static_cast<TColorDialog*>(d)->SetColor(clLime); });
    modal.Then([](TCustomForm*) {
        FormEditBarrel->BitBtn1->Click();  // "Цвет вверху"
        FormEditBarrel->ButUse->Click();
        FormEditBarrel->BitBtn3->Click();
    });
    EXPECT_TRUE(EditBarrelWidget(a, &form));
    EXPECT_EQ(a->UpColor(), clLime);
    EXPECT_EQ(b->UpColor(), clBlue);
}

}  // namespace
