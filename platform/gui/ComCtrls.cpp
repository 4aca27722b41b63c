/*
 * Implements the common controls: tab pages inside a page control, a tool bar with its buttons, a
 * status bar with panels, a date/time picker, an up-down spinner and a progress bar. Some are
 * built on Qt widgets and others paint themselves. The page control wraps a QTabWidget and keeps
 * its own page order (pages_) and active page (active_); its updating_ flag mutes the tab widget's
 * change signal while code moves tabs itself. The tool bar lays its children out again in
 * ArrangeButtons whenever a setting or child changes, and each button paints itself from the bar's
 * image lists and flags. Status panels reach their bar through the panel collection, which
 * repaints it unless an update is open. The picker maps TDateTime day numbers to UTC wall-clock
 * QDateTime values, and the up-down writes its position into an associated control's text and
 * reads it back.
 */
#include "gui/ComCtrls.h"

#include "gui/ActnList.h"
#include "gui/Forms.h"
#include "gui/QtControlsInternal.h"
#include "gui/QtGraphicsInternal.h"

#include <QDateTimeEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace plantmon::gui;

namespace {
// Converts an AnsiString to QString through its std::string, with QString::fromStdString reading
// the bytes as UTF-8.
QString qs(const AnsiString& s) { return QString::fromStdString(s.str()); }
}  // namespace

// ---- TTabSheet -----------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) {
    // A sheet holds child controls, takes the button-face colour from its parent, and starts
    // hidden; only the active page is shown, by SetActivePage.
    SetControlStyle(ControlStyle() | csAcceptsControls);
    SetColor(clBtnFace);
    SetParentColor(true);
    SetVisible(false);
}

TTabSheet::~TTabSheet() {
    // Leaving the page control goes through the parent change, so the page control's
    // ControlRemoving drops it from pages_ and from the tab widget before the sheet is gone.
    Destroying_();
    SetPageControl(nullptr);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    // Joining or leaving happens only by reparenting; the page control's ControlInserted and
    // ControlRemoving then update pages_ and the tabs.
    if (pc == pageControl_) return;
    SetParent(pc);
}

