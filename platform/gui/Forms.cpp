/*
 * Builds forms, the application and the screen on Qt widgets. A form's frame widget holds a client
 * widget and an optional menu bar. An MDI child's frame is wrapped in a QMdiSubWindow inside the
 * main form's QMdiArea. Geometry, window state and focus are read back from the widgets after each
 * change. ShowModal runs its own event loop until a modal result survives CloseQuery and OnClose.
 * TApplication creates the QApplication, runs the main loop, reports exceptions and times hints
 * with two single-shot timers. TScreen keeps the list of forms, which the MDI code searches to map
 * sub-windows back to their forms.
 */
#include "gui/Forms.h"

#include "gui/ActnList.h"
#include "gui/ComCtrls.h"
#include "gui/Dialogs.h"
#include "gui/Menus.h"
#include "gui/QtControlsInternal.h"
#include "gui/QtGraphicsInternal.h"
#include "rtl/MainThread.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <unistd.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <climits>
#include <new>

using namespace plantmon::gui;

// Both globals are created during static initialization. Every form's constructor calls
// Application->Initialize and registers itself with Screen, so both must exist before any form is
// built.
TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {
// When set, ShowModal calls it once, from a zero-delay timer, after the modal form is shown;
// SetModalHook swaps it.
TModalHook g_modalHook;

// MDI children nobody can see let go of their kept pictures: the hidden ones, and those that a
// window above them covers whole (every one below a maximized child).
void releaseUnseenChildren(QMdiArea* area) {
    if (!area) return;
    // The list runs from bottom to top, so every window at an index above i lies over window i.
    const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
    for (qsizetype i = 0; i < stack.size(); ++i) {
        QMdiSubWindow* sw = stack[i];
        bool unseen = !sw->isVisible();
        // Example: with A, B and C from bottom to top and C maximized, A and B fall inside C's
        // geometry and are released, while C is kept. A minimized window above covers nothing.
        for (qsizetype k = i + 1; k < stack.size() && !unseen; ++k)
            unseen = stack[k]->isVisible() && !stack[k]->isMinimized() && stack[k]->geometry().contains(sw->geometry());
        if (unseen) ReleaseKeptPictures(sw);
    }
}

// Follows the moves and resizes of an MDI child's sub-window (the child's bounds are the
// sub-window's).
class SubWindowWatcher : public QObject {
public:
    // The changed_ callback is the form's takeOuterGeometry, so the form's bounds and window state
    // follow the sub-window.
    SubWindowWatcher(TCustomForm* form, std::function<void()> changed) : form_(form), changed_(std::move(changed)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Move || e->type() == QEvent::WindowStateChange)
            changed_();
        switch (e->type()) {
        case QEvent::Resize: case QEvent::Move: case QEvent::WindowStateChange: case QEvent::ZOrderChange:
        case QEvent::Hide:
            // Any change in size, stacking or visibility can uncover or cover other children, so
            // the whole area is checked again.
            if (auto* sw = qobject_cast<QMdiSubWindow*>(o)) releaseUnseenChildren(sw->mdiArea());
            break;
        default: break;
        }
        if (e->type() == QEvent::Close) {
            // The sub-window's close button: the form decides (OnCloseQuery, OnClose).
            e->ignore();
            TCustomForm* f = form_;
            SafeCall(f, [f] { f->Close(); });
            // Returning true filters the event out, so the sub-window never closes itself; only
            // the form's Close can hide it.
            return true;
        }
        return false;
    }

private:
    TCustomForm* form_;
    std::function<void()> changed_;
};
}  // namespace

namespace {
// Raising a top-level window; the off-screen platform has no stacking to change.
void raiseWindow(QWidget* w) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();
}

// The sub-window of an MDI child shows what the form's border asks for: no frame, a title with a
// close button only (dialog and tool borders), or the border icons; without the system menu there
// are no buttons at all.
void applySubWindowFlags(QMdiSubWindow* sw, TBorderStyle style, TBorderIcons icons) {
    // CustomizeWindowHint makes Qt show only the hints added below, so a missing flag really
    // removes its button.
    Qt::WindowFlags f = Qt::SubWindow | Qt::CustomizeWindowHint;
    switch (style) {
    case bsNone: f |= Qt::FramelessWindowHint; break;
    case bsDialog:
    case bsToolWindow:
    case bsSizeToolWin:
        f |= Qt::WindowTitleHint;
        if (icons & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        break;
    default:
        f |= Qt::WindowTitleHint;
        if (icons & biSystemMenu) {
            f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (icons & biMinimize) f |= Qt::WindowMinimizeButtonHint;
            if (icons & biMaximize) f |= Qt::WindowMaximizeButtonHint;
        }
        break;
    }
    const bool wasVisible = sw->isVisible();
    // Setting window flags hides a widget in Qt, so a sub-window that was visible is shown again
    // at once.
    sw->setWindowFlags(f);
    if (wasVisible) sw->show();
}

// The page control that holds the focused control, the innermost when they nest.
TPageControl* pageControlWithFocus() {
    // The walk goes from the focused control up its parents, so the first page control it meets is
    // the innermost one.
    for (TControl* c = GetFocus(); c; c = c->Parent())
        if (auto* pc = dynamic_cast<TPageControl*>(c)) return pc;
    return nullptr;
}

// Activates a top-level window. A window shown again while the window system still counts it as
// the focus window gets no new activation from it: the widgets are told directly.
void activate(QWidget* w) {
    w->activateWindow();
    if (w->windowHandle() && QGuiApplication::focusWindow() == w->windowHandle() && QApplication::activeWindow() != w)
        QApplication::setActiveWindow(w);
}
}  // namespace

// Returns the previous hook so a caller can put it back when done.
TModalHook SetModalHook(TModalHook hook) {
    TModalHook old = std::move(g_modalHook);
    g_modalHook = std::move(hook);
    return old;
}

// ---- TControlScrollBar / TScrollingWinControl --------------------------------------------------------

void TControlScrollBar::SetPosition(int p) {
    // Negative positions become 0. An unchanged position returns before apply, so setting the same
    // value does not rebuild the scroll range.
    p = std::max(0, p);
    if (p == position_) return;
    position_ = p;
    apply();
}

void TControlScrollBar::SetRange(int r) {
    // Unlike SetPosition, this always calls apply, even when the range is unchanged.
    range_ = std::max(0, r);
    apply();
}

void TControlScrollBar::SetVisible(bool v) {
    visible_ = v;
    apply();
}

bool TControlScrollBar::IsScrollBarVisible() const {
    if (!visible_) return false;
    // Example: range 500 and client height 300 make the vertical bar visible; range 300 does not,
    // because the range must exceed the extent.
    int extent = vertical_ ? control_->ClientHeight() : control_->ClientWidth();
    return range_ > extent;
}

void TControlScrollBar::apply() {
    // Only a scrolling control recomputes its range; a bar attached to any other control just
    // stores its values.
    if (auto* s = dynamic_cast<TScrollingWinControl*>(control_)) s->UpdateScrollRange();
}

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner), horz_(std::make_unique<TControlScrollBar>(this, false)),
      vert_(std::make_unique<TControlScrollBar>(this, true)) {}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::SetAutoScroll(bool b) {
    autoScroll_ = b;
    UpdateScrollRange();
}

void TScrollingWinControl::ScrollInView(TControl* control) {
    // A null control or one outside this control is ignored without error.
    if (!control || !ContainsControl(control)) return;
    TRect cr = ClientRect();
    TPoint p = control->ClientToParent(TPoint(0, 0), this);
    // p is in the content's coordinates, which scrolling does not change; in view it lies shifted by
    // the positions.
    int x = p.x - horz_->Position(), y = p.y - vert_->Position();
    // Example: a control at content y 400 and height 50, with vertical position 100 and client
    // height 300, gives y 300. Since 350 exceeds 300, the position becomes 100 + 300 + 50 - 300 =
    // 150, and the control's bottom touches the view's bottom.
    if (x < 0) horz_->SetPosition(horz_->Position() + x);
    else if (x + control->Width() > cr.Width())
        horz_->SetPosition(horz_->Position() + x + control->Width() - cr.Width());
    if (y < 0) vert_->SetPosition(vert_->Position() + y);
    else if (y + control->Height() > cr.Height())
        vert_->SetPosition(vert_->Position() + y + control->Height() - cr.Height());
}

// ---- TScrollBox ----------------------------------------------------------------------------------

struct TScrollBox::Impl {
    QScrollArea* area = nullptr;
    ControlHost* inner = nullptr;
};

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner), impl_(std::make_unique<Impl>()) {
    // The scroll area is the host widget, and the inner widget holds the children. The inner
    // widget is not resizable, so UpdateScrollRange sets its size itself. User scrolling reaches
    // the bar objects through the two valueChanged connections.
    auto* area = new HostWidget<QScrollArea>(this);
    impl_->area = area;
    AttachHost(area);
    auto* inner = new HostWidget<QWidget>(this);
    inner->clientPart = true;
    inner->setMouseTracking(true);
    area->setWidget(inner);
    area->setWidgetResizable(false);
    impl_->inner = inner;
    area->setFrameShape(QFrame::StyledPanel);
    QObject::connect(area->horizontalScrollBar(), &QScrollBar::valueChanged,
                     [this](int v) { horz_->PositionFromWidget(v); });
    QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged,
                     [this](int v) { vert_->PositionFromWidget(v); });
    SetTabStop(false);
    SetBounds(0, 0, 185, 41);
}

