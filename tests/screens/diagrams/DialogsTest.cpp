// The widget property dialogs: restore point, trying on the sample, applying through the colour
// file, undoing, and saving for the group.
#include "DiagramTestSupport.h"
#include "testlib/gui/GuiHarness.h"

#include "gui/Messages.h"
#include "screens/diagrams/ColorGroups.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

namespace {

using diagramtest::Dialogs;
using diagramtest::ProgramFolder;

// Each test gets its own program folder, the five property dialogs, a screen that owns the
// widgets, and two drivers: the handlers given to modal.Then run in turn, one for each modal show,
// and colours answers the colour and font dialogs in the order they come up. Members are destroyed
// in reverse order, so the screen and its widgets go before the dialogs and the folder.
class PropertyDialogs : public ::testing::Test {
protected:
    ProgramFolder dir;
    Dialogs dialogs;
    TForm screen{nullptr};
    guitest::ModalDriver modal;
    guitest::DialogDriver colours;
};

// Only the arrow dialog keeps a border icon (help); the other four are tool windows with none. The
// samples are checked as constructed: no output-field sample has a colour file until a field is
// shown.
TEST_F(PropertyDialogs, CaptionsAndSamplesAsBuilt) {
    EXPECT_EQ(FormArrowEdit->Caption(), "Свойства стрелок:");
    EXPECT_EQ(FormArrowEdit->BorderIcons(), static_cast<TBorderIcons>(biHelp));
    EXPECT_EQ(FormEditBarrel->Caption(), "Свойства индикатора уровня");
    EXPECT_EQ(FormOutFieldEdit->Caption(), "Свойства поля вывода:");
    EXPECT_EQ(FormEditPoligon->Caption(), "Свойства многоугольника:");
    EXPECT_EQ(FormEditPump->Caption(), "Свойства насоса:");
    for (TForm* f : std::initializer_list<TForm*>{FormEditBarrel, FormOutFieldEdit, FormEditPoligon, FormEditPump}) {
        EXPECT_EQ(f->BorderIcons(), 0u) << f->Name();
        EXPECT_EQ(f->BorderStyle(), bsToolWindow) << f->Name();
    }
    EXPECT_EQ(FormOutFieldEdit->TestOutField->Caption(), "297 т");
    EXPECT_EQ(FormOutFieldEdit->TestOutField->ConfigName(), "");
    EXPECT_EQ(FormEditPoligon->TestPoligon->PointCount(), 8);
    EXPECT_EQ(FormEditBarrel->TestBarrel->Pen()->Width(), 10);
    EXPECT_EQ(FormArrowEdit->BitBtn3->Caption(), "Сохранить для всей группы");
    EXPECT_EQ(FormArrowEdit->BitBtn3->Kind(), bkAll);
    EXPECT_EQ(FormArrowEdit->BitBtn2->Kind(), bkCancel);
    EXPECT_EQ(FormArrowEdit->BitBtn1->Kind(), bkClose);
    // With no widget handed to it, the arrow dialog edits its own sample.
    EXPECT_EQ(FormArrowEdit->EditedArrow, FormArrowEdit->Arrow1);
}

// Showing the dialog saves a restore point of the arrow's look into the arrow's colour file, and
// Cancel puts the arrow back to the look it was shown with.
TEST_F(PropertyDialogs, CancelRightAfterShowLeavesTheArrowAsItWas) {
    auto* arrow = new TArrow(&screen);
    arrow->SetName("ArrowConc");
    // ".\\FormMnemo.INI" is taken relative to the current folder, which is the test's program
    // folder, so it is read back below as dir / "FormMnemo.INI".
    arrow->SetConfigName(".\\FormMnemo.INI");
    arrow->SetColor(clFuchsia);
    arrow->SetArrowWidth(5);
    FormArrowEdit->EditedArrow = arrow;
    modal.Then([](TCustomForm*) {
        // What the sample shows came from the arrow.
        EXPECT_EQ(FormArrowEdit->Arrow1->Color(), clFuchsia);
        EXPECT_EQ(FormArrowEdit->Edit1->Text(), "5");
        // Only the sample is changed, and nothing is applied before Cancel.
        FormArrowEdit->Arrow1->SetColor(clBlue);
        FormArrowEdit->BitBtn2->Click();
    });
    EXPECT_EQ(FormArrowEdit->ShowModal(), mrCancel);
    EXPECT_EQ(arrow->Color(), clFuchsia);
    EXPECT_EQ(arrow->ArrowWidth(), 5);
    TIniFile ini(dir / "FormMnemo.INI");
    EXPECT_EQ(ini.ReadInteger("ArrowConc", "Color", -1), clFuchsia) << "the restore point of the show";
    EXPECT_EQ(ini.ReadInteger("ArrowConc", "ArrowWidth", -1), 5);
}

// A colour file the dialog cannot write (made read-only) still holds an older look of the widget: the
// restore point of the show does not reach it, so "Отменить" must not reload that older look, and it
// takes back what "Применить" gave the arrow straight away.
TEST_F(PropertyDialogs, CancelWithAColourFileThatCannotBeWrittenLeavesTheWidgetAsShown) {
    struct Case {
        const char* name;
        std::function<TControl*()> make;              // the widget, in its look at show
        std::function<void()> cancel;                 // what the operator does in the dialog
        std::function<TModalResult(TControl*)> show;  // hands the widget to its dialog and shows it
        std::function<std::string(TControl*)> look;
    };
    // Looks are flattened into strings so that one comparison covers colour and width together.
    auto arrowLook = [](TControl* w) {
        auto* a = static_cast<TArrow*>(w);
        return std::to_string(a->Color()) + "/" + std::to_string(a->ArrowWidth());
    };
    // Pen colour, pen width and brush colour, shared by the output field, pump and polygon cases.
    auto outlineLook = [](TPen* pen, TBrush* brush) {
        return std::to_string(pen->Color()) + "/" + std::to_string(pen->Width()) + "/" + std::to_string(brush->Color());
    };
    const Case cases[] = {
        {"arrow",
         [&] {
             auto* a = new TArrow(&screen);
             a->SetName("ArrowConc");
             a->SetConfigName(".\\Locked.INI");
             a->SetColor(clFuchsia);
             a->SetArrowWidth(5);
             return a;
         },
         [] {
             // Width 9 is applied to the arrow before Cancel, so Cancel has something to take
             // back.
             FormArrowEdit->Edit1->SetText("9");
             FormArrowEdit->ButUse->Click();
             FormArrowEdit->BitBtn2->Click();
         },
         [](TControl* w) {
             FormArrowEdit->EditedArrow = static_cast<TArrow*>(w);
             return FormArrowEdit->ShowModal();
         },
         arrowLook},
        {"output field",
         [&] {
             auto* f = new TOutField(&screen);
             f->SetName("OutFieldPLF");
             f->SetConfigName(".\\Locked.INI");
             f->Pen()->SetColor(clAqua);
             f->Brush()->SetColor(clBlack);
             return f;
         },
         [] { FormOutFieldEdit->BitBtn2->Click(); },
         [](TControl* w) {
             FormOutFieldEdit->EditedOutField = static_cast<TOutField*>(w);
             return FormOutFieldEdit->ShowModal();
         },
         [&](TControl* w) {
             auto* f = static_cast<TOutField*>(w);
             return outlineLook(f->Pen(), f->Brush()) + "/" + f->Font()->Name().str();
         }},
        {"pump",
         [&] {
             auto* p = new TPump(&screen);
             p->SetName("Pump1");
             p->SetConfigName(".\\Locked.INI");
             p->Pen()->SetColor(clAqua);
             return p;
         },
         [] { FormEditPump->BitBtn2->Click(); },
         [](TControl* w) {
             FormEditPump->EditedPump = static_cast<TPump*>(w);
             return FormEditPump->ShowModal();
         },
         [&](TControl* w) { return outlineLook(static_cast<TPump*>(w)->Pen(), static_cast<TPump*>(w)->Brush()); }},
        // The file can be written again by the time the sample is applied: the restore point is saved
        // before the look is applied, so cancelling still takes the look back.
        {"polygon, the file writable again before Применить",
         [&] {
             auto* p = new TPoligon(&screen);
             p->SetName("Poligon1");
             p->SetConfigName(".\\Locked.INI");
             p->Pen()->SetColor(clAqua);
             return p;
         },
         [this] {
             // The dialog is already up, so its restore point was refused; the apply that follows
             // can reach the file.
             ASSERT_EQ(chmod((dir / "Locked.INI").c_str(), 0644), 0);
             FormEditPoligon->TestPoligon->Brush()->SetColor(clNavy);
             FormEditPoligon->ButUse->Click();
             EXPECT_EQ(FormEditPoligon->EditedPoligon->Brush()->Color(), clNavy) << "applied";
             FormEditPoligon->BitBtn2->Click();
         },
         [](TControl* w) {
             FormEditPoligon->EditedPoligon = static_cast<TPoligon*>(w);
             return FormEditPoligon->ShowModal();
         },
         [&](TControl* w) {
             return outlineLook(static_cast<TPoligon*>(w)->Pen(), static_cast<TPoligon*>(w)->Brush());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The older look, in every key the dialogs read back.
            TIniFile ini(dir / "Locked.INI");
            // Every section gets every key, so a reload of the older look through any of them
            // would change what c.look reports.
            for (const char* section : {"ArrowConc", "OutFieldPLF", "Pump1", "Poligon1"}) {
                ini.WriteInteger(section, "Color", clSilver);
                ini.WriteInteger(section, "ArrowWidth", 1);
                ini.WriteInteger(section, "PenColor", clSilver);
                ini.WriteInteger(section, "PenWidth", 7);
                ini.WriteInteger(section, "BrushColor", clSilver);
                ini.WriteString(section, "FontName", "Courier New");
            }
            ini.UpdateFile();
        }
        // Read-only before the widget is made and the dialog shown, so the restore point of the
        // show cannot be saved.
        ASSERT_EQ(chmod((dir / "Locked.INI").c_str(), 0444), 0);
        TControl* w = c.make();
        const std::string shown = c.look(w);
        guitest::MessageBoxRecorder boxes;
        // The handler refers to c through the loop's reference, which stays valid while this
        // case's show runs.
        modal.Then([&](TCustomForm*) { c.cancel(); });
        EXPECT_EQ(c.show(w), mrCancel);
        // At least one box, since an apply that also saves may tell the same failure again.
        EXPECT_GE(boxes.Count(), 1) << "the restore point that could not be saved is told";
        EXPECT_EQ(c.look(w), shown);
        // Writable again, so the next case can write its own older look into the file.
        ASSERT_EQ(chmod((dir / "Locked.INI").c_str(), 0644), 0);
    }
}

// A font dialog accepted on the output field changes its face and size but leaves its output
// format alone.
TEST_F(PropertyDialogs, OutFieldApplyCopiesTheLookButNotTheFormat) {
    auto* field = new TOutField(&screen);
    field->SetName("OutFieldRVF");
    field->SetConfigName(".\\FormMnemo.INI");
    field->SetOutFormat("###0 м3/ч");
    field->Brush()->SetColor(clBlack);
    field->Pen()->SetColor(clAqua);
    FormOutFieldEdit->EditedOutField = field;
    // The first answer goes to the brush colour dialog and the second to the font dialog, in the
    // order the handler below opens them.
    colours.Accept([](TCommonDialog* d) { static_cast<TColorDialog*>(d)->SetColor(clNavy); });
    colours.Accept([](TCommonDialog* d) {
        auto* fd = static_cast<TFontDialog*>(d);
        fd->Font()->SetName("Arial");
        fd->Font()->SetSize(18);
    });
    modal.Then([](TCustomForm*) {
        auto* d = FormOutFieldEdit;
        EXPECT_EQ(d->TestOutField->Pen()->Color(), clAqua) << "the sample read the field's section";
        EXPECT_EQ(d->TestOutField->ConfigName(), ".\\FormMnemo.INI");
        // The click handlers are called directly with their own buttons as sender, as a click
        // would call them.
        d->ButBrushColorClick(d->ButBrushColor);
        d->ButFontClick(d->ButFont);
        d->Edit1->SetText("4");
        // Enter in the width field takes the typed width 4 for the sample, before it is applied.
        WORD enter = VK_RETURN;
        d->Edit1KeyDown(d->Edit1, enter, 0);
        d->ButUse->Click();
        // The group button ends the dialog with mrOk and saves the look under the field's name.
        d->BitBtn3->Click();
    });
    EXPECT_EQ(FormOutFieldEdit->ShowModal(), mrOk);
    EXPECT_EQ(field->Brush()->Color(), clNavy);
    EXPECT_EQ(field->Pen()->Width(), 4);
    EXPECT_EQ(field->Pen()->Color(), clAqua);
    EXPECT_EQ(field->Font()->Size(), 18);
    EXPECT_EQ(field->Font()->Name(), "Arial");
    EXPECT_EQ(field->OutFormat(), "###0 м3/ч");
    TIniFile ini(dir / "FormMnemo.INI");
    EXPECT_EQ(ini.ReadInteger("OutFieldRVF", "BrushColor", -1), clNavy) << "saved for the group";
    // The sample writes to the field's file under its own name, so its section is left in the file
    // beside the field's.
    EXPECT_TRUE(ini.SectionExists("TestOutField")) << "the sample's own section stays behind";
}

// The barrel has no colour file; what is applied reaches it directly.
TEST_F(PropertyDialogs, BarrelApplyCopiesColoursBrushAndPen) {
    auto* barrel = new TBarrel(&screen);
    barrel->SetName("BarrelURS");
    barrel->Brush()->SetColor(clBlack);
    FormEditBarrel->EditedBarrel = barrel;
    modal.Then([](TCustomForm*) {
        auto* d = FormEditBarrel;
        d->TestBarrel->SetUpColor(clLime);
        d->TestBarrel->SetDownColor(clGreen);
        d->TestBarrel->Brush()->SetColor(clSilver);
        d->TestBarrel->Pen()->SetColor(clWhite);
        d->TestBarrel->Pen()->SetWidth(6);
        d->ButUse->Click();
        // The dialog is ended by setting the result rather than by the cancel button, so nothing
        // undoes what was applied.
        d->SetModalResult(mrCancel);
    });
    FormEditBarrel->ShowModal();
    EXPECT_EQ(barrel->UpColor(), clLime);
    EXPECT_EQ(barrel->DownColor(), clGreen);
    EXPECT_EQ(barrel->Brush()->Color(), clSilver);
    EXPECT_EQ(barrel->Pen()->Color(), clWhite);
    EXPECT_EQ(barrel->Pen()->Width(), 6);
}

// Width 8 is typed in each dialog and applied without Enter: only the arrow dialog reads the field
// when applied, so the pump and polygon keep their width of 1.
TEST_F(PropertyDialogs, ATypedWidthWithoutEnterCountsOnlyInTheArrowDialog) {
    auto* arrow = new TArrow(&screen);
    arrow->SetName("Arrow1");
    auto* pump = new TPump(&screen);
    pump->SetName("Pump1");
    auto* poligon = new TPoligon(&screen);
    poligon->SetName("Poligon1");
    FormArrowEdit->EditedArrow = arrow;
    FormEditPump->EditedPump = pump;
    FormEditPoligon->EditedPoligon = poligon;
    // The three handlers are queued in order and run for the three ShowModal calls below, in that
    // order.
    modal.Then([](TCustomForm*) {
        FormArrowEdit->Edit1->SetText("8");
        FormArrowEdit->ButUse->Click();
        FormArrowEdit->BitBtn1->Click();
    });
    modal.Then([](TCustomForm*) {
        FormEditPump->Edit1->SetText("8");
        FormEditPump->ButUse->Click();
        FormEditPump->BitBtn2->Click();  // cancel: back to the restore point anyway
    });
    modal.Then([](TCustomForm*) {
        FormEditPoligon->Edit1->SetText("8");
        FormEditPoligon->ButUse->Click();
        // Ended without the cancel button, so the polygon's unchanged width of 1 comes from the
        // width not having been taken.
        FormEditPoligon->SetModalResult(mrCancel);
    });
    FormArrowEdit->ShowModal();
    FormEditPump->ShowModal();
    FormEditPoligon->ShowModal();
    EXPECT_EQ(arrow->ArrowWidth(), 8);
    EXPECT_EQ(pump->Pen()->Width(), 1);
    EXPECT_EQ(poligon->Pen()->Width(), 1);
}

// Enter in the width field converts the text to a number, and text that is no number raises
// EConvertError from the key handler itself.
TEST_F(PropertyDialogs, ANonNumberWidthIsAConversionError) {
    modal.Then([](TCustomForm*) {
        FormEditPump->Edit1->SetText("два");
        WORD enter = VK_RETURN;
        EXPECT_THROW(FormEditPump->Edit1KeyDown(FormEditPump->Edit1, enter, 0), EConvertError);
        // The handler ends the dialog itself, since the exception was caught here and nothing else
        // closes it.
        FormEditPump->SetModalResult(mrCancel);
    });
    FormEditPump->ShowModal();
}

// The first colour dialog (outline) is accepted with navy and the second (fill) is cancelled, so
// the fill keeps the sample's yellow.
TEST_F(PropertyDialogs, PumpAndPolygonColourButtonsChangeTheSampleOnly) {
    auto* pump = new TPump(&screen);
    pump->SetName("Pump1");
    FormEditPump->EditedPump = pump;
    colours.Accept([](TCommonDialog* d) {
        EXPECT_EQ(static_cast<TColorDialog*>(d)->Color(), clRed) << "opens on the sample's outline colour";
        static_cast<TColorDialog*>(d)->SetColor(clNavy);
    });
    colours.Cancel();
    modal.Then([](TCustomForm*) {
        FormEditPump->ButPenColor->Click();
        FormEditPump->ButBrushColor->Click();
        EXPECT_EQ(FormEditPump->TestPump->Pen()->Color(), clNavy);
        EXPECT_EQ(FormEditPump->TestPump->Brush()->Color(), clYellow) << "cancelled";
        FormEditPump->SetModalResult(mrCancel);
    });
    FormEditPump->ShowModal();
    // Without Применить the sample's new outline never reaches the pump.
    EXPECT_EQ(pump->Pen()->Color(), clRed) << "nothing applied";
}

// Escape, pressed where the operator last typed (the width field) after "Применить", is "Отменить":
// every dialog gives the widget back the look it was shown with and ends without OK, so nothing is
// spread to the group.
TEST_F(PropertyDialogs, EscapeAfterApplyLeavesTheWidgetAsItWas) {
    // Pen colour, pen width and brush colour as one string, so a look before and after can be
    // compared at once.
    auto outline = [](TPen* pen, TBrush* brush) {
        return std::to_string(pen->Color()) + "/" + std::to_string(pen->Width()) + "/" + std::to_string(brush->Color());
    };
    struct Case {
        const char* name;
        TForm* dialog;
        TControl* widget;
        std::function<void()> tryOn;  // what the operator changes on the sample, then applies
        TEdit* width;
        std::function<std::string()> look;
    };
    auto* arrow = new TArrow(&screen);
    arrow->SetName("ArrowConc");
    arrow->SetColor(clFuchsia);
    arrow->SetArrowWidth(5);
    auto* barrel = new TBarrel(&screen);
    barrel->SetName("BarrelURS");
    barrel->SetUpColor(clAqua);
    barrel->SetDownColor(clNavy);
    auto* field = new TOutField(&screen);
    field->SetName("OutFieldPLF");
    field->Pen()->SetColor(clAqua);
    field->Brush()->SetColor(clBlack);
    auto* poligon = new TPoligon(&screen);
    poligon->SetName("Poligon1");
    auto* pump = new TPump(&screen);
    pump->SetName("Pump1");
    // All five widgets share Tag 700, so each handler below has a group it could spread a
    // confirmed look to.
    for (TControl* w : std::initializer_list<TControl*>{arrow, barrel, field, poligon, pump}) w->SetTag(700);
    // Only the arrow and the output field get a colour file; the barrel, polygon and pump are
    // undone from the look held at show.
    arrow->SetConfigName(".\\FormMnemo.INI");
    field->SetConfigName(".\\FormMnemo.INI");
    const Case cases[] = {
        {"arrow", FormArrowEdit, arrow,
         [] {
             FormArrowEdit->Arrow1->SetColor(clBlue);
             FormArrowEdit->Edit1->SetText("9");
             FormArrowEdit->ButUse->Click();
         },
         FormArrowEdit->Edit1,
         [&] { return std::to_string(arrow->Color()) + "/" + std::to_string(arrow->ArrowWidth()); }},
        {"barrel", FormEditBarrel, barrel,
         [] {
             FormEditBarrel->TestBarrel->SetUpColor(clLime);
             FormEditBarrel->TestBarrel->Pen()->SetWidth(6);
             FormEditBarrel->ButUse->Click();
         },
         FormEditBarrel->Edit1,
         [&] {
             return outline(barrel->Pen(), barrel->Brush()) + "/" + std::to_string(barrel->UpColor()) + "/" +
                    std::to_string(barrel->DownColor());
         }},
        {"output field", FormOutFieldEdit, field,
         [] {
             FormOutFieldEdit->TestOutField->Brush()->SetColor(clMaroon);
             FormOutFieldEdit->TestOutField->Font()->SetSize(20);
             FormOutFieldEdit->ButUse->Click();
         },
         FormOutFieldEdit->Edit1,
         [&] { return outline(field->Pen(), field->Brush()) + "/" + std::to_string(field->Font()->Size()); }},
        {"polygon", FormEditPoligon, poligon,
         [] {
             FormEditPoligon->TestPoligon->Brush()->SetColor(clNavy);
             FormEditPoligon->ButUse->Click();
         },
         FormEditPoligon->Edit1, [&] { return outline(poligon->Pen(), poligon->Brush()); }},
        {"pump", FormEditPump, pump,
         [] {
             FormEditPump->TestPump->Pen()->SetColor(clWhite);
             FormEditPump->ButUse->Click();
         },
         FormEditPump->Edit1, [&] { return outline(pump->Pen(), pump->Brush()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = c.look();
        std::string applied;
        TModalResult afterEscape = mrNone;
        // Settle first so the dialog is up and its width field can take focus before the key is
        // sent.
        modal.Then([&](TCustomForm*) {
            guitest::Settle();
            c.tryOn();
            // Read after Применить, to show that the trial did reach the widget before Escape.
            applied = c.look();
            c.width->SetFocus();
            // The key goes to the focused width field, so the dialog's cancel handling must answer
            // a key pressed in that field.
            guitest::Key(VK_ESCAPE, 0, c.width);
            afterEscape = c.dialog->ModalResult();
            // When Escape has not ended the dialog, mrAbort ends it so the loop does not wait;
            // afterEscape still records the failure.
            if (afterEscape == mrNone) c.dialog->SetModalResult(mrAbort);
        });
        bool opened = false;
        // Each widget is handed to its own edit handler, which shows its dialog and answers true
        // only for OK.
        if (c.widget == arrow)
            opened = EditArrowWidget(arrow, &screen);
        else if (c.widget == barrel)
            opened = EditBarrelWidget(barrel, &screen);
        else if (c.widget == field)
            opened = EditOutFieldWidget(field, &screen);
        else if (c.widget == poligon)
            opened = EditPoligonWidget(poligon, &screen);
        else
            opened = EditPumpWidget(pump, &screen);
        // Escape ends without OK, so the handler has nothing to spread to the group.
        EXPECT_FALSE(opened) << "not ended with OK";
        EXPECT_EQ(afterEscape, mrCancel) << "Escape is the cancel button";
        EXPECT_NE(applied, shown) << "the trial reached the widget";
        // After Escape the widget is back to the look it had before its dialog was shown.
        EXPECT_EQ(c.look(), shown);
    }
}

}  // namespace