int TTabSheet::PageIndex() const {
    // Position in the page control's full page list, hidden tabs included; -1 when the sheet is
    // not in one.
    if (!pageControl_) return -1;
    auto& v = pageControl_->pages_;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TTabSheet::SetPageIndex(int i) {
    if (!pageControl_) return;
    TPageControl* pc = pageControl_;
    TTabSheet* active = pc->active_;
    // Moves the tab without letting the tab widget's currentChanged reach the user handlers, then
    // puts the previously active page back as current, since removing and re-inserting the tab can
    // change the current index.
    pc->updating_ = true;
    pc->tabs_->removeTab(pc->tabs_->indexOf(Widget()));
    auto& v = pc->pages_;
    v.erase(std::find(v.begin(), v.end(), this));
    // The clamp is taken after this sheet is erased, so an index past the end puts the sheet last,
    // e.g. 9 with three other pages gives position 3.
    i = std::clamp(i, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + i, this);
    pc->tabs_->insertTab(i, Widget(), qs(Caption()));
    pc->syncTab(this);
    if (active) pc->tabs_->setCurrentWidget(active->Widget());
    pc->updating_ = false;
}

int TTabSheet::TabIndex() const {
    // Counts only visible tabs before this one, so with pages A (hidden), B, C the sheet C has tab
    // index 1 while its page index is 2; a hidden sheet has none.
    if (!pageControl_ || !tabVisible_) return -1;
    int n = 0;
    for (TTabSheet* p : pageControl_->pages_) {
        if (p == this) return n;
        if (p->tabVisible_) ++n;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool b) {
    tabVisible_ = b;
    if (pageControl_) pageControl_->syncTab(this);
}

void TTabSheet::SetImageIndex(int i) {
    imageIndex_ = i;
    if (pageControl_) pageControl_->syncTab(this);
}

void TTabSheet::TextChanged() {
    if (pageControl_) pageControl_->syncTab(this);
}

void TTabSheet::BoundsChanged() {
    // Inside a page control the page control places its pages.
    if (pageControl_) {
        // The page control's tab widget sets the page's geometry, so only the client area is
        // updated and nothing is pushed back to the widget.
        ClientBoundsChanged();
        return;
    }
    TCustomControl::BoundsChanged();
}

bool TTabSheet::WidgetEvent(QObject* target, QEvent* e, bool&) {
    // The tab widget moves and sizes the page's widget itself; each move or resize is copied back
    // into the control's bounds in the page control's own coordinates, because the page widget's
    // parent is a container inside the tab widget, not the page control widget.
    if (target == Widget() && pageControl_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) {
        QRect g = Widget()->geometry();
        QPoint tl = Widget()->parentWidget() ? Widget()->parentWidget()->mapTo(pageControl_->Widget(), g.topLeft())
                                             : g.topLeft();
        BoundsFromWidget(tl.x(), tl.y(), g.width(), g.height());
    }
    // Returns false so the event still reaches Qt.
    return false;
}

void TTabSheet::DoShow() { OnShow(this); }
void TTabSheet::DoHide() { OnHide(this); }

// ---- TPageControl --------------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
    // The tab bar's events are filtered by the host widget, so mouse presses on tabs arrive in
    // WidgetEvent, where OnChanging may refuse them.
    auto* w = new HostWidget<QTabWidget>(this);
    tabs_ = w;
    AttachHost(w);
    w->setFocusPolicy(Qt::StrongFocus);
    w->tabBar()->installEventFilter(w);
    QObject::connect(w, &QTabWidget::currentChanged, [this](int i) { currentChanged(i); });
    SetTabStop(true);
    // Default size of a new page control.
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl() {
    Destroying_();
    // Signals are cut first so currentChanged cannot run on a page control that is being torn
    // down.
    QObject::disconnect(tabs_, nullptr, nullptr, nullptr);
    tabs_->tabBar()->removeEventFilter(tabs_);
    // The pages go with the page control: take them out of the tab widget first.
    for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
}

TTabSheet* TPageControl::Pages(int i) const {
    // Throws EListError with the bad index for anything outside 0..PageCount()-1.
    if (i < 0 || i >= PageCount()) throw EListError("Индекс списка вне диапазона (" + std::to_string(i) + ")");
    return pages_[static_cast<std::size_t>(i)];
}

void TPageControl::ControlInserted(TControl* c) {
    // Only TTabSheet children become pages; other children stay ordinary child controls.
    if (auto* p = dynamic_cast<TTabSheet*>(c)) insertPage(p);
}

void TPageControl::ControlRemoving(TControl* c) {
    if (auto* p = dynamic_cast<TTabSheet*>(c)) removePage(p);
}

void TPageControl::insertPage(TTabSheet* page) {
    // A new page is appended at the end of the order and added as the last tab, then shown inside
    // the tab widget and given its caption, visibility and icon.
    page->pageControl_ = this;
    pages_.push_back(page);
    updating_ = true;
    tabs_->addTab(page->Widget(), qs(page->Caption()));
    page->Widget()->setVisible(true);
    syncTab(page);
    updating_ = false;
    // The first page added becomes the active page; later ones leave the active page current.
    if (!active_) SetActivePage(page);
    else tabs_->setCurrentWidget(active_->Widget());
}

void TPageControl::removePage(TTabSheet* page) {
    // The tab is removed with updating_ set so the tab widget's own choice of a new current tab
    // raises no events.
    updating_ = true;
    tabs_->removeTab(tabs_->indexOf(page->Widget()));
    updating_ = false;
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    page->pageControl_ = nullptr;
    if (active_ == page) {
        active_ = nullptr;
        // When the active page goes, the first page with a visible tab becomes active
        // (FindNextPage with no current page starts from index 0 going forward); with none left
        // the page control has no active page.
        TTabSheet* next = FindNextPage(nullptr, true, true);
        if (next) SetActivePage(next);
    }
}

void TPageControl::syncTab(TTabSheet* page) {
    // Pages not yet in the tab widget are skipped.
    int i = tabs_->indexOf(page->Widget());
    if (i < 0) return;
    tabs_->setTabText(i, qs(page->Caption()));
    tabs_->setTabVisible(i, page->TabVisible());
    // An icon is shown only for an index inside the image list; otherwise any old icon is cleared.
    if (images_ && page->ImageIndex() >= 0 && page->ImageIndex() < images_->Count())
        tabs_->setTabIcon(i, ImageListIcon(*images_, page->ImageIndex()));
    else tabs_->setTabIcon(i, QIcon());
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A page belonging to another page control is ignored; nullptr is allowed and clears the
    // active page.
    if (page && page->pageControl_ != this) return;
    if (page == active_) return;
    TTabSheet* old = active_;
    active_ = page;
    // The current tab is set under updating_, so currentChanged does not come back into this
    // method.
    updating_ = true;
    if (page) tabs_->setCurrentWidget(page->Widget());
    updating_ = false;
    // The old page is hidden only if it is still a live control, e.g. not while it is being
    // destroyed; the qualified calls use TControl's SetVisible.
    if (old && IsLiveControl(old)) {
        old->TControl::SetVisible(false);
        old->DoHide();
    }
    if (page) {
        page->TControl::SetVisible(true);
        page->DoShow();
    }
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

// An index out of range passes nullptr, which clears the active page and hides the old one.
void TPageControl::SetActivePageIndex(int i) { SetActivePage(i >= 0 && i < PageCount() ? pages_[static_cast<std::size_t>(i)] : nullptr); }

int TPageControl::TabIndex() const { return active_ ? active_->TabIndex() : -1; }

void TPageControl::SetTabIndex(int i) {
    // Walks pages in order, counting only visible tabs, and activates the i-th of those; an index
    // with no matching visible tab changes nothing.
    int n = 0;
    for (TTabSheet* p : pages_) {
        if (!p->TabVisible()) continue;
        if (n == i) {
            SetActivePage(p);
            return;
        }
        ++n;
    }
}

void TPageControl::currentChanged(int index) {
    // Programmatic tab changes set updating_; only changes made in the tab widget itself go on to
    // set the active page and raise OnChange.
    if (updating_) return;
    // The user chose a tab (OnChanging already allowed it).
    QWidget* w = tabs_->widget(index);
    // An index of -1 finds no widget and gives a null page, which clears the active page unless
    // none is active.
    TTabSheet* page = nullptr;
    for (TTabSheet* p : pages_)
        if (p->Widget() == w) page = p;
    if (page == active_) return;
    // The handlers run through SafeCall, keeping exceptions from them out of the Qt signal.
    SafeCall(this, [&] {
        SetActivePage(page);
        OnChange(this);
    });
}

bool TPageControl::WidgetEvent(QObject* target, QEvent* e, bool& result) {
    // A press on another tab asks OnChanging first; a refusal keeps the page.
    if (target == tabs_->tabBar() && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        int i = tabs_->tabBar()->tabAt(me->position().toPoint());
        // A press on the current tab or on empty bar space asks nothing.
        if (i >= 0 && i != tabs_->currentIndex()) {
            bool allow = true;
            OnChanging(this, allow);
            if (!allow) {
                // Marking the event handled and returning true keeps the press from the tab bar,
                // so the tab does not change.
                result = true;
                return true;
            }
        }
    }
    return false;
}

void TPageControl::SetTabPosition(TTabPosition p) {
    tabPosition_ = p;
    // tpTop and any other value map to North.
    tabs_->setTabPosition(p == tpBottom ? QTabWidget::South : p == tpLeft ? QTabWidget::West
                                           : p == tpRight               ? QTabWidget::East
                                                                        : QTabWidget::North);
}

void TPageControl::SetStyle(TTabStyle s) {
    style_ = s;
    // tsTabs keeps the normal tab look; every other style uses Qt's document mode.
    tabs_->setDocumentMode(s != tsTabs);
}

void TPageControl::SetImages(TCustomImageList* l) {
    // The free notification moves from the old image list to the new one, so Notification can
    // clear images_ if the list is destroyed; every tab's icon is then refreshed.
    if (images_) images_->RemoveFreeNotification(this);
    images_ = l;
    if (l) l->FreeNotification(this);
    for (TTabSheet* p : pages_) syncTab(p);
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == images_) images_ = nullptr;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const {
    // Cycles through pages_ from current, wrapping at either end and trying each page at most
    // once; with checkTabVisible set, pages with hidden tabs are skipped.
    int n = PageCount();
    if (n == 0) return nullptr;
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (pages_[static_cast<std::size_t>(i)] == current) start = i;
    // When current is not in the list, the start is set just before the first page in the
    // direction of travel: with 3 pages, forward starts at 2 so the first step gives 0, and
    // backward starts at 0 so it gives 2.
    if (start < 0) start = goForward ? n - 1 : 0;
    int i = start;
    for (int k = 0; k < n; ++k) {
        i = goForward ? (i + 1) % n : (i - 1 + n) % n;
        TTabSheet* p = pages_[static_cast<std::size_t>(i)];
        if (!checkTabVisible || p->TabVisible()) return p;
    }
    // Reached only when every page's tab is hidden and checkTabVisible is set.
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
    TTabSheet* p = FindNextPage(active_, goForward, checkTabVisible);
    // Nothing happens when there is no other page to go to; otherwise OnChanging can veto the
    // change before OnChange is raised.
    if (!p || p == active_) return;
    bool allow = true;
    OnChanging(this, allow);
    if (!allow) return;
    SetActivePage(p);
    OnChange(this);
}

TRect TPageControl::DisplayRect() const {
    // The active page's bounds, which the tab widget has set; without an active page, the whole
    // client area.
    if (active_) return active_->BoundsRect();
    return ClientRect();
}

void TPageControl::AlignControls(TControl* control, TRect& rect) {
    // Pages are placed by the tab widget; other children align as usual.
    TWinControl::AlignControls(control, rect);
}

// ---- TToolButton ---------------------------------------------------------------------------------

TToolButton::TToolButton(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 23, 22); }

// Null when the button's parent is not a tool bar.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

// The bar sizes and places the button as it is inserted (its caption and image counted); no plain
// button size is set here afterwards, which would undo that for the last button added.
void TToolButton::SetParent(TWinControl* parent) { TGraphicControl::SetParent(parent); }

void TToolButton::SetStyle(TToolButtonStyle s) {
    if (s == style_) return;
    style_ = s;
    // Separators and dividers get a fixed width of 8, and the bar lays out again because a style
    // change changes the button's width.
    if (s == tbsSeparator || s == tbsDivider) SetWidth(8);
    if (TToolBar* tb = ToolBar()) tb->ArrangeButtons();
    Invalidate();
}

void TToolButton::SetImageIndex(int i) {
    if (i == imageIndex_) return;
    imageIndex_ = i;
    Invalidate();
}

void TToolButton::SetDown(bool b) {
    if (b == down_) return;
    down_ = b;
    // A grouped check button lets the others of its group go up.
    if (b && grouped_ && style_ == tbsCheck) {
        if (TWinControl* p = Parent()) {
            int me = Index();
            // Walks from one neighbour outward in the parent's control order, stopping at the
            // first control that is not a grouped check button, so the group is the unbroken run
            // of such buttons around this one.
            auto groupOf = [&](int from, int step) {
                for (int i = from; i >= 0 && i < p->ControlCount(); i += step) {
                    auto* t = dynamic_cast<TToolButton*>(p->Controls(i));
                    if (!t || !t->grouped_ || t->style_ != tbsCheck) break;
                    if (t->down_) {
                        t->down_ = false;
                        t->Invalidate();
                    }
                }
            };
            // Position of this button among all of the parent's controls, which is the order the
            // group walk uses.
            int idx = -1;
            for (int i = 0; i < p->ControlCount(); ++i)
                if (p->Controls(i) == this) idx = i;
            (void)me;
            groupOf(idx - 1, -1);
            groupOf(idx + 1, 1);
        }
    }
    Invalidate();
}

void TToolButton::SetIndeterminate(bool b) {
    indeterminate_ = b;
    Invalidate();
}

void TToolButton::SetMarked(bool b) {
    marked_ = b;
    Invalidate();
}

void TToolButton::SetWrap(bool b) {
    wrap_ = b;
    if (TToolBar* tb = ToolBar()) tb->ArrangeButtons();
}

void TToolButton::SetDropdownMenu(TPopupMenu* m) {
    if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
    dropdownMenu_ = m;
    if (m) m->FreeNotification(this);
}

void TToolButton::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == dropdownMenu_) dropdownMenu_ = nullptr;
}

