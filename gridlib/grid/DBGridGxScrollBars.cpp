// The grid's scroll bars: the settings objects with their external bars, the vertical bar that shows
// the current record's place in the dataset, the external horizontal bar, and the largest useful
// first visible cell.
#include "gridlib/grid/DBGridGx.h"

#include "gui/WinApi.h"
#include "rtl/MathUtils.h"

#include <algorithm>

namespace {

// Runs once at static initialisation and registers the published properties of both scroll bar
// classes; the bool exists only so the lambda runs.
const bool scrollBarPropertiesRegistered = [] {
    using B = TDBGridGxScrollBar;
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    RegisterPublishedProperties(
        B::StaticClass(),
        {MakeProperty<B>("ExtScrollBar", ClassTypeInfo(TScrollBar::StaticClass()), &B::ExtScrollBar,
                         &B::SetExtScrollBar),
         MakeProperty<B>("Tracking", boolean, &B::Tracking, &B::SetTracking, 0),
         MakeProperty<B>("Visible", boolean, &B::GetVisible, &B::SetVisible, 1)});
    // The vertical bar keeps its mode; its Visible is only a view of the mode.
    using V = TVertDBGridGxScrollBar;
    TPropInfo visible = MakeProperty<V>("Visible", boolean, &V::GetVisible, &V::SetVisible, 1);
    // Visible is kept out of the stream, so loading sets only VisibleMode. If Visible were
    // streamed, SetVisible would map it to auto or never and could overwrite an always-show mode.
    visible.Stored = [](TObject*) { return false; };
    RegisterPublishedProperties(
        V::StaticClass(),
        {visible, MakeProperty<V>("VisibleMode",
                                  EnumTypeInfo("TScrollBarVisibleModeGx", {"sbAlwaysShowGx", "sbNeverShowGx", "sbAutoShowGx"}),
                                  &V::VisibleMode, &V::SetVisibleMode, sbAutoShowGx)});
    return true;
}();

}  // namespace

// ==== TDBGridGxScrollBar ================================================================================

TDBGridGxScrollBar::TDBGridGxScrollBar(TCustomDBGridGx* grid, TScrollBarKind kind) : grid_(grid), kind_(kind) {}

TDBGridGxScrollBar::~TDBGridGxScrollBar() {
    // Only the grid destroys its settings: the bar gets its own window procedure back, nothing more.
    if (extScrollBar_ && !(grid_->ComponentState() & csDesigning)) extScrollBar_->SetWindowProc(TWndMethod());
    extScrollBar_ = nullptr;
}

// Copies through the setters so their side effects run: relayout, and hooking or unhooking the
// external bar. Any other source goes to the base class.
void TDBGridGxScrollBar::Assign(TPersistent* source) {
    if (auto* src = dynamic_cast<TDBGridGxScrollBar*>(source)) {
        SetVisible(src->Visible());
        SetTracking(src->Tracking());
        SetExtScrollBar(src->ExtScrollBar());
        return;
    }
    TPersistent::Assign(source);
}

void TDBGridGxScrollBar::SetVisible(bool value) {
    // True means auto-show, not always-show, so a bar in sbAlwaysShowGx set Visible=true ends up
    // in auto mode.
    SetVisibleMode(value ? sbAutoShowGx : sbNeverShowGx);
    UpdateExtScrollBar();
}

void TDBGridGxScrollBar::SetVisibleMode(TScrollBarVisibleModeGx value) {
    // An unchanged mode returns early and causes no relayout. Only the vertical bar recomputes its
    // range here; the horizontal one just relayouts.
    if (value == visibleMode_) return;
    visibleMode_ = value;
    if (kind_ == sbVertical) grid_->UpdateScrollBar();
    grid_->LayoutChanged();
}

// An external bar answers with its own visibility. The grid's own bar needs both Visible and the
// WS_VSCROLL/WS_HSCROLL style bit, so a bar the system has hidden counts as not visible.
bool TDBGridGxScrollBar::IsScrollBarVisible() const {
    if (extScrollBar_) return extScrollBar_->Visible();
    const DWORD bit = kind_ == sbVertical ? WS_VSCROLL : WS_HSCROLL;
    return Visible() && (static_cast<DWORD>(GetWindowLong(grid_->Handle(), GWL_STYLE)) & bit) != 0;
}

