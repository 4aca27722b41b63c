// The filter row and sorting by title markers: the grid's filter settings, the column filters, the
// filter-row editor and its drop-down, the data service that filtering, sorting and record moving go
// through, and the grid as the services see it.
#include "gridlib/grid/DBGridGx.h"

#include "rtl/TypInfo.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

namespace {

// This is the single service object, reached through DBGridGxDataService.
TDBGridGxDataService dataServiceInstance;

// The special entries of the filter drop-down carry these tags as their list objects.
enum FilterListTag : std::intptr_t {
    // The order matters. OnFilterClosingUp treats tags tagEmpties through tagSortAscending as
    // commands, and tags up to tagAll as texts to apply. An entry with no object reads as
    // tagValue, because a null pointer converts to zero.
    tagValue = 0,
    tagEmpties = 1,
    tagNotEmpties = 2,
    tagAll = 3,
    tagClearFilter = 4,
    tagSeparator = 5,
    tagSortDescending = 6,
    tagSortAscending = 7,
};

// Tags are stored as pointer-sized integers in the list's object slots and read back by the
// opposite cast.
TObject* tagObject(FilterListTag tag) { return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(tag)); }
std::intptr_t objectTag(TObject* o) { return reinterpret_cast<std::intptr_t>(o); }

// The list link of a column filter: it reports its active changes.
class FilterListLink : public TDataLink {
public:
    explicit FilterListLink(TNotifyEvent onActiveChange) : onActiveChange_(std::move(onActiveChange)) {}

protected:
    void ActiveChanged() override {
        // The link calls this when its dataset opens or closes; the callback receives a null
        // sender.
        if (onActiveChange_) onActiveChange_(nullptr);
    }

private:
    TNotifyEvent onActiveChange_;
};

// The filter row's background: the fixed colour with each channel raised by an eighth.
TColor filterEditorColor(TColor fixed) {
    const TColor rgb = ColorToRGB(fixed);
    // Each channel becomes c plus c/8 rounded, capped at 255. For example 200 gives 225, 12 gives
    // 14, and 240 gives 255.
    auto raise = [](int c) { return std::min(255, c + static_cast<int>(std::lround(c / 8.0))); };
    return RGB(raise(GetRValue(rgb)), raise(GetGValue(rgb)), raise(GetBValue(rgb)));
}

// A value chosen from the drop-down list as a filter text that reads back as that value alone. A
// value the grammar would read as something else (a list at its comma, a parenthesis, a junction,
// an operator sign or word, blanks lost at its ends) goes between quotes; a text value holding a
// pattern sign is compared as equal, as a pattern it would also take the texts it matches. The
// language has no escape for a quote, so a value holding one stays as it is, and so does a value
// that does not convert to the column's type either way.
AnsiString chosenValueText(const AnsiString& value, TSTOperandTypeGx type) {
    // An empty value is returned unchanged.
    if (value.IsEmpty() || value.Pos("'") != 0) return value;
    const bool pattern = type == botString && (value.Pos("%") != 0 || value.Pos("_") != 0);
    // For example, "50%" on a text column becomes "= '50%'" and "a,b" becomes "'a,b'".
    const AnsiString quoted = (pattern ? "= '" : "'") + value + "'";
    auto parses = [type](const AnsiString& text, TSTFilterExpressionGx& expression) {
        expression.OperandType = type;
        try {
            ParseSTFilterExpressionGx(text, expression);
            return true;
        } catch (const Exception&) {
            return false;
        }
    };
    TSTFilterExpressionGx meant;
    if (!parses(quoted, meant)) return value;
    // A pattern value is always quoted once its quoted form parses, without comparing the plain
    // form.
    if (pattern) return quoted;
    TSTFilterExpressionGx plain;
    if (!parses(value, plain)) return quoted;
    const Variant& a = plain.FirstOperand;
    const Variant& b = meant.FirstOperand;
    // The plain form is kept only if it reads as the same single condition. It needs the same
    // operator and no junction, both operands scalar, and the same type and text. "a,b" read plain
    // is a list, so it gets quoted.
    const bool same = plain.FirstOperator == meant.FirstOperator && plain.Junction == foNon && !VarIsArray(a) &&
                      !VarIsArray(b) && VarType(a) == VarType(b) && VarToStr(a) == VarToStr(b);
    return same ? value : quoted;
}

// What forms and column sets store of the filter row.
const bool filterPropertiesRegistered = [] {
    const PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    const PTypeInfo text = TypeInfoOf(tkLString, "String");
    using F = TSTColumnFilterGx;
    RegisterPublishedProperties(
        F::StaticClass(),
        {MakeProperty<F>("DataField", text, &F::DataField, &F::SetDataField),
         MakeProperty<F>("KeyField", text, &F::KeyField, &F::SetKeyField),
         MakeProperty<F>("ListField", text, &F::ListField, &F::SetListField),
         MakeProperty<F>("ListSource", ClassTypeInfo(TDataSource::StaticClass()), &F::GetListSource, &F::SetListSource),
         MakeProperty<F>("Visible", boolean, &F::Visible, &F::SetVisible, 1)});
    using C = TColumnGx;
    RegisterPublishedProperties(C::StaticClass(), {MakeProperty<C>("STFilter", ClassTypeInfo(F::StaticClass()),
                                                                   &C::STFilter, &C::SetSTFilter)});
    using S = TSTDBGridGxFilter;
    RegisterPublishedProperties(S::StaticClass(), {MakeProperty<S>("Local", boolean, &S::Local, &S::SetLocal, 0),
                                                   MakeProperty<S>("Visible", boolean, &S::Visible, &S::SetVisible, 0)});
    using G = TCustomDBGridGx;
    // STFilter is published on TDBGridGx, with the getter and setter taken from TCustomDBGridGx.
    RegisterPublishedProperties(TDBGridGx::StaticClass(), {MakeProperty<G>("STFilter", ClassTypeInfo(S::StaticClass()),
                                                                   &G::STFilter, &G::SetSTFilter)});
    return true;
}();

}  // namespace

