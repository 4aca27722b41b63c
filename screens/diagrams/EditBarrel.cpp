/*
 * Builds the tank gauge property dialog and routes its buttons through the shared widget_dialogs
 * helpers. The width field and the three colour buttons change only the sample TestBarrel.
 * Применить passes the sample on to EditedBarrel, Отменить goes back to the restore point, and the
 * group button saves for the gauge's group. FormShow hands the edited gauge, the sample and the
 * width field to ShowEdited and keeps its answer in restorePointSaved_ for the two later helpers.
 * EditBarrelWidget adds no group spread after OK, so the group button is the only route to the
 * gauge's group.
 */
#include "screens/diagrams/EditBarrel.h"

#include "screens/diagrams/WidgetDialogs.h"
#include "widgets/ComponentTable.h"

// Null until the form is created; EditBarrelWidget answers false meanwhile.
TFormEditBarrel* FormEditBarrel = nullptr;

TFormEditBarrel::TFormEditBarrel(TComponent* owner) : TForm(owner) {
    SetName("FormEditBarrel");
    SetCaption("Свойства индикатора уровня");
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientSize(330, 190);
    BuildComponents(this, {
        Row<TBarrel>("TestBarrel", "", 12, 12, 60, 130, 0, [this](TBarrel* b) {
            b->SetColor(clGray);
            b->SetUpColor(clAqua);
            b->SetDownColor(clNavy);
            b->SetMaxLevel(10);
            b->SetWaterLevel(8);
            b->Pen()->SetColor(clYellow);
            b->Pen()->SetWidth(10);
            TestBarrel = b;
        }),
        Row<TLabel>("Label1", "", 84, 16, 100, 16, 0, [this](TLabel* l) {
            l->SetCaption("Толщина стенок:");
            Label1 = l;
        }),
        Row<TEdit>("Edit1", "", 190, 12, 40, 21, 0, [this](TEdit* e) {
            e->SetText("2");
            e->OnKeyDown = TKeyEvent(this, &TFormEditBarrel::Edit1KeyDown);
            Edit1 = e;
        }),
        Row<TButton>("ButWallColor", "", 84, 44, 110, 25, 0, [this](TButton* b) {
            b->SetCaption("Цвет стенок");
            b->OnClick = TNotifyEvent(this, &TFormEditBarrel::ButWallColorClick);
            ButWallColor = b;
        }),
        Row<TButton>("ButDownColor", "", 84, 74, 110, 25, 0, [this](TButton* b) {
            b->SetCaption("Цвет внизу");
            b->OnClick = TNotifyEvent(this, &TFormEditBarrel::ButDownColorClick);
            ButDownColor = b;
        }),
        Row<TBitBtn>("BitBtn1", "", 84, 104, 110, 25, 0, [this](TBitBtn* b) {
            b->SetCaption("Цвет вверху");
            b->OnClick = TNotifyEvent(this, &TFormEditBarrel::BitBtn1Click);
            BitBtn1 = b;
        }),
        Row<TButton>("ButUse", "", 206, 44, 112, 25, 0, [this](TButton* b) {
            b->SetCaption("Применить");
            b->OnClick = TNotifyEvent(this, &TFormEditBarrel::ButUseClick);
            ButUse = b;
        }),
        Row<TBitBtn>("BitBtn2", "", 206, 74, 112, 25, 0, [this](TBitBtn* b) {
            b->SetKind(bkCancel);
            b->SetCaption("Отменить");
            b->OnClick = TNotifyEvent(this, &TFormEditBarrel::BitBtn2Click);
            BitBtn2 = b;
        }),
        Row<TBitBtn>("BitBtn3", "", 12, 154, 306, 25, 0, [this](TBitBtn* b) {
            b->SetKind(bkAll);
            b->SetCaption("Сохранить для всей группы");
            b->OnClick = TNotifyEvent(this, &TFormEditBarrel::BitBtn3Click);
            BitBtn3 = b;
        }),
        Item<TColorDialog>("ColorDialog1", [this](TColorDialog* d) { ColorDialog1 = d; }),
    });
    OnShow = TNotifyEvent(this, &TFormEditBarrel::FormShow);
    // The dialog edits its own sample until EditBarrelWidget sets a gauge, so the handlers always
    // have one to work on.
    EditedBarrel = TestBarrel;
}

void TFormEditBarrel::FormShow(TObject*) {
    // Worked out again at each showing, because the flag belongs to the gauge shown now.
    restorePointSaved_ = widget_dialogs::ShowEdited(EditedBarrel, TestBarrel, Edit1);
}

void TFormEditBarrel::Edit1KeyDown(TObject*, WORD& key, TShiftState) {
    // The wall thickness is the sample's pen width, applied only on Enter.
    if (widget_dialogs::IsEnter(key)) TestBarrel->Pen()->SetWidth(StrToInt(Edit1->Text()));
}

void TFormEditBarrel::ButWallColorClick(TObject*) {
    // Each colour button opens the dialog on the sample's current value for its own part and
    // changes that part only when a colour is picked.
    TColor c = TestBarrel->Pen()->Color();
    if (widget_dialogs::PickColor(ColorDialog1, c)) TestBarrel->Pen()->SetColor(c);
}

void TFormEditBarrel::ButDownColorClick(TObject*) {
    TColor c = TestBarrel->DownColor();
    if (widget_dialogs::PickColor(ColorDialog1, c)) TestBarrel->SetDownColor(c);
}

// Caption "Цвет вверху": the top colour, set with SetUpColor.
void TFormEditBarrel::BitBtn1Click(TObject*) {
    TColor c = TestBarrel->UpColor();
    if (widget_dialogs::PickColor(ColorDialog1, c)) TestBarrel->SetUpColor(c);
}

void TFormEditBarrel::ButUseClick(TObject*) {
    // The flag from FormShow goes along with the sample.
    widget_dialogs::ApplySample(EditedBarrel, TestBarrel, restorePointSaved_);
}

// Unlike the arrow dialog, there is no fallback here: going back rests entirely on RestoreEdited
// and the flag.
void TFormEditBarrel::BitBtn2Click(TObject*) { widget_dialogs::RestoreEdited(EditedBarrel, restorePointSaved_); }

// Given EditedBarrel, not the sample, so changes not passed on by Применить are left out.
void TFormEditBarrel::BitBtn3Click(TObject*) { widget_dialogs::SaveForGroup(this, EditedBarrel); }
