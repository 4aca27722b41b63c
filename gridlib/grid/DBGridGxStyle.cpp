// What every grid cell is drawn with: the shared grid style and its highlight colours, the text
// writers (multi-line, single line with an ellipsis, rotated), images clipped to a cell, the shared
// off-screen bitmap for colours the screen cannot show solid, and the indicator and sort-marker
// pictures with their image lists.
#include "gridlib/grid/DBGridGx.h"
#include "gridlib/grid/DBGridGxShared.h"

#include "rtl/MathUtils.h"

#include <algorithm>
#include <cmath>

// Indicator pictures: null until CreateGridImageLists fills the list and null again after
// FreeGridImageLists. Indices 0 to 4 are the black indicators in the order they are added, 5 is
// the white arrow on teal, and 6 is that arrow redrawn on the in-place search colour.
TCustomImageList* DBGridGxIndicators = nullptr;
// The down marker (index 0) and the up marker (index 1), with the same lifetime as the indicators.
TCustomImageList* DBGridGxSortMarkerImages = nullptr;

namespace {

// The style grids use when they have none of their own. CreateGridImageLists creates it only if
// none is set, and FreeGridImageLists deletes it. SetDBGridGxDefaultStyle replaces it and hands
// the previous one back to its caller.
TDBGridGxStyle* g_defaultStyle = nullptr;
// One off-screen bitmap shared by every drawing that passes through it. It exists only while
// g_sharedBitmapUses is above zero.
TBitmap* g_sharedBitmap = nullptr;
// Acquires not yet matched by a release.
int g_sharedBitmapUses = 0;

// True when the device can show the colour as it is, that is, when the nearest colour it offers
// equals the requested RGB. When false, callers draw through the shared bitmap instead of painting
// the cell directly.
bool solidColor(TCanvas* canvas, TColor c) {
    const TColor rgb = ColorToRGB(c);
    return GetNearestColor(canvas->Handle(), rgb) == rgb;
}

// ---- The pictures ----------------------------------------------------------------------------------
// Each picture is kept as the bytes of a 24-bit BMP file made from pixel rows: '#' the picture's
// colour, '.' the background, 'g' grey, 'w' white.
std::vector<unsigned char> bmpFromRows(const std::vector<const char*>& rows, TColor ink, TColor background) {
    // Width is taken from the first row, so the list must not be empty and every row must be as
    // long as the first.
    const int w = static_cast<int>(std::string(rows[0]).size()), h = static_cast<int>(rows.size());
    // BMP rows are padded to a multiple of four bytes: 6 pixels take 18 bytes and are stored in
    // 20, and 10 pixels take 30 and are stored in 32.
    const int stride = (w * 3 + 3) / 4 * 4;
    // The pixels follow 54 bytes of headers (a 14-byte file header and a 40-byte info header), so
    // a 6 x 11 picture comes to 54 + 20 * 11 = 274 bytes.
    const int size = 54 + stride * h;
    std::vector<unsigned char> b(static_cast<std::size_t>(size), 0);
    // Writes a 32-bit value little-endian, as the BMP headers require.
    auto put32 = [&b](int at, int v) {
        for (int k = 0; k < 4; ++k) b[static_cast<std::size_t>(at + k)] = static_cast<unsigned char>((v >> (8 * k)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    // These are the file size, pixel data offset, info header size, width, height, one plane, 24
    // bits per pixel and pixel data size. The fields left zero mean no compression and default
    // resolution.
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    b[26] = 1;
    b[28] = 24;
    put32(34, stride * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char ch = rows[static_cast<std::size_t>(y)][x];
            // Any character other than '#', 'g' and 'w' takes the background colour.
            const TColor c = ch == '#' ? ink : ch == 'g' ? clGray : ch == 'w' ? clWhite : background;
            // A positive height stores rows bottom-up, so picture row y goes to file row h - 1 -
            // y, with three bytes per pixel.
            const std::size_t at = static_cast<std::size_t>(54 + (h - 1 - y) * stride + x * 3);
            // Blue, green, red: the byte order of 24-bit BMP pixels.
            b[at] = static_cast<unsigned char>(GetBValue(c));
            b[at + 1] = static_cast<unsigned char>(GetGValue(c));
            b[at + 2] = static_cast<unsigned char>(GetRValue(c));
        }
    return b;
}

// 6 x 11 indicators: a triangle pointing right, an I-beam, an asterisk, a dot, a hollow triangle
// with a dot at its left.
const std::vector<const char*> arrowRows = {"......", "#.....", "##....", "###...", "####..", "#####.",
                                            "####..", "###...", "##....", "#.....", "......"};
const std::vector<const char*> editRows = {"......", ".###..", "..#...", "..#...", "..#...", "..#...",
                                           "..#...", "..#...", "..#...", ".###..", "......"};
const std::vector<const char*> insertRows = {"......", "......", "......", "#.#.#.", ".###..", "#####.",
                                             ".###..", "#.#.#.", "......", "......", "......"};
const std::vector<const char*> dotRows = {"......", "......", "......", "..##..", ".####.", ".####.",
                                          ".####.", "..##..", "......", "......", "......"};
const std::vector<const char*> multiArrowRows = {"......", "..#...", "..##..", "..#.#.", "#.#..#", "#.#...",
                                                 "#.#..#", "..#.#.", "..##..", "..#...", "......"};
// 10 x 9 sort markers on fuchsia: grey on the left edges, white on the right ones.
const std::vector<const char*> downRows = {"..........", "gggggggggw", ".g......w.", ".g......w.", "..g....w..",
                                           "..g....w..", "...g..w...", "...g..w...", "....gw...."};
const std::vector<const char*> upRows = {"....gw....", "...g..w...", "...g..w...", "..g....w..", "..g....w..",
                                         ".g......w.", ".g......w.", "gwwwwwwwww", ".........."};

void registerPicture(const AnsiString& name, const std::vector<const char*>& rows, TColor ink, TColor background) {
    // A name already registered is left in place, so calling this again registers nothing twice.
    if (ImageResourceExists(name)) return;
    const std::vector<unsigned char> bytes = bmpFromRows(rows, ink, background);
    RegisterImageResource(name, bytes.data(), bytes.size());
}

void registerPictures() {
    // The black pictures sit on white and the white arrow on teal; the sort markers sit on
    // fuchsia. CreateGridImageLists masks each picture with its own background colour.
    registerPicture("DBGARROWGX", arrowRows, clBlack, clWhite);
    registerPicture("DBEDITGX", editRows, clBlack, clWhite);
    registerPicture("DBINSERTGX", insertRows, clBlack, clWhite);
    registerPicture("DBMULTIDOTGX", dotRows, clBlack, clWhite);
    registerPicture("DBMULTIARROWGX", multiArrowRows, clBlack, clWhite);
    registerPicture("DBGARROWGXW", arrowRows, clWhite, clTeal);
    registerPicture("DBSMDOWNGX", downRows, clBlack, clFuchsia);
    registerPicture("DBSMUPGX", upRows, clBlack, clFuchsia);
}

void addResource(TCustomImageList* list, const AnsiString& name, TColor mask) {
    TBitmap b;
    b.LoadFromResourceName(name);
    // Pixels of the mask colour become transparent in the list.
    list->AddMasked(&b, mask);
}

}  // namespace

// ==== Style =============================================================================================

TDBGridGxStyle::TDBGridGxStyle() { screenColorCount_ = GetDeviceCaps(GetScreenDC(), NUMCOLORS); }

TDBGridGxStyle::~TDBGridGxStyle() {
    // Cleared first, so grids told below to fall back to the default cannot fall back to this
    // style while it is destroyed.
    if (g_defaultStyle == this) g_defaultStyle = nullptr;
    // Grids left with no style take the default one again.
    while (!grids_.empty()) {
        TCustomDBGridGx* g = grids_.back();
        // Each grid is taken off the list before SetStyle is called, so every pass shrinks the
        // list even if SetStyle does not remove the grid itself.
        grids_.pop_back();
        g->SetStyle(nullptr);
    }
}

void TDBGridGxStyle::SetLuminateSelection(bool b) {
    // Setting the same value again neither changes nor notifies.
    if (b == luminateSelection_) return;
    luminateSelection_ = b;
    Changed();
}

void TDBGridGxStyle::Changed() {
    // Iterates over a copy, so a grid that registers or unregisters while handling StyleGxChanged
    // does not disturb the loop.
    const std::vector<TCustomDBGridGx*> grids = grids_;
    for (TCustomDBGridGx* g : grids) g->StyleGxChanged();
}

void TDBGridGxStyle::AddChangeNotification(TCustomDBGridGx* grid) {
    // A grid already listed is not added again, so each grid is notified once per change.
    if (!GridInChangeNotification(grid)) grids_.push_back(grid);
}

bool TDBGridGxStyle::GridInChangeNotification(TCustomDBGridGx* grid) const {
    return std::find(grids_.begin(), grids_.end(), grid) != grids_.end();
}

void TDBGridGxStyle::RemoveChangeNotification(TCustomDBGridGx* grid) {
    // Removes every entry for the grid; a grid not on the list leaves it unchanged.
    grids_.erase(std::remove(grids_.begin(), grids_.end(), grid), grids_.end());
}

void TDBGridGxStyle::RemoveAllChangeNotification() { grids_.clear(); }

// Read again after a system colour change, because the colour rules below test for -1, which
// NUMCOLORS reports on screens with more than 8 bits per pixel.
void TDBGridGxStyle::SysColorChanged() { screenColorCount_ = GetDeviceCaps(GetScreenDC(), NUMCOLORS); }

TColor TDBGridGxStyle::LightenColor(TColor color, TColor blendColor, bool contrast) const {
    const TColor c = ColorToRGB(color), b = ColorToRGB(blendColor);
    // For each channel the value moves halfway to the blend colour, then 60% of the way to 225,
    // then, with contrast, 25% further away from 122. A channel of 255 blended with 0 goes 127.5,
    // then 186, then 202 with contrast.
    auto channel = [contrast](int cv, int bv) {
        double v = cv + (bv - cv) * 0.5;
        v = v + (225 - v) * 0.6;
        if (contrast) v = v - (122 - v) * 0.25;
        // The contrast step can pass 255 (255 blended with 255 gives 265.75), so the rounded value
        // is held to 0..255.
        return static_cast<int>(std::clamp<long long>(Round(v), 0, 255));
    };
    return RGB(channel(GetRValue(c), GetRValue(b)), channel(GetGValue(c), GetGValue(b)),
               channel(GetBValue(c), GetBValue(b)));
}

bool TDBGridGxStyle::HighlightDataCellColor(TCustomDBGridGx* grid, int /*aCol*/, int /*aRow*/, int dataCol,
                                            int dataRow, const AnsiString& /*value*/, TGridDrawState& state,
                                            bool /*flag*/, TColor& color, TFont* font) {
    // Returns false and leaves color and font alone when the cell is not highlighted. state is in
    // and out: row highlighting adds gdSelected to it for the caller.
    TGridDataLinkGx* link = grid->DataLink();
    const bool rowSelect = (grid->Options() & dgRowSelect) != 0;
    // dataRow counts from the first data row; adding TopDataOffset gives the grid row to compare
    // with Row().
    const bool currentRow = dataRow + grid->TopDataOffset() == grid->Row();
    const bool currentCell = currentRow && grid->DataToRawColumn(dataCol) == grid->Col();
    bool highlighted = false, focusHighlight = false;
    // A cell the selection paints as chosen, checked at the data set's current bookmark, is
    // highlighted whatever the focus.
    if (link->Active() && grid->PaintDataCellSelected(dataCol, link->DataSet()->Bookmark())) {
        highlighted = true;
    } else {
        focusHighlight = grid->Focused() && (grid->OptionsGx() & dghHighlightFocus);
        // With row highlighting and no selection painted, the current row's other cells count as
        // selected, while the cursor cell keeps its own state.
        if ((grid->OptionsGx() & dghRowHighlight) && currentRow && grid->PaintSelectionType() == gstNon &&
            !currentCell) {
            focusHighlight = true;
            state |= gdSelected;
        }
        // Otherwise a cell is highlighted when it is selected, or when it lies in the current row
        // under row select. Either the selection always shows or focus highlighting applies. Under
        // an update lock this holds only under row select.
        highlighted = ((state & gdSelected) || (currentRow && rowSelect)) &&
                      ((grid->Options() & dgAlwaysShowSelection) || focusHighlight) &&
                      (grid->UpdateLock() == 0 || rowSelect);
    }
    if (!highlighted) return false;
    // Under row select the whole current row counts as current; otherwise only the cursor cell
    // does.
    const bool current = rowSelect ? currentRow : currentCell;
    if (grid->IsSelectionActive()) {
        // With luminating on and a screen of more than 8 bits per pixel, chosen cells other than
        // the current one keep their font and a lightened tint of their colour. All other cells
        // take the system highlight.
        if (luminateSelection_ && screenColorCount_ == -1 && !current) {
            color = GetNearestColor(grid->Canvas()->Handle(), LightenColor(color, clHighlight, true));
        } else {
            color = clHighlight;
            font->SetColor(clHighlightText);
        }
    } else if (current && ((grid->Options() & dgAlwaysShowSelection) || focusHighlight)) {
        color = clBtnShadow;
        font->SetColor(clHighlightText);
    } else if (screenColorCount_ == -1) {
        color = GetNearestColor(grid->Canvas()->Handle(), LightenColor(color, clBtnShadow, false));
    } else {
        color = clBtnFace;
    }
    return true;
}

bool TDBGridGxStyle::HighlightNoDataCellColor(TCustomDBGridGx* grid, int /*aCol*/, int /*aRow*/, int /*dataCol*/,
                                              int /*dataRow*/, TCellTypeGx cellType, TGridDrawState /*state*/,
                                              bool selected, TColor& color, TFont* font) {
    // Does nothing, and returns false, unless the cell is selected.
    if (!selected) return false;
    // Indicator cells other than the one above the footer, and title and sub-title cells over data
    // columns, turn dark grey with white text when selected.
    const bool darkIndicator = cellType.HorzType == hctIndicatorGx && cellType.VertType != vctAboveFooterGx;
    const bool darkTitle = cellType.HorzType == hctDataGx &&
                           (cellType.VertType == vctTitleGx || cellType.VertType == vctSubTitleGx);
    if (darkIndicator || darkTitle) {
        color = RGB(64, 64, 64);
        font->SetColor(clWhite);
    } else if (grid->IsSelectionActive()) {
        if (luminateSelection_ && screenColorCount_ == -1) {
            color = LightenColor(color, clHighlight, true);
        } else {
            color = clHighlight;
            font->SetColor(clHighlightText);
        }
    } else {
        color = screenColorCount_ == -1 ? LightenColor(color, clBtnShadow, false) : clBtnFace;
    }
    return true;
}

TDBGridGxStyle* DBGridGxDefaultStyle() { return g_defaultStyle; }

TDBGridGxStyle* SetDBGridGxDefaultStyle(TDBGridGxStyle* style) {
    TDBGridGxStyle* old = g_defaultStyle;
    g_defaultStyle = style;
    // Only the grids already registered with the new style are notified. A null style clears the
    // default and notifies no one.
    if (style) style->Changed();
    return old;
}

// ==== Colours ===========================================================================================

TColor BrightenColor(TColor color, double divisor) {
    const TColor c = ColorToRGB(color);
    // Each channel grows by its own value divided by the divisor, truncated, and stops at 255.
    // With divisor 4, 200 becomes 250 and 220 becomes 255.
    auto channel = [divisor](int v) { return std::min(255, v + static_cast<int>(Trunc(v / divisor))); };
    return RGB(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
}

// ==== Shared drawing bitmap =============================================================================

void AcquireSharedDrawBitmap() {
    // The first holder creates the bitmap.
    if (g_sharedBitmapUses++ == 0) g_sharedBitmap = new TBitmap();
}

void ReleaseSharedDrawBitmap() {
    // A release with no holder is ignored, so the count never drops below zero.
    if (g_sharedBitmapUses == 0) return;
    if (--g_sharedBitmapUses == 0) {
        delete g_sharedBitmap;
        g_sharedBitmap = nullptr;
    }
}

// Null while no one holds the bitmap.
TBitmap* SharedDrawBitmap() { return g_sharedBitmap; }

namespace {

// Draws through the shared bitmap: grown to the cell, given the canvas's font and brush, filled
// solid, drawn on with a transparent background, copied onto the cell.
template <class Draw>
void throughSharedBitmap(TCanvas* canvas, const TRect& aRect, Draw draw) {
    // Takes its own hold, so the bitmap exists for the draw even when no caller has acquired it.
    AcquireSharedDrawBitmap();
    TBitmap* b = g_sharedBitmap;
    TCanvas* bc = b->Canvas();
    // Every exit, a throw included, unlocks the canvas and drops the hold.
    bc->Lock();
    try {
        const int w = aRect.Width(), h = aRect.Height();
        // The bitmap only grows, so it can be larger than the cell; only its top-left w x h part
        // is filled, drawn on and copied.
        if (b->Width() < w) b->SetWidth(w);
        if (b->Height() < h) b->SetHeight(h);
        bc->Font()->Assign(canvas->Font());
        bc->Font()->SetColor(canvas->Font()->Color());
        bc->Brush()->Assign(canvas->Brush());
        bc->Brush()->SetStyle(bsSolid);
        // The solid fill gives the copied area the cell's background, and the transparent mode
        // keeps text from painting over it.
        bc->FillRect(TRect(0, 0, w, h));
        SetBkMode(bc->Handle(), TRANSPARENT);
        draw(bc, w, h);
        canvas->CopyRect(aRect, bc, TRect(0, 0, w, h));
    } catch (...) {
        bc->Unlock();
        ReleaseSharedDrawBitmap();
        throw;
    }
    bc->Unlock();
    ReleaseSharedDrawBitmap();
}

// Left justify and any other value map to DT_LEFT.
unsigned alignFlag(TAlignment a) { return a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT; }

void drawMultiLine(TCanvas* canvas, TRect r, int dx, int dy, const AnsiString& text, TAlignment alignment,
                   TTextLayout layout, bool multiLine, bool endEllipsis, int leftMarg, int rightMarg, bool rtl) {
    // DT_NOPREFIX prints '&' as it is rather than as an underline marker.
    unsigned flags = DT_EXPANDTABS | DT_NOPREFIX | alignFlag(alignment);
    if (multiLine) flags |= DT_WORDBREAK;
    if (endEllipsis) flags |= DT_END_ELLIPSIS;
    if (rtl) flags |= DT_RTLREADING;
    TDrawTextParams params;
    params.iLeftMargin = leftMarg;
    params.iRightMargin = rightMarg;
    // The text area is the rectangle inset by dx on each side and by dy at top and bottom.
    InflateRect(r, -dx, -dy);
    // For centre or bottom layout, the text's height is first measured with DT_CALCRECT at the
    // same width, on copies of r and params. In an area 0..40 with text 16 high, centre puts the
    // top at 0 + 20 - 8 = 12 and bottom puts it at 40 - 16 = 24.
    if (layout == tlCenter || layout == tlBottom) {
        TRect calc = r;
        TDrawTextParams p2 = params;
        DrawTextEx(canvas->Handle(), text, -1, calc, flags | DT_CALCRECT, &p2);
        const int h = calc.Height();
        if (layout == tlCenter) r.Top = r.Top + (r.Bottom - r.Top) / 2 - h / 2;
        else r.Top = r.Bottom - h;
    }
    // With a horizontal inset, the area reaches one pixel further down.
    if (dx > 0) ++r.Bottom;
    DrawTextEx(canvas->Handle(), text, -1, r, flags, &params);
}

}  // namespace

// ==== Text ==============================================================================================

AnsiString ShortenTextToWidth(const AnsiString& text, TCanvas* canvas, int maxWidth) {
    const std::string& s = text.str();
    // Text that is empty or already fits comes back unchanged.
    if (s.empty() || canvas->TextWidth(text) <= maxWidth) return text;
    // Cut between letters, never inside one: a Cyrillic letter is two bytes.
    std::vector<std::size_t> starts;
    // Records where each letter starts: UTF-8 bytes of the form 10xxxxxx continue a letter and
    // never start one.
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    const std::size_t letters = starts.size();
    // The text's length is appended, so starts[letters] exists and form(k) works for every k up to
    // letters.
    starts.push_back(s.size());
    auto form = [&](std::size_t keep) { return AnsiString(s.substr(0, starts[keep])) + "..."; };
    auto fits = [&](std::size_t keep) { return canvas->TextWidth(form(keep)) <= maxWidth; };
    // The forms keep two letters fewer than the text, then one fewer each, down to "..." alone; the
    // longest that fits is the one. A form's width grows with the letters it keeps, so it is found by
    // halving: a long text (a stored comment of thousands of letters) is measured a few times, not
    // once for every letter.
    const std::size_t longest = letters >= 2 ? letters - 2 : 0;
    // The form with two letters fewer is tried first; if it fails, the search covers 0..longest-1.
    // With 10 letters where 8 fail: mid 4 fits, mid 6 fails, mid 5 fits, so 5 letters plus "..."
    // are kept.
    if (fits(longest)) return form(longest);
    // best stays 0 when nothing fits, giving "..." alone even when that is wider than maxWidth.
    std::size_t best = 0, lo = 0, hi = longest;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(mid)) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return form(best);
}

void WriteTextGx(TCanvas* canvas, TRect aRect, bool fillRect, int dx, int dy, const AnsiString& text,
                 TAlignment alignment, TTextLayout layout, bool multiLine, bool endEllipsis, int leftMarg,
                 int rightMarg, bool rightToLeftReading) {
    // A filled cell whose brush colour the device cannot show goes through the shared bitmap.
    // There DrawTextEx lays out the text whether it is single-line or not.
    if (fillRect && !solidColor(canvas, canvas->Brush()->Color())) {
        throughSharedBitmap(canvas, aRect, [&](TCanvas* bc, int w, int h) {
            drawMultiLine(bc, TRect(0, 0, w, h), dx, dy, text, alignment, layout, multiLine, endEllipsis, leftMarg,
                          rightMarg, rightToLeftReading);
        });
        return;
    }
    // Multi-line text is either filled first or drawn over a clear brush; the brush style is
    // restored on every exit.
    if (multiLine) {
        const TBrushStyle saved = canvas->Brush()->Style();
        if (fillRect) canvas->FillRect(aRect);
        else canvas->Brush()->SetStyle(bsClear);
        try {
            drawMultiLine(canvas, aRect, dx, dy, text, alignment, layout, multiLine, endEllipsis, leftMarg, rightMarg,
                          rightToLeftReading);
        } catch (...) {
            canvas->Brush()->SetStyle(saved);
            throw;
        }
        canvas->Brush()->SetStyle(saved);
        return;
    }
    // The width left for the ellipsis form subtracts only the left inset.
    const AnsiString shown = endEllipsis ? ShortenTextToWidth(text, canvas, aRect.Right - aRect.Left - dx) : text;
    const TFontStyles fs = canvas->Font()->Style();
    // Centred and right-aligned bold or italic text is measured with MeasureTextWidth; all other
    // text with TextWidth.
    const int width = alignment != taLeftJustify && (fs.Contains(fsBold) || fs.Contains(fsItalic))
                          ? MeasureTextWidth(canvas, shown)
                          : canvas->TextWidth(shown);
    int x;
    if (alignment == taLeftJustify) x = aRect.Left + dx;
    else if (alignment == taRightJustify) x = aRect.Right - width - 3;
    else x = aRect.Left < aRect.Right ? aRect.Left + (aRect.Right - aRect.Left) / 2 - width / 2 : 0;
    int y = aRect.Top;
    const int h = canvas->TextHeight(shown);
    // Text moves down only when it leaves room. Centre subtracts dy because the draw adds it back:
    // area 0..20, text 14 high and dy 2 give y = 1, drawn at 3, three pixels from each edge.
    // Bottom gives y = 4, drawn at 6, so the text ends at 20.
    if (layout != tlTop && h < aRect.Height() - dy) {
        if (layout == tlCenter) y = (aRect.Bottom + aRect.Top - h) / 2 - dy;
        else y = aRect.Bottom - h - dy;
    }
    const TBrushStyle saved = canvas->Brush()->Style();
    // Without fill the text goes over a clear brush; TextRect clips it to aRect.
    if (!fillRect) canvas->Brush()->SetStyle(bsClear);
    try {
        canvas->TextRect(aRect, x, y + dy, shown);
    } catch (...) {
        canvas->Brush()->SetStyle(saved);
        throw;
    }
    canvas->Brush()->SetStyle(saved);
}

HFONT MakeRotatedFont(TFont* font) {
    TLogFont lf;
    // Escapement and orientation are in tenths of a degree, so 900 turns the text 90 degrees
    // counter-clockwise and it reads from the bottom up.
    lf.lfEscapement = 900;
    lf.lfOrientation = 900;
    // Keeps the given font's height and styles; a width of zero lets the font mapper choose.
    lf.lfHeight = font->Height();
    lf.lfWidth = 0;
    const TFontStyles s = font->Style();
    lf.lfWeight = s.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = s.Contains(fsItalic);
    lf.lfUnderline = s.Contains(fsUnderline);
    lf.lfStrikeOut = s.Contains(fsStrikeOut);
    lf.lfCharSet = font->Charset();
    lf.lfOutPrecision = 7;  // true-type fonts only
    lf.lfQuality = 0;
    lf.lfClipPrecision = 0;
    lf.lfPitchAndFamily = font->Pitch() == fpVariable ? VARIABLE_PITCH : font->Pitch() == fpFixed ? FIXED_PITCH
                                                                                                 : DEFAULT_PITCH;
    // A font named "Default" takes the face name a newly made TFont carries.
    lf.SetFaceName(font->Name() == "Default" ? TFont().Name() : font->Name());
    return CreateFontIndirect(lf);
}

int WriteTextVerticalGx(TCanvas* canvas, TRect aRect, bool fillRect, int dx, int dy, const AnsiString& text,
                        TAlignment alignment, TTextLayout layout, bool /*endEllipsis*/, bool calcOnly) {
    // The cell's top and bottom are kept before the swap; placing and clipping use them, since
    // aRect's Top and Bottom are exchanged from here on.
    const int top = aRect.Top, bottom = aRect.Bottom;
    std::swap(aRect.Top, aRect.Bottom);  // the text runs from the bottom up
    // The caller's font is copied and put back on every exit, a throw included.
    TFont saved;
    saved.Assign(canvas->Font());
    const TColor savedColor = canvas->Font()->Color();
    int length = 0;
    try {
        canvas->Font()->SetHandle(MakeRotatedFont(&saved));
        canvas->Font()->SetColor(savedColor);
        TTextMetric tm;
        GetTextMetrics(canvas->Handle(), tm);
        // Extra length a slanted font adds: tmOverhang, or for italic the slant from the outline
        // metrics. Height 16 with internal leading 3 and a slope of run 1 over rise 5 adds 13 * 1
        // / 5 = 2 pixels.
        int italic = tm.tmOverhang;
        if (saved.Style().Contains(fsItalic)) {
            TOutlineTextMetric otm;
            if (GetOutlineTextMetrics(canvas->Handle(), sizeof otm, &otm) && otm.otmsCharSlopeRise != 0)
                italic = (tm.tmHeight - tm.tmInternalLeading) * otm.otmsCharSlopeRun / otm.otmsCharSlopeRise;
        }
        // Width and height are measured with the upright font, so the width is the text's length
        // along its own line; the rotated font is then selected again.
        TFont upright;
        upright.Assign(&saved);
        canvas->Font()->Assign(&upright);
        const int textWidth = canvas->TextWidth(text);
        const int textHeight = canvas->TextHeight(text);
        canvas->Font()->SetHandle(MakeRotatedFont(&saved));
        canvas->Font()->SetColor(savedColor);
        // This length is returned whether or not anything is drawn.
        length = textWidth + italic;
        if (!calcOnly) {
            const int width = aRect.Right - aRect.Left;
            if (!fillRect || solidColor(canvas, canvas->Brush()->Color())) {
                int x;
                // x places the line across the cell. y is the text's lower end, since it runs
                // upwards: in a cell 0..100 with length 40, top gives y = 40 (text from 40 to 0)
                // and centre gives 70 (70 to 30).
                if (alignment == taLeftJustify) x = aRect.Left + dx;
                else if (alignment == taRightJustify) x = aRect.Right - textHeight;
                else x = aRect.Left + width / 2 - (textHeight + tm.tmOverhang) / 2;
                int y;
                if (layout == tlTop) y = top + length;
                else if (layout == tlCenter) y = (top + bottom) / 2 + length / 2;
                else y = bottom - dy;
                const TBrushStyle bs = canvas->Brush()->Style();
                if (!fillRect) canvas->Brush()->SetStyle(bsClear);
                // Clipped to the cell with its top and bottom in their usual order.
                TRect clip(aRect.Left, top, aRect.Right, bottom);
                canvas->TextRect(clip, x, y, text);
                canvas->Brush()->SetStyle(bs);
            } else {
                const int h = bottom - top;
                // The bitmap canvas takes its own rotated font, and the draw rectangle has its top
                // and bottom swapped.
                throughSharedBitmap(canvas, TRect(aRect.Left, top, aRect.Right, bottom), [&](TCanvas* bc, int w, int) {
                    bc->Font()->SetHandle(MakeRotatedFont(&saved));
                    bc->Font()->SetColor(savedColor);
                    TRect r(dx, h - 1, w - 1, dy);
                    DrawText(bc->Handle(), text, -1, r, DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | alignFlag(alignment));
                });
            }
        }
    } catch (...) {
        canvas->Font()->Assign(&saved);
        throw;
    }
    canvas->Font()->Assign(&saved);
    return length;
}

void DrawImageClippedToCell(TCustomImageList* imageList, TBitmap* bitmap, TCanvas* canvas, const TRect& aRect,
                            int imageIndex, int dx, TAlignment alignment) {
    // The size comes from the image list, else the bitmap, else zero.
    const int w = imageList ? imageList->Width() : bitmap ? bitmap->Width() : 0;
    const int h = imageList ? imageList->Height() : bitmap ? bitmap->Height() : 0;
    int x;
    if (alignment == taLeftJustify) x = aRect.Left + dx;
    else if (alignment == taRightJustify) x = aRect.Right - w + dx;
    else x = (aRect.Left + aRect.Right - w) / 2 + dx;
    // The image is centred vertically in the cell.
    const int y = (aRect.Top + aRect.Bottom - h) / 2;
    auto draw = [&] {
        if (imageList) imageList->Draw(canvas, x, y, imageIndex, true);
        else if (bitmap) canvas->Draw(x, y, bitmap);
    };
    // An image wholly inside the cell is drawn directly. Otherwise clipping is narrowed to the
    // cell for the draw and restored after: a 20-pixel image in a 16-pixel cell starts at y = -2
    // and is clipped.
    if (x >= aRect.Left && y >= aRect.Top && x + w <= aRect.Right && y + h <= aRect.Bottom) {
        draw();
        return;
    }
    const gridshared::ClipScope clip(canvas->Handle(), aRect);
    draw();
}

void WriteDataCellText(TCanvas* canvas, const TRect& aRect, int dx, int dy, const AnsiString& text,
                       TAlignment alignment) {
    // When the device can show the brush colour, one ExtTextOut paints the cell in the current
    // background colour (ETO_OPAQUE) and clips the text to it (ETO_CLIPPED).
    if (solidColor(canvas, canvas->Brush()->Color())) {
        const int width = canvas->TextWidth(text);
        int x;
        if (alignment == taLeftJustify) x = aRect.Left + dx;
        else if (alignment == taRightJustify) x = aRect.Right - width - 3;
        else x = aRect.Left + aRect.Width() / 2 - width / 2;
        ExtTextOut(canvas->Handle(), x, aRect.Top + dy, ETO_OPAQUE | ETO_CLIPPED, &aRect, text);
        return;
    }
    // Otherwise the text is drawn word-wrapped into the shared bitmap, inset by dx and dy.
    throughSharedBitmap(canvas, aRect, [&](TCanvas* bc, int w, int h) {
        TRect r(dx, dy, w - 1, h - 1);
        DrawText(bc->Handle(), text, -1, r, DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX | alignFlag(alignment));
    });
}

// ==== Image lists =======================================================================================

void RecreateInplaceSearchIndicator() {
    // Does nothing until CreateGridImageLists has made the list.
    if (!DBGridGxIndicators) return;
    TColor background = DBGridGxInplaceSearchColor;
    // Teal is the colour this arrow is masked with, so a teal search colour would turn the whole
    // background transparent; RGB(0, 127, 127) is used instead.
    if (ColorToRGB(background) == ColorToRGB(clTeal)) background = RGB(0, 127, 127);
    // The white arrow rendered on the search colour: its teal background becomes that colour.
    // Done on the pixels themselves, so no canvas (nor a test's recorder) stands between.
    TBitmap rendered;
    rendered.LoadFromResourceName("DBGARROWGXW");
    const TColor bg = ColorToRGB(background);
    // Both colours are built as 32-bit pixels with a full alpha byte; pixels are compared on their
    // colour bytes only.
    const std::uint32_t teal = 0xFF000000u | (GetRValue(clTeal) << 16) | (GetGValue(clTeal) << 8) | GetBValue(clTeal);
    const std::uint32_t fill = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(bg)) << 16) |
                               (static_cast<std::uint32_t>(GetGValue(bg)) << 8) | static_cast<std::uint32_t>(GetBValue(bg));
    for (int y = 0; y < rendered.Height(); ++y) {
        std::uint32_t* line = rendered.ScanLine(y);
        for (int x = 0; x < rendered.Width(); ++x)
            if ((line[x] & 0xFFFFFFu) == (teal & 0xFFFFFFu)) line[x] = fill;
    }
    // Tells the bitmap its pixels were written directly.
    rendered.PixelsChanged();
    // Indices 0 to 5 hold the first six pictures, so a seventh is the previous search arrow. It is
    // deleted so that a call after a colour change replaces the arrow instead of adding another.
    if (DBGridGxIndicators->Count() == 7) DBGridGxIndicators->Delete(6);
    DBGridGxIndicators->AddMasked(&rendered, clTeal);
}

void CreateGridImageLists() {
    // The check box and button measurements the cells are drawn with.
    ToolCtrlsGxStartup();
    // Makes the pictures loadable by name before any is loaded.
    registerPictures();
    TBitmap arrow, marker;
    arrow.LoadFromResourceName("DBGARROWGX");
    // The indicator list takes its picture size, 6 x 11, from the arrow.
    DBGridGxIndicators = new TImageList(nullptr, arrow.Width(), arrow.Height());
    for (const char* name : {"DBGARROWGX", "DBEDITGX", "DBINSERTGX", "DBMULTIDOTGX", "DBMULTIARROWGX"})
        addResource(DBGridGxIndicators, name, clWhite);
    addResource(DBGridGxIndicators, "DBGARROWGXW", clTeal);
    // Adds index 6.
    RecreateInplaceSearchIndicator();
    marker.LoadFromResourceName("DBSMDOWNGX");
    // The marker list takes its size, 10 x 9, from the down marker.
    DBGridGxSortMarkerImages = new TImageList(nullptr, marker.Width(), marker.Height());
    addResource(DBGridGxSortMarkerImages, "DBSMDOWNGX", clFuchsia);
    addResource(DBGridGxSortMarkerImages, "DBSMUPGX", clFuchsia);
    // A default style already set is kept.
    if (!g_defaultStyle) g_defaultStyle = new TDBGridGxStyle();
}

void FreeGridImageLists() {
    // The lists go first, then the default style, whose destructor detaches every grid still
    // registered with it; ToolCtrlsGxShutdown comes last.
    delete DBGridGxIndicators;
    DBGridGxIndicators = nullptr;
    delete DBGridGxSortMarkerImages;
    DBGridGxSortMarkerImages = nullptr;
    delete g_defaultStyle;
    g_defaultStyle = nullptr;
    ToolCtrlsGxShutdown();
}
