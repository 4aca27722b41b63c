/*
 * Builds the control tree of the GUI layer on Qt widgets and routes Windows-style messages through
 * it. A message goes from Perform or a native event through WindowProc (or the own WndProc), then
 * Dispatch, then one WM_/CM_ handler, and ends in DefaultHandler, which can hand the original Qt
 * event to the host widget once. TControl caches bounds, visibility, font, colour and hint state,
 * and pushes each change to its widget and then to a CM_ message. TWinControl owns the child list
 * and the tab list, runs align passes guarded by placing_, aligning_ and realignAgain_, re-applies
 * anchors when its client size changes, and broadcasts parent-property changes to its children.
 * Graphic and custom controls attach a plain host widget and paint through GuardedPaint, and free
 * functions supply Win32-style region, scroll and lookup helpers over the same tree.
 */
#include "gui/Controls.h"

#include "gui/ActnList.h"
#include "gui/CanvasDevice.h"
#include "gui/Forms.h"
#include "gui/Menus.h"
#include "gui/QtControlsInternal.h"
#include "gui/QtGraphicsInternal.h"
#include "gui/WinApi.h"
#include "gui/WindowFrame.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QPainter>
#include <QWidget>

#include <algorithm>

using namespace plantmon::gui;

namespace {
// The comma expression calls RegisterControlProperties during static initialisation of this unit;
// the bool only carries that call.
const bool controlPropertiesRegistered = (RegisterControlProperties(), true);

// A popup window stays a top-level window wherever its control is placed (see
// TWinControl::SetPopupWindow); it and everything inside it refuse the focus. The tool-tip type is
// the window kind that no platform activates when it shows or is clicked (a plain tool window
// would take the activation from the editor's form on some), and it is never a grabbing popup.
constexpr Qt::WindowFlags kPopupWindowFlags =
    Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

// Only a windowed control with its PopupWindow flag set counts; graphic controls never do.
bool isPopupWindow(const TControl* c) {
    auto* wc = dynamic_cast<const TWinControl*>(c);
    return wc && wc->PopupWindow();
}

// Checks c itself and then every parent up to the top, so a control nested at any depth inside a
// popup window answers true.
bool insidePopupWindow(const TControl* c) {
    for (; c; c = c->Parent())
        if (isPopupWindow(c)) return true;
    return false;
}

// Applies to w and to every descendant widget that exists at the time of the call; InsertControl
// calls it again for widgets that join a popup later.
void refuseFocus(QWidget* w) {
    w->setFocusPolicy(Qt::NoFocus);
    for (QWidget* child : w->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
}
}  // namespace

// Global mouse object that the capture and drag code consults; the TControl destructor checks it
// for null before using it.
TMouse* Mouse = new TMouse();

// Widens the single code unit to char32_t and appends its UTF-8 bytes.
AnsiString CharToText(WideChar c) {
    std::string out;
    AppendUtf8(out, static_cast<char32_t>(c));
    return AnsiString(std::move(out));
}

// Shift and Ctrl come from the live keyboard state, not from keyData. Alt comes from keyData's
// KF_ALTDOWN bit or from Ctrl and Alt both being held now, so Ctrl+Alt+K sent as a plain
// WM_KEYDOWN still yields ssCtrl|ssAlt.
TShiftState KeyDataToShiftState(LPARAM keyData) {
    TShiftState now = CurrentShiftState();
    TShiftState s = now & (ssShift | ssCtrl);
    // A key with Ctrl and Alt held comes as a plain key down without the Alt bit; Ctrl+Alt
    // shortcuts still need to see the Alt.
    if ((keyData & KF_ALTDOWN_LPARAM) || ((now & ssCtrl) && (now & ssAlt))) s |= ssAlt;
    return s;
}

// Pos is 1-based: for "Save|Saves the file" p is 5 and SubString(1, 4) gives "Save". A hint with
// no bar is returned whole, and "|x" gives an empty short hint.
AnsiString GetShortHint(const AnsiString& hint) {
    int p = hint.Pos("|");
    return p == 0 ? hint : hint.SubString(1, p - 1);
}

// For "Save|Saves the file" (length 19, p = 5) this returns SubString(6, 14), the text after the
// first bar; a hint with no bar is returned whole.
AnsiString GetLongHint(const AnsiString& hint) {
    int p = hint.Pos("|");
    return p == 0 ? hint : hint.SubString(p + 1, hint.Length() - p);
}

// ---- TSizeConstraints ----------------------------------------------------------------------------

void TSizeConstraints::SetMinWidth(int v) {
    // The compare runs before clamping, and 0 means no limit because Constrain skips limits that
    // are not positive. Raising the minimum above a set maximum drags the maximum up: with max
    // 100, SetMinWidth(150) leaves both at 150.
    if (v == minWidth_) return;
    minWidth_ = TControl::BoundSide(v);
    if (maxWidth_ > 0 && minWidth_ > maxWidth_) maxWidth_ = minWidth_;
    changed();
}
// Same rule for heights as SetMinWidth: a new minimum above a set maximum also raises the maximum.
void TSizeConstraints::SetMinHeight(int v) {
    if (v == minHeight_) return;
    minHeight_ = TControl::BoundSide(v);
    if (maxHeight_ > 0 && minHeight_ > maxHeight_) maxHeight_ = minHeight_;
    changed();
}
// Lowering the maximum below the minimum pulls the minimum down: with min 80, SetMaxWidth(50)
// leaves both at 50. SetMaxWidth(0) lifts the limit and keeps the minimum.
void TSizeConstraints::SetMaxWidth(int v) {
    if (v == maxWidth_) return;
    maxWidth_ = TControl::BoundSide(v);
    if (maxWidth_ > 0 && minWidth_ > maxWidth_) minWidth_ = maxWidth_;
    changed();
}
// Same rule for heights as SetMaxWidth: a nonzero maximum below the minimum also lowers the
// minimum.
void TSizeConstraints::SetMaxHeight(int v) {
    if (v == maxHeight_) return;
    maxHeight_ = TControl::BoundSide(v);
    if (maxHeight_ > 0 && minHeight_ > maxHeight_) minHeight_ = maxHeight_;
    changed();
}

// Copies all four limits as they are, without clamping or cross-checking, and re-applies them with
// a single changed(). Any other source type goes to the base Assign.
void TSizeConstraints::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TSizeConstraints*>(source)) {
        minWidth_ = s->minWidth_;
        minHeight_ = s->minHeight_;
        maxWidth_ = s->maxWidth_;
        maxHeight_ = s->maxHeight_;
        changed();
        return;
    }
    TPersistent::Assign(source);
}

// Maximum first, then minimum, each only when positive. With max 100 and min 20, a width of 150
// becomes 100 and a width of 5 becomes 20.
void TSizeConstraints::Constrain(int& width, int& height) const {
    if (maxWidth_ > 0 && width > maxWidth_) width = maxWidth_;
    if (minWidth_ > 0 && width < minWidth_) width = minWidth_;
    if (maxHeight_ > 0 && height > maxHeight_) height = maxHeight_;
    if (minHeight_ > 0 && height < minHeight_) height = minHeight_;
}

void TSizeConstraints::changed() {
    // Re-sets the control's current bounds so that SetBounds runs them through the new limits at
    // once; SetBounds returns early when the result matches.
    if (control_) control_->SetBounds(control_->Left(), control_->Top(), control_->Width(), control_->Height());
    OnChange(this);
}

// ---- TControl ------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner)
    : TComponent(owner), constraints_(std::make_unique<TSizeConstraints>(this)), color_(clWindow),
      font_(std::make_unique<TFont>()) {
    // Every change of the font object reaches fontChangedHandler, which also decides whether
    // ParentFont stays on.
    font_->OnChange = TNotifyEvent(this, &TControl::fontChangedHandler);
    // Registers the pointer as live; WMCommand checks a child pointer taken from a message against
    // this registry before using it.
    RegisterLiveControl(this, true);
}

TControl::~TControl() {
    // Runs first, so the teardown steps below happen with the component already marked as
    // destroying.
    Destroying_();
    RegisterLiveControl(this, false);
    plantmon::gui::ForgetDragControl(this);
    // Drops a capture that points here, so that the global mouse is not left holding a freed
    // control.
    if (Mouse && Mouse->Capture() == this) Mouse->SetCapture(nullptr);
    actionLink_.reset();
    // Leaves the parent's lists; that also hides and unparents the widget and realigns the parent
    // unless the parent itself is being destroyed.
    if (parent_) parent_->RemoveControl(this);
    if (host_) {
        ControlHost* h = host_;
        // host_ is cleared before Detach, so any call back into Widget() during the detach already
        // finds no widget.
        host_ = nullptr;
        h->Detach();
        DisposeWidget(h);
    }
}

// Null until AttachHost has run.
QWidget* TControl::Widget() const { return host_ ? host_->AsWidget() : nullptr; }

// A depth above zero means the host is in the middle of handling one of its own events.
bool TControl::InDispatch() const { return host_ && host_->depth > 0; }

