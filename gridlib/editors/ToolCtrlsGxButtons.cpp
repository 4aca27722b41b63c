// The unit's start-up and measurements, the edit-button settings and the button control.
#include "gridlib/editors/ToolCtrlsGx.h"

#include "gui/Forms.h"
#include "gui/Menus.h"
#include "gui/WinApi.h"

#include <cmath>

// Stays zero until ToolCtrlsGxStartup sets it from the screen font's height and the vertical
// scroll bar's width.
int FlatButtonWidth = 0;
// Both check box sizes stay zero if the system check box bitmap fails to load in
// ToolCtrlsGxStartup.
int DefaultCheckBoxWidth = 0;
int DefaultCheckBoxHeight = 0;
bool UseButtonsBitmapCache = true;

namespace {
// Counts ToolCtrlsGxStartup calls not yet matched by ToolCtrlsGxShutdown: only the call that finds
// it at zero builds the cache, and only the Shutdown that brings it back to zero frees it.
int g_useCount = 0;
TButtonsBitmapCache* g_cache = nullptr;
// Set once ensureStarted has made its own Startup call, which nothing in this unit later matches
// with a Shutdown, so the count it adds keeps the cache alive while other users start and shut
// down in pairs.
bool g_keptUp = false;

// Starts the unit for the rest of the run the first time something of it needs its globals.
void ensureStarted() {
    if (g_keptUp) return;
    g_keptUp = true;
    ToolCtrlsGxStartup();
}

// Round half to even.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

PTypeInfo enumType(const char* name, std::vector<AnsiString> values) { return EnumTypeInfo(name, std::move(values)); }

// Runs once during static initialization, before any of these classes is streamed. The two
// subclasses register ShortCut again (and Visible for the visible kind) with the same values their
// constructors store.
const bool editButtonPropertiesRegistered = [] {
    // This one type info is shared by the Style property of both TEditButtonGx and TSpeedButtonGx.
    PTypeInfo styles = enumType("TEditButtonStyleGx", {"ebsDropDownGx", "ebsEllipsisGx", "ebsGlyphGx", "ebsUpDownGx",
                                                       "ebsPlusGx", "ebsMinusGx"});
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer"), boolean = EnumTypeInfo("Boolean", {"False", "True"});
    RegisterPublishedProperties(
        TEditButtonGx::StaticClass(),
        {MakeProperty<TEditButtonGx>("DropdownMenu", ClassTypeInfo(TPopupMenu::StaticClass()), &TEditButtonGx::DropdownMenu,
                                     &TEditButtonGx::SetDropdownMenu),
         MakeProperty<TEditButtonGx>("Glyph", ClassTypeInfo(TBitmap::StaticClass()), &TEditButtonGx::Glyph,
                                     &TEditButtonGx::SetGlyph),
         MakeProperty<TEditButtonGx>("Hint", TypeInfoOf(tkLString, "String"), &TEditButtonGx::Hint, &TEditButtonGx::SetHint),
         MakeProperty<TEditButtonGx>("NumGlyphs", integer, &TEditButtonGx::NumGlyphs, &TEditButtonGx::SetNumGlyphs, 1),
         MakeProperty<TEditButtonGx>("ShortCut", TypeInfoOf(tkInteger, "TShortCut"), &TEditButtonGx::ShortCut,
                                     &TEditButtonGx::SetShortCut, 0),
         MakeProperty<TEditButtonGx>("Style", styles, &TEditButtonGx::Style, &TEditButtonGx::SetStyle, ebsDropDownGx),
         MakeProperty<TEditButtonGx>("Visible", boolean, &TEditButtonGx::Visible, &TEditButtonGx::SetVisible, 0),
         MakeProperty<TEditButtonGx>("Width", integer, &TEditButtonGx::Width, &TEditButtonGx::SetWidth, 0)});
    RegisterPublishedProperties(TDropDownEditButtonGx::StaticClass(),
                                {MakeProperty<TEditButtonGx>("ShortCut", TypeInfoOf(tkInteger, "TShortCut"),
                                                             &TEditButtonGx::ShortCut, &TEditButtonGx::SetShortCut,
                                                             DropDownShortCutGx)});
    RegisterPublishedProperties(
        TVisibleEditButtonGx::StaticClass(),
        {MakeProperty<TEditButtonGx>("ShortCut", TypeInfoOf(tkInteger, "TShortCut"), &TEditButtonGx::ShortCut,
                                     &TEditButtonGx::SetShortCut, DropDownShortCutGx),
         MakeProperty<TEditButtonGx>("Visible", boolean, &TEditButtonGx::Visible, &TEditButtonGx::SetVisible, 1)});
    // TSpeedButtonGx gets its Style and Active properties through TEditButtonControlGx's getters
    // and setters.
    RegisterPublishedProperties(
        TSpeedButtonGx::StaticClass(),
        {MakeProperty<TEditButtonControlGx>("Style", styles, &TEditButtonControlGx::Style, &TEditButtonControlGx::SetStyle,
                                            ebsDropDownGx),
         MakeProperty<TEditButtonControlGx>("Active", boolean, &TEditButtonControlGx::Active,
                                            &TEditButtonControlGx::SetActive, 0)});
    return true;
}();

}  // namespace