void TDBGridGxScrollBar::UpdateExtScrollBar() {
    if (extScrollBar_) extScrollBar_->SetVisible(Visible());
}

void TDBGridGxScrollBar::SetExtScrollBar(TScrollBar* value) {
    if (value == extScrollBar_) return;
    // At run time a bar whose window procedure is not its own WndProc is already hooked elsewhere
    // and is refused. The previous bar gets its own procedure back before the new one is hooked.
    const bool runTime = !(grid_->ComponentState() & csDesigning);
    if (runTime && value && !(value->WindowProc() == TWndMethod(static_cast<TControl*>(value), &TControl::WndProc)))
        throw EInvalidGridOperation("Полоса прокрутки " + value->Name() + " уже присоединена к другому элементу");
    if (runTime && extScrollBar_) extScrollBar_->SetWindowProc(TWndMethod());
    extScrollBar_ = value;
    if (value) {
        // Asks for notice when the bar is destroyed, so ScrollBarsAndViewNotification can drop it.
        value->FreeNotification(grid_);
        if (runTime) value->SetWindowProc(TWndMethod(this, &TDBGridGxScrollBar::ExtScrollWindowProc));
    }
    UpdateExtScrollBar();
    // A grid being destroyed skips the scroll range update and relayout.
    if (grid_->ComponentState() & csDestroying) return;
    if (grid_->HandleAllocated()) {
        if (kind_ == sbVertical) grid_->UpdateScrollBar();
        grid_->LayoutChanged();
    }
}

void TDBGridGxScrollBar::ExtScrollWindowProc(TMessage& message) {
    TScrollBar* bar = extScrollBar_;
    if (!bar) return;
    // Scroll notifications reflected to the external bar reach the grid as WM_HSCROLL/WM_VSCROLL
    // with the same parameters, so the grid scrolls as it would from its own bar. The bar still
    // handles the message afterwards.
    if (message.Msg == CN_HSCROLL || message.Msg == CN_VSCROLL) {
        const UINT msg = bar->Kind() == sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
        SendMessage(grid_->Handle(), msg, message.WParam, message.LParam);
    }
    bar->WndProc(message);
}

bool TDBGridGxScrollBar::GetScrollInfo(SCROLLINFO& info) const {
    // The external bar is a control of its own, hence SB_CTL on its handle.
    if (extScrollBar_) return ::GetScrollInfo(extScrollBar_->Handle(), SB_CTL, &info);
    return ::GetScrollInfo(grid_->Handle(), kind_ == sbHorizontal ? SB_HORZ : SB_VERT, &info);
}

// ==== The grid's side ===================================================================================

TDBGridGxScrollBar* TCustomDBGridGx::CreateScrollBar(TScrollBarKind kind) {
    if (kind == sbVertical) return new TVertDBGridGxScrollBar(this, kind);
    return new TDBGridGxScrollBar(this, kind);
}

void TCustomDBGridGx::makeScrollBars() {
    horzScrollBar_.reset(CreateScrollBar(sbHorizontal));
    TDBGridGxScrollBar* vert = CreateScrollBar(sbVertical);
    auto* v = dynamic_cast<TVertDBGridGxScrollBar*>(vert);
    // An override that returns something other than a TVertDBGridGxScrollBar for the vertical kind
    // has it deleted and replaced, so vertScrollBar_ always holds the vertical class.
    if (!v) {
        delete vert;
        v = new TVertDBGridGxScrollBar(this, sbVertical);
    }
    vertScrollBar_.reset(v);
}

void TCustomDBGridGx::ScrollBarsAndViewNotification(TComponent* component) {
    // Compared by address: a component being destroyed is no longer of its own class.
    for (TDBGridGxScrollBar* s : {horzScrollBar_.get(), static_cast<TDBGridGxScrollBar*>(vertScrollBar_.get())})
        if (s && s->ExtScrollBar() && static_cast<TComponent*>(s->ExtScrollBar()) == component) s->ExtScrollBarRemoved();
    // Losing the dataset also drops the mem-table view. CheckIMemTable then looks again, unless
    // the grid itself is going away.
    if (memTable_ && dataLink_ && static_cast<TComponent*>(dataLink_->DataSet()) == component) memTable_ = nullptr;
    if (!(ComponentState() & csDestroying)) CheckIMemTable();
}

