/*
 * Builds the value window for the three-compartment bed height screen: one row per compartment
 * with the current height and its set point, then a time field and step buttons. ShowValues reads
 * the cursor time from the first chart and, for each compartment, puts curve 0 (current) and curve
 * 1 (set point) at that time into the row's two fields, which it finds by name. The step buttons
 * follow the third chart, and all three charts are the ones moved.
 */
#include "screens/graphs/FormGraph3ZoomPoint.h"

#include "screens/graphs/FormGraph3Zoom.h"
#include "widgets/OutField.h"

namespace {

// The format's second and third sections are blank, so a negative value, such as a missing point,
// shows as a blank.
const char* const ValueFormat = "# ### ##0.0; ;  ";

}  // namespace

TFormGraph3ZoomPoint::TFormGraph3ZoomPoint(TComponent* owner, TFormGraph3Zoom* screen)
    : TGraphPointWindow(owner, screen, "FormGraph3ZoomPoint", 330, 172), screen_(screen) {
    Label2 = MakeLabel("Label2", "Текущая", 130, 8, 80);
    Label4 = MakeLabel("Label4", "Заданная", 230, 8, 80);
    struct Row {
        TLabel*& label;
        const char* labelName;
        const char* caption;
        TOutField*& current;
        const char* currentName;
        TOutField*& setPoint;
        const char* setPointName;
    } rows[] = {
        {Label3, "Label3", "Отделение №1:", OutFieldTPST1, "OutFieldTPST1", OutFieldZPST1, "OutFieldZPST1"},
        {Label5, "Label5", "Отделение №2:", OutFieldTPST2, "OutFieldTPST2", OutFieldZPST2, "OutFieldZPST2"},
        {Label6, "Label6", "Отделение №3:", OutFieldTPST3, "OutFieldTPST3", OutFieldZPST3, "OutFieldZPST3"},
    };
    // Rows are 24 px apart from 30, at 30, 54 and 78. That leaves top at 102, so the time field
    // goes at 108 and the step buttons at 138.
    int top = 30;
    for (Row& r : rows) {
        r.label = MakeLabel(r.labelName, r.caption, 8, top, 110);
        r.current = MakeField(r.currentName, ValueFormat, 124, top, 90);
        r.setPoint = MakeField(r.setPointName, ValueFormat, 224, top, 90);
        top += 24;
    }
    BuildTimeField(top + 6, 124, 190);
    BuildStepButtons(124, top + 36);
    StepGraph = screen->LevelGraphN;
    MovedGraphs = {screen->LevelGraphP, screen->LevelGraphR, screen->LevelGraphN};
}

void TFormGraph3ZoomPoint::ShowValues() {
    TFormGraph3Zoom* s = screen_;
    TDateTime t = s->LevelGraphP->CursorTime();
    TLevelGraph* graphs[3] = {s->LevelGraphP, s->LevelGraphR, s->LevelGraphN};
    for (int n = 1; n <= 3; ++n) {
        for (int c = 0; c < 2; ++c) {
            // The name is built to match the constructor's: c = 0, n = 2 gives "OutFieldTPST2"
            // (current), and c = 1 gives "OutFieldZPST2" (set point).
            auto* field = dynamic_cast<TOutField*>(FindComponent(AnsiString("OutField") + (c == 0 ? "T" : "Z") + "PST" +
                                                                  IntToStr(n)));
            ShowValue(field, PointAt(graphs[n - 1], c, t), graphs[n - 1], c);
        }
    }
    ShowTime(t);
}