int TToolButton::Index() const {
    TToolBar* tb = ToolBar();
    if (!tb) return -1;
    for (int i = 0; i < tb->ButtonCount(); ++i)
        if (tb->Buttons(i) == this) return i;
    return -1;
}

void TToolButton::Click() {
    // A check button goes up on click only when ungrouped or when its group may be all up; a
    // grouped button that must stay down ignores the click, and one that is up goes down.
    if (style_ == tbsCheck) {
        if (down_ && (!grouped_ || allowAllUp_)) SetDown(false);
        else if (!down_) SetDown(true);
    }
    // The base Click then runs for every style.
    TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Separators, dividers and disabled buttons never show a pressed look.
    if (button == mbLeft && Enabled() && style_ != tbsSeparator && style_ != tbsDivider) {
        pressed_ = true;
        Invalidate();
        // The arrow part of a drop-down button opens its menu.
        if (style_ == tbsDropDown && dropdownMenu_ && x >= Width() - 12) {
            // The menu opens below the button, at the screen point of its bottom-left corner.
            TPoint p = ClientToScreen(TPoint(0, Height()));
            dropdownMenu_->SetPopupComponent(this);
            dropdownMenu_->Popup(p.x, p.y);
            pressed_ = false;
            // After the menu, the pressed look and the csClicked state are cleared.
            SetControlState(ControlState() & ~csClicked);
            Invalidate();
        }
    }
    TGraphicControl::MouseDown(button, shift, x, y);
}

void TToolButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    pressed_ = false;
    Invalidate();
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TToolButton::CMMouseEnter(TMessage& m) {
    hot_ = true;
    Invalidate();
    TGraphicControl::CMMouseEnter(m);
}

void TToolButton::CMMouseLeave(TMessage& m) {
    hot_ = false;
    Invalidate();
    TGraphicControl::CMMouseLeave(m);
}

void TToolButton::ActionChange(TBasicAction* sender, bool checkDefaults) {
    TGraphicControl::ActionChange(sender, checkDefaults);
    if (auto* a = dynamic_cast<TCustomAction*>(sender)) {
        // Image index and checked state are copied from the action straight into the fields,
        // bypassing SetDown, so a grouped check button does not release its group here.
        imageIndex_ = a->ImageIndex();
        down_ = a->Checked();
        Invalidate();
    }
}

