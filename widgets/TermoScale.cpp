/*
 * Draws a vertical scale on a panel. It draws a centre line, one horizontal mark for each string
 * in lines_, a short tick midway between neighbouring marks, and a box with its text centred on
 * each mark. The last string goes in the top box. Each of the seven owned style and text objects
 * invalidates the control when it changes. Paint fills the background with brush_ unless
 * transparent, and draws the scale only when there are at least two strings. The four pens, both
 * brush colours and the font are saved to and loaded from a colour-file section.
 */
#include "widgets/TermoScale.h"

#include "rtl/IniFiles.h"
#include "widgets/Tolmerautil.h"
#include "widgets/PaintCoords.h"

using paintcoords::Tx;

TTermoScale::TTermoScale(TComponent* owner)
    : TPanel(owner),
      lines_(std::make_unique<TStringList>()),
      textPen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()),
      textBrush_(std::make_unique<TBrush>()),
      sPen_(std::make_unique<TPen>()),
      vPen_(std::make_unique<TPen>()),
      wPen_(std::make_unique<TPen>()) {
    // A single handler serves all seven objects, so an edit to the list repaints the control just
    // as a pen change does. Nothing is cached here.
    const TNotifyEvent changed(this, &TTermoScale::StyleChanged);
    lines_->OnChange = changed;
    textPen_->OnChange = changed;
    brush_->OnChange = changed;
    textBrush_->OnChange = changed;
    sPen_->OnChange = changed;
    vPen_->OnChange = changed;
    wPen_->OnChange = changed;
    // The default size is 50 wide and 100 high.
    SetBounds(Left(), Top(), 50, 100);
}

TTermoScale::~TTermoScale() = default;

void TTermoScale::StyleChanged(TObject*) { Invalidate(); }

#define TERMO_SETTER(Name, field)            \
    void TTermoScale::Set##Name(double v) { \
        if (v == field) return;              \
        field = v;                           \
        Invalidate();                        \
    }
TERMO_SETTER(TextWPercent, textWPercent_)
TERMO_SETTER(TextHPercent, textHPercent_)
TERMO_SETTER(SLineXPercent, sLineXPercent_)
#undef TERMO_SETTER

void TTermoScale::SetTransparent(bool b) {
    if (b == transparent_) return;
    transparent_ = b;
    Invalidate();
}

// The copy goes through Assign, so the caller keeps its list. The control is invalidated even when
// nothing was copied.
void TTermoScale::SetLines(TStringList* list) {
    if (list && list != lines_.get()) lines_->Assign(list);
    Invalidate();
}

// The owned object is never replaced. Assign copies into it, and its OnChange, hooked in the
// constructor, causes the repaint. A null object or the owned one itself is ignored.
template <class T>
static void CopyStyle(T* owned, T* given) {
    if (given && given != owned) owned->Assign(given);
}

void TTermoScale::SetTextPen(TPen* p) { CopyStyle(textPen_.get(), p); }
void TTermoScale::SetBrush(TBrush* b) { CopyStyle(brush_.get(), b); }
void TTermoScale::SetTextBrush(TBrush* b) { CopyStyle(textBrush_.get(), b); }
void TTermoScale::SetSPen(TPen* p) { CopyStyle(sPen_.get(), p); }
void TTermoScale::SetVPen(TPen* p) { CopyStyle(vPen_.get(), p); }
void TTermoScale::SetWPen(TPen* p) { CopyStyle(wPen_.get(), p); }

void TTermoScale::Paint() {
    TCanvas* c = Canvas();
    // A transparent scale leaves the background to the erase, which lays the panel's Color.
    WidgetPaintGuard([&] {
        // A transparent scale returns here and only skips the fill; the scale is still drawn
        // below.
        if (transparent_) return;
        c->SetBrush(brush_.get());
        c->FillRect(TRect(0, 0, Width(), Height()));
    });
    // With at least two strings, n is at least 1, so the division that gives dy has a nonzero
    // divisor.
    if (lines_->Count() < 2) return;
    WidgetPaintGuard([&] { draw(c); });
}

