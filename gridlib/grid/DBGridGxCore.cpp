// The grid's spine: the objects it owns, its data link and field map, the reactions to the
// dataset's events, the editing flow between the in-place editor and the field, the option sets
// and the layout locks, and the unit's shared state.
#include "gridlib/grid/DBGridGx.h"

#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "rtl/Filers.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <utility>

// ==== Unit state ========================================================================================

TFont* SortMarkerFont = nullptr;
// Startup sets the keys, the cursors and the search look. It also gives the timeout and both
// search colours the same values they start with here, so a restart after a full shutdown returns
// them to these.
TShortCut DBGridGxInplaceSearchKey = 0;
TShortCut DBGridGxInplaceSearchNextKey = 0;
TShortCut DBGridGxInplaceSearchPriorKey = 0;
TShortCut DBGridGxSetValueFromPrevRecordKey = 0;
TShortCut DBGridGxFindDialogKey = 0;
int DBGridGxInplaceSearchTimeOut = 1500;
TColor DBGridGxInplaceSearchColor = 65535;
TColor DBGridGxInplaceSearchTextColor = clBlack;
bool DBGridGxDebugDraw = false;
int ColSelectionAreaHeight = 7;
HCURSOR DBGridGxColSelectCursor = nullptr;
HCURSOR DBGridGxRowSelectCursor = nullptr;
HCURSOR DBGridGxRowMoveCursor = nullptr;

namespace {

// Counts DBGridGxStartup calls not yet matched by DBGridGxShutdown. Only the step from zero to one
// builds the unit's objects, and only the step back to zero frees them.
int g_startCount = 0;
// Set once a grid or SharedColCellParams has started the unit. That start takes a count that no
// Shutdown here gives back, so a balanced pair of explicit Startup and Shutdown calls leaves the
// globals standing.
bool g_keptUp = false;
// Made by Startup, freed by the last Shutdown, and reached through SharedColCellParams.
TColCellParamsGx* g_sharedParams = nullptr;

// The height of the sort marker pictures the digits stand beside.
constexpr int SortMarkerBitmapHeight = 9;

// The three cursors of the grid, drawn here: a downward arrow over a column title (selecting the
// column) and the right and left arrows over the indicator (selecting and moving rows).
HCURSOR makeArrowCursor(const AnsiString& name, const std::vector<TPoint>& shape, int hotX, int hotY) {
    // A cursor already loadable under this name is used as it is. Otherwise one is drawn and
    // registered under the name, so the load below finds it in either case and throws only if
    // neither worked.
    if (!LoadCursor(HInstance, name)) {
        TBitmap picture;
        // Fuchsia fills the 32 by 32 picture and is made transparent afterwards, so only the
        // polygon shows: white outline, black fill.
        picture.SetSize(32, 32);
        TCanvas* c = picture.Canvas();
        c->Brush()->SetColor(clFuchsia);
        c->FillRect(TRect(0, 0, 32, 32));
        c->Pen()->SetColor(clWhite);
        c->Brush()->SetColor(clBlack);
        c->Polygon(shape);
        picture.SetTransparentColor(clFuchsia);
        if (HCURSOR made = CreateCursor(&picture, hotX, hotY)) RegisterCursorResource(name, made);
    }
    HCURSOR cursor = LoadCursor(HInstance, name);
    if (!cursor) throw EOutOfResources("Не удалось загрузить курсор");
    return cursor;
}

void loadCursors() {
    // Each polygon lists points in the 32 by 32 picture, and the last two numbers are the hot spot
    // at the arrow's tip. Here (7, 17) sits just inside the downward point at (7, 18).
    DBGridGxColSelectCursor = makeArrowCursor(
        "DOWNCURGX", {{5, 0}, {10, 0}, {10, 10}, {15, 10}, {7, 18}, {0, 10}, {5, 10}}, 7, 17);
    DBGridGxRowSelectCursor = makeArrowCursor(
        "RIGHTCURGX", {{0, 5}, {10, 5}, {10, 0}, {18, 7}, {10, 15}, {10, 10}, {0, 10}}, 17, 7);
    DBGridGxRowMoveCursor = makeArrowCursor(
        "LEFTCURGX", {{18, 5}, {8, 5}, {8, 0}, {0, 7}, {8, 15}, {8, 10}, {18, 10}}, 1, 7);
}

// Line breaks as the editor shows them: every CR, LF or CR LF becomes CR LF.
AnsiString adjustLineBreaks(const AnsiString& text) {
    const std::string& s = text.str();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            out += "\r\n";
            // A CR followed by LF is taken as one break, so "a\rb\nc\r\nd" becomes
            // "a\r\nb\r\nc\r\nd". Only CR looks ahead, so LF followed by CR counts as two breaks.
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return AnsiString(out);
}

// Starts the unit for the rest of the run the first time a grid needs its globals.
void ensureStarted() {
    // Runs Startup at most once in the program's life, and later calls return at once.
    if (g_keptUp) return;
    g_keptUp = true;
    DBGridGxStartup();
}

}  // namespace

// Starts the unit if needed, so the shared parameters exist even before any grid is made. The
// object stays the unit's own.
TColCellParamsGx* SharedColCellParams() {
    ensureStarted();
    return g_sharedParams;
}

void DBGridGxStartup() {
    // Only the outermost of nested calls builds the state; later calls only raise the count. The
    // count is raised before the work, so on failure it goes back to zero and the font is freed
    // before the exception leaves.
    if (g_startCount++ > 0) return;
    try {
        SortMarkerFont = new TFont();
        SortMarkerFont->SetName("Arial");
        // With SortMarkerBitmapHeight 9 this gives -8: one less than the marker pictures' height,
        // given as a negative number.
        SortMarkerFont->SetHeight(1 - SortMarkerBitmapHeight);
        loadCursors();
        DBGridGxInplaceSearchKey = ShortCut('F', ssCtrl);
        DBGridGxInplaceSearchNextKey = ShortCut(VK_RETURN, ssCtrl);
        DBGridGxInplaceSearchPriorKey = ShortCut(VK_RETURN, ssCtrl | ssShift);
        DBGridGxSetValueFromPrevRecordKey = ShortCut(222, ssCtrl);
        DBGridGxFindDialogKey = ShortCut('F', ssCtrl);
        DBGridGxInplaceSearchTimeOut = 1500;
        DBGridGxInplaceSearchColor = 65535;
        DBGridGxInplaceSearchTextColor = clBlack;
        g_sharedParams = new TColCellParamsGx();
        CreateGridImageLists();
        DBGridGxDebugDraw = false;
        RegisterGridLayoutInterceptorsGx();
    } catch (...) {
        g_startCount = 0;
        delete SortMarkerFont;
        SortMarkerFont = nullptr;
        throw;
    }
}

void DBGridGxShutdown() {
    // A call at a count of zero does nothing, and only the call that brings the count to zero
    // frees the objects. After two Startups, the first Shutdown only lowers the count to one.
    if (g_startCount == 0 || --g_startCount > 0) return;
    // The cursors stay registered as the program's resources; the grid only lets go of them.
    DBGridGxColSelectCursor = DBGridGxRowSelectCursor = DBGridGxRowMoveCursor = nullptr;
    delete SortMarkerFont;
    SortMarkerFont = nullptr;
    delete g_sharedParams;
    g_sharedParams = nullptr;
    FreeGridImageLists();
    UnregisterGridLayoutInterceptorsGx();
}

// ==== Unit helpers ======================================================================================

int FieldAsIntegerOrDefault(TField* field, int defaultValue) {
    // Returns an int only for integral or numeric types whose value fits. A missing field, any
    // other type, or a value outside the int range gives defaultValue.
    if (!field) return defaultValue;
    auto inRange = [](double v) { return v >= INT_MIN && v <= INT_MAX; };
    switch (field->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord: return field->AsInteger();
        case ftLargeint: {
            // A large-integer field not held by a TLargeintField, or a null one, gives the
            // default. 5000000000 is above INT_MAX (2147483647), so it also gives the default.
            if (!dynamic_cast<TLargeintField*>(field) || field->IsNull()) return defaultValue;
            const long long v = field->AsLargeInt();
            return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : defaultValue;
        }
        // Float and currency values are range-checked as doubles before AsInteger converts them:
        // 3e9 gives the default, while 12.0 gives 12.
        case ftFloat: return inRange(field->AsFloat()) ? field->AsInteger() : defaultValue;
        case ftCurrency: return inRange(field->AsCurrency().ToDouble()) ? field->AsInteger() : defaultValue;
        case ftBCD:
        case ftFMTBcd:
            // BCD values are checked for null first, then for range as floats are.
            if (field->IsNull()) return defaultValue;
            return inRange(field->AsFloat()) ? field->AsInteger() : defaultValue;
        default: return defaultValue;
    }
}

bool AllFieldsCanModify(const std::vector<TField*>& fields) {
    // An empty list gives true.
    return std::all_of(fields.begin(), fields.end(), [](TField* f) { return f->CanModify(); });
}

void RepaintRowCells(TCustomDBGridGx* grid, int row) {
    // Goes through the grid's own InvalidateCell for every column, fixed ones included; that
    // method ignores a row outside the grid.
    for (int c = 0; c < grid->ColCount(); ++c) grid->InvalidateCell(c, row);
}

void RemoveQueuedMessage(HWND window, UINT message) {
    TMsg m;
    // Takes at most one queued message of that kind. If the message taken is a quit request, it is
    // posted again so the program's loop still ends.
    if (PeekMessage(&m, window, message, message, PM_REMOVE) && m.message == WM_QUIT)
        PostQuitMessage(static_cast<int>(m.wParam));
}