// Starts the unit on the first call, so the cache exists before any caller uses it.
TButtonsBitmapCache* ButtonsBitmapCache() {
    ensureStarted();
    return g_cache;
}

void ToolCtrlsGxStartup() {
    // Post-increment: the first call sees zero and does the set-up; every later call only adds to
    // the count.
    if (g_useCount++ > 0) return;
    FlatButtonWidth = GetDefaultFlatButtonWidth();
    g_cache = new TButtonsBitmapCache();
    TBitmap boxes;
    // The bitmap is split as four columns by three rows of check box images, so a 52 by 39 bitmap
    // gives 13 by 13.
    if (LoadSystemBitmap(OBM_CHECKBOXES, boxes)) {
        DefaultCheckBoxWidth = boxes.Width() / 4;
        DefaultCheckBoxHeight = boxes.Height() / 3;
    }
}

void ToolCtrlsGxShutdown() {
    // A Shutdown with the count already at zero does nothing. The width and check box globals keep
    // their values after the cache is freed.
    if (g_useCount == 0 || --g_useCount > 0) return;
    delete g_cache;
    g_cache = nullptr;
}

int FlatButtonWidthFor(int fontHeight, int scrollBarWidth) {
    // Two thirds of the font height, rounded, then made odd. Height 16 gives 10.67, then 11, which
    // stays. Height 15 gives 10, which becomes 11. The scroll bar width is an upper bound, so a
    // narrower scroll bar can give an even result.
    int w = roundEven(fontHeight * 2 / 3.0);
    if (w % 2 == 0) ++w;
    return std::min(w, scrollBarWidth);
}

int GetDefaultFlatButtonWidth() {
    TTextMetric tm;
    GetTextMetrics(GetScreenDC(), tm);
    return FlatButtonWidthFor(tm.tmHeight, GetSystemMetrics(SM_CXVSCROLL));
}

// A flat button is half again as tall as it is wide: width 11 gives 16.5, which rounds to 16. Any
// other button is square.
int DefaultEditButtonHeight(int width, bool flat) { return flat ? roundEven(width * 3 / 2.0) : width; }

// ebsGlyphGx and any unlisted style fall through to the drop-down drawing. Paint never calls this
// for the glyph style.
TDrawButtonControlStyleGx EditButtonStyleToDrawStyle(TEditButtonStyleGx style) {
    switch (style) {
    case ebsEllipsisGx: return bcsEllipsisGx;
    case ebsUpDownGx: return bcsUpDownGx;
    case ebsPlusGx: return bcsPlusGx;
    case ebsMinusGx: return bcsMinusGx;
    default: return bcsDropDownGx;
    }
}

// ---- TEditButtonGx ---------------------------------------------------------------------------------

namespace {
// Holds the collection's updates while an item is made in it (released by the item's constructor).
TCollection* holdUpdates(TCollection* c) {
    // Runs in the member initializer list, before the TCollectionItem base joins the collection,
    // so updates are held while the item is added. The EndUpdate in the constructor body releases
    // the hold. A null collection skips both calls.
    if (c) c->BeginUpdate();
    return c;
}
}  // namespace

// No shortcut and hidden by default.
TEditButtonGx::TEditButtonGx(TCollection* collection) : TEditButtonGx(collection, 0, false) {}

TEditButtonGx::TEditButtonGx(TCollection* collection, TShortCut shortCut, bool visible)
    : TCollectionItem(holdUpdates(collection)), shortCut_(shortCut), visible_(visible) {
    glyph_ = std::make_unique<TBitmap>();
    glyph_->SetTransparent(true);
    if (collection) collection->EndUpdate();
}