TScrollBox::~TScrollBox() {
    // The inner host is detached after Destroying_, before members are destroyed, so the inner
    // widget no longer reaches back into this control.
    Destroying_();
    if (impl_->inner) impl_->inner->Detach();
}

QWidget* TScrollBox::ClientWidget() const { return impl_->inner ? impl_->inner->AsWidget() : Widget(); }

TRect TScrollBox::ClientRect() const {
    QWidget* vp = impl_->area ? impl_->area->viewport() : nullptr;
    if (!vp) return TControl::ClientRect();
    // The viewport size follows the widget only once laid out: compute it from the frame.
    int f = borderStyle_ == bsSingle ? impl_->area->frameWidth() : 0;
    return TRect(0, 0, std::max(0, Width() - 2 * f), std::max(0, Height() - 2 * f));
}

void TScrollBox::SetBorderStyle(TBorderStyle b) {
    borderStyle_ = b;
    // Realign lays out the aligned children again in the client rectangle the new frame leaves.
    impl_->area->setFrameShape(b == bsSingle ? QFrame::StyledPanel : QFrame::NoFrame);
    Realign();
}

void TScrollBox::BoundsChanged() {
    TScrollingWinControl::BoundsChanged();
    UpdateScrollRange();
}

void TScrollBox::ColorChanged() {
    TScrollingWinControl::ColorChanged();
    // The colour goes to both the area and the inner widget; without autofill the inner widget
    // would not paint its background in that colour.
    QPalette pal = impl_->area->palette();
    pal.setColor(QPalette::Window, ToQColor(Color()));
    impl_->area->setPalette(pal);
    impl_->inner->AsWidget()->setAutoFillBackground(true);
    impl_->inner->AsWidget()->setPalette(pal);
}

void TScrollBox::ControlsAligned(const TRect&) { UpdateScrollRange(); }

// With AutoScroll the content extent is the furthest right and bottom edge of the visible
// children; without it, the extent comes from the bars' own ranges.
void TScrollBox::UpdateScrollRange() {
    // Returns early while impl_ or the inner widget is not yet set.
    if (!impl_ || !impl_->inner) return;
    TRect cr = ClientRect();
    const int w = cr.Width(), h = cr.Height();
    int contentW = 0, contentH = 0;
    if (autoScroll_) {
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* c = Controls(i);
            if (!c->Visible()) continue;
            contentW = std::max(contentW, c->Left() + c->Width());
            contentH = std::max(contentH, c->Top() + c->Height());
        }
        horz_->PositionFromWidget(horz_->Position());
    } else {
        contentW = horz_->Range();
        contentH = vert_->Range();
    }
    // A bar takes its room from the view: the other one shows only for what is out of reach of the
    // view that is left, and the scrolled part is stretched to that view, not to the whole box (which
    // would put the content a bar's width out of reach the other way).
    QScrollBar* hbar = impl_->area->horizontalScrollBar();
    QScrollBar* vbar = impl_->area->verticalScrollBar();
    const int barW = vbar->sizeHint().width(), barH = hbar->sizeHint().height();
    // Example with bars 16 wide and a 200x100 client: content 210x90 gives needV false, then needH
    // true (210 > 200). The second check then gives needV true, because 90 > 100 - 16. Content
    // 190x90 needs neither bar.
    bool needV = vert_->Visible() && contentH > h;
    const bool needH = horz_->Visible() && contentW > w - (needV ? barW : 0);
    if (needH && !needV) needV = vert_->Visible() && contentH > h - barH;
    const int viewW = std::max(0, w - (needV ? barW : 0)), viewH = std::max(0, h - (needH ? barH : 0));
    // The inner widget is never smaller than the view, so short content still fills the view with
    // the box's colour.
    impl_->inner->AsWidget()->resize(std::max(viewW, contentW), std::max(viewH, contentH));
    impl_->area->setHorizontalScrollBarPolicy(horz_->Visible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    impl_->area->setVerticalScrollBarPolicy(vert_->Visible() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    impl_->area->horizontalScrollBar()->setValue(horz_->Position());
    impl_->area->verticalScrollBar()->setValue(vert_->Position());
    // A position past the end stops at the end, also when the bar was there already.
    horz_->PositionFromWidget(impl_->area->horizontalScrollBar()->value());
    vert_->PositionFromWidget(impl_->area->verticalScrollBar()->value());
}

// ---- TCustomForm ---------------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* owner)
    : TScrollingWinControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
    // Initialize runs first so that the QApplication exists before the first widget is built.
    Application->Initialize();
    canvas_->SetControl(this);
    auto* frame = new HostWidget<QWidget>(this);
    AttachHost(frame);
    frame->setFocusPolicy(Qt::NoFocus);
    auto* client = new HostWidget<QWidget>(this, frame);
    client->clientPart = true;
    client->setMouseTracking(true);
    // Qt does not clear the client widget before painting, so its paint handler must cover the
    // whole area.
    client->setAttribute(Qt::WA_OpaquePaintEvent, true);
    client->setFocusPolicy(Qt::NoFocus);
    client->show();
    clientHost_ = client;
    // A new form starts hidden; it is registered with Screen only at the end of the constructor.
    SetVisible(false);
    SetColor(clBtnFace);
    SetParentFont(false);
    SetBounds(0, 0, 320, 240);
    applyWindowFlags();
    pixelsPerInch_ = Screen->PixelsPerInch();
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    Destroying_();
    // Forms this form owns say OnDestroy while they are still whole.
    for (int i = ComponentCount() - 1; i >= 0; --i)
        if (auto* f = dynamic_cast<TCustomForm*>(Components(i))) f->BeforeDestruction();
    if (Application) Application->FormDestroyed(this);
    if (Screen) Screen->RemoveForm(this);
    // MDI children belong to their owners: their windows leave the frame's area before it goes.
    if (mdiArea_ && Screen) {
        for (int i = 0; i < Screen->CustomFormCount(); ++i) {
            TCustomForm* f = Screen->CustomForms(i);
            if (f->subWindow_ && f->subWindow_->mdiArea() == mdiArea_) f->detachFromArea();
        }
    }
    if (menu_) {
        menu_->RemoveFreeNotification(this);
        menu_->DetachForm(this);
        menu_ = nullptr;
    }
    // Cuts subWindowActivated, so a sub-window leaving the area can no longer call mdiActivated on
    // this half-destroyed form.
    if (mdiArea_) QObject::disconnect(mdiArea_, nullptr, nullptr, nullptr);
    detachFromArea();
    if (clientHost_) clientHost_->Detach();
    delete watcher_;
    watcher_ = nullptr;
    canvas_->SetControl(nullptr);
}

void TCustomForm::detachFromArea() {
    if (!subWindow_) return;
    QMdiSubWindow* sw = subWindow_;
    // subWindow_ is cleared first, so outerWidget and the geometry code go back to the frame at
    // once.
    subWindow_ = nullptr;
    if (watcher_) sw->removeEventFilter(watcher_);
    QWidget* frame = Widget();
    if (frame) {
        frame->hide();
        // Reparenting the frame to no parent keeps it alive when the sub-window is deleted later.
        frame->setParent(nullptr);
    }
    if (QMdiArea* a = sw->mdiArea()) a->removeSubWindow(sw);
    sw->hide();
    // deleteLater defers the deletion to the event loop, because this can run inside the
    // sub-window's own event handling.
    sw->deleteLater();
}

void TCustomForm::AfterConstruction() {
    constructing_ = false;
    // The created_ check makes repeated calls harmless; ShowModal calls this for a form that has
    // not been created yet.
    if (created_) return;
    created_ = true;
    DoCreate();
    // An MDI child made visible during construction was not shown then, because VisibleChanged
    // skips it; it is shown here after OnCreate.
    if (formStyle_ == fsMDIChild && Visible()) showWindow();
}

void TCustomForm::BeforeDestruction() {
    if (destroyed_) return;
    // The flag keeps OnDestroy to one call, whether it comes from Free, an owner's destructor or
    // destroyForms.
    destroyed_ = true;
    DoDestroy();
}

void TCustomForm::Free() {
    BeforeDestruction();
    delete this;
}

void TCustomForm::Release() {
    releasing_ = true;
    // The form is freed only when CM_RELEASE is dispatched, so a form can release itself from
    // inside one of its own event handlers.
    PostMessage(this, CM_RELEASE, 0, 0);
}

void TCustomForm::DoCreate() { OnCreate(this); }
void TCustomForm::DoDestroy() { OnDestroy(this); }
void TCustomForm::DoShow() { OnShow(this); }
void TCustomForm::DoHide() { OnHide(this); }
void TCustomForm::DoClose(TCloseAction& action) { OnClose(this, action); }

void TCustomForm::Activate() {
    // Focus returns to the remembered control before OnActivate runs, so the handler sees it
    // focused.
    if (activeControl_ && activeControl_->CanFocus()) {
        if (QWidget* w = activeControl_->Widget()) w->setFocus(Qt::ActiveWindowFocusReason);
    }
    OnActivate(this);
    if (Screen) Screen->OnActiveFormChange(Screen);
}

void TCustomForm::Deactivate() { OnDeactivate(this); }