bool MeasureCellText(unsigned flags, TCanvas* canvas, int rightIndent, int& textHeight, int& textWidth, bool wordWrap,
                     const TRect& rect, const AnsiString& text, int interlinear) {
    // The text is laid out in the cell's width less the right indent and two pixels, but never
    // less than one pixel. DT_CALCRECT makes DrawTextGx measure only, growing the box to fit.
    TRect box(0, 0, std::max(1, rect.Width() - rightIndent - 2), 0);
    unsigned fmt = flags | DT_CALCRECT | DT_NOPREFIX;
    if (wordWrap) fmt |= DT_WORDBREAK;
    textHeight = DrawTextGx(canvas->Handle(), text, -1, box, fmt);
    textWidth = box.Width();
    const int room = std::max(1, rect.Width() - rightIndent - 2);
    // True means the text does not fit. A cell 50 wide and 18 high, with indent 3 and interlinear
    // 4, leaves 45 pixels of width and 15 of height, so text 16 high overflows.
    return textWidth > room || textHeight > rect.Height() - interlinear + 1;
}

int MeasureTextWidth(TCanvas* canvas, const AnsiString& text) {
    // The box starts one pixel wide, and a single-line DT_CALCRECT widens it to the text. The
    // result is the text's full unwrapped width.
    TRect box(0, 0, 1, 0);
    DrawTextGx(canvas->Handle(), text, -1, box, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    return box.Width();
}

bool GridRectContains(int aCol, int aRow, const TGridRect& r) {
    // Both edges count as inside: a rectangle from column 1 to 3 contains columns 1, 2 and 3.
    return r.Left <= aCol && aCol <= r.Right && r.Top <= aRow && aRow <= r.Bottom;
}

void TurnRect(TRect& r) {
    // Swaps width and height and keeps the top-left corner. (10, 20, 40, 30), 30 wide and 10 high,
    // becomes (10, 20, 20, 50).
    const int w = r.Width(), h = r.Height();
    r.Right = r.Left + h;
    r.Bottom = r.Top + w;
}

// ==== TGridDataLinkGx ===================================================================================

TGridDataLinkGx::TGridDataLinkGx(TCustomDBGridGx* grid) : grid_(grid) { SetVisualControl(true); }

TGridDataLinkGx::~TGridDataLinkGx() { ClearMapping(); }

// Appends one entry per call, in call order. The entry holds the dataset field's index, or -1 when
// there is no dataset or a sparse map's FindField finds no field of that name. A non-sparse map
// uses FieldByName instead.
bool TGridDataLinkGx::AddMapping(const AnsiString& fieldName) {
    // Once the count reaches MaxMapSize, every further call throws before the map changes.
    if (fieldCount_ >= MaxMapSize) throw EInvalidGridOperation("Таблица не может показать больше 256 столбцов");
    TDataSet* ds = DataSet();
    TField* field = nullptr;
    if (ds) field = sparse_ ? ds->FindField(fieldName) : ds->FieldByName(fieldName);
    if (fieldCount_ >= static_cast<int>(map_.size())) {
        // Capacity grows 8, 16, 32 and so on, doubling, but never past MaxMapSize. fieldCount_,
        // not the vector's size, tells how many entries are real.
        const long long grown = map_.empty() ? 8 : static_cast<long long>(map_.size()) * 2;
        map_.resize(static_cast<std::size_t>(std::min<long long>(grown, MaxMapSize)));
    }
    map_[static_cast<std::size_t>(fieldCount_)] = field ? field->Index() : -1;
    // The grid is told when this field is destroyed, so Notification can clear the columns that
    // point to it.
    if (field) field->FreeNotification(grid_);
    ++fieldCount_;
    return true;
}

void TGridDataLinkGx::ClearMapping() {
    map_.clear();
    map_.shrink_to_fit();
    fieldCount_ = 0;
}

int TGridDataLinkGx::GetMappedIndex(int index) const {
    // An index outside the filled part gives -1, the same value as a name that found no field.
    return index >= 0 && index < fieldCount_ ? map_[static_cast<std::size_t>(index)] : -1;
}

// True when the grid shows the dataset's default fields, and also when there is no dataset. False
// when the dataset's fields are not default, or, in a sparse map, as soon as one name found no
// field.
bool TGridDataLinkGx::GetDefaultFields() const {
    TDataSet* ds = DataSet();
    if (!ds) return true;
    if (!ds->DefaultFields()) return false;
    if (sparse_)
        for (int i = 0; i < fieldCount_; ++i)
            if (map_[static_cast<std::size_t>(i)] < 0) return false;
    return true;
}

TField* TGridDataLinkGx::GetFields(int index) const {
    const int mapped = GetMappedIndex(index);
    TDataSet* ds = DataSet();
    // An index beyond the dataset's present field count gives null instead of reaching past its
    // fields.
    if (mapped < 0 || !ds || mapped >= ds->FieldCount()) return nullptr;
    return ds->Fields()->Fields(mapped);
}

void TGridDataLinkGx::ActiveChanged() {
    grid_->LinkActive(Active());
    // These reactions end with modified_ cleared: once the grid has reread the data, text typed
    // earlier is not posted.
    modified_ = false;
}

void TGridDataLinkGx::DataSetChanged() {
    grid_->DataChanged();
    modified_ = false;
}

void TGridDataLinkGx::DataSetScrolled(int distance) { grid_->Scroll(distance); }

void TGridDataLinkGx::RecordChanged(TField* field) {
    grid_->RecordChanged(field);
    modified_ = false;
}

void TGridDataLinkGx::EditingChanged() {
    // The indicator cell is repainted only when the indicator is on and its row lies inside the
    // grid.
    if ((grid_->Options() & dgIndicator) && grid_->IndicatorRow() >= 0 && grid_->IndicatorRow() < grid_->RowCount())
        grid_->InvalidateCell(0, grid_->IndicatorRow());
}

void TGridDataLinkGx::LayoutChanged() {
    // The dataset may have made its fields anew: the columns find theirs again by name.
    grid_->columns_->ActiveChanged();
    // dataSetLayout_ tells the pass that the dataset started it. The old value comes back even
    // when the pass throws, so nested calls restore each other's values.
    const bool saved = grid_->dataSetLayout_;
    grid_->dataSetLayout_ = true;
    try {
        grid_->LayoutChanged();
    } catch (...) {
        grid_->dataSetLayout_ = saved;
        throw;
    }
    grid_->dataSetLayout_ = saved;
    TDataLink::LayoutChanged();
}

void TGridDataLinkGx::FocusControl(TField** field) {
    if (!field || !*field) return;
    grid_->SetSelectedField(*field);
    // Counts as handled only when the grid could select a column of that field and take focus.
    // Then *field is cleared for the caller and the editor opens; a field with no column leaves
    // *field as it was.
    if (grid_->SelectedField() == *field && grid_->AcquireFocus()) {
        *field = nullptr;
        grid_->ShowEditor();
    }
}

void TGridDataLinkGx::UpdateData() {
    // A call arriving while one is running returns at once, so the grid's UpdateData is never
    // entered twice.
    if (inUpdateData_) return;
    inUpdateData_ = true;
    try {
        // Only text the user changed is written. modified_ is cleared after a successful write and
        // stays set when the write throws.
        if (modified_) grid_->UpdateData();
        modified_ = false;
    } catch (...) {
        inUpdateData_ = false;
        throw;
    }
    inUpdateData_ = false;
}

void TGridDataLinkGx::Reset() {
    // With typed text pending, the editor takes the record's values again, and RecordChanged with
    // no field also repaints the whole grid. Otherwise the dataset's edit is cancelled.
    if (modified_) RecordChanged(nullptr);
    else if (DataSet()) DataSet()->Cancel();
}

int TGridDataLinkGx::MoveBy(int distance) {
    // The whole view is there: a long move jumps by record number.
    TDataSet* ds = DataSet();
    // Only in ViewScroll mode, with the dataset browsing and a move longer than one record. At
    // RecNo 10, a move of -5 sets RecNo 5 and reports all 5 as done; a target outside 1 to
    // RecordCount falls back to the base move.
    if (grid_->ViewScroll() && Active() && std::abs(distance) > 1 && ds->State() == dsBrowse) {
        const int to = ds->RecNo() + distance;
        if (to >= 1 && to <= ds->RecordCount()) {
            ds->SetRecNo(to);
            return distance;
        }
    }
    return TDataLink::MoveBy(distance);
}

// ==== TCustomDBGridGx: construction =====================================================================

TCustomDBGridGx::TCustomDBGridGx(TComponent* owner) : TCustomGrid(owner) {
    // The unit's shared objects must exist before the grid builds anything that uses them.
    ensureStarted();
    TCustomGrid::SetDefaultDrawing(false);
    indicatorOffset_ = 1;
    options_ = DefaultDBGridOptions;
    // topDataOffset_ is the number of rows above the first data row; DataRowCount, UpdateActive
    // and Scroll count from it.
    topDataOffset_ = GetTopDataOffset();
    SetScrollBars(ssHorizontal);
    TCustomGrid::SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goColMoving |
                            goEditing | goTabs);
    columnDefValues_.reset(CreateColumnDefValues());
    columns_.reset(CreateColumns());
    visibleColumns_ = std::make_unique<TColumnsGxList>();
    SetRowCount(2);
    SetColCount(2);
    dataLink_ = std::make_unique<TGridDataLinkGx>(this);
    SetColor(clWindow);
    footerColor_ = clWindow;
    SetParentColor(false);
    titleFont_ = std::make_unique<TFont>();
    // Title and footer font changes reach fontChangedSub, which may start a layout pass.
    titleFont_->OnChange = TNotifyEvent(this, &TCustomDBGridGx::fontChangedSub);
    HideEditor();
    titleHeight_ = titleRowHeight_ = titleLines_ = 0;
    headTree_ = std::make_unique<THeadTreeNode>("Root", 10, 0);
    vTitleMargin_ = 10;
    useMultiTitle_ = false;
    rowSizingAllowed_ = false;
    optionsGx_ = DefaultDBGridGxOptions;
    sortMarkedColumns_ = std::make_unique<TColumnsGxList>();
    footerFont_ = std::make_unique<TFont>();
    footerFont_->OnChange = TNotifyEvent(this, &TCustomDBGridGx::fontChangedSub);
    rowTextSpacing_ = 4;
    colCellParams_ = std::make_unique<TColCellParamsGx>();
    titleImageChangeLink_ = std::make_unique<TChangeLink>();
    titleImageChangeLink_->OnChange = TNotifyEvent(this, &TCustomDBGridGx::titleImageChanged);
    makeScrollBars();
    RegetDefaultStyle();
    AcquireSharedDrawBitmap();
}

