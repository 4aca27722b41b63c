// Button glyphs and their cache, images, tree glyphs, check-box cells and drop-down placement.
#include "gridlib/editors/ToolCtrlsGx.h"

#include "gui/WinApi.h"

#include <cmath>

namespace {

// Three square dots (ellipsis) or the bars of a plus or minus sign, in the text colour, or
// embossed when disabled: the highlight colour one pixel right and down, then the shadow colour.
void drawMarks(HDC dc, const std::vector<TRect>& marks, bool enabled) {
    // When disabled, each mark is drawn twice: first a highlight copy shifted one pixel right and
    // down, then the shadow mark on top, so only the highlight's lower and right edges stay
    // visible.
    if (!enabled) {
        // The loop takes each rectangle by value, so the offset never reaches the marks drawn in
        // the second pass.
        for (TRect r : marks) {
            OffsetRect(r, 1, 1);
            FillRectColor(dc, r, clBtnHighlight);
        }
    }
    for (const TRect& r : marks) FillRectColor(dc, r, enabled ? clBtnText : clBtnShadow);
}

// The face behind an ellipsis or a sign; returns the inner rectangle.
TRect drawMarkBackground(HDC dc, TRect r, bool flat, bool pressed) {
    // The flat face is a plain fill with a one-pixel inset, while the 3D face's edge takes two
    // pixels on each side; in both cases the marks are placed inside what is returned.
    if (flat) {
        FillRectColor(dc, r, clBtnFace);
        InflateRect(r, -1, -1);
        return r;
    }
    // DrawEdge gets a copy, and r is inset by hand by the two pixels of the raised or sunken edge;
    // BF_MIDDLE fills the inside with the face colour.
    TRect e = r;
    DrawEdge(dc, e, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
    InflateRect(r, -2, -2);
    return r;
}

void drawEllipsis(HDC dc, const TRect& r, bool flat, bool pressed, bool enabled) {
    const TRect in = drawMarkBackground(dc, r, flat, pressed);
    const int w = in.Width();
    // Dots are two pixels once the inner width exceeds 7 and one pixel otherwise; the gap widens
    // to two from width 12. For example, w = 10 gives dot 2 and gap 1, x = Left + 4, and dots at
    // Left+1, Left+4 and Left+7, which span Left+1 to Left+9.
    const int dot = w > 7 ? 2 : 1;
    const int gap = w < 12 ? 1 : 2;
    // A pressed button shifts its marks one pixel right and down, so they seem to sink with the
    // face.
    const int p = pressed ? 1 : 0;
    const int x = in.Left + w / 2 - dot / 2 + p, y = in.Top + in.Height() / 2 - dot / 2 + p;
    std::vector<TRect> dots;
    for (int k = -1; k <= 1; ++k) dots.push_back(Bounds(x + k * (dot + gap), y, dot, dot));
    drawMarks(dc, dots, enabled);
}

void drawSign(HDC dc, const TRect& r, bool plus, bool flat, bool pressed, bool enabled) {
    const TRect in = drawMarkBackground(dc, r, flat, pressed);
    const int s = std::min(in.Width(), in.Height());
    // The bar length is four sevenths of the smaller inner side, and the thickness is a third of
    // that, each at least 1.
    int len = std::max(1, s * 4 / 7);
    const int thick = std::max(1, len / 3);
    // The length is given the side's parity so that (side - length) / 2 centres it exactly; the
    // flat style shrinks by one pixel and the raised style grows. For a plus, the length then also
    // takes the thickness's parity so the vertical bar crosses the horizontal one at its middle,
    // and this second step wins. For example, raised s = 10 goes len 5, then 6, then 7, with thick
    // 1.
    if (len % 2 != s % 2) len += flat ? -1 : 1;
    if (plus && len % 2 != thick % 2) len += s < 12 ? 1 : -1;
    const int p = pressed ? 1 : 0;
    const int x = in.Left + (in.Width() - len) / 2 + p, y = in.Top + (in.Height() - thick) / 2 + p;
    std::vector<TRect> bars = {Bounds(x, y, len, thick)};
    if (plus) {
        // d centres the vertical bar on the horizontal one. For example, s = 12 gives len 6, thick
        // 2 and d 2, so the horizontal bar covers rows Top+5..7 and the vertical bar covers rows
        // Top+3..9.
        const int d = len / 2 - thick / 2;
        bars.push_back(Bounds(x + d, y - d, thick, len));
    }
    drawMarks(dc, bars, enabled);
}

// Maps the three button states onto DrawFrameControl state bits.
unsigned frameFlags(bool pressed, bool flat, bool enabled) {
    return (pressed ? DFCS_PUSHED : 0) | (flat ? DFCS_FLAT : 0) | (enabled ? 0 : DFCS_INACTIVE);
}

void drawCheckBox(HDC dc, TRect r, bool flat, bool pressed, bool active, bool enabled, TCheckBoxState state) {
    unsigned st = DFCS_BUTTONCHECK | (pressed ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE);
    if (state == cbChecked) st |= DFCS_CHECKED;
    else if (state == cbGrayed) st |= DFCS_CHECKED | DFCS_BUTTON3STATE;
    if (!flat) {
        DrawFrameControl(dc, r, DFC_BUTTON, st);
        return;
    }
    // Drawn one pixel larger, its own 3D edge falls outside the clip; a one-pixel frame, one pixel
    // inside what was drawn, takes its place.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    TRect big = r;
    InflateRect(big, 1, 1);
    DrawFrameControl(dc, big, DFC_BUTTON, st);
    // The clip is restored before the frame is drawn, so the frame can cover r's outermost pixel
    // ring.
    RestoreDC(dc, saved);
    const TRect frame = r;
    // FrameRect paints with the brush colour, which is saved and put back so the caller's brush is
    // left unchanged.
    TBrush* b = dc->Brush();
    const TColor old = b->Color();
    b->SetColor(active ? clBtnFace : clBtnShadow);
    dc->FrameRect(frame);
    b->SetColor(old);
}

// One glyph drawn directly so that it fills target: a flat, active button gets a one-pixel edge
// around the glyph's middle; a flat, inactive one shows only the middle (its frame is drawn by
// the caller around target).
void drawGlyph(HDC dc, const TRect& target, const TButtonBitmapInfoGx& k) {
    if (k.Style == bcsCheckboxGx) {
        drawCheckBox(dc, target, k.Flat, k.Pressed, k.Active, k.Enabled, k.CheckState);
        return;
    }
    TRect r = target;
    // saved is only read when Flat is set, which is the only case where SaveDC is called.
    int saved = 0;
    if (k.Flat) {
        saved = SaveDC(dc);
        // Active: the control is drawn one pixel larger and clipped one pixel inside target, so
        // its own 3D edge is hidden and the one-pixel edge drawn below takes its place. Inactive:
        // it is drawn two pixels larger and clipped to target, so the whole two-pixel edge falls
        // outside.
        if (k.Active) {
            IntersectClipRect(dc, target.Left + 1, target.Top + 1, target.Right - 1, target.Bottom - 1);
            InflateRect(r, 1, 1);
        } else {
            IntersectClipRect(dc, target.Left, target.Top, target.Right, target.Bottom);
            InflateRect(r, 2, 2);
        }
    }
    switch (k.Style) {
    case bcsDropDownGx: DrawFrameControl(dc, r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | frameFlags(k.Pressed, k.Flat, k.Enabled)); break;
    case bcsUpDownGx:
        DrawFrameControl(dc, r, DFC_SCROLL,
                         (k.DownButton == 0 ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) | frameFlags(k.Pressed, k.Flat, k.Enabled));
        break;
    case bcsEllipsisGx: drawEllipsis(dc, r, k.Flat, k.Pressed, k.Enabled); break;
    case bcsPlusGx: drawSign(dc, r, true, k.Flat, k.Pressed, k.Enabled); break;
    case bcsMinusGx: drawSign(dc, r, false, k.Flat, k.Pressed, k.Enabled); break;
    // Check boxes already returned above; this case only keeps the switch complete.
    case bcsCheckboxGx: break;
    }
    if (k.Flat) {
        // The edge is drawn after RestoreDC, because the active clip excludes target's outer pixel
        // where the edge goes.
        RestoreDC(dc, saved);
        if (k.Active) {
            TRect e = target;
            DrawEdge(dc, e, k.Pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
    }
}

// The largest glyph the cache keeps: a button of an editor or a cell is far smaller. A larger one
// is drawn straight onto the target, which clips it to what shows, so no size a button is given
// makes a picture that stays for the rest of the run.
constexpr long long kMaxCachedGlyphPixels = 256 * 256;

// A glyph into target, from the cache or drawn directly.
void paintGlyph(HDC dc, const TRect& target, TButtonBitmapInfoGx key) {
    // An empty or inverted target draws nothing and adds no cache entry.
    if (target.Width() <= 0 || target.Height() <= 0) return;
    // The product is taken in long long so that huge widths cannot overflow int.
    if (!UseButtonsBitmapCache || static_cast<long long>(target.Width()) * target.Height() > kMaxCachedGlyphPixels) {
        drawGlyph(dc, target, key);
        return;
    }
    // key is a copy, so stamping the target size here leaves the caller's key untouched. Each size
    // becomes its own cache entry.
    key.Width = target.Width();
    key.Height = target.Height();
    TBitmap* bmp = ButtonsBitmapCache()->GetButtonBitmap(key);
    // The copy mode is forced to plain source copy and then restored. The source rectangle is the
    // whole bitmap, which has the target's size, so nothing is stretched.
    const TCopyMode mode = dc->CopyMode();
    dc->SetCopyMode(cmSrcCopy);
    dc->CopyRect(target, bmp->Canvas(), TRect(0, 0, bmp->Width(), bmp->Height()));
    dc->SetCopyMode(mode);
}

}  // namespace

// ---- The cache -----------------------------------------------------------------------------------------

TButtonsBitmapCache::~TButtonsBitmapCache() { Clear(); }

// Lookup is a linear scan comparing whole keys, size included. Negative sizes are clamped to 0,
// and a zero-sized entry gets an undrawn bitmap that is still cached. Returned bitmaps belong to
// the cache and stay valid until Clear.
TBitmap* TButtonsBitmapCache::GetButtonBitmap(const TButtonBitmapInfoGx& key) {
    TButtonBitmapInfoGx k = key;
    k.Width = std::max(0, k.Width);
    k.Height = std::max(0, k.Height);
    for (int i = 0; i < Count(); ++i) {
        auto* e = static_cast<TButtonBitmapInfoBitmapGx*>(Items(i));
        if (e->Key == k) return e->Bitmap;
    }
    auto* e = new TButtonBitmapInfoBitmapGx();
    e->Key = k;
    e->Bitmap = new TBitmap(k.Width, k.Height);
    if (k.Width > 0 && k.Height > 0) drawGlyph(e->Bitmap->Canvas(), TRect(0, 0, k.Width, k.Height), k);
    Add(e);
    return e->Bitmap;
}

// Each entry and its bitmap are deleted here, so any pointer returned by GetButtonBitmap is
// invalid afterwards.
void TButtonsBitmapCache::Clear() {
    for (int i = 0; i < Count(); ++i) {
        auto* e = static_cast<TButtonBitmapInfoBitmapGx*>(Items(i));
        delete e->Bitmap;
        delete e;
    }
    TObjectList::Clear();
}

// Later paints redraw their glyphs and add them to the cache again.
void ClearButtonsBitmapCache() { ButtonsBitmapCache()->Clear(); }

// ---- Button glyphs ------------------------------------------------------------------------------------------

void PaintButtonControlGx(HDC dc, TRect rect, TColor parentColor, TDrawButtonControlStyleGx style, int downButtonNum,
                          bool flat, bool active, bool enabled, TCheckBoxState state) {
    ButtonsBitmapCache();  // measured and created on first use
    TButtonBitmapInfoGx key;
    key.Style = style;
    key.Flat = flat;
    key.Active = active;
    key.Enabled = enabled;
    key.CheckState = state;
    if (style == bcsCheckboxGx) {
        // A centred square of the smaller side (an odd remainder off the bottom or right).
        const int side = std::min(rect.Width(), rect.Height());
        // For example, a 20×15 rect gives side 15 and box Left+2..Left+17, leaving 2 pixels on the
        // left and 3 on the right.
        TRect box = Bounds(rect.Left + (rect.Width() - side) / 2, rect.Top + (rect.Height() - side) / 2, side, side);
        // A flat box is inset one pixel, and that ring is then covered by a sunken edge when
        // active or by a parent-colour frame when inactive.
        if (flat) InflateRect(box, -1, -1);
        key.Pressed = downButtonNum != 0;
        paintGlyph(dc, box, key);
        if (flat) {
            TRect e = box;
            InflateRect(e, 1, 1);
            if (active) {
                DrawEdge(dc, e, BDR_SUNKENOUTER, BF_RECT);
            } else {
                const TColor old = dc->Brush()->Color();
                dc->Brush()->SetColor(parentColor);
                dc->FrameRect(e);
                dc->Brush()->SetColor(old);
            }
        }
        return;
    }
    // Only flat, inactive buttons are framed. Each glyph is inset one pixel, and a parent-colour
    // frame is drawn around the whole rect at the end.
    const bool framed = flat && !active;
    // The lambda captures key by reference, so each call rewrites Pressed and DownButton before
    // painting.
    auto glyph = [&](TRect r, bool pressed, int half) {
        if (framed) InflateRect(r, -1, -1);
        key.Pressed = pressed;
        key.DownButton = half;
        paintGlyph(dc, r, key);
    };
    if (style == bcsUpDownGx) {
        const int h = rect.Height();
        // downButtonNum 1 presses the upper half and 2 presses the lower half. Each half is h / 2
        // rows tall, measured from its own edge.
        glyph(TRect(rect.Left, rect.Top, rect.Right, rect.Top + h / 2), downButtonNum == 1, 0);
        glyph(TRect(rect.Left, rect.Bottom - h / 2, rect.Right, rect.Bottom), downButtonNum == 2, 1);
        if (h % 2 != 0 || framed) {
            // The middle row of an odd height, and the rows the insets of flat halves leave.
            const int mid = (rect.Top + rect.Bottom) / 2;
            // For example, with h = 15 and Top 0 the halves are rows 0..7 and 8..15 and row 7 is
            // filled; a flat button widens this to rows 6..8. With h = 14 and framed, top equals
            // bottom at 7, and the flat widening fills rows 6 and 7, which are the halves' inset
            // rows.
            int top = mid, bottom = h % 2 != 0 ? mid + 1 : mid;
            if (flat) {
                --top;
                ++bottom;
            }
            FillRectColor(dc, TRect(rect.Left, top, rect.Right, bottom), parentColor);
        }
    } else {
        glyph(rect, downButtonNum != 0, 0);
    }
    if (framed) {
        const TColor old = dc->Brush()->Color();
        dc->Brush()->SetColor(parentColor);
        dc->FrameRect(rect);
        dc->Brush()->SetColor(old);
    }
}

void DrawImage(HDC dc, const TRect& rect, TCustomImageList* images, int imageIndex, bool selected) {
    // With no image list, or one without a handle, nothing is drawn.
    if (!images || !images->HandleAllocated()) return;
    const int x = (rect.Left + rect.Right - images->Width()) / 2;
    const int y = (rect.Top + rect.Bottom - images->Height()) / 2;
    const TRect image = Bounds(x, y, images->Width(), images->Height());
    // The clip, with its save and restore, is only set up when the centred image overflows rect.
    const bool clip = !(image.Left >= rect.Left && image.Top >= rect.Top && image.Right <= rect.Right && image.Bottom <= rect.Bottom);
    int saved = 0;
    if (clip) {
        saved = SaveDC(dc);
        IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
    }
    // clNone and clDefault become the image list's CLR_NONE and CLR_DEFAULT, and any other colour
    // is resolved to RGB so that system colours work.
    auto listColor = [](TColor c) { return c == clNone ? CLR_NONE : c == clDefault ? CLR_DEFAULT : ColorToRGB(c); };
    const TColor bk = listColor(images->BkColor());
    // A selected image is blended with the highlight colour; otherwise the list's own blend colour
    // is used.
    const TColor fg = selected ? ColorToRGB(clHighlight) : listColor(images->BlendColor());
    unsigned style = ILD_NORMAL;
    if (images->ImageType() == itMask) style |= ILD_MASK;
    if (selected) style |= ILD_SELECTED;
    // A width and height of 0 make DrawEx draw the whole image.
    images->DrawEx(dc, imageIndex, x, y, 0, 0, bk, fg, style);
    if (clip) RestoreDC(dc, saved);
}

// ---- Tree glyphs --------------------------------------------------------------------------------------------

namespace {
// One-pixel dots every two pixels (the pen's width twice) from (x, y) along the line; dotPhase
// picks which of the two checkerboard phases the dots sit on, so that the dots of neighbouring
// cells line up.
void dottedLine(TCanvas* c, int x, int y, int length, bool horizontal, bool dotPhase) {
    if (length <= 0) return;
    // The first dot should land where (x + y) is odd exactly when dotPhase is set; otherwise the
    // line starts one pixel later and one shorter. For example, (3, 4) with dotPhase false moves a
    // horizontal line to (4, 4).
    const bool paritiesDiffer = ((x & 1) != 0) != ((y & 1) != 0);
    if (dotPhase != paritiesDiffer) {
        if (horizontal) ++x;
        else ++y;
        --length;
    }
    const int period = 2 * std::max(1, c->Pen()->Width());
    // With period 2, length 7 gives 3 + 1 = 4 dots at offsets 0, 2, 4 and 6, and length 6 gives 3
    // dots.
    const int count = length / period + (length % 2 != 0 ? 1 : 0);
    for (int i = 0; i < count; ++i) {
        const int px = horizontal ? x + i * period : x, py = horizontal ? y : y + i * period;
        c->MoveTo(px, py);
        // GDI leaves out a line's end point, so each MoveTo/LineTo pair sets just one pixel.
        c->LineTo(horizontal ? px + 1 : px, horizontal ? py : py + 1);
    }
}
}  // namespace

void DrawTreeElement(TCanvas* canvas, const TRect& rect, TTreeElementGx element, bool dotPhase, double scaleX,
                     double scaleY) {
    const int cx = (rect.Left + rect.Right) / 2, cy = (rect.Top + rect.Bottom) / 2;
    // Sizes designed for 1:1 pixels are scaled per axis and rounded to whole pixels.
    auto sx = [&](int n) { return static_cast<int>(std::lround(scaleX * n)); };
    auto sy = [&](int n) { return static_cast<int>(std::lround(scaleY * n)); };
    TPen* pen = canvas->Pen();
    pen->SetStyle(psSolid);
    pen->SetColor(clBtnShadow);
    switch (element) {
    // Line-only elements. A vertical line runs through the whole cell for UpDown and VLine. Every
    // kind except VLine adds a line from the centre to the right edge. Down adds the
    // centre-to-bottom half, and Up adds the top-to-centre half.
    case tgxCrossUpDown:
    case tgxCrossUp:
    case tgxCrossDown:
    case tgxVLine:
        if (element == tgxCrossUpDown || element == tgxVLine) dottedLine(canvas, cx, rect.Top, rect.Height(), false, dotPhase);
        if (element != tgxVLine) dottedLine(canvas, cx, cy, rect.Right - cx, true, dotPhase);
        if (element == tgxCrossDown) dottedLine(canvas, cx, cy, rect.Bottom - cy, false, dotPhase);
        if (element == tgxCrossUp) dottedLine(canvas, cx, rect.Top, cy - rect.Top, false, dotPhase);
        return;
    default: break;
    }
    const bool plus = element == tgxPlusUpDown || element == tgxPlusUp || element == tgxPlusDown;
    const bool up = element == tgxMinusUpDown || element == tgxMinusUp || element == tgxPlusUpDown || element == tgxPlusUp;
    const bool down =
        element == tgxMinusUpDown || element == tgxMinusDown || element == tgxPlusUpDown || element == tgxPlusDown;
    // At scale 1 the box spans cx-4 to cx+5 exclusive, which is 9×9 pixels centred on the cell.
    // Rectangle fills it with the window brush and outlines it with the current shadow pen.
    const TRect box(cx - sx(4), cy - sy(4), cx + sx(4) + 1, cy + sy(4) + 1);
    canvas->Brush()->SetColor(clWindow);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Rectangle(box);
    pen->SetColor(clWindowText);
    // At scale 1 the bar runs from cx-2 to cx+3, and since the end point is left out it covers 5
    // pixels centred on cx.
    canvas->MoveTo(box.Left + sx(2), cy);
    canvas->LineTo(box.Right - sx(2), cy);
    if (plus) {
        canvas->MoveTo(cx, box.Top + sy(2));
        canvas->LineTo(cx, box.Bottom - sy(2));
    }
    pen->SetColor(clBtnShadow);
    // Connector lines start one scaled pixel beyond the box, so they do not touch its outline.
    dottedLine(canvas, box.Right + sx(1), cy, rect.Right - (box.Right + sx(1)), true, dotPhase);
    if (up) dottedLine(canvas, cx, rect.Top, box.Top - rect.Top, false, dotPhase);
    if (down) dottedLine(canvas, cx, box.Bottom + sy(1), rect.Bottom - (box.Bottom + sy(1)), false, dotPhase);
}

// ---- Check-box cells and drop-down placement ------------------------------------------------------------

TRect AdjustCheckBoxRect(const TRect& clientRect, TAlignment alignment, TTextLayout layout) {
    ButtonsBitmapCache();  // the check-box size is measured at start-up
    // The box never exceeds the client rect. Alignment only applies when there is spare room;
    // otherwise the box sits at the top left.
    const int w = std::min(DefaultCheckBoxWidth, clientRect.Width());
    const int h = std::min(DefaultCheckBoxHeight, clientRect.Height());
    int left = clientRect.Left, top = clientRect.Top;
    if (clientRect.Width() > DefaultCheckBoxWidth) {
        // For example, a client width of 30 with a 13-pixel box centred gives left = Left + 15 -
        // 6, which leaves 9 pixels to the left and 8 to the right.
        if (alignment == taRightJustify) left = clientRect.Right - w;
        else if (alignment == taCenter) left = clientRect.Left + clientRect.Width() / 2 - w / 2;
    }
    if (clientRect.Height() > DefaultCheckBoxHeight) {
        if (layout == tlCenter) top += clientRect.Height() / 2 - h / 2;
        else if (layout == tlBottom) top = clientRect.Bottom - h;
    }
    return Bounds(left, top, w, h);
}

TPoint AlignDropDownWindowRect(const TRect& masterRect, TWinControl* dropDownWindow, TDropDownAlign align) {
    const TRect work = WorkAreaNear(masterRect);
    const int h = dropDownWindow->Height();
    const bool fitsBelow = masterRect.Bottom + h <= work.Bottom;
    const bool fitsAbove = masterRect.Top - h >= work.Top;
    // The window opens upward when only above fits, or when neither fits and there is more room
    // above. For example, master rows 700..720 in a 0..768 work area with height 300: below fails
    // (1020 > 768) and above fits (400 >= 0), so top = 400.
    const bool above = (!fitsBelow && fitsAbove) ||
                       (!fitsBelow && !fitsAbove && masterRect.Top - work.Top > work.Bottom - masterRect.Bottom);
    int top;
    if (above) {
        // When it does not fit, the window is shrunk to the room available before its top is
        // computed.
        if (!fitsAbove) dropDownWindow->SetHeight(masterRect.Top - work.Top);
        top = masterRect.Top - dropDownWindow->Height();
        dropDownWindow->Perform(CM_SETSIZEGRIPCHANGEPOSITION, sgcpToTop);
    } else {
        if (!fitsBelow) dropDownWindow->SetHeight(work.Bottom - masterRect.Bottom);
        top = masterRect.Bottom;
        dropDownWindow->Perform(CM_SETSIZEGRIPCHANGEPOSITION, sgcpToBottom);
    }
    int x = masterRect.Left;
    // daRight lines up the right edges and daCenter centres the window on the master; any other
    // value keeps the left edges together.
    if (align == daRight) x -= dropDownWindow->Width() - masterRect.Width();
    else if (align == daCenter) x -= (dropDownWindow->Width() - masterRect.Width()) / 2;
    // The width is capped at the work area first, so the clamp below can always fit the window on
    // screen.
    if (work.Width() < dropDownWindow->Width()) dropDownWindow->SetWidth(work.Width());
    if (x + dropDownWindow->Width() > work.Right) {
        x = work.Right - dropDownWindow->Width();
        dropDownWindow->Perform(CM_SETSIZEGRIPCHANGEPOSITION, sgcpToLeft);
    } else if (x < work.Left) {
        x = work.Left;
        dropDownWindow->Perform(CM_SETSIZEGRIPCHANGEPOSITION, sgcpToRight);
    } else {
        dropDownWindow->Perform(CM_SETSIZEGRIPCHANGEPOSITION, align == daRight ? sgcpToLeft : sgcpToRight);
    }
    return TPoint(x, top);
}

TPoint AlignDropDownWindow(TControl* master, TWinControl* dropDownWindow, TDropDownAlign align) {
    TRect r = master->BoundsRect();
    if (TWinControl* p = master->Parent()) {
        // BoundsRect is in the parent's client coordinates and is turned into screen coordinates.
        // A control without a parent is used as it stands.
        const TPoint tl = p->ClientToScreen(TPoint(r.Left, r.Top));
        r = Bounds(tl.x, tl.y, r.Width(), r.Height());
    }
    return AlignDropDownWindowRect(r, dropDownWindow, align);
}
