// The non-client frame of custom controls: border, client edge and window scroll bars around a
// client part; the scroll-bar calls of the window system on top of it.
#include "gui/WindowFrame.h"

#include "gui/QtControlsInternal.h"
#include "gui/QtGraphicsInternal.h"
#include "gui/StdCtrls.h"
#include "gui/WinApi.h"

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace plantmon::gui {

namespace {
// Thickness of a window scroll bar: the width of a vertical bar or the height of a horizontal one,
// as the system metrics report it.
int extentOf(int bar) { return GetSystemMetrics(bar == SB_VERT ? SM_CXVSCROLL : SM_CYHSCROLL); }

// Whether a range has anything to scroll.
bool scrollable(const WindowFrame::Bar& b) { return b.max > b.min && b.page <= b.max - b.min; }

// Highest position at which a whole page still fits; it never goes below min. For example, range
// 0..99 with page 10 gives 90, and page 0 or 1 gives 99.
int maxPos(const WindowFrame::Bar& b) { return std::max(b.min, b.max - std::max(b.page - 1, 0)); }

// A window scroll bar drawn again for a new position only when its picture changes: over a long range
// (a grid over a hundred thousand records) a page down leaves the thumb on the pixels it was drawn on,
// and painting the bar anew costs a good part of the grid's own repaint.
class WindowScrollBarWidget : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    // The look is recorded at paint time, so later value changes can be compared against what is
    // actually on screen.
    void paintEvent(QPaintEvent* e) override {
        painted_ = look();
        QScrollBar::paintEvent(e);
    }
    // Only value changes whose look matches the last paint skip the base class's repaint. Range,
    // step and orientation changes always go through, and so does every change before the first
    // paint, while painted_ is still empty.
    void sliderChange(SliderChange change) override {
        if (change == SliderValueChange && painted_ && *painted_ == look()) return;
        QScrollBar::sliderChange(change);
    }

private:
    // What a position shows: where the thumb is and whether it stands at either end.
    struct Look {
        // The slider sub-control rectangle, as the current style places it for the current slider
        // position.
        QRect thumb;
        // The end flags are kept apart from the thumb rectangle because reaching an end can leave
        // the thumb on the same pixels, and the bar must still repaint then.
        bool atMin = false;
        bool atMax = false;
        // Equal only when all three members match.
        bool operator==(const Look&) const = default;
    };
    // Built from sliderPosition rather than value, so a thumb being dragged is compared where it
    // is drawn.
    Look look() const {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this),
                opt.sliderPosition == minimum(), opt.sliderPosition == maximum()};
    }
    // Empty until the first paint.
    std::optional<Look> painted_;
};
}  // namespace

WindowFrame::WindowFrame(TCustomControl* c) : control(c) {}

// The lambdas connected in makeBar capture this, so every signal connection is cut before the
// frame goes away. The canvas is detached so it stops pointing at the host's backing image.
WindowFrame::~WindowFrame() {
    for (Bar& b : bars)
        if (b.widget) QObject::disconnect(b.widget, nullptr, nullptr, nullptr);
    if (windowCanvas) DetachImage(*windowCanvas);
}

// Computed once and kept until paramsKnown is cleared again. The flag is set before CreateParams
// and ShowBar run, so the Layout that ShowBar triggers reads these params instead of recursing
// into this method.
const TCreateParams& WindowFrame::Params() {
    if (!paramsKnown) {
        paramsKnown = true;
        params = TCreateParams();
        control->CreateParams(params);
        // A window made with a scroll bar shows it from the start.
        if ((params.Style & WS_HSCROLL) && !bars[0].shown) ShowBar(SB_HORZ, true);
        if ((params.Style & WS_VSCROLL) && !bars[1].shown) ShowBar(SB_VERT, true);
    }
    return params;
}

// A stale or never-made layout is redone here on demand, so callers always get an area that
// matches the current window size.
TRect WindowFrame::ClientArea() {
    // The window may have been sized by its container (a page of a page control) without a
    // layout: the client area follows the window's size.
    if (!laidOut || laidOutWidth != control->Width() || laidOutHeight != control->Height()) Layout();
    return clientArea;
}