void TToolButton::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    TToolBar* tb = ToolBar();
    // A separator paints nothing; a divider draws an etched line down its middle, 2 pixels wide.
    if (style_ == tbsSeparator) return;
    if (style_ == tbsDivider) {
        TRect line(r.Width() / 2 - 1, 0, r.Width() / 2 + 1, r.Height());
        DrawEdge(c, line, EDGE_ETCHED, BF_LEFT);
        return;
    }
    bool flat = tb && tb->Flat();
    // Sunken means held down, or pressed while the csClicked state is still set.
    bool sunken = down_ || (pressed_ && (ControlState() & csClicked));
    if (sunken) {
        TRect e = r;
        DrawEdge(c, e, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    } else if (!flat || (hot_ && Enabled())) {
        TRect e = r;
        DrawEdge(c, e, flat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
    }
    int dropW = style_ == tbsDropDown ? 12 : 0;
    TCustomImageList* il = nullptr;
    if (tb) {
        il = tb->Images();
        // The disabled image list wins for a disabled button and the hot list for a hovered one;
        // otherwise the bar's Images are used.
        if (!Enabled() && tb->DisabledImages()) il = tb->DisabledImages();
        else if (hot_ && tb->HotImages()) il = tb->HotImages();
    }
    bool captions = tb && tb->ShowCaptions();
    // Sunken content moves one pixel down and right.
    int off = sunken ? 1 : 0;
    int textH = 0;
    AnsiString caption = StripHotkey(Caption());
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsClear);
    // An empty caption is measured as "0" so captioned buttons keep one line of text height.
    if (captions) textH = c->TextHeight(caption.IsEmpty() ? AnsiString("0") : caption);
    int areaW = r.Width() - dropW;
    if (il && imageIndex_ >= 0 && imageIndex_ < il->Count()) {
        // The image is centred in the width left of the drop-down arrow.
        int x = (areaW - il->Width()) / 2 + off;
        // With captions under the image, image and text are centred as one block: height 38, image
        // 16 and text 13 give y = (38 - 16 - 13 - 2) / 2 = 3, and the text starts at 3 + 16 + 1 =
        // 20.
        int y = captions && !(tb && tb->List()) ? (r.Height() - il->Height() - textH - 2) / 2 + off
                                                : (r.Height() - il->Height()) / 2 + off;
        // The last argument asks for the enabled look when the button is enabled or a disabled
        // image list supplies the picture.
        il->Draw(c, x, y, imageIndex_, Enabled() || (tb && tb->DisabledImages()));
        if (captions) {
            TRect t(0, y + il->Height() + 1 + off, areaW, r.Height());
            DrawText(c, caption, -1, t, DT_CENTER | DT_TOP | DT_SINGLELINE);
        }
    } else if (captions || !caption.IsEmpty()) {
        TRect t(off, off, areaW + off, r.Height() + off);
        if (!Enabled()) c->Font()->SetColor(clGrayText);
        DrawText(c, caption, -1, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (dropW) {
        TRect a(r.Right - dropW, r.Top, r.Right, r.Bottom);
        c->Pen()->SetColor(clBtnText);
        c->Brush()->SetColor(clBtnText);
        c->Brush()->SetStyle(bsSolid);
        // A small filled triangle pointing down, centred in the 12-pixel arrow strip.
        int cx = (a.Left + a.Right) / 2, cy = (a.Top + a.Bottom) / 2;
        c->Polygon({TPoint(cx - 3, cy - 1), TPoint(cx + 3, cy - 1), TPoint(cx, cy + 2)});
    }
}

// ---- TToolBar ------------------------------------------------------------------------------------

TToolBar::TToolBar(TComponent* owner) : TCustomControl(owner), imageLink_(std::make_unique<TChangeLink>()) {
    // The change link makes every child repaint when the registered image list changes.
    imageLink_->OnChange = TNotifyEvent(this, &TToolBar::imagesChanged);
    SetControlStyle(ControlStyle() | csAcceptsControls);
    SetColor(clBtnFace);
    SetBounds(0, 0, 150, 29);
    SetAlign(alTop);
}

TToolBar::~TToolBar() {
    Destroying_();
    // The change link is unregistered so the image list does not call back into a destroyed bar.
    if (images_) images_->UnRegisterChanges(imageLink_.get());
}

void TToolBar::imagesChanged(TObject*) {
    // Repaints every child, buttons and other controls, so they pick up new images or flags.
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TToolBar::SetButtonWidth(int w) {
    buttonWidth_ = w;
    ArrangeButtons();
}

void TToolBar::SetButtonHeight(int h) {
    buttonHeight_ = h;
    ArrangeButtons();
}

void TToolBar::SetImages(TCustomImageList* l) {
    // The old list loses both the change link and the free notification, and the new list gets
    // both before everything is repainted and laid out again.
    if (images_) {
        images_->UnRegisterChanges(imageLink_.get());
        images_->RemoveFreeNotification(this);
    }
    images_ = l;
    if (l) {
        l->RegisterChanges(imageLink_.get());
        l->FreeNotification(this);
    }
    imagesChanged(nullptr);
    ArrangeButtons();
}

void TToolBar::SetDisabledImages(TCustomImageList* l) {
    if (disabledImages_) disabledImages_->RemoveFreeNotification(this);
    disabledImages_ = l;
    if (l) l->FreeNotification(this);
}

void TToolBar::SetHotImages(TCustomImageList* l) {
    if (hotImages_) hotImages_->RemoveFreeNotification(this);
    hotImages_ = l;
    if (l) l->FreeNotification(this);
}

void TToolBar::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    // Each image list slot is cleared when its component is destroyed.
    if (operation != opRemove) return;
    if (component == images_) images_ = nullptr;
    if (component == disabledImages_) disabledImages_ = nullptr;
    if (component == hotImages_) hotImages_ = nullptr;
}

void TToolBar::SetShowCaptions(bool b) {
    showCaptions_ = b;
    imagesChanged(nullptr);
    ArrangeButtons();
}

void TToolBar::SetFlat(bool b) {
    flat_ = b;
    imagesChanged(nullptr);
}

void TToolBar::SetList(bool b) {
    list_ = b;
    imagesChanged(nullptr);
    ArrangeButtons();
}

void TToolBar::SetIndent(int i) {
    indent_ = i;
    ArrangeButtons();
}

void TToolBar::SetWrapable(bool b) {
    wrapable_ = b;
    ArrangeButtons();
}

void TToolBar::SetAutoSize(bool b) {
    autoSize_ = b;
    ArrangeButtons();
}

int TToolBar::ButtonCount() const {
    // Counts only TToolButton children; other controls on the bar are ignored.
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (dynamic_cast<TToolButton*>(Controls(i))) ++n;
    return n;
}

TToolButton* TToolBar::Buttons(int i) const {
    // The index counts only tool buttons, so with children [edit, button, button] Buttons(0) is
    // the second child; an index out of range throws EListError.
    int n = 0;
    for (int k = 0; k < ControlCount(); ++k)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(k))) {
            if (n == i) return b;
            ++n;
        }
    throw EListError("Индекс списка вне диапазона (" + std::to_string(i) + ")");
}