TCustomDBGridGx::~TCustomDBGridGx() {
    // Drops a deferred layout request still queued for this window, so it is not handled for a
    // grid that is going.
    RemoveQueuedMessage(Handle(), CM_DEFERLAYOUTGX);
    // The font handlers are cut first, so a font change during teardown starts no layout pass.
    if (titleFont_) titleFont_->OnChange = TNotifyEvent();
    if (footerFont_) footerFont_->OnChange = TNotifyEvent();
    // No more layout passes; the link lets go of the dataset, then the columns leave the grid's
    // lists while those still stand.
    layoutLock_ = 1;
    dataLink_->SetDataSource(nullptr);
    columns_.reset();
    dataLink_.reset();
    if (titleImages_) titleImages_->UnRegisterChanges(titleImageChangeLink_.get());
    if (style_) style_->RemoveChangeNotification(this);
    ReleaseSharedDrawBitmap();
}

TColumnDefValuesGx* TCustomDBGridGx::CreateColumnDefValues() { return new TDBGridGxColumnDefValuesGx(this); }

TDBGridColumnsGx* TCustomDBGridGx::CreateColumns() { return new TDBGridColumnsGx(this, ColumnClassOf<TDBGridColumnGx>()); }

void TCustomDBGridGx::fontChangedSub(TObject* sender) {
    // A font set for the titles or footers is the grid's own from then on, not its parent's.
    if (!Loading() && !copyingParentFont_) SetParentFont(false);
    // A footer font change lays the grid out again only while footer rows are shown, and a title
    // font change only while titles are on.
    if (sender == footerFont_.get()) {
        if (footerRowCount_ > 0) LayoutChanged();
    } else if (options_ & dgTitles) {
        LayoutChanged();
    }
}

// ==== Layout locks ======================================================================================

void TCustomDBGridGx::BeginUpdate() { ++updateLock_; }

void TCustomDBGridGx::EndUpdate() {
    // The count never goes below zero, so an extra EndUpdate does nothing.
    if (updateLock_ > 0) --updateLock_;
}

void TCustomDBGridGx::BeginLayout() {
    BeginUpdate();
    // Only the outermost BeginLayout opens the column collection's update bracket; nested calls
    // only count.
    if (layoutLock_ == 0) columns_->BeginUpdate();
    ++layoutLock_;
}

void TCustomDBGridGx::EndLayout() {
    if (layoutLock_ != 0) {
        // Only the outermost EndLayout runs the layout pass and closes the column bracket; inner
        // calls only count down.
        if (layoutLock_ == 1) {
            try {
                InternalLayout();
            } catch (...) {
                // If the pass fails, the column bracket is still closed and any error from closing
                // it is dropped, so the pass's own exception is the one that leaves. Both counts
                // are unwound first.
                try {
                    columns_->EndUpdate();
                } catch (...) {
                }
                --layoutLock_;
                EndUpdate();
                throw;
            }
            try {
                columns_->EndUpdate();
            } catch (...) {
                // If closing the column bracket fails, both counts are still unwound before its
                // error leaves.
                --layoutLock_;
                EndUpdate();
                throw;
            }
        }
        --layoutLock_;
    }
    // Runs on every call, even with no layout lock held, matching the BeginUpdate inside
    // BeginLayout.
    EndUpdate();
}

void TCustomDBGridGx::CancelLayout() {
    // Unwinds the counts and the column bracket as EndLayout does, but runs no layout pass.
    if (layoutLock_ == 0) return;
    if (layoutLock_ == 1) columns_->EndUpdate();
    --layoutLock_;
    EndUpdate();
}

bool TCustomDBGridGx::AcquireLayoutLock() {
    // Refuses while any update or layout lock is held, so a change made inside a bracket is not
    // laid out in the middle of it.
    if (updateLock_ != 0 || layoutLock_ != 0) return false;
    BeginLayout();
    return true;
}

void TCustomDBGridGx::DeferLayout() {
    TMsg m;
    // At most one deferred request waits in the queue. After posting, the caller's layout lock is
    // given up without a pass; a call that holds no lock only posts.
    if (!PeekMessage(&m, Handle(), CM_DEFERLAYOUTGX, CM_DEFERLAYOUTGX, PM_NOREMOVE))
        PostMessage(Handle(), CM_DEFERLAYOUTGX, 0, 0);
    CancelLayout();
}

void TCustomDBGridGx::LayoutChanged() {
    // The pass runs at once only when nothing holds a lock; otherwise this call does nothing.
    if (AcquireLayoutLock()) EndLayout();
}

void TCustomDBGridGx::CMDeferLayout(TMessage&) {
    if (AcquireLayoutLock()) {
        EndLayout();
    } else {
        // Someone holds a lock: ask again later (the pass that lock ends removes the request).
        TMsg m;
        if (!PeekMessage(&m, Handle(), CM_DEFERLAYOUTGX, CM_DEFERLAYOUTGX, PM_NOREMOVE))
            PostMessage(Handle(), CM_DEFERLAYOUTGX, 0, 0);
    }
}

void TCustomDBGridGx::Dispatch(TMessage& m) {
    // Hint and window messages handled there go no further.
    if (DispatchHintsAndWindowMessages(m)) return;
    if (m.Msg == CM_DEFERLAYOUTGX) {
        CMDeferLayout(m);
        return;
    }
    // System colour changes are taken before the base grid sees the message.
    if (m.Msg == WM_SYSCOLORCHANGE || m.Msg == CM_SYSCOLORCHANGE) SysColorsChanged();
    TCustomGrid::Dispatch(m);
    if (m.Msg == CM_RECREATEWND) {
        // A window made anew (the horizontal bar switched on or off as fitting is) has lost its
        // vertical bar: the record's place is shown on it again, not only at the next move.
        vertBarAnew_ = true;
        UpdateScrollBar();
    }
}

// ==== Data source, columns and fields ===================================================================

void TCustomDBGridGx::SetDataSource(TDataSource* ds) {
    // Setting the same source again does nothing.
    if (ds == dataLink_->DataSource()) return;
    dataLink_->SetDataSource(ds);
    // The grid hears when the source is destroyed, and Notification then unsets it.
    if (ds) ds->FreeNotification(this);
    LinkActive(dataLink_->Active());
}

void TCustomDBGridGx::DefineFieldMap() {
    // Customized columns give one entry per column, in column order, found by name in a sparse
    // map, so a name the dataset lacks gives -1. Otherwise each visible dataset field gives an
    // entry in dataset order; this branch needs a dataset and runs only while the link is active.
    if (columns_->State() == csCustomized) {
        dataLink_->SetSparseMap(true);
        for (int i = 0; i < columns_->Count(); ++i) dataLink_->AddMapping(columns_->Items(i)->FieldName());
    } else {
        dataLink_->SetSparseMap(false);
        TDataSet* ds = dataLink_->DataSet();
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields()->Fields(i);
            if (f->Visible()) dataLink_->AddMapping(f->FieldName());
        }
    }
}

void TCustomDBGridGx::GetDatasetFieldList(TList* list) {
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    if (!ds) return;
    // Every field is appended, hidden ones too. Without a data source or dataset, the list is left
    // as it is.
    for (int i = 0; i < ds->FieldCount(); ++i) list->Add(ds->Fields()->Fields(i));
}

void TCustomDBGridGx::syncColumnsWithFieldMap() {
    // Pass-through columns left among stored ones go.
    bool seenPassthrough = false;
    for (int i = 0; i < columns_->Count(); ++i) {
        if (!columns_->Items(i)->StoredFlag()) {
            seenPassthrough = true;
        } else if (seenPassthrough) {
            for (int k = columns_->Count() - 1; k >= 0; --k)
                if (!columns_->Items(k)->StoredFlag()) delete columns_->Items(k);
            break;
        }
    }
    indicatorOffset_ = (options_ & dgIndicator) ? 1 : 0;
    // The map is always rebuilt from scratch, and only an active link fills it.
    dataLink_->ClearMapping();
    if (dataLink_->Active()) DefineFieldMap();
    if (columns_->State() == csCustomized) {
        // Customized columns keep their order and names; only their field pointers are cleared
        // here.
        for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->SetField(nullptr);
        return;
    }
    // An inactive link showing default fields means the columns were only the dataset's, so all
    // go. Otherwise each column whose field is null or absent from the new map is deleted.
    if (!dataLink_->Active() && dataLink_->GetDefaultFields()) {
        columns_->Clear();
    } else {
        for (int k = columns_->Count() - 1; k >= 0; --k) {
            TColumnGx* c = columns_->Items(k);
            TField* f = c->Field();
            bool mapped = false;
            for (int i = 0; f && i < dataLink_->FieldCount() && !mapped; ++i) mapped = dataLink_->GetFields(i) == f;
            if (!mapped) delete c;
        }
    }
    int n = dataLink_->FieldCount();
    // An empty map with no columns still gets one blank column, so the grid keeps a data column.
    if (n == 0 && columns_->Count() == 0) n = 1;
    // Puts a column at each map index i. A column of that field found at i or later is moved to i;
    // otherwise a new one is added and moved there. With map [A, B] and columns [B, C], C was
    // deleted above, a new A goes to index 0, and B is found at 1.
    for (int i = 0; i < n; ++i) {
        TField* f = dataLink_->GetFields(i);
        TColumnGx* column = nullptr;
        if (f) {
            for (int k = i; k < columns_->Count() && !column; ++k)
                if (columns_->Items(k)->Field() == f) column = columns_->Items(k);
            if (!column) {
                column = columns_->InternalAdd();
                column->SetField(f);
            }
        } else {
            // An entry with no field gets a blank column.
            column = columns_->InternalAdd();
        }
        column->TCollectionItem::SetIndex(i);
    }
}

