// The size grip, the popup and MRU list boxes and the popup month calendar.
#include "gridlib/editors/ToolCtrlsGx.h"

#include "gui/WinApi.h"

namespace {

// True for the two right-hand corners. MouseMove uses it to choose between growing the width with
// the pointer and taking the width from the left edge; gripAtBottom below makes the same choice
// for the height.
bool gripOnRight(TSizeGripPostion p) { return p == sgpTopRight || p == sgpBottomRight; }
bool gripAtBottom(TSizeGripPostion p) { return p == sgpBottomLeft || p == sgpBottomRight; }

}  // namespace

// ---- TSizeGripGx -----------------------------------------------------------------------------------

TSizeGripGx::TSizeGripGx(TComponent* owner) : TCustomControl(owner) {
    // The grip is a square the size of one scroll-bar arrow, the corner where a vertical and a
    // horizontal bar would meet.
    SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYVSCROLL));
    SetColor(clBtnFace);
    SetControlStyle(ControlStyle() | csCaptureMouse | csReplicatable);
    // CreateWnd here makes no window; it applies the region and the cursor for the current
    // position and triangle setting.
    CreateWnd();
}

TSizeGripGx::~TSizeGripGx() = default;

void TSizeGripGx::CreateWnd() {
    const int w = Width(), h = Height();
    // In triangle mode the window is clipped to the half of its square that lies at its corner, so
    // whatever is under the other half stays visible. For sgpBottomRight with w = h = 16 the
    // points are (0,16), (16,16), (16,0).
    if (triangleWindow_) {
        TPoint pts[3];
        switch (position_) {
        case sgpBottomRight: pts[0] = TPoint(0, h), pts[1] = TPoint(w, h), pts[2] = TPoint(w, 0); break;
        case sgpBottomLeft: pts[0] = TPoint(w, h), pts[1] = TPoint(0, h), pts[2] = TPoint(0, 0); break;
        case sgpTopLeft: pts[0] = TPoint(w - 1, 0), pts[1] = TPoint(0, 0), pts[2] = TPoint(0, h - 1); break;
        case sgpTopRight: pts[0] = TPoint(w, h - 1), pts[1] = TPoint(w, 0), pts[2] = TPoint(1, 0); break;
        }
        SetWindowRgn(this, CreatePolygonRgn(pts, 3, ALTERNATE), true);
    } else {
        // An empty region handle gives the window its whole rectangle back.
        SetWindowRgn(this, HRGN(), true);
    }
    // The top-left and bottom-right corners resize along the NW-SE diagonal; the other two corners
    // resize along NE-SW.
    SetCursor(position_ == sgpTopLeft || position_ == sgpBottomRight ? crSizeNWSE : crSizeNESW);
}

void TSizeGripGx::SetPosition(TSizeGripPostion p) {
    // Returns early, so setting the same corner twice does not rebuild the region or repaint.
    if (p == position_) return;
    position_ = p;
    // The region and cursor come first, then the move into the new corner, then the repaint.
    CreateWnd();
    UpdatePosition();
    Invalidate();
}

void TSizeGripGx::SetTriangleWindow(bool b) {
    if (b == triangleWindow_) return;
    triangleWindow_ = b;
    CreateWnd();
    Invalidate();
}

// Visibility is read from the window itself. SetVisible shows the window without activating it, so
// the window that has the focus keeps it.
bool TSizeGripGx::Visible() const { return IsWindowVisible(const_cast<TSizeGripGx*>(this)); }

void TSizeGripGx::SetVisible(bool v) { ShowWindow(this, v ? SW_SHOWNOACTIVATE : SW_HIDE); }

// Mirrors the grip along one axis only. For example, sgcpToLeft turns sgpBottomRight into
// sgpBottomLeft but leaves sgpTopLeft as it is; SetPosition then returns at once.
void TSizeGripGx::ChangePosition(TSizeGripChangePosition change) {
    TSizeGripPostion p = position_;
    switch (change) {
    case sgcpToLeft:
        if (p == sgpTopRight) p = sgpTopLeft;
        else if (p == sgpBottomRight) p = sgpBottomLeft;
        break;
    case sgcpToRight:
        if (p == sgpTopLeft) p = sgpTopRight;
        else if (p == sgpBottomLeft) p = sgpBottomRight;
        break;
    case sgcpToTop:
        if (p == sgpBottomLeft) p = sgpTopLeft;
        else if (p == sgpBottomRight) p = sgpTopRight;
        break;
    case sgcpToBottom:
        if (p == sgpTopLeft) p = sgpBottomLeft;
        else if (p == sgpTopRight) p = sgpBottomRight;
        break;
    }
    SetPosition(p);
}

