// What the edit control shows around and inside its text: the layout of image, text and buttons,
// the window style and height, its own painting while unfocused, the flat border, the mark of an
// empty required field, the button strip and its drop-down protocol, the image index, the
// most-recently-used list and tool tips for text that does not fit.
#include "gridlib/editors/DBCtrlsGx.h"

#include "gui/Menus.h"
#include "gui/WinApi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace {
// Lays out, styles and paints a data-aware edit box with an optional image on one side and a strip
// of buttons on the other. The three zones are mirrored under right-to-left alignment, and the
// zone in between becomes the native edit's formatting rectangle. Shared widths tie the parts
// together: the button-list update sets buttonWidth_ and window creation sets imageWidth_, and the
// rectangle, cursor and layout methods read both, so the strip must be laid out before SetEditRect
// runs. When the native edit would misplace text (unfocused and not left-aligned), the box paints
// its own text. The same code also draws a flat border that follows focus and hover, and marks an
// empty required field. It drives a filtered most-recently-used drop-down list and shows a tool
// tip when the text does not fit.
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;

int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// ---- Window style and height ----------------------------------------------------------------------

DWORD TCustomDBEditGx::EditStyle() const {
    // Starts from horizontal auto-scroll, and adds the multi-line form for every editor without a
    // password character. Word wrap then drops auto-scroll so that lines break instead.
    DWORD style = ES_AUTOHSCROLL;
    if (PasswordChar() == 0) style |= ES_MULTILINE;
    if (wordWrap_) style &= ~ES_AUTOHSCROLL;
    const TAlignment a = Alignment();
    const bool rtl = UseRightToLeftReading();
    // Without word wrap, only right-to-left reading sets ES_RIGHT and Alignment() is ignored here.
    // With wrap, right justification under right-to-left reading cancels out: taRightJustify plus
    // RTL leaves no ES_RIGHT.
    if (!wordWrap_) {
        if (rtl) style |= ES_RIGHT;
    } else if (a == taCenter) {
        style |= ES_CENTER;
    } else if ((a == taRightJustify) != rtl) {
        style |= ES_RIGHT;
    }
    return style;
}

// Does nothing until the window exists. The focus flag is read before recreation so that the
// border can be brought up to date for a box that had focus.
void TCustomDBEditGx::RecreateEditWnd() {
    if (!created_) return;
    const bool wasFocused = focusedFlag_;
    RecreateWnd();
    if (wasFocused) UpdateDrawBorder();
}

void TCustomDBEditGx::CreateWnd() {
    // The native edit's own alignment follows the style: a single-line editor aligns only in
    // its own painting.
    const DWORD style = EditStyle();
    // Word wrapping needs the edit's form of several lines; a password is always one line.
    SetMultiLine(wordWrap_ && PasswordChar() == 0, true);
    // The base edit's alignment is taken back from the style bits. A non-wrapped box therefore
    // becomes left-aligned, or right-aligned under RTL reading, whatever Alignment() says.
    TCustomEdit::SetAlignment((style & ES_CENTER) ? taCenter : (style & ES_RIGHT) ? taRightJustify : taLeftJustify);
    UpdateHeight();
    UpdateDrawBorder();
    // Order matters: the button update sets buttonWidth_ and the lines below set imageWidth_, and
    // SetEditRect reads both.
    UpdateEditButtonControlList();
    UpdateEditButtonControlsState();
    TEditImageGx* img = editImage_.get();
    // Image zone width is the image's own width, or else the list's width, plus 4. A 16-pixel list
    // gives 20, leaving the 2 pixels on each side that DrawEditImage insets by.
    if (img && img->Visible() && img->Images())
        imageWidth_ = (img->Width() > 0 ? img->Width() : img->Images()->Width()) + 4;
    else
        imageWidth_ = 0;
    UpdateImageIndex();
    SetEditRect();
}

// Word wrap, flatness and the password character all feed the window style or border, so each
// change recreates the window; setting a value equal to the current one does nothing.
void TCustomDBEditGx::SetWordWrap(bool b) {
    if (b == wordWrap_) return;
    wordWrap_ = b;
    RecreateEditWnd();
}

void TCustomDBEditGx::SetFlat(bool b) {
    if (b == flat_) return;
    flat_ = b;
    RecreateEditWnd();
}

void TCustomDBEditGx::SetPasswordChar(char c) {
    if (c == PasswordChar()) return;
    TCustomEdit::SetPasswordChar(c);
    RecreateEditWnd();
}

void TCustomDBEditGx::SetAutoSize(bool b) {
    if (b == autoSize_) return;
    autoSize_ = b;
    UpdateHeight();
}

void TCustomDBEditGx::UpdateHeight() {
    // The height is fixed and computed only for an auto-sized box with a single border; otherwise
    // csFixedHeight is cleared and the height is free.
    if (autoSize_ && BorderStyle() == bsSingle) {
        SetControlStyle(ControlStyle() | csFixedHeight);
        AdjustHeight();
    } else {
        SetControlStyle(ControlStyle() & ~csFixedHeight);
    }
}

void TCustomDBEditGx::AdjustHeight() {
    TTextMetric sys{}, own{};
    HDC dc = GetScreenDC();
    TFont saved;
    saved.Assign(dc->Font());
    TFont sysFont;
    dc->Font()->Assign(&sysFont);
    GetTextMetrics(dc, sys);
    // The screen DC's font is swapped to measure the editor's font, then restored, so the shared
    // DC is left as found.
    dc->Font()->Assign(Font());
    GetTextMetrics(dc, own);
    dc->Font()->Assign(&saved);
    const int border = GetSystemMetrics(SM_CYBORDER);
    // Allowance is the system border height times 8 for 3D or 6 for non-3D, less 2 when flat. With
    // a 1-pixel border, a 3D non-flat box with a 16-pixel font gets 16 + 8 = 24.
    const int allowance = border * ((Ctl3D() ? 8 : 6) - (flat_ ? 2 : 0));
    int content = own.tmHeight;
    TEditImageGx* img = editImage_.get();
    // A taller image list wins over the font only when the image asks to use the image height.
    if (img && img->Images() && img->UseImageHeight() && img->Images()->Height() > content) content = img->Images()->Height();
    SetHeight(content + allowance);
}