TColumnGx* TCustomDBGridGx::currentColumn() const {
    const int i = SelectedIndex();
    // Null when the selected index is outside the column list.
    return i >= 0 && i < columns_->Count() ? columns_->Items(i) : nullptr;
}

void TCustomDBGridGx::SetCol(int aCol) {
    // Positions from the indicator offset up to FixedCols go straight to MoveColRow; any other
    // position goes to the base setter.
    if (aCol >= indicatorOffset_ && aCol < FixedCols()) MoveColRow(aCol, Row(), false, false);
    else TCustomGrid::SetCol(aCol);
}

int TCustomDBGridGx::SelectedIndex() const { return RawToDataColumn(Col()); }

void TCustomDBGridGx::SetSelectedIndex(int index) {
    const int raw = DataToRawColumn(index);
    // Positions on the indicator, past the last column, or already current are ignored.
    if (raw < indicatorOffset_ || raw >= ColCount() || raw == Col()) return;
    // A move like the user's: the text typed in the old column is posted first, and the column
    // events fire.
    MoveCol(raw, 0, false);
}

TField* TCustomDBGridGx::SelectedField() const {
    TColumnGx* c = currentColumn();
    return c ? c->Field() : nullptr;
}

void TCustomDBGridGx::SetSelectedField(TField* f) {
    if (!f) return;
    // Every column showing the field is selected in turn, so when two columns show it the last one
    // wins. A field that no column shows changes nothing.
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->Field() == f) SetSelectedIndex(i);
}

TField* TCustomDBGridGx::GetColField(int dataCol) const {
    // Null while the link is inactive, even when the column has a field.
    if (!dataLink_->Active() || dataCol < 0 || dataCol >= columns_->Count()) return nullptr;
    return columns_->Items(dataCol)->Field();
}

AnsiString TCustomDBGridGx::GetFieldValue(int dataCol) const {
    TField* f = GetColField(dataCol);
    return f ? f->DisplayText() : AnsiString();
}

bool TCustomDBGridGx::HaveHideDuplicates() const {
    for (int i = 0; i < columns_->Count(); ++i)
        if (columns_->Items(i)->HideDuplicates()) return true;
    return false;
}

void TCustomDBGridGx::SetSortMarkedColumns() {
    // Entry i holds the column whose SortIndex is i + 1; a missing index leaves its entry empty. An
    // index past the column count (a damaged stored layout) must not leave as many empty entries as
    // it says: such columns follow the others in the order of their indexes.
    sortMarkedColumns_->Clear();
    const int count = columns_->Count();
    std::vector<std::pair<int, TColumnGx*>> beyond;
    for (int i = 0; i < count; ++i) {
        TColumnGx* c = columns_->Items(i);
        const int index = c->Title()->SortIndex();
        if (index <= 0) continue;
        // Three columns with SortIndex 2, 7 and 5 give [null, first, third, second]. The first
        // fills entry 1 after a null pads entry 0, and the 5 and then the 7 are appended.
        if (index > count) {
            beyond.emplace_back(index, c);
            continue;
        }
        while (sortMarkedColumns_->Count() < index) sortMarkedColumns_->Add(nullptr);
        // When two columns share an index, the later one in the column list takes the entry.
        sortMarkedColumns_->SetColumn(index - 1, c);
    }
    // stable_sort keeps columns with equal out-of-range indexes in column order.
    std::stable_sort(beyond.begin(), beyond.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : beyond) sortMarkedColumns_->Add(entry.second);
}

// ==== Rows ==============================================================================================

int TCustomDBGridGx::DataRowCount() const {
    // Rows left for records: all rows, less those above the data and, when footers are shown, the
    // footers plus one more row. 20 rows with 1 above the data and 2 footers give 20 - 1 - 3 = 16.
    int n = RowCount() - topDataOffset_;
    if (footerRowCount_ > 0) n -= footerRowCount_ + 1;
    return n;
}

int TCustomDBGridGx::VisibleDataRowCount() const {
    int n = VisibleRowCount();
    // With footers on, the count is at least one. 10 visible rows with 2 footers give 7, and 2
    // visible rows give 1 instead of a negative count.
    if (footerRowCount_ > 0) n = std::max(1, n - footerRowCount_ - 1);
    return n;
}

int TCustomDBGridGx::DataRowToRecNo(int dataRow) const {
    // 0 without an active link; in ViewScroll mode, data row n is record n + 1.
    if (!dataLink_->Active()) return 0;
    if (ViewScroll()) return dataRow + 1;
    // Otherwise the link's buffer is pointed at that row to read RecNo, then put back even when
    // reading throws.
    const int saved = dataLink_->ActiveRecord();
    dataLink_->SetActiveRecord(dataRow);
    int recNo = 0;
    try {
        recNo = dataLink_->DataSet()->RecNo();
    } catch (...) {
        dataLink_->SetActiveRecord(saved);
        throw;
    }
    dataLink_->SetActiveRecord(saved);
    return recNo;
}

// ==== Reactions to the dataset ==========================================================================

void TCustomDBGridGx::LinkActive(bool value) {
    CheckIMemTable();
    // An editor does not stay open over a link that has gone inactive.
    if (!value) HideEditor();
    if (ViewScroll()) UpdateRowCount();
    selectionLinkActive(value);
    sumListLinkActive();
    // The layout pass runs after the row count, selection and sum list have taken the new state.
    // The editor reopens after it, and only where the grid allows editing.
    LayoutChanged();
    if (value && CanEditorMode()) ShowEditor();
    UpdateScrollBar();
    CheckIMemTable();
    // Last, the columns find their fields again in the dataset as it now stands.
    columns_->ActiveChanged();
}

void TCustomDBGridGx::DataChanged() {
    // At design time, an active sum list is recalculated over all records.
    if (Designing() && sumList_->Active()) sumList_->RecalcAll();
    UpdateRowCount();
    updateScrollBarRefitting();
    UpdateActive();
    InvalidateEditor();
    Invalidate();
}

// The vertical bar coming or going changes the width the fitted columns share: they are fitted
// again once the present change is over. A running layout pass fits them itself (and a deferred
// request would release the pass's own lock).
void TCustomDBGridGx::updateScrollBarRefitting() {
    // Fitting counts only outside design time, with a window, and outside a layout pass. Only then
    // is the bar's visibility read before the update.
    const bool fitting = autoFitColWidths_ && !Designing() && HandleAllocated() && layoutLock_ == 0;
    const bool before = fitting && vertScrollBar_->IsScrollBarVisible();
    UpdateScrollBar();
    // When a dataset grows past one screen, the vertical bar appears, and the fitted columns are
    // laid out again by a deferred request once this change is over.
    if (fitting && vertScrollBar_->IsScrollBarVisible() != before) DeferLayout();
}

void TCustomDBGridGx::Scroll(int distance) {
    // In ViewScroll mode, MTScroll does the whole scroll.
    if (ViewScroll()) {
        MTScroll(distance);
        return;
    }
    // The current row's box is taken before and after the row is synced to the active record, so
    // both the row left and the row reached are repainted.
    const TRect oldBox = BoxRect(0, Row(), ColCount() - 1, Row());
    // The row count is updated first when the active record lies at or past the number of data
    // rows.
    if (dataLink_->ActiveRecord() >= DataRowCount()) UpdateRowCount();
    updateScrollBarRefitting();
    UpdateActive();
    const TRect newBox = BoxRect(0, Row(), ColCount() - 1, Row());
    ValidateRect(oldBox);
    InvalidateRect(oldBox);
    InvalidateRect(newBox);
    if (distance != 0) {
        // The editor is hidden while rows move. Under dgAlwaysShowEditor it is shown again
        // afterwards, also when the scroll throws.
        HideEditor();
        try {
            // A move longer than the visible data rows leaves nothing on screen to reuse, so the
            // whole grid is repainted.
            if (std::abs(distance) > VisibleDataRowCount()) {
                InvalidateGrid();
            } else {
                if ((options_ & dgIndicator) && indicatorRow_ >= 0 && indicatorRow_ < RowCount())
                    InvalidateCell(0, indicatorRow_);
                const int lw = (options_ & dgRowLines) ? GridLineWidth() : 0;
                // Measured in a column on screen: a scrolled-out one has no rectangle.
                const int shownCol = FixedCols() > 0 ? 0 : LeftCol();
                const TRect first = CellRect(shownCol, topDataOffset_);
                TRect band(0, first.Top, ClientWidth(), ClientHeight());
                // The band ends with the last data row: the ground below it (and the footers) stays, and a
                // row moved into the band is painted whole, not partly from the ground it came from.
                if (DataRowCount() > 0) {
                    const TRect last = CellRect(shownCol, topDataOffset_ + DataRowCount() - 1);
                    if (!last.IsEmpty()) band.Bottom = last.Bottom;
                }
                // The rows already painted move; only the band they leave is painted again.
                ScrollWindow(Handle(), 0, -distance * (DefaultRowHeight() + lw), &band, &band);
                if (options_ & dgIndicator) InvalidateCell(0, Row());
                // When any column hides duplicates, the top data row is repainted as well.
                if (HaveHideDuplicates()) InvalidateRow(topDataOffset_);
            }
        } catch (...) {
            if (options_ & dgAlwaysShowEditor) ShowEditor();
            throw;
        }
        if (options_ & dgAlwaysShowEditor) ShowEditor();
    }
    // The band scrolled above stops short of the footers, and they may show the current record.
    InvalidateFooter();
    // Paints at once only when no update lock is held.
    if (updateLock_ == 0) Update();
}

