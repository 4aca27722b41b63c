// The lookup grid and its drop-down window: binding the data side and the list side, the key and the
// list's position, typing, the mouse and the scroll arithmetic over the list's record window, whole-row
// heights, the special row's painting, and the drop-down's non-activating behaviour.
#include "gridlib/grid/DBLookupGridsGx.h"
#include "gridlib/grid/DBGridGxShared.h"

#include "gui/WinApi.h"

#include <algorithm>
#include <climits>

using gridshared::FlagGuard;
using gridshared::joinFieldNames;

namespace {

// The moment of the last character typed into any lookup grid: a pause of more than two seconds
// starts a new search.
std::uint32_t lastSearchTick = 0;
// A gap longer than this many milliseconds between two typed characters empties searchText_ before
// the new character is added; a gap of exactly 2000 keeps the text.
constexpr std::uint32_t SearchTimeOut = 2000;
// searchText_ takes no character once it holds this many. Characters are counted with CharCount,
// not bytes, so a text of 32 multi-byte characters is also full.
constexpr std::size_t MaxSearchChars = 32;
// WMTimer treats a timer message as an auto-scroll tick only with this id and only while tracking_
// is set. Any other timer message goes on to the base grid.
constexpr UINT_PTR AutoScrollTimerId = 1;
// The answer to WM_MOUSEACTIVATE that keeps a click from activating the window.
constexpr LRESULT MouseNoActivate = 3;

// Returns the property description with a Stored callback. The callback calls test on the streamed
// object seen as a C, so whether the property is stored depends on that object's own test.
template <class C>
TPropInfo storedWhen(TPropInfo p, bool (C::*test)() const) {
    // The lambda captures the member pointer by value, so the description stays usable after
    // storedWhen returns. It assumes every object it is handed is a C.
    p.Stored = [test](TObject* o) { return (static_cast<C*>(o)->*test)(); };
    return p;
}

// Runs once, while this translation unit's statics are initialised. The bool only gives the lambda
// a place to run, which happens before any code here can stream a spec cell or a lookup column.
const bool lookupGridPropertiesRegistered = [] {
    using S = TGridColumnSpecCellGx;
    // Each of the spec cell's three properties has its own Is...Stored test, so a colour, font or
    // text left at the special row's default need not be written.
    RegisterPublishedProperties(
        S::StaticClass(),
        {storedWhen<S>(MakeProperty<S>("Color", TypeInfoOf(tkInteger, "TColor"), &S::Color, &S::SetColor),
                       &S::IsColorStored),
         storedWhen<S>(MakeProperty<S>("Font", ClassTypeInfo(TFont::StaticClass()), &S::Font, &S::SetFont),
                       &S::IsFontStored),
         storedWhen<S>(MakeProperty<S>("Text", TypeInfoOf(tkLString, "String"), &S::Text, &S::SetText),
                       &S::IsTextStored)});
    using C = TDBLookupGridColumnGx;
    // SpecCell is published as an object property with no Stored test: the column always offers
    // its cell, and the cell's own tests decide which values inside it are written.
    RegisterPublishedProperties(
        C::StaticClass(), {MakeProperty<C>("SpecCell", ClassTypeInfo(S::StaticClass()), &C::SpecCell, &C::SetSpecCell)});
    return true;
}();

}  // namespace

// ==== TGridColumnSpecCellGx ============================================================================

TGridColumnSpecCellGx::TGridColumnSpecCellGx(TPersistent* owner) : owner_(owner), font_(std::make_unique<TFont>()) {
    // Every change of the cell's font goes through fontChanged. This is how a font set by hand
    // becomes the cell's own, while a copy of the default does not.
    font_->OnChange = TNotifyEvent(this, &TGridColumnSpecCellGx::fontChanged);
}

// The handler is cleared in the body, and font_ is destroyed only after the body runs. So no
// change the font reports from this point on can reach the cell.
TGridColumnSpecCellGx::~TGridColumnSpecCellGx() { font_->OnChange = TNotifyEvent(); }

// Null when the owner is not a lookup column, or when that column is not in a lookup grid. The
// getters then fall back to the cell's own stored values.
TSpecRowGx* TGridColumnSpecCellGx::gridSpecRow() const {
    auto* column = dynamic_cast<TDBLookupGridColumnGx*>(owner_);
    TDBLookupGridGx* grid = column ? column->LookupGrid() : nullptr;
    return grid ? grid->SpecRow() : nullptr;
}

// A cell whose owner is not a column reads the special row's first cell text.
int TGridColumnSpecCellGx::columnIndex() const {
    auto* column = dynamic_cast<TColumnGx*>(owner_);
    return column ? column->Index() : 0;
}

// The value comes from one of three places, in order: the cell's own text once assigned, else the
// special row's text for this column, else text_, which was never set.
AnsiString TGridColumnSpecCellGx::Text() const {
    if (textAssigned_) return text_;
    TSpecRowGx* row = gridSpecRow();
    return row ? row->GetCellText(columnIndex()) : text_;
}

// The assigned flag is raised even when the new text equals the row's default. Once SetText has
// run, the cell keeps that text when the special row's text changes later.
void TGridColumnSpecCellGx::SetText(const AnsiString& s) {
    if (textAssigned_ && s == text_) return;
    text_ = s;
    textAssigned_ = true;
}

// Same order as Text: the cell's own colour, then the special row's colour, then color_.
TColor TGridColumnSpecCellGx::Color() const {
    if (colorAssigned_) return color_;
    TSpecRowGx* row = gridSpecRow();
    return row ? row->Color() : color_;
}

// Like SetText, this call makes the colour the cell's own, even when the value equals the row's
// colour.
void TGridColumnSpecCellGx::SetColor(TColor c) {
    if (colorAssigned_ && c == color_) return;
    color_ = c;
    colorAssigned_ = true;
}

// Until a font is assigned to the cell, each call copies the special row's font again. A later
// change to the row's font therefore shows on the next call. The identity test skips a copy onto
// itself.
TFont* TGridColumnSpecCellGx::Font() {
    if (!fontAssigned_) {
        TSpecRowGx* row = gridSpecRow();
        if (row && row->Font() != font_.get()) {
            // The copy of the default is not an assignment of the cell's own.
            FlagGuard g(copyingFont_);
            // Assign fires OnChange. fontChanged sees copyingFont_ raised by the guard and leaves
            // fontAssigned_ down.
            font_->Assign(row->Font());
        }
    }
    return font_.get();
}

// The copy fires OnChange with copyingFont_ down, so fontChanged marks the font as the cell's own.
void TGridColumnSpecCellGx::SetFont(TFont* f) { font_->Assign(f); }

void TGridColumnSpecCellGx::fontChanged(TObject*) {
    if (!copyingFont_) fontAssigned_ = true;
}

// Text and Color are read through the source's getters. A source that only had the special row's
// defaults therefore hands over resolved values, and the target then holds them as its own.
void TGridColumnSpecCellGx::Assign(TPersistent* source) {
    auto* src = dynamic_cast<TGridColumnSpecCellGx*>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    SetText(src->Text());
    SetColor(src->Color());
    // The font is copied only when the source reports it as stored. Otherwise the target keeps
    // following its own special row's font.
    if (src->IsFontStored()) SetFont(src->Font());
}

// ==== TDBLookupGridColumnGx =============================================================================

TDBLookupGridColumnGx::TDBLookupGridColumnGx(TCollection* collection)
    : TColumnGx(collection), specCell_(std::make_unique<TGridColumnSpecCellGx>(this)) {}

// specCell_ is a unique_ptr, so the cell is freed together with the column.
TDBLookupGridColumnGx::~TDBLookupGridColumnGx() = default;

// Null when the column's grid is not a lookup grid. Callers such as SetIndex and the spec cell
// then take their plain paths.
TDBLookupGridGx* TDBLookupGridColumnGx::LookupGrid() const { return dynamic_cast<TDBLookupGridGx*>(Grid()); }

// Without SeenPassthrough the width is set as in any column. With it, the stored flag is raised
// only around the base call, and it is lowered again on the exception path before the exception is
// rethrown.
void TDBLookupGridColumnGx::SetWidth(int w) {
    if (!SeenPassthrough()) {
        TColumnGx::SetWidth(w);
        return;
    }
    // An automatic column keeps its width itself: no field's display width changes.
    SetStoredFlag(true);
    try {
        TColumnGx::SetWidth(w);
    } catch (...) {
        SetStoredFlag(false);
        throw;
    }
    SetStoredFlag(false);
}