TPoint TCustomDBEditGx::GetTextMargins() {
    // Inset is 0 with no border, 1 for 3D and 2 for the old single border.
    const int inset = BorderStyle() == bsNone ? 0 : Ctl3D() ? 1 : 2;
    // The formatting rectangle starts after the image; the margin is what lies inside it.
    const LRESULT m = Perform(EM_GETMARGINS, 0, 0);
    TRect r = ClientRect();
    CalcEditRect(r);
    // The low word of EM_GETMARGINS is the left margin. Subtracting the edit rectangle's left side
    // and clamping at 0 gives the margin inside it: a margin of 22 with a 20-pixel image gives 2,
    // plus a 3D inset of 1 makes 3.
    const int left = std::max(0, static_cast<int>(LOWORD(static_cast<std::uintptr_t>(m))) - r.Left);
    return TPoint(left + inset, inset);
}

// ---- Layout --------------------------------------------------------------------------------------------

namespace {
// A non-3D single border is a 1-pixel frame painted inside the client area, so the rectangles
// below shrink by one pixel on that frame's sides.
bool oldSingleBorder(const TCustomDBEditGx* e) { return !e->Ctl3D() && e->BorderStyle() == bsSingle; }
}  // namespace

TRect TCustomDBEditGx::ButtonRect() const {
    const int w = ClientWidth(), h = ClientHeight();
    // The strip spans buttonWidth_ at the right edge. Under RTL it is shifted to the left edge:
    // with width 100 and a 17-pixel strip, (83,0,100,h) becomes (0,0,17,h).
    TRect r = oldSingleBorder(this) ? TRect(w - buttonWidth_ - 1, 1, w - 1, h - 1) : TRect(w - buttonWidth_, 0, w, h);
    if (UseRightToLeftAlignment()) OffsetRect(r, -(w - buttonWidth_), 0);
    return r;
}

TRect TCustomDBEditGx::ImageRect() const {
    const int w = ClientWidth(), h = ClientHeight();
    TRect r(0, 0, imageWidth_, h);
    // The image zone sits at the left, or under RTL it moves to the right edge.
    if (UseRightToLeftAlignment()) OffsetRect(r, w - imageWidth_, 0);
    return r;
}

TRect TCustomDBEditGx::EditRect() const {
    const int w = ClientWidth(), h = ClientHeight();
    TRect r = oldSingleBorder(this) ? TRect(imageWidth_ + 1, 1, w - buttonWidth_ - 2, h - 1)
                                    : TRect(imageWidth_, 0, w - buttonWidth_ - 1, h);
    // The text zone lies between image and strip, with one more pixel before the strip. With width
    // 100, an image of 20 and a strip of 17, it is (20,0,82,h), shifted by 17-20 under RTL to
    // (17,0,79,h).
    if (UseRightToLeftAlignment()) OffsetRect(r, buttonWidth_ - imageWidth_, 0);
    return r;
}

// Only the rectangle's size is used and its origin is reset to 0. Image width is taken off only
// while an image is visible with a list, so a box whose image is hidden gives that space to the
// text.
void TCustomDBEditGx::CalcEditRect(TRect& rect) {
    const int w = rect.Width(), h = rect.Height();
    const bool rtl = UseRightToLeftAlignment();
    rect = rtl ? TRect(buttonWidth_, 0, w, h) : TRect(0, 0, w - buttonWidth_, h);
    if (editImage_ && editImage_->Visible() && editImage_->Images()) {
        if (rtl) rect.Right -= imageWidth_;
        else rect.Left += imageWidth_;
    }
}

void TCustomDBEditGx::SetEditRect() {
    TRect r = ClientRect();
    CalcEditRect(r);
    // EM_SETRECTNP sets the formatting rectangle without repainting; scrolling to the caret keeps
    // it visible inside the new rectangle.
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
    Perform(EM_SCROLLCARET, 0, 0);
}

void TCustomDBEditGx::WMSize(TMessage& m) {
    TCustomMaskEdit::WMSize(m);
    // The strip is laid out before the formatting rectangle, because CalcEditRect reads the
    // buttonWidth_ that this step sets.
    UpdateEditButtonControlList();
    SetEditRect();
}

void TCustomDBEditGx::BoundsChanged() {
    TCustomMaskEdit::BoundsChanged();
    if (!created_) return;
    UpdateEditButtonControlList();
    SetEditRect();
}

void TCustomDBEditGx::CMFontChanged(TMessage& m) {
    TCustomMaskEdit::CMFontChanged(m);
    if (!created_) return;
    // The height is recomputed only for a fixed-height box, and not while the designer is still
    // loading it.
    if ((ControlStyle() & csFixedHeight) && !((ComponentState() & csDesigning) && (ComponentState() & csLoading)))
        AdjustHeight();
    SetEditRect();
}

void TCustomDBEditGx::CMColorChanged(TMessage& m) {
    TCustomMaskEdit::CMColorChanged(m);
    UpdateEditButtonControlsState();
}

void TCustomDBEditGx::CMEnabledChanged(TMessage& m) {
    TCustomMaskEdit::CMEnabledChanged(m);
    UpdateEditButtonControlsState();
    Invalidate();
}

