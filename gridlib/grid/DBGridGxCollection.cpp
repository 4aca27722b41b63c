// The grid's column collection: pass-through and stored columns, the reactions to a column's change,
// column sets written to and read from streams and files, and the published properties of the
// column classes.
#include "gridlib/grid/DBGridGx.h"
#include "gridlib/grid/DBLookupGridsGx.h"

#include "rtl/FileUtils.h"
#include "rtl/Filers.h"
#include "rtl/MathUtils.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <climits>

namespace {

// Each helper builds a fresh type description for the property tables below. Integer and TColor
// share the integer kind and differ only in the type name. The enumeration helpers list their
// value names in declaration order.
PTypeInfo boolType() { return EnumTypeInfo("Boolean", {"False", "True"}); }
PTypeInfo intType() { return TypeInfoOf(tkInteger, "Integer"); }
PTypeInfo strType() { return TypeInfoOf(tkLString, "String"); }
PTypeInfo colorType() { return TypeInfoOf(tkInteger, "TColor"); }
PTypeInfo alignType() { return EnumTypeInfo("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"}); }
PTypeInfo classType(TClass c) { return ClassTypeInfo(c); }

// Wraps a typed stored-test into the untyped Stored callback. The filer hands over a TObject,
// which is cast straight to C, so a test must only be attached to properties registered for class
// C or its descendants. For example, a title's Caption is written only when IsCaptionStored
// reports that the caption was set and differs from its current default.
template <class C, class F>
TPropInfo stored(TPropInfo p, F test) {
    p.Stored = [test](TObject* o) { return test(static_cast<C*>(o)); };
    return p;
}

