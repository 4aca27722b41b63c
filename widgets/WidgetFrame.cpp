/*
 * Supplies what the widgets share. Their units register colour-group routines by exact class name
 * in a registry built on first use, and the colouring code finds them there. Paints run inside a
 * guard that answers an exception with a beep, and TruncPixel raises EInvalidOp for a coordinate
 * no int holds. The off-screen picture is fitted to its control before each paint. It redraws only
 * when flagged and is then copied to the screen.
 */
#include "widgets/WidgetFrame.h"

#include "gui/StdCtrls.h"
#include "gui/ExtCtrls.h"
#include "gui/WinApi.h"
#include "rtl/MathUtils.h"

#include <limits>

#include <cmath>
#include <map>
#include <string>

namespace {

void PanelGroupColor(TComponent* c, TColor colour) { static_cast<TControl*>(c)->SetColor(colour); }
void LabelGroupColor(TComponent* c, TColor colour) { static_cast<TControl*>(c)->Font()->SetColor(colour); }

std::map<std::string, TColorGroupRoutine>& Registry() {
    // Built on first use, so widget units may register from their static initialisers in any order.
    static std::map<std::string, TColorGroupRoutine> registry{
        {"TPanel", &PanelGroupColor},
        {"TLabel", &LabelGroupColor},
    };
    return registry;
}

}  // namespace

bool RegisterColorGroupRoutine(const AnsiString& className, TColorGroupRoutine routine) {
    // Indexing by name inserts a new entry or overwrites the routine already registered under that
    // name.
    Registry()[std::string(className)] = routine;
    return true;
}

TColorGroupRoutine FindColorGroupRoutine(const AnsiString& className) {
    auto& r = Registry();
    auto it = r.find(std::string(className));
    return it == r.end() ? nullptr : it->second;
}

void WidgetPaintGuard(const std::function<void()>& draw) {
    BeepGuard("widget paint", draw);
}

void TWidgetPicture::FitTo(const TControl* control) {
    if (bitmap_->Height() != control->Height() || bitmap_->Width() != control->Width()) {
        // Asked for before the bitmap changes: a size too large for a picture may be refused after
        // the height was taken, and the bitmap then holds no picture drawn at the size it has.
        redraw_ = true;
        bitmap_->SetHeight(control->Height());
        bitmap_->SetWidth(control->Width());
    }
}

void TWidgetPicture::CopyTo(TCanvas* target, const TControl* control) const {
    TRect r(0, 0, control->Width(), control->Height());
    target->CopyRect(r, bitmap_->Canvas(), r);
}

void TWidgetPicture::Show(const TControl* control, TCanvas* target, const std::function<void(TCanvas*)>& draw) {
    FitTo(control);
    if (!control->Visible()) return;
    // The flag is cleared only after draw returns, so a throwing draw leaves it set for the next
    // paint.
    if (redraw_) {
        draw(bitmap_->Canvas());
        redraw_ = false;
    }
    CopyTo(target, control);
}

int TruncPixel(double v) {
    // Truncated into 64 bits first, so a value just beyond the int range is caught by the
    // comparison instead of wrapping.
    const long long t = Trunc(v);
    if (t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max())
        throw EInvalidOp("Недопустимая операция с плавающей точкой");
    return static_cast<int>(t);
}

namespace {
void ReportBadOutline(const AnsiString& text) { MessageBox(nullptr, text, "Ошибка", MB_ICONERROR); }
}  // namespace

void ReadOutlinePoints(const TStringList* lines, bool xFlip, double* xs, double* ys, int& count) {
    const int c = lines->Count();
    // Two lines or fewer mean no outline.
    if (c <= 2) {
        count = 0;
        return;
    }
    if (c > MaxOutlinePoints) {
        ReportBadOutline("Слишком большое количество точек!");
        return;
    }
    for (int i = 0; i < c; ++i) {
        const AnsiString line = lines->Strings(i);
        const int p = line.Pos(";");
        double x = 0, y = 0;
        // Pos gives 0 with no semicolon and 1 when the x part is empty, and both are rejected. For
        // "12.5; 40", p = 5, x reads "12.5" and y reads the trimmed "40".
        if (p <= 1 || !TryStrToFloat(Trim(line.SubString(1, p - 1)), x) ||
            !TryStrToFloat(Trim(line.SubString(p + 1, line.Length() - p)), y)) {
            ReportBadOutline(AnsiString("Правильно указываете координаты точек.") + "\n\r");
            return;
        }
        // Flipping mirrors the percentage: x = 30 becomes 70.
        xs[i] = xFlip ? 100 - x : x;
        ys[i] = y;
    }
    count = c;
}

int AtMostOneAPixel(int count, double pixels) {
    // With count = 500 and 120.7 pixels the result is 120. With 0.4 pixels it is 1. A NaN pixel
    // count fails the comparison and returns count unchanged.
    if (!(count > pixels)) return count;
    return pixels >= 1 ? static_cast<int>(pixels) : 1;
}

void RotateAboutOrigin(double& x, double& y, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    // The new x is held apart because the new y still needs the old x.
    const double nx = x * c - y * s;
    y = x * s + y * c;
    x = nx;
}