// ---- Buttons ---------------------------------------------------------------------------------------------

TEditButtonControlGx* TCustomDBEditGx::CreateEditButtonControl() {
    // Created without an owner: takeControl gives it the editor as parent. The 10 x 17 bounds last
    // only until the first layout.
    auto* c = new TEditButtonControlGx(nullptr);
    c->SetControlStyle(c->ControlStyle() | csReplicatable);
    c->SetBounds(0, 0, 10, 17);
    c->SetVisible(true);
    c->SetTransparent(false);
    return c;
}

void TCustomDBEditGx::UpdateEditButtonControlList() {
    if (!created_ || !editButton_ || !editButtons_) return;
    const int areaHeight = ButtonRect().Height();
    int common = INT_MAX;
    // Slot 0 is the main button and slots 1..n are the collection items, in order.
    const std::size_t count = static_cast<std::size_t>(editButtons_->Count()) + 1;
    // The button a place of the strip stands for: its collection id, -1 for the main button.
    auto buttonIdAt = [this](std::size_t i) {
        return i == 0 ? -1 : editButtons_->Items(static_cast<int>(i) - 1)->ID();
    };
    // A button may be taken off the strip by its own handler while its control is still handling
    // the press or the click: a control no longer needed is hidden, cut off from the editor's
    // handlers and kept for the next button added, and freed with the editor.
    auto spareControl = [this](const TEditButtonControlLineRec& rec) {
        TEditButtonControlGx* c = rec.EditButtonControl;
        c->OnButtonDown = TButtonDownEventGx();
        c->OnClick = TNotifyEvent();
        c->OnMouseMove = TMouseMoveEvent();
        c->OnMouseUp = TMouseEvent();
        c->SetVisible(false);
        c->SetBounds(0, 0, 0, 0);
        rec.ButtonLine->SetVisible(false);
        rec.ButtonLine->SetBounds(0, 0, 0, 0);
        spareButtonControls_.push_back(rec);
    };
    // A control for a place of the strip. A spare control still holding the press that took its
    // button away (a press handler that put another button in its place) would end that press as
    // the new button's click: only a control the mouse has let go of is taken again.
    auto takeControl = [this] {
        // Searches the newest spares first, skipping any control that still holds the mouse
        // capture.
        const auto spare =
            std::find_if(spareButtonControls_.rbegin(), spareButtonControls_.rend(),
                         [](const TEditButtonControlLineRec& r) { return !r.EditButtonControl->MouseCapture(); });
        if (spare != spareButtonControls_.rend()) {
            const TEditButtonControlLineRec rec = *spare;
            // std::next(spare).base() is the forward iterator for the element the reverse iterator
            // points at.
            spareButtonControls_.erase(std::next(spare).base());
            return rec;
        }
        TEditButtonControlLineRec rec;
        rec.EditButtonControl = CreateEditButtonControl();
        rec.EditButtonControl->SetParent(this);
        rec.ButtonLine = new TShape(nullptr);
        rec.ButtonLine->SetParent(this);
        return rec;
    };
    // Slots beyond the current button count are parked as spares before the vector is cut down.
    for (std::size_t i = count; i < editButtonControls_.size(); ++i) spareControl(editButtonControls_[i]);
    if (editButtonControls_.size() > count) editButtonControls_.resize(count);
    // The buttons after one taken off move up a place: a control holding the press of a button no
    // longer at its place would end that press as a click of the button now there, which nobody
    // pressed. It goes with its press, and the place gets another control.
    for (std::size_t i = 1; i < editButtonControls_.size(); ++i) {
        TEditButtonControlLineRec& rec = editButtonControls_[i];
        // A control is kept when its slot still shows the same button, or when it is not in the
        // middle of a press.
        if (rec.ButtonId == buttonIdAt(i) || !rec.EditButtonControl->MouseCapture()) continue;
        spareControl(rec);
        rec = takeControl();
    }
    while (editButtonControls_.size() < count) editButtonControls_.push_back(takeControl());
    std::vector<int> widths(count, 0);
    bool anyVisible = false;
    for (std::size_t i = 0; i < count; ++i) {
        TEditButtonGx* b = i == 0 ? editButton_.get() : editButtons_->Items(static_cast<int>(i) - 1);
        TEditButtonControlGx* c = editButtonControls_[i].EditButtonControl;
        TShape* line = editButtonControls_[i].ButtonLine;
        c->SetVisible(b->Visible());
        c->SetStyle(b->Style());
        c->SetGlyph(b->Glyph());
        c->SetNumGlyphs(b->NumGlyphs());
        c->SetHint(b->Hint());
        c->SetFlat(flat_);
        int w = 0;
        // Width is the button's own width, else the flat width constant, else the system scroll
        // bar width; a hidden button is 0 wide.
        if (b->Visible()) w = b->Width() > 0 ? b->Width() : flat_ ? FlatButtonWidth : GetSystemMetrics(SM_CXVSCROLL);
        widths[i] = w;
        if (b->Visible()) {
            anyVisible = true;
            int h = areaHeight;
            // A button is shortened to its default height only when the area is taller than 1.5
            // times its width. A 17-wide button in a 30-high area: roundEven(25.5) = 26 < 30, so
            // the default height applies; in a 25-high area it keeps 25. All buttons share the
            // smallest height.
            if (areaHeight > roundEven(w * 3.0 / 2.0)) h = DefaultEditButtonHeight(w, flat_);
            common = std::min(common, h);
        }
        // Each visible button in a flat box gets a 1-pixel separator line; otherwise the line has
        // width 0 and takes no room.
        line->SetVisible(flat_ && b->Visible());
        line->SetWidth(flat_ && b->Visible() ? 1 : 0);
        // Handlers are attached again on every pass, because spareControl cleared them.
        c->OnButtonDown = TButtonDownEventGx(this, &TCustomDBEditGx::EditButtonDown);
        c->OnClick = TNotifyEvent(this, &TCustomDBEditGx::EditButtonClick);
        c->OnMouseMove = TMouseMoveEvent(this, &TCustomDBEditGx::EditButtonMouseMove);
        c->OnMouseUp = TMouseEvent(this, &TCustomDBEditGx::EditButtonMouseUp);
        // The tag is the slot index, which EditButtonDown and EditButtonClick use to find the
        // button. The id is kept so the next pass can tell whether the slot now shows another
        // button.
        c->SetTag(static_cast<int>(i));
        editButtonControls_[i].ButtonId = buttonIdAt(i);
    }
    // No visible button: the strip has no height (its hidden controls take none either).
    if (!anyVisible) common = 0;
    const bool rtl = UseRightToLeftAlignment();
    const int top = ButtonRect().Top;
    // Placement runs from the right edge leftward (one pixel in for the old single border), or
    // from 0 rightward under RTL.
    int x = rtl ? 0 : ClientWidth() - (oldSingleBorder(this) ? 1 : 0);
    int used = 0;
    // The last slot is placed first, so in left-to-right layout the main button ends up leftmost
    // in the strip and each separator sits on its button's inner side.
    for (std::size_t k = count; k-- > 0;) {
        TEditButtonControlGx* c = editButtonControls_[k].EditButtonControl;
        TShape* line = editButtonControls_[k].ButtonLine;
        const int w = widths[k];
        const int lw = line->Width();
        if (rtl) {
            c->SetBounds(x, top, w, common);
            x += w;
            line->SetBounds(x, top, lw, common);
            x += lw;
        } else {
            x -= w;
            c->SetBounds(x, top, w, common);
            x -= lw;
            line->SetBounds(x, top, lw, common);
        }
        used += w + lw;
    }
    // The strip width is the sum of buttons and separators: flat buttons of 17 and 15 give
    // 17+1+15+1 = 34.
    buttonWidth_ = used;
    buttonHeight_ = common;
}