// Places the grip in its corner of the parent's client area. With a 200x120 client and a 16x16
// grip, sgpBottomRight goes to (184,104).
void TSizeGripGx::UpdatePosition() {
    TWinControl* p = Parent();
    if (!p) return;
    const int cw = p->ClientWidth(), ch = p->ClientHeight();
    int x = 0, y = 0;
    switch (position_) {
    case sgpTopLeft: break;
    case sgpTopRight: x = cw - Width(); break;
    case sgpBottomRight: x = cw - Width(), y = ch - Height(); break;
    case sgpBottomLeft: y = ch - Height(); break;
    }
    // While internalMove_ is set, the WM_MOVE that SetBounds causes is not answered by Dispatch
    // with another UpdatePosition. The flag is cleared again if SetBounds throws.
    internalMove_ = true;
    try {
        SetBounds(x, y, Width(), Height());
    } catch (...) {
        internalMove_ = false;
        throw;
    }
    internalMove_ = false;
}

void TSizeGripGx::Dispatch(TMessage& m) {
    TCustomControl::Dispatch(m);
    // A move of the grip that it did not make itself puts it back into its corner.
    if (m.Msg == WM_MOVE && !internalMove_) UpdatePosition();
}

void TSizeGripGx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    // Only a left press on a grip that has a parent starts a drag. MouseMove measures every step
    // from the screen point and the parent sizes recorded here at press time.
    if (button != mbLeft || !Parent()) return;
    pressPos_ = ClientToScreen(TPoint(x, y));
    lastPos_ = pressPos_;
    parentClientWidth_ = Parent()->ClientWidth();
    parentClientHeight_ = Parent()->ClientHeight();
    parentWidth_ = Parent()->Width();
    parentHeight_ = Parent()->Height();
}

void TSizeGripGx::MouseMove(TShiftState shift, int x, int y) {
    TCustomControl::MouseMove(shift, x, y);
    TWinControl* p = Parent();
    // The grip follows only a left-button drag that holds the capture, and never while its own
    // SetBounds is running.
    if (!p || !(shift & ssLeft) || !MouseCapture() || internalMove_) return;
    const TPoint pos = ClientToScreen(TPoint(x, y));
    // Repeated moves to the same screen point change nothing and are skipped.
    if (pos == lastPos_) return;
    lastPos_ = pos;
    const TRect work = PrimaryWorkArea();
    // The parent's outer edges on the screen now, and what its frame adds to the client size.
    const TPoint origin = p->ClientToScreen(TPoint(0, 0));
    // Frame sizes come from the press-time sizes, so a parent that changes its frame during the
    // drag does not make the size jump.
    const int frameW = parentWidth_ - parentClientWidth_, frameH = parentHeight_ - parentClientHeight_;
    int left = p->Left(), top = p->Top(), width = p->Width(), height = p->Height();
    if (gripOnRight(position_)) {
        // For a right-side grip the new outer width is the press-time client width plus the
        // pointer's horizontal travel plus the frame. Client 200, frame 4 and +30 pixels of travel
        // give 234. The width is cut so the right edge stays inside the primary work area.
        width = parentClientWidth_ + (pos.x - pressPos_.x) + frameW;
        if (origin.x + width > work.Right) width = work.Right - origin.x;
    } else {
        const int right = origin.x + p->Width();
        // For a left-side grip, moving the pointer left widens the parent: width 204 and 20 pixels
        // to the left give 224. The left edge then moves by the old width minus the new one, so
        // the right edge stays put. The width is cut at the work area's left edge.
        width = parentWidth_ + (pressPos_.x - pos.x);
        if (right - width < work.Left) width = right - work.Left;
        left += p->Width() - width;
    }
    if (gripAtBottom(position_)) {
        height = parentClientHeight_ + (pos.y - pressPos_.y) + frameH;
        if (origin.y + height > work.Bottom) height = work.Bottom - origin.y;
    } else {
        const int bottom = origin.y + p->Height();
        height = parentHeight_ + (pressPos_.y - pos.y);
        if (bottom - height < work.Top) height = bottom - work.Top;
        top += p->Height() - height;
    }
    // Clamping can leave a negative size, for example when the parent already sits past the
    // work-area edge; zero is the smallest size passed on.
    width = std::max(0, width);
    height = std::max(0, height);
    // The client size before the change decides below whether ParentResized fires, so a move
    // without a real resize raises no event.
    const int oldWidth = p->ClientWidth(), oldHeight = p->ClientHeight();
    internalMove_ = true;
    try {
        p->SetBounds(left, top, width, height);
    } catch (...) {
        internalMove_ = false;
        throw;
    }
    internalMove_ = false;
    // A parent that keeps whole rows may have taken another size: keep its edge opposite the grip.
    if (!gripOnRight(position_) && p->Width() != width) p->SetLeft(p->Left() + width - p->Width());
    if (!gripAtBottom(position_) && p->Height() != height) p->SetTop(p->Top() + height - p->Height());
    // The event fires only when the client area really changed size, not on every pointer move.
    if (p->ClientWidth() != oldWidth || p->ClientHeight() != oldHeight) ParentResized();
    // After the parent's resize the grip is put back into its corner.
    UpdatePosition();
}