void TControl::AttachHost(ControlHost* host) {
    // EnsureRouter runs before the host is stored.
    EnsureRouter();
    host_ = host;
    QWidget* w = host->AsWidget();
    // With delete-on-close off, closing the widget cannot delete it while the control still refers
    // to it.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // The widget takes the cached bounds, with negative sizes shown as 0.
    w->setGeometry(left_, top_, std::max(0, width_), std::max(0, height_));
    w->setFont(ToQFont(*font_));
    w->setEnabled(enabled_);
    // Tracking makes moves without a pressed button reach WM_MOUSEMOVE as well.
    w->setMouseTracking(true);
    if (PaintMode() != PaintKind::Native) w->setAttribute(Qt::WA_NoSystemBackground, true);
    // Starts hidden; InsertControl or VisibleChanged decide later whether it shows.
    w->hide();
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    // Throws EInvalidOperation when the control is asked to become its own parent.
    if (parent == this) throw EInvalidOperation("Элемент управления не может быть родителем самому себе");
    // Walks up from the new parent; finding this control on the way means the move would make a
    // cycle, so it throws as well.
    for (TWinControl* p = parent; p; p = p->Parent())
        if (p == this) throw EInvalidOperation("Элемент управления не может быть родителем своего предка");
    // The new parent's InsertControl sets parent_; passing nullptr only removes the control from
    // its old parent.
    if (parent_) parent_->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

// Sizes are kept in [0, MaxControlSide] and positions in [-MaxControlPosition,
// MaxControlPosition], so sums of a position and a size stay within int.
int TControl::BoundSide(int v) { return std::clamp(v, 0, MaxControlSide); }
int TControl::BoundPosition(int v) { return std::clamp(v, -MaxControlPosition, MaxControlPosition); }

void TControl::SetBounds(int left, int top, int width, int height) {
    left = BoundPosition(left);
    top = BoundPosition(top);
    width = BoundSide(width);
    height = BoundSide(height);
    // Constraints act after clamping, so a SetBounds of width 500 with MaxWidth 300 stores 300.
    ConstrainedResize(width, height);
    // The parent's align pass placing this control, or someone else (a handler that pass set off).
    const bool placedByPass = parent_ && parent_->placing_ == this;
    // Cleared at once, so a SetBounds made by a WM_SIZE handler nested below this one is not taken
    // for the align pass's own placing.
    if (placedByPass) parent_->placing_ = nullptr;
    bool moved = left != left_ || top != top_;
    bool sized = width != width_ || height != height_;
    if (!moved && !sized) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // Pushes the cached bounds to the widget; a windowed control also re-checks its client size,
    // which re-applies anchors and realigns its children.
    BoundsChanged();
    // Moves made by an align or anchor pass do not re-record the distances to the parent's right
    // and bottom edges; any other move does.
    if (parent_ && !parent_->aligning_) UpdateAnchorRules();
    // WM_SIZE carries the new width and height; a change that both moves and resizes sends only
    // WM_SIZE, while a pure move sends WM_MOVE.
    if (sized) Perform(WM_SIZE, 0, MAKELPARAM(std::max(0, width), std::max(0, height)));
    if (moved && !sized) Perform(WM_MOVE, 0, MAKELPARAM(left, top));
    // An aligned control that changes outside a pass asks its parent for a new pass; inside a
    // pass, only a change made by someone other than the pass marks it to run again.
    if (parent_ && align_ != alNone) {
        // Moved or resized in the middle of its parent's align pass by anything but that pass: the
        // controls the pass placed already stand where the old bounds put them, so it runs again.
        if (!parent_->aligning_) RequestAlign();
        else if (!placedByPass) parent_->realignAgain_ = true;
    }
}

// The default applies the size constraints to the requested size in place.
void TControl::ConstrainedResize(int& width, int& height) { constraints_->Constrain(width, height); }

// Takes geometry that the widget itself reports. Unlike SetBounds there is no clamping, no
// constraint, no write back to the widget, no anchor recording and no realign request; only the
// client-size check and the WM_SIZE or WM_MOVE notice follow.
void TControl::BoundsFromWidget(int left, int top, int width, int height) {
    bool moved = left != left_ || top != top_;
    bool sized = width != width_ || height != height_;
    if (!moved && !sized) return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (auto* wc = dynamic_cast<TWinControl*>(this)) wc->ClientBoundsChanged();
    if (sized) Perform(WM_SIZE, 0, MAKELPARAM(std::max(0, width), std::max(0, height)));
    if (moved && !sized) Perform(WM_MOVE, 0, MAKELPARAM(left, top));
}

void TControl::BoundsChanged() {
    // Writes the cached bounds onto the widget, with negative sizes shown as 0.
    if (QWidget* w = Widget()) w->setGeometry(left_, top_, std::max(0, width_), std::max(0, height_));
}

// Records the distances from the right and bottom edges of the parent's client area. With a client
// 400 wide, left 300 and width 80, anchorRight_ is 20. anchorsKnown_ lets applyAnchors act from
// now on.
void TControl::UpdateAnchorRules() {
    if (!parent_) return;
    TRect pr = parent_->ClientRect();
    anchorRight_ = pr.Width() - (left_ + width_);
    anchorBottom_ = pr.Height() - (top_ + height_);
    anchorsKnown_ = true;
}

// At this level the client area is the whole control.
TRect TControl::ClientRect() const { return TRect(0, 0, width_, height_); }

void TControl::SetClientWidth(int v) { SetClientSize(v, ClientHeight()); }
void TControl::SetClientHeight(int v) { SetClientSize(ClientWidth(), v); }

// The frame is the difference between the outer and the client size, so the new width is width_ +
// (w - client width). With width 210, client 200 and w 300 the result is 310. The sum is computed
// in 64 bits and clamped, so no sum of two maximum sides can overflow.
void TControl::SetClientSize(int w, int h) {
    // The frame's size added in 64 bits: SetBounds takes the sum within the bounds.
    const TRect cr = ClientRect();
    auto side = [](long long v) { return static_cast<int>(std::clamp<long long>(v, 0, MaxControlSide)); };
    SetBounds(left_, top_, side(width_ + (static_cast<long long>(BoundSide(w)) - cr.Width())),
              side(height_ + (static_cast<long long>(BoundSide(h)) - cr.Height())));
}

TPoint TControl::ClientOrigin() const { return ClientToScreen(TPoint(0, 0)); }

// Windowed controls map through their client widget. Without a widget the point comes back
// unchanged.
TPoint TControl::ClientToScreen(TPoint p) const {
    QWidget* w = Widget();
    if (auto* wc = dynamic_cast<const TWinControl*>(this)) w = wc->ClientWidget();
    if (!w) return p;
    QPoint g = w->mapToGlobal(QPoint(p.x, p.y));
    return TPoint(g.x(), g.y());
}

// The reverse of ClientToScreen, with the same widget choice and the same pass-through when there
// is no widget.
TPoint TControl::ScreenToClient(TPoint p) const {
    QWidget* w = Widget();
    if (auto* wc = dynamic_cast<const TWinControl*>(this)) w = wc->ClientWidget();
    if (!w) return p;
    QPoint l = w->mapFromGlobal(QPoint(p.x, p.y));
    return TPoint(l.x(), l.y());
}

// Adds the left and top of each control from this one up to the given parent, not counting the
// parent. With no parent given it uses the direct parent, so the result is one level up.
TPoint TControl::ClientToParent(TPoint p, TWinControl* parent) const {
    if (!parent) parent = parent_;
    const TControl* c = this;
    TPoint r = p;
    while (c && c != parent) {
        r.x += c->left_;
        r.y += c->top_;
        c = c->parent_;
    }
    // Reached when the walk runs past the top without meeting the parent: the parent is not an
    // ancestor, or neither a parent argument nor a parent exists.
    if (!c) throw EInvalidOperation("Элемент управления не находится внутри заданного родителя");
    return r;
}

// Every change with a parent present triggers a realign; with no parent the value is only stored.
void TControl::SetAlign(TAlign a) {
    if (a == align_) return;
    TAlign old = align_;
    align_ = a;
    if (parent_) {
        // A control that leaves alignment keeps its place and takes its anchors from there.
        if (a == alNone && old != alNone) UpdateAnchorRules();
        RequestAlign();
    }
}

// Re-records the edge distances at once, so the new anchors keep the current place; without a
// parent UpdateAnchorRules does nothing.
void TControl::SetAnchors(TAnchors a) {
    anchors_ = a;
    UpdateAnchorRules();
}

// The parent's Realign may defer the pass (align disabled, parent destroying) or mark the running
// pass to go again.
void TControl::RequestAlign() {
    if (parent_) parent_->Realign();
}

// A control with no parent raises its widget alone. Otherwise the control moves to the end of the
// parent's list; RestackChildren raises children in list order, so the last one sits on top of its
// kind.
void TControl::BringToFront() {
    if (!parent_) {
        if (QWidget* w = Widget()) w->raise();
        return;
    }
    auto& v = parent_->controls_;
    v.erase(std::find(v.begin(), v.end(), this));
    v.push_back(this);
    parent_->RestackChildren();
    // List order also breaks ties between aligned controls with equal keys, so an aligned control
    // that moves in the list is laid out again.
    if (align_ != alNone) RequestAlign();
}

// The mirror of BringToFront: the control moves to the start of the list and so sits lowest among
// its kind.
void TControl::SendToBack() {
    if (!parent_) {
        if (QWidget* w = Widget()) w->lower();
        return;
    }
    auto& v = parent_->controls_;
    v.erase(std::find(v.begin(), v.end(), this));
    v.insert(v.begin(), this);
    parent_->RestackChildren();
    if (align_ != alNone) RequestAlign();
}

// VisibleChanged shows or hides the widget before CM_VISIBLECHANGED goes out; aligned siblings
// then re-flow, because the align pass skips hidden controls.
void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    VisibleChanged();
    Perform(CM_VISIBLECHANGED, v ? 1 : 0, 0);
    if (parent_ && align_ != alNone) RequestAlign();
}

void TControl::Show() {
    SetVisible(true);
}

void TControl::Hide() { SetVisible(false); }

void TControl::VisibleChanged() {
    if (QWidget* w = Widget()) {
        // The widget follows the flag only while there is a parent; a parentless top-level widget
        // is left alone here.
        if (parent_) w->setVisible(visible_);
    }
}

// Reads only the Visible flags up the parent chain, not the widgets' state.
bool TControl::IsVisibleOnScreen() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    EnabledChanged();
    Perform(CM_ENABLEDCHANGED);
}

void TControl::EnabledChanged() {
    if (QWidget* w = Widget()) w->setEnabled(enabled_);
}

// ParentColor is cleared even when the colour is unchanged, so setting a colour always detaches
// the control from its parent's colour.
void TControl::SetColor(TColor c) {
    parentColor_ = false;
    if (c == color_) return;
    color_ = c;
    ColorChanged();
    Perform(CM_COLORCHANGED);
}