void TCustomForm::Paint() { OnPaint(this); }

void TCustomForm::WMPaint(TMessage& m) {
    // A nonzero WParam asks for the form's own painting (Paint and OnPaint) under GuardedPaint;
    // anything else goes to the base class.
    if (m.WParam) {
        GuardedPaint([this] { Paint(); });
        return;
    }
    TScrollingWinControl::WMPaint(m);
}

// For an MDI child the outer window is the sub-window; the form's own frame then sits inside it.
QWidget* TCustomForm::outerWidget() const { return subWindow_ ? static_cast<QWidget*>(subWindow_) : Widget(); }

QWidget* TCustomForm::ClientWidget() const { return clientHost_ ? clientHost_->AsWidget() : Widget(); }

TRect TCustomForm::ClientRect() const {
    QWidget* c = ClientWidget();
    return c ? TRect(0, 0, c->width(), c->height()) : TControl::ClientRect();
}

// Example: a 320x240 frame with a menu bar hinting 22 pixels high puts the bar at 0,0,320,22 and
// the client at y 22 with height 218. A hidden or absent bar leaves the client at full size.
void TCustomForm::layoutFrame() {
    QWidget* frame = Widget();
    if (!frame || !clientHost_) return;
    int w = frame->width(), h = frame->height();
    int mb = 0;
    if (menuBar_ && !menuBar_->isHidden()) {
        mb = menuBar_->sizeHint().height();
        menuBar_->setGeometry(0, 0, w, mb);
    }
    clientHost_->AsWidget()->setGeometry(0, mb, w, std::max(0, h - mb));
}

void TCustomForm::BoundsChanged() {
    QWidget* outer = outerWidget();
    // Bounds set while the window is not up are the normal ones it shows with.
    if (!outer || !outer->isVisible()) restoreNormal_ = normalSet_ = false;
    if (outer) {
        outer->setGeometry(Left(), Top(), std::max(0, Width()), std::max(0, Height()));
        // The frame fills the sub-window's contents rectangle, inside its title bar and border.
        if (subWindow_) Widget()->setGeometry(subWindow_->contentsRect());
    }
    layoutFrame();
    ClientBoundsChanged();
}

void TCustomForm::ConstrainedResize(int& width, int& height) {
    TScrollingWinControl::ConstrainedResize(width, height);
    // The cap applies only to top-level, non-MDI forms with a positive width.
    if (Parent() || formStyle_ == fsMDIChild || width <= 0) return;
    // The product is computed in long long so it cannot overflow int. The height is cut to
    // MaxPicturePixels / width by integer division, so the area stays within the limit.
    if (static_cast<long long>(width) * height > MaxPicturePixels)
        height = static_cast<int>(MaxPicturePixels / width);
}

// Reads the geometry back after the window system or Qt has changed it, and keeps the normal
// bounds across maximize and minimize.
void TCustomForm::takeOuterGeometry() {
    QWidget* outer = outerWidget();
    if (!outer) return;
    if (outer->isVisible()) {
        if (outer->isMaximized() || outer->isMinimized()) {
            // Maximized or minimized by the window system: the bounds it had are the normal ones.
            if (!restoreNormal_) {
                // A sub-window's normal geometry is not used: the invalid rectangle makes the
                // current bounds the normal ones.
                QRect n = subWindow_ ? QRect() : outer->normalGeometry();
                normalBounds_ = n.isValid() ? TRect(n.x(), n.y(), n.x() + n.width(), n.y() + n.height()) : BoundsRect();
                restoreNormal_ = true;
            }
        } else if (restoreNormal_) {
            // Restored: the window system brought its own normal bounds back; normal bounds set
            // meanwhile replace them.
            restoreNormal_ = false;
            if (normalSet_) {
                normalSet_ = false;
                const TRect& r = normalBounds_;
                // The window is moved only if it differs from the stored rectangle, which avoids a
                // second move event.
                if (outer->geometry() != QRect(r.Left, r.Top, r.Width(), r.Height()))
                    outer->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
            }
        }
    }
    if (subWindow_) {
        Widget()->setGeometry(subWindow_->contentsRect());
        const bool minimised = subWindow_->isVisible() && subWindow_->isMinimized();
        // minimisedSeen_ holds the previous state, so the front window is chosen only on the
        // change into minimized, not on every later event.
        if (minimised && !minimisedSeen_) frontAfterMinimised();
        minimisedSeen_ = minimised;
    }
    layoutFrame();
    QRect g = outer->geometry();
    // The form's bounds take the outer window's geometry; for an MDI child that is the
    // sub-window's place in the area.
    BoundsFromWidget(g.x(), g.y(), g.width(), g.height());
    ClientBoundsChanged();
}

void TCustomForm::frontAfterMinimised() {
    QMdiArea* area = subWindow_ ? subWindow_->mdiArea() : nullptr;
    if (!area || !Screen) return;
    // The area keeps one sub-window maximised at a time and leaves the rest at their normal bounds:
    // the one a minimised screen uncovers would lie over the others until shown again. It comes to
    // the front in the state its form asked for (once the minimising is through).
    const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
    // Reverse stacking order starts at the top, so the first visible, unminimized other sub-window
    // is the one the minimizing uncovers.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        QMdiSubWindow* sw = *it;
        if (sw == subWindow_ || !sw->isVisible() || sw->isMinimized()) continue;
        for (int i = 0; i < Screen->CustomFormCount(); ++i) {
            TCustomForm* f = Screen->CustomForms(i);
            if (f->subWindow_ != sw) continue;
            QPointer<QMdiSubWindow> front(sw);
            const bool maximised = f->windowState_ == wsMaximized;
            // The zero-delay timer waits for the minimizing to finish. The QPointer skips the work
            // if that sub-window is deleted or minimized meanwhile.
            QTimer::singleShot(0, area, [front, area, maximised] {
                if (!front || front->isMinimized()) return;
                if (maximised) front->showMaximized();
                area->setActiveSubWindow(front);
            });
            return;
        }
        // Only the topmost candidate is considered; when no form owns it, nothing is brought
        // forward.
        return;
    }
}

void TCustomForm::ControlsAligned(const TRect& remaining) {
    // The MDI area fills what the aligned controls leave of the client area.
    if (mdiArea_)
        mdiArea_->setGeometry(remaining.Left, remaining.Top, std::max(0, remaining.Width()),
                              std::max(0, remaining.Height()));
}

void TCustomForm::TextChanged() {
    QString t = QString::fromStdString(Caption().str());
    if (QWidget* w = Widget()) w->setWindowTitle(t);
    // An MDI child's title bar belongs to the sub-window, so it gets the caption too.
    if (subWindow_) subWindow_->setWindowTitle(t);
}