// Moving a column in an active lookup grid also moves the special row's per-column texts. In
// passthrough it also moves the displayed list field index and the order of the list field names.
void TDBLookupGridColumnGx::SetIndex(int index) {
    const int old = Index();
    TDBLookupGridGx* g = LookupGrid();
    if (index == old || !g || !g->DataLink()->Active()) {
        TColumnGx::SetIndex(index);
        return;
    }
    const int count = Collection()->Count();
    // The target is clamped to the collection. The count is at least one, because this column
    // belongs to the collection.
    const int to = std::clamp(index, 0, count - 1);
    // The special row's texts move with their columns.
    std::vector<AnsiString> texts;
    // The texts are read before anything moves, so each one is still read under its old column
    // index.
    for (int i = 0; i < count; ++i) texts.push_back(g->SpecRow()->GetCellText(i));
    // The moved text is copied before erase, because erase would shift the vector under a
    // reference. Example: texts {A, B, C}, old 0, to 2 gives {B, C} and then {B, C, A}.
    const AnsiString moved = texts[static_cast<std::size_t>(old)];
    texts.erase(texts.begin() + old);
    texts.insert(texts.begin() + to, moved);
    AnsiString cells;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) cells += ";";
        AnsiString t = texts[i];
        // Each text is quoted and its quotes are doubled, then the texts are joined with ";".
        // Example: B"x and C give "B""x";"C".
        cells += "\"" + StringReplace(t, "\"", "\"\"") + "\"";
    }
    // Without passthrough only the texts move, written before the base reorders the columns.
    if (!SeenPassthrough()) {
        g->SpecRow()->SetCellsText(cells);
        TColumnGx::SetIndex(index);
        return;
    }
    // BeginUpdate holds repainting through the field-index and name changes, and EndUpdate also
    // runs on the exception path.
    g->BeginUpdate();
    try {
        // The displayed list field index follows its own column through the move. Example: columns
        // a,b,c,d with c displayed (2); moving a from 0 to 3 gives old<2, so 1, and 3<=1 is false,
        // so it stays 1, where c now stands.
        int display = g->ListFieldIndex();
        if (display == old) display = to;
        else {
            if (old < display) --display;
            if (to <= display) ++display;
        }
        g->SetListFieldIndex(display);
        g->SpecRow()->SetCellsText(cells);
        // The stored flag is raised only around the base move, as in SetWidth.
        SetStoredFlag(true);
        TColumnGx::SetIndex(index);
        SetStoredFlag(false);
        // The list field names are rebuilt from the columns in their new order. SetListFieldName
        // then rebinds the list fields and the column list, because the text has changed.
        AnsiString names;
        for (int i = 0; i < count; ++i) {
            if (i) names += ";";
            names += g->Columns()->Items(i)->FieldName();
        }
        g->SetListFieldName(names);
    } catch (...) {
        SetStoredFlag(false);
        g->EndUpdate();
        throw;
    }
    g->EndUpdate();
}

// ==== TLookupGridDataLinkGx ============================================================================

void TLookupGridDataLinkGx::ActiveChanged() {
    // grid_ is checked because the grid's destructor calls ClearGrid on the link. Both the active
    // state and the layout lead to rebinding the data fields.
    if (grid_) grid_->UpdateDataFields();
}

// Only a request for the grid's own data field is taken. Once the grid has the focus, *field is
// set to null to mark the request as handled; a grid that cannot focus leaves it as it was.
void TLookupGridDataLinkGx::FocusControl(TField** field) {
    if (!grid_ || !field || !*field || *field != grid_->GetDataField()) return;
    if (grid_->CanFocus()) {
        *field = nullptr;
        grid_->SetFocus();
    }
}

void TLookupGridDataLinkGx::LayoutChanged() {
    if (grid_) grid_->UpdateDataFields();
}

// DataLinkRecordChanged itself ignores changes to fields that are not master fields.
void TLookupGridDataLinkGx::RecordChanged(TField* field) {
    if (grid_) grid_->DataLinkRecordChanged(field);
}

// ==== TDBLookupGridGx: construction =======================================================================

TDBLookupGridGx::TDBLookupGridGx(TComponent* owner) : TCustomDBGridGx(owner) {
    // Called in this constructor's body, so the virtual Create calls resolve to this class's
    // overrides, and the columns become lookup columns.
    RecreateColumnsGx();
    SetControlStyle(ControlStyle() | csReplicatable);
    SetParentColor(false);
    // The internal source is owned by the grid. In lookup mode it holds the lookup field's dataset
    // and serves as the list source.
    internalSource_ = std::make_unique<TDataSource>(nullptr);
    dataLink_ = std::make_unique<TLookupGridDataLinkGx>(this);
    specRow_ = std::make_unique<TSpecRowGx>(this);
    // Every change the special row reports reaches SpecRowChanged, which relays it out and
    // re-reads the key.
    specRow_->OnChangeNotify = TNotifyEvent(this, &TDBLookupGridGx::SpecRowChanged);
    // lookupOptions_ is set directly to the column-lines bit, which matches the dgColLines chosen
    // on the line before, without going through SetLookupOptions.
    SetOptions(dgColLines | dgRowSelect);
    SetOptionsGx(OptionsGx() | dghTraceColSizing);
    lookupOptions_ = dlgColLinesGx;
    VertScrollBar()->SetTracking(true);
    HorzScrollBar()->SetTracking(true);
    SetFlat(true);
    SetDrawMemoText(true);
    SetTabStop(false);
    SetVTitleMargin(5);
    // The height is set to rowCount_ whole rows from the start.
    applyRowCount();
}

// Teardown order: the timer stops, the special row stops calling back, the link loses its pointer
// to the grid, and only then are the data source and the list source dropped.
TDBLookupGridGx::~TDBLookupGridGx() {
    Destroying_();
    StopTimer();
    specRow_->OnChangeNotify = TNotifyEvent();
    dataLink_->ClearGrid();
    dataLink_->SetDataSource(nullptr);
    TCustomDBGridGx::SetDataSource(nullptr);
}

TColumnDefValuesGx* TDBLookupGridGx::CreateColumnDefValues() { return new TDBLookupGridColumnDefValuesGx(this); }

// The collection is told to make TDBLookupGridColumnGx items, which carry a spec cell each.
TDBGridColumnsGx* TDBLookupGridGx::CreateColumns() {
    return new TDBGridColumnsGx(this, ColumnClassOf<TDBLookupGridColumnGx>());
}

// The default values are replaced before the columns.
void TCustomDBGridGx::RecreateColumnsGx() {
    columnDefValues_.reset(CreateColumnDefValues());
    columns_.reset(CreateColumns());
}

// The base grid reacts first. A data source that is being removed is then detached here too, so
// the link holds no pointer to it.
void TDBLookupGridGx::Notification(TComponent* component, TOperation operation) {
    TCustomDBGridGx::Notification(component, operation);
    if (operation == opRemove && dataLink_ && component == dataLink_->DataSource()) SetDataSource(nullptr);
}

// ==== Properties =============================================================================================

void TDBLookupGridGx::SetDataSource(TDataSource* ds) {
    // While loading, a fixed data source is left as it is.
    if (dataLink_->DataSourceFixed() && Loading()) return;
    dataLink_->SetDataSource(ds);
    // FreeNotification makes Notification hear of the source's removal.
    if (ds) ds->FreeNotification(this);
}

// Changing the data field rebinds the data side, and with it lookup mode and the key.
void TDBLookupGridGx::SetDataFieldName(const AnsiString& s) {
    if (s == dataFieldName_) return;
    dataFieldName_ = s;
    UpdateDataFields();
}

// In lookup mode, or with a fixed data source, CheckNotLookup raises before the list source
// changes.
void TDBLookupGridGx::SetListSource(TDataSource* ds) {
    CheckNotLookup();
    TCustomDBGridGx::SetDataSource(ds);
}