// An item outside any collection, tied to one edit control. Its shortcut and visibility keep their
// in-class defaults.
TEditButtonGx::TEditButtonGx(TWinControl* editControl) : TCollectionItem(nullptr), editControl_(editControl) {
    glyph_ = std::make_unique<TBitmap>();
    glyph_->SetTransparent(true);
}

TEditButtonGx::~TEditButtonGx() = default;

// The free notification goes to the edit control if there is one, otherwise to the first
// TComponent found by walking up the GetOwner chain. If neither exists, none is registered.
void TEditButtonGx::SetDropdownMenu(TPopupMenu* m) {
    dropdownMenu_ = m;
    if (!m) return;
    TComponent* keeper = editControl_;
    for (TPersistent* p = GetOwner(); p && !keeper; p = p->GetOwner()) keeper = dynamic_cast<TComponent*>(p);
    if (keeper) m->FreeNotification(keeper);
}

void TEditButtonGx::SetGlyph(TBitmap* b) {
    // Unlike the other setters, this always calls Changed, without comparing the old and new
    // glyph.
    glyph_->Assign(b);
    Changed();
}

void TEditButtonGx::SetHint(const AnsiString& h) {
    if (h == hint_) return;
    hint_ = h;
    Changed();
}

void TEditButtonGx::SetNumGlyphs(int n) {
    // Clamped to the range 1 to 4, so 0 becomes 1 and 7 becomes 4.
    n = std::clamp(n, 1, 4);
    if (n == numGlyphs_) return;
    numGlyphs_ = n;
    Changed();
}

void TEditButtonGx::SetStyle(TEditButtonStyleGx s) {
    if (s == style_) return;
    style_ = s;
    Changed();
}

void TEditButtonGx::SetVisible(bool b) {
    if (b == visible_) return;
    visible_ = b;
    Changed();
}

void TEditButtonGx::SetWidth(int w) {
    w = TControl::BoundSide(w);
    if (w == width_) return;
    width_ = w;
    Changed();
}

// When OnChangeNotify is set, it replaces the collection's own change notification rather than
// adding to it.
void TEditButtonGx::Changed() {
    if (OnChangeNotify) OnChangeNotify(this);
    else TCollectionItem::Changed(false);
}

// The new control is owned by, and parented to, the edit control. The 10 by 17 bounds hold only
// until the caller sizes it.
TEditButtonControlGx* TEditButtonGx::CreateEditButtonControl() {
    auto* c = new TEditButtonControlGx(editControl_);
    c->SetControlStyle(c->ControlStyle() | csReplicatable);
    c->SetBounds(0, 0, 10, 17);
    c->SetVisible(true);
    c->SetTransparent(false);
    c->SetParent(editControl_);
    return c;
}

// Any source that is not a TEditButtonGx falls back to the base Assign.
void TEditButtonGx::Assign(TPersistent* source) {
    auto* b = dynamic_cast<TEditButtonGx*>(source);
    if (!b) {
        TCollectionItem::Assign(source);
        return;
    }
    // Copying through the setters means each value that differs raises its own Changed. The click
    // handlers are copied directly, without any notification.
    SetDropdownMenu(b->DropdownMenu());
    SetGlyph(b->Glyph());
    SetHint(b->Hint());
    SetNumGlyphs(b->NumGlyphs());
    SetShortCut(b->ShortCut());
    SetStyle(b->Style());
    SetVisible(b->Visible());
    SetWidth(b->Width());
    OnClick = b->OnClick;
    OnDown = b->OnDown;
}

TDropDownEditButtonGx::TDropDownEditButtonGx(TCollection* collection)
    : TEditButtonGx(collection, DropDownShortCutGx, false) {}
// The editor-bound constructor it delegates to takes no shortcut, so the field is set here
// directly, and no Changed is raised.
TDropDownEditButtonGx::TDropDownEditButtonGx(TWinControl* editControl) : TEditButtonGx(editControl) {
    shortCut_ = DropDownShortCutGx;
}

TVisibleEditButtonGx::TVisibleEditButtonGx(TCollection* collection)
    : TEditButtonGx(collection, DropDownShortCutGx, true) {}
TVisibleEditButtonGx::TVisibleEditButtonGx(TWinControl* editControl) : TEditButtonGx(editControl) {
    shortCut_ = DropDownShortCutGx;
    visible_ = true;
}