// An active sum list numbers the records itself (also a dataset that does not).
bool TCustomDBGridGx::SumListIsSequenced() {
    if (sumList_->Active()) return sumList_->IsSequenced();
    TDataSet* ds = dataLink_->DataSet();
    return ds && ds->Active() && ds->IsSequenced();
}

int TCustomDBGridGx::SumListRecordCount() {
    if (sumList_->Active()) return sumList_->RecordCount();
    TDataSet* ds = dataLink_->DataSet();
    // With no active sum list and no dataset the count is 0.
    return ds ? ds->RecordCount() : 0;
}

int TCustomDBGridGx::SumListRecNo() {
    if (sumList_->Active()) return sumList_->GetRecNo();
    TDataSet* ds = dataLink_->DataSet();
    return ds ? ds->RecNo() : 0;
}

namespace {

bool sameValues(const SCROLLINFO& a, const SCROLLINFO& b) {
    // Compares only range, page and position; fMask is ignored.
    return a.nMin == b.nMin && a.nMax == b.nMax && a.nPage == b.nPage && a.nPos == b.nPos;
}

bool nothingToScroll(const SCROLLINFO& n) {
    // Example: min 1, max 10, page 10 gives 9 <= 10, so nothing scrolls.
    return n.nMin >= n.nMax || n.nMax - n.nMin <= static_cast<int>(n.nPage);
}

}  // namespace

void TCustomDBGridGx::readVertScrollInfo(SCROLLINFO& o) const {
    const UINT mask = SIF_ALL | (vertScrollBar_->VisibleMode() == sbAlwaysShowGx ? SIF_DISABLENOSCROLL : 0);
    o.fMask = mask;
    vertScrollBar_->GetScrollInfo(o);
    // The mask is written again after the read so that n, copied from o, carries the wanted mask
    // (with SIF_DISABLENOSCROLL in always-show mode) into SetScrollInfo.
    o.fMask = mask;
}

void TCustomDBGridGx::applyVertScrollInfo(SCROLLINFO n, const SCROLLINFO& o) {
    TVertDBGridGxScrollBar* vb = vertScrollBar_.get();
    const TScrollBarVisibleModeGx mode = vb->VisibleMode();
    // extMax keeps the real maximum for an external bar while the window's own bar is given an
    // empty range.
    int extMax = 1;
    // Hidden or replaced by an external bar: the window's bar gets an empty range and hides.
    if (!vb->Visible() || vb->ExtScrollBar()) {
        extMax = n.nMax;
        n.nMax = n.nMin;
    }
    // The window's bar is rewritten only when its values or mode changed, or when vertBarAnew_
    // asks for a first write. The external bar is refreshed on every call.
    if (!sameValues(n, o) || mode != appliedVertMode_ || vertBarAnew_) {
        vertBarAnew_ = false;
        if (mode == sbAlwaysShowGx && !vb->ExtScrollBar()) {
            // Always-show keeps the bar shown with both arrows disabled when there is nothing to
            // scroll.
            if (nothingToScroll(n)) EnableScrollBar(Handle(), SB_VERT, ESB_DISABLE_BOTH);
            ShowScrollBar(Handle(), SB_VERT, true);
        } else if (mode != appliedVertMode_) {
            appliedVertMode_ = mode;
            // Leaving always-show with nothing to scroll re-enables the arrows before hiding, so a
            // later show does not start disabled.
            if (nothingToScroll(n)) {
                EnableScrollBar(Handle(), SB_VERT, ESB_ENABLE_BOTH);
                ShowScrollBar(Handle(), SB_VERT, false);
            }
        }
        SetScrollInfo(Handle(), SB_VERT, &n, true);
        appliedVertMode_ = mode;
    }
    if (TScrollBar* ext = vb->ExtScrollBar()) {
        // The page is cleared before the range changes and set after it, so the new range is never
        // applied together with the old page.
        ext->SetPageSize(0);
        // The min keeps the range ordered when the stored maximum lies below nMin.
        ext->SetParams(n.nPos, std::min(n.nMin, extMax), extMax);
        ext->SetPageSize(static_cast<int>(n.nPage));
    }
}