void TSizeGripGx::ParentResized() { OnParentResized(this); }

void TSizeGripGx::Paint() {
    TCanvas* c = Canvas();
    const int w = Width(), h = Height();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(ClientRect());
    // Stripes parallel to the long side, from it towards the corner: highlight, shadow, shadow,
    // face, repeating.
    static const TColor colors[4] = {clBtnHighlight, clBtnShadow, clBtnShadow, clBtnFace};
    // Draws one diagonal stripe per pixel column, cycling through the four colours every four
    // stripes. Each line starts and ends one pixel past the window edge, because LineTo leaves its
    // end point undrawn.
    for (int i = 0; i < w; ++i) {
        c->Pen()->SetColor(colors[i % 4]);
        switch (position_) {
        case sgpBottomRight:
            c->MoveTo(w, i);
            c->LineTo(i - 1, h + 1);
            break;
        case sgpBottomLeft:
            c->MoveTo(-1, i);
            c->LineTo(w - i, h + 1);
            break;
        case sgpTopLeft:
            c->MoveTo(w - 1 - i, -1);
            c->LineTo(-1, h - i);
            break;
        case sgpTopRight:
            c->MoveTo(i, -1);
            c->LineTo(w + 1, h - i);
            break;
        }
    }
}

// ---- TPopupListboxGx -----------------------------------------------------------------------------------

TPopupListboxGx::TPopupListboxGx(TComponent* owner) : TCustomListBox(owner) {
    // The list starts hidden, as a popup window with owner-drawn rows of fixed height.
    SetVisible(false);
    SetPopupWindow(true);
    SetStyle(lbOwnerDrawFixed);
    SetControlStyle(ControlStyle() | csReplicatable);
    SetTabStop(false);
    // The row height is the height of one line of the font, measured on the text "0".
    SetItemHeight(GetTextHeight());
    DrawBorder();
    // The editor keeps the focus; the list draws its selection as a focused list does.
    SetFocusedLook(true);
    // The grip is a child of the list, in triangle mode, and is placed in its corner at once.
    sizeGrip_ = new TSizeGripGx(this);
    sizeGrip_->SetTriangleWindow(true);
    sizeGrip_->SetParent(this);
    sizeGrip_->UpdatePosition();
}

TPopupListboxGx::~TPopupListboxGx() {
    // Destroying_ comes first, then the list is taken off the image list's free notifications, so
    // a later free of the image list does not notify this object.
    Destroying_();
    if (imageList_) imageList_->RemoveFreeNotification(this);
}

void TPopupListboxGx::DrawBorder() {
    // A raised edge of the border width, or the window's one-pixel border without Ctl3D.
    if (Ctl3D()) SetFrame(bvRaised, BorderWidthGx());
    else SetFrame(bvSpace, 1);
}