// Creates a child widget that takes over the control's painting inside the frame. It is opaque and
// has no background because the control paints all of it, and it takes no focus so focus stays on
// the frame widget.
void WindowFrame::makeClient() {
    QWidget* frame = control->Widget();
    auto* c = new HostWidget<QWidget>(control, frame);
    c->clientPart = true;
    c->setMouseTracking(true);
    c->setAttribute(Qt::WA_OpaquePaintEvent, true);
    c->setAttribute(Qt::WA_NoSystemBackground, true);
    c->setFocusPolicy(Qt::NoFocus);
    c->setFont(frame->font());
    client = c;
    // The children and what was painted move into the client part.
    for (int i = 0; i < control->ControlCount(); ++i) {
        TControl* child = control->Controls(i);
        // Only children still sitting directly on the frame widget move. Their bounds are
        // reapplied relative to the client part, and visibility is set again because changing a Qt
        // parent hides the widget.
        if (QWidget* w = child->Widget(); w && w->parentWidget() == frame) {
            w->setParent(c);
            w->setGeometry(child->Left(), child->Top(), std::max(0, child->Width()), std::max(0, child->Height()));
            w->setVisible(child->Visible());
        }
    }
    // Bars stay above the client part and the client part stays below everything else, so it never
    // covers the scroll bars.
    for (Bar& b : bars)
        if (b.widget) b.widget->raise();
    c->show();
    c->lower();
}

// The inLayout guard stops re-entry from the WM_NCCALCSIZE handler or from Params showing a bar.
// The rect starts as the whole window, and the non-client handler shrinks it.
void WindowFrame::Layout() {
    if (inLayout) return;
    inLayout = true;
    QWidget* frame = control->Widget();
    const int w = std::max(0, control->Width()), h = std::max(0, control->Height());
    TRect r(0, 0, w, h);
    // Style bits are read only once the control has a parent; before that the last known params
    // apply.
    if (control->Parent()) Params();
    control->Perform(WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r));
    // The clamps keep the client rect inside the window with a width and height of zero or more,
    // whatever the handler returned.
    r.Left = std::clamp(r.Left, 0, w);
    r.Top = std::clamp(r.Top, 0, h);
    r.Right = std::clamp(r.Right, r.Left, w);
    r.Bottom = std::clamp(r.Bottom, r.Top, h);
    clientArea = r;
    laidOut = true;
    laidOutWidth = control->Width();
    laidOutHeight = control->Height();
    // A client part is needed only once there is a non-client area. After it has been made it is
    // kept, even if the frame later becomes empty.
    const bool framed = r != TRect(0, 0, w, h) || bars[0].shown || bars[1].shown;
    if (framed && !client && frame) makeClient();
    if (client) client->AsWidget()->setGeometry(r.Left, r.Top, r.Width(), r.Height());
    // Say a window is 100 x 50 with a client edge, a vertical bar and bars 16 wide: the client is
    // (2,2,82,48), and the bar goes at x 82, y 2, 16 wide and 46 high. The corner between two bars
    // is left to WM_NCPAINT.
    for (int bar : {SB_HORZ, SB_VERT}) {
        Bar& b = BarOf(bar);
        if (!b.widget) continue;
        b.widget->setVisible(b.shown);
        int e = extentOf(bar);
        if (bar == SB_VERT) b.widget->setGeometry(r.Right, r.Top, e, r.Height());
        else b.widget->setGeometry(r.Left, r.Bottom, r.Width(), e);
    }
    // The whole host is marked dirty so the frame is drawn again around the new client rect.
    if (ControlHost* h0 = control->Host(); h0 && client) {
        h0->dirty = QRegion(0, 0, w, h);
        frame->update();
    }
    inLayout = false;
}

// Does nothing if the bar already exists. A new bar starts hidden; Layout decides whether it
// shows.
void WindowFrame::makeBar(int bar) {
    Bar& b = BarOf(bar);
    if (b.widget) return;
    auto* sb = new WindowScrollBarWidget(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, control->Widget());
    MarkForeign(sb);
    sb->setFocusPolicy(Qt::NoFocus);
    // The thumb reports where it is dragged; the position itself is the window's to set.
    sb->setTracking(false);
    sb->hide();
    b.widget = sb;
    QObject::connect(sb, &QAbstractSlider::actionTriggered, [this, bar](int action) { barAction(bar, action); });
    QObject::connect(sb, &QAbstractSlider::sliderMoved, [this, bar](int position) { barTracked(bar, position); });
    // Qt reports the release before its own SliderMove action. When the thumb ended away from the
    // value, barAction sends the closing pair, so this check stops it from being sent twice.
    QObject::connect(sb, &QAbstractSlider::sliderReleased, [this, bar] {
        Bar& bb = BarOf(bar);
        // A release where the thumb was not moved still ends the drag.
        if (bb.widget && bb.widget->sliderPosition() == bb.widget->value()) {
            send(bar, SB_THUMBPOSITION, bb.trackPos);
            send(bar, SB_ENDSCROLL, 0);
        }
    });
    // Gives the new widget the range, page and position already stored for the bar.
    ApplyBar(bar);
}

