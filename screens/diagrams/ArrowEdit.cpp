/*
 * Builds the arrow property dialog and runs its buttons. Every change goes first to the sample
 * arrow Arrow1 and reaches the edited arrow only through Применить. FormShow copies the edited
 * arrow's width and colour onto the sample, records both and saves a restore point; Отменить
 * reloads that point or, when it did not reach the file, puts the recorded look back. Unlike the
 * gauge and polygon dialogs, Применить copies the two values itself. EditArrowWidget sets
 * EditedArrow before ShowModal and points it back at the sample afterwards.
 */
#include "screens/diagrams/ArrowEdit.h"

#include "screens/diagrams/WidgetDialogs.h"
#include "widgets/ComponentTable.h"

// Null until the form is created; EditArrowWidget answers false meanwhile.
TFormArrowEdit* FormArrowEdit = nullptr;

TFormArrowEdit::TFormArrowEdit(TComponent* owner) : TForm(owner) {
    SetName("FormArrowEdit");
    SetCaption("Свойства стрелок:");
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(biHelp);
    SetPosition(poScreenCenter);
    SetClientSize(290, 150);
    // The sample starts red and 3 wide, matching the "3" in Edit1. Each lambda stores its control
    // in the member the handlers use.
    BuildComponents(this, {
        Row<TArrow>("Arrow1", "", 12, 12, 50, 23, 0, [this](TArrow* a) {
            a->SetColor(clRed);
            a->SetArrowWidth(3);
            Arrow1 = a;
        }),
        Row<TLabel>("Label1", "", 72, 16, 60, 16, 0, [this](TLabel* l) {
            l->SetCaption("Толщина:");
            Label1 = l;
        }),
        Row<TEdit>("Edit1", "", 136, 12, 40, 21, 0, [this](TEdit* e) {
            e->SetText("3");
            e->OnKeyDown = TKeyEvent(this, &TFormArrowEdit::Edit1KeyDown);
            Edit1 = e;
        }),
        Row<TButton>("ButColor", "", 188, 10, 90, 25, 0, [this](TButton* b) {
            b->SetCaption("Цвет");
            b->OnClick = TNotifyEvent(this, &TFormArrowEdit::ButColorClick);
            ButColor = b;
        }),
        Row<TButton>("ButUse", "", 12, 48, 130, 25, 0, [this](TButton* b) {
            b->SetCaption("Применить");
            b->OnClick = TNotifyEvent(this, &TFormArrowEdit::ButUseClick);
            ButUse = b;
        }),
        Row<TBitBtn>("BitBtn2", "", 148, 48, 130, 25, 0, [this](TBitBtn* b) {
            b->SetKind(bkCancel);
            b->SetCaption("Отменить");
            b->OnClick = TNotifyEvent(this, &TFormArrowEdit::BitBtn2Click);
            BitBtn2 = b;
        }),
        Row<TBitBtn>("BitBtn1", "", 148, 80, 130, 25, 0, [this](TBitBtn* b) {
            b->SetKind(bkClose);
            b->SetCaption("Закрыть");
            BitBtn1 = b;
        }),
        Row<TBitBtn>("BitBtn3", "", 12, 114, 266, 25, 0, [this](TBitBtn* b) {
            b->SetKind(bkAll);
            b->SetCaption("Сохранить для всей группы");
            b->OnClick = TNotifyEvent(this, &TFormArrowEdit::BitBtn3Click);
            BitBtn3 = b;
        }),
        Item<TColorDialog>("ColorDialog1", [this](TColorDialog* d) { ColorDialog1 = d; }),
    });
    OnShow = TNotifyEvent(this, &TFormArrowEdit::FormShow);
    // The dialog edits its own sample until a routine sets another arrow, so the handlers find an
    // arrow even on a direct show.
    EditedArrow = Arrow1;
}

void TFormArrowEdit::FormShow(TObject*) {
    if (!EditedArrow) return;
    // The arrow dialog copies the values straight from the arrow, then keeps a restore point.
    Arrow1->SetArrowWidth(EditedArrow->ArrowWidth());
    Arrow1->SetColor(EditedArrow->Color());
    Edit1->SetText(IntToStr(Arrow1->ArrowWidth()));
    // Kept apart from the file so that Отменить can still go back when the restore point was not
    // saved.
    shownWidth_ = EditedArrow->ArrowWidth();
    shownColor_ = EditedArrow->Color();
    restorePointSaved_ = widget_dialogs::Save(EditedArrow);
}

void TFormArrowEdit::Edit1KeyDown(TObject*, WORD& key, TShiftState) {
    // Only Enter moves the typed width onto the sample.
    if (widget_dialogs::IsEnter(key)) Arrow1->SetArrowWidth(StrToInt(Edit1->Text()));
}

void TFormArrowEdit::ButColorClick(TObject*) {
    TColor c = Arrow1->Color();
    // The colour dialog opens on the sample's colour; the sample changes only when a colour is
    // picked.
    if (widget_dialogs::PickColor(ColorDialog1, c)) Arrow1->SetColor(c);
}

void TFormArrowEdit::ButUseClick(TObject*) {
    // Here the typed width counts without Enter.
    Arrow1->SetArrowWidth(StrToInt(Edit1->Text()));
    // The sample has already taken the width, so without an edited arrow the click still updates
    // it.
    if (!EditedArrow) return;
    EditedArrow->SetArrowWidth(Arrow1->ArrowWidth());
    EditedArrow->SetColor(Arrow1->Color());
}

void TFormArrowEdit::BitBtn2Click(TObject*) {
    if (!EditedArrow) return;
    if (restorePointSaved_) {
        // True because the branch has just checked restorePointSaved_.
        widget_dialogs::RestoreEdited(EditedArrow, true);
        return;
    }
    // "Применить" changes the arrow without its file, which holds an older look here or none: the arrow
    // goes back to what it was shown with.
    EditedArrow->SetArrowWidth(shownWidth_);
    EditedArrow->SetColor(shownColor_);
}

// Given EditedArrow, not the sample, so changes not passed on by Применить are left out.
void TFormArrowEdit::BitBtn3Click(TObject*) { widget_dialogs::SaveForGroup(this, EditedArrow); }