// Buttons work only while the box is enabled and its data link is active.
bool TCustomDBEditGx::ButtonEnabled() { return Enabled() && dataLink_->GetActive(); }

void TCustomDBEditGx::UpdateEditButtonControlsState() {
    if (!created_) return;
    const bool enabled = ButtonEnabled();
    for (TEditButtonControlLineRec& r : editButtonControls_) {
        r.EditButtonControl->SetEnabled(enabled);
        r.EditButtonControl->SetActive(borderActive_);
        // Separators show as button face while the border is active, and blend into the box color
        // otherwise.
        r.ButtonLine->Pen()->SetColor(borderActive_ ? clBtnFace : Color());
    }
}

// Order: relayout sets buttonWidth_, then the state is applied, then the text area is resized and
// the box repainted.
void TCustomDBEditGx::EditButtonChanged(TObject*) {
    if (!created_) return;
    UpdateEditButtonControlList();
    UpdateEditButtonControlsState();
    SetEditRect();
    Invalidate();
}

void TCustomDBEditGx::EditButtonDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
    // A press on a button first moves focus to the box when it can take it.
    if (CanFocus() && !Focused()) SetFocus();
    handled = false;
    auto* c = dynamic_cast<TEditButtonControlGx*>(static_cast<TObject*>(sender));
    if (!c) return;
    const int tag = c->Tag();
    TMsg msg;
    // Peeking without removal leaves a pending message for another button's tag in the queue. Only
    // a match on this tag is consumed, and the press then ends there.
    if (PeekMessage(&msg, Handle(), CM_IGNOREEDITDOWN, CM_IGNOREEDITDOWN, PM_NOREMOVE) &&
        static_cast<int>(msg.wParam) == tag) {
        // The press that closed this button's menu (or popup) must not open it again.
        PeekMessage(&msg, Handle(), CM_IGNOREEDITDOWN, CM_IGNOREEDITDOWN, PM_REMOVE);
        return;
    }
    TEditButtonGx* b = tag == 0 ? editButton_.get() : editButtons_->Items(tag - 1);
    auto popupMenu = [&] {
        TPopupMenu* menu = b->DropdownMenu();
        // The menu opens below the button, at its left or right edge according to the menu's
        // alignment.
        TPoint p = c->ClientToScreen(TPoint(menu->Alignment() == paRight ? c->Width() : 0, c->Height()));
        menu->Popup(p.x, p.y);
        // The posted tag marks the next press on this button as the one that closed the menu. The
        // synthetic release ends the button's press at a point outside it.
        PostMessage(Handle(), CM_IGNOREEDITDOWN, static_cast<WPARAM>(tag), 0);
        c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));
    };
    // The main button offers the press to OnButtonDown first. If that does not handle it, the
    // button shows its menu, or else goes to ButtonDown with true for the lower half.
    if (tag == 0) {
        OnButtonDown(sender, topButton, autoRepeat, handled);
        if (handled) return;
        if (b->DropdownMenu()) popupMenu();
        else ButtonDown(!topButton);
        return;
    }
    // The handler may take its button off the strip: it runs from a copy, and a button gone
    // meanwhile has no menu to show.
    const TButtonDownEventGx onDown = b->OnDown;
    onDown(sender, topButton, autoRepeat, handled);
    // After the handler, the menu is shown only if the same button is still at this slot.
    if (handled || tag - 1 >= editButtons_->Count() || editButtons_->Items(tag - 1) != b) return;
    if (b->DropdownMenu()) popupMenu();
}