// Signals are blocked so these programmatic updates do not come back as actions into the window.
// The widget's maximum is maxPos, the last page start, and its page step is at least 1.
void WindowFrame::ApplyBar(int bar) {
    Bar& b = BarOf(bar);
    if (!b.widget) return;
    QScrollBar* sb = b.widget;
    const bool blocked = sb->blockSignals(true);
    sb->setRange(b.min, maxPos(b));
    sb->setPageStep(std::max(1, b.page));
    sb->setSingleStep(1);
    sb->setValue(b.pos);
    sb->setSliderPosition(b.pos);
    sb->setEnabled(b.enabled && control->Enabled());
    sb->blockSignals(blocked);
}

// The widget is made whenever a show is asked for, even if the bar is already marked shown. Before
// params are known, the layout is only marked stale; the next ClientArea call places the bar.
void WindowFrame::ShowBar(int bar, bool show) {
    Bar& b = BarOf(bar);
    if (show) makeBar(bar);
    if (b.shown == show) return;
    b.shown = show;
    if (!paramsKnown) {
        laidOut = false;  // placed when the window is laid out
        return;
    }
    const TRect before = clientArea;
    Layout();
    // The control hears about the change only when the client size actually changed.
    if (clientArea.Width() != before.Width() || clientArea.Height() != before.Height()) control->frameResized();
}

// Mirrors the window system's message: the code is in the low word of wParam and the position in
// the high word, keeping only its low 16 bits.
void WindowFrame::send(int bar, WORD code, int position) {
    TCustomControl* c = control;
    const UINT msg = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    SafeCall(c, [&] { c->Perform(msg, MAKEWPARAM(code, position & 0xFFFF), 0); });
}

// inAction stops a re-entered action while the window handles its message. Actions that are not
// mapped, such as the no-op action, are dropped.
void WindowFrame::barAction(int bar, int action) {
    Bar& b = BarOf(bar);
    if (b.inAction || !b.widget) return;
    WORD code = SB_ENDSCROLL;
    int position = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    // While the thumb is held, a move is reported as tracking. After release it is the final
    // position.
    case QAbstractSlider::SliderMove:
        // The drag ended away from where it started.
        b.trackPos = b.widget->sliderPosition();
        code = b.widget->isSliderDown() ? SB_THUMBTRACK : SB_THUMBPOSITION;
        position = b.trackPos;
        break;
    default: return;
    }
    b.inAction = true;
    // The window's handler may destroy the bar, so a guarded pointer is checked before the thumb
    // is restored. By then b.pos holds whatever the handler set through SetScrollInfo.
    QPointer<QScrollBar> sb = b.widget;
    send(bar, code, position);
    if (code != SB_THUMBTRACK) send(bar, SB_ENDSCROLL, 0);
    // The toolkit moves the thumb itself; it stays where the window put it.
    if (sb) {
        const bool blocked = sb->blockSignals(true);
        sb->setSliderPosition(b.pos);
        sb->blockSignals(blocked);
    }
    b.inAction = false;
}

// trackPos is recorded so that SIF_TRACKPOS reads where the thumb is during a drag.
void WindowFrame::barTracked(int bar, int position) {
    Bar& b = BarOf(bar);
    b.trackPos = position;
    send(bar, SB_THUMBTRACK, position);
}

// Null for controls that are not TCustomControl or have no frame. It is also null while the bar
// has never been shown.
QScrollBar* WindowScrollBar(TWinControl* wnd, int bar) {
    auto* c = dynamic_cast<TCustomControl*>(wnd);
    if (!c || !c->Frame()) return nullptr;
    return c->Frame()->BarOf(bar).widget;
}

}  // namespace plantmon::gui

using namespace plantmon::gui;

// ---- TCustomControl: the frame -------------------------------------------------------------------

TRect TCustomControl::ClientRect() const {
    // The frame's client area, moved to the origin.
    if (!frame_) return TControl::ClientRect();
    TRect a = frame_->ClientArea();
    return TRect(0, 0, a.Width(), a.Height());
}