// The lambda runs once during static initialisation, so every table is registered before any
// column can be streamed. The constant exists only to force that run.
const bool columnPropertiesRegistered = [] {
    using C = TColumnGx;
    using T = TColumnTitleGx;
    // Properties wrapped in stored() are written only when set away from their default. The
    // unwrapped ones with a trailing argument carry a fixed default: ImageIndex -1, SortIndex 0,
    // SortMarker smNoneGx.
    RegisterPublishedProperties(
        TColumnTitleGx::StaticClass(),
        {stored<T>(MakeProperty<T>("Alignment", alignType(), &T::Alignment, &T::SetAlignment),
                   [](T* t) { return t->IsAlignmentStored(); }),
         stored<T>(MakeProperty<T>("Caption", strType(), &T::Caption, &T::SetCaption),
                   [](T* t) { return t->IsCaptionStored(); }),
         stored<T>(MakeProperty<T>("Color", colorType(), &T::Color, &T::SetColor), [](T* t) { return t->IsColorStored(); }),
         stored<T>(MakeProperty<T>("EndEllipsis", boolType(), &T::EndEllipsis, &T::SetEndEllipsis),
                   [](T* t) { return t->IsEndEllipsisStored(); }),
         stored<T>(MakeProperty<T>("Font", classType(TFont::StaticClass()), &T::Font, &T::SetFont),
                   [](T* t) { return t->IsFontStored(); }),
         MakeProperty<T>("Hint", strType(), &T::Hint, &T::SetHint),
         MakeProperty<T>("ImageIndex", intType(), &T::ImageIndex, &T::SetImageIndex, -1),
         stored<T>(MakeProperty<T>("Orientation", EnumTypeInfo("TTextOrientationGx", {"tohHorizontal", "tohVertical"}),
                                   &T::Orientation, &T::SetOrientation),
                   [](T* t) { return t->IsOrientationStored(); }),
         MakeProperty<T>("SortIndex", intType(), &T::SortIndex, &T::SetSortIndex, 0),
         MakeProperty<T>("SortMarker", EnumTypeInfo("TSortMarkerGx", {"smNoneGx", "smDownGx", "smUpGx"}), &T::SortMarker,
                         &T::SetSortMarker, smNoneGx),
         stored<T>(MakeProperty<T>("TitleButton", boolType(), &T::TitleButton, &T::SetTitleButton),
                   [](T* t) { return t->IsTitleButtonStored(); }),
         stored<T>(MakeProperty<T>("ToolTips", boolType(), &T::ToolTips, &T::SetToolTips),
                   [](T* t) { return t->IsToolTipsStored(); })});
    // FieldName first: reading it resolves the field the other values may default from.
    const std::vector<TPropInfo> columnProperties = {
        MakeProperty<C>("FieldName", strType(), &C::FieldName, &C::SetFieldName),
        stored<C>(MakeProperty<C>("Alignment", alignType(), &C::Alignment, &C::SetAlignment),
                  [](C* c) { return c->IsAlignmentStored(); }),
        stored<C>(
            MakeProperty<C>("AlwaysShowEditButton", boolType(), &C::AlwaysShowEditButton, &C::SetAlwaysShowEditButton),
            [](C* c) { return c->IsAlwaysShowEditButtonStored(); }),
        stored<C>(MakeProperty<C>("AutoDropDown", boolType(), &C::AutoDropDown, &C::SetAutoDropDown),
                  [](C* c) { return c->IsAutoDropDownStored(); }),
        MakeProperty<C>("AutoFitColWidth", boolType(), &C::AutoFitColWidth, &C::SetAutoFitColWidth, 1),
        // Kept for the forms that store it; the grid lays its texts out left to right.
        stored<C>(MakeProperty<C>("BiDiMode",
                                  EnumTypeInfo("TBiDiMode", {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                                             "bdRightToLeftReadingOnly"}),
                                  &C::BiDiMode, &C::SetBiDiMode),
                  [](C* c) { return c->IsBiDiModeStored(); }),
        MakeProperty<C>(
            "ButtonStyle",
            EnumTypeInfo("TColumnButtonStyleGx", {"cbsAuto", "cbsEllipsis", "cbsNone", "cbsUpDown", "cbsDropDown"}),
            &C::ButtonStyle, &C::SetButtonStyle, cbsAuto),
        stored<C>(MakeProperty<C>("Checkboxes", boolType(), &C::Checkboxes, &C::SetCheckboxes),
                  [](C* c) { return c->IsCheckboxesStored(); }),
        stored<C>(MakeProperty<C>("Color", colorType(), &C::Color, &C::SetColor),
                  [](C* c) { return c->IsColorStored(); }),
        stored<C>(MakeProperty<C>("DblClickNextVal", boolType(), &C::DblClickNextVal, &C::SetDblClickNextVal),
                  [](C* c) { return c->IsDblClickNextValStored(); }),
        MakeProperty<C>("DisplayFormat", strType(), &C::DisplayFormat, &C::SetDisplayFormat),
        MakeProperty<C>("DropDownBox", classType(TColumnDropDownBoxGx::StaticClass()), &C::DropDownBox,
                        &C::SetDropDownBox),
        // A form or a column set may say any number: the list is measured in a signed count of rows,
        // and no list has more items than that holds.
        MakeProperty<C>(
            "DropDownRows", intType(), &C::DropDownRows,
            [](C* c, unsigned rows) { c->SetDropDownRows(std::min<unsigned>(rows, INT_MAX)); }, 7),
        stored<C>(MakeProperty<C>("DropDownShowTitles", boolType(), &C::DropDownShowTitles, &C::SetDropDownShowTitles),
                  [](C* c) { return c->IsDropDownShowTitlesStored(); }),
        stored<C>(MakeProperty<C>("DropDownSizing", boolType(), &C::DropDownSizing, &C::SetDropDownSizing),
                  [](C* c) { return c->IsDropDownSizingStored(); }),
        MakeProperty<C>("DropDownSpecRow", classType(TSpecRowGx::StaticClass()), &C::DropDownSpecRow,
                        &C::SetDropDownSpecRow),
        MakeProperty<C>("DropDownWidth", intType(), &C::DropDownWidth, &C::SetDropDownWidth, 0),
        MakeProperty<C>("EditButtons", classType(TEditButtonsGx::StaticClass()), &C::EditButtons, &C::SetEditButtons),
        MakeProperty<C>("EditMask", strType(), &C::EditMask, &C::SetEditMask),
        stored<C>(MakeProperty<C>("EndEllipsis", boolType(), &C::EndEllipsis, &C::SetEndEllipsis),
                  [](C* c) { return c->IsEndEllipsisStored(); }),
        stored<C>(MakeProperty<C>("Font", classType(TFont::StaticClass()), &C::Font, &C::SetFont),
                  [](C* c) { return c->IsFontStored(); }),
        MakeProperty<C>("HideDuplicates", boolType(), &C::HideDuplicates, &C::SetHideDuplicates, 0),
        stored<C>(MakeProperty<C>("HighlightRequired", boolType(), &C::HighlightRequired, &C::SetHighlightRequired),
                  [](C* c) { return c->IsHighlightRequiredStored(); }),
        MakeProperty<C>("ImageList", classType(TCustomImageList::StaticClass()), &C::ImageList, &C::SetImageList),
        stored<C>(MakeProperty<C>(
                      "ImeMode",
                      EnumTypeInfo("TImeMode", {"imDisable", "imClose", "imOpen", "imDontCare", "imSAlpha", "imAlpha",
                                                "imHira", "imSKata", "imKata", "imChinese", "imSHanguel", "imHanguel"}),
                      &C::ImeMode, &C::SetImeMode),
                  [](C* c) { return c->IsImeModeStored(); }),
        stored<C>(MakeProperty<C>("ImeName", TypeInfoOf(tkLString, "TImeName"), &C::ImeName, &C::SetImeName),
                  [](C* c) { return c->IsImeNameStored(); }),
        stored<C>(MakeProperty<C>("Increment", TypeInfoOf(tkFloat, "Extended"), &C::Increment, &C::SetIncrement),
                  [](C* c) { return c->IsIncrementStored(); }),
        MakeProperty<C>("KeyList", classType(TStrings::StaticClass()), &C::KeyList, &C::SetKeyList),
        stored<C>(MakeProperty<C>("Layout", EnumTypeInfo("TTextLayout", {"tlTop", "tlCenter", "tlBottom"}), &C::Layout,
                                  &C::SetLayout),
                  [](C* c) { return c->IsLayoutStored(); }),
        stored<C>(
            MakeProperty<C>("LookupDisplayFields", strType(), &C::LookupDisplayFields, &C::SetLookupDisplayFields),
            [](C* c) { return c->IsLookupDisplayFieldsStored(); }),
        MakeProperty<C>("MaxWidth", intType(), &C::MaxWidth, &C::SetMaxWidth, 0),
        MakeProperty<C>("MinWidth", intType(), &C::MinWidth, &C::SetMinWidth, 0),
        MakeProperty<C>("MRUList", classType(TMRUListGx::StaticClass()), &C::MRUList, &C::SetMRUList),
        MakeProperty<C>("NotInKeyListIndex", intType(), &C::NotInKeyListIndex, &C::SetNotInKeyListIndex, -1),
        MakeProperty<C>("PickList", classType(TStrings::StaticClass()), &C::PickList, &C::SetPickList),
        MakeProperty<C>("PopupMenu", classType(TPopupMenu::StaticClass()), &C::PopupMenu, &C::SetPopupMenu),
        stored<C>(MakeProperty<C>("ReadOnly", boolType(), &C::ReadOnly, &C::SetReadOnly),
                  [](C* c) { return c->IsReadOnlyStored(); }),
        MakeProperty<C>("ShowImageAndText", boolType(), &C::ShowImageAndText, &C::SetShowImageAndText, 0),
        MakeProperty<C>("Tag", intType(), &C::Tag, &C::SetTag, 0),
        MakeProperty<C>("Title", classType(TColumnTitleGx::StaticClass()), &C::Title, &C::SetTitle),
        stored<C>(MakeProperty<C>("ToolTips", boolType(), &C::ToolTips, &C::SetToolTips),
                  [](C* c) { return c->IsToolTipsStored(); }),
        MakeProperty<C>("Visible", boolType(), &C::Visible, &C::SetVisible, 1),
        stored<C>(MakeProperty<C>("Width", intType(), &C::Width, &C::SetWidth),
                  [](C* c) { return c->IsWidthStored(); }),
        stored<C>(MakeProperty<C>("WordWrap", boolType(), &C::WordWrap, &C::SetWordWrap),
                  [](C* c) { return c->IsWordWrapStored(); })};
    // One table serves both column classes, so a grid column and a drop-down list column write and
    // read the same property names.
    RegisterPublishedProperties(TDBGridColumnGx::StaticClass(), columnProperties);
    // A drop-down list's columns (a column's DropDownBox.Columns) are columns like the grid's: their
    // field names, widths and titles go with a column set, or the list came back with none.
    RegisterPublishedProperties(TDBLookupGridColumnGx::StaticClass(), columnProperties);
    using B = TColumnDropDownBoxGx;
    // A drop-down box writes Columns only when StoreColumns agrees. It writes Options only when it
    // has a column collection and the options differ from dlgColLinesGx, which is also their
    // declared default.
    RegisterPublishedProperties(
        TColumnDropDownBoxGx::StaticClass(),
        {MakeProperty<B>("AutoFitColWidths", boolType(), &B::AutoFitColWidths, &B::SetAutoFitColWidths, 1),
         MakeProperty<B>("ColumnDefValues", classType(TColumnDefValuesGx::StaticClass()), &B::ColumnDefValues,
                         &B::SetColumnDefValues),
         stored<B>(MakeProperty<B>("Columns", classType(TDBGridColumnsGx::StaticClass()), &B::Columns, &B::SetColumns),
                   [](B* b) { return b->StoreColumns(); }),
         MakeProperty<B>("ListSource", classType(TDataSource::StaticClass()), &B::ListSource, &B::SetListSource),
         stored<B>(MakeProperty<B>("Options", TypeInfoOf(tkInteger, "TDBLookupGridGxOptions"), &B::Options, &B::SetOptions,
                                   dlgColLinesGx),
                   [](B* b) { return b->Columns() != nullptr && b->Options() != dlgColLinesGx; }),
         MakeProperty<B>("UseMultiTitle", boolType(), &B::UseMultiTitle, &B::SetUseMultiTitle, 0)});
    // TColumnsWrapper is the component that SaveToStream writes and LoadFromStream reads. Its
    // single published property is the column collection it is handed.
    RegisterPublishedProperties(TColumnsWrapper::StaticClass(),
                                {MakeProperty<TColumnsWrapper>("Columns", classType(TDBGridColumnsGx::StaticClass()),
                                                               &TColumnsWrapper::Columns, &TColumnsWrapper::SetColumns)});
    // The wrapper's class is registered so the streaming system can resolve the class name written
    // into a column-set stream.
    RegisterClass<TColumnsWrapper>();
    return true;
}();

}  // namespace