namespace {
// Room around the picture and the text, as the buttons paint them (a raised edge, a gap of 1
// between image and text).
constexpr int kCaptionPadX = 6, kCaptionPadY = 4;

TSize captionSize(const TToolButton* b) {
    const AnsiString caption = StripHotkey(b->Caption());
    // Text extent on one line; an empty caption is measured as "0", as in TToolButton::Paint.
    const TRect r = CalcTextRect(b->Font(), caption.IsEmpty() ? AnsiString("0") : caption, TRect(), DT_SINGLELINE);
    return TSize(r.Width(), r.Height());
}

// The size a button takes: ButtonWidth x ButtonHeight, grown with captions shown so that its caption
// fits whole under the image (beside it in a list tool bar); all buttons are as high as the highest.
TSize buttonSize(const TToolBar& bar, const TToolButton* button) {
    // Without captions, every button is exactly ButtonWidth x ButtonHeight.
    TSize size(bar.ButtonWidth(), bar.ButtonHeight());
    if (!bar.ShowCaptions()) return size;
    int textH = 0;
    for (int i = 0; i < bar.ControlCount(); ++i) {
        auto* b = dynamic_cast<TToolButton*>(bar.Controls(i));
        // The text height is the tallest caption among all buttons, separators and dividers
        // excluded, so all captioned buttons share one height.
        if (b && b->Style() != tbsSeparator && b->Style() != tbsDivider) textH = std::max(textH, captionSize(b).cy);
    }
    const int textW = button ? captionSize(button).cx : 0;
    const TCustomImageList* images = bar.Images();
    const int imageW = images ? images->Width() : 0, imageH = images ? images->Height() : 0;
    // Example with 16x16 images, ButtonWidth 23, ButtonHeight 22, caption 30x13: list bar gives cx
    // = max(23, 16 + 6 + 30 + 12) = 64 and cy = max(22, 16 + 8) = 24; a bar with text under the
    // image gives cx = max(23, 30 + 12) = 42 and cy = max(22, 16 + 1 + 13 + 8) = 38.
    if (bar.List()) {
        size.cx = std::max(size.cx, imageW + (imageW ? kCaptionPadX : 0) + textW + 2 * kCaptionPadX);
        size.cy = std::max(size.cy, std::max(imageH, textH) + 2 * kCaptionPadY);
    } else {
        size.cx = std::max(size.cx, std::max(imageW, textW) + 2 * kCaptionPadX);
        size.cy = std::max(size.cy, imageH + (imageH ? 1 : 0) + textH + 2 * kCaptionPadY);
    }
    return size;
}
}  // namespace

void TToolBar::ControlInserted(TControl* c) {
    // A new button first gets the plain button size; ArrangeButtons then widens it to its caption
    // and puts it in place.
    if (auto* b = dynamic_cast<TToolButton*>(c); b && b->Style() != tbsSeparator && b->Style() != tbsDivider)
        b->SetBounds(b->Left(), b->Top(), buttonWidth_, buttonHeight_);
    ArrangeButtons();
}

void TToolBar::ControlRemoving(TControl*) {}

void TToolBar::AlignControls(TControl* control, TRect& rect) {
    // After normal alignment of aligned children, the unaligned ones are laid out as buttons.
    TCustomControl::AlignControls(control, rect);
    ArrangeButtons();
}

void TToolBar::ArrangeButtons() {
    // Guards against re-entry, since the SetBounds and SetHeight calls below can come back here
    // through AlignControls.
    if (arranging_) return;
    arranging_ = true;
    // Buttons and controls in their order, from the left; a full row wraps when allowed.
    std::vector<TControl*> list;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        // Only visible controls without an alignment take part; aligned children are left to
        // AlignControls.
        if (c->Visible() && c->Align() == alNone) list.push_back(c);
    }
    const int buttonH = buttonSize(*this, nullptr).cy;
    int x = indent_, y = 0, rowH = buttonH;
    int width = ClientWidth();
    for (TControl* c : list) {
        auto* b = dynamic_cast<TToolButton*>(c);
        int w = c->Width();
        // Every tool button, separators included, takes the common button height; other controls
        // keep their own height and width.
        int h = b ? buttonH : c->Height();
        if (b && b->Style() != tbsSeparator && b->Style() != tbsDivider)
            w = buttonSize(*this, b).cx + (b->Style() == tbsDropDown ? 12 : 0);
        // Wraps only when something already stands in the row, so a control wider than the bar
        // gets a row to itself: with indent 0, width 100 and 23-wide buttons, the fifth would end
        // at 115 and goes to x = 0, y = button height.
        if (wrapable_ && x > indent_ && x + w > width) {
            x = indent_;
            y += rowH;
            rowH = buttonH;
        }
        c->SetBounds(x, y, w, h);
        rowH = std::max(rowH, h);
        x += w;
        // A button marked Wrap ends its row whatever the space left.
        if (b && b->Wrap()) {
            x = indent_;
            y += rowH;
            rowH = buttonH;
        }
    }
    // Auto size fits the height to the last row, but only when the bar is aligned top, bottom or
    // not at all.
    if (autoSize_ && (Align() == alTop || Align() == alBottom || Align() == alNone)) SetHeight(y + rowH);
    arranging_ = false;
}

void TToolBar::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->FillRect(ClientRect());
}

// ---- Status bar ----------------------------------------------------------------------------------

void TStatusPanel::changed() { bar_->Panels()->changed(); }
// Setting the same text again does not repaint.
void TStatusPanel::SetText(const AnsiString& t) {
    if (t == text_) return;
    text_ = t;
    changed();
}
void TStatusPanel::SetWidth(int w) {
    width_ = w;
    changed();
}
void TStatusPanel::SetAlignment(TAlignment a) {
    alignment_ = a;
    changed();
}
void TStatusPanel::SetBevel(TStatusPanelBevel b) {
    bevel_ = b;
    changed();
}
void TStatusPanel::SetStyle(TStatusPanelStyle s) {
    style_ = s;
    changed();
}
// Position in the collection, found by a linear search; -1 if the panel is no longer in it.
int TStatusPanel::Index() const { return bar_->Panels()->IndexOf(this); }

TStatusPanels::~TStatusPanels() = default;

TStatusPanel* TStatusPanels::Add() {
    // The new panel belongs to the same status bar and is owned by the collection.
    items_.push_back(std::make_unique<TStatusPanel>(bar_));
    changed();
    return items_.back().get();
}

TStatusPanel* TStatusPanels::Items(int i) const {
    if (i < 0 || i >= Count()) throw EListError("Индекс списка вне диапазона (" + std::to_string(i) + ")");
    return items_[static_cast<std::size_t>(i)].get();
}

void TStatusPanels::Delete(int i) {
    // Called for its range check only: a bad index throws EListError before anything is erased.
    Items(i);
    items_.erase(items_.begin() + i);
    changed();
}