TDBGridGxDataService* DBGridGxDataService = &dataServiceInstance;

// ==== TSTDBGridGxFilter ======================================================================================

void TSTDBGridGxFilter::Assign(TPersistent* source) {
    if (auto* src = dynamic_cast<TSTDBGridGxFilter*>(source)) {
        // Only Visible and Local are copied. Any other source goes to TPersistent::Assign.
        SetVisible(src->Visible());
        SetLocal(src->Local());
        return;
    }
    TPersistent::Assign(source);
}

void TSTDBGridGxFilter::SetVisible(bool value) {
    // Setting the current value does nothing, so the layout is not redone.
    if (value == visible_) return;
    visible_ = value;
    // A text in the editor that does not parse is reported, but the row goes all the same: the
    // layout must not keep a row that is no longer there.
    std::exception_ptr error;
    if (!value) {
        try {
            grid_->StopEditFilter();
        } catch (...) {
            error = std::current_exception();
        }
    }
    // The row count changes with visibility (see GetSubTitleRows), so the layout is redone and an
    // open cell editor repositioned before a stored error is raised.
    grid_->LayoutChanged();
    if (grid_->EditorMode()) grid_->InvalidateEditor();
    if (error) std::rethrow_exception(error);
}

// ==== TSTColumnFilterGx ======================================================================================

TSTColumnFilterGx::TSTColumnFilterGx(TColumnGx* column) : column_(column) {
    // A new filter starts with a cleared expression and no text.
    ClearSTFilterExpression(expression_);
    // The link reports open and close of the list dataset to ListLinkActiveChange.
    listLink_ = std::make_unique<FilterListLink>(TNotifyEvent(this, &TSTColumnFilterGx::ListLinkActiveChange));
}

TSTColumnFilterGx::~TSTColumnFilterGx() = default;

TPersistent* TSTColumnFilterGx::GetOwner() { return column_; }

void TSTColumnFilterGx::Assign(TPersistent* source) {
    if (auto* src = dynamic_cast<TSTColumnFilterGx*>(source)) {
        SetDataField(src->DataField());
        SetVisible(src->Visible());
        SetKeyField(src->KeyField());
        SetListField(src->ListField());
        SetListSource(src->ListSource());
        return;
    }
    TPersistent::Assign(source);
}

void TSTColumnFilterGx::SetVisible(bool b) {
    if (b == visible_) return;
    visible_ = b;
    // A visibility change goes to the column as a column change.
    column_->ChangedColumn(false);
}

TDataSource* TSTColumnFilterGx::GetListSource() const { return listLink_->DataSource(); }

// The list source lives in the link, so setting it can trigger ListLinkActiveChange.
void TSTColumnFilterGx::SetListSource(TDataSource* value) { listLink_->SetDataSource(value); }

TCustomDBGridGx* TSTColumnFilterGx::GetGrid() const { return column_->Grid(); }

void TSTColumnFilterGx::SetExpression(const TSTFilterExpressionGx& expr) {
    expression_ = expr;
    // The stored text is rebuilt from the expression, so it reads in display form rather than as
    // typed.
    expressionStr_ = GetExpressionAsString();
}

AnsiString TSTColumnFilterGx::GetExpressionAsString() {
    // Without an operand type or operator there is no condition, and the text is empty.
    if (expression_.OperandType == botNon || expression_.FirstOperator == foNon) return AnsiString();
    return GetSTFilterExpressionDisplayText(expression_, ListSource() != nullptr);
}

bool TSTColumnFilterGx::DropDownButtonVisible() {
    TCustomDBGridGx* g = GetGrid();
    // The filter cell gets a drop-down button when a list source is set or the grid supports
    // memory tables.
    return ListSource() != nullptr || (g && g->MemTableSupport());
}

AnsiString TSTColumnFilterGx::GetFilterFieldName() { return CurrentDataField(); }

Variant TSTColumnFilterGx::GetOperand1() {
    // With a key field, the first operand is the looked-up keys, not the parsed value.
    if (!CurrentKeyField().IsEmpty()) return lookupKeyValues_;
    return expression_.FirstOperand;
}

Variant TSTColumnFilterGx::GetOperand2() { return expression_.SecondOperand; }

void TSTColumnFilterGx::Clear() {
    // The keys are dropped first, so the empty text that follows does not find them standing.
    lookupKeyValues_ = Null();
    SetExpressionStr(AnsiString());
}

void TSTColumnFilterGx::SetExpressionStr(const AnsiString& text) {
    InternalSetExpressionStr(text);
    if (TCustomDBGridGx* g = GetGrid()) {
        g->Invalidate();
        // A visible filter editor is refilled to show the new text.
        if (g->FilterEdit() && g->FilterEdit()->GetVisible()) g->UpdateFilterEdit(true);
    }
}

AnsiString TSTColumnFilterGx::ParseExpression(const AnsiString& text) {
    // A text that breaks the grammar leaves the expression as it was.
    TSTFilterExpressionGx parsed = expression_;
    TCustomDBGridGx* g = GetGrid();
    // The type comes from the field only while the link is active; otherwise the previous operand
    // type is kept. GetColumnFilterInfo reads such a text again later.
    TField* field = g && g->DataLink()->Active() ? column_->Field() : nullptr;
    if (field) parsed.OperandType = STFldTypeMapGx[field->DataType()];
    // A parse error throws here, before expression_ changes.
    ParseSTFilterExpressionGx(text, parsed);
    expression_ = parsed;
    return GetExpressionAsString();
}