void TPopupListboxGx::SetImageList(TCustomImageList* images) {
    if (images == imageList_) return;
    if (imageList_) imageList_->RemoveFreeNotification(this);
    imageList_ = images;
    // The free notification makes Notification clear imageList_ when the image list is freed
    // first.
    if (images) images->FreeNotification(this);
    Invalidate();
}

void TPopupListboxGx::Notification(TComponent* component, TOperation operation) {
    TCustomListBox::Notification(component, operation);
    if (operation == opRemove && component == imageList_) imageList_ = nullptr;
}

// With an external list, the rows are virtual: their text is read from items through
// SelfOnGetData, and nothing is copied. The count is taken at this call only, so a change to items
// needs another call. A null list clears the rows and switches back to fixed owner drawing.
void TPopupListboxGx::SetExtItems(TStrings* items) {
    extItems_ = items;
    if (items) {
        OnData = TLBGetDataEvent(this, &TPopupListboxGx::SelfOnGetData);
        SetStyle(lbVirtualOwnerDraw);
        SetCount(items->Count());
    } else {
        OnData = TLBGetDataEvent();
        SetStyle(lbOwnerDrawFixed);
        Clear();
    }
    Invalidate();
}

void TPopupListboxGx::SelfOnGetData(TWinControl*, int index, AnsiString& text) {
    // Indexes outside the external list leave text unchanged.
    if (extItems_ && index >= 0 && index < extItems_->Count()) text = extItems_->Get(index);
}

// The frame lies on both sides, so it counts twice.
int TPopupListboxGx::GetBorderSize() const { return 2 * FrameWidth(); }

int TPopupListboxGx::GetTextHeight() const { return CalcTextRect(Font(), "0", TRect(0, 0, 0, 0), DT_SINGLELINE).Height(); }

void TPopupListboxGx::SetRowCount(int n) {
    const int rowHeight = ItemHeight() > 0 ? ItemHeight() : GetTextHeight();
    // At least one row is kept. With n = 8, rows 16 pixels high and a 2-pixel frame, the height is
    // 8 * 16 + 4 = 132.
    SetHeight(std::max(n, 1) * rowHeight + GetBorderSize());
}

void TPopupListboxGx::CheckNewSize(int& width, int& height) {
    width = std::max(width, GetSystemMetrics(SM_CXVSCROLL));
    height = std::max(height, GetSystemMetrics(SM_CYVSCROLL));
}

void TPopupListboxGx::SetBounds(int left, int top, int width, int height) {
    // The minimum size is not enforced while the control is being read from a stream or destroyed.
    if (!(ComponentState() & (csReading | csDestroying))) CheckNewSize(width, height);
    const int rowHeight = ItemHeight() > 0 ? ItemHeight() : GetTextHeight();
    const int border = GetBorderSize();
    // The height is snapped down to whole rows. A height of 110 with a 4-pixel border and 16-pixel
    // rows gives 106 / 16 = 6 rows, so the height becomes 100; at least one row always remains.
    rowCount_ = std::max(1, (height - border) / rowHeight);
    TCustomListBox::SetBounds(left, top, width, border + rowCount_ * rowHeight);
}

void TPopupListboxGx::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    // Without an image list the base drawing does all the work.
    if (!imageList_) {
        TCustomListBox::DrawItem(index, rect, state);
        return;
    }
    TCanvas* c = Canvas();
    const bool selected = (state & odSelected) != 0;
    if (selected) {
        c->Brush()->SetColor(clHighlight);
        c->Font()->SetColor(clHighlightText);
    }
    // Indexes outside the list get only the background, in the selection colour when selected.
    if (index < 0 || index >= Count()) {
        c->FillRect(rect);
        return;
    }
    // The image column is the image width plus 4 pixels. The text starts one pixel further right.
    const TRect imageArea(rect.Left, rect.Top, rect.Left + imageList_->Width() + 4, rect.Bottom);
    int imageIndex = index;
    // The image index defaults to the row index; the handler, called with the owner, may change
    // it.
    OnGetItemImageIndex(Owner(), index, imageIndex);
    c->FillRect(imageArea);
    DrawImage(c, imageArea, imageList_, imageIndex, selected);
    const TRect textArea(imageArea.Right, rect.Top, rect.Right, rect.Bottom);
    c->TextRect(textArea, rect.Left + imageList_->Width() + 5, rect.Top, Items()->Get(index));
    if (state & odFocused) c->DrawFocusRect(textArea);
}