void TStatusPanels::Clear() {
    items_.clear();
    changed();
}

int TStatusPanels::IndexOf(const TStatusPanel* p) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == p) return static_cast<int>(i);
    return -1;
}

void TStatusPanels::EndUpdate() {
    // Only the EndUpdate that closes the outermost update repaints; an EndUpdate with no open
    // update does nothing.
    if (updating_ > 0 && --updating_ == 0) changed();
}

void TStatusPanels::changed() {
    // While an update is open, changes are collected and repainted once at EndUpdate.
    if (updating_ == 0) bar_->Invalidate();
}

TStatusBar::TStatusBar(TComponent* owner) : TCustomControl(owner), panels_(std::make_unique<TStatusPanels>(this)) {
    SetColor(clBtnFace);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
}

TStatusBar::~TStatusBar() {
    // The hint listener is dropped so the Application no longer calls into a destroyed bar.
    if (Application) Application->RemoveHintListener(this);
}

void TStatusBar::SetSimplePanel(bool b) {
    simplePanel_ = b;
    Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& t) {
    simpleText_ = t;
    Invalidate();
}

void TStatusBar::SetSizeGrip(bool b) {
    sizeGrip_ = b;
    Invalidate();
}

void TStatusBar::SetAutoHint(bool b) {
    autoHint_ = b;
    // Any earlier listener is removed first, so toggling AutoHint never installs two.
    Application->RemoveHintListener(this);
    if (b) {
        Application->AddHintListener(this, [this](const AnsiString& h) {
            // Hints go to the simple text in simple mode or with no panels, otherwise into the
            // first panel.
            if (simplePanel_ || panels_->Count() == 0) SetSimpleText(h);
            else panels_->Items(0)->SetText(h);
        });
    }
}

TRect TStatusBar::PanelRect(int i) const {
    int x = 0;
    for (int k = 0; k < panels_->Count(); ++k) {
        int w = panels_->Items(k)->Width();
        // The last panel runs to the right edge.
        if (k == panels_->Count() - 1) w = std::max(w, ClientWidth() - x);
        if (k == i) return TRect(x, 2, x + w - 2, ClientHeight());
        x += w;
    }
    // An index past the last panel gives an empty rectangle.
    return TRect();
}

void TStatusBar::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ClientRect());
    c->Font()->Assign(Font());
    auto text = [&](TRect r, const AnsiString& s, TAlignment a) {
        c->Brush()->SetStyle(bsClear);
        // Text is kept 2 pixels from each side and drawn on one line with no hotkey prefix
        // processing.
        InflateRect(r, -2, 0);
        unsigned f = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        f |= a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
        DrawText(c, s, -1, r, f);
    };
    // Simple mode, or no panels, draws only the simple text across the whole bar.
    if (simplePanel_ || panels_->Count() == 0) {
        TRect r(0, 2, ClientWidth(), ClientHeight());
        text(r, simpleText_, taLeftJustify);
        return;
    }
    for (int i = 0; i < panels_->Count(); ++i) {
        TStatusPanel* p = panels_->Items(i);
        TRect r = PanelRect(i);
        if (p->Bevel() != pbNone) {
            TRect e = r;
            DrawEdge(c, e, p->Bevel() == pbLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
        TRect inner = r;
        InflateRect(inner, -1, -1);
        // Owner-drawn panels get the area inside the bevel in OnDrawPanel; the others draw their
        // text with their alignment.
        if (p->Style() == psOwnerDraw) OnDrawPanel(this, p, inner);
        else text(inner, p->Text(), p->Alignment());
    }
}

// ---- TDateTimePicker -----------------------------------------------------------------------------

namespace {
// Day zero of TDateTime: whole days count from this date and the fraction is the time of day.
const QDate kEpoch(1899, 12, 30);

// A TDateTime is the wall clock's date and time, bound to no zone. The picker keeps it so too (in UTC,
// which has no summer time): in the station's own zone a time the clocks skip when they go forward
// (02:30 on the last Sunday of March where summer time is kept, or wherever a zone moved its clocks) is
// no moment at all, and the edit would refuse it and go on showing what it showed before, another
// date included.
QDateTime wallClock(const QDate& date, const QTime& time) { return QDateTime(date, time, QTimeZone::utc()); }

QDateTime toQt(TDateTime dt) {
    // Whole days are floored, so a negative value keeps a positive fraction: -0.25 becomes 18:00
    // on 1899-12-29.
    double days = std::floor(dt);
    double frac = dt - days;
    auto ms = static_cast<qint64>(std::llround(frac * 86400000.0));
    // Rounding to milliseconds can reach a whole day, e.g. 1.9999999999 gives 86400000 ms, which
    // is carried into the next day at 00:00.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += 1;
    }
    return wallClock(kEpoch.addDays(static_cast<qint64>(days)), QTime(0, 0).addMSecs(static_cast<int>(ms)));
}

TDateTime fromQt(const QDateTime& q) {
    // The inverse of toQt, at millisecond resolution.
    double days = static_cast<double>(kEpoch.daysTo(q.date()));
    double frac = q.time().msecsSinceStartOfDay() / 86400000.0;
    return days + frac;
}
}  // namespace