// ==== TDBGridColumnsGx =================================================================================

TCollectionItem* MakeWholeColumn(TCollection* c, const std::function<TCollectionItem*()>& make) {
    // The cast yields null for a collection that is not a grid's column set. Such a collection
    // gets only the update bracket, with no grid layout bracket.
    auto* columns = dynamic_cast<TDBGridColumnsGx*>(c);
    TCustomDBGridGx* g = columns ? columns->Grid() : nullptr;
    c->BeginUpdate();
    if (g) g->BeginLayout();
    TCollectionItem* item = nullptr;
    // If the maker throws, the layout is cancelled rather than ended, so no layout pass runs over
    // a half-built column. The update count is still released before the exception travels on.
    try {
        item = make();
    } catch (...) {
        if (g) g->CancelLayout();
        c->EndUpdate();
        throw;
    }
    // If the layout pass that follows a successful make throws, the new item is deleted before the
    // update ends.
    try {
        if (g) g->EndLayout();
    } catch (...) {
        // A pass that fails leaves no column made, as a failing constructor would.
        delete item;
        c->EndUpdate();
        throw;
    }
    c->EndUpdate();
    return item;
}

// The grid may be null. It is kept only as the owner the collection reports and the grid its
// methods work through.
TDBGridColumnsGx::TDBGridColumnsGx(TCustomDBGridGx* grid, TCollectionItemClass itemClass)
    : TCollection(std::move(itemClass)), grid_(grid) {}

