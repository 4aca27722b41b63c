#include "screens/graphs/GraphScales.h"

#include "charts/LevelGraph.h"
#include "core/MainView.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "gui/WinApi.h"
#include "rtl/MathUtils.h"
#include "screens/graphs/FormEditGraph.h"
#include "widgets/Arrow.h"

#include <algorithm>
#include <cmath>

namespace {

TLevelGraph* asChart(TComponent* c) {
    return c && c->ClassName() == "TLevelGraph" ? static_cast<TLevelGraph*>(c) : nullptr;
}

// A step read from a file that the scale dialog would refuse is taken as missing, so the chart keeps
// its own: with a label step the chart cannot divide its range by it draws nothing at all, and with a
// right-hand step of nought every right-hand label reads the minimum. A file is edited by hand, or
// damaged, and the operator could not mend it on the screen outside the edit mode.
// The least label step of the operator's own a chart draws with: at or below it the chart draws
// nothing at all, its curves included.
constexpr double LeastLabelStep = 1e-100;

double readLabelStep(TCustomIniFile* ini, const AnsiString& section, TLevelGraph* g) {
    const double v = ini->ReadFloat(section, "YLabelStep", g->YLabelStep());
    return v > LeastLabelStep ? v : g->YLabelStep();
}

double readRightScaleStep(TCustomIniFile* ini, const AnsiString& section, TLevelGraph* g) {
    const double v = ini->ReadFloat(section, "RightScaleStep", g->RightScaleStep());
    return v != 0 ? v : g->RightScaleStep();
}

}  // namespace

void SaveGraphScales(TCustomIniFile* ini, TComponent* form) {
    if (!ini || !form) return;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TLevelGraph* g = asChart(form->Components(i));
        if (!g) continue;
        const AnsiString& s = g->Name();
        ini->WriteFloat(s, "YMin", g->YMin());
        ini->WriteFloat(s, "YMax", g->YMax());
        ini->WriteFloat(s, "YLabelStep", g->YLabelStep());
        ini->WriteBool(s, "AutoYScale", g->AutoYScale());
        ini->WriteBool(s, "AutoYMin", g->AutoYMin());
        ini->WriteBool(s, "AutoYMax", g->AutoYMax());
        ini->WriteBool(s, "ShowRightScale", g->ShowRightScale());
        if (g->ShowRightScale()) {
            ini->WriteFloat(s, "RightYMin", g->RightYMin());
            ini->WriteFloat(s, "RightYMax", g->RightYMax());
            ini->WriteFloat(s, "RightScaleStep", g->RightScaleStep());
        }
    }
}

void LoadGraphScales(TCustomIniFile* ini, TComponent* form) {
    if (!ini || !form) return;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TLevelGraph* g = asChart(form->Components(i));
        if (!g) continue;
        const AnsiString& s = g->Name();
        g->SetYMin(ini->ReadFloat(s, "YMin", g->YMin()));
        g->SetYMax(ini->ReadFloat(s, "YMax", g->YMax()));
        g->SetYLabelStep(readLabelStep(ini, s, g));
        g->SetAutoYScale(ini->ReadBool(s, "AutoYScale", g->AutoYScale()));
        g->SetAutoYMin(ini->ReadBool(s, "AutoYMin", g->AutoYMin()));
        g->SetAutoYMax(ini->ReadBool(s, "AutoYMax", g->AutoYMax()));
        g->SetShowRightScale(ini->ReadBool(s, "ShowRightScale", g->ShowRightScale()));
        if (g->ShowRightScale()) {
            g->SetRightYMin(ini->ReadFloat(s, "RightYMin", g->RightYMin()));
            g->SetRightYMax(ini->ReadFloat(s, "RightYMax", g->RightYMax()));
            g->SetRightScaleStep(readRightScaleStep(ini, s, g));
        }
    }
}

