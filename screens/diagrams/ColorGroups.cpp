#include "screens/diagrams/ColorGroups.h"

#include "screens/diagrams/ArrowEdit.h"
#include "screens/diagrams/EditBarrel.h"
#include "screens/diagrams/EditPoligon.h"
#include "screens/diagrams/EditPump.h"
#include "screens/diagrams/OutFieldEdit.h"
#include "screens/diagrams/WidgetDialogs.h"
#include "widgets/Tolmerautil.h"
#include "widgets/WidgetFrame.h"

#include "gui/Dialogs.h"

#include <memory>

void SetColorByTag(TComponent* owner, long tag, TColor colour) {
    if (!owner) return;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* c = owner->Components(i);
        if (c->Tag() != tag) continue;
        if (TColorGroupRoutine routine = FindColorGroupRoutine(c->ClassName())) routine(c, colour);
    }
}

namespace {

// The dialog's edited widget goes back to its own sample when the dialog is done, so the dialog
// never keeps a widget a screen may free.
template <class Dialog, class W>
int ShowFor(Dialog* dialog, W*& edited, W* widget, W* sample) {
    edited = widget;
    struct Back {
        W*& edited;
        W* sample;
        ~Back() { edited = sample; }
    } back{edited, sample};
    return dialog->ShowModal();
}

// Every widget of the same exact class and Tag takes the edited widget's section and saves it as
// its own (the edited widget included). The saves reach the colour file in one replace, so a file that
// cannot take them all (a full disk) keeps none rather than the group's look for some of its widgets;
// the failure is told once.
template <class W>
void SpreadGroup(TForm* form, W* edited) {
    if (!form) return;
    const AnsiString cls = edited->ClassName();
    const AnsiString source = edited->Name();
    TColourFileBatch batch(edited->ConfigName());
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* c = form->Components(i);
        if (c->Tag() != edited->Tag() || c->ClassName() != cls) continue;
        W* w = static_cast<W*>(c);
        w->LoadConfig(source);
        // Every widget after the first that failed would fail the same way.
        if (!w->SaveConfig()) break;
    }
    if (!batch.Commit()) widget_dialogs::TellNotSaved(edited);
}

template <class Dialog, class W>
bool EditGroupWidget(Dialog* dialog, W*& edited, W* sample, W* widget, TForm* form) {
    if (!dialog || !widget) return false;
    if (ShowFor(dialog, edited, widget, sample) != mrOk) return false;
    if (widget->Tag() == 0) return true;
    SpreadGroup(form, widget);
    return true;
}

}  // namespace

bool EditLabelFont(TControl* control, TForm* form) {
    if (!control) return false;
    try {
        std::unique_ptr<TFontDialog> dialog(new TFontDialog(form));
        dialog->SetFont(control->Font());
        if (dialog->Execute()) {
            control->SetFont(dialog->Font());
            // A label without a parent has no file: its font lives on screen only, as it always did.
            if (control->Parent() && !SaveControlFont(control))
                MessageBox(nullptr,
                           "Не удается сохранить шрифт надписи " + control->Name() + " в файле " +
                               control->Parent()->Name() + ".INI." + widget_dialogs::ColourFileFaultLine(),
                           "Ошибка", MB_OK | MB_ICONERROR);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool EditArrowWidget(TArrow* arrow, TForm* form) {
    try {
        if (!FormArrowEdit) return false;
        return EditGroupWidget(FormArrowEdit, FormArrowEdit->EditedArrow, FormArrowEdit->Arrow1, arrow, form);
    } catch (...) {
        return false;
    }
}

bool EditBarrelWidget(TBarrel* barrel, TForm*) {
    if (!FormEditBarrel || !barrel) return false;
    return ShowFor(FormEditBarrel, FormEditBarrel->EditedBarrel, barrel, FormEditBarrel->TestBarrel) == mrOk;
}

bool EditOutFieldWidget(TOutField* field, TForm* form) {
    if (!FormOutFieldEdit) return false;
    return EditGroupWidget(FormOutFieldEdit, FormOutFieldEdit->EditedOutField, FormOutFieldEdit->TestOutField, field,
                           form);
}

bool EditPumpWidget(TPump* pump, TForm* form) {
    if (!FormEditPump) return false;
    return EditGroupWidget(FormEditPump, FormEditPump->EditedPump, FormEditPump->TestPump, pump, form);
}

bool EditPoligonWidget(TPoligon* poligon, TForm* form) {
    if (!FormEditPoligon) return false;
    return EditGroupWidget(FormEditPoligon, FormEditPoligon->EditedPoligon, FormEditPoligon->TestPoligon, poligon,
                           form);
}