// Reports the grid as the collection's owner. This is null for a collection made without a grid.
TPersistent* TDBGridColumnsGx::GetOwner() { return grid_; }

// Columns the grid makes for itself are flagged as not stored. State looks at that flag, so a set
// built only through InternalAdd reads as csDefault and is not written with the form.
TColumnGx* TDBGridColumnsGx::InternalAdd() {
    TColumnGx* c = Add();
    c->SetStoredFlag(false);
    return c;
}

// Only the first item's flag decides the state, and an empty collection is csDefault. For example,
// columns added with Add() keep the constructor's stored flag of true, so three such columns read
// as csCustomized.
TDBGridColumnsState TDBGridColumnsGx::State() const {
    return Count() > 0 && Items(0)->StoredFlag() ? csCustomized : csDefault;
}

// Asking for the current state does nothing. Going to csDefault empties the collection. Going to
// csCustomized hands over to RebuildColumns.
void TDBGridColumnsGx::SetState(TDBGridColumnsState s) {
    if (s == State()) return;
    if (s == csDefault) Clear();
    else RebuildColumns();
}

// Without a grid, a data source or a dataset, the method can only clear, and it does so only when
// asked. Otherwise it makes one column per field returned by GetDatasetFieldList, in that list's
// order. Columns made through Add() keep the stored flag, so the result reads as csCustomized.
void TDBGridColumnsGx::AddAllColumns(bool deleteExisting) {
    TDataSet* ds = grid_ && grid_->DataSource() ? grid_->DataSource()->DataSet() : nullptr;
    if (!ds) {
        if (deleteExisting) Clear();
        return;
    }
    // The layout bracket makes the grid lay out once after all fields are added. The catch still
    // ends the bracket when Clear or a column fails.
    grid_->BeginLayout();
    try {
        if (deleteExisting) Clear();
        TList fields;
        grid_->GetDatasetFieldList(&fields);
        for (int i = 0; i < fields.Count(); ++i) Add()->SetFieldName(static_cast<TField*>(fields.Items(i))->FieldName());
    } catch (...) {
        grid_->EndLayout();
        throw;
    }
    grid_->EndLayout();
}