void TCustomForm::applyWindowFlags() {
    if (subWindow_) {
        applySubWindowFlags(subWindow_, borderStyle_, borderIcons_);
        return;
    }
    QWidget* frame = Widget();
    // A form with a parent control is a panel and gets no window flags.
    if (!frame || Parent()) return;
    bool wasVisible = frame->isVisible();
    Qt::WindowFlags f;
    switch (borderStyle_) {
    case bsNone: f = Qt::Window | Qt::FramelessWindowHint; break;
    case bsDialog: f = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    case bsToolWindow:
    case bsSizeToolWin: f = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    default:
        f = Qt::Window | Qt::WindowTitleHint;
        if (borderIcons_ & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (borderIcons_ & biMinimize) f |= Qt::WindowMinimizeButtonHint;
        if (borderIcons_ & biMaximize) f |= Qt::WindowMaximizeButtonHint;
        break;
    }
    // Stay-on-top is added whatever the border style.
    if (formStyle_ == fsStayOnTop) f |= Qt::WindowStaysOnTopHint;
    frame->setWindowFlags(f);
    if (wasVisible) frame->show();
}

void TCustomForm::SetFormStyle(TFormStyle s) {
    if (s == formStyle_) return;
    // A form leaving MDI-child style first gives its frame back from the area.
    if (formStyle_ == fsMDIChild) detachFromArea();
    formStyle_ = s;
    // The MDI area is created only once, the first time the form becomes an MDI frame.
    if (s == fsMDIForm && !mdiArea_) {
        mdiArea_ = new QMdiArea(ClientWidget());
        MarkForeign(mdiArea_);
        // lower puts the area under the client's other children, so aligned controls such as
        // toolbars are drawn over it. ControlsAligned then fits it to the remaining space.
        mdiArea_->lower();
        mdiArea_->show();
        QObject::connect(mdiArea_, &QMdiArea::subWindowActivated, [this](QMdiSubWindow* w) { mdiActivated(w); });
        Realign();
    }
    if (s == fsMDIChild) {
        TCustomForm* mf = Application->MainForm();
        // Throws when the main form is missing, is not an MDI frame, has no area, or is this form
        // itself.
        if (!mf || mf->formStyle_ != fsMDIForm || !mf->mdiArea_ || mf == this)
            throw EInvalidOperation("Невозможно создать форму. Нет активных MDI-форм");
        QWidget* frame = Widget();
        frame->hide();
        auto* sw = new QMdiSubWindow();
        // With delete-on-close off, the sub-window survives a close; the watcher stops the Close
        // event anyway and asks the form.
        sw->setAttribute(Qt::WA_DeleteOnClose, false);
        sw->setWidget(frame);
        mf->mdiArea_->addSubWindow(sw);
        sw->setWindowTitle(QString::fromStdString(Caption().str()));
        subWindow_ = sw;
        applySubWindowFlags(sw, borderStyle_, borderIcons_);
        delete watcher_;
        watcher_ = new SubWindowWatcher(this, [this] { takeOuterGeometry(); });
        sw->installEventFilter(watcher_);
        // The sub-window stays hidden until showWindow, so it appears only after the form is
        // created and placed.
        sw->hide();
        // MDI children are shown from creation on.
        TControl::SetVisible(true);
        BoundsChanged();
        // A style set on a form that is already created shows the child at once; during
        // construction AfterConstruction does it.
        if (!constructing_ && created_) showWindow();
    } else {
        applyWindowFlags();
    }
}

void TCustomForm::mdiActivated(QMdiSubWindow* w) {
    // The activated sub-window is mapped back to its form through Screen's list; a null window or
    // an unknown one gives no active child.
    TCustomForm* child = nullptr;
    if (Screen && w) {
        for (int i = 0; i < Screen->CustomFormCount(); ++i)
            if (Screen->CustomForms(i)->subWindow_ == w) child = Screen->CustomForms(i);
    }
    if (child == activeChild_) return;
    TCustomForm* old = activeChild_;
    activeChild_ = child;
    // The old child gets Deactivate only if it is still alive. Each handler runs under SafeCall,
    // so a throwing handler does not stop the other.
    if (old && IsLiveControl(old)) SafeCall(old, [old] { old->Deactivate(); });
    if (child) SafeCall(child, [child] { child->Activate(); });
}

void TCustomForm::SetBorderStyle(TBorderStyle b) {
    if (b == borderStyle_) return;
    borderStyle_ = b;
    applyWindowFlags();
}

void TCustomForm::SetBorderIcons(TBorderIcons b) {
    if (b == borderIcons_) return;
    borderIcons_ = b;
    applyWindowFlags();
}

void TCustomForm::SetPosition(TPosition p) {
    position_ = p;
    // Clearing placed_ makes the next showing place the form again under the new position.
    placed_ = false;
}

// A visible window reports its real state, so a maximize by the user shows here; a hidden form
// reports the state stored for its next showing.
TWindowState TCustomForm::WindowState() const {
    QWidget* outer = outerWidget();
    if (outer && outer->isVisible()) {
        if (outer->isMinimized()) return wsMinimized;
        if (outer->isMaximized()) return wsMaximized;
        return wsNormal;
    }
    return windowState_;
}

TRect TCustomForm::NormalBounds() const {
    // Normal bounds differ from the current bounds only while a visible window is maximized or
    // minimized with stored normal bounds.
    if (restoreNormal_ && WindowState() != wsNormal) return normalBounds_;
    return BoundsRect();
}

void TCustomForm::SetNormalBounds(const TRect& r) {
    QWidget* outer = outerWidget();
    // While maximized or minimized the rectangle is only stored; takeOuterGeometry applies it when
    // the window is restored. Otherwise it becomes the bounds at once.
    if (outer && outer->isVisible() && WindowState() != wsNormal) {
        normalBounds_ = r;
        restoreNormal_ = true;
        normalSet_ = true;
        return;
    }
    SetBounds(r.Left, r.Top, r.Width(), r.Height());
}

void TCustomForm::GetChildren(TGetChildProc proc, TComponent* root) {
    if (root == this) {
        const int n = ComponentCount();
        // When the form is the root, its non-control components are listed first, then the
        // children from the base class.
        for (int i = 0; i < n; ++i)
            if (!dynamic_cast<TControl*>(Components(i))) proc(Components(i));
    }
    TScrollingWinControl::GetChildren(proc, root);
}

void TCustomForm::SetWindowState(TWindowState s) {
    windowState_ = s;
    QWidget* outer = outerWidget();
    // A hidden form only keeps the state; showWindow applies it on the next showing.
    if (!outer || !Visible() || !outer->isVisible()) return;
    // The normal bounds are saved only when leaving the normal state, so going from maximized to
    // minimized keeps the bounds from before the maximize.
    if (s != wsNormal && !outer->isMaximized() && !outer->isMinimized()) {
        normalBounds_ = BoundsRect();
        restoreNormal_ = true;
    }
    switch (s) {
    case wsMaximized: outer->showMaximized(); break;
    case wsMinimized: outer->showMinimized(); break;
    default: outer->showNormal(); break;
    }
    takeOuterGeometry();
}

void TCustomForm::SetMenu(TMainMenu* m) {
    if (m == menu_) return;
    if (menu_) {
        // The old menu is detached and its free notification removed, so its later destruction no
        // longer reaches this form.
        menu_->RemoveFreeNotification(this);
        menu_->DetachForm(this);
    }
    menu_ = m;
    delete menuBar_;
    menuBar_ = nullptr;
    if (m) {
        // FreeNotification makes Notification clear menu_ and delete the bar when the menu is
        // destroyed first.
        m->FreeNotification(this);
        menuBar_ = new QMenuBar(Widget());
        MarkForeign(menuBar_);
        // A non-native bar stays inside the frame, where layoutFrame can measure it and place it
        // above the client.
        menuBar_->setNativeMenuBar(false);
        m->AttachForm(this, menuBar_);
        menuBar_->show();
    }
    layoutFrame();
    ClientBoundsChanged();
}

void TCustomForm::Notification(TComponent* component, TOperation operation) {
    TScrollingWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == menu_) {
        menu_ = nullptr;
        delete menuBar_;
        menuBar_ = nullptr;
        layoutFrame();
        ClientBoundsChanged();
    }
    // Every removed component is dropped from the action lists and from the active and focused
    // control pointers, so none of them is left dangling.
    actionLists_.erase(std::remove(actionLists_.begin(), actionLists_.end(), component), actionLists_.end());
    if (component == activeControl_) activeControl_ = nullptr;
    if (component == focusedControl_) focusedControl_ = nullptr;
}

void TCustomForm::SetAlphaBlend(bool b) {
    alphaBlend_ = b;
    // Example: value 128 gives an opacity of about 0.502; switching blending off restores full
    // opacity.
    if (QWidget* w = outerWidget()) w->setWindowOpacity(b ? alphaBlendValue_ / 255.0 : 1.0);
}

void TCustomForm::SetAlphaBlendValue(int v) {
    // Values are clamped: 300 becomes 255 and -5 becomes 0.
    alphaBlendValue_ = std::clamp(v, 0, 255);
    if (alphaBlend_)
        if (QWidget* w = outerWidget()) w->setWindowOpacity(alphaBlendValue_ / 255.0);
}

bool TCustomForm::Active() const {
    if (subWindow_) {
        QMdiArea* a = subWindow_->mdiArea();
        // An MDI child is active only when it is its area's active sub-window and the frame window
        // holding the area is itself active.
        return a && a->activeSubWindow() == subWindow_ && a->window()->isActiveWindow();
    }
    QWidget* w = Widget();
    return w && w->isActiveWindow();
}

void TCustomForm::SetActiveControl(TWinControl* c) {
    if (c == activeControl_) return;
    // Throws for a control outside this form or for the form itself; null clears the active
    // control.
    if (c && (!ContainsControl(c) || c == this))
        throw EInvalidOperation("Неверный активный элемент управления");
    activeControl_ = c;
    // On a hidden form, or for a control that cannot take focus, the control is only remembered;
    // showWindow and Activate give it the focus later.
    if (c && Visible() && c->CanFocus()) {
        if (QWidget* w = c->Widget()) w->setFocus(Qt::OtherFocusReason);
    }
}

void TCustomForm::FocusControl(TWinControl* control) {
    if (!control) return;
    // Unlike SetActiveControl, this throws when the control cannot take the focus.
    if (!control->CanFocus())
        throw EInvalidOperation("Невозможно передать фокус ввода отключенному или невидимому окну");
    activeControl_ = control;
    if (QWidget* w = control->Widget()) w->setFocus(Qt::OtherFocusReason);
}

// Focus moves as exits outward from the old control, then enters inward to the new one. Example:
// moving from an edit in panel P1 to an edit in panel P2 sends CM_EXIT to the old edit and P1,
// then CM_ENTER to P2 and the new edit.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
    if (control == focusedControl_) {
        activeControl_ = control;
        return true;
    }
    TWinControl* old = focusedControl_;
    // An old control that has already been destroyed gets no CM_EXIT.
    if (old && !IsLiveControl(old)) old = nullptr;
    // Leave the old control and its containers up to the one shared with the new control.
    try {
        // The walk stops at the first container that also holds the new control, so the shared
        // containers get neither message.
        for (TWinControl* x = old; x && x != this && !x->ContainsControl(control); x = x->Parent())
            x->Perform(CM_EXIT);
    } catch (...) {
        // Leaving was refused: the focus goes back to the old control.
        activeControl_ = old;
        if (old && old->CanFocus())
            if (QWidget* w = old->Widget()) w->setFocus(Qt::OtherFocusReason);
        throw;
    }
    // The pointers change only after every exit has succeeded.
    focusedControl_ = control;
    activeControl_ = control;
    std::vector<TWinControl*> entering;
    // The parents are collected from inner to outer and entered in reverse, outermost first.
    for (TWinControl* x = control; x && x != this && !(old && x->ContainsControl(old)); x = x->Parent())
        entering.push_back(x);
    for (auto it = entering.rbegin(); it != entering.rend(); ++it) {
        // An enter handler may destroy a control further in; entering stops there.
        if (!IsLiveControl(*it)) break;
        (*it)->Perform(CM_ENTER);
    }
    // Buttons learn which control has the focus (the default button steps back for a focused one).
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    if (Screen) Screen->OnActiveControlChange(Screen);
    return true;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
    // When a subtree is being removed, the focus falls to that subtree's parent.
    if (removing && control->ContainsControl(focusedControl_)) focusedControl_ = control->Parent();
    // Goes through SetActiveControl(nullptr), so an unchanged null needs no work.
    if (control->ContainsControl(activeControl_)) SetActiveControl(nullptr);
}