// The key field names cannot be set by hand in lookup mode, where SetLookupMode takes them from
// the lookup field.
void TDBLookupGridGx::SetKeyFieldName(const AnsiString& s) {
    CheckNotLookup();
    if (s == keyFieldName_) return;
    keyFieldName_ = s;
    UpdateListFields();
    UpdateColumnsList();
}

// Unlike the key field, the list field names stay settable in lookup mode. ChooseLookupListField
// then adds the lookup's result field to them.
void TDBLookupGridGx::SetListFieldName(const AnsiString& s) {
    if (s == listFieldName_) return;
    listFieldName_ = s;
    UpdateListFields();
    UpdateColumnsList();
}

// Only a key that differs runs KeyValueChanged, so setting the same key again moves neither the
// list nor the text.
void TDBLookupGridGx::SetKeyValue(const Variant& v) {
    if (VarEquals(keyValue_, v)) return;
    keyValue_ = v;
    KeyValueChanged();
}

// Three lookup bits turn grid options on or off, and two turn sort marking on or off. Other option
// bits are kept. Example: column and row lines without resize set dgColLines and dgRowLines and
// clear dgColumnResize.
void TDBLookupGridGx::SetLookupOptions(TDBLookupGridGxOptions o) {
    if (o == lookupOptions_) return;
    lookupOptions_ = o;
    TDBGridOptions go = Options() & ~(dgColumnResize | dgColLines | dgRowLines);
    if (o & dlgColumnResizeGx) go |= dgColumnResize;
    if (o & dlgColLinesGx) go |= dgColLines;
    if (o & dlgRowLinesGx) go |= dgRowLines;
    SetOptions(go);
    TDBGridGxOptions gx = OptionsGx() & ~(dghAutoSortMarking | dghMultiSortMarking);
    if (o & dlgAutoSortMarkingGx) gx |= dghAutoSortMarking;
    if (o & dlgMultiSortMarkingGx) gx |= dghMultiSortMarking;
    SetOptionsGx(gx);
    // Row lines change the height of a row, so the grid is resized to its rows again.
    applyRowCount();
}

// Titles add or remove the title row's height, which SetRowCount counts.
void TDBLookupGridGx::SetShowTitles(bool b) {
    if (b == GetShowTitles()) return;
    SetOptions(b ? Options() | dgTitles : Options() & ~dgTitles);
    applyRowCount();
}

void TDBLookupGridGx::SetUseMultiTitle(bool b) {
    TCustomDBGridGx::SetUseMultiTitle(b);
    applyRowCount();
}

// A fitting grid shows no horizontal scroll bar; otherwise only the horizontal one is offered.
void TDBLookupGridGx::SetAutoFitColWidths(bool b) {
    if (b == autoFit_) return;
    autoFit_ = b;
    SetScrollBars(b ? ssNone : ssHorizontal);
    UpdateColumnsList();
}

// ==== Checks ===================================================================================================

void TDBLookupGridGx::CheckNotCircular() {
    // Raises when the data source is linked to the list dataset. A list bound to the very data it
    // writes into is refused.
    if (DataLink()->Active() && GetDataSource() && GetDataSource()->IsLinkedTo(listDataSet()))
        DatabaseError(DBText::CircularDataLink, this);
}

void TDBLookupGridGx::CheckNotLookup() {
    if (lookupMode_) DatabaseError("Свойство уже задано полем подстановки", this);
    if (dataLink_->DataSourceFixed()) DatabaseError("Операция недопустима в DBCtrlGrid", this);
}

// With no data source, the key is the grid's own and can always be chosen while the list is active
// and the grid is not read-only. With a data source, every master field must be modifiable, and
// there must be at least one.
bool TDBLookupGridGx::CanModify() {
    if (!listActive_ || GetReadOnly()) return false;
    if (!dataLink_->DataSource()) return true;
    if (masterFields_.empty()) return false;
    for (TField* f : masterFields_)
        if (!f->CanModify()) return false;
    return true;
}

// One key field takes a scalar. Several take an array with exactly as many elements. No fields, or
// a mismatched shape, fail. Example: two fields and an array with bounds 0..1 give 1-0+1 = 2, so
// the key fits.
bool LookupKeyFitsFields(const std::vector<TField*>& fields, const Variant& value) {
    if (fields.size() == 1) return !VarIsArray(value);
    if (fields.size() > 1 && VarIsArray(value))
        return VarArrayHighBound(value, 1) - VarArrayLowBound(value, 1) + 1 == static_cast<int>(fields.size());
    return false;
}

// In lookup mode the result field is put first among the list fields when it is missing, and it is
// returned even when null. Otherwise the key fields stand in for an empty list, and an index out
// of range picks the first field. Example: three fields and index 5 give the first.
TField* ChooseLookupListField(std::vector<TField*>& listFields, const std::vector<TField*>& keyFields,
                              TField* lookupResult, bool lookupMode, int listFieldIndex) {
    if (lookupMode) {
        if (lookupResult && std::find(listFields.begin(), listFields.end(), lookupResult) == listFields.end())
            listFields.insert(listFields.begin(), lookupResult);
        return lookupResult;
    }
    if (listFields.empty()) listFields = keyFields;
    if (listFields.empty()) return nullptr;
    const int n = static_cast<int>(listFields.size());
    return listFieldIndex >= 0 && listFieldIndex < n ? listFields[static_cast<std::size_t>(listFieldIndex)] : listFields.front();
}

bool TDBLookupGridGx::CompatibleVarValue(const std::vector<TField*>& fields, const Variant& value) {
    return LookupKeyFitsFields(fields, value);
}

// ==== Binding the data side ===================================================================================

void TDBLookupGridGx::UpdateDataFields() {
    // Everything is cleared first. An inactive link, no field name or no dataset leaves no fields,
    // no master fields and lookup mode off.
    dataFields_.clear();
    masterFields_.clear();
    masterFieldNames_ = AnsiString();
    TDataSet* ds = dataLink_->DataSet();
    if (dataLink_->Active() && !dataFieldName_.IsEmpty() && ds) {
        CheckNotCircular();
        dataFields_ = GetFieldsProperty(ds, this, dataFieldName_);
        // A single lookup field's key comes from the data fields named by its KeyFields, not from
        // the lookup field itself.
        if (dataFields_.size() == 1 && dataFields_[0]->FieldKind() == fkLookup)
            masterFields_ = GetFieldsProperty(ds, this, dataFields_[0]->KeyFields());
        else
            masterFields_ = dataFields_;
        masterFieldNames_ = joinFieldNames(masterFields_);
    }
    // The mode is chosen from the fields just found, and then the key is read again from the whole
    // current record.
    SetLookupMode(dataFields_.size() == 1 && dataFields_[0]->FieldKind() == fkLookup);
    DataLinkRecordChanged(nullptr);
}

// Switching on needs a lookup field in dataFields_. The internal source gets the dataset before
// the grid is bound to it. Switching off unbinds the grid first and then empties the source.
void TDBLookupGridGx::SetLookupMode(bool value) {
    if (value == lookupMode_) return;
    if (value) {
        TField* f = dataFields_.front();
        masterFields_ = GetFieldsProperty(dataLink_->DataSet(), this, f->KeyFields());
        masterFieldNames_ = joinFieldNames(masterFields_);
        internalSource_->SetDataSet(f->LookupDataSet());
        keyFieldName_ = f->LookupKeyFields();
        lookupMode_ = true;
        TCustomDBGridGx::SetDataSource(internalSource_.get());
    } else {
        TCustomDBGridGx::SetDataSource(nullptr);
        lookupMode_ = false;
        keyFieldName_ = AnsiString();
        internalSource_->SetDataSet(nullptr);
        masterFields_ = dataFields_;
        masterFieldNames_ = joinFieldNames(masterFields_);
    }
}

// A change to a field outside the master fields leaves the key alone; a null field means the whole
// record. With no master fields the key becomes Null, otherwise it takes the master fields'
// values.
void TDBLookupGridGx::DataLinkRecordChanged(TField* field) {
    if (field && std::find(masterFields_.begin(), masterFields_.end(), field) == masterFields_.end()) return;
    if (masterFields_.empty()) SetKeyValue(Null());
    else SetKeyValue(dataLink_->DataSet()->FieldValues(masterFieldNames_));
}

// ==== Binding the list side ===================================================================================