void TCustomDBEditGx::ButtonDown(bool isDownButton) {
    (void)isDownButton;
    // An up-down button never drops down, and an open drop-down is not opened again. Setting the
    // flag keeps the click that ends this same press from closing what it just opened.
    if (editButton_->Style() != ebsUpDownGx && !isDroppedDown_) {
        DropDown();
        suppressClickCloseUp_ = true;
    }
}

void TCustomDBEditGx::DropDown() {
    // The main button is held pressed while its drop-down is open, and any open recent-entries
    // list is closed so only one list is up at a time.
    if (!editButtonControls_.empty()) editButtonControls_[0].EditButtonControl->SetAlwaysDown(true);
    closeMRUList(false);
}

void TCustomDBEditGx::CloseUp(bool accept) {
    (void)accept;
    if (!editButtonControls_.empty()) editButtonControls_[0].EditButtonControl->SetAlwaysDown(false);
}

void TCustomDBEditGx::EditButtonClick(TObject* sender) {
    bool handled = false;
    auto* c = dynamic_cast<TEditButtonControlGx*>(sender);
    // Only the main button's click can close its drop-down. Another button's tag is checked
    // against the current count, since the button may have been taken off.
    const bool main = c && c->Tag() == 0;
    if (main) {
        OnButtonClick(sender, handled);
    } else if (c && c->Tag() - 1 < editButtons_->Count()) {
        // A copy: the handler may take its own button off the strip.
        const TButtonClickEventGx onClick = editButtons_->Items(c->Tag() - 1)->OnClick;
        onClick(sender, handled);
    }
    // A press that opened the list sets the flag, and its click only clears it; the next click on
    // the main button then closes the list.
    if (!handled && isDroppedDown_ && !suppressClickCloseUp_ && main) CloseUp(false);
    suppressClickCloseUp_ = false;
}

void TCustomDBEditGx::EditButtonMouseMove(TObject*, TShiftState, int, int) {}

void TCustomDBEditGx::EditButtonMouseUp(TObject* sender, TMouseButton, TShiftState, int x, int y) {
    auto* c = dynamic_cast<TControl*>(sender);
    if (!c) return;
    // A release outside the button produces no click to clear the flag, so it is cleared here so
    // that it does not swallow a later click.
    if (x < 0 || x > c->ClientWidth() - 1 || y < 0 || y > c->ClientHeight()) suppressClickCloseUp_ = false;
}

void TCustomDBEditGx::WMSetCursor(TMessage& m) {
    // GetMessagePos gives the screen position of the last message. Over the strip or the image the
    // cursor is an arrow rather than the text cursor.
    const DWORD at = GetMessagePos();
    const TPoint p = ScreenToClient(TPoint(GET_X_LPARAM(at), GET_Y_LPARAM(at)));
    if ((buttonWidth_ > 0 && PtInRect(ButtonRect(), p)) || (imageWidth_ > 0 && PtInRect(ImageRect(), p))) {
        ::SetCursor(Screen->Cursors(crArrow));
        m.Result = 1;
        return;
    }
    TCustomMaskEdit::WMSetCursor(m);
}

// ---- Painting --------------------------------------------------------------------------------------------

void TCustomDBEditGx::WMPaint(TMessage& m) {
    auto dc = reinterpret_cast<HDC>(m.WParam);
    if (!dc) {
        TCustomMaskEdit::WMPaint(m);
        return;
    }
    // The message is kept so PaintWindow can hand it to the native edit. It is cleared on both
    // exit paths, so no pointer to a finished message is left behind.
    paintMessage_ = &m;
    try {
        PaintWindow(dc);
    } catch (...) {
        paintMessage_ = nullptr;
        throw;
    }
    paintMessage_ = nullptr;
}

void TCustomDBEditGx::PaintWindow(HDC dc) {
    DrawEditImage(dc);
    TAlignment alignment = Alignment();
    // Under RTL alignment, left and right justification swap; center stays.
    if (UseRightToLeftAlignment()) {
        if (alignment == taLeftJustify) alignment = taRightJustify;
        else if (alignment == taRightJustify) alignment = taLeftJustify;
    }
    const bool paintCopy = (ControlState() & csPaintCopy) != 0;
    const bool designNoLink = (ComponentState() & csDesigning) && !dataLink_->Active();
    // The native edit draws the text when it would place it correctly: left aligned, focused or
    // wrapped. A paint copy, or a design-time box without a dataset, always gets its own painting.
    if ((alignment == taLeftJustify || focusedFlag_ || Focused() || wordWrap_) && !paintCopy && !designNoLink) {
        PaintRequiredState(dc);
        // The native edit paints its text under what was drawn here.
        if (paintMessage_) TCustomMaskEdit::WMPaint(*paintMessage_);
        return;
    }
    TCanvas* c = dc;
    c->Font()->Assign(Font());
    if (!Ctl3D() && BorderStyle() == bsSingle) {
        TRect frame = ClientRect();
        c->Brush()->SetColor(clWindowFrame);
        c->FrameRect(frame);
    }
    const TRect r = EditRect();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    if (!Enabled()) c->Font()->SetColor(clGrayText);
    AnsiString text = GetDisplayTextForPaintCopy();
    // A password is painted as one mask character per character of the text.
    if (PasswordChar() != 0) text = AnsiString(std::string(static_cast<std::size_t>(CharCount(text)), PasswordChar()));
    const TPoint margins = GetTextMargins();
    const int tw = c->TextWidth(text);
    int x = r.Left + margins.x;
    // Right alignment ends the text one margin short of the right side. Centering ignores the
    // margin: a 63-wide rectangle from 20 with 30-wide text starts at 20 + 33/2 = 36.
    if (alignment == taRightJustify) x = r.Right - tw - margins.x;
    else if (alignment == taCenter) x = r.Left + (r.Width() - tw) / 2;
    c->TextRect(r, x, margins.y, text);
    PaintRequiredState(c);
}