void TCustomDBGridGx::RecordChanged(TField* field) {
    // A known field repaints only its columns' cells in the current row; no field repaints the
    // whole grid.
    if (field) {
        for (int i = 0; i < columns_->Count(); ++i)
            if (columns_->Items(i)->Field() == field) InvalidateCell(DataToRawColumn(i), Row());
    } else {
        Invalidate();
    }
    TField* selected = SelectedField();
    // The editor is refreshed only when the change may touch the selected field and its shown text
    // differs from editText_. The shown text is memo text with adjusted breaks, a key pick list's
    // display text, or Text. The editor's selection is then cleared.
    if ((!field || field == selected) && selected) {
        AnsiString current;
        TColumnGx* c = currentColumn();
        if (drawMemoText_ && selected->DataType() == ftMemo) current = adjustLineBreaks(selected->AsString());
        else if (c && c->GetColumnType() == ctKeyPickList) current = c->DisplayText();
        else current = selected->Text();
        if (current != editText_) {
            InvalidateEditor();
            if (InplaceEditor()) InplaceEditor()->SetSelLength(0);
        }
    }
}

void TCustomDBGridGx::UpdateActive() {
    // Any record change stops an inplace search, except one the search itself is making.
    if (inplaceSearching_ && !inplaceSearchingInProcess_) StopInplaceSearch();
    if (ViewScroll()) {
        MTScroll(0);
        return;
    }
    if (!dataLink_->Active() || Loading()) return;
    // An empty dataset has no current record (-1): the current row is the one empty data row, not
    // the title above it, nor a row before the first when there are no titles.
    const int row = std::max(0, dataLink_->ActiveRecord()) + topDataOffset_;
    // With one title row, an empty dataset gives max(0, -1) + 1 = 1. A row past RowCount is left
    // alone.
    if (row != Row() && row < RowCount()) {
        // The editor is hidden before the move unless it is always shown.
        if (!(options_ & dgAlwaysShowEditor)) HideEditor();
        MoveColRow(Col(), row, false, false);
        InvalidateEditor();
    }
    // Even without a move, a field whose text no longer matches editText_ refreshes the editor.
    if (TField* f = SelectedField(); f && f->Text() != editText_) InvalidateEditor();
}

// ==== Editing flow ======================================================================================

AnsiString TCustomDBGridGx::GetEditText(int col, int) {
    // The key and the column are reset first, so a call that finds no column or field leaves no
    // stale values for UpdateData and InvalidateEditorKeepingText.
    editKeyValue_ = Null();
    editTextColumn_ = nullptr;
    if (!dataLink_->Active()) return AnsiString();
    const int dataCol = RawToDataColumn(col);
    if (dataCol < 0 || dataCol >= columns_->Count()) return AnsiString();
    TColumnGx* column = columns_->Items(dataCol);
    TField* f = column->Field();
    AnsiString text;
    if (f) {
        const TStrings* keys = column->KeyListIfAny();
        // A key list column shows the pick at the index where the field's text stands among the
        // keys. With keys [1, 2] and picks [Red, Green], 2 shows Green; 3, or a picks list too
        // short, shows empty text.
        if (keys && keys->Count() > 0) {
            const int i = keys->IndexOf(f->Text());
            const TStrings* picks = column->PickListIfAny();
            text = (i >= 0 && picks && i < picks->Count()) ? picks->Strings(i) : AnsiString();
        } else if (drawMemoText_ && f->DataType() == ftMemo) {
            text = adjustLineBreaks(f->AsString());
        } else {
            text = f->Text();
        }
        // A lookup field with key fields hands its key values to UpdateData through editKeyValue_.
        if (f->FieldKind() == fkLookup && !f->KeyFields().IsEmpty()) {
            const Variant key = f->DataSet()->FieldValues(f->KeyFields());
            TSpecRowGx* specialRow = column->DropDownSpecRow();
            bool special = false;
            // The column's special row stands in when it is visible and either its value equals
            // the key, or it is set to show for keys outside the full list and the key is not
            // found there (or there is no list).
            if (specialRow->Visible()) {
                special = VarEquals(key, specialRow->Value());
                if (!special && specialRow->ShowIfNotInKeyList()) {
                    TDataSet* list = column->FullListDataSet();
                    special = !list || !list->Locate(f->LookupKeyFields(), key, 0);
                }
            }
            if (special) {
                editKeyValue_ = specialRow->Value();
                text = specialRow->GetCellText(0);
            } else {
                editKeyValue_ = key;
            }
        }
    }
    TColCellParamsGx params;
    params.Text = text;
    params.Font = Canvas()->Font();
    // The column's cell parameters may still rewrite the text. What they leave becomes editText_,
    // remembered together with its column.
    column->GetColCellParams(true, &params);
    editText_ = params.Text;
    editTextColumn_ = column;
    return editText_;
}

// Only the text is kept here; UpdateData writes it to the field later.
void TCustomDBGridGx::SetEditText(int, int, const AnsiString& value) { editText_ = value; }

void TCustomDBGridGx::UpdateData() {
    TColumnGx* column = currentColumn();
    if (!column) return;
    TField* f = SelectedField();
    if (!f) {
        // A column without a field gets the text as both its text and its value.
        column->UpdateDataValues(editText_, Variant(editText_), true);
        return;
    }
    switch (column->GetColumnType()) {
        case ctPickList: {
            // A pick list column asks OnNotInList about text missing from its list, then writes
            // the text whatever the handler answers.
            if (column->OnNotInList && column->PickList()->IndexOf(editText_) < 0) {
                bool recheck = false;
                column->OnNotInList(column, editText_, recheck);
            }
            column->UpdateDataValues(editText_, Variant(editText_), true);
            return;
        }
        case ctKeyPickList: {
            TStrings* picks = column->PickList();
            TStrings* keys = column->KeyList();
            // An exact, case-sensitive match against the picks. With picks [Red, Green] and keys
            // [1, 2], Green gives key 2, and empty text gives null.
            auto exactIndex = [picks](const AnsiString& s) {
                for (int i = 0; i < picks->Count(); ++i)
                    if (picks->Strings(i) == s) return i;
                return -1;
            };
            const int i = exactIndex(editText_);
            if (i >= 0 && i < keys->Count()) {
                editKeyValue_ = Variant(keys->Strings(i));
            } else if (i == -1) {
                if (editText_.IsEmpty()) {
                    editKeyValue_ = Null();
                } else if (column->OnNotInList) {
                    bool recheck = false;
                    column->OnNotInList(column, editText_, recheck);
                    // With recheck set, the text is looked for again, and the key is null if it is
                    // still absent.
                    if (recheck) {
                        const int again = exactIndex(editText_);
                        editKeyValue_ = again >= 0 && again < keys->Count() ? Variant(keys->Strings(again)) : Null();
                    } else {
                        editKeyValue_ = Null();
                    }
                }
            }
            column->UpdateDataValues(editText_, editKeyValue_, false);
            return;
        }
        default: break;
    }
    // The key comes from the lookup dataset only when none is known yet, the text is not empty,
    // and an OnNotInList handler exists.
    if (f->FieldKind() == fkLookup && !f->KeyFields().IsEmpty()) {
        if (VarIsNull(editKeyValue_) && !editText_.IsEmpty() && column->OnNotInList) {
            if (TDataSet* lookup = column->UsedLookupDataSet()) {
                // The text is searched case-insensitively in the lookup's result field. Only text
                // not found goes to OnNotInList, and a recheck that then finds it takes the key
                // fields' values from the lookup's current record.
                if (!lookup->Locate(f->LookupResultField(), Variant(editText_), loCaseInsensitive)) {
                    bool recheck = false;
                    column->OnNotInList(column, editText_, recheck);
                    if (recheck && lookup->Locate(f->LookupResultField(), Variant(editText_), loCaseInsensitive))
                        editKeyValue_ = lookup->FieldValues(f->LookupKeyFields());
                }
            }
        }
        std::vector<TField*> keys;
        f->DataSet()->GetFieldList(keys, f->KeyFields());
        // The key is written only when every key field can be modified, with the dataset put into
        // edit first.
        if (AllFieldsCanModify(keys)) {
            f->DataSet()->Edit();
            column->UpdateDataValues(editText_, editKeyValue_, false);
        }
        // The lookup field's text is set as well; a memo shown as text takes it as a plain string.
        if (f->DataType() == ftMemo && drawMemoText_) f->SetAsString(editText_);
        else f->SetText(editText_);
        return;
    }
    column->UpdateDataValues(editText_, Variant(editText_), true);
}