// Turning ParentColor on pulls the parent's colour at once; turning it off keeps the current
// colour.
void TControl::SetParentColor(bool b) {
    if (b == parentColor_) return;
    parentColor_ = b;
    if (b && parent_) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::ColorChanged() { Invalidate(); }

// Copies into the control's own font, which runs fontChangedHandler and so turns ParentFont off. A
// null font is ignored.
void TControl::SetFont(TFont* f) {
    if (f) font_->Assign(f);
}

void TControl::SetParentFont(bool b) {
    if (b == parentFont_) return;
    parentFont_ = b;
    if (b && parent_) Perform(CM_PARENTFONTCHANGED);
}

void TControl::fontChangedHandler(TObject*) {
    // A change the code makes itself while applying the parent's font keeps ParentFont on; any
    // other font change turns it off.
    if (!applyingParentFont_) parentFont_ = false;
    FontChanged();
    Perform(CM_FONTCHANGED);
}

void TControl::FontChanged() {
    if (QWidget* w = Widget()) {
        w->setFont(ToQFont(*font_));
        // Only the Active and Inactive groups get the font's colour; the Disabled group keeps the
        // style's colours.
        if (PaintMode() == PaintKind::Native) {
            // Natively drawn controls take the font's colour for their text while they are enabled;
            // a disabled control keeps the style's greyed text, so that it does not look usable.
            QPalette pal = w->palette();
            QColor c = ToQColor(font_->Color());
            for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
                for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                    pal.setColor(g, r, c);
            w->setPalette(pal);
        }
    }
    Invalidate();
}

void TControl::SetText(const AnsiString& s) {
    // Compares against GetText, which a subclass may answer differently from text_, so an
    // unchanged text sends no CM_TEXTCHANGED.
    if (s == GetText()) return;
    text_ = s;
    TextChanged();
    Perform(CM_TEXTCHANGED);
}

void TControl::TextChanged() {}

void TControl::SetShowHint(bool b) {
    // Like SetColor, an explicit value always detaches from the parent's setting. A windowed
    // control passes the change on to those of its children that follow their parent.
    parentShowHint_ = false;
    if (b == showHint_) return;
    showHint_ = b;
    if (auto* wc = dynamic_cast<TWinControl*>(this)) wc->NotifyControls(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool b) {
    if (b == parentShowHint_) return;
    parentShowHint_ = b;
    // Turning ParentShowHint on takes the parent's ShowHint at once.
    if (b && parent_) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetCursor(TCursor c) {
    if (c == cursor_) return;
    cursor_ = c;
    if (QWidget* w = Widget()) {
        // crDefault unsets the widget cursor, so the widget shows its parent widget's cursor.
        if (c == crDefault) w->unsetCursor();
        else w->setCursor(ToQtCursor(c));
    }
    Perform(CM_CURSORCHANGED);
}

// Follows parents upward for as long as parentBiDiMode_ is set and a parent exists.
TBiDiMode TControl::BiDiMode() const { return parentBiDiMode_ && parent_ ? parent_->BiDiMode() : biDiMode_; }

void TControl::SetBiDiMode(TBiDiMode m) {
    // Only stores the mode and stops following the parent; no message is sent.
    biDiMode_ = m;
    parentBiDiMode_ = false;
}

void TControl::SetPopupMenu(TPopupMenu* m) {
    if (m == popupMenu_) return;
    // A free notification lets Notification clear popupMenu_ when the menu is destroyed.
    if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = m;
    if (m) m->FreeNotification(this);
}

// Drops references to a popup menu or an action that is being freed, so that neither pointer
// outlives its object.
void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove) {
        if (component == popupMenu_) popupMenu_ = nullptr;
        if (actionLink_ && component == actionLink_->Action()) SetAction(nullptr);
    }
}

TBasicAction* TControl::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TControl::SetAction(TBasicAction* a) {
    // A null action drops the link and the csActionClient style. Otherwise the link is created
    // once and reused, the action is registered for free notification, and ActionChange copies its
    // state.
    if (a == Action()) return;
    if (!a) {
        actionLink_.reset();
        controlStyle_ &= ~csActionClient;
        return;
    }
    if (!actionLink_) actionLink_ = std::make_unique<TControlActionLink>(this);
    actionLink_->SetAction(a);
    controlStyle_ |= csActionClient;
    a->FreeNotification(this);
    ActionChange(a, false);
}

void TControl::ActionChange(TBasicAction* sender, bool /*checkDefaults*/) {
    // Only a TCustomAction has the caption, enabled, hint and visible state copied here; other
    // actions leave the control unchanged.
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a) return;
    SetCaption(a->Caption());
    SetEnabled(a->Enabled());
    SetHint(a->Hint());
    SetVisible(a->Visible());
}

void TControl::Loaded() { TComponent::Loaded(); }

void TControl::Invalidate() {
    // The counter grows even when there is no host to repaint.
    ++invalidateCount_;
    ControlHost* h = PaintHost();
    if (!h) return;
    QWidget* w = h->AsWidget();
    // In kept mode the whole widget becomes dirty, so the next paint redraws all of the stored
    // picture; update() only queues the paint.
    if (PaintMode() == PaintKind::Kept) h->dirty = QRegion(0, 0, std::max(0, w->width()), std::max(0, w->height()));
    w->update();
}

// Same marking as Invalidate, but repaint() paints before returning.
void TControl::Repaint() {
    ++invalidateCount_;
    ControlHost* h = PaintHost();
    if (!h) return;
    QWidget* w = h->AsWidget();
    if (PaintMode() == PaintKind::Kept) h->dirty = QRegion(0, 0, std::max(0, w->width()), std::max(0, w->height()));
    w->repaint();
}

// Paints pending areas now. A kept picture repaints only its dirty region and nothing when that
// region is empty; other modes repaint the whole widget.
void TControl::Update() {
    ControlHost* h = PaintHost();
    if (!h) return;
    QWidget* w = h->AsWidget();
    if (PaintMode() == PaintKind::Kept) {
        if (!h->dirty.isEmpty()) w->repaint(h->dirty);
        return;
    }
    w->repaint();
}

// Runs synchronously through a replaced window procedure if one is set, and returns whatever the
// handlers left in Result.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m(msg, wParam, lParam);
    runWindowProc(m);
    return m.Result;
}

TWndMethod TControl::WindowProc() const {
    if (windowProc_) return windowProc_;
    // Without a hook this hands out the control's own WndProc.
    return TWndMethod(const_cast<TControl*>(this), &TControl::WndProc);
}

void TControl::SetWindowProc(const TWndMethod& handler) {
    // The control's own WndProc is kept as "not replaced", so that WindowProc() of a control whose
    // hook was taken back compares equal to what it was before.
    if (!handler || handler == TWndMethod(this, &TControl::WndProc)) windowProc_ = TWndMethod();
    else windowProc_ = handler;
}

void TControl::runWindowProc(TMessage& m) {
    if (windowProc_) windowProc_(m);
    else WndProc(m);
}

void TControl::WndProc(TMessage& m) {
    // The drag machinery sees every message first and can consume it.
    if (plantmon::gui::DragHandlesMessage(this, m)) return;
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // An automatic drag takes the press: the control drags instead of seeing it.
        if (dragMode_ == dmAutomatic && !(ComponentState() & csDesigning)) {
            BeginDrag(Mouse->DragImmediate(), Mouse->DragThreshold());
            return;
        }
        // csLButtonDown lets WMCancelMode later send the WM_LBUTTONUP that the lost capture would
        // otherwise swallow.
        if (controlStyle_ & csCaptureMouse) controlState_ |= csLButtonDown;
        break;
    case WM_LBUTTONUP:
        controlState_ &= ~csLButtonDown;
        break;
    default:
        break;
    }
    Dispatch(m);
}

// Picks one handler per message; anything without one goes to DefaultHandler.
void TControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDOWN: WMLButtonDown(m); break;
    case WM_LBUTTONUP: WMLButtonUp(m); break;
    case WM_LBUTTONDBLCLK: WMLButtonDblClk(m); break;
    case WM_RBUTTONDOWN: WMRButtonDown(m); break;
    case WM_RBUTTONUP: WMRButtonUp(m); break;
    case WM_RBUTTONDBLCLK: WMRButtonDblClk(m); break;
    case WM_MBUTTONDOWN: WMMButtonDown(m); break;
    case WM_MBUTTONUP: WMMButtonUp(m); break;
    case WM_MBUTTONDBLCLK: WMMButtonDblClk(m); break;
    case WM_MOUSEMOVE: WMMouseMove(m); break;
    case WM_MOUSEWHEEL: WMMouseWheel(m); break;
    case WM_CONTEXTMENU: WMContextMenu(m); break;
    case WM_CANCELMODE: WMCancelMode(m); break;
    case WM_PAINT: WMPaint(m); break;
    case WM_ERASEBKGND: WMEraseBkgnd(m); break;
    case WM_SIZE: WMSize(m); break;
    case CM_MOUSEENTER: CMMouseEnter(m); break;
    case CM_MOUSELEAVE: CMMouseLeave(m); break;
    case CM_MOUSEWHEEL: CMMouseWheel(m); break;
    case CM_HINTSHOW: CMHintShow(m); break;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(m); break;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(m); break;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(m); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(m); break;
    case CM_VISIBLECHANGED: CMVisibleChanged(m); break;
    case CM_TEXTCHANGED: CMTextChanged(m); break;
    case CM_FONTCHANGED: CMFontChanged(m); break;
    case CM_COLORCHANGED: CMColorChanged(m); break;
    // For the action messages LParam carries the action pointer, and Result is 1 when this control
    // took the action as its target.
    case CM_ACTIONEXECUTE: m.Result = ExecuteAction(reinterpret_cast<TBasicAction*>(m.LParam)) ? 1 : 0; break;
    case CM_ACTIONUPDATE: m.Result = UpdateAction(reinterpret_cast<TBasicAction*>(m.LParam)) ? 1 : 0; break;
    default: DefaultHandler(m); break;
    }
}

bool TControl::ExecuteAction(TBasicAction* action) { return OfferTarget(action, this, true); }

bool TControl::UpdateAction(TBasicAction* action) { return OfferTarget(action, this, false); }