void TCustomForm::ControlRemoved(TWinControl* control) {
    // Unlike DefocusControl, both pointers are simply cleared, without calling any handler.
    if (control->ContainsControl(activeControl_)) activeControl_ = nullptr;
    if (control->ContainsControl(focusedControl_)) focusedControl_ = nullptr;
}

void TCustomForm::SelectFirst() {
    // When the first search finds nothing, a second search runs with the third argument false.
    TWinControl* c = FindNextControl(nullptr, true, true, false);
    if (!c) c = FindNextControl(nullptr, true, false, false);
    if (c) c->SetFocus();
}

void TCustomForm::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation("Невозможно передать фокус ввода отключенному или невидимому окну");
    // For a form, taking the focus means coming to the front and being activated.
    BringToFront();
}

bool TCustomForm::CanFocus() const { return Visible() && Enabled(); }

void TCustomForm::Show() {
    SetVisible(true);
    BringToFront();
}

void TCustomForm::Hide() { SetVisible(false); }

void TCustomForm::SetVisible(bool v) { TControl::SetVisible(v); }

void TCustomForm::VisibleChanged() {
    // A parented form shows and hides like any child control, but still calls OnShow and OnHide.
    if (Parent()) {
        // A form placed inside another control behaves as a panel.
        TScrollingWinControl::VisibleChanged();
        if (Visible()) DoShow();
        else DoHide();
        return;
    }
    // An MDI child shown during construction waits for AfterConstruction.
    if (constructing_ && formStyle_ == fsMDIChild) return;
    if (Visible()) showWindow();
    else hideWindow();
}

void TCustomForm::placeOnShow() {
    if (placed_ || subWindow_) return;
    placed_ = true;
    // Placement happens once per SetPosition, and never for MDI children, whose place the area
    // manages.
    TRect area = Screen ? Screen->WorkAreaRect() : TRect(0, 0, 1024, 768);
    auto centreOn = [&](const TRect& r) {
        SetBounds(r.Left + (r.Width() - Width()) / 2, r.Top + (r.Height() - Height()) / 2, Width(), Height());
    };
    switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
        // Example: on a 1920x1080 screen a 320x240 form goes to 800,420. The whole screen is used
        // here, not the work area.
        SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
        break;
    case poMainFormCenter:
        // A form is never centred on itself; without another main form it is centred on the work
        // area.
        if (TCustomForm* mf = Application->MainForm(); mf && mf != this) centreOn(mf->BoundsRect());
        else centreOn(area);
        break;
    case poOwnerFormCenter:
        if (auto* of = dynamic_cast<TCustomForm*>(Owner()); of && of != this) centreOn(of->BoundsRect());
        else centreOn(area);
        break;
    default: break;
    }
}

void TCustomForm::showWindow() {
    // OnShow runs first and may hide the form again; in that case nothing is shown.
    DoShow();
    if (!Visible()) return;
    placeOnShow();
    QWidget* outer = outerWidget();
    if (!outer) return;
    // The current bounds become the normal ones when a state other than normal is applied and none
    // are stored, or when the window is up in the normal state.
    if (windowState_ != wsNormal && (!restoreNormal_ || (outer->isVisible() && !outer->isMaximized() && !outer->isMinimized()))) {
        normalBounds_ = BoundsRect();
        restoreNormal_ = true;
    }
    switch (windowState_) {
    case wsMaximized: outer->showMaximized(); break;
    case wsMinimized: outer->showMinimized(); break;
    default: outer->show(); break;
    }
    // The sub-window's frame was hidden when it was wrapped, so it must be shown as well.
    if (subWindow_) Widget()->show();
    if (alphaBlend_) outer->setWindowOpacity(alphaBlendValue_ / 255.0);
    takeOuterGeometry();
    if (!subWindow_) {
        raiseWindow(outer);
        activate(outer);
    } else if (QMdiArea* a = subWindow_->mdiArea()) {
        a->setActiveSubWindow(subWindow_);
    }
    // The focus goes to the remembered control when it can take it; otherwise to the first control
    // in tab order.
    if (activeControl_ && activeControl_->CanFocus()) {
        if (QWidget* w = activeControl_->Widget()) w->setFocus(Qt::OtherFocusReason);
    } else {
        SelectFirst();
    }
}

void TCustomForm::hideWindow() {
    QWidget* outer = outerWidget();
    // OnHide runs only when the window was really up, so hiding a hidden form calls no handler.
    if (outer && outer->isVisible()) {
        DoHide();
        outer->hide();
    }
}

void TCustomForm::BringToFront() {
    // A parented form only changes its z-order among its siblings.
    if (Parent()) {
        TControl::BringToFront();
        return;
    }
    if (subWindow_) {
        if (QMdiArea* a = subWindow_->mdiArea()) a->setActiveSubWindow(subWindow_);
        subWindow_->raise();
        return;
    }
    if (QWidget* w = Widget()) {
        raiseWindow(w);
        activate(w);
    }
}

void TCustomForm::SetModalResult(TModalResult r) {
    modalResult_ = r;
    // The wake-up makes the modal loop's waiting processEvents return, so the new result is
    // checked without waiting for another event.
    if (modalLoop_ && r != mrNone) QAbstractEventDispatcher::instance()->wakeUp();
}