AnsiString DateFormatToQt(const AnsiString& format) {
    // Rewrites a TFormatSettings date/time pattern as a Qt display format, e.g. "dd.mm.yyyy hh:nn"
    // becomes "dd.MM.yyyy HH:mm" and "hh:mm:ss" becomes "HH:mm:ss".
    const std::string& s = format.str();
    std::string out;
    bool afterHour = false;
    for (std::size_t i = 0; i < s.size();) {
        char ch = s[i];
        char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::size_t n = 1;
        // Runs are gathered case-insensitively only for the format letters d, m, y, h, n, s and z;
        // any other character is handled one at a time.
        while (i + n < s.size() && std::tolower(static_cast<unsigned char>(s[i + n])) == lc &&
               (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 'n' || lc == 's' || lc == 'z'))
            ++n;
        switch (lc) {
        case 'd': out += std::string(std::min<std::size_t>(n, 4), 'd'); break;
        case 'm':
            // "mm" right after an hour means minutes, as the runtime reads it.
            if (afterHour && n <= 2) out += std::string(n, 'm');
            else out += std::string(std::min<std::size_t>(n, 4), 'M');
            break;
        // Years come out as two or four digits only: "y" and "yy" give "yy", three or more give
        // "yyyy".
        case 'y': out += n <= 2 ? "yy" : "yyyy"; break;
        // Hours always become 24-hour "H" codes, at most two.
        case 'h': out += std::string(std::min<std::size_t>(n, 2), 'H'); break;
        case 'n': out += std::string(std::min<std::size_t>(n, 2), 'm'); break;
        case 's': out += std::string(std::min<std::size_t>(n, 2), 's'); break;
        case 'z': out += "zzz"; break;
        case '\'':
        case '"': {
            // A quoted literal is copied inside single quotes; when the closing quote is missing
            // the rest of the string is taken and the step runs past the end, ending the loop.
            std::size_t end = s.find(ch, i + 1);
            if (end == std::string::npos) end = s.size();
            out.push_back('\'');
            out.append(s, i + 1, end - i - 1);
            out.push_back('\'');
            n = end - i + 1;
            break;
        }
        default:
            // Other letters are quoted so Qt shows them as text, not as its own format codes.
            if (std::isalpha(static_cast<unsigned char>(ch))) {
                out.push_back('\'');
                out.push_back(ch);
                out.push_back('\'');
            } else {
                out.push_back(ch);
            }
            break;
        }
        // The hour flag lasts across ':', spaces and 'm' runs, so "hh mm" still reads as minutes;
        // any other token clears it.
        if (lc == 'h') afterHour = true;
        else if (lc != ':' && lc != ' ' && lc != 'm') afterHour = false;
        i += n;
    }
    return AnsiString(std::move(out));
}

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
    auto* w = new HostWidget<QDateTimeEdit>(this);
    edit_ = w;
    AttachHost(w);
    // The edit uses Russian locale names for months and days whatever the system locale.
    w->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    w->setFocusPolicy(Qt::StrongFocus);
    w->setCalendarPopup(true);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // The edit works in UTC so it matches the values built by wallClock.
    w->setTimeZone(QTimeZone(QTimeZone::UTC));
#else
    w->setTimeSpec(Qt::UTC);
#endif
    w->setMinimumDateTime(wallClock(QDate(1752, 9, 14), QTime(0, 0)));
    QObject::connect(w, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime&) {
        // Changes made by SetDateTime set updating_ and raise no OnChange; user edits raise it
        // through SafeCall.
        if (updating_) return;
        SafeCall(this, [this] { OnChange(this); });
    });
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(0, 0, 186, 21);
    // The constructor's calendar popup setting is replaced here by the rule in applyFormat.
    applyFormat();
    SetDateTime(::Now());
}

TDateTimePicker::~TDateTimePicker() {
    Destroying_();
    QObject::disconnect(edit_, nullptr, nullptr, nullptr);
}

void TDateTimePicker::applyFormat() {
    AnsiString f = format_;
    // An empty Format falls back to the format settings: the long time format for dtkTime,
    // otherwise the long or short date format depending on DateFormat.
    if (f.IsEmpty()) {
        const TFormatSettings& fs = FormatSettings();
        if (kind_ == dtkTime) f = fs.LongTimeFormat;
        else f = dateFormat_ == dfLong ? fs.LongDateFormat : fs.ShortDateFormat;
    }
    edit_->setDisplayFormat(qs(DateFormatToQt(f)));
    // The calendar popup is used only for a date picker in combo-box mode.
    edit_->setCalendarPopup(kind_ == dtkDate && dateMode_ == dmComboBox);
}

void TDateTimePicker::SetKind(TDateTimeKind k) {
    kind_ = k;
    applyFormat();
}

TDateTime TDateTimePicker::DateTime() const { return fromQt(edit_->dateTime()); }

void TDateTimePicker::SetDateTime(TDateTime dt) {
    updating_ = true;
    edit_->setDateTime(toQt(dt));
    updating_ = false;
}

// The whole-day part of the current value.
TDateTime TDateTimePicker::Date() const { return std::floor(DateTime()); }

// Replaces the day and keeps the current time of day.
void TDateTimePicker::SetDate(TDateTime d) { SetDateTime(std::floor(d) + Time()); }

TDateTime TDateTimePicker::Time() const {
    TDateTime dt = DateTime();
    return dt - std::floor(dt);
}

// Replaces the time of day and keeps the current date; only the fraction of t is used.
void TDateTimePicker::SetTime(TDateTime t) { SetDateTime(Date() + (t - std::floor(t))); }

void TDateTimePicker::SetDateMode(TDTDateMode m) {
    dateMode_ = m;
    applyFormat();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat f) {
    dateFormat_ = f;
    applyFormat();
}

void TDateTimePicker::SetFormat(const AnsiString& f) {
    format_ = f;
    applyFormat();
}

void TDateTimePicker::SetMinDate(TDateTime d) {
    minDate_ = d;
    // Zero leaves the edit's existing limit as it is while the field still records it.
    if (d != 0) edit_->setMinimumDateTime(toQt(d));
}

void TDateTimePicker::SetMaxDate(TDateTime d) {
    maxDate_ = d;
    if (d != 0) edit_->setMaximumDateTime(toQt(d));
}

void TDateTimePicker::ColorChanged() {
    TWinControl::ColorChanged();
    QPalette pal = edit_->palette();
    // Only the edit's Base colour follows Color, which is the field the text is typed on.
    pal.setColor(QPalette::Base, ToQColor(Color()));
    edit_->setPalette(pal);
}

// ---- TUpDown -------------------------------------------------------------------------------------

TUpDown::TUpDown(TComponent* owner) : TCustomControl(owner) {
    SetColor(clBtnFace);
    SetBounds(0, 0, 17, 25);
    // The repeat timer is created without a Qt parent, so the destructor disposes of it.
    repeat_ = new QTimer();
    QObject::connect(repeat_, &QTimer::timeout, [this] {
        // The first repeat comes 400 ms after the press, set in MouseDown; each later one every
        // 100 ms.
        repeat_->setInterval(100);
        // Part 0 is the up or right button and steps to btNext; part 1 steps to btPrev.
        if (pressedPart_ >= 0) SafeCall(this, [this] { Step(pressedPart_ == 0 ? btNext : btPrev); });
    });
}

TUpDown::~TUpDown() {
    Destroying_();
    // The timer is stopped and disconnected before deleteLater so its timeout can no longer call
    // into this control.
    repeat_->stop();
    repeat_->disconnect();
    repeat_->deleteLater();
    if (associate_) associate_->RemoveFreeNotification(this);
}

void TUpDown::SetMin(int v) {
    min_ = v;
    // Re-applying the position clamps it into the new range and updates the associated control.
    SetPosition(position_);
}

void TUpDown::SetMax(int v) {
    max_ = v;
    SetPosition(position_);
}