QWidget* TCustomControl::ClientWidget() const {
    return frame_ && frame_->client ? frame_->client->AsWidget() : Widget();
}

ControlHost* TCustomControl::PaintHost() const { return frame_ && frame_->client ? frame_->client : Host(); }

// The frame is laid out before ClientBoundsChanged, so handlers see the new client area.
void TCustomControl::BoundsChanged() {
    TControl::BoundsChanged();
    if (frame_) frame_->Layout();
    ClientBoundsChanged();
}

// Params are dropped before the reparent because the style is read against the parent. The layout
// is redone only once a parent is set.
void TCustomControl::SetParent(TWinControl* parent) {
    if (frame_ && parent != Parent()) frame_->InvalidateParams();
    TWinControl::SetParent(parent);
    if (frame_ && Parent()) frame_->Layout();
}

void TCustomControl::frameResized() {
    ClientBoundsChanged();
    TRect cr = ClientRect();
    // Like the window system, WM_SIZE carries the client size, not the window size.
    Perform(WM_SIZE, 0, MAKELPARAM(cr.Width(), cr.Height()));
}

void TCustomControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_NCCALCSIZE: WMNCCalcSize(m); break;
    case WM_NCPAINT: WMNCPaint(m); break;
    // A recreated window may have a different border or different bars, so the params are read
    // again. Size notifications go out only when the client size changed.
    case CM_RECREATEWND:
        if (frame_) {
            frame_->InvalidateParams();
            TRect before = frame_->clientArea;
            frame_->Layout();
            if (before.Width() != frame_->clientArea.Width() || before.Height() != frame_->clientArea.Height())
                frameResized();
        }
        TWinControl::Dispatch(m);
        break;
    default: TWinControl::Dispatch(m); break;
    }
}

// Routed to DefaultHandler so that overrides can fall back to it.
void TCustomControl::WMNCCalcSize(TMessage& m) { DefaultHandler(m); }
void TCustomControl::WMNCPaint(TMessage& m) { DefaultHandler(m); }

void TCustomControl::DefaultHandler(TMessage& m) {
    // Messages from the native side go to the base class unchanged.
    if (m.Native) {
        TWinControl::DefaultHandler(m);
        return;
    }
    switch (m.Msg) {
    // The edge takes 2 pixels a side, otherwise a border takes 1, and each shown bar's extent
    // comes off, without going below zero size. For 100 x 50 with WS_BORDER and both bars of
    // extent e, the result is (1,1,99-e,49-e). It reads the params stored by the last Params call.
    case WM_NCCALCSIZE: {
        auto* r = reinterpret_cast<TRect*>(m.LParam);
        if (!r || !frame_) return;
        const TCreateParams& p = frame_->params;
        if (p.ExStyle & WS_EX_CLIENTEDGE) InflateRect(*r, -2, -2);
        else if (p.Style & WS_BORDER) InflateRect(*r, -1, -1);
        if (frame_->bars[1].shown) r->Right = std::max(r->Left, r->Right - GetSystemMetrics(SM_CXVSCROLL));
        if (frame_->bars[0].shown) r->Bottom = std::max(r->Top, r->Bottom - GetSystemMetrics(SM_CYHSCROLL));
        return;
    }
    // Drawing goes onto the host's backing image through GetWindowDC. Without a client part there
    // is no non-client area to paint.
    case WM_NCPAINT: {
        if (!frame_ || !frame_->client) return;
        HDC dc = GetWindowDC(Handle());
        if (!dc) return;
        const TRect window(0, 0, Width(), Height());
        const TRect client = frame_->clientArea;
        // The frame's ground shows where no bar lies (the corner between two bars).
        dc->Brush()->SetStyle(bsSolid);
        dc->Brush()->SetColor(clBtnFace);
        dc->FillRect(TRect(client.Right, client.Bottom, window.Right, window.Bottom));
        TRect edge = window;
        const TCreateParams& p = frame_->params;
        if (p.ExStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, edge, EDGE_SUNKEN, BF_RECT);
        else if (p.Style & WS_BORDER) {
            dc->Brush()->SetColor(clWindowFrame);
            dc->FrameRect(edge);
        }
        ReleaseDC(Handle(), dc);
        return;
    }
    default: break;
    }
    TWinControl::DefaultHandler(m);
}

// ---- Window calls -----------------------------------------------------------------------------------

namespace {
WindowFrame* frameOf(HWND wnd) {
    auto* c = dynamic_cast<TCustomControl*>(wnd);
    return c ? c->Frame() : nullptr;
}
}  // namespace