// ---- TEditButtonsGx --------------------------------------------------------------------------------

TEditButtonsGx::TEditButtonsGx(TPersistent* owner, TCollectionItemClass itemClass)
    : TCollection(std::move(itemClass)), owner_(owner) {}

// The base update runs first, then the owner's callback is told which item changed.
void TEditButtonsGx::Update(TCollectionItem* item) {
    TCollection::Update(item);
    if (OnChangeNotify) OnChangeNotify(item);
}

// ---- TEditButtonControlGx ------------------------------------------------------------------------------

TEditButtonControlGx::TEditButtonControlGx(TComponent* owner) : TSpeedButton(owner) { ensureStarted(); }

TEditButtonControlGx::~TEditButtonControlGx() = default;

void TEditButtonControlGx::SetStyle(TEditButtonStyleGx s) {
    if (s == style_) return;
    style_ = s;
    Invalidate();
}

void TEditButtonControlGx::SetActive(bool b) {
    if (b == active_) return;
    active_ = b;
    Invalidate();
}

// Group index 1 with AllowAllUp off keeps the button latched down. When releasing, AllowAllUp is
// turned on before SetDown(false), because a button in a group that forbids all-up could not be
// raised.
void TEditButtonControlGx::SetAlwaysDown(bool b) {
    alwaysDown_ = b;
    if (b) {
        SetGroupIndex(1);
        SetAllowAllUp(false);
        SetDown(true);
        downButtonNum_ = 1;
    } else {
        SetAllowAllUp(true);
        SetDown(false);
        SetGroupIndex(0);
        downButtonNum_ = 0;
    }
    Invalidate();
}

// Repaints only when the state, the active flag or the pressed half differs from before.
void TEditButtonControlGx::SetState(TButtonState state, bool active, int downButtonNum) {
    if (state == ButtonState() && active == active_ && downButtonNum == downButtonNum_) return;
    SetButtonState(state);
    active_ = active;
    downButtonNum_ = downButtonNum;
    Invalidate();
}

void TEditButtonControlGx::SetWidthNoNotify(int width) { SetBounds(Left(), Top(), width, Height()); }

// The handler may clear autoRepeat to stop the stepping. The handled flag it sets is not used
// here.
void TEditButtonControlGx::EditButtonDown(bool topButton, bool& autoRepeat) {
    bool handled = false;
    if (OnButtonDown) OnButtonDown(this, topButton, autoRepeat, handled);
}

// Sets 0 when no part is pressed, 1 for the top half or the whole button, and 2 for the bottom
// half. For an up-down button of height 17, y below 8 gives 1, y above 9 gives 2, and rows 8 and 9
// give 0.
void TEditButtonControlGx::updateDownButtonNum(int y) {
    const int old = downButtonNum_;
    const TButtonState st = ButtonState();
    if (st != bsDown && st != bsExclusive) {
        downButtonNum_ = 0;
    } else if (style_ == ebsUpDownGx) {
        const int h = Height();
        if (y < h / 2) downButtonNum_ = 1;
        else if (y > h - h / 2) downButtonNum_ = 2;
        else downButtonNum_ = 0;
    } else {
        downButtonNum_ = 1;
    }
    if (downButtonNum_ != old) Invalidate();
}

void TEditButtonControlGx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Repeat is offered only to up-down buttons, and the OnButtonDown handler can still refuse it.
    bool autoRepeat = style_ == ebsUpDownGx;
    // The base call runs first so that the button state is already down when updateDownButtonNum
    // reads it.
    TSpeedButton::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    updateDownButtonNum(y);
    if (downButtonNum_ == 1 || downButtonNum_ == 2) {
        EditButtonDown(downButtonNum_ == 1, autoRepeat);
        if (autoRepeat) {
            // The modal level at the time of the press lets pressHolds notice a modal box opened
            // later.
            pressModalLevel_ = Application ? Application->ModalLevel() : 0;
            // The first repeat waits 400 ms. timerTick then shortens the interval to 100 ms.
            startTimer(400);
        }
    }
}