void TSTColumnFilterGx::InternalSetExpressionStr(const AnsiString& text) {
    const AnsiString keyField = CurrentKeyField();
    if (keyField.IsEmpty()) {
        // If parsing throws, expressionStr_ keeps its previous text as well.
        ParseExpression(text);
        expressionStr_ = text;
        return;
    }
    // A choice of list records shows its texts; while that text stands, its keys stay.
    if (!text.IsEmpty() && text == expressionStr_ && expression_.FirstOperator == foIn && !lookupKeyValues_.IsNull())
        return;
    // The key of the list record a text names: the text as it stands, else the text without the
    // blanks typed around it, as the filter grammar reads every other text.
    auto lookupKey = [&](TDataSet* list) {
        Variant key = list->Lookup(CurrentListField(), text, keyField);
        const AnsiString trimmed = text.Trim();
        if (key.IsNull() && !trimmed.IsEmpty() && trimmed != text)
            key = list->Lookup(CurrentListField(), trimmed, keyField);
        return key;
    };
    // The text of a list record is looked up as it stands, also one the filter grammar cannot read
    // (a name with parentheses or the word "in"); only a text no record has must parse.
    bool parsed = true;
    try {
        ParseExpression(text);
    } catch (const Exception&) {
        TDataSet* list = CurrentListDataSet();
        // The parse error is rethrown unless the text names a record of the list.
        if (text.IsEmpty() || !list || lookupKey(list).IsNull()) throw;
        parsed = false;
    }
    // A parsed "=Null" or "<>Null" stays as typed; any other text is turned into a key lookup.
    if (!parsed || (expression_.FirstOperator != foNull && expression_.FirstOperator != foNotNull)) {
        if (text.IsEmpty()) {
            lookupKeyValues_ = Null();
        } else if (TDataSet* list = CurrentListDataSet()) {
            lookupKeyValues_ = lookupKey(list);
        }
        ParseExpression(AnsiString());
        // A text that names no record becomes an is-null condition on a string operand, while
        // empty text leaves no condition.
        if (lookupKeyValues_.IsNull() && !text.IsEmpty()) {
            expression_.OperandType = botString;
            expression_.FirstOperator = foNull;
        } else if (lookupKeyValues_.IsNull()) {
            expression_.FirstOperator = foNon;
        } else {
            expression_.OperandType = botString;
            // A found record becomes an IN condition whose operand is the text. The keys stay in
            // lookupKeyValues_ and reach the services through GetOperand1.
            expression_.FirstOperator = foIn;
            expression_.FirstOperand = text;
        }
    }
    expressionStr_ = text;
}

TField* TSTColumnFilterGx::lookupField() {
    TCustomDBGridGx* g = GetGrid();
    if (!g || !g->DataLink()->Active()) return nullptr;
    TField* f = column_->Field();
    // Only a lookup field of an active link supplies defaults.
    return f && f->FieldKind() == fkLookup ? f : nullptr;
}

AnsiString TSTColumnFilterGx::CurrentDataField() {
    // Explicit settings win. Otherwise a lookup field supplies them: for KeyFields "CustID",
    // LookupKeyFields "ID" and LookupResultField "Name", the data field is CustID, the key ID and
    // the list Name.
    if (!dataField_.IsEmpty()) return dataField_;
    if (TField* f = lookupField()) return f->KeyFields();
    return column_->FieldName();
}

AnsiString TSTColumnFilterGx::CurrentKeyField() {
    if (!keyField_.IsEmpty()) return keyField_;
    if (TField* f = lookupField()) return f->LookupKeyFields();
    return AnsiString();
}

AnsiString TSTColumnFilterGx::CurrentListField() {
    if (!listField_.IsEmpty()) return listField_;
    if (TField* f = lookupField()) return f->LookupResultField();
    return AnsiString();
}

TDataSet* TSTColumnFilterGx::CurrentListDataSet() {
    if (TDataSource* s = ListSource()) return s->DataSet();
    if (TField* f = lookupField()) return f->LookupDataSet();
    return nullptr;
}

void TSTColumnFilterGx::SetKeyListValues(const AnsiString& text, const Variant& values) {
    // Clearing through SetExpressionStr also repaints the grid and refills an open editor before
    // the new condition is set.
    SetExpressionStr(AnsiString());
    if (values.IsNull()) {
        lookupKeyValues_ = Null();
        return;
    }
    TSTFilterExpressionGx e = expression_;
    e.OperandType = botString;
    e.FirstOperator = foIn;
    e.FirstOperand = text;
    // SetExpression rebuilds the shown text from the expression, so the text argument is what the
    // condition carries. The keys are stored after it.
    SetExpression(e);
    lookupKeyValues_ = values;
}

void TSTColumnFilterGx::SetListValues(TStrings* listValues) {
    // Without an active list link, a list field, or values, nothing changes.
    if (!listLink_->Active() || listField_.IsEmpty() || !listValues) return;
    // The key falls back to the list field itself.
    const AnsiString keyName = keyField_.IsEmpty() ? listField_ : keyField_;
    TDataSet* list = listLink_->DataSet();
    Variant keys = Null();
    AnsiString display;
    const int n = listValues->Count();
    if (n > 0) {
        std::vector<Variant> found;
        for (int i = 0; i < n; ++i) {
            const AnsiString text = listValues->Get(i);
            // Each text is looked up and its key kept as text. For "A" and "B", the display
            // becomes "'A','B'" and the keys form a two-element array.
            found.push_back(Variant(VarToStr(list->Lookup(listField_, text, keyName))));
            if (i > 0) display += ",";
            display += "'" + text + "'";
        }
        keys = VarArrayOf(found);
    }
    SetKeyListValues(display, keys);
}