int TUpDown::Position() const {
    // The associated control's text is read back, so what the user typed counts.
    if (associate_) {
        // Thousand separators are removed and spaces trimmed before parsing; text that is not an
        // integer falls back to the stored position, and a number is clamped into the range.
        AnsiString t = StringReplace(associate_->Text(), FormatSettings().ThousandSeparator, "");
        int v = 0;
        if (TryStrToInt(Trim(t), v)) return std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    }
    return position_;
}

void TUpDown::SetPosition(int v) {
    // Min and max may be given in either order; the range is taken between them.
    int lo = std::min(min_, max_), hi = std::max(min_, max_);
    position_ = std::clamp(v, lo, hi);
    updateAssociate();
    Invalidate();
}

void TUpDown::SetThousands(bool b) {
    thousands_ = b;
    updateAssociate();
}

void TUpDown::SetOrientation(TUDOrientation o) {
    orientation_ = o;
    Invalidate();
}

void TUpDown::SetAlignButton(TUDAlignButton a) {
    alignButton_ = a;
    placeBesideAssociate();
}

void TUpDown::SetAssociate(TWinControl* c) {
    if (associate_) associate_->RemoveFreeNotification(this);
    associate_ = c;
    if (c) {
        c->FreeNotification(this);
        placeBesideAssociate();
        updateAssociate();
    }
}

void TUpDown::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == opRemove && component == associate_) associate_ = nullptr;
}

void TUpDown::placeBesideAssociate() {
    // Only when both share a parent: the associated control gives up the button's width on the
    // chosen side and the buttons take its top and height.
    if (!associate_ || associate_->Parent() != Parent()) return;
    // The buttons take their width from the associated control's side.
    int w = Width();
    TRect r = associate_->BoundsRect();
    if (alignButton_ == udRight) {
        associate_->SetBounds(r.Left, r.Top, r.Width() - w, r.Height());
        SetBounds(r.Right - w, r.Top, w, r.Height());
    } else {
        associate_->SetBounds(r.Left + w, r.Top, r.Width() - w, r.Height());
        SetBounds(r.Left, r.Top, w, r.Height());
    }
}

void TUpDown::updateAssociate() {
    if (!associate_) return;
    AnsiString t = IntToStr(position_);
    // Grouping applies only from 1000 up in size; 1234567 has seven digits, so a separator goes
    // before digits at positions 1 and 4, giving "1 234 567" with a space separator, and the minus
    // sign is put back in front.
    if (thousands_ && std::abs(position_) >= 1000) {
        std::string digits = IntToStr(std::abs(position_)).str();
        std::string out;
        int n = static_cast<int>(digits.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) out += FormatSettings().ThousandSeparator.str();
            out += digits[static_cast<std::size_t>(i)];
        }
        t = (position_ < 0 ? "-" : "") + AnsiString(out);
    }
    associate_->SetText(t);
}

void TUpDown::Step(TUDBtnType button) {
    // The step starts from Position(), so text typed into the associated control is taken as the
    // current value.
    int cur = Position();
    int next = cur + (button == btNext ? increment_ : -increment_);
    int lo = std::min(min_, max_), hi = std::max(min_, max_);
    // Past either end the value wraps to the other end when wrap_ is set, otherwise it stops
    // there: range 0..10, increment 3, position 9 gives 12, which becomes 0 or 10.
    if (next > hi) next = wrap_ ? lo : hi;
    if (next < lo) next = wrap_ ? hi : lo;
    bool allow = true;
    // OnChanging can refuse the step; OnClick is raised only after the new position has been
    // written.
    OnChanging(this, allow);
    if (!allow) return;
    position_ = next;
    updateAssociate();
    Invalidate();
    OnClick(this, button);
}

void TUpDown::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button != mbLeft || !Enabled()) return;
    // Vertical spinners take the top half as the first part; horizontal ones take the right half.
    bool first = orientation_ == udVertical ? y < Height() / 2 : x >= Width() / 2;
    pressedPart_ = first ? 0 : 1;
    Invalidate();
    // One step happens right away on the press; the timer repeats it while the button is held.
    Step(first ? btNext : btPrev);
    repeat_->start(400);
}

void TUpDown::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    repeat_->stop();
    pressedPart_ = -1;
    Invalidate();
    TCustomControl::MouseUp(button, shift, x, y);
}

void TUpDown::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    TRect a = r, b = r;
    unsigned ka, kb;
    if (orientation_ == udVertical) {
        // Vertical: the top half shows up and the bottom half down. Horizontal: the right half
        // shows right and the left half left. This matches the parts chosen in MouseDown.
        a.Bottom = r.Height() / 2;
        b.Top = a.Bottom;
        ka = DFCS_SCROLLUP;
        kb = DFCS_SCROLLDOWN;
    } else {
        b.Right = r.Width() / 2;
        a.Left = b.Right;
        ka = DFCS_SCROLLRIGHT;
        kb = DFCS_SCROLLLEFT;
    }
    unsigned dis = Enabled() ? 0 : DFCS_INACTIVE;
    DrawFrameControl(c, a, DFC_SCROLL, ka | dis | (pressedPart_ == 0 ? DFCS_PUSHED : 0));
    DrawFrameControl(c, b, DFC_SCROLL, kb | dis | (pressedPart_ == 1 ? DFCS_PUSHED : 0));
}

// ---- TProgressBar --------------------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    auto* w = new HostWidget<QProgressBar>(this);
    bar_ = w;
    AttachHost(w);
    // No percentage text is drawn on the bar.
    w->setTextVisible(false);
    SetBounds(0, 0, 150, 16);
    apply();
}

void TProgressBar::SetMin(int v) {
    min_ = v;
    apply();
}

void TProgressBar::SetMax(int v) {
    max_ = v;
    apply();
}

void TProgressBar::SetPosition(int v) {
    // The position is clamped into the range taken between min and max in either order.
    position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    apply();
}

void TProgressBar::StepIt() { StepBy(step_); }

void TProgressBar::StepBy(int delta) {
    // Stepping past the end starts again from the beginning, as the common control does.
    int p = position_ + delta;
    // Example with range 0..100, position 95 and a step of 10: 105 becomes 0 + 5 - 1 = 4; a step
    // below min is only clamped.
    if (p > max_) p = min_ + (p - max_) - 1;
    SetPosition(p);
}

void TProgressBar::SetOrientation(TProgressBarOrientation o) {
    orientation_ = o;
    bar_->setOrientation(o == pbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TProgressBar::apply() {
    // The range is passed to the widget in ascending order whichever way min and max are set.
    bar_->setRange(std::min(min_, max_), std::max(min_, max_));
    bar_->setValue(position_);
}