void TControl::DefaultHandler(TMessage& m) {
    // A message built from a Qt event only records that native handling was asked for, and runs
    // the event on this control's own host at most once; clearing info->event keeps a second
    // DefaultHandler call in the chain from running it again. Such messages never reach the
    // fallback switch below.
    if (m.Native) {
        auto* info = static_cast<NativeInfo*>(m.Native);
        info->nativeRequested = true;
        if (!info->deferred && info->host && info->host->Control() == this && info->event) {
            info->nativeResult = info->host->NativeEvent(info->event);
            info->event = nullptr;  // handled once
        }
        return;
    }
    switch (m.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
    case WM_MOUSEWHEEL:
        // Sent by code (Perform, SendMessage): the native widget handles it as it handles typed
        // keys and the wheel (a drop-down list moving its selection for the editor that has the
        // focus).
        if (host_ && PaintMode() == PaintKind::Native) DeliverNativeInput(this, m);
        break;
    case WM_GETTEXTLENGTH:
        m.Result = GetText().Length();
        break;
    // WParam is the buffer capacity including the terminator, so at most cap-1 bytes are copied:
    // capacity 4 and "Hello" give "Hel" and Result 3. A null buffer or zero capacity leaves Result
    // as it was.
    case WM_GETTEXT: {
        AnsiString t = GetText();
        auto* buf = reinterpret_cast<char*>(m.LParam);
        auto cap = static_cast<std::size_t>(m.WParam);
        if (buf && cap > 0) {
            std::size_t n = std::min(cap - 1, t.size());
            std::copy_n(t.c_str(), n, buf);
            buf[n] = '\0';
            m.Result = static_cast<LRESULT>(n);
        }
        break;
    }
    case WM_SETTEXT:
        // LParam points to a zero-terminated string; Result 1 reports success.
        SetText(AnsiString(reinterpret_cast<const char*>(m.LParam)));
        m.Result = 1;
        break;
    case WM_CONTEXTMENU:
        // Nobody took it: a native widget shows its own menu (an edit's cut, copy and paste).
        if (host_ && PaintMode() == PaintKind::Native) {
            // An LParam of -1 means the keyboard asked for the menu, which is then anchored at the
            // widget's top-left corner.
            QPoint global = m.LParam == -1 ? Widget()->mapToGlobal(QPoint(0, 0))
                                           : QPoint(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
            QContextMenuEvent ce(m.LParam == -1 ? QContextMenuEvent::Keyboard : QContextMenuEvent::Mouse,
                                 Widget()->mapFromGlobal(global), global);
            host_->NativeEvent(&ce);
        }
        break;
    default:
        break;
    }
}

// The active control, if it is not the sender, gets CM_CANCELMODE with the sender in LParam before
// the press is handled, so that it can end a capture or mode it holds.
static void sendCancelMode(TControl* sender) {
    TWinControl* focused = Screen ? Screen->ActiveControl() : nullptr;
    if (focused && focused != sender) focused->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
}

// The MK_ bits come from the message's WParam; Alt is not among them and is read from the live
// keyboard state.
static TShiftState keysToShiftState(WPARAM keys) {
    TShiftState s = 0;
    if (keys & MK_SHIFT) s |= ssShift;
    if (keys & MK_CONTROL) s |= ssCtrl;
    if (keys & MK_LBUTTON) s |= ssLeft;
    if (keys & MK_RBUTTON) s |= ssRight;
    if (keys & MK_MBUTTON) s |= ssMiddle;
    if (CurrentShiftState() & ssAlt) s |= ssAlt;
    return s;
}

void TControl::doMouseDown(TMessage& m, TMouseButton button, TShiftState extra) {
    // csNoStdEvents suppresses the OnMouse events only; callers still update capture and click
    // state.
    if (controlStyle_ & csNoStdEvents) return;
    MouseDown(button, keysToShiftState(m.WParam) | extra, m.XPos(), m.YPos());
}

void TControl::doMouseUp(TMessage& m, TMouseButton button) {
    if (controlStyle_ & csNoStdEvents) return;
    MouseUp(button, keysToShiftState(m.WParam), m.XPos(), m.YPos());
}

// Order: other controls cancel their modes, native handling runs, capture is taken, the press is
// marked for Click, and OnMouseDown fires last.
void TControl::WMLButtonDown(TMessage& m) {
    sendCancelMode(this);
    DefaultHandler(m);
    if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
    if (controlStyle_ & csClickEvents) controlState_ |= csClicked;
    doMouseDown(m, mbLeft, 0);
}

// DblClick fires before MouseDown with ssDouble. csClicked is not set here, so the release that
// follows produces no Click.
void TControl::WMLButtonDblClk(TMessage& m) {
    sendCancelMode(this);
    DefaultHandler(m);
    if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
    if (controlStyle_ & csClickEvents) DblClick();
    doMouseDown(m, mbLeft, ssDouble);
}

void TControl::WMLButtonUp(TMessage& m) {
    DefaultHandler(m);
    if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
    // Click fires only for a press that began on this control and ends inside its client area; the
    // release at (-1, -1) that WMCancelMode sends lies outside, so it only produces MouseUp.
    if (controlState_ & csClicked) {
        controlState_ &= ~csClicked;
        if (ClientRect().Contains(TPoint(m.XPos(), m.YPos()))) Click();
    }
    doMouseUp(m, mbLeft);
}

void TControl::WMRButtonDown(TMessage& m) {
    sendCancelMode(this);
    DefaultHandler(m);
    doMouseDown(m, mbRight, 0);
}

void TControl::WMRButtonDblClk(TMessage& m) {
    sendCancelMode(this);
    DefaultHandler(m);
    doMouseDown(m, mbRight, ssDouble);
}

void TControl::WMRButtonUp(TMessage& m) {
    DefaultHandler(m);
    doMouseUp(m, mbRight);
    // Releasing the right button asks for the context menu, at the pointer.
    TPoint screen = ClientToScreen(TPoint(m.XPos(), m.YPos()));
    HWND wnd = nullptr;
    // The nearest windowed control, this one or an ancestor, goes in WParam as the window; HWND is
    // a windowed control pointer here.
    for (TControl* c = this; c && !wnd; c = c->parent_) wnd = dynamic_cast<TWinControl*>(c);
    Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(wnd), MAKELPARAM(screen.x, screen.y));
}

void TControl::WMMButtonDown(TMessage& m) {
    sendCancelMode(this);
    DefaultHandler(m);
    doMouseDown(m, mbMiddle, 0);
}

void TControl::WMMButtonDblClk(TMessage& m) {
    sendCancelMode(this);
    DefaultHandler(m);
    doMouseDown(m, mbMiddle, ssDouble);
}

void TControl::WMMButtonUp(TMessage& m) {
    DefaultHandler(m);
    doMouseUp(m, mbMiddle);
}

void TControl::WMMouseMove(TMessage& m) {
    DefaultHandler(m);
    if (controlStyle_ & csNoStdEvents) return;
    MouseMove(keysToShiftState(m.WParam), m.XPos(), m.YPos());
}

void TControl::WMMouseWheel(TMessage& m) {
    // The control under the pointer is asked first, then its parents; nobody taking it leaves the
    // wheel to the widget's own scrolling.
    for (TControl* c = this; c; c = c->parent_) {
        // Each level answers CM_MOUSEWHEEL, and a nonzero answer ends the walk with Result 1.
        if (c->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam) != 0) {
            m.Result = 1;
            return;
        }
    }
    DefaultHandler(m);
}

void TControl::CMMouseWheel(TMessage& m) {
    // The low word holds the key bits and the high word the signed delta: a high word of 65416
    // becomes -120 through the int16 cast.
    TShiftState shift = keysToShiftState(LOWORD(m.WParam));
    int delta = static_cast<std::int16_t>(HIWORD(m.WParam));
    TPoint pos(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    m.Result = DoMouseWheel(shift, delta, pos) ? 1 : 0;
}

// OnMouseWheel comes first; if it leaves handled false, the sign of the delta picks
// OnMouseWheelDown or OnMouseWheelUp, and a zero delta fires neither.
bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (!handled) {
        if (wheelDelta < 0) handled = DoMouseWheelDown(shift, mousePos);
        else if (wheelDelta > 0) handled = DoMouseWheelUp(shift, mousePos);
    }
    return handled;
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheelDown) OnMouseWheelDown(this, shift, mousePos, handled);
    return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    if (OnMouseWheelUp) OnMouseWheelUp(this, shift, mousePos, handled);
    return handled;
}

void TControl::WMContextMenu(TMessage& m) {
    TPoint screen(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    // An LParam of -1 marks a keyboard request; its local point is the client origin instead of a
    // mapped screen point.
    bool keyboard = m.LParam == -1;
    TPoint local = keyboard ? TPoint(0, 0) : ScreenToClient(screen);
    bool handled = false;
    DoContextPopup(local, handled);
    if (handled) {
        m.Result = 1;
        return;
    }
    // The nearest control with a popup menu shows it; without one the widget's own menu appears.
    for (TControl* c = this; c; c = c->parent_) {
        TPopupMenu* pm = c->popupMenu_;
        if (pm && pm->AutoPopup()) {
            pm->SetPopupComponent(this);
            if (keyboard) screen = ClientToScreen(TPoint(0, 0));
            pm->Popup(screen.x, screen.y);
            m.Result = 1;
            return;
        }
    }
    DefaultHandler(m);
}

void TControl::DoContextPopup(TPoint mousePos, bool& handled) {
    if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}

// After a lost capture the left button still counts as down, so a synthetic release at (-1, -1)
// runs MouseUp without Click; capture is released first, so that handler's own release does
// nothing.
void TControl::WMCancelMode(TMessage& m) {
    DefaultHandler(m);
    if (MouseCapture()) {
        SetMouseCapture(false);
        if (controlState_ & csLButtonDown) Perform(WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));
    } else {
        controlState_ &= ~csLButtonDown;
    }
}

void TControl::WMPaint(TMessage& m) { DefaultHandler(m); }

void TControl::WMEraseBkgnd(TMessage& m) {
    // Windowed controls clear their background with their colour; others leave what lies beneath.
    auto* canvas = reinterpret_cast<TCanvas*>(m.WParam);
    if (canvas && dynamic_cast<TWinControl*>(this)) {
        FillRectColor(canvas, ClientRect(), color_);
        m.Result = 1;
        return;
    }
    DefaultHandler(m);
}

// The native handling runs before Resize, and Resize fires OnResize.
void TControl::WMSize(TMessage& m) {
    DefaultHandler(m);
    Resize();
}

void TControl::Resize() { OnResize(this); }

void TControl::CMMouseEnter(TMessage& m) {
    // The flag changes before any handler runs, so OnMouseEnter and OnMouseLeave already see the
    // new state.
    mouseInControl_ = true;
    DefaultHandler(m);
    OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage& m) {
    mouseInControl_ = false;
    DefaultHandler(m);
    OnMouseLeave(this);
}

void TControl::CMHintShow(TMessage& m) { DefaultHandler(m); }

void TControl::CMParentFontChanged(TMessage& m) {
    if (parentFont_ && parent_) {
        // The flag keeps fontChangedHandler from turning ParentFont off while the parent's font is
        // copied; the catch resets it if Assign throws.
        applyingParentFont_ = true;
        try {
            font_->Assign(parent_->Font());
        } catch (...) {
            applyingParentFont_ = false;
            throw;
        }
        applyingParentFont_ = false;
        parentFont_ = true;
    }
    DefaultHandler(m);
}