bool TCustomDBGridGx::CanEditAcceptKey(WideChar key) {
    TColumnGx* column = currentColumn();
    // The cell parameters may have decided the editor's read-only state for this cell.
    TDBGridInplaceEdit* editor = DBInplaceEditor();
    // byParams means the cell parameters set the editor's read-only state, and that state
    // overrides the usual checks.
    const bool byParams = editor && editor->ReadOnlySetByCellParams();
    // Without an active link, a column or a field, only an editor made writable by the cell
    // parameters accepts keys.
    if (!dataLink_->Active() || !column || !column->Field()) return byParams && !editor->ReadOnly();
    if (byParams && editor->ReadOnly()) return false;
    const TStrings* keys = column->KeyListIfAny();
    // Key list columns accept any key, since their text is matched against the picks, not the
    // field.
    if (keys && keys->Count() > 0) return true;
    // A field judges the characters it takes by their single-byte form; any other letter is taken
    // where a Latin one is.
    return column->Field()->IsValidChar(key < 0x80 ? static_cast<char>(key) : 'A');
}

bool TCustomDBGridGx::CanEditModifyText() {
    TColumnGx* column = currentColumn();
    bool answer = false;
    // When the cell parameters made the editor writable, the record is put into edit and marked
    // changed at once. The answer is then true even if a later check turns the field down.
    if (TDBGridInplaceEdit* editor = DBInplaceEditor(); editor && editor->ReadOnlySetByCellParams()) {
        if (editor->ReadOnly()) return false;
        answer = true;
        dataLink_->Edit();
        dataLink_->Modified();
    }
    // A read-only grid, link, column or field returns the answer so far, which is false unless the
    // cell parameters allowed editing.
    if (readOnly_ || !dataLink_->Active() || dataLink_->ReadOnly()) return answer;
    if (!column || column->ReadOnly()) return answer;
    TField* f = column->Field();
    if (!f) return answer;
    // A lookup cell writes its key fields, so every one of them must be modifiable.
    if (f->FieldKind() == fkLookup) {
        if (f->KeyFields().IsEmpty()) return answer;
        std::vector<TField*> keys;
        f->DataSet()->GetFieldList(keys, f->KeyFields());
        if (!AllFieldsCanModify(keys)) return answer;
    } else if (!f->CanModify()) {
        return answer;
    }
    // A blob takes typed text only through an OnSetText handler, or as a memo shown as text.
    if (f->IsBlob() && !f->OnSetText && !(f->DataType() == ftMemo && drawMemoText_)) return answer;
    if (!column->CanModify(false)) return answer;
    // The dataset decides last: the answer is true only if it actually entered editing.
    dataLink_->Edit();
    const bool editing = dataLink_->Editing();
    if (editing) dataLink_->Modified();
    return editing;
}

bool TCustomDBGridGx::CanEditModify() {
    // No typing while an inplace search runs, nor in a checkbox column.
    if (inplaceSearching_) return false;
    TColumnGx* column = currentColumn();
    if (column && column->GetColumnType() == ctCheckboxes) return false;
    return CanEditModifyText();
}

bool TCustomDBGridGx::CanEditModifyColumn(int dataCol) {
    if (dataCol < 0 || dataCol >= columns_->Count()) return false;
    // The column's own check, combined with the grid's dgEditing option.
    return columns_->Items(dataCol)->CanModify(false) && (options_ & dgEditing);
}

bool TCustomDBGridGx::CanEditShow() {
    // No editor during a layout pass, nor where the base grid refuses one.
    if (layoutLock_ != 0 || !TCustomGrid::CanEditShow()) return false;
    const int dataCol = SelectedIndex();
    bool no = dataCol < 0 || dataCol >= columns_->Count();
    if (!no) {
        const TColumnGxType t = columns_->Items(dataCol)->GetColumnType();
        // Image list and checkbox columns never get an editor.
        no = t == ctKeyImageList || t == ctCheckboxes;
    }
    // A selection the next unselected move would clear is on show: no editor over it.
    if (!no && selection_->SelectionType() != gstNon && (optionsGx_ & dghClearSelection) &&
        (allowedSelections_ & SelectionTypeBit(gstRectangle)))
        no = true;
    if (inplaceSearching_) no = true;
    // A refusal also hides an editor that is already open.
    if (no) {
        HideEditor();
        return false;
    }
    return true;
}

int TCustomDBGridGx::GetEditLimit() {
    TColumnGx* column = currentColumn();
    if (!column) return 0;
    const TStrings* keys = column->KeyListIfAny();
    // Key list columns and non-string fields have no limit (0); a string field is limited to its
    // Size.
    if (keys && keys->Count() > 0) return 0;
    TField* f = SelectedField();
    return f && f->DataType() == ftString ? f->Size() : 0;
}

AnsiString TCustomDBGridGx::GetEditMask(int col, int) {
    if (!dataLink_->Active()) return AnsiString();
    const int dataCol = RawToDataColumn(col);
    if (dataCol < 0 || dataCol >= columns_->Count()) return AnsiString();
    TColumnGx* column = columns_->Items(dataCol);
    // The column's own mask comes first, then the field's. Key list columns get no field mask,
    // since their text is a pick.
    if (!column->EditMask().IsEmpty()) return column->EditMask();
    TField* f = column->Field();
    const TStrings* keys = column->KeyListIfAny();
    if (!f || (keys && keys->Count() > 0)) return AnsiString();
    return f->EditMask();
}

