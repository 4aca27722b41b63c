// What the widget property dialogs share: one use of a dialog saves a restore point in the edited
// widget's own section, tries colours and widths on the dialog's sample widget, applies the sample
// to the edited widget through the colour file ("Применить"), goes back to the restore point
// ("Отменить") or saves the edited widget for its group ("Сохранить для всей группы"). A colour file
// that cannot be written is told where it happens, and what depends on the write is not done.
#pragma once

#include "gui/Dialogs.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "gui/WinApi.h"
#include "widgets/Tolmerautil.h"

namespace widget_dialogs {

// The line that says why a colour file could not be written, after a box's own text; empty when the
// write gave no reason.
inline AnsiString ColourFileFaultLine() {
    const AnsiString why = ColourFileFault();
    return why.IsEmpty() ? AnsiString() : "\n" + why;
}

// Tells that the widget's look could not be saved (the widget and its colour file named, and why).
template <class W>
void TellNotSaved(W* widget) {
    MessageBox(nullptr,
               "Не удается сохранить вид элемента " + widget->Name() + " в файле " + widget->ConfigName() + "." +
                   ColourFileFaultLine(),
               "Ошибка", MB_OK | MB_ICONERROR);
}

// Saves the widget into its colour file; a file that cannot be written is told, and the result is false.
template <class W>
bool Save(W* widget) {
    if (widget->SaveConfig()) return true;
    TellNotSaved(widget);
    return false;
}

// The restore point and the sample's first look: the edited widget saves itself, the sample reads
// the edited widget's section of the same file, and the width field shows the sample's pen width.
// True when the restore point reached the file.
template <class W>
bool ShowEdited(W* edited, W* sample, TEdit* width) {
    if (!edited) return false;
    const bool restorePointSaved = Save(edited);
    sample->SetConfigName(edited->ConfigName());
    sample->LoadConfig(edited->Name());
    sample->Refresh();
    width->SetText(IntToStr(sample->Pen()->Width()));
    return restorePointSaved;
}

// The sample's look goes to the edited widget through the sample's own section of the file (not when
// that section could not be written: the edited widget would take an older look). Nothing is applied
// that "Отменить" could not take back: a restore point the show could not save is saved first.
template <class W>
void ApplySample(W* edited, W* sample, bool& restorePointSaved) {
    if (!edited) return;
    if (!restorePointSaved && !(restorePointSaved = Save(edited))) return;
    if (Save(sample)) edited->LoadConfig(sample->Name());
}

// Back to what the edited widget saved when the dialog was shown. Without that restore point the
// file holds an older look of the widget, or none: the widget keeps the look it was shown with,
// which nothing has changed since.
template <class W>
void RestoreEdited(W* edited, bool restorePointSaved) {
    if (edited && restorePointSaved) edited->LoadConfig("");
}

// Saves the edited widget and ends the dialog with OK, which tells the editing routine to spread
// the widget's section to the rest of its group. A section that could not be written keeps the dialog
// open: nothing is spread from it.
template <class W>
void SaveForGroup(TForm* dialog, W* edited) {
    if (edited && !Save(edited)) {
        dialog->SetModalResult(mrNone);  // the button's own result would end the dialog
        return;
    }
    dialog->SetModalResult(mrOk);
    dialog->Hide();
    dialog->SetModalResult(mrOk);
}

// Enter in the width field: its text becomes the sample's width (a text that is no integer
// raises the conversion error, which the application shows).
inline bool IsEnter(WORD key) { return key == VK_RETURN; }

// Opens the colour dialog on the given colour; true and the chosen colour on OK.
inline bool PickColor(TColorDialog* dialog, TColor& colour) {
    dialog->SetColor(colour);
    if (!dialog->Execute()) return false;
    colour = dialog->Color();
    return true;
}

}  // namespace widget_dialogs