void TControl::CMParentColorChanged(TMessage& m) {
    if (parentColor_ && parent_) {
        TColor c = parent_->Color();
        // Sets color_ directly instead of calling SetColor, which would turn ParentColor off.
        if (c != color_) {
            color_ = c;
            ColorChanged();
            Perform(CM_COLORCHANGED);
        }
    }
    DefaultHandler(m);
}

void TControl::CMParentShowHintChanged(TMessage& m) {
    if (parentShowHint_ && parent_) {
        bool b = parent_->ShowHint();
        // Stores the value directly so ParentShowHint stays on, and passes the change on to this
        // control's own children.
        if (b != showHint_) {
            showHint_ = b;
            if (auto* wc = dynamic_cast<TWinControl*>(this)) wc->NotifyControls(CM_PARENTSHOWHINTCHANGED);
        }
    }
    DefaultHandler(m);
}

void TControl::CMEnabledChanged(TMessage& m) {
    Invalidate();
    DefaultHandler(m);
}

void TControl::CMVisibleChanged(TMessage& m) { DefaultHandler(m); }

void TControl::CMTextChanged(TMessage& m) {
    Invalidate();
    DefaultHandler(m);
}

void TControl::CMFontChanged(TMessage& m) { DefaultHandler(m); }

void TControl::CMColorChanged(TMessage& m) { DefaultHandler(m); }

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

// An OnClick that differs from the action's OnExecute wins; otherwise an action link executes the
// action; with no link a plain OnClick runs. When OnClick and OnExecute are the same handler, the
// link executes, so the handler runs once.
void TControl::Click() {
    TBasicAction* a = Action();
    if (OnClick && a && !(OnClick == a->OnExecute)) {
        OnClick(this);
    } else if (actionLink_) {
        actionLink_->Execute(this);
    } else if (OnClick) {
        OnClick(this);
    }
}

void TControl::DblClick() { OnDblClick(this); }

// Capture state lives with the global mouse; the control holds no copy.
bool TControl::MouseCapture() const { return Mouse->Capture() == this; }

void TControl::SetMouseCapture(bool b) {
    // Releasing only clears a capture that this control holds, so it cannot cancel another
    // control's capture.
    if (b) Mouse->SetCapture(this);
    else if (Mouse->Capture() == this) Mouse->SetCapture(nullptr);
}

void TControl::GuardedPaint(const std::function<void()>& paint) {
    // Counts the paint, then runs it inside BeepGuard under the label "paint".
    ++paintCount_;
    BeepGuard("paint", paint);
}

// ---- TControlCanvas ------------------------------------------------------------------------------

struct TControlCanvas::Scratch {
    // A picture owned by the canvas, used when the control has no kept picture of its own.
    QImage image;
    bool nowhere = false;  // no picture could be made: the canvas has a device that draws nothing
};

// Starts with no control and no picture; the first drawing request makes one through CreateHandle.
TControlCanvas::TControlCanvas() = default;

TControlCanvas::~TControlCanvas() { FreeHandle(); }

// Any picture made for the previous control goes before the new control is stored.
void TControlCanvas::SetControl(TControl* c) {
    FreeHandle();
    control_ = c;
}

// A kept-picture attach leaves scratch_ null, so the host's picture is never freed here. A canvas
// that drew nowhere drops the null device it owns; otherwise the scratch image is detached before
// it is destroyed.
void TControlCanvas::FreeHandle() {
    if (scratch_) {
        if (scratch_->nowhere) SetDevice(nullptr, false);
        else DetachImage(*this);
        scratch_.reset();
    }
}

void TControlCanvas::CreateHandle() {
    ControlHost* h = control_ ? control_->PaintHost() : nullptr;
    // The size is at least 1x1, with or without a control.
    int w = control_ ? std::max(1, control_->Width()) : 1;
    int hgt = control_ ? std::max(1, control_->Height()) : 1;
    try {
        if (h && control_->PaintMode() == TControl::PaintKind::Kept) {
            // Drawing outside a paint goes onto the kept picture and shows at the next repaint of the
            // widget, without a Paint of the control.
            QWidget* wd = h->AsWidget();
            QSize sz(std::max(1, wd->width()), std::max(1, wd->height()));
            // The stored picture is made anew only when the widget size changes, filled with the
            // control's colour and marked dirty as a whole; otherwise earlier drawing survives.
            if (h->backing.size() != sz) {
                QImage img = NewPicture(sz, QImage::Format_RGB32);
                img.fill(ToQColor(control_->Color()));
                h->backing = img;
                h->dirty = QRegion(0, 0, sz.width(), sz.height());
            }
            AttachImage(*this, &h->backing);
            wd->update();
            return;
        }
        // Without a kept picture each call makes a fresh white image of the control's size, so
        // nothing drawn before carries over.
        QImage image = NewPicture(QSize(w, hgt), QImage::Format_RGB32);
        scratch_ = std::make_unique<Scratch>();
        scratch_->image = std::move(image);
        scratch_->image.fill(Qt::white);
        AttachImage(*this, &scratch_->image);
    } catch (const EOutOfResources&) {
        // A control larger than a picture may be (its paints are skipped): the canvas measures
        // text as ever and draws nowhere.
        scratch_ = std::make_unique<Scratch>();
        scratch_->nowhere = true;
        SetDevice(new TNullDevice(QSize(w, hgt)), true);
    }
}

// ---- TWinControl ---------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(std::make_unique<TBrush>()) {
    // The brush starts with the control's initial colour and follows it in ColorChanged.
    brush_->SetColor(Color());
}

TWinControl::~TWinControl() {
    Destroying_();
    // Child controls go with their parent, whoever owns them; each leaves its owner's list.
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        RemoveControl(c);
        delete c;
    }
}

QWidget* TWinControl::ClientWidget() const { return Widget(); }

TControl* TWinControl::Controls(int i) const {
    // Throws EListError for any index outside [0, ControlCount).
    if (i < 0 || i >= ControlCount()) throw EListError("Индекс списка вне диапазона (" + std::to_string(i) + ")");
    return controls_[static_cast<std::size_t>(i)];
}

void TWinControl::GetChildren(TGetChildProc proc, TComponent* root) {
    // A copy: a child streamed may change the list.
    const std::vector<TControl*> controls = controls_;
    for (TControl* c : controls)
        if (c->Owner() == root) proc(c);
}

void TWinControl::InsertControl(TControl* c) {
    // Inserting a control that is already a child does nothing. A windowed child is added last in
    // tab order.
    if (!c || c->parent_ == this) return;
    controls_.push_back(c);
    c->parent_ = this;
    if (auto* wc = dynamic_cast<TWinControl*>(c)) tabList_.push_back(wc);
    if (QWidget* cw = c->Widget()) {
        if (QWidget* mine = ClientWidget()) {
            bool popup = isPopupWindow(c);
            // A popup keeps its own window flags, so reparenting does not turn it into an embedded
            // child.
            if (popup) cw->setParent(mine, cw->windowFlags());
            else cw->setParent(mine);
            cw->setGeometry(c->left_, c->top_, std::max(0, c->width_), std::max(0, c->height_));
            if (popup || insidePopupWindow(this)) refuseFocus(cw);
        }
    }
    // The new child pulls the parent's colour, font and ShowHint where it follows them; then
    // stacking, anchor distances and visibility are settled before the hook, CM_CONTROLLISTCHANGE
    // (LParam 1) and a realign.
    c->Perform(CM_PARENTCOLORCHANGED);
    c->Perform(CM_PARENTFONTCHANGED);
    c->Perform(CM_PARENTSHOWHINTCHANGED);
    RestackChildren();
    c->UpdateAnchorRules();
    if (QWidget* cw = c->Widget()) cw->setVisible(c->visible_);
    ControlInserted(c);
    Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(c), 1);
    Realign();
}

void TWinControl::RemoveControl(TControl* c) {
    auto it = std::find(controls_.begin(), controls_.end(), c);
    // A control that is not a child is ignored.
    if (it == controls_.end()) return;
    if (!Destroying()) ControlRemoving(c);
    if (auto* wc = dynamic_cast<TWinControl*>(c)) {
        auto t = std::find(tabList_.begin(), tabList_.end(), wc);
        if (t != tabList_.end()) tabList_.erase(t);
        // A form forgets a control that leaves it.
        if (TCustomForm* f = GetParentForm(this)) f->ControlRemoved(wc);
    }
    controls_.erase(it);
    c->parent_ = nullptr;
    if (QWidget* cw = c->Widget()) {
        // While the parent is being destroyed, the child's widget is neither hidden nor unparented
        // here.
        if (!Destroying()) {
            cw->hide();
            if (isPopupWindow(c)) cw->setParent(nullptr, cw->windowFlags());
            else cw->setParent(nullptr);
        }
    }
    if (!Destroying()) {
        // LParam 0 marks a removal, where InsertControl sends 1.
        Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(c), 0);
        Realign();
    }
}

bool TWinControl::ContainsControl(TControl* c) const {
    // Counts the control itself as contained, and any descendant however deep.
    for (TControl* p = c; p; p = p->Parent())
        if (p == this) return true;
    return false;
}

TControl* TWinControl::FindChildControl(const AnsiString& name) const {
    // Searches direct children only and matches names without regard to case.
    for (TControl* c : controls_)
        if (SameText(c->Name(), name)) return c;
    return nullptr;
}

// p is in this control's client coordinates. The list is searched last to first, the topmost
// first; windowed controls come before graphic ones, since RestackChildren keeps the windowed ones
// above.
TControl* TWinControl::ControlAtPos(TPoint p, bool allowDisabled, bool allowWinControls) const {
    auto hit = [&](TControl* c) {
        return c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(p);
    };
    if (allowWinControls) {
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
            if (dynamic_cast<TWinControl*>(*it) && hit(*it)) return *it;
    }
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if (!dynamic_cast<TWinControl*>(*it) && hit(*it)) return *it;
    return nullptr;
}

// Each raise puts a widget on top, so raising in list order leaves the last control on top;
// raising the windowed controls second keeps every one of them above every graphic sibling.
void TWinControl::RestackChildren() {
    // Graphic controls lie beneath every windowed sibling; within each kind the list order holds.
    for (TControl* c : controls_)
        if (!dynamic_cast<TWinControl*>(c))
            if (QWidget* w = c->Widget()) w->raise();
    for (TControl* c : controls_)
        if (dynamic_cast<TWinControl*>(c))
            if (QWidget* w = c->Widget()) w->raise();
}

