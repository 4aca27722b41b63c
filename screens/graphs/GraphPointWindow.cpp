/*
 * Builds the parts that every value-at-cursor window shares: label and field makers, the time
 * field, the two step buttons and a 100 ms timer. While the window is visible, the timer calls the
 * subclass's ShowValues as long as its screen is the main view's current form, and hides the
 * window otherwise. A step derives a new time from StepGraph's cursor and data step, checks it
 * against StepGraph's period, then moves every chart in MovedGraphs. Until a subclass sets
 * StepGraph, the buttons do nothing.
 */
#include "screens/graphs/GraphPointWindow.h"

#include "charts/LevelGraph.h"
#include "core/MainView.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "screens/graphs/GraphScreen.h"
#include "widgets/OutField.h"

TGraphPointWindow::TGraphPointWindow(TComponent* owner, TGraphScreen* screen, const char* name, int clientWidth,
                                     int clientHeight)
    : TForm(owner), OwnerScreen(screen) {
    SetName(name);
    SetCaption("Текущая точка графика");
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetFormStyle(fsStayOnTop);
    SetClientSize(clientWidth, clientHeight);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-13);
    Font()->SetStyle(TFontStyles{fsBold});
    Font()->SetColor(clNavy);

    Timer1 = new TTimer(this);
    Timer1->SetName("Timer1");
    Timer1->SetInterval(100);
    Timer1->OnTimer = TNotifyEvent(this, &TGraphPointWindow::Timer1Timer);
}

TLabel* TGraphPointWindow::MakeLabel(const char* name, const char* caption, int left, int top, int width) {
    auto* l = new TLabel(this);
    l->SetName(name);
    l->SetParent(this);
    // The label sits one pixel lower than a field made with the same top, and is 16 pixels high
    // against the field's 18.
    l->SetBounds(left, top + 1, width, 16);
    l->SetCaption(caption);
    return l;
}

TOutField* TGraphPointWindow::MakeField(const char* name, const char* format, int left, int top, int width) {
    auto* f = new TOutField(this);
    f->SetName(name);
    f->SetParent(this);
    f->SetBounds(left, top, width, 18);
    f->Font()->SetName("Times New Roman");
    f->Font()->SetHeight(-13);
    f->SetOutFormat(format);
    f->SetOutValue(-1);  // blank until a value is shown
    return f;
}

void TGraphPointWindow::BuildTimeField(int top, int fieldLeft, int fieldWidth) {
    // The label runs from 8 to 8 pixels short of the field: with fieldLeft 120 it is 104 wide,
    // spanning 8 to 112.
    Label1 = MakeLabel("Label1", "Дата, время:", 8, top, fieldLeft - 16);
    OutFieldDateTime = MakeField("OutFieldDateTime", "###0.00", fieldLeft, top, fieldWidth);
}

void TGraphPointWindow::BuildStepButtons(int left, int top) {
    struct Button {
        // A reference, so the loop below stores each new button in the form's own ButGoLeft or
        // ButGoRight.
        TButton*& button;
        const char* name;
        const char* caption;
        const char* hint;
        void (TGraphPointWindow::*click)(TObject*);
    } buttons[] = {
        {ButGoLeft, "ButGoLeft", "<<", "На минуту назад", &TGraphPointWindow::ButGoLeftClick},
        {ButGoRight, "ButGoRight", ">>", "На минуту вперед", &TGraphPointWindow::ButGoRightClick},
    };
    for (Button& b : buttons) {
        b.button = new TButton(this);
        b.button->SetName(b.name);
        b.button->SetParent(this);
        b.button->SetBounds(left, top, 60, 25);
        b.button->SetCaption(b.caption);
        b.button->SetHint(b.hint);
        b.button->SetShowHint(true);
        b.button->OnClick = TNotifyEvent(this, b.click);
        // Buttons are 60 wide at an 80-pixel pitch: starting at left 10, they stand at 10 and 90.
        left += 80;
    }
}

void TGraphPointWindow::Timer1Timer(TObject*) {
    // A hidden window does no work, so once Hide runs the values stop refreshing until something
    // shows the window again.
    if (!Visible() || !MainView || !OwnerScreen) return;
    if (MainView->CurrentForm == OwnerScreen) ShowValues();
    else Hide();
}

void TGraphPointWindow::ShowTime(TDateTime t) {
    if (!OutFieldDateTime) return;
    // The field shows the text of its format; setting the format redraws it. Before the first load
    // the charts' cursor stands at day nought, which names no time of the plant's.
    const AnsiString text = t == 0 ? AnsiString() : FormatDateTime("dd.mm.yyyy hh:nn:ss", t);
    OutFieldDateTime->SetOutFormat("\"" + text + "\"");
    OutFieldDateTime->SetOutValue(t);
}

double TGraphPointWindow::PointAt(TLevelGraph* graph, int curve, TDateTime t) {
    // A negative difference means t lies before the chart's start; -1 leaves the field blank, as
    // MakeField sets it.
    if (MilliSecondsBetweenRounded(graph->StartTime(), t) < 0) return -1;
    return graph->GetPoint(curve, t);
}

void TGraphPointWindow::ShowValue(TOutField* field, double v, TLevelGraph* graph, int curve) {
    if (!field) return;
    field->SetOutValue(v);
    field->SetPen(graph->GetGraphPen(curve));
}

void TGraphPointWindow::step(int direction) {
    if (!OwnerScreen || !StepGraph) return;
    // With the cursor at 10:00 and a one-minute data step, direction -1 gives 9:59.
    TDateTime t = StepGraph->CursorTime() + direction * StepGraph->DataStep();
    // Only the bound in the direction of travel is checked; a step past it returns before any
    // chart moves, so the charts never disagree.
    if (direction < 0 && MilliSecondsBetweenRounded(StepGraph->StartTime(), t) < 0) return;
    if (direction > 0 && MilliSecondsBetweenRounded(StepGraph->StopTime(), t) > 0) return;
    for (TLevelGraph* g : MovedGraphs) g->SetCursorTime(t);
}

void TGraphPointWindow::ButGoLeftClick(TObject*) { step(-1); }

void TGraphPointWindow::ButGoRightClick(TObject*) { step(1); }