TRefGx<IMemTableDataFieldValueListGx> TSTColumnFilterGx::GetFieldValueList() {
    TCustomDBGridGx* g = GetGrid();
    TDataSource* s = ListSource();
    // A value list is made only while the grid's link and the list dataset are both active and the
    // dataset has the field.
    if (!g || !g->DataLink()->Active() || !s || !s->DataSet() || !s->DataSet()->Active()) return {};
    const AnsiString name = listField_.IsEmpty() ? column_->FieldName() : listField_;
    if (!s->DataSet()->FindField(name)) return {};
    auto* list = new TDatasetFieldValueListGx();
    // The reference takes the new list at once, so it is released with the last reference.
    TRefGx<IMemTableDataFieldValueListGx> ref(list);
    list->SetFieldName(name);
    list->SetDataSet(s->DataSet());
    return ref;
}

void TSTColumnFilterGx::ListLinkActiveChange(TObject*) {
    // The walk runs only when the list is active and both the list and key fields are set.
    // FieldByName raises for a field the list lacks.
    if (!listLink_->Active() || listField_.IsEmpty() || keyField_.IsEmpty()) return;
    // One walk over the list reads its records in before the first lookups.
    TDataSet* list = listLink_->DataSet();
    TField* listF = list->FieldByName(listField_);
    TField* keyF = list->FieldByName(keyField_);
    // Controls are disabled during the walk and enabled again even on an exception. The cursor is
    // left on the first record.
    list->DisableControls();
    try {
        for (list->First(); !list->Eof(); list->Next()) {
            (void)listF->Value();
            (void)keyF->Value();
        }
        list->First();
    } catch (...) {
        list->EnableControls();
        throw;
    }
    list->EnableControls();
}

// ==== The column's filter ====================================================================================

TSTColumnFilterGx* TColumnGx::STFilter() const {
    // The filter is made on first read, also through a const reference, using CreateSTFilter. The
    // column keeps it from then on.
    if (!stFilter_) stFilter_.reset(const_cast<TColumnGx*>(this)->CreateSTFilter());
    return stFilter_.get();
}

TSTColumnFilterGx* TColumnGx::CreateSTFilter() { return new TSTColumnFilterGx(this); }

// ==== TInplaceFilterEditGx ===================================================================================

void TInplaceFilterEditGx::CalcEditRect(TRect& rect) {
    TDBComboBoxGx::CalcEditRect(rect);
    // The edit area sits one pixel lower than the combo box's.
    rect.Top += 1;
}

void TInplaceFilterEditGx::SetValueAndText(const Variant& value, const AnsiString& text) {
    SetValue(value);
    // The qualified call uses TControl's SetText, not an override in the edit's own classes, so
    // the text is set after the value.
    TControl::SetText(text);
}

// ==== TDBGridGxDataService ===================================================================================

bool TDBGridGxDataService::MoveRecords(TCustomDBGridGx* Sender, TStrings* BookmarkList, int ToRecNo, bool CheckOnly) {
    // Moving records always goes to the default route.
    return DefaultMoveRecords(Sender, BookmarkList, ToRecNo, CheckOnly);
}

bool TDBGridGxDataService::DefaultMoveRecords(TCustomDBGridGx* Sender, TStrings* BookmarkList, int ToRecNo,
                                              bool CheckOnly) {
    TDataSet* ds = Sender && Sender->DataSource() ? Sender->DataSource()->DataSet() : nullptr;
    TDatasetFeaturesGx* features = GetDatasetFeaturesForDataSet(ds);
    // A dataset without registered features cannot move records, and the result is false.
    if (!features) return false;
    return features->MoveRecords(Sender, BookmarkList, ToRecNo, CheckOnly);
}

void TDBGridGxDataService::ApplyFilter(TCustomDBGridGx* Grid) {
    // A request handler replaces the default entirely.
    if (OnFilterRequest) OnFilterRequest(Grid);
    else DefaultApplyFilter(Grid);
}

void TDBGridGxDataService::ApplySorting(TCustomDBGridGx* Grid) {
    if (OnSortRequest) OnSortRequest(Grid);
    else DefaultApplySorting(Grid);
}

void TDBGridGxDataService::DefaultApplyFilter(TCustomDBGridGx* Grid) {
    TDataSet* ds = Grid && Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
    if (TDatasetFeaturesGx* features = GetDatasetFeaturesForDataSet(ds)) features->ApplyFilter(Grid, ds, true);
}

void TDBGridGxDataService::DefaultApplySorting(TCustomDBGridGx* Grid) {
    TDataSet* ds = Grid && Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
    if (TDatasetFeaturesGx* features = GetDatasetFeaturesForDataSet(ds)) features->ApplySorting(Grid, ds, true);
}

// ==== The grid: filter state ==================================================================================

TCustomDBGridGx::FilterEditHolder::~FilterEditHolder() { delete editor; }

// The given object is copied into the grid's own filter settings; the grid keeps its own object.
void TCustomDBGridGx::SetSTFilter(TSTDBGridGxFilter* value) { stFilter_->Assign(value); }

// A visible filter row adds one subtitle row.
int TCustomDBGridGx::GetSubTitleRows() const { return stFilter_ && stFilter_->Visible() ? 1 : 0; }

// The cell editor is always shown only outside filter editing.
bool TCustomDBGridGx::CanEditorMode() const { return (options_ & dgAlwaysShowEditor) && !filterEditMode_; }

void TCustomDBGridGx::setFilterCol(int dataCol) {
    filterCol_ = dataCol;
    // The column object is stored alongside the index, so followFilterColumn can find it again
    // after columns move.
    filterColumn_ = dataCol >= 0 && dataCol < columns_->Count() ? columns_->Items(dataCol) : nullptr;
}

void TCustomDBGridGx::followFilterColumn() {
    if (filterCol_ < 0) return;
    // After a column move the index is read from the column. A negative index drops the column.
    filterCol_ = filterColumn_ ? filterColumn_->Index() : -1;
    if (filterCol_ < 0) filterColumn_ = nullptr;
}