void TWinControl::SetTabStop(bool b) {
    if (b == tabStop_) return;
    tabStop_ = b;
    Perform(CM_TABSTOPCHANGED);
}

// The index in the parent's tab list, or -1 for a control without a parent or outside that list.
int TWinControl::TabOrder() const {
    TWinControl* p = Parent();
    if (!p) return -1;
    auto it = std::find(p->tabList_.begin(), p->tabList_.end(), this);
    return it == p->tabList_.end() ? -1 : static_cast<int>(it - p->tabList_.begin());
}

// An index below 0 or past the end puts the control last: in [A, B, C], B.SetTabOrder(5) gives [A,
// C, B]. No message is sent.
void TWinControl::SetTabOrder(int order) {
    TWinControl* p = Parent();
    if (!p) return;
    auto& v = p->tabList_;
    auto it = std::find(v.begin(), v.end(), this);
    if (it == v.end()) return;
    v.erase(it);
    if (order < 0 || order > static_cast<int>(v.size())) order = static_cast<int>(v.size());
    v.insert(v.begin() + order, this);
}

// Depth first: each child is followed at once by its own descendants. The list is appended to, not
// cleared.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int n = static_cast<int>(list.size());
    int start = -1;
    if (current) {
        auto it = std::find(list.begin(), list.end(), current);
        if (it != list.end()) start = static_cast<int>(it - list.begin());
    }
    // Without a known current control the start sits just before the first candidate: forward
    // starts at n-1 so the first step lands on 0, and backward starts at 0 so it lands on n-1. The
    // walk wraps and stops when it comes back to current.
    if (start < 0) start = goForward ? n - 1 : 0;
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = goForward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl* c = list[static_cast<std::size_t>(i)];
        if (c == current) break;
        // checkParent limits the result to direct children; CanFocus is always checked. With [A,
        // B, C], current C and goForward, A comes back if it qualifies.
        if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus()) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    // Tab-stop searches cover every descendant, and searches that ignore tab stops keep to direct
    // children.
    TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
    if (next) next->SetFocus();
}

bool TWinControl::Showing() const {
    QWidget* w = Widget();
    return w && w->isVisible();
}

// With a form, the walk checks Visible and Enabled on this control and each parent up to and
// including the form, but not above it; without a form only this control is checked.
bool TWinControl::CanFocus() const {
    TCustomForm* f = GetParentForm(this);
    if (!f) return Visible() && Enabled();
    for (const TControl* c = this; c; c = c->Parent()) {
        if (!c->Visible() || !c->Enabled()) return false;
        if (c == f) break;
    }
    return true;
}

void TWinControl::SetFocus() {
    TCustomForm* f = GetParentForm(this);
    // Going through the form lets it keep its active-control bookkeeping; only a control outside
    // any form takes Qt focus directly.
    if (f) {
        f->FocusControl(this);
        return;
    }
    if (QWidget* w = Widget()) w->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
    QWidget* fw = QApplication::focusWidget();
    // True when the application's focus widget maps back to this control.
    return fw && ControlOf(fw) == this;
}

// A nesting counter. EnableAlign ignores an extra call at zero and runs the realign that was asked
// for meanwhile once the counter is back to zero.
void TWinControl::DisableAlign() { ++alignLevel_; }

void TWinControl::EnableAlign() {
    if (alignLevel_ > 0) --alignLevel_;
    if (alignLevel_ == 0 && alignPending_) Realign();
}

void TWinControl::Realign() {
    // A deferred request stays pending until EnableAlign runs it.
    if (alignLevel_ > 0 || Destroying()) {
        alignPending_ = true;
        return;
    }
    if (aligning_) {
        // Asked in the middle of a pass (an aligned child shown, hidden or resized by a handler the
        // pass set off): the pass runs once more when this one is through.
        realignAgain_ = true;
        return;
    }
    alignPending_ = false;
    alignAll();
}

void TWinControl::SetBorderWidth(int w) {
    if (w == borderWidth_) return;
    // A negative width is stored as 0; the shrunken client area then re-flows the aligned
    // children.
    borderWidth_ = std::max(0, w);
    Realign();
    Invalidate();
}

void TWinControl::SetCtl3D(bool b) {
    if (b == ctl3D_) return;
    ctl3D_ = b;
    parentCtl3D_ = false;
    Perform(CM_CTL3DCHANGED);
    Invalidate();
}

// Shrinks every side by the border: a 200x100 client with border 4 gives (4, 4, 196, 96).
void TWinControl::AdjustClientRect(TRect& rect) { InflateRect(rect, -borderWidth_, -borderWidth_); }

void TWinControl::alignAll() {
    aligning_ = true;
    try {
        TRect rect;
        // A handler of a control the pass resized may change an aligned control's size in turn (a
        // panel sized from the window's new width): the pass lays everything out again from the sizes
        // that left, a few times at most, so handlers that never agree cannot hold the window.
        constexpr int MaxPasses = 4;
        for (int pass = 0; pass < MaxPasses; ++pass) {
            realignAgain_ = false;
            rect = ClientRect();
            AdjustClientRect(rect);
            AlignControls(nullptr, rect);
            if (!realignAgain_) break;
        }
        realignAgain_ = false;
        aligning_ = false;
        // ControlsAligned gets the area left after the last pass, while the flags are already
        // cleared.
        ControlsAligned(rect);
    } catch (...) {
        // The flags are reset before the exception goes on, so a later Realign is not taken to be
        // inside a pass.
        realignAgain_ = false;
        aligning_ = false;
        throw;
    }
}

// Lays out the visible children with one align kind at a time, cutting each control's strip off
// the remaining rect; control only breaks ties in the sort.
void TWinControl::AlignControls(TControl* control, TRect& rect) {
    auto place = [&](TAlign align) {
        std::vector<TControl*> list;
        for (TControl* c : controls_)
            if (c->align_ == align && c->Visible()) list.push_back(c);
        auto key = [align](TControl* c) {
            switch (align) {
            case alTop: return c->top_;
            // Bottom and right controls sort by their far edge, descending: bottoms at 300 and 250
            // give keys -300 and -250, so the lower one is placed first against the bottom.
            case alBottom: return -(c->top_ + c->height_);
            case alLeft: return c->left_;
            case alRight: return -(c->left_ + c->width_);
            default: return 0;
            }
        };
        // The control that asked for the pass keeps its place among equals.
        std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
            int ka = key(a), kb = key(b);
            if (ka != kb) return ka < kb;
            return a == control && b != control;
        });
        for (TControl* c : list) {
            int w = std::max(0, rect.Width());
            int h = std::max(0, rect.Height());
            // The pass's own placing of c, told apart from what c's handlers set meanwhile.
            auto put = [this, c](int l, int t, int pw, int ph) {
                placing_ = c;
                try {
                    c->SetBounds(l, t, pw, ph);
                } catch (...) {
                    placing_ = nullptr;
                    throw;
                }
                placing_ = nullptr;
            };
            switch (align) {
            case alTop: {
                int ch = c->height_;
                put(rect.Left, rect.Top, w, ch);
                // The rect advances by the height the control took after its constraints, not by
                // the one requested: with ch 50 and MaxHeight 40 it moves by 40.
                rect.Top += c->height_;
                break;
            }
            case alBottom: {
                int ch = c->height_;
                put(rect.Left, rect.Bottom - ch, w, ch);
                rect.Bottom -= c->height_;
                break;
            }
            case alLeft: {
                int cw = c->width_;
                put(rect.Left, rect.Top, cw, h);
                rect.Left += c->width_;
                break;
            }
            case alRight: {
                int cw = c->width_;
                put(rect.Right - cw, rect.Top, cw, h);
                rect.Right -= c->width_;
                break;
            }
            // Every visible alClient control gets the same remaining rect, lying one over another.
            case alClient:
                put(rect.Left, rect.Top, w, h);
                break;
            default:
                break;
            }
            // Keeps the remaining rect from turning negative, so controls placed after it is used
            // up get size 0.
            if (rect.Bottom < rect.Top) rect.Bottom = rect.Top;
            if (rect.Right < rect.Left) rect.Right = rect.Left;
        }
    };
    // Top and bottom strips take the full width first; left and right strips then fill the height
    // between them, and client controls take what is left.
    place(alTop);
    place(alBottom);
    place(alLeft);
    place(alRight);
    place(alClient);
}

void TWinControl::applyAnchors(TControl* c, int /*oldWidth*/, int /*oldHeight*/) {
    // Aligned controls and controls whose distances were never recorded are left alone, as are
    // controls anchored neither right nor bottom.
    if (c->align_ != alNone || !c->anchorsKnown_) return;
    TAnchors a = c->anchors_;
    if (!(a & (akRight | akBottom))) return;
    TRect pr = ClientRect();
    int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
    // With left and right anchored the width stretches; with right only the control moves. A
    // client grown to 500, with anchorRight_ 20, left 300 and width 80, gives width 180 in the
    // first case and left 400 in the second.
    if (a & akRight) {
        if (a & akLeft) w = std::max(0, pr.Width() - c->anchorRight_ - l);
        else l = pr.Width() - c->anchorRight_ - w;
    }
    if (a & akBottom) {
        if (a & akTop) h = std::max(0, pr.Height() - c->anchorBottom_ - t);
        else t = pr.Height() - c->anchorBottom_ - h;
    }
    // Marked as aligning, so SetBounds keeps the recorded distances instead of measuring them
    // again.
    aligning_ = true;
    try {
        c->SetBounds(l, t, w, h);
    } catch (...) {
        aligning_ = false;
        throw;
    }
    aligning_ = false;
}

void TWinControl::RequestAlign() { TControl::RequestAlign(); }

void TWinControl::BoundsChanged() {
    // After the outer bounds, the client size is checked, since a windowed control's children
    // depend on it.
    TControl::BoundsChanged();
    ClientBoundsChanged();
}

void TWinControl::ClientBoundsChanged() {
    int cw = ClientWidth(), ch = ClientHeight();
    // Anchors are applied only when a previously recorded width is not negative; the realign runs
    // on every change of client size.
    if (cw != lastClientWidth_ || ch != lastClientHeight_) {
        int ow = lastClientWidth_, oh = lastClientHeight_;
        lastClientWidth_ = cw;
        lastClientHeight_ = ch;
        if (ow >= 0)
            for (TControl* c : controls_) applyAnchors(c, ow, oh);
        Realign();
    }
}