AnsiString TCustomDBEditGx::GetDisplayTextForPaintCopy() {
    // At design time without an active link, the component's name is shown. A paint copy shows the
    // field's display text, with the box's case conversion applied.
    if ((ComponentState() & csDesigning) && !dataLink_->Active()) return Name();
    TField* f = GetField();
    if ((ControlState() & csPaintCopy) && f) {
        AnsiString t = f->DisplayText();
        if (CharCase() == ecUpperCase) t = AnsiUpperCase(t);
        else if (CharCase() == ecLowerCase) t = AnsiLowerCase(t);
        return t;
    }
    return EditText();
}

void TCustomDBEditGx::PaintRequiredState(TCanvas* canvas) {
    bool draw = false;
    // A box without a field marks a null value or empty text. A field-bound box marks only a
    // required, null field while its dataset is editing or inserting.
    if (highlightRequired_ && dataLink_->GetActive()) {
        if (DataIndepended()) {
            draw = VarIsNull(GetValue()) || GetText().IsEmpty();
        } else if (TField* f = GetField()) {
            TDataSet* ds = dataLink_->DataSet();
            draw = ds && (ds->State() == dsEdit || ds->State() == dsInsert) && f->Required() && f->IsNull();
        }
    }
    // The handler gets the computed decision and can turn the mark on or off.
    OnCheckDrawRequiredState(this, draw);
    if (!draw) return;
    TRect r = ClientRect();
    CalcEditRect(r);
    const int y = ClientHeight() - 1;
    canvas->Pen()->SetColor(static_cast<TColor>(255));
    canvas->Pen()->SetStyle(psDot);
    canvas->Pen()->SetWidth(1);
    // A dotted line along the bottom client row, inset 2 pixels from the text area's left and 3
    // from its right; the pen style is set back to solid afterwards.
    canvas->MoveTo(r.Left + 2, y);
    canvas->LineTo(r.Right - 3, y);
    canvas->Pen()->SetStyle(psSolid);
}

void TCustomDBEditGx::DrawEditImage(HDC dc) {
    TEditImageGx* img = editImage_.get();
    // A negative image index draws nothing. The image is inset 2 pixels horizontally and 1
    // vertically inside its zone.
    if (!img || !img->Visible() || !img->Images() || img->ImageIndex() < 0) return;
    TRect r = ImageRect();
    InflateRect(r, -2, -1);
    DrawImage(dc, r, img->Images(), img->ImageIndex(), false);
}

// ---- Flat border -------------------------------------------------------------------------------------------

void TCustomDBEditGx::UpdateDrawBorder() {
    // The border is active while designing, focused, under the mouse or forced on. Nothing is done
    // while loading or when the state is unchanged; the buttons follow the new state.
    if (ComponentState() & csLoading) return;
    const bool active = (ComponentState() & csDesigning) || Focused() || mouseAbove_ || alwaysShowBorder_;
    if (active == borderActive_) return;
    borderActive_ = active;
    if (Ctl3D() && BorderStyle() == bsSingle && flat_) DrawBorder(nullptr, active);
    UpdateEditButtonControlsState();
}

void TCustomDBEditGx::DrawBorder(HDC dc, bool active) {
    if (!(Ctl3D() && BorderStyle() == bsSingle && flat_)) return;
    const bool own = dc == nullptr;
    // With no DC given, the window DC is fetched and released here. The whole window rectangle is
    // used, so the drawing covers the non-client border.
    if (own) dc = GetWindowDC(Handle());
    if (!dc) {
        // Outside a paint the border is drawn with the next one.
        Invalidate();
        return;
    }
    TRect r(0, 0, Width(), Height());
    // Active means a sunken outer edge, inactive a button-face frame. The inner ring is always
    // button face.
    if (active) {
        DrawEdge(dc, r, BDR_SUNKENOUTER, BF_RECT);
    } else {
        dc->Brush()->SetColor(clBtnFace);
        dc->FrameRect(r);
    }
    InflateRect(r, -1, -1);
    dc->Brush()->SetColor(clBtnFace);
    dc->FrameRect(r);
    if (own) ReleaseDC(Handle(), dc);
}

void TCustomDBEditGx::SetAlwaysShowBorder(bool b) {
    if (b == alwaysShowBorder_) return;
    alwaysShowBorder_ = b;
    UpdateDrawBorder();
}

void TCustomDBEditGx::SetHighlightRequired(bool b) {
    if (b == highlightRequired_) return;
    highlightRequired_ = b;
    Invalidate();
}

void TCustomDBEditGx::CMMouseEnter(TMessage& m) {
    TCustomMaskEdit::CMMouseEnter(m);
    // Hover state changes the border, and the box is repainted as well.
    mouseAbove_ = true;
    UpdateDrawBorder();
    Invalidate();
}

void TCustomDBEditGx::CMMouseLeave(TMessage& m) {
    TCustomMaskEdit::CMMouseLeave(m);
    mouseAbove_ = false;
    UpdateDrawBorder();
    Invalidate();
}

// ---- Image ----------------------------------------------------------------------------------------------------

TCustomImageList* TCustomDBEditGx::GetImages() const { return editImage_->Images(); }

void TCustomDBEditGx::SetImages(TCustomImageList* images) {
    editImage_->SetImages(images);
    // Assigning a list also makes the image visible.
    editImage_->SetVisible(true);
}

void TCustomDBEditGx::SetOnGetImageIndex(const TGetImageIndexEventGx& handler) {
    OnGetImageIndex = handler;
    UpdateImageIndex();
}