bool TCustomDBGridGx::STFilterVisible() const { return stFilter_->Visible(); }
bool TCustomDBGridGx::FilterRowVisible() const { return stFilter_->Visible(); }
bool TCustomDBGridGx::FilterEditMode() const { return filterEditMode_; }
int TCustomDBGridGx::FilterEditCol() const { return filterCol_; }
TWinControl* TCustomDBGridGx::FilterEditor() const { return filterEdit_; }

bool TCustomDBGridGx::FilterEditListDroppedDown(TControl* control) {
    auto* edit = dynamic_cast<TInplaceFilterEditGx*>(control);
    return edit && edit->ListVisible();
}

bool TCustomDBGridGx::CanFilterCol(int dataCol) {
    if (dataCol < 0 || dataCol >= columns_->Count()) return false;
    TColumnGx* c = columns_->Items(dataCol);
    // A filterable column is in range and both the column and its filter are visible.
    return c->Visible() && c->STFilter()->Visible();
}

bool TCustomDBGridGx::FilterCellVisible(int dataCol) {
    return CanFilterCol(dataCol) && columns_->Items(dataCol)->STFilter()->Visible();
}

bool TCustomDBGridGx::FilterDropDownButtonVisible(int dataCol) {
    if (dataCol < 0 || dataCol >= columns_->Count()) return false;
    return columns_->Items(dataCol)->STFilter()->DropDownButtonVisible();
}

// The filter editor shows only in filter mode with no selection made.
bool TCustomDBGridGx::CanFilterEditShow() { return filterEditMode_ && selection_->SelectionType() == gstNon; }

bool TCustomDBGridGx::CheckCellFilter(int x, int y) const {
    const TGridCoord cell = MouseCoord(x, y);
    // The filter cell is the row just above the first data row. For example, topDataOffset_ 2 puts
    // it in row 1.
    return cell.Y >= 0 && cell.Y + 1 == topDataOffset_;
}

AnsiString TCustomDBGridGx::GetFilterValue(int dataCol) {
    if (dataCol < 0 || dataCol >= columns_->Count()) return AnsiString();
    TColumnGx* c = columns_->Items(dataCol);
    // A column without a field name has no filter text.
    if (c->FieldName().IsEmpty()) return AnsiString();
    return c->STFilter()->ExpressionStr();
}

void TCustomDBGridGx::SetFilterValue(int dataCol) {
    if (dataCol < 0 || dataCol >= columns_->Count() || !filterEdit_) return;
    TColumnGx* c = columns_->Items(dataCol);
    if (c->FieldName().IsEmpty()) return;
    // The editor's text is parsed into the column's filter, and a text that does not parse throws
    // here.
    c->STFilter()->InternalSetExpressionStr(filterEdit_->Text());
}

void TCustomDBGridGx::ShowEditor() {
    // Leaving filter editing may throw for a text that does not parse, before the cell editor
    // opens.
    if (filterEditMode_) StopEditFilter();
    TCustomGrid::ShowEditor();
}

void TCustomDBGridGx::UpdateEditorMode() {
    if ((options_ & dgAlwaysShowEditor) && !filterEditMode_) ShowEditor();
    else HideEditor();
}

// ==== The grid: opening, placing and closing the editor =======================================================

TCustomDBEditGx* TCustomDBGridGx::CreateFilterEditor() { return new TInplaceFilterEditGx(this); }

void TCustomDBGridGx::StartEditFilter(int dataCol) {
    if (!stFilter_->Visible() || !CanFilterCol(dataCol)) return;
    // The dataset is brought back to browse state before filter editing starts.
    if (dataLink_->Active()) dataLink_->DataSet()->CheckBrowseMode();
    if (!filterEdit_) {
        TCustomDBEditGx* made = CreateFilterEditor();
        filterEdit_ = dynamic_cast<TInplaceFilterEditGx*>(made);
        // Any other editor class is deleted and an exception raised, so filterEdit_ stays null.
        if (!filterEdit_) {
            delete made;
            throw Exception("Редактор фильтра должен быть TInplaceFilterEditGx");
        }
        filterEdit_->SetParent(this);
        IInplaceEditGx* intf = filterEdit_;
        // The rest of the setup runs once: no border, a blue font, a colour lighter than the fixed
        // colour, and Enter and exit handlers.
        intf->SetInplaceEditHolder(this);
        filterEdit_->SetVisible(false);
        intf->SetBorderStyle(bsNone);
        TFont font;
        font.Assign(Font());
        font.SetColor(RGB(0, 0, 255));
        intf->SetFont(&font);
        intf->SetColor(filterEditorColor(FixedColor()));
        intf->SetOnKeyPress(TKeyPressEvent(this, &TCustomDBGridGx::OnFilterKeyPress));
        intf->SetOnExit(TNotifyEvent(this, &TCustomDBGridGx::FilterExit));
        filterEdit_->SetFlat(flat_);
    }
    int previousRaw = -1;
    if (filterCol_ >= 0 && filterEdit_->GetVisible()) {
        previousRaw = DataToRawColumn(filterCol_);
        // The previous editor is hidden and takes its text, which may throw before anything else
        // changes. Its cell is noted for a repaint.
        HideFilterEdit();
    }
    setFilterCol(dataCol);
    // The mode is set before HideEditor, so the cell editor stays closed.
    filterEditMode_ = true;
    HideEditor();
    BeginUpdate();
    BeginPaintLock();
    try {
        if (columns_->Items(dataCol)->STFilter()->Visible()) {
            const int raw = DataToRawColumn(dataCol);
            if (options_ & dgRowSelect) {
                // In row select the view scrolls until the column shows. For LeftCol 3, 4 visible
                // columns and raw column 9, the left column goes to 6. A column left of the view
                // becomes the left column.
                if (raw >= LeftCol() + VisibleColCount()) {
                    while (LeftCol() < raw && raw >= LeftCol() + VisibleColCount()) SetLeftCol(LeftCol() + 1);
                } else if (raw >= FixedCols() && raw < LeftCol()) {
                    SetLeftCol(raw);
                }
            } else {
                // Otherwise the current column moves to the filter column.
                MoveCol(raw, 0, false);
            }
            setFilterCol(dataCol);
            InvalidateCell(raw, topDataOffset_ - 1);
        }
        if (previousRaw >= 0) InvalidateCell(previousRaw, topDataOffset_ - 1);
    } catch (...) {
        // Paint lock and update counts are released on an exception too.
        EndPaintLock();
        EndUpdate();
        throw;
    }
    EndPaintLock();
    EndUpdate();
    // The editor is placed and refilled for the new column.
    UpdateFilterEdit(true);
}