void TWinControl::FontChanged() {
    // Children that follow their parent's font take the new font.
    TControl::FontChanged();
    NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::ColorChanged() {
    // The brush follows the colour before the repaint and before children that follow the parent's
    // colour are told.
    brush_->SetColor(Color());
    TControl::ColorChanged();
    NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::EnabledChanged() { TControl::EnabledChanged(); }

void TWinControl::VisibleChanged() {
    // A popup window without a parent shows by itself, as a form does.
    if (popupWindow_ && !Parent()) {
        if (QWidget* w = Widget()) w->setVisible(Visible());
    } else {
        TControl::VisibleChanged();
    }
    // CM_SHOWINGCHANGED follows every visibility change of a windowed control.
    ShowingChanged();
}

void TWinControl::SetPopupWindow(bool b) {
    if (b == popupWindow_) return;
    popupWindow_ = b;
    QWidget* w = Widget();
    if (!w) return;
    // Qt hides a widget when its parent changes, so the visible state is read first and restored
    // afterwards.
    const bool shown = w->isVisible();
    QWidget* parentWidget = Parent() ? Parent()->ClientWidget() : nullptr;
    if (b) {
        w->setParent(parentWidget, kPopupWindowFlags);
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
        refuseFocus(w);
    } else {
        w->setParent(parentWidget);
        w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    // Reparenting can change the coordinate space, so the cached bounds are applied again.
    w->setGeometry(Left(), Top(), std::max(0, Width()), std::max(0, Height()));
    if (shown && Visible()) w->show();
}

void TWinControl::ShowingChanged() { Perform(CM_SHOWINGCHANGED); }

void TWinControl::NotifyControls(UINT msg) {
    TMessage m(msg);
    Broadcast(m, false);
}

void TWinControl::Broadcast(TMessage& m, bool stopAtResult) {
    // A copy: a handler may add or remove controls.
    std::vector<TControl*> list = controls_;
    for (TControl* c : list) {
        if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) continue;
        c->runWindowProc(m);
        if (stopAtResult && m.Result != 0) return;
    }
}

void TWinControl::Invalidate() { TControl::Invalidate(); }
void TWinControl::Repaint() { TControl::Repaint(); }
void TWinControl::Update() { TControl::Update(); }

// r is in client coordinates; in kept mode it also joins the dirty region that Update repaints.
void TWinControl::InvalidateRect(const TRect& r) {
    ControlHost* h = PaintHost();
    if (!h) return;
    QRect qr(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    if (PaintMode() == PaintKind::Kept) h->dirty += qr;
    if (QWidget* w = ClientWidget()) w->update(qr);
}

// Only the kept mode tracks dirty areas, so only it can take an area back out.
void TWinControl::ValidateRect(const TRect& r) {
    ControlHost* h = PaintHost();
    if (!h || PaintMode() != PaintKind::Kept) return;
    h->dirty -= QRegion(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
}

void TWinControl::ScrollBy(int dx, int dy) {
    // Align is held off while every child moves, so aligned children ask for one pass at the end
    // instead of one each.
    DisableAlign();
    for (TControl* c : controls_) c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
    EnableAlign();
    Invalidate();
}

// Sends CM_RECREATEWND and re-applies the font before repainting.
void TWinControl::RecreateWnd() {
    Perform(CM_RECREATEWND);
    FontChanged();
    Invalidate();
}

// Adds focus, keyboard, command, cursor and dialog-key messages; everything else goes to
// TControl::Dispatch.
void TWinControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_SETFOCUS: WMSetFocus(m); break;
    case WM_KILLFOCUS: WMKillFocus(m); break;
    case WM_KEYDOWN: WMKeyDown(m); break;
    case WM_KEYUP: WMKeyUp(m); break;
    case WM_CHAR: WMChar(m); break;
    case WM_SYSKEYDOWN: WMSysKeyDown(m); break;
    case WM_SYSKEYUP: WMSysKeyUp(m); break;
    case WM_SYSCHAR:
        // Alt+letter: the form looks for a control whose caption has that accelerator.
        if (TCustomForm* f = GetParentForm(this); f && f->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) {
            m.Result = 1;
            break;
        }
        DefaultHandler(m);
        break;
    case WM_GETDLGCODE: WMGetDlgCode(m); break;
    case WM_TIMER: WMTimer(m); break;
    case WM_COMMAND: WMCommand(m); break;
    case WM_SETCURSOR: WMSetCursor(m); break;
    case CM_ENTER: CMEnter(m); break;
    case CM_EXIT: CMExit(m); break;
    case CM_DIALOGKEY: CMDialogKey(m); break;
    case CM_DIALOGCHAR: CMDialogChar(m); break;
    case CM_WANTSPECIALKEY: CMWantSpecialKey(m); break;
    case CM_CHILDKEY: CMChildKey(m); break;
    case CM_CANCELMODE: CMCancelMode(m); break;
    case CM_SHOWINGCHANGED: CMShowingChanged(m); break;
    case CM_FOCUSCHANGED: CMFocusChanged(m); break;
    case CN_COMMAND: CNCommand(m); break;
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: CNKeyDown(m); break;
    default: TControl::Dispatch(m); break;
    }
}

void TWinControl::WMSetFocus(TMessage& m) {
    DefaultHandler(m);
    // The form learns its new active control; leaving the old one may be refused by an exception,
    // in which case the focus goes back there.
    if (TCustomForm* f = GetParentForm(this)) f->SetFocusedControl(this);
}

void TWinControl::WMKillFocus(TMessage& m) { DefaultHandler(m); }

bool TWinControl::DoKeyDown(TMessage& m) {
    // With KeyPreview the form sees the key first and can consume it. KeyDown may replace the key
    // or zero it; the result is written back to WParam, so native handling sees the replacement,
    // and a zero key counts as handled.
    TCustomForm* f = GetParentForm(this);
    if (f && f != this && f->KeyPreview() && f->DoKeyDown(m)) return true;
    WORD key = static_cast<WORD>(m.WParam);
    TShiftState shift = KeyDataToShiftState(m.LParam);
    if (!(ControlStyle() & csNoStdEvents)) {
        KeyDown(key, shift);
        m.WParam = key;
        if (key == 0) return true;
    }
    return false;
}

// Same pattern as DoKeyDown for characters: the form previews, KeyPress may replace the character,
// and a zero character stops native handling.
bool TWinControl::DoKeyPress(TMessage& m) {
    TCustomForm* f = GetParentForm(this);
    if (f && f != this && f->KeyPreview() && f->DoKeyPress(m)) return true;
    auto ch = static_cast<WideChar>(m.WParam);
    if (!(ControlStyle() & csNoStdEvents)) {
        KeyPress(ch);
        m.WParam = static_cast<WPARAM>(ch);
        if (ch == 0) return true;
    }
    return false;
}

// Same pattern as DoKeyDown for key releases.
bool TWinControl::DoKeyUp(TMessage& m) {
    TCustomForm* f = GetParentForm(this);
    if (f && f != this && f->KeyPreview() && f->DoKeyUp(m)) return true;
    WORD key = static_cast<WORD>(m.WParam);
    TShiftState shift = KeyDataToShiftState(m.LParam);
    if (!(ControlStyle() & csNoStdEvents)) {
        KeyUp(key, shift);
        m.WParam = key;
        if (key == 0) return true;
    }
    return false;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(WideChar& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

// A key that neither the form nor OnKeyDown consumed goes on to native handling.
void TWinControl::WMKeyDown(TMessage& m) {
    if (!DoKeyDown(m)) DefaultHandler(m);
}

void TWinControl::WMSysKeyDown(TMessage& m) {
    if (!DoKeyDown(m)) DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m) {
    if (!DoKeyUp(m)) DefaultHandler(m);
}

void TWinControl::WMSysKeyUp(TMessage& m) {
    if (!DoKeyUp(m)) DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m) {
    if (!DoKeyPress(m)) DefaultHandler(m);
}

// Answers with the native widget's dialog code, which CNKeyDown tests against its key mask.
void TWinControl::WMGetDlgCode(TMessage& m) { m.Result = NativeDlgCode(); }

void TWinControl::WMTimer(TMessage& m) { DefaultHandler(m); }

void TWinControl::WMCommand(TMessage& m) {
    // LParam names the child. It is reflected as CN_COMMAND only when it is still live and a
    // direct child of this control; any other value goes to DefaultHandler.
    auto* child = reinterpret_cast<TControl*>(m.LParam);
    if (child && child != this && IsLiveControl(child) && child->Parent() == this) {
        m.Result = child->Perform(CN_COMMAND, m.WParam, m.LParam);
        return;
    }
    DefaultHandler(m);
}

void TWinControl::WMSetCursor(TMessage& m) {
    // Acts only for the client area, and only while the screen-wide cursor is the default.
    if (LOWORD(static_cast<std::uintptr_t>(m.LParam)) == HTCLIENT && (!Screen || Screen->Cursor() == crDefault)) {
        TCursor c = Cursor();
        const DWORD at = GetMessagePos();
        TPoint p = ScreenToClient(TPoint(GET_X_LPARAM(at), GET_Y_LPARAM(at)));
        // A graphic child under the pointer with its own cursor takes precedence over this
        // control's cursor.
        if (TControl* child = ControlAtPos(p, false, false); child && child->Cursor() != crDefault) c = child->Cursor();
        if (c != crDefault) {
            ::SetCursor(Screen ? Screen->Cursors(c) : nullptr);
            m.Result = 1;
            return;
        }
    }
    // Nothing of its own: the parent window may decide.
    if (TWinControl* p = Parent(); p && !m.Native) {
        m.Result = p->Perform(WM_SETCURSOR, m.WParam, m.LParam);
        if (m.Result != 0) return;
    }
    DefaultHandler(m);
}

void TWinControl::CreateParams(TCreateParams& params) {
    // A child window that clips its siblings, with WS_TABSTOP added when the control is a tab
    // stop.
    params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (TabStop()) params.Style |= WS_TABSTOP;
    params.ExStyle = 0;
}

void TWinControl::CNCommand(TMessage& m) { DefaultHandler(m); }

void TWinControl::CMEnter(TMessage& m) {
    DoEnter();
    DefaultHandler(m);
}

void TWinControl::CMExit(TMessage& m) {
    DoExit();
    DefaultHandler(m);
}

void TWinControl::DoEnter() { OnEnter(this); }
void TWinControl::DoExit() { OnExit(this); }

// A dialog key or accelerator is offered to the children until one of them sets a nonzero Result.
void TWinControl::CMDialogKey(TMessage& m) { Broadcast(m); }

void TWinControl::CMDialogChar(TMessage& m) { Broadcast(m); }

void TWinControl::CMWantSpecialKey(TMessage& m) { DefaultHandler(m); }

void TWinControl::CMChildKey(TMessage& m) {
    // The message climbs to the top control, and only that control's DefaultHandler answers it.
    if (TWinControl* p = Parent()) p->runWindowProc(m);
    else DefaultHandler(m);
}

void TWinControl::CMCancelMode(TMessage& m) { DefaultHandler(m); }

void TWinControl::CMShowingChanged(TMessage& m) { DefaultHandler(m); }

void TWinControl::CMFocusChanged(TMessage& m) { Broadcast(m, false); }

// Checks popup menus up the chain, then the parent form, then the main form while no modal dialog
// runs.
bool TWinControl::IsMenuKey(WORD key, TShiftState shift) {
    for (TControl* c = this; c; c = c->Parent()) {
        TPopupMenu* pm = c->PopupMenu();
        if (pm && pm->IsShortCut(key, shift)) return true;
    }
    TCustomForm* f = GetParentForm(this);
    if (f && f->IsShortCut(key, shift)) return true;
    // The main window's menu and actions answer from every window of the application, unless a
    // modal dialog is up.
    TCustomForm* mf = Application ? Application->MainForm() : nullptr;
    if (mf && mf != f && Application->ModalLevel() == 0 && mf->IsShortCut(key, shift)) return true;
    return false;
}

void TWinControl::CNKeyDown(TMessage& m) {
    // A Result of 1 means the key is consumed and goes no further; only the fall-through at the
    // end clears it.
    m.Result = 1;
    WORD key = static_cast<WORD>(m.WParam);
    TShiftState shift = KeyDataToShiftState(m.LParam);
    if (IsMenuKey(key, shift)) return;
    if (Perform(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this)) != 0) return;
    LRESULT mask = 0;
    switch (key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_EXECUTE:
    case VK_ESCAPE:
    case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: break;
    }
    // A special key goes to the form's CM_DIALOGKEY only when the control neither claims it
    // through CM_WANTSPECIALKEY nor has the matching WM_GETDLGCODE bit; a VK_TAB in a control
    // without DLGC_WANTTAB thus moves through the dialog.
    if (mask != 0 && Perform(CM_WANTSPECIALKEY, key) == 0 && (Perform(WM_GETDLGCODE) & mask) == 0) {
        TCustomForm* f = GetParentForm(this);
        if (f && f->Perform(CM_DIALOGKEY, key, m.LParam) != 0) return;
    }
    m.Result = 0;
}

// ---- TGraphicControl -----------------------------------------------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
    canvas_->SetControl(this);
    // The host widget is created in the constructor, so Widget() is never null for a graphic
    // control.
    AttachHost(new HostWidget<QWidget>(this));
    // See-through: whatever the control does not paint shows its parent.
    Widget()->setAttribute(Qt::WA_TranslucentBackground, false);
    Widget()->setAutoFillBackground(false);
}

TGraphicControl::~TGraphicControl() { canvas_->SetControl(nullptr); }

void TGraphicControl::Paint() {}

void TGraphicControl::WMPaint(TMessage& m) {
    // Paint runs only for a WM_PAINT with a nonzero WParam; any other WM_PAINT goes to the default
    // handling.
    if (m.WParam) {
        GuardedPaint([this] { Paint(); });
        return;
    }
    TControl::WMPaint(m);
}

// ---- TCustomControl ------------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
    canvas_->SetControl(this);
    AttachHost(new HostWidget<QWidget>(this));
    // Qt does not clear the background before a paint, so Paint has to cover the whole control.
    Widget()->setAttribute(Qt::WA_OpaquePaintEvent, true);
    // The frame is made after the host is attached.
    frame_ = std::make_unique<WindowFrame>(this);
}

TCustomControl::~TCustomControl() {
    canvas_->SetControl(nullptr);
    // The frame's client host is detached before the members go.
    if (frame_ && frame_->client) frame_->client->Detach();
}

void TCustomControl::Paint() {}

// Same rule as the graphic control: a nonzero WParam runs the guarded Paint, otherwise the
// windowed default handles it.
void TCustomControl::WMPaint(TMessage& m) {
    if (m.WParam) {
        GuardedPaint([this] { Paint(); });
        return;
    }
    TWinControl::WMPaint(m);
}

// ---- Free functions ------------------------------------------------------------------------------

TCustomForm* GetParentForm(const TControl* control) {
    // First looks for the nearest control, itself included, that is a parentless form or an MDI
    // child; a form embedded in a panel is passed over. Failing that, it returns the topmost
    // ancestor if it is a form, so an embedded form's controls report the form that holds it.
    const TControl* c = control;
    while (c) {
        if (auto* f = dynamic_cast<const TCustomForm*>(c)) {
            // An embedded form belongs to the form that holds it only when it is not an MDI child.
            if (!f->Parent() || f->FormStyle() == fsMDIChild) return const_cast<TCustomForm*>(f);
        }
        c = c->Parent();
    }
    // The topmost parent is a form even when embedded.
    c = control;
    const TControl* top = nullptr;
    while (c) {
        top = c;
        c = c->Parent();
    }
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(top));
}

