/*
 * Builds the value-at-cursor window for the unloader screen. It has three rows, one per
 * compartment, each with a percent field and an rpm field, and below them a time field and step
 * buttons. ShowValues reads the cursor time from LevelGraphN, takes each curve's value there, and
 * shows it as a percent and as rpm (15 times the percent, so 40 % shows 600 rpm). It finds the
 * fields by name, so the names OutFieldTS<i> and OutFieldTS<i><i> must stay as they are in the
 * rows.
 */
#include "screens/graphs/FormGraphTSPoint.h"

#include "screens/graphs/FormGraphTS.h"
#include "widgets/OutField.h"

namespace {

// 100 % of an unloader's speed is 1500 rpm.
constexpr double RpmPerPercent = 15;

}  // namespace

TFormGraphTSPoint::TFormGraphTSPoint(TComponent* owner, TFormGraphTS* screen)
    : TGraphPointWindow(owner, screen, "FormGraphTSPoint", 330, 148), screen_(screen) {
    struct Row {
        TLabel*& label;
        const char* labelName;
        const char* caption;
        TOutField*& percent;
        const char* percentName;
        TOutField*& rpm;
        const char* rpmName;
    } rows[] = {
        {Label3, "Label3", "Отделение №1:", OutFieldTS1, "OutFieldTS1", OutFieldTS11, "OutFieldTS11"},
        {Label5, "Label5", "Отделение №2:", OutFieldTS2, "OutFieldTS2", OutFieldTS22, "OutFieldTS22"},
        {Label6, "Label6", "Отделение №3:", OutFieldTS3, "OutFieldTS3", OutFieldTS33, "OutFieldTS33"},
    };
    int top = 8;
    // Rows are 24 pixels apart, starting at 8; the time field goes 6 pixels below the last row and
    // the step buttons 36 pixels below it.
    for (Row& r : rows) {
        r.label = MakeLabel(r.labelName, r.caption, 8, top, 110);
        r.percent = MakeField(r.percentName, "# ### ##0.0%; ;  ", 124, top, 80);
        r.rpm = MakeField(r.rpmName, "###0 об/мин; ;  ", 214, top, 100);
        top += 24;
    }
    BuildTimeField(top + 6, 124, 190);
    BuildStepButtons(124, top + 36);
    StepGraph = screen->LevelGraphN;
    MovedGraphs = {screen->LevelGraphN};
}

void TFormGraphTSPoint::ShowValues() {
    TLevelGraph* g = screen_->LevelGraphN;
    TDateTime t = g->CursorTime();
    for (int i = 1; i <= 3; ++i) {
        double v = PointAt(g, i - 1, t);
        // Curve i - 1 fills OutFieldTS<i> with the percent value and OutFieldTS<i><i> with the
        // same value in rpm.
        ShowValue(dynamic_cast<TOutField*>(FindComponent("OutFieldTS" + IntToStr(i))), v, g, i - 1);
        ShowValue(dynamic_cast<TOutField*>(FindComponent("OutFieldTS" + IntToStr(i) + IntToStr(i))), v * RpmPerPercent,
                  g, i - 1);
    }
    ShowTime(t);
}