void TCustomDBGridGx::DoExit() {
    if (dataLink_->Active()) {
        try {
            TDataSet* ds = dataLink_->DataSet();
            // With dgCancelOnExit, an inserted record that neither the dataset nor the editor has
            // changed is cancelled, not posted. Otherwise typed text is posted.
            if ((options_ & dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() && !dataLink_->IsModified())
                ds->Cancel();
            else
                dataLink_->UpdateData();
        } catch (...) {
            // A failed post keeps focus in the grid, and the base DoExit is skipped.
            SetFocus();
            throw;
        }
    }
    TCustomGrid::DoExit();
}

void TCustomDBGridGx::SetValueFromPrevRecord() {
    TColumnGx* column = currentColumn();
    // Needs a record above the current one in the link's buffer (ActiveRecord above 0) and a
    // column that can be modified.
    if (!dataLink_->Active() || dataLink_->ActiveRecord() <= 0 || !column || !column->CanModify(true)) return;
    TField* f = column->Field();
    const int saved = dataLink_->ActiveRecord();
    Variant previous;
    // The value is read with the buffer one row up, and the buffer is put back even when reading
    // throws.
    dataLink_->SetActiveRecord(saved - 1);
    try {
        // A lookup field copies its key fields' values, not its shown value.
        previous = f->FieldKind() == fkLookup ? f->DataSet()->FieldValues(f->KeyFields()) : f->AsVariant();
    } catch (...) {
        dataLink_->SetActiveRecord(saved);
        throw;
    }
    dataLink_->SetActiveRecord(saved);
    selection_->Clear();
    if (f->FieldKind() == fkLookup) DataSetSetFieldValues(f->DataSet(), f->KeyFields(), previous);
    else f->SetAsVariant(previous);
    ShowEditor();
    // The editor opens with all of its text selected.
    if (InplaceEditor() && InplaceEditor()->Visible()) InplaceEditor()->SelectAll();
}

bool TCustomDBGridGx::AllowedOperationUpdate() {
    if (!dataLink_->Active()) return false;
    TDataSet* ds = dataLink_->DataSet();
    // An empty dataset with only alopUpdateGx allowed gives false; with append also allowed it
    // gives true. Inserting counts as updating even without alopUpdateGx.
    const bool update = (allowedOperations_ & alopUpdateGx) || ds->State() == dsInsert;
    const bool addAllowed = (allowedOperations_ & (alopInsertGx | alopAppendGx)) != 0;
    return update && (!ds->IsEmpty() || addAllowed);
}

// ==== Position ==========================================================================================

void TCustomDBGridGx::SaveBookmark() {
    TDataSet* ds = dataLink_->DataSet();
    if (!ds) return;
    // In ViewScroll mode the current record itself is remembered, with no offset.
    if (ViewScroll()) {
        savedBookmark_ = ds->Bookmark();
        savedOffset_ = 0;
        return;
    }
    const int a = dataLink_->ActiveRecord(), n = dataLink_->RecordCount();
    // The bookmark goes near the middle of the shown records, and savedOffset_ is the way back to
    // the current one. With 10 shown and the current record at 7, the offset is 7 - 5 + 1 = 3;
    // with 9 shown it is 7 - 4 + 0 = 3.
    savedOffset_ = a - n / 2 + (n + 1) % 2;
    ds->MoveBy(-savedOffset_);
    savedBookmark_ = ds->Bookmark();
    ds->MoveBy(savedOffset_);
}

void TCustomDBGridGx::RestoreBookmark() {
    TDataSet* ds = dataLink_->DataSet();
    // Nothing remembered means nothing to do.
    if (!ds || savedBookmark_.IsEmpty()) return;
    // The record being edited takes its place first: the value it took may take it, or the
    // remembered record, out of the dataset's filter.
    ds->CheckBrowseMode();
    // A remembered record the dataset no longer shows (a paste or an emptying of cells took it out
    // of the filter) cannot be gone back to: the grid stays on the record where it is, and the work
    // done is not reported as a failure.
    if (!DataSetBookmarkValid(ds, savedBookmark_)) return;
    ds->GotoBookmark(savedBookmark_);
    // Moving by the offset from the remembered record returns to the record that was current.
    ds->MoveBy(savedOffset_);
}

// The caller has disabled the dataset's controls; they are enabled again in every case. A failure
// passed in wins over one from restoring the position.
void TCustomDBGridGx::FinishRecordWalk(TDataSet* ds, bool restore, std::exception_ptr failure) {
    if (restore) {
        try {
            RestoreBookmark();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    ds->EnableControls();
    if (failure) std::rethrow_exception(failure);
}

// ==== Options and simple setters ========================================================================

void TCustomDBGridGx::SetOptions(TDBGridOptions value) {
    // The set is compared before dgRowSelect strips bits from it.
    if (value == options_) return;
    TGridOptions go = 0;
    // Row sizing follows rowSizingAllowed_, not the option set.
    if (rowSizingAllowed_) go |= goRowSizing;
    if (value & dgColLines) go |= goFixedVertLine | goVertLine;
    if (value & dgRowLines) go |= goFixedHorzLine | goHorzLine;
    if (value & dgColumnResize) go |= goColSizing | goColMoving;
    if (value & dgTabs) go |= goTabs;
    // Row select rules out editing: dgEditing and dgAlwaysShowEditor are dropped from the stored
    // value too.
    if (value & dgRowSelect) {
        go |= goRowSelect;
        value &= ~(dgEditing | dgAlwaysShowEditor);
    }
    if (value & dgEditing) go |= goEditing;
    if (value & dgAlwaysShowEditor) go |= goAlwaysShowEditor;
    TCustomGrid::SetOptions(go);
    // Turning multi-select off clears any selection.
    if ((options_ & dgMultiSelect) && !(value & dgMultiSelect)) ClearSelection();
    const TDBGridOptions layoutBits = dgEditing | dgAlwaysShowEditor | dgTitles | dgIndicator | dgColLines |
                                      dgRowLines | dgRowSelect | dgAlwaysShowSelection;
    // Only bits that change the layout start a pass; toggling dgMultiSelect alone does not.
    const TDBGridOptions changed = (options_ ^ value) & layoutBits;
    options_ = value;
    if (changed) LayoutChanged();
    if (EditorMode()) InvalidateEditor();
}

void TCustomDBGridGx::SetOptionsGx(TDBGridGxOptions value) {
    if (value == optionsGx_) return;
    // Turning multi-sort marking off clears the markers of every sort column but the first. The
    // count is checked on each step in case the list shrinks.
    if ((optionsGx_ & dghMultiSortMarking) && !(value & dghMultiSortMarking)) {
        for (int i = sortMarkedColumns_->Count() - 1; i >= 1; --i)
            if (i < sortMarkedColumns_->Count() && sortMarkedColumns_->GetColumn(i))
                sortMarkedColumns_->GetColumn(i)->Title()->SetSortMarker(smNoneGx);
    }
    optionsGx_ = value;
    LayoutChanged();
}

void TCustomDBGridGx::SetReadOnly(bool b) {
    if (b == readOnly_) return;
    readOnly_ = b;
    Invalidate();
    // Tab stops follow the read-only state, except while loading.
    if (!Loading()) SetColumnAttributes();
}

void TCustomDBGridGx::SetColumnAttributes() {
    const bool colLines = (options_ & dgColLines) != 0;
    for (int i = 0; i < columns_->Count(); ++i) {
        const int raw = DataToRawColumn(i);
        // Stops at the first column whose position is past ColCount.
        if (raw >= ColCount()) break;
        TColumnGx* c = columns_->Items(i);
        TField* f = c->Field();
        bool fieldWritable = false;
        // Calculated fields are never writable. A lookup field is writable when any key field is
        // not read-only; other fields follow their own flag.
        if (f && f->FieldKind() != fkCalculated) {
            if (f->FieldKind() == fkLookup && !f->KeyFields().IsEmpty()) {
                // A lookup cell writes its key fields: it is read-only when all of them are.
                std::vector<TField*> keys;
                if (f->DataSet()) f->DataSet()->GetFieldList(keys, f->KeyFields());
                fieldWritable = std::any_of(keys.begin(), keys.end(), [](TField* k) { return !k->ReadOnly(); });
            } else {
                fieldWritable = !f->ReadOnly();
            }
        }
        // Tab stops go only to visible, writable columns while the link is active.
        SetTabStops(raw, c->Visible() && !c->ReadOnly() && dataLink_->Active() && fieldWritable);
        // A hidden column gets width -1 with column lines and 0 without.
        TCustomGrid::SetColWidths(raw, c->Visible() ? c->Width() : (colLines ? -1 : 0));
    }
    if (options_ & dgIndicator) TCustomGrid::SetColWidths(0, IndicatorWidth);
}

void TCustomDBGridGx::SetDrawMemoText(bool b) {
    if (b == drawMemoText_) return;
    drawMemoText_ = b;
    Invalidate();
}

void TCustomDBGridGx::SetEvenRowColor(TColor c) {
    // Compared with what the getter returned, so setting the default colour itself marks it
    // assigned, and so stored, without repainting.
    const bool changed = c != EvenRowColor();
    evenRowColor_ = c;
    evenRowColorAssigned_ = true;
    if (changed) Invalidate();
}

void TCustomDBGridGx::SetOddRowColor(TColor c) {
    const bool changed = c != OddRowColor();
    oddRowColor_ = c;
    oddRowColorAssigned_ = true;
    if (changed) Invalidate();
}

void TCustomDBGridGx::SetFlat(bool b) {
    if (b == flat_) return;
    flat_ = b;
    // Flat cells use text spacing 2, others 4. The window is made again because CreateParams picks
    // its border from flat_.
    rowTextSpacing_ = b ? 2 : 4;
    RecreateWnd();
    LayoutChanged();
}

void TCustomDBGridGx::SetFooterColor(TColor c) {
    // Outside loading, any assignment, even of the same colour, stops following the parent's
    // colour.
    if (!Loading()) SetParentColor(false);
    if (c == footerColor_) return;
    footerColor_ = c;
    if (footerRowCount_ > 0) Invalidate();
}

void TCustomDBGridGx::SetTitleImages(TCustomImageList* l) {
    // The old list stops reporting changes before the new one starts, and the grid hears when the
    // new list is destroyed.
    if (titleImages_) titleImages_->UnRegisterChanges(titleImageChangeLink_.get());
    titleImages_ = l;
    if (l) {
        l->RegisterChanges(titleImageChangeLink_.get());
        l->FreeNotification(this);
    }
    LayoutChanged();
}

// ==== Repainting ========================================================================================

void TCustomDBGridGx::InvalidateCol(int aCol) {
    if (aCol < 0 || aCol >= ColCount()) return;
    // Rows from 0 to one past the last visible row, kept inside the grid. Top row 5 with 10
    // visible rows out of 30 gives rows 0 to 16.
    const int last = std::min(RowCount() - 1, TopRow() + VisibleRowCount() + 1);
    InvalidateRect(BoxRect(aCol, 0, aCol, last));
}

void TCustomDBGridGx::InvalidateEditorKeepingText() {
    TInplaceEdit* editor = InplaceEditor();
    // Typed text counts only when the editor shows it and the link holds changes.
    const bool typed = editor && EditorMode() && editor->Visible() && dataLink_->Active() && dataLink_->IsModified();
    TColumnGx* column = typed ? editTextColumn_ : nullptr;
    const int row = Row();
    const AnsiString text = editText_;
    const Variant key = editKeyValue_;
    InvalidateEditor();
    // Only the column the text was typed for, still under the editor in the same row, takes it back:
    // another column now in that place shows its own field's text.
    if (column && currentColumn() == column && Row() == row && editText_ != text && editor->Visible()) {
        // The text and key typed come back after InvalidateEditor has reloaded the field's text.
        editor->SetText(text);
        editText_ = text;
        editKeyValue_ = key;
    }
}

void TCustomDBGridGx::InvalidateCell(int aCol, int aRow) {
    // Cells outside the grid are ignored.
    if (aCol < 0 || aRow < 0 || aCol >= ColCount() || aRow >= RowCount()) return;
    TCustomGrid::InvalidateCell(aCol, aRow);
    if (options_ & dgRowLines) {
        TRect r = CellRect(aCol, aRow);
        // With row lines, the strip of grid line just above the cell, GridLineWidth high, is
        // repainted too.
        if (!r.IsEmpty()) InvalidateRect(TRect(r.Left, r.Top - GridLineWidth(), r.Right, r.Top));
    }
}

void TCustomDBGridGx::InvalidateGridRect(const TGridRect& r) {
    InvalidateRect(BoxRect(r.Left, r.Top, r.Right, r.Bottom));
}

// ==== Component life ====================================================================================

void TCustomDBGridGx::CreateParams(TCreateParams& params) {
    TCustomGrid::CreateParams(params);
    // flatBorder_ records a flat grid with 3D look and a single border. A flat 3D grid drops the
    // window's own border and client edge.
    flatBorder_ = flat_ && Ctl3D() && BorderStyle() == bsSingle;
    if (flat_ && Ctl3D()) {
        params.Style &= ~WS_BORDER;
        params.ExStyle &= ~WS_EX_CLIENTEDGE;
    }
    // The grid's painting skips its child windows, such as the editor.
    params.Style |= WS_CLIPCHILDREN;
}

void TCustomDBGridGx::Loaded() {
    TCustomGrid::Loaded();
    if (columns_->Count() > 0) {
        // The column count comes from the stored columns plus the indicator.
        SetColCount(columns_->Count() + indicatorOffset_);
        // For fitted widths, each stored width becomes that column's fit base, and the scroll bars
        // are switched off.
        if (autoFitColWidths_ && !Designing()) {
            columns_->BeginUpdate();
            try {
                for (int i = 0; i < columns_->Count(); ++i)
                    columns_->Items(i)->SetFitBaseWidth(columns_->Items(i)->Width());
            } catch (...) {
                columns_->EndUpdate();
                throw;
            }
            columns_->EndUpdate();
            SetScrollBars(ssNone);
        }
    }
    SetSortMarkedColumns();
    sumList_->Loaded();
    LayoutChanged();
    // Laid out now, and once more later through a queued request.
    DeferLayout();
}

void TCustomDBGridGx::Notification(TComponent* component, TOperation operation) {
    TCustomGrid::Notification(component, operation);
    // Only removals matter, and only while the columns still exist.
    if (operation != opRemove || !columns_) return;
    ScrollBarsAndViewNotification(component);
    // Compared by address: a component being destroyed is no longer of its own class.
    auto is = [component](const TComponent* c) { return c && c == component; };
    if (is(titleImages_)) titleImages_ = nullptr;
    bool lost = false;
    for (int i = 0; i < columns_->Count(); ++i) {
        TColumnGx* column = columns_->Items(i);
        if (is(column->PopupMenu())) column->SetPopupMenu(nullptr);
        TEditButtonsGx* buttons = column->EditButtons();
        for (int b = 0; b < buttons->Count(); ++b)
            if (is(buttons->Items(b)->DropdownMenu())) buttons->Items(b)->SetDropdownMenu(nullptr);
        if (is(column->ImageList())) column->imageList_ = nullptr;
        TColumnDropDownBoxGx* box = column->DropDownBox();
        if (is(box->ListSource())) box->SetListSource(nullptr);
        // A lost field is only noted here; the columns pointing to it are cleared below.
        if (is(column->field_)) lost = true;
    }
    // A destroyed data source is unset through SetDataSource, which also brings the grid to an
    // inactive link.
    if (dataLink_ && is(DataSource())) SetDataSource(nullptr);
    if (!lost) return;
    // A column's field went: cleared inside a layout bracket, which then lays the grid out again
    // when its dataset can show it, and later otherwise (never while the grid goes away itself).
    if (ComponentState() & csDestroying) {
        // While the grid itself is being destroyed, the pointers are only cleared and nothing is
        // laid out.
        for (int i = 0; i < columns_->Count(); ++i)
            if (is(columns_->Items(i)->field_)) columns_->Items(i)->field_ = nullptr;
        return;
    }
    BeginLayout();
    for (int i = 0; i < columns_->Count(); ++i)
        if (is(columns_->Items(i)->field_)) columns_->Items(i)->field_ = nullptr;
    TDataSet* ds = dataLink_ ? dataLink_->DataSet() : nullptr;
    // EndLayout runs the pass when the dataset's controls are enabled. Otherwise DeferLayout gives
    // up the lock and queues a request.
    if (ds && !ds->ControlsDisabled()) EndLayout();
    else DeferLayout();
}

// ==== Painting ==========================================================================================

void TCustomDBGridGx::DefaultDrawDataCell(const TRect& rect, TField* field, TGridDrawState) {
    // A null field draws empty, left-aligned text.
    WriteDataCellText(Canvas(), rect, 2, 2, field ? field->DisplayText() : AnsiString(),
                      field ? field->Alignment() : taLeftJustify);
}

// ==== TDBGridGx =========================================================================================

namespace {

// Runs once during static initialization. It registers the published properties of TDBGridGx with
// their defaults, then the class itself.
const bool gridPropertiesRegistered = [] {
    using G = TCustomDBGridGx;
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    PTypeInfo color = TypeInfoOf(tkInteger, "TColor");
    PTypeInfo font = ClassTypeInfo(TFont::StaticClass());
    TPropInfo even = MakeProperty<G>("EvenRowColor", color, &G::EvenRowColor, &G::SetEvenRowColor);
    // The even and odd row colours are stored only once assigned.
    even.Stored = [](TObject* o) { return static_cast<G*>(o)->IsEvenRowColorStored(); };
    TPropInfo odd = MakeProperty<G>("OddRowColor", color, &G::OddRowColor, &G::SetOddRowColor);
    odd.Stored = [](TObject* o) { return static_cast<G*>(o)->IsOddRowColorStored(); };
    RegisterPublishedProperties(
        TDBGridGx::StaticClass(),
        {MakeProperty<G>("AllowedOperations", TypeInfoOf(tkInteger, "TDBGridGxAllowedOperations"),
                         &G::AllowedOperations, &G::SetAllowedOperations,
                         alopInsertGx | alopUpdateGx | alopDeleteGx | alopAppendGx),
         MakeProperty<G>("AllowedSelections", TypeInfoOf(tkInteger, "TDBGridGxAllowedSelections"),
                         &G::AllowedSelections, &G::SetAllowedSelections,
                         SelectionTypeBit(gstRecordBookmarks) | SelectionTypeBit(gstRectangle) |
                             SelectionTypeBit(gstColumns) | SelectionTypeBit(gstAll)),
         MakeProperty<G>("AutoFitColWidths", boolean, &G::AutoFitColWidths, &G::SetAutoFitColWidths, 0),
         MakeProperty<G>("BorderStyle",
                         EnumTypeInfo("TBorderStyle", {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow",
                                                       "bsSizeToolWin"}),
                         &G::BorderStyle, &G::SetBorderStyle, bsSingle),
         MakeProperty<G>("Color", color, &G::Color, &G::SetColor, clWindow),
         MakeProperty<G>("ColumnDefValues", ClassTypeInfo(TColumnDefValuesGx::StaticClass()), &G::ColumnDefValues,
                         &G::SetColumnDefValues),
         MakeProperty<G>("DataSource", ClassTypeInfo(TDataSource::StaticClass()), &G::DataSource, &G::SetDataSource),
         MakeProperty<G>("DefaultDrawing", boolean, &G::DefaultDrawing, &G::SetDefaultDrawing, 1),
         MakeProperty<G>("DrawMemoText", boolean, &G::DrawMemoText, &G::SetDrawMemoText, 0),
         MakeProperty<G>("EditActions", TypeInfoOf(tkInteger, "TDBGridGxEditActions"), &G::EditActions,
                         &G::SetEditActions, 0),
         even, odd, MakeProperty<G>("FixedColor", color, &G::FixedColor, &G::SetFixedColor, clBtnFace),
         MakeProperty<G>("Flat", boolean, &G::Flat, &G::SetFlat, 0),
         MakeProperty<G>("FooterColor", color, &G::FooterColor, &G::SetFooterColor, clWindow),
         MakeProperty<G>("FooterFont", font, &G::FooterFont, &G::SetFooterFont),
         MakeProperty<G>("FooterRowCount", integer, &G::FooterRowCount, &G::SetFooterRowCount, 0),
         MakeProperty<G>("FrozenCols", integer, &G::FrozenCols, &G::SetFrozenCols, 0),
         MakeProperty<G>("HorzScrollBar", ClassTypeInfo(TDBGridGxScrollBar::StaticClass()), &G::HorzScrollBar,
                         &G::SetHorzScrollBar),
         MakeProperty<G>("MinAutoFitWidth", integer, &G::MinAutoFitWidth, &G::SetMinAutoFitWidth, 0),
         MakeProperty<G>("Options", TypeInfoOf(tkInteger, "TDBGridOptions"), &G::Options, &G::SetOptions,
                         DefaultDBGridOptions),
         MakeProperty<G>("OptionsGx", TypeInfoOf(tkInteger, "TDBGridGxOptions"), &G::OptionsGx, &G::SetOptionsGx,
                         DefaultDBGridGxOptions),
         MakeProperty<G>("ReadOnly", boolean, &G::ReadOnly, &G::SetReadOnly, 0),
         MakeProperty<G>("RowHeight", integer, &G::RowHeight, &G::SetRowHeight, 0),
         MakeProperty<G>("RowLines", integer, &G::RowLines, &G::SetRowLines, 0),
         MakeProperty<G>("RowSizingAllowed", boolean, &G::RowSizingAllowed, &G::SetRowSizingAllowed, 0),
         MakeProperty<G>("SortLocal", boolean, &G::SortLocal, &G::SetSortLocal, 0),
         MakeProperty<G>("SumList", ClassTypeInfo(TDBGridGxSumList::StaticClass()), &G::SumList, &G::SetSumList),
         MakeProperty<G>("TitleFont", font, &G::TitleFont, &G::SetTitleFont),
         MakeProperty<G>("TitleHeight", integer, &G::TitleHeight, &G::SetTitleHeight, 0),
         MakeProperty<G>("TitleImages", ClassTypeInfo(TCustomImageList::StaticClass()), &G::TitleImages,
                         &G::SetTitleImages),
         MakeProperty<G>("TitleLines", integer, &G::TitleLines, &G::SetTitleLines, 0),
         MakeProperty<G>("UseMultiTitle", boolean, &G::UseMultiTitle, &G::SetUseMultiTitle, 0),
         MakeProperty<G>("VertScrollBar", ClassTypeInfo(TVertDBGridGxScrollBar::StaticClass()), &G::VertScrollBar,
                         &G::SetVertScrollBar),
         MakeProperty<G>("VTitleMargin", integer, &G::VTitleMargin, &G::SetVTitleMargin, 10)});
    // The columns are reached by path; the form keeps them through the grid's own "Columns".
    TPropInfo columns =
        MakeProperty<G>("Columns", ClassTypeInfo(TDBGridColumnsGx::StaticClass()), &G::Columns, &G::SetColumns);
    columns.Stored = [](TObject*) { return false; };
    RegisterPublishedProperties(TDBGridGx::StaticClass(), {columns});
    // What the grid shows of its bases.
    std::vector<TPropInfo> inherited = InheritedProperties(
        {"Align", "Anchors", "BiDiMode", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled", "Font",
         "ImeMode", "ImeName", "ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
         "ShowHint", "TabOrder", "Visible"});
    // TabStop alone among the inherited properties is given a default, 1.
    inherited.push_back(InheritedProperty("TabStop", 1));
    RegisterPublishedProperties(TDBGridGx::StaticClass(), std::move(inherited));
    RegisterClass<TDBGridGx>();
    return true;
}();

}  // namespace

// Adds nothing to the base grid; its published properties come from the registration above.
TDBGridGx::TDBGridGx(TComponent* owner) : TCustomDBGridGx(owner) {}