void TDBLookupGridGx::UpdateListFields() {
    // All list state is reset before rebinding. After the bind, or on the error path before
    // rethrowing, either the key is re-located or the list's window is refreshed, so the grid
    // never shows the state it had before.
    listActive_ = false;
    listField_ = nullptr;
    listFields_.clear();
    keyFields_.clear();
    try {
        TDataSet* ds = listDataSet();
        if (DataLink()->Active() && ds && !keyFieldName_.IsEmpty()) {
            CheckNotCircular();
            keyFields_ = GetFieldsProperty(ds, this, keyFieldName_);
            try {
                ds->GetFieldList(listFields_, listFieldName_);
            } catch (const EDatabaseError&) {
                // A missing list field is reported with the list field text the grid was given.
                DatabaseError(AnsiString::FormatC(DBText::FieldNotFound, listFieldName_.c_str()), this);
            }
            // The lookup's result field is looked up by name in the list dataset, so it may be
            // null when the list lacks it.
            listField_ = ChooseLookupListField(listFields_, keyFields_,
                                               lookupMode_ ? ds->FindField(dataFields_.front()->LookupResultField()) : nullptr,
                                               lookupMode_, listFieldIndex_);
            listActive_ = true;
        }
    } catch (...) {
        if (listActive_) KeyValueChanged();
        else ListLinkDataChanged();
        throw;
    }
    if (listActive_) KeyValueChanged();
    else ListLinkDataChanged();
}

// ==== Key and position ========================================================================================

Variant TDBLookupGridGx::currentKey() const {
    // The values of the key fields in the record the list dataset stands on. This is an array for
    // several key fields and Null with no dataset.
    TDataSet* ds = listDataSet();
    return ds ? ds->FieldValues(keyFieldName_) : Null();
}

bool TDBLookupGridGx::listDataSetAtBof() const {
    TDataSet* ds = listDataSet();
    if (!ds) return true;
    // A sequenced dataset counts record 1 as the top even when its Bof flag is not set.
    return ds->Bof() || (ds->IsSequenced() && ds->RecNo() <= 1);
}

void TDBLookupGridGx::moveList(int distance) {
    // A zero distance makes no call, so the dataset's position and events stay untouched.
    if (TDataSet* ds = listDataSet(); ds && distance != 0) ds->MoveBy(distance);
}

bool TDBLookupGridGx::LocateKey() {
    TDataSet* ds = listDataSet();
    // A null key, a closed list or a key whose shape does not fit the key fields is not searched
    // for at all.
    if (VarIsNull(keyValue_) || !ds || !ds->Active() || !CompatibleVarValue(keyFields_, keyValue_)) return false;
    try {
        // The list often stands on the key already (a row was just chosen): no search then.
        bool found = !ds->IsEmpty() && VarEquals(currentKey(), keyValue_);
        if (!found) found = ds->Locate(keyFieldName_, keyValue_, 0);
        if (found && MemTableSupport() && HandleAllocated()) {
            // The whole list is the grid's rows: the record is brought to the middle of the visible ones.
            const int viewRow = MemTable()->GetViewRowIndex();
            if (viewRow >= 0) SafeMoveTop(viewRow + TopDataOffset() - VisibleDataRowCount() / 2);
        }
        return found;
    } catch (const Exception&) {
        return false;
    }
}

// With a visible special row, the row is chosen when the key equals its value. A key the list
// lacks also falls back to the row when ShowIfNotInKeyList is set. Under lockPosition_ the list is
// not moved, and the key only counts as located when the current record already holds it.
void TDBLookupGridGx::KeyValueChanged() {
    bool located = false;
    if (specRow_->Visible()) {
        specRow_->IsSelected = VarEquals(keyValue_, specRow_->Value());
        if (!lockPosition_ && !specRow_->IsSelected && specRow_->ShowIfNotInKeyList()) {
            located = LocateKey();
            if (located) ListLinkDataChanged();
            else specRow_->IsSelected = true;
        }
    } else {
        specRow_->IsSelected = false;
    }
    if (listActive_ && !lockPosition_) {
        if (!located) located = LocateKey();
        // When the key is neither in the list nor on the special row, the list goes back to its
        // first record.
        if (located || specRow_->IsSelected) ListLinkDataChanged();
        else if (TDataSet* ds = listDataSet()) ds->First();
    } else if (listActive_) {
        located = !VarIsNull(keyValue_) && VarEquals(currentKey(), keyValue_);
    }
    // The text of the choice: the special row's, the key's record's, or none for a key the list lacks.
    if (specRow_->Visible() && specRow_->IsSelected) selectedText_ = specRow_->GetCellText(listFieldIndex_);
    else if (listField_ && located) selectedText_ = listField_->DisplayText();
    else selectedText_ = AnsiString();
    // The grid's row follows the key's row, and the grid is repainted with the new choice.
    UpdateActive();
    Invalidate();
}

// With MemTable support the window is the whole dataset: index RecNo-1 and every record counted.
// Otherwise it is the data link's buffer of records.
void TDBLookupGridGx::takeWindow() {
    TDataSet* ds = listDataSet();
    if (MemTableSupport() && ds && ds->Active()) {
        recordIndex_ = ds->RecNo() - 1;
        recordCount_ = ds->RecordCount();
    } else {
        recordIndex_ = DataLink()->ActiveRecord();
        recordCount_ = DataLink()->RecordCount();
    }
}

void TDBLookupGridGx::ListLinkDataChanged() {
    TDataSet* ds = listDataSet();
    if (listActive_ && ds) {
        takeWindow();
        // A key counts as selected when it is set, or when the list is not at its first record.
        keySelected_ = !VarIsNull(keyValue_) || !ds->Bof();
    } else {
        recordIndex_ = recordCount_ = 0;
        keySelected_ = false;
    }
    UpdateScrollBar();
    LayoutChanged();
}

// With MemTable support, the key's row is the current record's number minus one, or -1 for an
// empty or closed list. Otherwise the buffer is searched.
int TDBLookupGridGx::KeyRow() {
    if (MemTableSupport()) {
        // Every record has its row: the current one's.
        TDataSet* ds = listDataSet();
        return listActive_ && ds && ds->Active() && !ds->IsEmpty() ? ds->RecNo() - 1 : -1;
    }
    return GetKeyIndex();
}

// Each buffered record is made active in turn to read its key. The active record is restored
// afterwards, on the exception path too.
int TDBLookupGridGx::GetKeyIndex() {
    if (VarIsNull(keyValue_) || !listActive_ || !DataLink()->Active()) return -1;
    TGridDataLinkGx* link = DataLink();
    const int saved = link->ActiveRecord();
    // Where rows share a key, the one the list stands on is the key's row: the first of them would
    // send the keys back to it, and the focus would mark another row than the one chosen.
    if (saved >= 0 && saved < link->RecordCount() && VarEquals(currentKey(), keyValue_)) return saved;
    int found = -1;
    try {
        for (int r = 0; r < link->RecordCount(); ++r) {
            link->SetActiveRecord(r);
            if (VarEquals(currentKey(), keyValue_)) {
                found = r;
                break;
            }
        }
    } catch (...) {
        link->SetActiveRecord(saved);
        throw;
    }
    link->SetActiveRecord(saved);
    return found;
}

// A stale inplace search stops first. keyRowVisible_ stays false unless the key has a row, and the
// grid's row moves only when that row differs from the current one and lies within the grid's
// rows.
void TDBLookupGridGx::UpdateActive() {
    if (InplaceSearching() && !InplaceSearchingInProcess()) StopInplaceSearch();
    keyRowVisible_ = false;
    if (!DataLink()->Active() || Loading()) return;
    const int k = KeyRow();
    if (k < 0) return;
    const int row = k + TopDataOffset();
    if (row != Row() && row < TCustomGrid::RowCount()) {
        if (!(Options() & dgAlwaysShowEditor)) HideEditor();
        MoveColRow(Col(), row, false, false);
        InvalidateEditor();
    }
    keyRowVisible_ = true;
}

// The focus rectangle is drawn only when the key's row is among the grid's rows.
bool TDBLookupGridGx::CanDrawFocusRowRect() { return keyRowVisible_; }

