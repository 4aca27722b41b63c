/*
 * Builds the value window for the water-air screen. It shows each phase's share in percent and its
 * length in seconds, the oscillation frequency, and a pie of the three shares, with the time field
 * and step buttons below. ShowValues takes the cursor time from the phase chart and the frequency
 * from the frequency chart at that time. It gets each phase's length from one oscillation's period
 * times that phase's share.
 */
#include "screens/graphs/FormGraphAirPoint.h"

#include "charts/PieChart.h"
#include "screens/graphs/FormGraphAir.h"
#include "widgets/OutField.h"

TFormGraphAirPoint::TFormGraphAirPoint(TComponent* owner, TFormGraphAir* screen)
    : TGraphPointWindow(owner, screen, "FormGraphAirPoint", 352, 182), screen_(screen) {
    Font()->SetHeight(-11);
    struct Row {
        TLabel*& label;
        const char* labelName;
        const char* caption;
        TOutField*& share;
        const char* shareName;
        TOutField*& length;
        const char* lengthName;
    } rows[] = {
        {Label3, "Label3", "Фаза впуска:", OutField1, "OutField1", OutField11, "OutField11"},
        {Label5, "Label5", "Фаза выпуска:", OutField2, "OutField2", OutField22, "OutField22"},
        {Label6, "Label6", "Фаза паузы:", OutField3, "OutField3", OutField33, "OutField33"},
    };
    // The values on the left, the 140 x 130 pie beside them at the right, the time and the step
    // buttons under both.
    int top = 8;
    for (Row& r : rows) {
        r.label = MakeLabel(r.labelName, r.caption, 6, top, 110);
        // Field names are chosen so that ShowValues can find them: the share is "OutFieldN" and
        // the length "OutFieldNN" for phase N.
        r.share = MakeField(r.shareName, "##0.0%; ;  ", 118, top, 46);
        r.length = MakeField(r.lengthName, "##0.0 с; ;  ", 166, top, 42);
        top += 24;
    }
    Label2 = MakeLabel("Label2", "Частота колебаний:", 6, top, 110);
    OutFieldKKP = MakeField("OutFieldKKP", "##0.0; ;  ", 118, top, 46);
    ChartAir = new TPieChart(this);
    ChartAir->SetName("ChartAir");
    ChartAir->SetParent(this);
    ChartAir->SetBounds(210, 0, 140, 130);
    BuildTimeField(134, 118, 230);
    BuildStepButtons(118, 155);
    // The step buttons follow the phase chart, and both charts are moved.
    StepGraph = screen->LevelGraphAir;
    MovedGraphs = {screen->LevelGraphAir, screen->LevelGraphKKP};
}

void TFormGraphAirPoint::ShowValues() {
    // Slice names in curve order: intake (curve 0), exhaust (1) and pause (2).
    static const char* const phases[3] = {"Впуск", "Выпуск", "Пауза"};
    TLevelGraph* air = screen_->LevelGraphAir;
    TLevelGraph* kkp = screen_->LevelGraphKKP;
    TDateTime t = air->CursorTime();
    const double f = PointAt(kkp, 0, t);
    ShowValue(OutFieldKKP, f, kkp, 0);
    // One oscillation's length in seconds; a machine standing still has none.
    const double period = f > 0 ? 60.0 / f : 0.0;
    // The pie is cleared and rebuilt on each call, so slices from earlier calls do not pile up.
    ChartAir->Clear();
    for (int n = 1; n <= 3; ++n) {
        auto* share = dynamic_cast<TOutField*>(FindComponent("OutField" + IntToStr(n)));
        // If a share field is not found, its whole phase is skipped: no slice and no length.
        if (!share) continue;
        const double v = PointAt(air, n - 1, t);
        ShowValue(share, v, air, n - 1);
        // Each slice takes the colour of its share field's pen.
        ChartAir->AddSlice(n, v, phases[n - 1], share->Pen()->Color());
        // Example: at f = 30 per minute the period is 2 s, so a 40 % share shows 2 × 40 × 0.01 =
        // 0.8 s. With f at 0 every length is 0.
        ShowValue(dynamic_cast<TOutField*>(FindComponent("OutField" + IntToStr(n) + IntToStr(n))), period * v * 0.01,
                  air, n - 1);
    }
    ShowTime(t);
}