void TCustomDBEditGx::UpdateImageIndex() {
    if (!editImage_ || !editImage_->Visible() || !editImage_->Images()) return;
    // Starts from the default index; integer and floating variants replace it with their rounded
    // value. 2.5 gives 2 and 3.7 gives 4, while 1e12 or NaN fails the range test and keeps the
    // default.
    int index = DefaultImageIndex();
    const Variant v = GetValue();
    switch (VarType(v)) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency: {
        // A value that rounds to no image number (beyond the integers, or not a number) keeps the
        // editor's default rather than turning into whatever the conversion gives.
        const double rounded = std::nearbyint(v.AsDouble());
        if (rounded >= -2147483648.0 && rounded <= 2147483647.0) index = static_cast<int>(rounded);
        break;
    }
    default: break;
    }
    // The handler may change the index before it is stored.
    OnGetImageIndex(this, index);
    editImage_->SetImageIndex(index);
}

// ---- MRU list ----------------------------------------------------------------------------------------------

TMRUListboxGx* TCustomDBEditGx::CreateMRUListControl() {
    // The list is owned by the editor, sorted and hidden; a mouse release on it decides whether it
    // closes with acceptance.
    auto* l = new TMRUListboxGx(this);
    l->SetVisible(false);
    l->SetCtl3D(false);
    l->SetSorted(true);
    l->OnMouseUp = TMouseEvent(this, &TCustomDBEditGx::MRUListControlMouseUp);
    return l;
}

TMRUListboxGx* TCustomDBEditGx::GetMRUListControl() {
    // Created once, on first use, and its window is hidden straight away.
    if (!mruListControl_) {
        mruListControl_ = CreateMRUListControl();
        mruListControl_->SetParent(this);
        ShowWindow(mruListControl_->Handle(), SW_HIDE);
    }
    return mruListControl_;
}

void TCustomDBEditGx::UserChange() {
    // For a masked box, "empty" means the mask's rendering of no text, not an empty string.
    const AnsiString empty = IsMasked() ? FormatMaskText(EditMask(), AnsiString()) : AnsiString();
    const AnsiString now = EditText();
    // Emptying the text closes the list. Typing non-empty text opens it only while the box is
    // focused and showing, the list is active and the box's own drop-down is closed.
    if (mruDroppedDown() && now == empty) {
        mruList_->CloseUp(false);
    } else if (mruList_->Active() && Showing() && !isDroppedDown_ && now != empty && Focused()) {
        mruList_->DropDown();
    }
}

void TCustomDBEditGx::MRUListDropDown(TObject*) {
    TMRUListboxGx* list = GetMRUListControl();
    const bool complete = mruList_->FilterItemsTo(list->Items(), EditText());
    if (!complete && mruDroppedDown()) mruList_->CloseUp(false);
    // Visible rows are the matches, capped at the configured row count.
    const int rows = std::min(list->Items()->Count(), mruList_->Rows());
    TRect fr;
    Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fr));
    const TPoint tl = ClientToScreen(TPoint(fr.Left, 0));
    // The list is aligned to the text area in screen coordinates, as wide as the formatting
    // rectangle and as tall as the box.
    const TRect master(tl.x, tl.y, tl.x + fr.Width(), tl.y + Height());
    if (mruDroppedDown()) {
        // An open list closes when no entry matches any more; otherwise it is resized and
        // realigned in place.
        if (list->Items()->Count() == 0) {
            mruList_->CloseUp(false);
            return;
        }
        list->SetRowCount(rows);
        const TPoint p = AlignDropDownWindowRect(master, list, daLeft);
        list->SetBounds(p.x, p.y, list->Width(), list->Height());
        return;
    }
    if (list->Items()->Count() == 0) return;
    list->SetColor(Color());
    list->Font()->Assign(Font());
    // Colors and font follow the box, and item height follows the font; no entry starts selected.
    list->SetItemHeight(list->GetTextHeight());
    list->SetItemIndex(-1);
    list->SetRowCount(rows);
    // As wide as the text area each time it opens; a width dragged with the grip lasts while it is open
    // (and is kept in DropDownWidth).
    list->SetWidth(fr.Width());
    const TPoint p = AlignDropDownWindowRect(master, list, daLeft);
    list->SetBounds(p.x, p.y, list->Width(), list->Height());
    list->SetVisible(true);
    ShowWindow(list->Handle(), SW_SHOWNOACTIVATE);
    if (list->SizeGrip()) list->SizeGrip()->SetVisible(true);
    list->UpdateScrollBar();
    // The grip's resize handler is attached only after the list is marked open, since
    // MRUListControlResized ignores a closed list.
    mruList_->IsDroppedDown = true;
    list->SetResizedBySizeGrip(false);
    if (list->SizeGrip()) list->SizeGrip()->OnParentResized = TNotifyEvent(this, &TCustomDBEditGx::MRUListControlResized);
}

void TCustomDBEditGx::MRUListCloseUp(TObject*, bool accept) {
    if (!mruDroppedDown() || !mruListControl_) return;
    // Any mouse capture is cancelled first. Focus returns to the box when the list held it.
    if (TControl* cap = Mouse->Capture()) cap->Perform(WM_CANCELMODE);
    const bool hadFocus = mruListControl_->Focused();
    ShowWindow(mruListControl_->Handle(), SW_HIDE);
    mruListControl_->SetVisible(false);
    if (hadFocus && CanFocus()) SetFocus();
    mruList_->IsDroppedDown = false;
    // The chosen entry is written only when the box is not read-only and the data link can enter
    // edit mode; a list with nothing selected changes nothing.
    if (accept && !readOnly_ && dataLink_->Edit()) {
        const int i = mruListControl_->ItemIndex();
        if (i >= 0) {
            InternalSetText(mruListControl_->Items()->Get(i));
            if (Focused()) SelectAll();
        }
    }
}