void SaveLimitSections(TCustomIniFile* ini, TLevelGraph* const* charts, int count) {
    if (!ini) return;
    for (int i = 0; i < count && charts[i]; ++i) {
        TLevelGraph* g = charts[i];
        const AnsiString s = g->Name() + "Limits";
        ini->WriteFloat(s, "YMin", g->YMin());
        ini->WriteFloat(s, "YMax", g->YMax());
        ini->WriteFloat(s, "YLabelStep", g->YLabelStep());
        if (g->ShowRightScale()) {
            ini->WriteFloat(s, "RightYMin", g->RightYMin());
            ini->WriteFloat(s, "RightYMax", g->RightYMax());
            ini->WriteFloat(s, "RightScaleStep", g->RightScaleStep());
        }
    }
}

void LoadLimitSections(TCustomIniFile* ini, TLevelGraph* const* charts, int count) {
    if (!ini) return;
    for (int i = 0; i < count && charts[i]; ++i) {
        TLevelGraph* g = charts[i];
        const AnsiString s = g->Name() + "Limits";
        g->SetYMin(ini->ReadFloat(s, "YMin", g->YMin()));
        g->SetYMax(ini->ReadFloat(s, "YMax", g->YMax()));
        g->SetYLabelStep(readLabelStep(ini, s, g));
        if (g->ShowRightScale()) {
            g->SetRightYMin(ini->ReadFloat(s, "RightYMin", g->RightYMin()));
            g->SetRightYMax(ini->ReadFloat(s, "RightYMax", g->RightYMax()));
            g->SetRightScaleStep(readRightScaleStep(ini, s, g));
        }
    }
}

bool EditGraphScales(TComponent* chart) {
    TLevelGraph* g = asChart(chart);
    if (!g) return false;
    TFormEditGraph* dlg = NewForm<TFormEditGraph>(MainView ? MainView->MainWindow : nullptr);
    bool accepted = false;
    try {
        dlg->CheckBoxAutoYMin->SetChecked(g->AutoYMin());
        dlg->CheckBoxAutoYMax->SetChecked(g->AutoYMax());
        dlg->CheckBoxAutoYScale->SetChecked(g->AutoYScale());
        dlg->CheckBoxShowRightScale->SetChecked(g->ShowRightScale());
        dlg->EditYMin->SetText(FloatToStr(g->YMin()));
        dlg->EditYMax->SetText(FloatToStr(g->YMax()));
        dlg->EditYLabelStep->SetText(FloatToStr(g->YLabelStep()));
        dlg->EditRightYMin->SetText(FloatToStr(g->RightYMin()));
        dlg->EditRightScaleStep->SetText(FloatToStr(g->RightScaleStep()));
        // A box set to the state it already had fires no click: the edits follow the boxes here.
        dlg->ApplyVisibility();
        if (dlg->ShowModal() == mrOk) {
            // Every text is read before anything is set: a text that is no number leaves the chart as
            // it was, not half changed. Hidden edits keep their texts and are read all the same.
            const double yMin = StrToFloat(dlg->EditYMin->Text());
            const double yMax = StrToFloat(dlg->EditYMax->Text());
            const double step = StrToFloat(dlg->EditYLabelStep->Text());
            const double rightMin = StrToFloat(dlg->EditRightYMin->Text());
            const double rightStep = StrToFloat(dlg->EditRightScaleStep->Text());
            // Numbers that make no scale are refused like a text that is no number: limits of the
            // operator's own out of order (the chart would keep them a thousandth apart, every curve
            // at an edge) or further apart than any number, a label step the chart draws nothing with
            // (not even its curves), and a right-hand step that draws no labels (the right-hand values
            // would all stand at the minimum).
            const bool manualLimits = !dlg->CheckBoxAutoYMin->Checked() && !dlg->CheckBoxAutoYMax->Checked();
            const bool makesScale = (!manualLimits || (yMin < yMax && std::isfinite(yMax - yMin))) &&
                                    (dlg->CheckBoxAutoYScale->Checked() || step > LeastLabelStep) &&
                                    (!dlg->CheckBoxShowRightScale->Checked() || rightStep != 0);
            if (!makesScale) {
                MessageBox(nullptr, "Правильно вводите числа.", "Ошибка", MB_ICONERROR);
            } else {
                accepted = true;
                // The chart keeps its limits apart by moving the one set first: a minimum of the
                // operator's own beside an automatic maximum is set after it, or a minimum above the
                // maximum the chart found last would come out a thousandth below that.
                if (dlg->CheckBoxAutoYMax->Checked() && !dlg->CheckBoxAutoYMin->Checked()) {
                    g->SetYMax(yMax);
                    g->SetYMin(yMin);
                } else {
                    g->SetYMin(yMin);
                    g->SetYMax(yMax);
                }
                g->SetYLabelStep(step);
                g->SetRightYMin(rightMin);
                g->SetRightScaleStep(rightStep);
                g->SetAutoYMin(dlg->CheckBoxAutoYMin->Checked());
                g->SetAutoYMax(dlg->CheckBoxAutoYMax->Checked());
                g->SetAutoYScale(dlg->CheckBoxAutoYScale->Checked());
                g->SetShowRightScale(dlg->CheckBoxShowRightScale->Checked());
            }
        }
    } catch (...) {
        MessageBox(nullptr, "Правильно вводите числа.", "Ошибка", MB_ICONERROR);
    }
    dlg->Free();
    return accepted;
}