// SB_CTL reads a TScrollBar control itself; SB_HORZ and SB_VERT read the frame's bar. Only fields
// whose mask bits are set are written. The result is false for other bar values or windows without
// a frame.
bool GetScrollInfo(HWND wnd, int bar, SCROLLINFO* info) {
    if (!wnd || !info) return false;
    if (bar == SB_CTL) {
        auto* sb = dynamic_cast<TScrollBar*>(wnd);
        if (!sb) return false;
        if (info->fMask & SIF_RANGE) {
            info->nMin = sb->Min();
            info->nMax = sb->Max();
        }
        if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(std::max(0, sb->PageSize()));
        if (info->fMask & SIF_POS) info->nPos = sb->Position();
        if (info->fMask & SIF_TRACKPOS) info->nTrackPos = sb->TrackPosition();
        return true;
    }
    WindowFrame* f = frameOf(wnd);
    if (!f || (bar != SB_HORZ && bar != SB_VERT)) return false;
    const WindowFrame::Bar& b = f->BarOf(bar);
    if (info->fMask & SIF_RANGE) {
        info->nMin = b.min;
        info->nMax = b.max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(b.page);
    if (info->fMask & SIF_POS) info->nPos = b.pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b.trackPos;
    return true;
}

// For SB_CTL, fields left out of the mask keep the control's current values, the position is
// clamped into the range, and the resulting position is returned. The redraw flag is ignored.
int SetScrollInfo(HWND wnd, int bar, const SCROLLINFO* info, bool /*redraw*/) {
    if (!wnd || !info) return 0;
    if (bar == SB_CTL) {
        auto* sb = dynamic_cast<TScrollBar*>(wnd);
        if (!sb) return 0;
        int mn = (info->fMask & SIF_RANGE) ? info->nMin : sb->Min();
        int mx = (info->fMask & SIF_RANGE) ? info->nMax : sb->Max();
        int pos = (info->fMask & SIF_POS) ? info->nPos : sb->Position();
        if (info->fMask & SIF_PAGE) sb->SetPageSize(static_cast<int>(info->nPage));
        sb->SetParams(std::clamp(pos, mn, std::max(mn, mx)), mn, mx);
        return sb->Position();
    }
    WindowFrame* f = frameOf(wnd);
    if (!f || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    WindowFrame::Bar& b = f->BarOf(bar);
    if (info->fMask & SIF_RANGE) {
        b.min = info->nMin;
        b.max = std::max(info->nMin, info->nMax);
    }
    // The page is capped to the range size: range 0..99 with page 500 keeps page 100. Since 100 is
    // more than 99, the bar is then not scrollable.
    if (info->fMask & SIF_PAGE) b.page = static_cast<int>(std::min<UINT>(info->nPage, static_cast<UINT>(b.max - b.min + 1)));
    if (info->fMask & SIF_POS) b.pos = info->nPos;
    // Clamped to the last page start: range 0..99, page 10 and pos 95 give 90.
    b.pos = std::clamp(b.pos, b.min, maxPos(b));
    // The thumb is where the position is until the next drag.
    if (!b.widget || !b.widget->isSliderDown()) b.trackPos = b.pos;
    // A scrollable range shows an enabled bar. With SIF_DISABLENOSCROLL an unscrollable one shows
    // disabled; otherwise it is hidden.
    if (scrollable(b)) {
        b.enabled = true;
        f->ShowBar(bar, true);
    } else if (info->fMask & SIF_DISABLENOSCROLL) {
        b.enabled = false;
        f->ShowBar(bar, true);
    } else {
        f->ShowBar(bar, false);
    }
    // Applied after ShowBar, since ShowBar may just have created the widget.
    f->ApplyBar(bar);
    return b.pos;
}

// Gives 0 when the window has no such bar.
int GetScrollPos(HWND wnd, int bar) {
    SCROLLINFO si;
    si.fMask = SIF_POS;
    return GetScrollInfo(wnd, bar, &si) ? si.nPos : 0;
}

int SetScrollPos(HWND wnd, int bar, int pos, bool redraw) {
    // The old position is read before the change so it can be returned.
    int old = GetScrollPos(wnd, bar);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(wnd, bar, &si, redraw);
    return old;
}

// When the lookup fails, the output pointers are left untouched.
bool GetScrollRange(HWND wnd, int bar, int* minPos, int* maxPosOut) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    if (!GetScrollInfo(wnd, bar, &si)) return false;
    if (minPos) *minPos = si.nMin;
    if (maxPosOut) *maxPosOut = si.nMax;
    return true;
}

// Returns true even when the window has no frame to take the range.
bool SetScrollRange(HWND wnd, int bar, int minPos, int maxPosIn, bool redraw) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPosIn;
    SetScrollInfo(wnd, bar, &si, redraw);
    return true;
}