// Without master fields the key is the grid's own. Otherwise the value goes into the data set, and
// only when the link can enter edit; it comes back as the key through RecordChanged.
void TDBLookupGridGx::SelectKeyValue(const Variant& value) {
    if (masterFields_.empty()) {
        SetKeyValue(value);
    } else if (dataLink_->Edit()) {
        dataLink_->DataSet()->SetFieldValues(masterFieldNames_, value);
    }
    UpdateActive();
    Repaint();
    Click();
}

void TDBLookupGridGx::SelectCurrent() {
    // A list without records has no current row: its "key" would be the empty one, and choosing
    // it would wipe the key the data side holds.
    if (TDataSet* ds = listDataSet(); !ds || !ds->Active() || ds->IsEmpty()) return;
    // lockPosition_ keeps KeyValueChanged from searching the list while the key taken from its
    // current record is chosen.
    FlagGuard lock(lockPosition_);
    const Variant k = currentKey();
    if (!VarEquals(k, keyValue_)) {
        SelectKeyValue(k);
    } else if (specRow_->IsSelected) {
        // The row under the key, not the special row, is chosen now.
        specRow_->IsSelected = false;
        if (listField_) selectedText_ = listField_->DisplayText();
        UpdateActive();
        Invalidate();
    }
}

// IsSelected is set after the key change, because KeyValueChanged may have worked it out
// otherwise.
void TDBLookupGridGx::SelectSpecRow() {
    FlagGuard lock(lockPosition_);
    if (!VarEquals(specRow_->Value(), keyValue_)) SelectKeyValue(specRow_->Value());
    specRow_->IsSelected = true;
    selectedText_ = specRow_->GetCellText(listFieldIndex_);
    UpdateActive();
    Invalidate();
}

// The special row's band lies right below the titles. Otherwise y is kept inside the client area,
// and only the row matters. A row past the window's last record is ignored. Example: window index
// 2 and data row 5 move the list by 3.
void TDBLookupGridGx::SelectItemAt(int x, int y) {
    const int titleHeight = GetTitleRowHeight();
    if (specRow_->Visible() && y >= titleHeight && y < titleHeight + GetSpecRowHeight()) {
        SelectSpecRow();
        return;
    }
    y = std::min(y, ClientHeight() - 1);
    (void)x;
    const TGridCoord cell = MouseCoord(1, y);
    if (cell.Y < TopDataOffset()) return;
    const int dataRow = cell.Y - TopDataOffset();
    takeWindow();
    if (dataRow >= recordCount_) return;
    moveList(dataRow - recordIndex_);
    SelectCurrent();
}

TRect TDBLookupGridGx::ChoiceRect() const {
    TRect r = DataRect();
    // With a special row, the area of choices begins under the titles, so the special row is part
    // of it.
    if (specRow_->Visible()) r.Top = const_cast<TDBLookupGridGx*>(this)->GetTitleRowHeight();
    return r;
}

// ==== Keyboard ===================================================================================================

bool TDBLookupGridGx::horzScrollHidden() {
    // When the columns need no horizontal scrolling, Left and Right step through the rows instead.
    return autoFit_ || GetColumnsWidthToFit() <= ClientWidth();
}

// Page steps are one row short of a page, so one row stays in view; End and Home start from
// sentinels that are replaced by Last and First. Any step empties the search text and consumes the
// key.
void TDBLookupGridGx::KeyDown(WORD& key, TShiftState shift) {
    TDataSet* ds = listDataSet();
    if (!CanModify() || !ds) {
        TCustomDBGridGx::KeyDown(key, shift);
        return;
    }
    const int page = std::max(1, VisibleDataRowCount());
    int step = 0;
    bool home = false, end = false;
    switch (key) {
    case VK_PRIOR: step = 1 - page; break;
    case VK_NEXT: step = page - 1; break;
    case VK_END: end = true; step = INT_MAX; break;
    case VK_HOME: home = true; step = INT_MIN; break;
    case VK_UP: step = -1; break;
    case VK_DOWN: step = 1; break;
    case VK_LEFT: step = horzScrollHidden() ? -1 : 0; break;
    case VK_RIGHT: step = horzScrollHidden() ? 1 : 0; break;
    default: break;
    }
    if (step == 0) {
        TCustomDBGridGx::KeyDown(key, shift);
        return;
    }
    searchText_ = AnsiString();
    key = 0;
    // An upward step at the top of the list, or from the special row, ends at the special row when
    // it is shown, and at the first record otherwise.
    if (step < 0 && (listDataSetAtBof() || specRow_->IsSelected)) {
        ds->First();
        if (specRow_->Visible()) SelectSpecRow();
        else SelectCurrent();
        return;
    }
    // Example: Down from the special row moves to First and then by 0, so the first record is
    // chosen. PageDown with a page of 10 moves to First and then by 8, so it stops at the ninth
    // record.
    if (step > 0 && specRow_->IsSelected && specRow_->Visible()) {
        // From the special row the first step reaches the first record.
        ds->First();
        step = end ? step : step - 1;
        home = false;
    } else if (home) {
        ds->First();
        step = 0;
    } else if (end) {
        ds->Last();
        step = 0;
    } else if (!MemTableSupport()) {
        // The list may have been scrolled away from the key: the step starts from the key's row.
        const int k = GetKeyIndex();
        if (k >= 0) {
            moveList(k - DataLink()->ActiveRecord());
        } else if (!(VarIsNull(keyValue_) && !ds->IsEmpty() && VarIsNull(currentKey()))) {
            KeyValueChanged();
            step = 0;
        }
        // A row without a key, chosen and stood on, is where the step starts: sent to the first
        // record instead, the keys could never leave such a row at the top of the list.
    }
    // End from the special row arrives here with its sentinel still set.
    if (end && step != 0) {
        ds->Last();
        step = 0;
    }
    moveList(step);
    SelectCurrent();
}

void TDBLookupGridGx::KeyPress(WideChar& key) {
    // Every character goes to the search and is consumed.
    ProcessSearchKey(key);
    key = 0;
}

void TDBLookupGridGx::ProcessSearchKey(WideChar key) {
    // Only string-typed data or internal-calc list fields are searched. Backspace and Escape empty
    // the text.
    if (!listField_ || (listField_->FieldKind() != fkData && listField_->FieldKind() != fkInternalCalc)) return;
    const TFieldType t = listField_->DataType();
    if (t != ftString && t != ftWideString) return;
    if (key == VK_BACK || key == VK_ESCAPE) {
        searchText_ = AnsiString();
        return;
    }
    if (key < 32 || !CanModify()) return;
    const std::uint32_t now = GetTickCount();
    // Unsigned subtraction keeps the gap right across a tick wrap. Example: last 4294967000 and
    // now 500 give 796, which is under the timeout.
    if (now - lastSearchTick > SearchTimeOut) searchText_ = AnsiString();
    lastSearchTick = now;
    if (static_cast<std::size_t>(CharCount(searchText_)) >= MaxSearchChars) return;
    const AnsiString candidate = searchText_ + CharToText(key);
    try {
        TDataSet* ds = listDataSet();
        // The search is partial and case-insensitive. A hit chooses the found record's key and
        // keeps the longer text. A miss keeps the old text, so the next character is tried after
        // the same prefix.
        if (ds && ds->Locate(listField_->FieldName(), Variant(candidate), loCaseInsensitive | loPartialKey)) {
            SelectKeyValue(currentKey());
            searchText_ = candidate;
        }
    } catch (const Exception&) {
        searchText_ = candidate;
    }
}

// The grid asks for arrows and characters, so the dialog does not take them for navigation.
void TDBLookupGridGx::WMGetDlgCode(TMessage& m) { m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; }

void TDBLookupGridGx::WMSetFocus(TMessage& m) {
    TCustomDBGridGx::WMSetFocus(m);
    searchText_ = AnsiString();
    hasFocus_ = true;
    Invalidate();
}

void TDBLookupGridGx::WMKillFocus(TMessage& m) {
    TCustomDBGridGx::WMKillFocus(m);
    hasFocus_ = false;
    Invalidate();
}

// Inside the special row the arrow cursor is set, and the result of 1 ends the message there.
void TDBLookupGridGx::WMSetCursor(TMessage& m) {
    TPoint screen;
    GetCursorPos(&screen);
    const TPoint p = ScreenToClient(screen);
    const int top = GetTitleRowHeight();
    if (specRow_->Visible() && p.y >= top && p.y < top + GetSpecRowHeight()) {
        // The special row takes no sizing cursors.
        ::SetCursor(Screen->Cursors(crArrow));
        m.Result = 1;
        return;
    }
    TCustomDBGridGx::WMSetCursor(m);
}