int TCustomForm::ShowModal() {
    // Throws for a visible or disabled form, for a form already modal, and for an MDI child.
    if (Visible() || !Enabled() || modal_ || formStyle_ == fsMDIChild)
        throw EInvalidOperation("Невозможно сделать видимое окно модальным");
    if (!created_) AfterConstruction();
    SetCaptureControl(nullptr);
    QWidget* frame = Widget();
    // The control that has the focus gets it back when the dialog closes.
    ModalFocusGuard focus;
    modal_ = true;
    modalResult_ = mrNone;
    Application->BeginModal();
    frame->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    modalLoop_ = &loop;
    // Restore runs on every way out, an exception included, and ends the modal state and the
    // application modality.
    struct Restore {
        TCustomForm* f;
        QWidget* frame;
        ~Restore() {
            f->modalLoop_ = nullptr;
            f->modal_ = false;
            Application->EndModal();
            frame->setWindowModality(Qt::NonModal);
        }
    } restore{this, frame};
    Show();
    if (g_modalHook) {
        TModalHook hook = g_modalHook;
        QPointer<QWidget> guard(frame);
        // The hook runs after the loop has started, with the form shown; the guard skips it when
        // the frame is gone or the modal state has ended.
        QTimer::singleShot(0, [hook, this, guard] {
            if (!guard || !modal_) return;
            SafeCall(this, [&] { hook(this); });
            // A result the hook set wakes the loop once more: the event loops the hook ran itself may
            // have taken the wake-up SetModalResult gave, and the loop would wait for an event that
            // never comes.
            if (guard && modal_ && modalResult_ != mrNone) QAbstractEventDispatcher::instance()->wakeUp();
        });
    }
    for (;;) {
        // Termination forces Cancel, so the dialog closes even when nothing else sets a result.
        if (Application->Terminated()) modalResult_ = mrCancel;
        if (modalResult_ != mrNone) {
            closeModal();
            // closeModal resets the result to mrNone when the close is refused, and the loop keeps
            // waiting. A terminating application leaves the loop even then.
            if (modalResult_ != mrNone || Application->Terminated()) break;
        }
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    TModalResult r = modalResult_;
    // The window is hidden before Visible is cleared, so OnHide runs while the form still counts
    // as visible.
    hideWindow();
    TControl::SetVisible(false);
    return r;
}

void TCustomForm::closeModal() {
    // The close action starts at hide; a refused CloseQuery leaves it at caNone, which cancels the
    // result.
    TCloseAction action = caNone;
    try {
        if (CloseQuery()) {
            action = caHide;
            DoClose(action);
        }
    } catch (...) {
        // The result is cleared before rethrowing, so the exception leaves ShowModal through
        // Restore without a result standing.
        modalResult_ = mrNone;
        throw;
    }
    if (action == caNone) modalResult_ = mrNone;
    else if (action == caFree) Release();
}

bool TCustomForm::CloseQuery() {
    if (formStyle_ == fsMDIForm && Screen) {
        // An MDI frame asks every child in its own area first; the first refusal stops the close
        // before the frame's own OnCloseQuery runs.
        for (int i = 0; i < Screen->CustomFormCount(); ++i) {
            TCustomForm* f = Screen->CustomForms(i);
            if (f->subWindow_ && mdiArea_ && f->subWindow_->mdiArea() == mdiArea_ && !f->CloseQuery()) return false;
        }
    }
    bool can = true;
    OnCloseQuery(this, can);
    return can;
}

void TCustomForm::Close() {
    if (modal_) {
        // The modal loop asks OnCloseQuery and OnClose.
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    // Closing an MDI child minimizes it when it has a minimize icon and otherwise does nothing,
    // unless OnClose chooses another action.
    if (formStyle_ == fsMDIChild) action = (borderIcons_ & biMinimize) ? caMinimize : caNone;
    DoClose(action);
    if (action == caNone) return;
    // Closing the main form with any action other than caNone ends the application, whatever that
    // action is.
    if (Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
    }
}

bool TCustomForm::IsShortCut(WORD key, TShiftState shift) {
    // The message carries the Alt flag in LParam, as a key-down message would, for OnShortCut
    // handlers.
    TMessage m(CN_KEYDOWN, key, (shift & ssAlt) ? KF_ALTDOWN_LPARAM : 0);
    bool handled = false;
    OnShortCut(m, handled);
    if (handled) return true;
    if (menu_ && menu_->IsShortCut(key, shift)) return true;
    // The first handler that accepts the key wins, in this order: OnShortCut, the menu, action
    // lists the form owns, then registered lists.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* al = dynamic_cast<TCustomActionList*>(Components(i)))
            if (al->IsShortCut(key, shift)) return true;
    for (TCustomActionList* al : actionLists_)
        if (al->IsShortCut(key, shift)) return true;
    return false;
}

void TCustomForm::AddActionList(TCustomActionList* list) {
    // Null and duplicate lists are ignored. FreeNotification makes Notification drop the list when
    // it is destroyed.
    if (list && std::find(actionLists_.begin(), actionLists_.end(), list) == actionLists_.end()) {
        actionLists_.push_back(list);
        list->FreeNotification(this);
    }
}

void TCustomForm::RemoveActionList(TCustomActionList* list) {
    actionLists_.erase(std::remove(actionLists_.begin(), actionLists_.end(), list), actionLists_.end());
}

void TCustomForm::CMDialogKey(TMessage& m) {
    // A negative key state means the key is down, so everything here is skipped while Alt is held.
    if (!(GetKeyState(VK_MENU) < 0)) {
        switch (m.WParam) {
        case VK_TAB:
            if (GetKeyState(VK_CONTROL) >= 0) {
                // Tab moves forward and Shift+Tab backward; m.Result 1 marks the key as used.
                SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
                m.Result = 1;
                return;
            }
            // Ctrl+Tab and Ctrl+Shift+Tab turn the pages of the page control the focus is in.
            if (TPageControl* pc = pageControlWithFocus(); pc && ContainsControl(pc)) {
                pc->SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
                m.Result = 1;
                return;
            }
            break;
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
            // Arrow keys move between siblings in the active control's parent. They return without
            // reaching the base handler even when no control moves.
            if (activeControl_ && activeControl_->Parent()) {
                activeControl_->Parent()->SelectNext(activeControl_, m.WParam == VK_RIGHT || m.WParam == VK_DOWN,
                                                     false);
                m.Result = 1;
            }
            return;
        default: break;
        }
    }
    TScrollingWinControl::CMDialogKey(m);
}

void TCustomForm::Dispatch(TMessage& m) {
    if (m.Msg == CM_RELEASE) {
        // The posted release from Release ends here, deleting the form from inside dispatch.
        Free();
        return;
    }
    TScrollingWinControl::Dispatch(m);
}

bool TCustomForm::WidgetEvent(QObject* target, QEvent* e, bool& result) {
    QWidget* frame = Widget();
    // Only events of the frame itself are handled here. Returning true means result holds the
    // answer; false leaves the event to the normal handling.
    if (target != frame) return false;
    switch (e->type()) {
    case QEvent::Paint:
        result = Host()->NativeEvent(e);
        return true;
    case QEvent::Close:
        // The form decides (OnCloseQuery, OnClose); the toolkit never closes the window itself, not even
        // when a handler fails: the failure is shown and the window stays, its next close asks again.
        e->ignore();
        result = true;
        SafeCall(this, [this] { Close(); });
        return true;
    case QEvent::Resize:
    case QEvent::Move:
        // Only top-level frames report their own moves; a sub-window's moves come through
        // SubWindowWatcher, and a parented form's through its parent.
        if (!subWindow_ && !Parent()) {
            result = Host()->NativeEvent(e);
            takeOuterGeometry();
            return true;
        }
        return false;
    case QEvent::WindowActivate:
        // An MDI child's activation comes from subWindowActivated through mdiActivated instead.
        if (!subWindow_) {
            result = Host()->NativeEvent(e);
            Activate();
            return true;
        }
        return false;
    case QEvent::WindowDeactivate:
        if (!subWindow_) {
            result = Host()->NativeEvent(e);
            Deactivate();
            return true;
        }
        return false;
    default: return false;
    }
}

int TCustomForm::MDIChildCount() const {
    if (!mdiArea_) return 0;
    // Counts every sub-window in the area, whether or not a form maps to it.
    return static_cast<int>(mdiArea_->subWindowList().size());
}

TCustomForm* TCustomForm::MDIChildren(int i) const {
    if (!mdiArea_ || !Screen) return nullptr;
    auto list = mdiArea_->subWindowList(QMdiArea::StackingOrder);
    if (i < 0 || i >= list.size()) return nullptr;
    // Newest on top first, as the window list of an MDI frame runs.
    QMdiSubWindow* w = list[list.size() - 1 - i];
    for (int k = 0; k < Screen->CustomFormCount(); ++k)
        if (Screen->CustomForms(k)->subWindow_ == w) return Screen->CustomForms(k);
    return nullptr;
}

TCustomForm* TCustomForm::ActiveMDIChild() const { return activeChild_; }

void TCustomForm::Cascade() {
    if (mdiArea_) mdiArea_->cascadeSubWindows();
}
void TCustomForm::Tile() {
    if (mdiArea_) mdiArea_->tileSubWindows();
}
void TCustomForm::ArrangeIcons() {}
void TCustomForm::Next() {
    if (mdiArea_) mdiArea_->activateNextSubWindow();
}
void TCustomForm::Previous() {
    if (mdiArea_) mdiArea_->activatePreviousSubWindow();
}

// ---- THintWindow ---------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
    // The hint is a popup with no frame of its own; it starts hidden until ActivateHintData.
    SetPopupWindow(true);
    // The pointer passes through a hint: one laid over the control it belongs to must not take the
    // pointer away from that control (which would put the hint away and bring it back at once).
    Widget()->setWindowFlag(Qt::WindowTransparentForInput, true);
    SetColor(clInfoBk);
    Font()->SetColor(clInfoText);
    SetVisible(false);
}

THintWindow::~THintWindow() = default;

void THintWindow::ActivateHint(TRect rect, const AnsiString& hint) { ActivateHintData(rect, hint, nullptr); }

void THintWindow::ActivateHintData(TRect rect, const AnsiString& hint, void*) {
    SetCaption(hint);
    // Keep the window on the work area.
    TRect area = WorkAreaNear(rect);
    // Each edge is checked in turn, so a hint wider than the area ends flush with its left edge.
    // Example: right edge 2000 in an area ending at 1920 moves the rectangle 80 pixels left.
    if (rect.Right > area.Right) OffsetRect(rect, area.Right - rect.Right, 0);
    if (rect.Left < area.Left) OffsetRect(rect, area.Left - rect.Left, 0);
    if (rect.Bottom > area.Bottom) OffsetRect(rect, 0, area.Bottom - rect.Bottom);
    if (rect.Top < area.Top) OffsetRect(rect, 0, area.Top - rect.Top);
    SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    // Visible is set through the base class, so no form logic runs; the widget is shown directly
    // afterwards.
    TControl::SetVisible(true);
    Invalidate();
    if (QWidget* w = Widget()) w->show();
}

TRect THintWindow::CalcHintRect(int maxWidth, const AnsiString& hint, void*) {
    // A 1x1 bitmap gives a canvas with the hint's font for measuring only.
    TBitmap scratch(1, 1);
    scratch.Canvas()->Font()->Assign(Font());
    // A width of zero or less means 300. DT_CALCRECT grows the rectangle downward to the wrapped
    // text's height.
    TRect r(0, 0, maxWidth > 0 ? maxWidth : 300, 0);
    DrawText(scratch.Canvas(), hint, -1, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // The padding leaves room for the border and the text inset that Paint uses.
    r.Right += 6;
    r.Bottom += 2;
    return r;
}

void THintWindow::ReleaseHandle() {
    // Despite the name, the window is only hidden and kept for the next hint.
    TControl::SetVisible(false);
    if (QWidget* w = Widget()) w->hide();
}

bool THintWindow::IsShowing() const {
    QWidget* w = Widget();
    return w && w->isVisible();
}

void THintWindow::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(Color());
    c->Pen()->SetColor(clBlack);
    c->Rectangle(r);
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    // The text sits 2 pixels in from the sides and 1 from the top and bottom, inside the black
    // border, with a clear brush so the fill shows through.
    TRect t(r.Left + 2, r.Top + 1, r.Right - 2, r.Bottom - 1);
    DrawText(c, Caption(), -1, t, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

// ---- Translucent windows -------------------------------------------------------------------------

bool WindowsCanFade() {
    // Only an X11 session can report a compositor here; every other platform answers false.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    // A compositing manager owns the selection _NET_WM_CM_S<n> of the screen n it composites.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // Example: DISPLAY ":0.1" gives screen 1; ":0" gives 0, because a dot must come after the last
    // colon to count.
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':')) screen = display.mid(dot + 1).toInt();
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t selection = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    // Replies from xcb are freed with free, by the library's own rule.
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool composited = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return composited;
}

// Remembers the focused widget when the guard is built; the pointer becomes null if that widget is
// deleted.
plantmon::gui::ModalFocusGuard::ModalFocusGuard() : focused_(QApplication::focusWidget()) {}

plantmon::gui::ModalFocusGuard::~ModalFocusGuard() {
    QWidget* w = focused_.data();
    // Focus is restored only to a widget that still exists, is visible and is enabled; its window
    // is activated first.
    if (!w || !w->isVisible() || !w->isEnabled()) return;
    activate(w->window());
    w->setFocus(Qt::ActiveWindowFocusReason);
}

// ---- TApplication --------------------------------------------------------------------------------

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

// Forms still owned by the application are destroyed, each with its OnDestroy.
TApplication::~TApplication() { destroyForms(); }

void TApplication::Initialize() {
    if (!QCoreApplication::instance()) {
        // argc and argv are static because QApplication keeps references to them for its whole
        // life.
        static int argc = 1;
        static char name[] = "plantmon";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    // Work other threads hand over runs from the event loop, as a posted message would.
    SetMainThreadPoster([](TMainThreadWork work) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app, [work = std::move(work)] { SafeCall(nullptr, work); }, Qt::QueuedConnection);
    });
    installTranslations();
    // The program has no icon of its own: its windows and MDI sub-windows show a blank one rather
    // than the toolkit's logo, which is what a window without an icon falls back to.
    if (QApplication::windowIcon().isNull()) {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        QApplication::setWindowIcon(QIcon(blank));
    }
    EnsureRouter();
}