// SB_BOTH covers both bars. Any other bar value, including SB_CTL, changes nothing but still
// returns true for a framed window.
bool ShowScrollBar(HWND wnd, int bar, bool show) {
    WindowFrame* f = frameOf(wnd);
    if (!f) return false;
    if (bar == SB_HORZ || bar == SB_BOTH) f->ShowBar(SB_HORZ, show);
    if (bar == SB_VERT || bar == SB_BOTH) f->ShowBar(SB_VERT, show);
    return true;
}

// Only ESB_DISABLE_BOTH disables; a value that disables just one arrow leaves the whole bar
// enabled.
bool EnableScrollBar(HWND wnd, int bar, UINT arrows) {
    WindowFrame* f = frameOf(wnd);
    if (!f) return false;
    for (int b : {SB_HORZ, SB_VERT}) {
        if (bar != b && bar != SB_BOTH) continue;
        f->BarOf(b).enabled = arrows != ESB_DISABLE_BOTH;
        f->ApplyBar(b);
    }
    return true;
}

// The style is rebuilt on each call. The scroll bits follow the bars as currently shown rather
// than the creation params, windows without a frame report only WS_CHILD, and indexes other than
// the two styles give 0.
LONG GetWindowLong(HWND wnd, int index) {
    WindowFrame* f = frameOf(wnd);
    TCreateParams p;
    if (f) {
        if (wnd->Parent()) p = f->Params();
        p.Style &= ~(WS_HSCROLL | WS_VSCROLL);
        if (f->BarOf(SB_HORZ).shown) p.Style |= WS_HSCROLL;
        if (f->BarOf(SB_VERT).shown) p.Style |= WS_VSCROLL;
    } else if (wnd) {
        p.Style = WS_CHILD;
    }
    if (wnd && wnd->Visible()) p.Style |= WS_VISIBLE;
    if (wnd && !wnd->Enabled()) p.Style |= WS_DISABLED;
    switch (index) {
    case GWL_STYLE: return static_cast<LONG>(p.Style);
    case GWL_EXSTYLE: return static_cast<LONG>(p.ExStyle);
    default: return 0;
    }
}

// A native DC comes first. Otherwise the frame's canvas is put over the host's backing image. That
// image is remade at the widget's size, at least 1 x 1, and filled with clBtnFace whenever the
// size differs. Each call must be paired with ReleaseDC.
HDC GetWindowDC(HWND wnd) {
    if (HDC dc = NativeWindowDC(wnd)) return dc;
    auto* c = dynamic_cast<TCustomControl*>(wnd);
    if (!c || !c->Host() || !c->Frame()) return nullptr;
    ControlHost* h = c->Host();
    QWidget* w = h->AsWidget();
    QSize sz(std::max(1, w->width()), std::max(1, w->height()));
    if (h->backing.size() != sz) {
        // A window larger than a picture may be has no frame to draw on (its paint beeps for that).
        QImage img;
        try {
            img = NewPicture(sz, QImage::Format_RGB32);
        } catch (const EOutOfResources&) {
            return nullptr;
        }
        img.fill(ToQColor(clBtnFace));
        h->backing = img;
    }
    WindowFrame* f = c->Frame();
    if (!f->windowCanvas) f->windowCanvas = std::make_unique<TCanvas>();
    AttachImage(*f->windowCanvas, &h->backing);
    return f->windowCanvas.get();
}

int ReleaseDC(HWND wnd, HDC dc) {
    if (dc && dc == NativeWindowDC(wnd)) return 1;  // shown when the paint ends
    auto* c = dynamic_cast<TCustomControl*>(wnd);
    // Positions the real window-system DC releases do nothing here; they return 1. For the frame's
    // own canvas, the image is detached and a repaint is scheduled so the drawn frame appears. Any
    // other DC gives 0.
    if (!c || !c->Frame() || dc != c->Frame()->windowCanvas.get()) return 0;
    DetachImage(*dc);
    if (QWidget* w = c->Widget()) w->update();
    return 1;
}