// ==== Mouse ==========================================================================================================

void TDBLookupGridGx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    const TPoint p(x, y);
    const int top = GetTitleRowHeight();
    const bool inSpec = specRow_->Visible() && y >= top && y < top + GetSpecRowHeight();
    // Clicks on tree elements, and clicks outside both the data area and the special row, go to
    // the base grid. The rest are handled here, which is why OnMouseDown is raised here directly.
    if (CellTreeElementMouseDown(x, y, true) || (!inSpec && !PtInRect(DataRect(), p))) {
        TCustomDBGridGx::MouseDown(button, shift, x, y);
        return;
    }
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
    if (button == mbLeft) searchText_ = AnsiString();
    // The drop-down chooses without taking the focus; a normal lookup grid that cannot gain the
    // focus ignores the click.
    if (!popup_) {
        if (CanFocus() && !Focused()) SetFocus();
        if (!Focused()) return;
    }
    if (!CanModify()) return;
    // A double click counts only on the current row, and it starts no tracking.
    if (shift & ssDouble) {
        const TGridCoord cell = MouseCoord(x, y);
        if (cell.Y == Row()) DblClick();
        return;
    }
    if (button != mbLeft) return;
    tracking_ = true;
    if (y >= top) SelectItemAt(x, y);
}

void TDBLookupGridGx::MouseMove(TShiftState shift, int x, int y) {
    if (!tracking_) {
        TCustomDBGridGx::MouseMove(shift, x, y);
        return;
    }
    // While tracking, a pointer within the rows chooses under it. One above or below the client
    // area drives TimerScroll.
    if (y >= GetTitleRowHeight() && y < ClientHeight()) SelectItemAt(x, y);
    mousePosY_ = y;
    TimerScroll();
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TDBLookupGridGx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (!tracking_) {
        TCustomDBGridGx::MouseUp(button, shift, x, y);
        return;
    }
    // Tracking stops before the last choice, so the timer cannot move the list past the release.
    StopRowTracking();
    if (y >= GetTitleRowHeight() && y < ClientHeight()) SelectItemAt(x, y);
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TDBLookupGridGx::StopRowTracking() {
    tracking_ = false;
    StopTimer();
}

// The interval shrinks by 15 ms for each pixel past the edge. Example: 5 px above gives 125 ms,
// and 14 px or more gives 0. Above the top of the list, the special row is chosen when shown.
void TDBLookupGridGx::TimerScroll() {
    const int ch = ClientHeight();
    if (mousePosY_ < 0) {
        if (specRow_->Visible() && listDataSetAtBof()) {
            SelectSpecRow();
        } else {
            moveList(-1);
            SelectCurrent();
        }
        // The window timer never comes sooner than its own minimum, so a zero interval cannot spin.
        ResetTimer(std::max(0, 200 - 15 * (-mousePosY_)));
    } else if (mousePosY_ >= ch) {
        moveList(1);
        SelectCurrent();
        // Below, the distance counts from the last client pixel. Example: client height 200 and y
        // 203 give 200-15*4 = 140 ms.
        ResetTimer(std::max(0, 200 - 15 * (mousePosY_ - ch + 1)));
    } else {
        StopTimer();
    }
}

void TDBLookupGridGx::WMTimer(TMessage& m) {
    if (m.WParam == AutoScrollTimerId && tracking_) {
        TimerScroll();
        return;
    }
    TCustomDBGridGx::WMTimer(m);
}

bool TDBLookupGridGx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    // With MemTable support the base grid scrolls, and a Shift wheel is left unhandled.
    if (MemTableSupport()) return !(shift & ssShift) && TCustomDBGridGx::DoMouseWheelDown(shift, mousePos);
    // A closed list has nothing to scroll; moving it would only raise.
    if (TDataSet* ds = listDataSet(); !ds || !ds->Active()) return false;
    // Moving to one past the buffer's last record scrolls the window by a row. Example: 10 records
    // with the active one at 3 gives MoveBy(7).
    moveList(DataLink()->RecordCount() - DataLink()->ActiveRecord());
    return true;
}

bool TDBLookupGridGx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (MemTableSupport()) return !(shift & ssShift) && TCustomDBGridGx::DoMouseWheelUp(shift, mousePos);
    if (TDataSet* ds = listDataSet(); !ds || !ds->Active()) return false;
    // One record before the buffer's first, so the window moves up by a row.
    moveList(-DataLink()->ActiveRecord() - 1);
    return true;
}

// Every scroll empties the search text. Without MemTable support, the moves are counted from the
// buffer's active record to reach just beyond its edges.
void TDBLookupGridGx::WMVScroll(TMessage& m) {
    searchText_ = AnsiString();
    if (!DataLink()->Active()) return;
    if (MemTableSupport()) {
        TCustomDBGridGx::WMVScroll(m);
        return;
    }
    TDataSet* ds = listDataSet();
    TGridDataLinkGx* link = DataLink();
    const int index = link->ActiveRecord(), count = link->RecordCount();
    switch (LOWORD(m.WParam)) {
    case SB_LINEUP: moveList(-index - 1); break;
    case SB_LINEDOWN: moveList(count - index); break;
    case SB_PAGEUP: moveList(1 - index - count); break;
    // Pages move the window by one row less than it holds. Example: 10 records with index 3 move
    // by 15, to buffer position 18, and the window's top then moves by 9.
    case SB_PAGEDOWN: moveList(2 * count - index - 2); break;
    case SB_THUMBPOSITION:
        // Thumb positions 0 to 4 match the five-step bar UpdateScrollBar gives an unsequenced
        // list: top, page up, middle, page down, bottom.
        switch (HIWORD(m.WParam)) {
        case 0: ds->First(); break;
        case 1: moveList(1 - index - count); break;
        case 3: moveList(2 * count - index - 2); break;
        case 4: ds->Last(); break;
        default: break;
        }
        break;
    case SB_THUMBTRACK:
        // The number of the buffer's first record is read by making row 0 active for a moment, and
        // the active row is restored before the list moves.
        if (ds->IsSequenced()) {
            const int track = HIWORD(m.WParam);
            link->SetActiveRecord(0);
            const int first = ds->RecNo() - 1;
            link->SetActiveRecord(index);
            if (track < first) moveList(track - first);
            else if (track > first) moveList(count + track - first - 1);
        }
        break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    default: break;
    }
}

void TDBLookupGridGx::UpdateScrollBar() {
    if (MemTableSupport()) {
        TCustomDBGridGx::UpdateScrollBar();
        return;
    }
    // A sequenced list gets a real bar: range over all records, a page of visible rows and the
    // position of the window's first record. An unsequenced one gets a three-place bar (0, 2, 4)
    // for top, middle and end.
    SCROLLINFO n;
    n.fMask = SIF_ALL;
    n.nMin = 0;
    TDataSet* ds = listDataSet();
    if (!listActive_ || !ds) {
        n.nMax = 2;
        n.nPos = 0;
        n.nPage = 0;
    } else if (ds->IsSequenced()) {
        n.nMax = ds->RecordCount() - 1;
        n.nPage = static_cast<UINT>(std::max(0, VisibleDataRowCount()));
        const TDataSetState st = ds->State();
        n.nPos = st == dsBrowse || st == dsEdit ? ds->RecNo() - DataLink()->ActiveRecord() - 1 : 0;
    } else if (DataLink()->RecordCount() < VisibleDataRowCount()) {
        n.nMax = 0;
    } else {
        n.nMax = 4;
        n.nPos = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
    }
    SCROLLINFO o;
    o.fMask = SIF_ALL;
    GetScrollInfo(Handle(), SB_VERT, &o);
    // The bar is written only when some value differs, so an unchanged list causes no scroll bar
    // redraw.
    if (o.nMin != n.nMin || o.nMax != n.nMax || o.nPage != n.nPage || o.nPos != n.nPos)
        SetScrollInfo(Handle(), SB_VERT, &n, true);
}

// ==== The grid's reactions, turned to the list ====================================================================

