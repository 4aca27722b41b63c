/*
 * Builds the polygon property dialog. Its sample TestPoligon takes the pen width from Edit1 on
 * Enter and the pen and brush colours from the colour dialog. The shared widget_dialogs helpers do
 * the rest as for the gauge: ShowEdited at each showing sets restorePointSaved_, ApplySample
 * passes the sample on with that flag, RestoreEdited goes back, and SaveForGroup saves for the
 * group. EditPoligonWidget sets EditedPoligon around ShowModal and, after OK, copies its section
 * to the polygons of the same class and non-zero Tag.
 */
#include "screens/diagrams/EditPoligon.h"

#include "screens/diagrams/WidgetDialogs.h"
#include "widgets/ComponentTable.h"

// Null until the form is created; EditPoligonWidget answers false meanwhile.
TFormEditPoligon* FormEditPoligon = nullptr;

TFormEditPoligon::TFormEditPoligon(TComponent* owner) : TForm(owner) {
    SetName("FormEditPoligon");
    SetCaption("Свойства многоугольника:");
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientSize(330, 150);
    BuildComponents(this, {
        Row<TPoligon>("TestPoligon", "", 12, 12, 80, 80, 0, [this](TPoligon* p) {
            p->Brush()->SetColor(clYellow);
            p->Pen()->SetColor(clRed);
            // Each text holds two values from 0 to 100 separated by a semicolon. The order
            // alternates edge points with inner points, (50,0) then (75,75) and so on, so the
            // outline crosses itself into a star.
            TStringList star;
            for (const char* s : {"50; 0", "75;75", "0; 50", "75;25", "50;100", "25;25", "100;50", "25;75"})
                star.Add(s);
            p->SetPointList(&star);
            TestPoligon = p;
        }),
        Row<TLabel>("Label1", "", 104, 16, 100, 16, 0, [this](TLabel* l) {
            l->SetCaption("Толщина стенок:");
            Label1 = l;
        }),
        Row<TEdit>("Edit1", "", 210, 12, 40, 21, 0, [this](TEdit* e) {
            e->SetText("2");
            e->OnKeyDown = TKeyEvent(this, &TFormEditPoligon::Edit1KeyDown);
            Edit1 = e;
        }),
        Row<TButton>("ButPenColor", "", 104, 44, 100, 25, 0, [this](TButton* b) {
            b->SetCaption("Цвет стенок");
            b->OnClick = TNotifyEvent(this, &TFormEditPoligon::ButPenColorClick);
            ButPenColor = b;
        }),
        Row<TButton>("ButBrushColor", "", 104, 74, 100, 25, 0, [this](TButton* b) {
            b->SetCaption("Цвет заливки");
            b->OnClick = TNotifyEvent(this, &TFormEditPoligon::ButBrushColorClick);
            ButBrushColor = b;
        }),
        Row<TButton>("ButUse", "", 216, 44, 102, 25, 0, [this](TButton* b) {
            b->SetCaption("Применить");
            b->OnClick = TNotifyEvent(this, &TFormEditPoligon::ButUseClick);
            ButUse = b;
        }),
        Row<TBitBtn>("BitBtn2", "", 216, 74, 102, 25, 0, [this](TBitBtn* b) {
            b->SetKind(bkCancel);
            b->SetCaption("Отменить");
            b->OnClick = TNotifyEvent(this, &TFormEditPoligon::BitBtn2Click);
            BitBtn2 = b;
        }),
        Row<TBitBtn>("BitBtn3", "", 12, 114, 306, 25, 0, [this](TBitBtn* b) {
            b->SetKind(bkAll);
            b->SetCaption("Сохранить для всей группы");
            b->OnClick = TNotifyEvent(this, &TFormEditPoligon::BitBtn3Click);
            BitBtn3 = b;
        }),
        Item<TColorDialog>("ColorDialog1", [this](TColorDialog* d) { ColorDialog1 = d; }),
    });
    OnShow = TNotifyEvent(this, &TFormEditPoligon::FormShow);
    // The dialog edits its own sample until a routine sets a polygon.
    EditedPoligon = TestPoligon;
}

void TFormEditPoligon::FormShow(TObject*) {
    // Worked out again at each showing for the polygon shown now.
    restorePointSaved_ = widget_dialogs::ShowEdited(EditedPoligon, TestPoligon, Edit1);
}

void TFormEditPoligon::Edit1KeyDown(TObject*, WORD& key, TShiftState) {
    // The wall thickness is the pen width; only Enter applies it to the sample.
    if (widget_dialogs::IsEnter(key)) TestPoligon->Pen()->SetWidth(StrToInt(Edit1->Text()));
}

// Opens on the sample's pen colour and changes it only when a colour is picked.
void TFormEditPoligon::ButPenColorClick(TObject*) {
    TColor c = TestPoligon->Pen()->Color();
    if (widget_dialogs::PickColor(ColorDialog1, c)) TestPoligon->Pen()->SetColor(c);
}

// Same as the pen button, but for the fill, which is the brush colour.
void TFormEditPoligon::ButBrushColorClick(TObject*) {
    TColor c = TestPoligon->Brush()->Color();
    if (widget_dialogs::PickColor(ColorDialog1, c)) TestPoligon->Brush()->SetColor(c);
}

void TFormEditPoligon::ButUseClick(TObject*) {
    // The restore-point flag from FormShow goes along with the sample.
    widget_dialogs::ApplySample(EditedPoligon, TestPoligon, restorePointSaved_);
}

// Going back rests entirely on RestoreEdited and the flag.
void TFormEditPoligon::BitBtn2Click(TObject*) { widget_dialogs::RestoreEdited(EditedPoligon, restorePointSaved_); }

// Given EditedPoligon, not the sample, so changes not passed on by Применить are left out.
void TFormEditPoligon::BitBtn3Click(TObject*) { widget_dialogs::SaveForGroup(this, EditedPoligon); }