// Each column resets inside one update bracket, so the collection is notified once at EndUpdate
// rather than once per column. The bracket is closed even when a column throws.
void TDBGridColumnsGx::RestoreDefaults() {
    BeginUpdate();
    try {
        for (int i = 0; i < Count(); ++i) Items(i)->RestoreDefaults();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Each column drops its cached field and filter value list. Field() then resolves the column by
// name again against whatever dataset is active now.
void TDBGridColumnsGx::ActiveChanged() {
    for (int i = 0; i < Count(); ++i) {
        Items(i)->ForgetField();
        Items(i)->ForgetFilterValueList();
    }
}

// Checks each column's single Footer only. A value type used only in a column's Footers collection
// is not found.
bool TDBGridColumnsGx::ExistFooterValueType(TFooterValueType valueType) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Footer()->ValueType() == valueType) return true;
    return false;
}

// The wrapper has no owner and lives only for this call. WriteComponent writes its one property,
// which is this collection.
void TDBGridColumnsGx::SaveToStream(TStream* stream) {
    TColumnsWrapper wrapper(nullptr);
    wrapper.SetColumns(this);
    stream->WriteComponent(&wrapper);
}

void TDBGridColumnsGx::SaveToFile(const AnsiString& fileName) {
    // Made whole in memory first: a column set is replaced in one step, never left half written.
    TMemoryStream f;
    SaveToStream(&f);
    f.SaveToFile(fileName);
}

void TDBGridColumnsGx::LoadFromStream(TStream* stream) {
    // The set is read into a collection of its own first, so a bad stream leaves these columns.
    std::unique_ptr<TDBGridColumnsGx> loaded(grid_->CreateColumns());
    TColumnsWrapper wrapper(nullptr);
    wrapper.SetColumns(loaded.get());
    stream->ReadComponent(&wrapper);
    // The columns are copied over only after the whole stream has been read without an exception.
    Assign(loaded.get());
}

// The whole file is read into memory before any of it is parsed. A file that cannot be opened
// therefore fails before LoadFromStream touches anything.
void TDBGridColumnsGx::LoadFromFile(const AnsiString& fileName) {
    TMemoryStream f;
    f.LoadFromFile(fileName);
    LoadFromStream(&f);
}