void TApplication::installTranslations() {
    // The dialogs the toolkit draws itself (print, page set-up, preview, files, colours, fonts, the
    // standard buttons) speak the program's language, whatever language the station's desktop has.
    static bool installed = false;
    // The static flag installs the translations once per process, even though every form's
    // constructor calls Initialize.
    if (installed) return;
    installed = true;
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The translator is parented to the application; it is deleted if no translation file loads.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(russian, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void TApplication::FormCreated(TCustomForm* form) {
    // The first form registered becomes the main form.
    if (!mainForm_) mainForm_ = form;
}

void TApplication::FormDestroyed(TCustomForm* form) {
    if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::destroyForms() {
    // Owned components are freed from the newest down. Each form gets OnDestroy first, and each
    // component leaves the list before it is deleted.
    while (ComponentCount() > 0) {
        TComponent* c = Components(ComponentCount() - 1);
        if (auto* f = dynamic_cast<TCustomForm*>(c)) f->BeforeDestruction();
        RemoveComponent(c);
        delete c;
    }
    hintWindow_ = nullptr;
}

void TApplication::Run() {
    Initialize();
    if (!mainForm_) return;
    running_ = true;
    // A Terminate before Run skips the loop, and the forms are destroyed at once.
    if (!terminated_) {
        // The main form is shown under SafeCall, so a failing OnShow is reported and the loop
        // still runs.
        if (!mainForm_->Visible()) SafeCall(mainForm_, [this] { mainForm_->Show(); });
        QEventLoop loop;
        loop_ = &loop;
        if (!terminated_) loop.exec();
        loop_ = nullptr;
    }
    running_ = false;
    destroyForms();
}

void TApplication::Terminate() {
    terminated_ = true;
    // Exits the main loop and wakes the dispatcher, so a waiting modal loop also sees Terminated
    // and cancels.
    if (loop_) loop_->exit(0);
    if (QCoreApplication::instance())
        if (auto* d = QAbstractEventDispatcher::instance()) d->wakeUp();
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void TApplication::HandleException(TObject* sender) {
    // Only works inside a catch block; with no current exception it does nothing.
    std::exception_ptr ep = std::current_exception();
    if (!ep) return;
    AnsiString text;
    try {
        std::rethrow_exception(ep);
    } catch (const EAbort&) {
        // Silent by design.
        return;
    } catch (Exception& e) {
        if (OnException) OnException(sender, &e);
        else ShowException(e);
        return;
    } catch (const std::bad_alloc&) {
        text = "Программе не хватило памяти";
    } catch (const std::exception& e) {
        // A fault of the program's own: the operator reads that in Russian, and the library's words
        // (English) follow for whoever looks into it.
        text = "Внутренняя ошибка программы: " + AnsiString(e.what());
    } catch (...) {
        text = "Неизвестная ошибка программы";
    }
    // Any other kind of exception is wrapped in an Exception with a Russian text, so OnException
    // always receives an Exception.
    Exception ex(text);
    if (OnException) OnException(sender, &ex);
    else ShowException(ex);
}

void TApplication::ShowException(const Exception& e) {
    AnsiString msg = e.Message();
    // A period is added only when the last byte, read unsigned, sorts above '.'. Example: "Disk
    // full" becomes "Disk full." while "Done!" and "(x)" stay as they are.
    if (!msg.IsEmpty() && static_cast<unsigned char>(msg.LastChar()) > '.') msg += ".";
    MessageBox(msg, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags) {
    return ::MessageBox(nullptr, text, caption, flags);
}

AnsiString TApplication::ExeName() const {
    char buf[4096];
    // readlink does not end the path with a zero byte, so the length it returns builds the string;
    // one byte is kept spare.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) return AnsiString();
    return AnsiString(buf, static_cast<std::size_t>(n));
}

bool TApplication::Active() const { return QApplication::activeWindow() != nullptr; }

void TApplication::BringToFront() {
    if (mainForm_) mainForm_->BringToFront();
}

void TApplication::Minimize() {
    if (mainForm_ && mainForm_->Widget()) mainForm_->Widget()->showMinimized();
}

void TApplication::Restore() {
    if (mainForm_ && mainForm_->Widget()) mainForm_->Widget()->showNormal();
}

void TApplication::SetHint(const AnsiString& h) {
    // An unchanged hint notifies no one.
    if (h == hint_) return;
    hint_ = h;
    // An OnHint handler replaces the listeners entirely.
    if (OnHint) {
        OnHint(this);
        return;
    }
    // The listeners are copied, so one may add or remove listeners while the loop runs.
    auto listeners = hintListeners_;
    for (auto& [key, fn] : listeners) fn(h);
}

void TApplication::AddHintListener(const void* key, std::function<void(const AnsiString&)> listener) {
    // One listener per key: adding again under the same key replaces the old one.
    RemoveHintListener(key);
    hintListeners_.emplace_back(key, std::move(listener));
}

void TApplication::RemoveHintListener(const void* key) {
    hintListeners_.erase(std::remove_if(hintListeners_.begin(), hintListeners_.end(),
                                        [key](auto& p) { return p.first == key; }),
                         hintListeners_.end());
}

void TApplication::SetHintWindowClass(std::function<THintWindow*(TComponent*)> factory) {
    hintFactory_ = std::move(factory);
    // A window built by the old factory is deleted, so the next hint builds one with the new
    // factory; a window of a hint's own class is kept.
    if (hintWindow_ && !hintWindowOwnClass_) {
        delete hintWindow_;
        hintWindow_ = nullptr;
    }
}

struct TApplication::HintTiming {
    // The control the pointer is over, once its pause has started (nullptr: none).
    TControl* control = nullptr;
    // The pointer's last screen position.
    TPoint screenPos;
    // Where the pointer may move without a new hint (control's client coordinates).
    TRect cursorRect;
    // A hint of this control showed since the pointer came: the next one follows the short pause.
    bool active = false;
    // Ends the pause (and re-asks after ReshowTimeout).
    std::unique_ptr<QTimer> pause;
    // Ends a shown hint after its HideTimeout.
    std::unique_ptr<QTimer> hide;
};

TApplication::HintTiming& TApplication::hintTiming() {
    // Built on first use, together with both timers and their connections.
    if (!hintTiming_) {
        hintTiming_ = std::make_unique<HintTiming>();
        HintTiming& t = *hintTiming_;
        t.pause = std::make_unique<QTimer>();
        t.pause->setSingleShot(true);
        QObject::connect(t.pause.get(), &QTimer::timeout, [this] { hintPauseEnded(); });
        t.hide = std::make_unique<QTimer>();
        t.hide->setSingleShot(true);
        QObject::connect(t.hide.get(), &QTimer::timeout, [this] { hideHintWindow(); });
    }
    return *hintTiming_;
}

void TApplication::HintMouseMessage(TControl* control, TPoint clientPos) {
    // Moves over the hint window itself are ignored, so a hint does not react to the pointer
    // passing over it.
    if (!control || dynamic_cast<THintWindow*>(control)) return;
    HintTiming& t = hintTiming();
    t.screenPos = control->ClientToScreen(clientPos);
    // Hints off globally or for this control, or a point outside the client area, cancel any pause
    // or hint.
    if (!showHint_ || !control->ShowHint() || !PtInRect(control->ClientRect(), clientPos)) {
        CancelHint();
        return;
    }
    // Moves inside the area the last hint named restart nothing.
    if (control == t.control && PtInRect(t.cursorRect, clientPos)) return;
    bool wasActive = control == t.control && t.active;
    // Example: after a hint of this control has shown, the next one waits hintShortPause_, not
    // hintPause_.
    int pause = wasActive ? hintShortPause_ : hintPause_;
    // The control may change the pause through the pointer passed in LParam.
    SafeCall(control, [&] { control->Perform(CM_HINTSHOWPAUSE, wasActive ? 1 : 0, reinterpret_cast<LPARAM>(&pause)); });
    hideHintWindow();
    t.pause->stop();
    // The handler may destroy the control, so it is checked before it is remembered.
    if (!IsLiveControl(control)) {
        CancelHint();
        return;
    }
    t.control = control;
    t.active = wasActive;
    // The pause runs while the pointer rests: until a hint says where it applies, every move
    // starts it again (and lets the control choose the pause for the new place).
    t.cursorRect = TRect();
    // A pause of zero or less shows the hint at once.
    if (pause <= 0) hintPauseEnded();
    else t.pause->start(pause);
}

void TApplication::hintPauseEnded() {
    HintTiming& t = hintTiming();
    t.pause->stop();
    // A control destroyed during the pause cancels the hint.
    if (!t.control || !IsLiveControl(t.control)) {
        CancelHint();
        return;
    }
    ActivateHint(t.control, t.screenPos);
}

void TApplication::ActivateHint(TControl* control, TPoint screenPos) {
    HintTiming& t = hintTiming();
    if (!control || !showHint_ || !control->ShowHint()) {
        CancelHint();
        return;
    }
    // A different control loses the short pause.
    if (control != t.control) t.active = false;
    t.control = control;
    t.screenPos = screenPos;
    THintInfo info;
    info.HintControl = control;
    info.HintStr = GetShortHint(control->Hint());
    info.CursorPos = control->ScreenToClient(screenPos);
    info.CursorRect = control->ClientRect();
    // The hint goes 20 pixels below the pointer, at most 300 pixels wide, unless CM_HINTSHOW
    // changes the info.
    info.HintPos = TPoint(screenPos.x, screenPos.y + 20);  // below the pointer
    info.HintMaxWidth = 300;
    info.HintColor = hintColor_;
    info.HideTimeout = hintHidePause_;
    LRESULT refused = 0;
    // A nonzero answer from the control refuses the hint; the control may also edit every field of
    // info.
    SafeCall(control, [&] { refused = control->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)); });
    if (!IsLiveControl(control)) {
        CancelHint();
        return;
    }
    // Later moves inside this rectangle do not restart the pause.
    t.cursorRect = info.CursorRect;
    if (refused != 0 || info.HintStr.IsEmpty()) {
        hideHintWindow();
        return;
    }
    ActivateHint(info);
    // active is set only when a window really shows, so a hint refused by OnShowHint keeps the
    // long pause.
    t.active = hintWindow_ && hintWindow_->IsShowing();
    // A reshow timeout restarts the pause timer, so hintPauseEnded asks the control again while
    // the pointer rests.
    if (info.ReshowTimeout > 0) t.pause->start(info.ReshowTimeout);
}

void TApplication::ActivateHint(THintInfo& info) {
    AnsiString str = info.HintStr;
    bool canShow = true;
    // OnShowHint may change the text and the info, or forbid the hint.
    OnShowHint(str, canShow, info);
    if (!canShow || str.IsEmpty()) {
        hideHintWindow();
        return;
    }
    // A hint of its own class gets a window of that class; every other hint the application's.
    bool ownClass = static_cast<bool>(info.HintWindowClass);
    // The window is replaced when the hint switches between its own class and the application's,
    // or between two own classes of different types.
    if (hintWindow_ && (ownClass != hintWindowOwnClass_ ||
                        (ownClass && typeid(*hintWindow_) != *info.HintWindowClass.Type))) {
        delete hintWindow_;
        hintWindow_ = nullptr;
    }
    if (!hintWindow_) {
        if (ownClass) hintWindow_ = info.HintWindowClass.Create(this);
        else hintWindow_ = hintFactory_ ? hintFactory_(this) : new THintWindow(this);
        hintWindowOwnClass_ = ownClass;
    }
    hintWindow_->SetColor(info.HintColor);
    // The size is measured at the origin, then moved to HintPos.
    TRect r = hintWindow_->CalcHintRect(info.HintMaxWidth, str, info.HintData);
    OffsetRect(r, info.HintPos.x, info.HintPos.y);
    hintWindow_->ActivateHintData(r, str, info.HintData);
    HintTiming& t = hintTiming();
    t.hide->stop();
    // Any earlier hide timer is stopped first; a timeout of zero or less leaves the hint up.
    if (info.HideTimeout > 0) t.hide->start(info.HideTimeout);
}

void TApplication::hideHintWindow() {
    // Stopping the hide timer keeps it from hiding a later hint.
    if (hintTiming_) hintTiming_->hide->stop();
    if (hintWindow_) hintWindow_->ReleaseHandle();
}

void TApplication::CancelHint() {
    hideHintWindow();
    if (!hintTiming_) return;
    hintTiming_->pause->stop();
    // Clearing the control and active makes the next hint wait the full pause.
    hintTiming_->control = nullptr;
    hintTiming_->active = false;
}

bool TApplication::IsShortCut(WORD key, TShiftState shift) {
    TMessage m(CN_KEYDOWN, key, (shift & ssAlt) ? KF_ALTDOWN_LPARAM : 0);
    bool handled = false;
    OnShortCut(m, handled);
    if (handled) return true;
    // The main form's own check also covers its menu and action lists.
    return mainForm_ && mainForm_->IsShortCut(key, shift);
}

// ---- TScreen -------------------------------------------------------------------------------------

TScreen::TScreen(TComponent* owner)
    : TComponent(owner), hintFont_(std::make_unique<TFont>()), menuFont_(std::make_unique<TFont>()),
      iconFont_(std::make_unique<TFont>()) {}

TScreen::~TScreen() = default;

namespace {
// A form is found by its name from anywhere ("Form.Component" references of the component stream).
const int formsFoundByName = RegisterFindGlobalComponentProc([](const AnsiString& name) -> TComponent* {
    if (!Screen || name.IsEmpty()) return nullptr;
    for (int i = 0; i < Screen->CustomFormCount(); ++i)
        if (SameText(Screen->CustomForms(i)->Name(), name)) return Screen->CustomForms(i);
    return nullptr;
});
}  // namespace

int TScreen::Width() const {
    QScreen* s = QCoreApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    // Without an application or a primary screen, the size falls back to 1024x768.
    return s ? s->geometry().width() : 1024;
}

int TScreen::Height() const {
    QScreen* s = QCoreApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    return s ? s->geometry().height() : 768;
}

void TScreen::SetCursor(TCursor c) {
    if (c == cursor_) return;
    if (QCoreApplication::instance()) {
        // The previous override is removed before the new one is pushed, so this keeps at most one
        // cursor on Qt's override stack; crDefault pushes none.
        if (cursor_ != crDefault) QGuiApplication::restoreOverrideCursor();
        if (c != crDefault) QGuiApplication::setOverrideCursor(ToQtCursor(c));
    }
    cursor_ = c;
}

TWinControl* TScreen::ActiveControl() const {
    if (!QCoreApplication::instance()) return nullptr;
    // The focused widget is mapped back to its control; no focus, or no application, gives null.
    return WinControlOf(QApplication::focusWidget());
}

TCustomForm* TScreen::ActiveForm() const {
    // The focused control's form wins; otherwise the active window, if it belongs to a form.
    if (TWinControl* c = ActiveControl())
        if (TCustomForm* f = GetParentForm(c)) return f;
    if (!QCoreApplication::instance()) return nullptr;
    QWidget* w = QApplication::activeWindow();
    return w ? dynamic_cast<TCustomForm*>(ControlOf(w)) : nullptr;
}

int TScreen::FormCount() const {
    int n = 0;
    // Only TForm instances count here, while CustomFormCount counts every form, so indexes of
    // Forms and CustomForms can differ.
    for (TCustomForm* f : forms_)
        if (dynamic_cast<TForm*>(f)) ++n;
    return n;
}

TForm* TScreen::Forms(int i) const {
    int n = 0;
    for (TCustomForm* f : forms_) {
        if (auto* tf = dynamic_cast<TForm*>(f)) {
            if (n == i) return tf;
            ++n;
        }
    }
    // Reaching the end means i was past the last TForm, or negative.
    throw EListError("Индекс списка вне диапазона (" + std::to_string(i) + ")");
}

TCustomForm* TScreen::CustomForms(int i) const {
    if (i < 0 || i >= CustomFormCount()) throw EListError("Индекс списка вне диапазона (" + std::to_string(i) + ")");
    return forms_[static_cast<std::size_t>(i)];
}

TRect TScreen::DesktopRect() const { return TRect(0, 0, Width(), Height()); }

TRect TScreen::WorkAreaRect() const {
    if (!QCoreApplication::instance()) return DesktopRect();
    // With no application yet, the work area is the whole desktop.
    return PrimaryWorkArea();
}

void TScreen::AddForm(TCustomForm* f) { forms_.push_back(f); }

// Removes every entry for the form, duplicates included.
void TScreen::RemoveForm(TCustomForm* f) { forms_.erase(std::remove(forms_.begin(), forms_.end(), f), forms_.end()); }
