/*
 * Edits the look of an output field by trying it on a sample field first. The constructor builds
 * the controls with BuildComponents, and each row's callback stores its control in the matching
 * member. On show, widget_dialogs::ShowEdited receives the edited field, the sample and the width
 * box, and its result is kept in restorePointSaved_. The colour, width and font handlers change
 * only the sample. Применить hands the sample and that flag to ApplySample, Отменить hands the
 * flag to RestoreEdited, and the group button passes the form and the edited field on.
 */
#include "screens/diagrams/OutFieldEdit.h"

#include "screens/diagrams/WidgetDialogs.h"
#include "widgets/ComponentTable.h"

TFormOutFieldEdit* FormOutFieldEdit = nullptr;

TFormOutFieldEdit::TFormOutFieldEdit(TComponent* owner) : TForm(owner) {
    SetName("FormOutFieldEdit");
    SetCaption("Свойства поля вывода:");
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientSize(330, 190);
    BuildComponents(this, {
        Row<TOutField>("TestOutField", "", 12, 12, 100, 40, 0, [this](TOutField* f) {
            f->Pen()->SetColor(clGray);
            f->Pen()->SetWidth(3);
            f->Font()->SetStyle({fsBold});
            f->SetOutFormat("##0 т");
            f->SetOutValue(297);
            TestOutField = f;
        }),
        Row<TLabel>("Label1", "", 124, 16, 110, 16, 0, [this](TLabel* l) {
            l->SetCaption("Толщина границы:");
            Label1 = l;
        }),
        Row<TEdit>("Edit1", "", 240, 12, 40, 21, 0, [this](TEdit* e) {
            e->SetText("2");
            // The border width is taken from this box only when Enter is pressed; other keys just
            // edit the text.
            e->OnKeyDown = TKeyEvent(this, &TFormOutFieldEdit::Edit1KeyDown);
            Edit1 = e;
        }),
        Row<TButton>("ButBrushColor", "", 12, 64, 110, 25, 0, [this](TButton* b) {
            b->SetCaption("Цвет фона");
            b->OnClick = TNotifyEvent(this, &TFormOutFieldEdit::ButBrushColorClick);
            ButBrushColor = b;
        }),
        Row<TButton>("ButBorderColor", "", 12, 94, 110, 25, 0, [this](TButton* b) {
            b->SetCaption("Цвет границы");
            b->OnClick = TNotifyEvent(this, &TFormOutFieldEdit::ButBorderColorClick);
            ButBorderColor = b;
        }),
        Row<TButton>("ButFont", "", 12, 124, 110, 25, 0, [this](TButton* b) {
            b->SetCaption("Шрифт");
            b->OnClick = TNotifyEvent(this, &TFormOutFieldEdit::ButFontClick);
            ButFont = b;
        }),
        Row<TButton>("ButUse", "", 206, 64, 112, 25, 0, [this](TButton* b) {
            b->SetCaption("Применить");
            b->OnClick = TNotifyEvent(this, &TFormOutFieldEdit::ButUseClick);
            ButUse = b;
        }),
        Row<TBitBtn>("BitBtn2", "", 206, 94, 112, 25, 0, [this](TBitBtn* b) {
            b->SetKind(bkCancel);
            b->SetCaption("Отменить");
            b->OnClick = TNotifyEvent(this, &TFormOutFieldEdit::BitBtn2Click);
            BitBtn2 = b;
        }),
        Row<TBitBtn>("BitBtn3", "", 12, 156, 306, 25, 0, [this](TBitBtn* b) {
            b->SetKind(bkAll);
            b->SetCaption("Сохранить для всей группы");
            b->OnClick = TNotifyEvent(this, &TFormOutFieldEdit::BitBtn3Click);
            BitBtn3 = b;
        }),
        Item<TColorDialog>("ColorDialog1", [this](TColorDialog* d) { ColorDialog1 = d; }),
        Item<TFontDialog>("FontDialog1", [this](TFontDialog* d) { FontDialog1 = d; }),
    });
    OnShow = TNotifyEvent(this, &TFormOutFieldEdit::FormShow);
    // Until the caller sets EditedOutField, apply and cancel act on the sample itself rather than
    // on a null pointer.
    EditedOutField = TestOutField;
}

void TFormOutFieldEdit::FormShow(TObject*) {
    // The flag returned here is passed to ButUseClick and BitBtn2Click later, so the dialog must
    // be shown before either button is used.
    restorePointSaved_ = widget_dialogs::ShowEdited(EditedOutField, TestOutField, Edit1);
}

void TFormOutFieldEdit::Edit1KeyDown(TObject*, WORD& key, TShiftState) {
    if (widget_dialogs::IsEnter(key)) TestOutField->Pen()->SetWidth(StrToInt(Edit1->Text()));
}

void TFormOutFieldEdit::ButBrushColorClick(TObject*) {
    // The colour dialog opens on the sample's current fill, and the sample changes only when
    // PickColor reports a choice.
    TColor c = TestOutField->Brush()->Color();
    if (widget_dialogs::PickColor(ColorDialog1, c)) TestOutField->Brush()->SetColor(c);
}

void TFormOutFieldEdit::ButBorderColorClick(TObject*) {
    TColor c = TestOutField->Pen()->Color();
    // Uses the same ColorDialog1 as the fill button, seeded here with the border colour instead.
    if (widget_dialogs::PickColor(ColorDialog1, c)) TestOutField->Pen()->SetColor(c);
}

void TFormOutFieldEdit::ButFontClick(TObject*) {
    // The font dialog is primed with the sample's font, so it opens on the current settings and
    // Cancel leaves the sample unchanged.
    FontDialog1->SetFont(TestOutField->Font());
    if (FontDialog1->Execute()) TestOutField->SetFont(FontDialog1->Font());
}

void TFormOutFieldEdit::ButUseClick(TObject*) {
    widget_dialogs::ApplySample(EditedOutField, TestOutField, restorePointSaved_);
}

void TFormOutFieldEdit::BitBtn2Click(TObject*) { widget_dialogs::RestoreEdited(EditedOutField, restorePointSaved_); }

void TFormOutFieldEdit::BitBtn3Click(TObject*) { widget_dialogs::SaveForGroup(this, EditedOutField); }