void TCustomDBGridGx::UpdateScrollBar() {
    if (!dataLink_ || !vertScrollBar_ || !HandleAllocated()) return;
    if (ViewScroll()) {
        MTUpdateVertScrollBar();
        return;
    }
    SCROLLINFO o;
    readVertScrollInfo(o);
    SCROLLINFO n = o;
    // Defaults for an inactive link: range 0..1 with page 2, which nothingToScroll treats as
    // nothing to scroll.
    n.nMin = 0;
    n.nMax = 1;
    n.nPage = 2;
    n.nPos = 0;
    if (dataLink_->Active()) {
        TDataSet* ds = dataLink_->DataSet();
        if (SumListIsSequenced()) {
            n.nMin = 1;
            n.nPage = static_cast<UINT>(std::max(0, VisibleDataRowCount()));
            // Example: 100 records and 10 visible rows give min 1, page 10, max 109. Record 100
            // then puts the thumb at 100 = 109 - 10 + 1, the end of the track.
            n.nMax = SumListRecordCount() + static_cast<int>(n.nPage) - 1;
            const TDataSetState st = ds->State();
            // Inserting (and later states) has no record number yet: the thumb stays.
            if (st == dsInactive || st == dsBrowse || st == dsEdit) n.nPos = SumListRecNo();
            else n.nPos = o.nPos;
        } else {
            // Without record numbers: top, middle or bottom.
            n.nMin = 0;
            n.nPage = 0;
            // Three thumb places: 0 at Bof, 4 at Eof, 2 otherwise. Page 0 leaves the thumb at its
            // smallest.
            n.nMax = 4;
            n.nPos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
        }
    }
    applyVertScrollInfo(n, o);
}

void TCustomDBGridGx::UpdateHorzExtScrollBar() {
    if (!horzScrollBar_) return;
    TScrollBar* ext = horzScrollBar_->ExtScrollBar();
    if (!ext) return;
    SCROLLINFO o;
    o.fMask = SIF_ALL;
    horzScrollBar_->GetScrollInfo(o);
    SCROLLINFO n = o;
    n.nMin = 0;
    n.nPage = static_cast<UINT>(std::max(0, VisibleColCount()));
    // Columns are mapped onto 0..127. A maximum of 0 when every column fits leaves no range.
    n.nMax = VisibleColCount() + FixedCols() == ColCount() ? 0 : 127;
    TGridDrawInfo di;
    CalcDrawInfo(di);
    const TGridCoord m = MaxTopLeftCell(TGridCoord{ColCount() - 1, RowCount() - 1}, di);
    // Every column fitting leaves nothing to divide by: the thumb stays at the start.
    const int span = m.X - FixedCols();
    // Example: LeftCol 5, FixedCols 1, span 4 gives MulDiv(4, 127, 4) = 127, the far end.
    n.nPos = span > 0 ? MulDiv(LeftCol() - FixedCols(), 127, span) : 0;
    if (!sameValues(n, o)) {
        ext->SetPageSize(0);
        // The page stays 0 on the external horizontal bar; parameters are sent only when something
        // changed.
        ext->SetParams(n.nPos, n.nMin, n.nMax);
    }
}

namespace {

int maxTopLeftOnAxis(int last, const TGridAxisDrawInfo& axis) {
    // A last cell inside the fixed cells is returned as it is.
    if (last < axis.FixedCellCount) return last;
    int space = axis.GridExtent + axis.EffectiveLineWidth;
    int r = last;
    for (int i = last; i >= axis.FixedCellCount; --i) {
        const int e = axis.GetExtent(i);
        if (e <= 0) continue;
        space -= e + axis.EffectiveLineWidth;
        if (space < axis.FixedBoundary) {
            // One sized cell is always reachable.
            if (r == last && axis.GetExtent(last) <= 0) r = i;
            break;
        }
        r = i;
    }
    return r;
}

}  // namespace

// Each axis is solved on its own: column from Horz, row from Vert.
TGridCoord MaxTopLeftCell(TGridCoord coord, const TGridDrawInfo& drawInfo) {
    return TGridCoord{maxTopLeftOnAxis(coord.X, drawInfo.Horz), maxTopLeftOnAxis(coord.Y, drawInfo.Vert)};
}