void TPopupListboxGx::KeyPress(WideChar& key) {
    // Backspace and Escape empty the search text. Other control characters go straight to the base
    // handling.
    if (key == VK_BACK || key == VK_ESCAPE) {
        searchText_ = AnsiString();
    } else if (key >= 32) {
        const std::uint32_t now = GetTickCount();
        // A pause of more than 2000 ms starts a new search. Unsigned subtraction keeps the test
        // right when the tick count wraps around.
        if (now - searchTick_ > 2000) searchText_ = AnsiString();
        searchTick_ = now;
        // The search text stops growing at 32 characters; later keys search again with the text as
        // it is.
        if (CharCount(searchText_) < 32) searchText_ += CharToText(key);
        // 0xFFFF: the whole list, from its first row.
        Perform(LB_SELECTSTRING, 0xFFFF, reinterpret_cast<LPARAM>(searchText_.c_str()));
        // The key is set to zero so the base handling does not act on it a second time.
        key = 0;
    }
    TCustomListBox::KeyPress(key);
}

void TPopupListboxGx::MouseMove(TShiftState shift, int x, int y) {
    TCustomListBox::MouseMove(shift, x, y);
    const TPoint p(x, y);
    if (p == lastMousePos_) return;
    lastMousePos_ = p;
    // With a button held only a drag the list holds follows the pointer.
    if ((shift & (ssLeft | ssRight | ssMiddle)) && !MouseCapture()) return;
    // The selection follows the pointer over rows that exist; a point below the last row changes
    // nothing.
    const int i = ItemAtPos(p, true);
    if (i >= 0 && i != ItemIndex()) SetItemIndex(i);
}

bool TPopupListboxGx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    if (TCustomListBox::DoMouseWheelDown(shift, mousePos)) return true;
    // When the base class does not handle the wheel, the list scrolls one row. It returns true in
    // both cases, so the wheel is not passed on.
    SetTopIndex(TopIndex() + 1);
    return true;
}

bool TPopupListboxGx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TCustomListBox::DoMouseWheelUp(shift, mousePos)) return true;
    SetTopIndex(std::max(0, TopIndex() - 1));
    return true;
}

void TPopupListboxGx::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // WParam carries the TSizeGripChangePosition to apply. SizeGripChanged runs even without a
    // grip.
    case CM_SETSIZEGRIPCHANGEPOSITION:
        if (sizeGrip_) sizeGrip_->ChangePosition(static_cast<TSizeGripChangePosition>(m.WParam));
        SizeGripChanged();
        return;
    case CM_CTL3DCHANGED:
        TCustomListBox::Dispatch(m);
        DrawBorder();
        return;
    case WM_SIZE:
        TCustomListBox::Dispatch(m);
        if (sizeGrip_) sizeGrip_->UpdatePosition();
        // The flag is set on every WM_SIZE, whatever caused the resize.
        resizedBySizeGrip_ = true;
        SizeGripChanged();
        return;
    default: TCustomListBox::Dispatch(m);
    }
}

// ---- TMRUListboxGx -------------------------------------------------------------------------------------

TMRUListboxGx::TMRUListboxGx(TComponent* owner) : TPopupListboxGx(owner) {
    // The list's own scroll bars are switched off; a separate scroll-bar child shows the position
    // instead.
    SetScrollBars(ssNone);
    scrollBar_ = new TScrollBar(this);
    scrollBar_->SetKind(sbVertical);
    scrollBar_->SetWidth(GetSystemMetrics(SM_CXVSCROLL));
    scrollBar_->SetControlStyle(scrollBar_->ControlStyle() | csReplicatable);
    scrollBar_->SetTabStop(false);
    scrollBar_->SetVisible(false);
    scrollBar_->SetParent(this);
    // The bar's messages come here first: its scrolling scrolls the list.
    barProc_ = scrollBar_->WindowProc();
    // The bar's original window procedure is kept in barProc_. The destructor puts it back.
    scrollBar_->SetWindowProc(TWndMethod(this, &TMRUListboxGx::scrollBarWindowProc));
    UpdateScrollBar();
}