void TCustomDBGridGx::StopEditFilter() {
    // While filter updates are pending, editing does not stop.
    if (stFilter_->UpdateCount() > 0) return;
    HideFilterEdit();
    filterEditMode_ = false;
    UpdateEditorMode();
}

void TCustomDBGridGx::SetFilterEditMode(bool value) {
    // The filter column follows the grid's current column.
    if (value) StartEditFilter(RawToDataColumn(Col()));
    else StopEditFilter();
}

void TCustomDBGridGx::HideFilterEdit() { hideFilterEdit(true); }

void TCustomDBGridGx::hideFilterEdit(bool takeText) {
    if (!filterEdit_ || !filterEdit_->GetVisible()) return;
    // The operator leaving the editor (a key, a press elsewhere) with a text that does not parse is
    // told so with the editor still there, holding the text to correct; hidden first, it would leave
    // filter editing on with no editor and the text out of reach. Only when its cell is going (the
    // row hidden, the column no longer filterable, a selection made) does the editor go first.
    if (takeText && filterCol_ >= 0 && stFilter_->Visible() && CanFilterCol(filterCol_) && CanFilterEditShow()) {
        try {
            SetFilterValue(filterCol_);
        } catch (...) {
            // A press elsewhere has taken the focus already: it goes back to the text.
            if (!filterEdit_->Focused() && filterEdit_->CanFocus()) filterEdit_->SetFocus();
            throw;
        }
        // The text has been taken, so it is not taken again after hiding.
        takeText = false;
    }
    // Focus passes to the grid before the focused editor is hidden.
    if (Visible() && CanFocus() && filterEdit_->Focused()) SetFocus();
    filterEdit_->SetVisible(false);
    if (filterCol_ >= 0) {
        // When the cell is going, the text is read only after hiding, so a text that does not
        // parse throws with the editor already hidden.
        if (takeText) SetFilterValue(filterCol_);
        InvalidateCell(DataToRawColumn(filterCol_), topDataOffset_ - 1);
    }
}

void TCustomDBGridGx::UpdateFilterEdit(bool reset) {
    if (stFilter_->UpdateCount() > 0) return;
    if (!stFilter_->Visible() || !CanFilterCol(filterCol_) || !filterEditMode_) {
        // A grid that is not editing its filter row leaves its own editor alone.
        if (filterEditMode_ || (filterEdit_ && filterEdit_->GetVisible())) SetFilterEditMode(false);
        return;
    }
    // The filter cell's rectangle, one pixel in from the left, is where the editor goes.
    TRect r = CellRect(DataToRawColumn(filterCol_), topDataOffset_ - 1);
    r.Left += 1;
    if (!CanFilterEditShow()) {
        HideFilterEdit();
        return;
    }
    // On reset, the editor is parked on an empty rectangle, refilled and selected, then placed.
    if (reset) filterEdit_->Move(TRect());
    if (filterEdit_->CanFocus()) filterEdit_->SetFocus();
    if (reset && filterCol_ >= 0 && filterCol_ < columns_->Count()) {
        UpdateFilterEditProps(filterCol_);
        filterEdit_->SelectAll();
    }
    filterEdit_->Move(r);
    // The caret is scrolled into view after the move.
    filterEdit_->Perform(EM_SCROLLCARET, 0, 0);
}

void TCustomDBGridGx::UpdateFilterEditProps(int dataCol) {
    TInplaceFilterEditGx* e = filterEdit_;
    TColumnGx* column = columns_->Items(dataCol);
    TSTColumnFilterGx* f = column->STFilter();
    e->Items()->Clear();
    // A list source or memory table support gives the editor a drop-down wired to the grid's
    // handlers. With a key field, the keys and the text are set together.
    if (f->ListSource() || MemTableSupport()) {
        e->OnCloseUp = TCloseUpEventGx(this, &TCustomDBGridGx::OnFilterCloseUp);
        e->OnListClosingUp = TListClosingUpEventGx(this, &TCustomDBGridGx::OnFilterClosingUp);
        e->OnListGetItems = TNotifyEvent(this, &TCustomDBGridGx::OnFilterGetItemsList);
        e->Clear();
        e->SetValue(Null());
        e->OnButtonClick = TButtonClickEventGx();
        e->EditButton()->SetVisible(true);
        e->DropDownBox()->SetSizable(true);
        if (!f->CurrentKeyField().IsEmpty()) e->SetValueAndText(f->LookupKeyValues(), f->ExpressionStr());
        else e->SetText(f->ExpressionStr());
        // The column's saved list size is used if present, otherwise a width of 100 and 17 rows.
        e->DropDownBox()->SetWidth(f->SavedListWidth() > 0 ? f->SavedListWidth() : 100);
        e->DropDownBox()->SetRows(f->SavedListRows() > 0 ? f->SavedListRows() : 17);
    } else {
        // Without a list, the editor is a plain text field with no button, showing the column's
        // filter text.
        e->SetValue(Null());
        e->OnListGetItems = TNotifyEvent();
        e->EditButton()->SetVisible(false);
        e->SetText(GetFilterValue(dataCol));
    }
}