void TDBLookupGridGx::LinkActive(bool value) {
    // The list fields are rebuilt before the base grid reacts, so listFields_, which
    // DefineFieldMap and GetDatasetFieldList read, already match the new state.
    UpdateListFields();
    TCustomDBGridGx::LinkActive(value);
    UpdateColumnsList();
}

void TDBLookupGridGx::DataChanged() {
    TCustomDBGridGx::DataChanged();
    // After the base grid has taken the change, the window and the bar are read again.
    takeWindow();
    UpdateScrollBar();
}

void TDBLookupGridGx::Scroll(int distance) {
    TCustomDBGridGx::Scroll(distance);
    takeWindow();
    UpdateScrollBar();
}

void TDBLookupGridGx::DefineFieldMap() {
    // Without customised columns, the grid maps exactly the list fields in their listed order.
    if (Columns()->State() == csCustomized) {
        TCustomDBGridGx::DefineFieldMap();
        return;
    }
    DataLink()->SetSparseMap(false);
    for (TField* f : listFields_) DataLink()->AddMapping(f->FieldName());
}

void TDBLookupGridGx::GetDatasetFieldList(TList* list) {
    for (TField* f : listFields_) list->Add(f);
}

void TDBLookupGridGx::LayoutChanged() {
    TCustomDBGridGx::LayoutChanged();
    // heightGuard_ is raised while SetBounds resizes, so a layout change caused by that resize
    // does not size the grid again.
    if (!heightGuard_) applyRowCount();
}

void TDBLookupGridGx::UpdateRowCount() { TCustomDBGridGx::UpdateRowCount(); }

void TDBLookupGridGx::SpecRowChanged(TObject*) {
    // While loading, changes to the special row are left alone.
    if (Loading()) return;
    // The special row is a sub-title row: its showing changes the layout and the height.
    LayoutChanged();
    KeyValueChanged();
    Invalidate();
}

// ==== Size ==============================================================================================================

int TDBLookupGridGx::GetBorderSize() { return Height() - ClientHeight(); }

int TDBLookupGridGx::GetDataRowHeight() {
    // A data row's step includes the row line when lines are shown.
    return DefaultRowHeight() + ((Options() & dgRowLines) ? GridLineWidth() : 0);
}

int TDBLookupGridGx::GetSpecRowHeight() { return GetDataRowHeight(); }

int TDBLookupGridGx::GetTitleRowHeight() {
    // Without titles, or before the grid has rows, the title band has no height.
    if (!(Options() & dgTitles) || TCustomGrid::RowCount() < 1) return 0;
    return RowHeights(0) + GridLineWidth();
}

// The height is cut to whole data rows, at least one. Example: border 4, title 20+1, row 17+1 with
// lines and a height of 200 give 175/18 = 9 rows and a height of 25+162+1 = 188.
void TDBLookupGridGx::SetBounds(int left, int top, int width, int height) {
    const int specHeight = specRow_ && specRow_->Visible() ? GetSpecRowHeight() : 0;
    const int dataHeight = std::max(1, GetDataRowHeight());
    const int fixed = GetBorderSize() + GetTitleRowHeight() + specHeight;
    rowCount_ = std::max(1, (height - fixed) / dataHeight);
    const int whole = fixed + dataHeight * rowCount_ + ((Options() & dgRowLines) ? GridLineWidth() : 0);
    FlagGuard g(heightGuard_);
    TCustomDBGridGx::SetBounds(left, top, width, whole);
}

void TDBLookupGridGx::applyRowCount() { SetRowCount(rowCount_); }

// Clamped to 1..100 rows. The height computed here is one SetBounds divides back into exactly n
// rows, because the single extra line is narrower than a row.
void TDBLookupGridGx::SetRowCount(int n) {
    n = std::clamp(n, 1, 100);
    rowCount_ = n;
    const int lw = (Options() & dgRowLines) ? GridLineWidth() : 0;
    const int specHeight = specRow_ && specRow_->Visible() ? GetSpecRowHeight() : 0;
    const int h = GetTitleRowHeight() + lw + n * (DefaultRowHeight() + lw) + GetBorderSize() + specHeight;
    if (h != Height()) SetBounds(Left(), Top(), Width(), h);
}

// Hidden columns are skipped, and each visible one adds a column line. Fitting counts the base
// widths instead of the current ones.
int TDBLookupGridGx::GetColumnsWidthToFit() {
    const int lw = (Options() & dgColLines) ? GridLineWidth() : 0;
    int w = 0;
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumnGx* c = Columns()->Items(i);
        if (!c->Visible()) continue;
        w += (autoFit_ ? c->FitBaseWidth() : c->Width()) + lw;
    }
    return w;
}

void TDBLookupGridGx::UpdateColumnsList() {
    // widthGuard_ keeps ColWidthsChanged, WMSize and window recreation from reacting to the widths
    // set here.
    FlagGuard g(widthGuard_);
    if (autoFit_) {
        // The base fitting runs once and leaves its widths as the ones to scale from.
        TCustomDBGridGx::SetAutoFitColWidths(true);
    }
    // The widths now in place are kept as each column's base for later scaling.
    for (int i = 0; i < Columns()->Count(); ++i) Columns()->Items(i)->SetFitBaseWidth(Columns()->Items(i)->Width());
    TCustomDBGridGx::SetAutoFitColWidths(false);
    applyRowCount();
}

void TDBLookupGridGx::ColWidthsChanged() {
    TCustomDBGridGx::ColWidthsChanged();
    // Only a user's sizing of a column in a fitting grid gets here: the client width is set to the
    // columns' total, so the other columns keep their widths.
    if (!autoFit_ || widthGuard_ || InteractionState() != dgsColSizing) return;
    FlagGuard g(widthGuard_);
    SetClientWidth(GetColumnsWidthToFit());
    for (int i = 0; i < Columns()->Count(); ++i) Columns()->Items(i)->SetFitBaseWidth(Columns()->Items(i)->Width());
}

void TDBLookupGridGx::WMSize(TMessage& m) {
    if (!autoFit_ || widthGuard_) {
        TCustomDBGridGx::WMSize(m);
        return;
    }
    // The widths the new size fits stay: switching the base fitting off through its setter would give
    // the columns back the widths of the old size and a horizontal scroll bar with them.
    FlagGuard g(widthGuard_);
    SetFittingOnly(true);
    try {
        TCustomDBGridGx::WMSize(m);
    } catch (...) {
        SetFittingOnly(false);
        throw;
    }
    SetFittingOnly(false);
}

void TDBLookupGridGx::Dispatch(TMessage& m) {
    if (m.Msg == CM_RECREATEWND) {
        // While the grid fits its own widths the scroll bars come and go: the window stays.
        if (widthGuard_) return;
        TCustomDBGridGx::Dispatch(m);
        CreateWnd();
        return;
    }
    TCustomDBGridGx::Dispatch(m);
}

void TDBLookupGridGx::CreateWnd() { applyRowCount(); }

void TDBLookupGridGx::CMHintShow(TMessage& m) {
    // The list shows its own hint: the cells' tool tips and title hints of the grid are not its.
    TCustomGrid::CMHintShow(m);
    // A result other than zero from the grid's handler is kept. Otherwise the hint shown is the
    // short part of the grid's Hint.
    if (m.Result != 0) return;
    if (auto* info = reinterpret_cast<THintInfo*>(m.LParam)) info->HintStr = GetShortHint(Hint());
}

// ==== Painting =====================================================================================================

bool TDBLookupGridGx::HighlightDataCellColor(int, int, const AnsiString&, TGridDrawState& state, TColor& color,
                                             TFont* font) {
    // The grid's own selection and focus states are dropped. Only a record whose key equals the
    // chosen key is painted in the highlight colours.
    state &= ~(gdSelected | gdFocused);
    if (VarIsNull(keyValue_) || !DataLink()->Active() || UpdateLock() > 0 || !listActive_) return false;
    if (!VarEquals(currentKey(), keyValue_)) return false;
    color = clHighlight;
    font->SetColor(clHighlightText);
    return true;
}

bool TDBLookupGridGx::CellHave3DRect(int aCol, int aRow, const TRect& aRect, TGridDrawState state) {
    // The special row is the row just above the data, and it is drawn without a raised frame.
    if (specRow_->Visible() && aRow == TopDataOffset() - 1) return false;
    return TCustomDBGridGx::CellHave3DRect(aCol, aRow, aRect, state);
}