void DrawLegendToBitmap(TLevelGraph* chart, TComponent* form, int wrapColumn) {
    if (!chart || !form) return;
    TBitmap* bmp = chart->Bitmap;
    TCanvas* canvas = bmp->Canvas();
    double kx = chart->Width() > 0 ? static_cast<double>(bmp->Width()) / chart->Width() : 1;
    double ky = chart->Height() > 0 ? static_cast<double>(bmp->Height()) / chart->Height() : 1;
    auto px = [](double v) { return static_cast<int>(Trunc(v)); };
    TStringList lines;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* c = form->Components(i);
        if (Pos("Legend", c->Name()) == 0) continue;
        auto* ctl = dynamic_cast<TControl*>(c);
        if (!ctl || ctl->Parent() != chart) continue;
        // A legend the screen hides belongs to no curve shown; printing it would mislead.
        if (!ctl->Visible()) continue;
        if (c->ClassName() == "TLabel") {
            auto* label = static_cast<TLabel*>(c);
            canvas->SetFont(label->Font());
            canvas->Brush()->SetStyle(bsClear);
            AnsiString text = label->Caption();
            if (wrapColumn > 0) text = WrapText(text, wrapColumn);
            lines.SetText(text);
            double y = label->Top() * ky;
            for (int k = 0; k < lines.Count(); ++k) {
                AnsiString line = lines.Strings(k);
                TSize sz = canvas->TextExtent(line);
                double x = label->Left() * kx;
                if (label->Alignment() == taCenter) x += (label->Width() * kx - sz.cx) / 2;
                else if (label->Alignment() == taRightJustify) x = label->Left() * kx + label->Width() * kx - sz.cx - 2;
                // The place scales with the picture, the text keeps its size: in a picture narrower
                // than the chart (a report from a wide screen) a legend at the chart's right would run
                // past the picture's edge and be cut there, so the line ends two pixels short of the
                // edge instead, as a right-justified one does.
                const double lastLeft = bmp->Width() - sz.cx - 2;
                if (x > lastLeft) x = std::max(0.0, lastLeft);
                if (label->Layout() == tlCenter) y += (label->Height() * ky - sz.cy) / 2;
                canvas->TextOut(px(x), px(y), line);
                y += sz.cy + 4;
            }
        } else if (c->ClassName() == "TArrow") {
            auto* arrow = static_cast<TArrow*>(c);
            canvas->Pen()->SetColor(arrow->Color());
            // On screen the arrow shows only within its box, a wider pen cut at the box's height: in the
            // picture too, at the picture's scale, so a width from a colour file cannot lay a band over
            // the curves and labels of a printed chart.
            const int boxHeight = std::max(1, px(arrow->Height() * ky));
            canvas->Pen()->SetWidth(std::min(arrow->ArrowWidth(), boxHeight));
            canvas->Pen()->SetStyle(psSolid);
            int y = px((arrow->Top() + arrow->Height() / 2) * ky);
            canvas->MoveTo(px(arrow->Left() * kx), y);
            canvas->LineTo(px((arrow->Left() + arrow->Width()) * kx), y);
        }
    }
}