// ==== The grid: the editor's handlers =========================================================================

void TCustomDBGridGx::OnFilterKeyPress(TObject*, WideChar& key) {
    if (key != 13) return;
    // Enter is swallowed and applies the filter. Other keys pass through unchanged.
    key = 0;
    SetDataFilter();
}

void TCustomDBGridGx::FilterExit(TObject*) {}

void TCustomDBGridGx::OnFilterEditButtonClick(TObject*, bool&) {}

void TCustomDBGridGx::OnFilterChange(TObject*) {
    // Each change parses into the column's filter, so a text that does not parse throws from here.
    if (filterCol_ >= 0) SetFilterValue(filterCol_);
}

void TCustomDBGridGx::FilterButtonClick(TObject* sender, bool&) {
    // An edit button is a collection item of its edit, or the edit's own main button.
    auto* edit = dynamic_cast<TCustomDBEditGx*>(sender);
    if (auto* item = dynamic_cast<TCollectionItem*>(sender); !edit && item && item->Collection())
        edit = dynamic_cast<TCustomDBEditGx*>(item->Collection()->GetOwner());
    if (auto* persistent = dynamic_cast<TPersistent*>(sender); !edit && persistent)
        edit = dynamic_cast<TCustomDBEditGx*>(persistent->GetOwner());
    if (!edit) return;
    // The owning edit is cleared both of its value and of its text.
    edit->Clear();
    edit->SetText(AnsiString());
}

void TCustomDBGridGx::OnFilterGetItemsList(TObject*) {
    if (filterCol_ < 0 || filterCol_ >= columns_->Count() || !filterEdit_) return;
    TColumnGx* column = columns_->Items(filterCol_);
    TSTColumnFilterGx* f = column->STFilter();
    // A column keeps its value list after it is made, so later openings reuse it.
    if (!column->FilterValueList()) {
        if (f->ListSource()) {
            column->SetFilterValueList(f->GetFieldValueList());
        } else if (MemTableSupport() && dataLink_->Active()) {
            // The dataset's own values of the column's field.
            auto* list = new TDatasetFieldValueListGx();
            TRefGx<IMemTableDataFieldValueListGx> ref(list);
            list->SetFieldName(column->FieldName());
            list->SetDataSet(dataLink_->DataSet());
            column->SetFilterValueList(ref);
        }
    }
    TStrings* items = filterEdit_->Items();
    items->BeginUpdate();
    try {
        if (const TRefGx<IMemTableDataFieldValueListGx>& values = column->FilterValueList())
            items->Assign(values->GetValues());
        // Every value gets tagValue. The inserts at index 0 go in reverse, so the list reads:
        // ascending, descending, separator, clear filter, all, not empties, empties, then the
        // values.
        for (int i = 0; i < items->Count(); ++i) items->PutObject(i, tagObject(tagValue));
        items->InsertObject(0, LoadResString(&SSTFilterListItem_Empties), tagObject(tagEmpties));
        items->InsertObject(0, LoadResString(&SSTFilterListItem_NotEmpties), tagObject(tagNotEmpties));
        items->InsertObject(0, LoadResString(&SSTFilterListItem_All), tagObject(tagAll));
        items->InsertObject(0, LoadResString(&SSTFilterListItem_ClearFilter), tagObject(tagClearFilter));
        // The sort entries appear only with automatic sort marking and a title button.
        if ((optionsGx_ & dghAutoSortMarking) && column->Title()->TitleButton()) {
            items->InsertObject(0, "-", tagObject(tagSeparator));
            items->InsertObject(0, LoadResString(&SSTFilterListItem_SortingByDescend), tagObject(tagSortDescending));
            items->InsertObject(0, LoadResString(&SSTFilterListItem_SortingByAscend), tagObject(tagSortAscending));
        }
    } catch (...) {
        items->EndUpdate();
        throw;
    }
    items->EndUpdate();
}

void TCustomDBGridGx::OnFilterClosingUp(TObject*, bool& accept) {
    if (!accept || !filterEdit_) return;
    TPopupListboxGx* list = filterEdit_->PopupListboxIfMade();
    if (filterCol_ >= 0 && filterCol_ < columns_->Count() && filterEdit_->GetVisible() && list)
        columns_->Items(filterCol_)->STFilter()->SaveListSize(list->Width(), list->RowCount());
    const int index = list ? list->ItemIndex() : -1;
    if (index < 0 || index >= filterEdit_->Items()->Count()) return;
    const std::intptr_t tag = objectTag(filterEdit_->Items()->Objects(index));
    // Values and unknown tags close normally. The separator falls inside the range, so it closes
    // without changing anything.
    if (tag < tagEmpties || tag > tagSortAscending) return;
    // Refusing keeps the combo box from putting the command's caption in the editor.
    accept = false;
    if (tag == tagSortDescending || tag == tagSortAscending) {
        // Sorting from the list leaves only this column marked. Descending sets the up marker,
        // which GetSortMarkedColumnInfo reads as descending.
        for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->Title()->SetSortMarker(smNoneGx);
        sortMarkedColumns_->Clear();
    }
    switch (tag) {
    case tagEmpties: filterEdit_->SetText("=Null"); break;
    case tagNotEmpties: filterEdit_->SetText("<>Null"); break;
    case tagAll: filterEdit_->SetText(AnsiString()); break;
    case tagClearFilter: ClearFilter(); break;
    case tagSortDescending:
    case tagSortAscending:
        if (filterCol_ >= 0 && filterCol_ < columns_->Count())
            columns_->Items(filterCol_)->Title()->SetSortMarker(tag == tagSortDescending ? smUpGx : smDownGx);
        break;
    default: break;
    }
    // Clearing always applies. The empties, not-empties and all entries apply only when the style
    // applies filters on close.
    if (tag == tagClearFilter || (tag <= tagAll && style_->ApplyFilterOnCloseUp())) SetDataFilter();
    if (tag == tagSortDescending || tag == tagSortAscending) DoSortMarkingChanged();
}