void TTermoScale::draw(TCanvas* c) {
    const int W = Width(), H = Height();
    // W / 2 is integer division: a width of 51 gives cx = 25.
    const double cx = W / 2;
    const double tw = W * textWPercent_ * 0.01;
    const double th = H * textHPercent_ * 0.01;
    const double h2 = th * 0.5;
    // Worked example: for W = 50, H = 100, textHPercent_ = 10 and three strings, th = 10, h2 = 5,
    // n = 2 and dy = 45. Marks fall at y 5, 50 and 95, ticks at 27.5 and 72.5, and boxes at y 0,
    // 45 and 90, so each box is centred on its mark.
    const int n = lines_->Count() - 1;
    // The bottom mark h2 above the bottom edge, the top mark h2 below the top edge.
    const double dy = ((H - h2) - h2) / n;

    c->SetPen(vPen_.get());
    c->MoveTo(Tx(cx), 0);
    c->LineTo(Tx(cx), H);

    c->SetPen(wPen_.get());
    for (int i = 0; i <= n; ++i) {
        const int y = Tx(i * dy + h2);
        c->MoveTo(0, y);
        c->LineTo(W, y);
    }

    // sLineXPercent_ sets the tick's length as a share of the width, centred on cx.
    const double sw = W * sLineXPercent_ * 0.01;
    c->SetPen(sPen_.get());
    for (int i = 0; i < n; ++i) {
        const int y = Tx(i * dy + h2 + dy * 0.5);
        c->MoveTo(Tx(cx - sw * 0.5), y);
        c->LineTo(Tx(cx + sw * 0.5), y);
    }

    c->SetPen(textPen_.get());
    c->SetBrush(textBrush_.get());
    c->SetFont(Font());
    // The text is drawn without its own background, so the box fill shows behind it.
    c->SetBkMode(TRANSPARENT);
    for (int i = 0; i <= n; ++i) {
        const double top = i * dy;
        c->Rectangle(Tx(cx - tw * 0.5), Tx(top), Tx(cx + tw * 0.5), Tx(top + th));
        // The top box shows the last line.
        const AnsiString text = lines_->Strings(n - i);
        // The text is centred across cx and centred vertically in the box of height th that starts
        // at top.
        c->TextOut(Tx(cx - c->TextWidth(text) / 2), Tx((th - c->TextHeight(text)) * 0.5 + top), text);
    }
}

// The file is written directly, not through UpdateColourFile, so an open TColourFileBatch does not
// collect this save.
bool TTermoScale::SaveConfig() {
    try {
        TMemIniFile ini(configName_);
        const AnsiString s = Name();
        WritePenToIni(&ini, s, "TextPen", textPen_.get());
        WritePenToIni(&ini, s, "SPen", sPen_.get());
        WritePenToIni(&ini, s, "VPen", vPen_.get());
        WritePenToIni(&ini, s, "WPen", wPen_.get());
        ini.WriteInteger(s, "BrushColor", brush_->Color());
        ini.WriteInteger(s, "TextBrushColor", textBrush_->Color());
        WriteFontToIni(&ini, s, "Font", Font());
        ini.UpdateFile();
        return true;
    } catch (...) {
        return false;
    }
}

// An empty section reads the control's own name. Each key missing from the file keeps the current
// value.
bool TTermoScale::LoadConfig(const AnsiString& section) {
    try {
        const AnsiString s = section.IsEmpty() ? Name() : section;
        TMemIniFile ini(configName_);
        ReadPenFromIni(&ini, s, "TextPen", textPen_.get());
        ReadPenFromIni(&ini, s, "SPen", sPen_.get());
        ReadPenFromIni(&ini, s, "VPen", vPen_.get());
        ReadPenFromIni(&ini, s, "WPen", wPen_.get());
        brush_->SetColor(ini.ReadInteger(s, "BrushColor", brush_->Color()));
        textBrush_->SetColor(ini.ReadInteger(s, "TextBrushColor", textBrush_->Color()));
        ReadFontFromIni(&ini, s, "Font", Font());
        return true;
    } catch (...) {
        return false;
    }
}