// Called with the changed item, or with null when the collection as a whole changed. Nothing
// happens while there is no grid or while the grid is loading, so a form being read does not
// resize columns one property at a time.
void TDBGridColumnsGx::Update(TCollectionItem* item) {
    if (!grid_ || grid_->Loading()) return;
    if (item) {
        auto* column = static_cast<TColumnGx*>(item);
        // The data index is mapped to the grid's raw column. A column that maps outside the grid's
        // columns gets no width work, only the selection and editor checks below.
        const int r = grid_->DataToRawColumn(item->Index());
        if (r >= 0 && r < grid_->ColCount()) {
            grid_->InvalidateCol(r);
            const int gridWidth = grid_->ColWidths(r);
            if (!grid_->AutoFitColWidths() || grid_->Designing()) {
                // A hidden column is asked for width -1 when the grid draws column lines and width
                // 0 otherwise.
                const int want = column->Visible() ? column->Width() : ((grid_->Options() & dgColLines) ? -1 : 0);
                // The grid is resized only when its width differs from the column's. With equal
                // widths, a multi-line title grid still gets a layout pass.
                if (gridWidth != column->Width()) grid_->TCustomGrid::SetColWidths(r, want);
                else if (grid_->UseMultiTitle()) grid_->LayoutChanged();
            } else if (gridWidth > 0) {
                // A hidden column has no width to scale from (0 without column lines): it keeps its
                // initial width.
                const int oldBase = column->FitBaseWidth();
                // The column's share of the fitted layout is scaled by how far its width moved
                // from the grid's width. For example, a base of 100 with a column width of 150
                // against a grid width of 120 gives 100*150/120 = 125. The next column's base then
                // drops by 25, floored at 0, so the pair keeps its total.
                const int newBase = MulDiv(oldBase, column->Width(), gridWidth);
                column->SetFitBaseWidth(newBase);
                // The neighbour is adjusted only when both a next raw grid column and a next item
                // in the collection exist. The last column's change is absorbed by the layout
                // alone.
                if (r < grid_->ColCount() - 1 && item->Index() + 1 < Count()) {
                    TColumnGx* next = Items(item->Index() + 1);
                    next->SetFitBaseWidth(std::max(0, next->FitBaseWidth() + oldBase - newBase));
                }
                grid_->LayoutChanged();
            }
        }
    } else {
        // When the whole set changed, the sort-marked list and the filter column are rebuilt from
        // the columns before the layout pass.
        grid_->SetSortMarkedColumns();
        grid_->followFilterColumn();
        grid_->LayoutChanged();
    }
    // If the selected column has just been hidden, selection moves to the first visible column.
    // When no column is visible, the selection stays where it was.
    if (Count() > 0) {
        const int sel = grid_->SelectedIndex();
        if (sel >= 0 && sel < Count() && !Items(sel)->Visible()) {
            for (int i = 0; i < Count(); ++i)
                if (Items(i)->Visible()) {
                    grid_->SetSelectedIndex(i);
                    break;
                }
        }
    }
    // The in-place editor is refreshed, keeping its text, only when no layout lock is held. A held
    // lock leaves the refresh to whoever releases it.
    if (grid_->LayoutLock() == 0) grid_->InvalidateEditorKeepingText();
}

// ==== Grid: column lookup and streaming =================================================================

TColumnGx* TCustomDBGridGx::GetFieldColumns(const AnsiString& fieldName) const {
    // Names are compared without regard to case, and the first matching column wins when two share
    // a field name. When no column matches, the method throws EInvalidGridOperation with the name
    // in the message, so callers must not expect null.
    for (int i = 0; i < columns_->Count(); ++i)
        if (NlsCompareText(columns_->Items(i)->FieldName(), fieldName) == 0) return columns_->Items(i);
    throw EInvalidGridOperation(Format("Имя поля '%s' не найдено", fieldName));
}

// Columns are streamed as a custom property. On an inherited form they are written when their
// state or contents differ from the ancestor's. Otherwise they are written only when customized,
// so columns the grid builds from its dataset are never stored.
void TCustomDBGridGx::DefineProperties(TFiler* filer) {
    TCustomGrid::DefineProperties(filer);
    bool write;
    if (auto* ancestor = dynamic_cast<TCustomDBGridGx*>(filer->Ancestor()))
        write = ancestor->Columns()->State() != columns_->State() ||
                !CollectionsEqual(columns_.get(), ancestor->Columns(), this, ancestor);
    else
        write = columns_->State() == csCustomized;
    filer->DefineProperty("Columns", TReaderProc(this, &TCustomDBGridGx::readColumns),
                          TWriterProc(this, &TCustomDBGridGx::writeColumns), write);
}

void TCustomDBGridGx::readColumns(TReader* reader) {
    // The reader replaces the columns itself: a column set it refuses leaves them as they were.
    reader->ReadValue();
    reader->ReadCollection(columns_.get());
}

// Writes the whole collection. This mirrors readColumns, which expects exactly one collection
// value.
void TCustomDBGridGx::writeColumns(TWriter* writer) { writer->WriteCollection(columns_.get()); }