void TCustomDBGridGx::OnFilterCloseUp(TObject*, bool accept) {
    // The combo box has put the chosen value into the editor as it stands; it must filter for that
    // value, not for what the grammar would make of its text. A list-keyed column looks its text
    // up as it stands and keeps it.
    if (accept && filterEdit_ && filterCol_ >= 0 && filterCol_ < columns_->Count()) {
        TPopupListboxGx* list = filterEdit_->PopupListboxIfMade();
        const int index = list ? list->ItemIndex() : -1;
        TColumnGx* column = columns_->Items(filterCol_);
        TStrings* items = filterEdit_->Items();
        // The value is rewritten only when a value entry was taken without a key field and the
        // editor still holds exactly its text.
        if (index >= 0 && index < items->Count() && objectTag(items->Objects(index)) == tagValue &&
            column->STFilter()->CurrentKeyField().IsEmpty() && filterEdit_->Text() == items->Get(index)) {
            TField* field = dataLink_->Active() ? column->Field() : nullptr;
            // The type comes from the field while the link is active, else from the column's
            // stored expression.
            const TSTOperandTypeGx type =
                field ? STFldTypeMapGx[field->DataType()] : column->STFilter()->Expression().OperandType;
            const AnsiString text = chosenValueText(items->Get(index), type);
            if (text != filterEdit_->Text()) {
                filterEdit_->SetText(text);
                if (filterEdit_->Focused()) filterEdit_->SelectAll();
            }
        }
    }
    if (accept && style_->ApplyFilterOnCloseUp()) SetDataFilter();
}

// ==== The grid: applying ======================================================================================

void TCustomDBGridGx::SetDataFilter() {
    // A text that breaks the grammar stops here, before anything is applied.
    if (filterCol_ >= 0 && filterEdit_ && filterEdit_->GetVisible()) SetFilterValue(filterCol_);
    // The left column is restored after applying if it still exists, because filtering may change
    // the scroll.
    const int leftCol = LeftCol();
    auto closing = [&] {
        if (leftCol < ColCount()) SetLeftCol(leftCol);
        UpdateFilterEdit(true);
        // Active sums are recalculated for the filtered records.
        if (sumList_->Active()) sumList_->RecalcAll();
        Invalidate();
    };
    try {
        if (OnApplyFilter) OnApplyFilter(this);
        else DefaultApplyFilter();
    } catch (...) {
        try {
            // Errors in these closing steps are swallowed so the filter's own error is the one
            // raised.
            closing();
        } catch (...) {
        }
        throw;
    }
    closing();
}

void TCustomDBGridGx::ClearFilter() {
    // What the editor holds is thrown away unread: a half-typed text that does not parse must not
    // keep the filters from being cleared.
    if (stFilter_->UpdateCount() == 0) hideFilterEdit(false);
    // StopEditFilter also does nothing while filter updates are pending.
    StopEditFilter();
    // Each column's filter is cleared but nothing is applied here. The drop-down's clear entry
    // calls SetDataFilter afterwards.
    for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->STFilter()->Clear();
    Invalidate();
}

void TCustomDBGridGx::DefaultApplyFilter() {
    // Painting stays locked while the service applies the filter, and is unlocked on an exception
    // too.
    BeginPaintLock();
    try {
        DBGridGxDataService->ApplyFilter(this);
    } catch (...) {
        EndPaintLock();
        throw;
    }
    EndPaintLock();
}

void TCustomDBGridGx::DefaultApplySorting() { DBGridGxDataService->ApplySorting(this); }

// ==== The grid as the dataset services see it =================================================================

TDataSet* TCustomDBGridGx::GetServiceDataSet() { return DataSource() ? DataSource()->DataSet() : nullptr; }

int TCustomDBGridGx::GetFilterColumnCount() { return columns_->Count(); }

TColumnFilterInfoGx TCustomDBGridGx::GetColumnFilterInfo(int index) {
    TColumnGx* c = columns_->Items(index);
    TSTColumnFilterGx* f = c->STFilter();
    TColumnFilterInfoGx info;
    // Without an active link, the service gets no field.
    info.Field = dataLink_->Active() ? c->Field() : nullptr;
    // A text typed while the dataset had no fields (closed, its fields made as it opens) was read
    // with no type, and a condition without one tests nothing: it is read again by the field's type
    // now that there is a field. A text that does not read by that type is reported as when typed.
    const TSTFilterExpressionGx& typed = f->Expression();
    if (info.Field && typed.OperandType == botNon && typed.FirstOperator != foNon &&
        STFldTypeMapGx[info.Field->DataType()] != botNon)
        f->InternalSetExpressionStr(f->ExpressionStr());
    info.Expression = f->Expression();
    info.DataField = f->DataField();
    info.FilterFieldName = f->GetFilterFieldName();
    info.Operand1 = f->GetOperand1();
    info.Operand2 = f->GetOperand2();
    return info;
}

bool TCustomDBGridGx::GetSTFilterLocal() { return stFilter_->Local(); }

int TCustomDBGridGx::GetSortMarkedCount() { return sortMarkedColumns_->Count(); }

TSortMarkedColumnInfoGx TCustomDBGridGx::GetSortMarkedColumnInfo(int index) {
    TSortMarkedColumnInfoGx info;
    TColumnGx* c = sortMarkedColumns_->GetColumn(index);
    // An index without a column gives default info with Present false.
    if (!c) return info;
    info.Present = true;
    info.FieldName = c->FieldName();
    info.Field = dataLink_->Active() ? c->Field() : nullptr;
    // The up marker means descending, matching what OnFilterClosingUp sets.
    info.Descending = c->Title()->SortMarker() == smUpGx;
    return info;
}