TMRUListboxGx::~TMRUListboxGx() {
    Destroying_();
    if (scrollBar_) scrollBar_->SetWindowProc(barProc_);
}

void TMRUListboxGx::scrollBarWindowProc(TMessage& m) {
    // Scroll notifications from the bar become WM_VSCROLL to the list and do not reach the bar's
    // own procedure; the bar is then set again from the list's top row.
    if (m.Msg == CN_VSCROLL) {
        Perform(WM_VSCROLL, m.WParam, 0);
        UpdateScrollBar();
        return;
    }
    barProc_(m);
    if (m.Msg == WM_MOVE && !placing_) UpdateScrollBar();
}

void TMRUListboxGx::UpdateScrollBar() {
    // placing_ guards against re-entry: the bar's SetBounds sends it a WM_MOVE, which
    // scrollBarWindowProc would answer with this call.
    if (!scrollBar_ || placing_ || (ComponentState() & csDestroying)) return;
    placing_ = true;
    try {
        const int fw = FrameWidth();
        const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
        int top = fw, bottom = Height() - fw;
        TSizeGripGx* grip = SizeGrip();
        // On the right-hand side, the bar stops short of a grip in the same corner, so the two do
        // not overlap.
        if (grip && grip->Position() == sgpBottomRight) bottom = grip->Top();
        else if (grip && grip->Position() == sgpTopRight) top = grip->Top() + grip->Height();
        scrollBar_->SetBounds(Width() - fw - barWidth, top, barWidth, std::max(0, bottom - top));
        const int rowHeight = std::max(1, ItemHeight());
        // With a height of 100, a 4-pixel border and 16-pixel rows, 6 rows are visible. With 10
        // items the bar gets page 6 and range 0..9.
        const int visibleRows = (Height() - GetBorderSize()) / rowHeight;
        const int count = Count();
        if (count > 0 && visibleRows < count) {
            scrollBar_->SetPageSize(visibleRows);
            scrollBar_->SetParams(TopIndex(), 0, count - 1);
            scrollBar_->SetVisible(true);
            // While the bar shows, a right-hand grip fills its whole square beside the bar; a
            // left-hand grip stays a triangle.
            if (grip) grip->SetTriangleWindow(!gripOnRight(grip->Position()));
        } else {
            scrollBar_->SetVisible(false);
            if (grip) grip->SetTriangleWindow(true);
        }
    } catch (...) {
        placing_ = false;
        throw;
    }
    placing_ = false;
}

bool TMRUListboxGx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    bool r = TPopupListboxGx::DoMouseWheelDown(shift, mousePos);
    UpdateScrollBar();
    return r;
}

bool TMRUListboxGx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    bool r = TPopupListboxGx::DoMouseWheelUp(shift, mousePos);
    UpdateScrollBar();
    return r;
}

void TMRUListboxGx::Dispatch(TMessage& m) {
    // The arrow and page keys the editor hands over move the selection, and the rows scroll with
    // it past the first or last one shown: the bar then follows them too.
    const bool key = m.Msg == WM_KEYDOWN;
    // The top row before dispatch is read only for key presses, so that key moves which scroll the
    // list can be detected afterwards.
    const int top = key ? TopIndex() : 0;
    TPopupListboxGx::Dispatch(m);
    if (m.Msg == LB_SETTOPINDEX || m.Msg == WM_VSCROLL || (key && TopIndex() != top)) UpdateScrollBar();
}

// ---- TPopupMonthCalendarGx -------------------------------------------------------------------------------

TPopupMonthCalendarGx::TPopupMonthCalendarGx(TComponent* owner) : TMonthCalendar(owner) {
    SetVisible(false);
    SetPopupWindow(true);
    SetControlStyle(ControlStyle() | csReplicatable);
    // Ctl3D is fixed on for the calendar rather than taken from the parent.
    SetParentCtl3D(false);
    SetCtl3D(true);
    // The border is two raised rings with Ctl3D, else the window's one-pixel line.
    SetBorderWidth(Ctl3D() ? 2 : 1);
    SetTabStop(false);
    SetAutoSize(true);
}