void TDBLookupGridGx::DrawSubTitleCell(int aCol, int aRow, int dataCol, int dataRow, TCellTypeGx cellType,
                                       const TRect& aRect, TGridDrawState state, bool& highlighted) {
    const int col = RawToDataColumn(aCol);
    // Only the special row's cells of existing columns are drawn here; the others go to the base
    // grid.
    if (!specRow_->Visible() || aRow != TopDataOffset() - 1 || col < 0 || col >= Columns()->Count()) {
        TCustomDBGridGx::DrawSubTitleCell(aCol, aRow, dataCol, dataRow, cellType, aRect, state, highlighted);
        return;
    }
    auto* column = dynamic_cast<TDBLookupGridColumnGx*>(Columns()->Items(col));
    TCanvas* c = Canvas();
    c->Font()->Assign(specRow_->Font());
    // A lookup column's spec cell gives its own colour and text, or the row's defaults; other
    // columns use the row's.
    TColor background = column ? column->SpecCell()->Color() : specRow_->Color();
    const AnsiString text = column ? column->SpecCell()->Text() : specRow_->GetCellText(col);
    if (specRow_->IsSelected) {
        c->Font()->SetColor(clHighlightText);
        background = clHighlight;
        highlighted = true;
    }
    c->Brush()->SetColor(background);
    TAlignment alignment = Columns()->Items(col)->Alignment();
    // Under right-to-left alignment, left and right swap, and centred stays as it is.
    if (UseRightToLeftAlignment()) {
        if (alignment == taLeftJustify) alignment = taRightJustify;
        else if (alignment == taRightJustify) alignment = taLeftJustify;
    }
    WriteTextGx(c, aRect, true, 2, 1, text, alignment, tlTop, false, false, 0, 0, UseRightToLeftReading());
    // The focus rectangle is drawn once, with the last column, from the first data column's left
    // edge to this cell's right edge. This frames the whole special row.
    if (specRow_->IsSelected && col == Columns()->Count() - 1) {
        const TRect first = CellRect(DataToRawColumn(0), aRow);
        c->Font()->SetColor(clWindowText);
        c->Brush()->SetColor(clWindow);
        c->DrawFocusRect(TRect(std::min(first.Left, aRect.Left), aRect.Top, aRect.Right, aRect.Bottom));
    }
}

// ==== TPopupDataGridGx ===============================================================================================

TPopupDataGridGx::TPopupDataGridGx(TComponent* owner) : TDBLookupGridGx(owner) {
    SetVisible(false);
    SetPopupWindow(true);
    SetControlStyle(ControlStyle() | csNoDesignVisible | csReplicatable);
    SetShowHint(true);
    SetPopupFlag(true);
    // The grip is owned by and parented to the drop-down, and UpdatePosition places it from the
    // start.
    sizeGrip_ = new TSizeGripGx(this);
    sizeGrip_->SetTriangleWindow(true);
    sizeGrip_->SetParent(this);
    sizeGrip_->UpdatePosition();
    applyCtl3D();
}

TPopupDataGridGx::~TPopupDataGridGx() { Destroying_(); }

// A 3D drop-down gets a one-pixel border, which DrawBorder paints. A flat one gets WS_BORDER from
// CreateParams.
void TPopupDataGridGx::applyCtl3D() {
    SetBorderStyle(bsNone);
    SetBorderWidth(Ctl3D() ? 1 : 0);
}

void TPopupDataGridGx::CreateParams(TCreateParams& params) {
    TDBLookupGridGx::CreateParams(params);
    // The base styles are replaced completely: a tool-window popup that clips its child, the size
    // grip.
    params.Style = WS_POPUP | WS_CLIPCHILDREN | (Ctl3D() ? 0 : WS_BORDER);
    params.ExStyle = WS_EX_TOOLWINDOW;
}

void TPopupDataGridGx::DrawBorder() {
    if (!Ctl3D()) return;
    // The edge is drawn on the whole window's DC, over the border left by the border width, and
    // the DC is released again.
    HDC dc = GetWindowDC(Handle());
    if (!dc) return;
    TRect r(0, 0, Width(), Height());
    DrawEdge(dc, r, BDR_RAISEDOUTER, BF_RECT);
    ReleaseDC(Handle(), dc);
}

bool TPopupDataGridGx::CheckNewSize(int& width, int& height) {
    // The drop-down is never smaller than a scroll bar's width or height.
    width = std::max(width, GetSystemMetrics(SM_CXVSCROLL));
    height = std::max(height, GetSystemMetrics(SM_CYVSCROLL));
    return true;
}

void TPopupDataGridGx::SetBounds(int left, int top, int width, int height) {
    // Sizes read from the stream, or set while destroying, pass unchecked; so does a call that
    // changes only the position.
    if (!(ComponentState() & (csReading | csDestroying)) && (width != Width() || height != Height()))
        CheckNewSize(width, height);
    TDBLookupGridGx::SetBounds(left, top, width, height);
}

void TPopupDataGridGx::KeyValueChanged() {
    TDBLookupGridGx::KeyValueChanged();
    // The event is raised only for key changes made by the user's keys or mouse, while one of the
    // input handlers holds userKeyChange_.
    if (userKeyChange_ && OnUserKeyChange) OnUserKeyChange(this);
}

void TPopupDataGridGx::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_SETSIZEGRIPCHANGEPOSITION:
        if (sizeGrip_) sizeGrip_->ChangePosition(static_cast<TSizeGripChangePosition>(m.WParam));
        return;
    // The click does not activate the drop-down, so the focus stays with the control that opened
    // it.
    case WM_MOUSEACTIVATE: m.Result = MouseNoActivate; return;
    // The background is not erased; the grid paints every pixel itself.
    case WM_ERASEBKGND: m.Result = 1; return;
    case CM_CTL3DCHANGED:
        TDBLookupGridGx::Dispatch(m);
        applyCtl3D();
        return;
    // After the base resizes, the grip moves to the new corner and the resize is noted.
    case WM_SIZE:
        TDBLookupGridGx::Dispatch(m);
        if (sizeGrip_) sizeGrip_->UpdatePosition();
        gripResized_ = true;
        return;
    default: TDBLookupGridGx::Dispatch(m);
    }
}

void TPopupDataGridGx::KeyDown(WORD& key, TShiftState shift) {
    FlagGuard g(userKeyChange_);
    TDBLookupGridGx::KeyDown(key, shift);
}

void TPopupDataGridGx::KeyUp(WORD& key, TShiftState shift) {
    FlagGuard g(userKeyChange_);
    TDBLookupGridGx::KeyUp(key, shift);
}

void TPopupDataGridGx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    FlagGuard g(userKeyChange_);
    // A press on a tree element makes no choice when the button is released.
    keySelection_ = !CellTreeElementMouseDown(x, y, true);
    TDBLookupGridGx::MouseDown(button, shift, x, y);
}

void TPopupDataGridGx::MouseMove(TShiftState shift, int x, int y) {
    FlagGuard g(userKeyChange_);
    // Hovering chooses only with no button held, no row tracking, no read-only grid and the
    // pointer inside the rows.
    if (!(shift & (ssLeft | ssRight | ssMiddle)) && !RowTracking() && !GetReadOnly() &&
        PtInRect(ClientRect(), TPoint(x, y)) && y >= GetTitleRowHeight()) {
        // Hovering chooses the row under the pointer.
        SelectItemAt(x, y);
    }
    TDBLookupGridGx::MouseMove(shift, x, y);
}

void TPopupDataGridGx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    FlagGuard g(userKeyChange_);
    // The state is read before the base handles the release, so the release that ends a sizing or
    // other interaction makes no choice.
    const bool normal = InteractionState() == dgsNormal;
    TDBLookupGridGx::MouseUp(button, shift, x, y);
    if (!normal || !keySelection_) return;
    keySelection_ = false;
    // A release outside the client area reports a choice that is not made; one on a row reports a
    // choice. A release on the titles reports nothing.
    if (!PtInRect(ClientRect(), TPoint(x, y))) {
        if (OnMouseChoice) OnMouseChoice(this, false);
    } else if (y >= GetTitleRowHeight()) {
        if (OnMouseChoice) OnMouseChoice(this, true);
    }
}