TCustomForm* ValidParentForm(const TControl* control) {
    // Throws EInvalidOperation, with the control's name in the text, when no form is found.
    TCustomForm* f = GetParentForm(control);
    if (!f) throw EInvalidOperation("Элемент управления '" + (control ? control->Name() : AnsiString()) +
                                    "' не имеет родительской формы");
    return f;
}

// HWND is a windowed-control pointer here, so the lookup hands back the handle itself.
TWinControl* FindControl(HWND handle) { return handle; }

int SetWindowRgn(HWND wnd, const HRGN& rgn, bool redraw) {
    QWidget* w = wnd ? wnd->Widget() : nullptr;
    if (!w) return 0;
    // A null region clears the mask; otherwise every rectangle joins the Qt mask. Returns 0
    // without a widget and 1 otherwise.
    if (!rgn) {
        w->clearMask();
    } else {
        QRegion mask;
        for (const TRect& r : rgn->Rects()) mask += QRect(r.Left, r.Top, r.Width(), r.Height());
        w->setMask(mask);
    }
    if (redraw) w->update();
    return 1;
}

// With a 100x100 client and dy = 10 the source is the whole client, the moved copy covers (0, 10,
// 100, 100), and the uncovered strip (0, 0, 100, 10) comes back as SIMPLEREGION.
int ScrollWindowEx(HWND wnd, int dx, int dy, const TRect* scrollRect, const TRect* clipRect, HRGN update,
                   TRect* updateRect, UINT flags) {
    if (!wnd) return RGN_ERROR;
    const TRect client = wnd->ClientRect();
    TRect scroll = scrollRect ? *scrollRect : client;
    TRect clip = clipRect ? *clipRect : client;
    TRect source;
    IntersectRect(source, scroll, clip);
    TRect moved = source;
    OffsetRect(moved, dx, dy);
    TRect covered;
    IntersectRect(covered, moved, clip);
    TRegion uncovered(source);
    uncovered.Subtract(covered);
    // Children that meet the scroll rect move by the same offset before the window contents
    // scroll.
    if (flags & SW_SCROLLCHILDREN) {
        for (int i = 0; i < wnd->ControlCount(); ++i) {
            TControl* c = wnd->Controls(i);
            TRect b = c->BoundsRect(), hit;
            if (IntersectRect(hit, b, scroll)) c->SetBounds(b.Left + dx, b.Top + dy, b.Width(), b.Height());
        }
    }
    ScrollWindow(wnd, dx, dy, scrollRect, clipRect);
    if (update) *update = uncovered;
    if (updateRect) *updateRect = uncovered.BoundsRect();
    if (uncovered.IsEmpty()) return NULLREGION;
    return uncovered.Rects().size() > 1 ? COMPLEXREGION : SIMPLEREGION;
}

int GetWindowRgn(HWND wnd, HRGN rgn) {
    QWidget* w = wnd ? wnd->Widget() : nullptr;
    // A widget without a mask gives RGN_ERROR. Otherwise rgn is reset and rebuilt, with each right
    // edge taken as left + width.
    if (!w || !rgn || w->mask().isEmpty()) return RGN_ERROR;
    *rgn = TRegion();
    for (const QRect& r : w->mask()) rgn->Unite(TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
    return rgn->Rects().size() > 1 ? COMPLEXREGION : SIMPLEREGION;
}

TRect CalcTextRect(const TFont* font, const AnsiString& text, TRect rect, unsigned flags) {
    // Measures on a 1x1 bitmap with DT_CALCRECT, so rect comes back resized to the text without
    // anything being drawn.
    TBitmap scratch(1, 1);
    if (font) scratch.Canvas()->Font()->Assign(const_cast<TFont*>(font));
    DrawText(scratch.Canvas(), text, -1, rect, flags | DT_CALCRECT);
    return rect;
}

TControl* FindVCLWindow(TPoint screenPos) {
    // Takes the topmost widget at the screen point and maps it to its control.
    QWidget* w = QApplication::widgetAt(screenPos.x, screenPos.y);
    return w ? ControlOf(w) : nullptr;
}

TControl* FindDragTarget(TPoint screenPos, bool allowDisabled) {
    TControl* c = FindVCLWindow(screenPos);
    if (auto* wc = dynamic_cast<TWinControl*>(c)) {
        // Goes one level into the windowed control, so a graphic child under the point is returned
        // instead of its parent.
        TControl* inner = wc->ControlAtPos(wc->ScreenToClient(screenPos), allowDisabled, false);
        if (inner) return inner;
    }
    return c;
}

// ---- TMouse --------------------------------------------------------------------------------------

TPoint TMouse::CursorPos() const {
    // Screen coordinates of the pointer.
    QPoint p = QCursor::pos();
    return TPoint(p.x(), p.y());
}

void TMouse::SetCursorPos(TPoint p) { QCursor::setPos(p.x, p.y); }

// Capture is kept by CaptureControl and SetCaptureControl, not in the TMouse object.
TControl* TMouse::Capture() const { return plantmon::gui::CaptureControl(); }

void TMouse::SetCapture(TControl* c) { plantmon::gui::SetCaptureControl(c); }