TPopupMonthCalendarGx::~TPopupMonthCalendarGx() = default;

// Null when the owner is not an IComboEditGx; closeUp then does nothing.
IComboEditGx* TPopupMonthCalendarGx::comboEdit() const { return dynamic_cast<IComboEditGx*>(Owner()); }

void TPopupMonthCalendarGx::closeUp(bool accept) {
    if (IComboEditGx* c = comboEdit()) c->CloseUp(accept);
}

void TPopupMonthCalendarGx::DrawBorder() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (Ctl3D()) {
        DrawEdge(c, r, BDR_RAISEDOUTER, BF_RECT);
        InflateRect(r, -1, -1);
        DrawEdge(c, r, BDR_RAISEDINNER, BF_RECT);
    } else {
        c->Brush()->SetColor(clWindowFrame);
        c->FrameRect(r);
    }
}

void TPopupMonthCalendarGx::Paint() {
    TMonthCalendar::Paint();
    DrawBorder();
}

void TPopupMonthCalendarGx::KeyDown(WORD& key, TShiftState shift) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
        const bool accept = key == VK_RETURN;
        key = 0;  // consumed, also when the owner cannot close
        closeUp(accept);
        return;
    }
    TMonthCalendar::KeyDown(key, shift);
}

void TPopupMonthCalendarGx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TMonthCalendar::MouseUp(button, shift, x, y);
    // Only a left-button release inside the client area can accept a date.
    if (button != mbLeft || !ClientRect().Contains(TPoint(x, y))) return;
    // A date of any month shown, the background, a week number, the today link or the month
    // name accepts; the weekday header and the month buttons do not.
    const DWORD hit = HitTest(TPoint(x, y));
    if ((hit & MCHT_CALENDARDATE) != 0 && hit != MCHT_CALENDARDAY && hit != MCHT_TITLEBTNNEXT && hit != MCHT_TITLEBTNPREV)
        closeUp(true);
}

bool TPopupMonthCalendarGx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    if (TMonthCalendar::DoMouseWheelDown(shift, mousePos)) return true;
    // When the base class does not handle the wheel, the date moves by one in either direction.
    // The event counts as handled either way.
    SetDate(Date() + 1);
    return true;
}

bool TPopupMonthCalendarGx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TMonthCalendar::DoMouseWheelUp(shift, mousePos)) return true;
    SetDate(Date() - 1);
    return true;
}

void TPopupMonthCalendarGx::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // Arrow keys, Tab and characters go to the calendar instead of dialog navigation.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS; return;
    case CM_WANTSPECIALKEY:
        // Enter and Escape are claimed only when an owning editor exists to close; KeyDown then
        // receives them.
        if ((m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) && comboEdit()) {
            m.Result = 1;
            return;
        }
        break;
    case WM_LBUTTONDOWN:
        // A press outside the client area closes the calendar without accepting and is not passed
        // on.
        if (!ClientRect().Contains(TPoint(m.XPos(), m.YPos()))) {
            closeUp(false);
            return;
        }
        break;
    case WM_KILLFOCUS: {
        // Kept as a defence: the calendar never takes the focus, but if it had it and lost it to
        // a window not its own, it closes without accepting.
        auto* to = reinterpret_cast<TWinControl*>(m.WParam);
        // The close is posted rather than done inside the focus change; CM_CLOSEUPGX below
        // performs it.
        if (!to || !ContainsControl(to)) PostMessage(this, CM_CLOSEUPGX, 0, 0);
        break;
    }
    case CM_CLOSEUPGX: closeUp(false); return;
    case CM_CTL3DCHANGED:
        TMonthCalendar::Dispatch(m);
        // The border width follows the new Ctl3D value, and AdjustSize lets the autosized calendar
        // take the new border into account.
        SetBorderWidth(Ctl3D() ? 2 : 1);
        AdjustSize();
        Invalidate();
        return;
    default: break;
    }
    TMonthCalendar::Dispatch(m);
}

void TPopupMonthCalendarGx::DefaultHandler(TMessage& m) {
    TMonthCalendar::DefaultHandler(m);
    // After default handling, MCM_SETCURSEL always reports success, whatever the control itself
    // returned.
    if (m.Msg == MCM_SETCURSEL) m.Result = 1;
}