void TCustomDBEditGx::closeMRUList(bool accept) {
    if (mruDroppedDown()) mruList_->CloseUp(accept);
}

void TCustomDBEditGx::MRUListControlMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbLeft || !mruListControl_) return;
    // Only a left-button release closes the list: inside it accepts, outside it rejects.
    mruList_->CloseUp(PtInRect(mruListControl_->ClientRect(), TPoint(x, y)));
}

void TCustomDBEditGx::MRUListControlResized(TObject*) {
    if (!mruDroppedDown() || !mruListControl_) return;
    // Rows and width dragged with the grip are kept for the next time the list opens.
    mruList_->SetRows(mruListControl_->RowCount());
    mruList_->DropDownWidth = mruListControl_->Width();
}

void TCustomDBEditGx::FilterMRUItem(const AnsiString& text, bool& accept) {
    const AnsiString own = GetText();
    const int n = CharCount(own);
    // An entry matches when it starts with the current text, with case compared per the list's
    // setting. For "ab", "Abc" matches only case-insensitively, and "a" is too short to match. The
    // list's handler can override the result.
    accept = CharCount(text) >= n &&
             (mruList_->CaseSensitive() ? AnsiStrLComp(text, own, n) == 0 : AnsiStrLIComp(text, own, n) == 0);
    mruList_->OnFilterMRUItem(this, accept);
}

// ---- Mouse wheel -------------------------------------------------------------------------------------------

bool TCustomDBEditGx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    // Wheel handling passes straight to the base class.
    return TCustomMaskEdit::DoMouseWheelDown(shift, mousePos);
}

bool TCustomDBEditGx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    return TCustomMaskEdit::DoMouseWheelUp(shift, mousePos);
}

void TCustomDBEditGx::CMMouseWheel(TMessage& m) { TCustomMaskEdit::CMMouseWheel(m); }

// ---- Tool tips ---------------------------------------------------------------------------------------------

TToolTipsWindow::TToolTipsWindow(TComponent* owner) : THintWindow(owner) {}

TRect TToolTipsWindow::CalcHintRect(int maxWidth, const AnsiString& hint, void* data) {
    // The font arrives through the hint data and is set on both canvas and window, so the computed
    // size fits the text drawn.
    if (data) Canvas()->Font()->Assign(static_cast<TFont*>(data));
    if (data) Font()->Assign(static_cast<TFont*>(data));
    return THintWindow::CalcHintRect(maxWidth, hint, data);
}

void TCustomDBEditGx::SetTooltips(bool b) {
    if (b == tooltips_) return;
    tooltips_ = b;
    UpdateHintProcessing();
}

void TCustomDBEditGx::SetShowHint(bool b) {
    if (b == ownShowHint_) return;
    ownShowHint_ = b;
    UpdateHintProcessing();
}

// Hints are on at the base class when either tool tips or the box's own hint flag is on.
// CMHintShow uses the own flag to suppress ordinary hints when only tool tips are wanted.
void TCustomDBEditGx::UpdateHintProcessing() { TControl::SetShowHint(tooltips_ || ownShowHint_); }

void TCustomDBEditGx::CMParentShowHintChanged(TMessage& m) {
    (void)m;
    // The guard stops the re-entry caused by SetParentShowHint below. The parent's flag is copied
    // into the own flag.
    if (parentHintChanging_ || !ParentShowHint() || !Parent()) return;
    parentHintChanging_ = true;
    ownShowHint_ = Parent()->ShowHint();
    UpdateHintProcessing();
    // Setting the shown state took the parent's rule away: it stays.
    SetParentShowHint(true);
    parentHintChanging_ = false;
}

bool TCustomDBEditGx::CheckHintTextRect(int& textWidth, int& textHeight) {
    TRect edit = ClientRect();
    CalcEditRect(edit);
    // Text is measured in the text area's width, at least 1, wrapped or on one line as the box
    // shows it.
    const int width = std::max(1, edit.Width());
    unsigned flags = DT_CALCRECT | DT_NOPREFIX;
    if (wordWrap_) flags |= DT_WORDBREAK;
    else flags |= DT_SINGLELINE;
    TRect r = CalcTextRect(Font(), GetText(), TRect(0, 0, width, 0), flags);
    textWidth = r.Width();
    textHeight = r.Height();
    // It counts as not fitting when wider than the width less 2 or taller than the area: 62-pixel
    // text in a 63-wide area exceeds 61.
    return textWidth > width - 2 || textHeight > edit.Height();
}

void TCustomDBEditGx::CMHintShow(TMessage& m) {
    auto* info = reinterpret_cast<THintInfo*>(m.LParam);
    int w = 0, h = 0;
    // A password is hidden in the box: a tool tip would show it in the clear.
    if (info && tooltips_ && PasswordChar() == 0 && CheckHintTextRect(w, h)) {
        // The tool tip shows the full text just below the box's left edge, in the tool-tip window
        // class with the box's font; a result of 0 lets it show.
        info->HintStr = GetText();
        info->HintPos = ClientToScreen(TPoint(0, Height()));
        info->HintWindowClass = HintWindowClassOf<TToolTipsWindow>();
        info->HintData = Font();
        m.Result = 0;
        return;
    }
    if (!ownShowHint_) {
        // Result 1 cancels the hint when the box's own hint flag is off, even though tool tips
        // switched base hints on.
        m.Result = 1;
        return;
    }
    TCustomMaskEdit::CMHintShow(m);
}