void TEditButtonControlGx::MouseMove(TShiftState shift, int x, int y) {
    TSpeedButton::MouseMove(shift, x, y);
    // Acts only during a captured press of an up-down button that is still down.
    if (!MouseCapture() || style_ != ebsUpDownGx || ButtonState() != bsDown) return;
    const int h = Height();
    // Leaving the pressed half for the other one lets the button up.
    if ((downButtonNum_ == 2 && y < h / 2) || (downButtonNum_ == 1 && y > h - h / 2)) {
        SetButtonState(bsUp);
        Invalidate();
    }
}

void TEditButtonControlGx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    // An up-down press already let up by leaving its half must not click on release. The flag is
    // cleared again even if the base MouseUp throws.
    noClick_ = style_ == ebsUpDownGx && ButtonState() != bsDown;
    try {
        TSpeedButton::MouseUp(button, shift, x, y);
    } catch (...) {
        noClick_ = false;
        throw;
    }
    noClick_ = false;
    updateDownButtonNum(y);
    stopTimer();
}

void TEditButtonControlGx::Click() {
    if (!noClick_) TSpeedButton::Click();
}

// The timer is created on first use, owned by this control, and disabled until set. A request for
// the interval already running is ignored.
void TEditButtonControlGx::startTimer(unsigned interval) {
    if (!timer_) {
        timer_ = new TTimer(this);
        timer_->SetEnabled(false);
        timer_->OnTimer = TNotifyEvent(this, &TEditButtonControlGx::timerTick);
    }
    if (timer_->Enabled() && timer_->Interval() == interval) return;
    timer_->SetInterval(interval);
    timer_->SetEnabled(true);
}

void TEditButtonControlGx::stopTimer() {
    if (timer_) timer_->SetEnabled(false);
}

// A press holds only while this control keeps the mouse capture, is visible and enabled, and no
// modal box has opened since the press.
bool TEditButtonControlGx::pressHolds() const {
    return MouseCapture() && IsVisibleOnScreen() && Enabled() &&
           (!Application || Application->ModalLevel() <= pressModalLevel_);
}

void TEditButtonControlGx::letPressGo() {
    stopTimer();
    // Capture is dropped before the synthetic release so the base handler treats it as the end of
    // the press.
    if (MouseCapture()) SetMouseCapture(false);
    // Released outside the button, as a cancelled press is.
    Perform(WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));
}

void TEditButtonControlGx::timerTick(TObject*) {
    // Ticks while the button is up, for example after MouseMove let it up, do nothing but leave
    // the timer running.
    if (ButtonState() != bsDown) return;
    // A press whose release can no longer come here (the button hidden or disabled, the mouse
    // taken, a box opened over it) steps no more: the value would go on changing unseen.
    if (!pressHolds()) {
        letPressGo();
        return;
    }
    // Switches from the first 400 ms delay to the 100 ms repeat rate.
    if (timer_->Interval() == 400) timer_->SetInterval(100);
    bool autoRepeat = true;
    try {
        EditButtonDown(downButtonNum_ == 1, autoRepeat);
    } catch (...) {
        // A step that failed is not tried again while its failure is reported.
        letPressGo();
        throw;
    }
    // A handler that clears autoRepeat ends the stepping, while the press itself continues.
    if (!autoRepeat) stopTimer();
}

// Every style except the glyph style is drawn entirely by PaintButtonControlGx, which is given the
// pressed half only while the button is down. A flat glyph button clips the base painting one
// pixel inside, then draws a raised or sunken edge when active, or a frame in the parent's color
// otherwise.
void TEditButtonControlGx::Paint() {
    TCanvas* c = Canvas();
    // Without a parent, the border is drawn in the button face color.
    const TColor parentColor = Parent() ? Parent()->Color() : clBtnFace;
    const TButtonState st = ButtonState();
    const bool down = st == bsDown || st == bsExclusive;
    if (style_ != ebsGlyphGx) {
        PaintButtonControlGx(c, ClientRect(), parentColor, EditButtonStyleToDrawStyle(style_), down ? downButtonNum_ : 0,
                             Flat(), active_, Enabled(), cbUnchecked);
        return;
    }
    if (Flat()) {
        const int saved = c->SaveDC();
        TRect inner = ClientRect();
        InflateRect(inner, -1, -1);
        c->IntersectClipRect(inner);
        TSpeedButton::Paint();
        c->RestoreDC(saved);
        TRect r = ClientRect();
        if (active_) {
            DrawEdge(c, r, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        } else {
            c->Brush()->SetColor(parentColor);
            c->FrameRect(r);
        }
    } else {
        TSpeedButton::Paint();
    }
}
