// Columns and their titles: values that follow a default until set, pass-through columns that write
// into their field, display texts, check boxes, value stepping and sort marking.
#include "gridlib/grid/DBGridGx.h"

#include "gui/WinApi.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <typeinfo>

namespace {

// The font of a column or title that has no grid to follow.
TFont* lonelyDefaultFont() {
    // A function-local static made on first use and shared by every gridless column. It lives
    // until the program ends, so a column may keep pointing at it.
    static TFont font;
    return &font;
}

// Fonts with the same handle are treated as equal. Colour is compared separately, and only when
// asked for. A column compares without colour, while a title compares with it.
bool fontsDiffer(const TFont& a, const TFont& b, bool colours) {
    if (!(a.Handle() == b.Handle())) return true;
    return colours && a.Color() != b.Color();
}

// The field types for which a column wraps words by default.
bool isTextType(TFieldType t) { return t == ftString || t == ftMemo || t == ftFmtMemo || t == ftWideString; }

// The types that SetNextFieldValue steps by adding an increment, and that GetImageIndex reads as
// an integer image index.
bool isSteppedNumber(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD ||
           t == ftFMTBcd;
}

// The values of one key-list item: separated by ";" the way field-name lists are, each trimmed.
std::vector<AnsiString> keyItemValues(const AnsiString& item) {
    std::vector<AnsiString> out;
    const std::string& s = item.str();
    std::size_t start = 0;
    // The loop runs while start is at or before the end, so an empty or trailing item still yields
    // a value. For example, "Y; Yes;" gives "Y", "Yes" and an empty last value, and an empty item
    // gives one empty value.
    while (start <= s.size()) {
        std::size_t end = s.find(';', start);
        if (end == std::string::npos) end = s.size();
        out.push_back(Trim(AnsiString(s.substr(start, end - start))));
        start = end + 1;
    }
    return out;
}

bool keyItemMatches(const AnsiString& item, const AnsiString& text) {
    // Each value of the item is compared with the text without regard to case, and the first match
    // wins.
    for (const AnsiString& v : keyItemValues(item))
        if (AnsiCompareText(v, text) == 0) return true;
    return false;
}

AnsiString firstKeyValue(const AnsiString& item) {
    // Takes everything before the first ";", untrimmed, or the whole item when it has none. For
    // example, "Y; Yes" gives "Y".
    const std::string& s = item.str();
    return AnsiString(s.substr(0, s.find(';')));
}

// Measures with the grid's canvas in the given font and restores the canvas font.
class CanvasFontScope {
public:
    // Copies the canvas font aside and applies the given one. The destructor puts the copy back
    // even when measuring throws.
    CanvasFontScope(TCanvas* canvas, TFont* font) : canvas_(canvas) {
        saved_.Assign(canvas_->Font());
        canvas_->Font()->Assign(font);
    }
    ~CanvasFontScope() { canvas_->Font()->Assign(&saved_); }

private:
    TCanvas* canvas_;
    TFont saved_;
};

}  // namespace

// ==== TColumnTitleGx ====================================================================================

TColumnTitleGx::TColumnTitleGx(TColumnGx* column) : column_(column), font_(std::make_unique<TFont>()) {
    // The flag is raised while the default font is copied, so fontChanged does not count that copy
    // as a font the user set. The change handler is attached only after that copy.
    followingFont_ = true;
    font_->Assign(DefaultFont());
    followingFont_ = false;
    font_->OnChange = TNotifyEvent(this, &TColumnTitleGx::fontChanged);
}

// The handler is detached before the font goes, so its destruction cannot call back into a
// half-destroyed title.
TColumnTitleGx::~TColumnTitleGx() { font_->OnChange = TNotifyEvent(); }

TPersistent* TColumnTitleGx::GetOwner() { return column_; }

// A title's set-value flags live in its column's assigned_ set. The column's RestoreDefaults,
// which zeroes that set, therefore clears the title's flags as well.
bool TColumnTitleGx::has(TColumnGxValue v) const { return column_->IsAssigned(v); }
void TColumnTitleGx::add(TColumnGxValue v) { column_->add(v); }
void TColumnTitleGx::changed(bool allItems) { column_->Changed(allItems); }

// Any change to the title font from outside marks it as set and is reported as a change to all
// items. Copies made while following the default are ignored.
void TColumnTitleGx::fontChanged(TObject*) {
    if (followingFont_) return;
    add(cvTitleFont);
    changed(true);
}

// The title defaults come from the grid's ColumnDefValues title. A gridless title falls back to
// fixed values.
TAlignment TColumnTitleGx::DefaultAlignment() const {
    TCustomDBGridGx* g = column_->Grid();
    return g ? g->ColumnDefValues()->Title()->Alignment() : taLeftJustify;
}
TColor TColumnTitleGx::DefaultColor() const {
    TCustomDBGridGx* g = column_->Grid();
    return g ? g->ColumnDefValues()->Title()->Color() : clBtnFace;
}
TFont* TColumnTitleGx::DefaultFont() const {
    TCustomDBGridGx* g = column_->Grid();
    // Without a grid, a title follows its column's font instead of a grid title font.
    return g ? g->TitleFont() : column_->Font();
}
AnsiString TColumnTitleGx::DefaultCaption() const {
    TField* f = column_->Field();
    // The caption defaults to the field's display name. While the field cannot be resolved, the
    // stored field name is used.
    return f ? f->DisplayName() : column_->FieldName();
}
bool TColumnTitleGx::DefaultTitleButton() const {
    TCustomDBGridGx* g = column_->Grid();
    return g ? g->ColumnDefValues()->Title()->TitleButton() : false;
}
bool TColumnTitleGx::DefaultEndEllipsis() const {
    TCustomDBGridGx* g = column_->Grid();
    return g ? g->ColumnDefValues()->Title()->EndEllipsis() : false;
}
bool TColumnTitleGx::DefaultToolTips() const {
    TCustomDBGridGx* g = column_->Grid();
    return g ? g->ColumnDefValues()->Title()->ToolTips() : false;
}
TTextOrientationGx TColumnTitleGx::DefaultOrientation() const {
    TCustomDBGridGx* g = column_->Grid();
    return g ? g->ColumnDefValues()->Title()->Orientation() : tohHorizontal;
}

TAlignment TColumnTitleGx::Alignment() const { return has(cvTitleAlignment) ? alignment_ : DefaultAlignment(); }
// A setter returns early only when the value is already set and equal. Setting the current default
// explicitly still marks it as set and pins it. For example, with a grid default of clBtnFace,
// SetColor(clBtnFace) keeps clBtnFace after the grid default later becomes clRed.
void TColumnTitleGx::SetAlignment(TAlignment a) {
    if (has(cvTitleAlignment) && a == alignment_) return;
    alignment_ = a;
    add(cvTitleAlignment);
    changed(false);
}

AnsiString TColumnTitleGx::Caption() const { return has(cvTitleCaption) ? caption_ : DefaultCaption(); }
void TColumnTitleGx::SetCaption(const AnsiString& s) {
    // For a column the grid made from a field, the caption goes to the field's DisplayLabel and
    // nothing is kept in the title. Without an active grid or a field, the new caption is dropped.
    TCustomDBGridGx* g = column_->Grid();
    if (column_->SeenPassthrough()) {
        // A column the grid made from a field shows the field's label.
        if (g && g->DataLink()->Active() && column_->Field()) column_->Field()->SetDisplayLabel(s);
        return;
    }
    if (has(cvTitleCaption) && s == caption_) return;
    caption_ = s;
    add(cvTitleCaption);
    changed(false);
}

TColor TColumnTitleGx::Color() const { return has(cvTitleColor) ? color_ : DefaultColor(); }
void TColumnTitleGx::SetColor(TColor c) {
    if (has(cvTitleColor) && c == color_) return;
    color_ = c;
    add(cvTitleColor);
    changed(false);
}

bool TColumnTitleGx::EndEllipsis() const { return has(cvTitleEndEllipsis) ? endEllipsis_ : DefaultEndEllipsis(); }
void TColumnTitleGx::SetEndEllipsis(bool b) {
    if (has(cvTitleEndEllipsis) && b == endEllipsis_) return;
    endEllipsis_ = b;
    add(cvTitleEndEllipsis);
    changed(false);
}

TFont* TColumnTitleGx::Font() const {
    // An unset title font is brought back in line with its default when it is read, if the handle
    // or colour differ. The const_cast allows that copy inside a const getter.
    if (!has(cvTitleFont)) {
        TFont* def = DefaultFont();
        if (def && fontsDiffer(*font_, *def, true)) const_cast<TColumnTitleGx*>(this)->RefreshDefaultFont();
    }
    return font_.get();
}
// The copy fires the font's change event. fontChanged then marks the font as set and notifies the
// column.
void TColumnTitleGx::SetFont(TFont* f) { font_->Assign(f); }

void TColumnTitleGx::RefreshDefaultFont() {
    // A set font is never replaced. The identity check avoids copying a font onto itself. The flag
    // is lowered on failure as well, so later real edits still count as set.
    if (has(cvTitleFont)) return;
    TFont* def = DefaultFont();
    if (!def || def == font_.get()) return;
    followingFont_ = true;
    try {
        font_->Assign(def);
    } catch (...) {
        followingFont_ = false;
        throw;
    }
    followingFont_ = false;
}

void TColumnTitleGx::SetImageIndex(int i) {
    // The image index has no set-value flag. A change goes straight to a grid layout pass instead
    // of through changed().
    imageIndex_ = i;
    if (TCustomDBGridGx* g = column_->Grid()) g->LayoutChanged();
}

TTextOrientationGx TColumnTitleGx::Orientation() const {
    return has(cvTitleOrientation) ? orientation_ : DefaultOrientation();
}
void TColumnTitleGx::SetOrientation(TTextOrientationGx o) {
    if (has(cvTitleOrientation) && o == orientation_) return;
    orientation_ = o;
    add(cvTitleOrientation);
    changed(false);
}

bool TColumnTitleGx::TitleButton() const { return has(cvTitleButton) ? titleButton_ : DefaultTitleButton(); }
void TColumnTitleGx::SetTitleButton(bool b) {
    if (has(cvTitleButton) && b == titleButton_) return;
    titleButton_ = b;
    add(cvTitleButton);
    changed(false);
}

bool TColumnTitleGx::ToolTips() const { return has(cvTitleToolTips) ? toolTips_ : DefaultToolTips(); }
// Unlike the other title setters, this one records the value without any change notice.
void TColumnTitleGx::SetToolTips(bool b) {
    if (has(cvTitleToolTips) && b == toolTips_) return;
    toolTips_ = b;
    add(cvTitleToolTips);
}

// A title value is written only when it was set and differs from the current default. The font
// needs only its flag, because its default changes with the grid font.
bool TColumnTitleGx::IsAlignmentStored() const { return has(cvTitleAlignment) && alignment_ != DefaultAlignment(); }
bool TColumnTitleGx::IsCaptionStored() const { return has(cvTitleCaption) && caption_ != DefaultCaption(); }
bool TColumnTitleGx::IsColorStored() const { return has(cvTitleColor) && color_ != DefaultColor(); }
bool TColumnTitleGx::IsEndEllipsisStored() const {
    return has(cvTitleEndEllipsis) && endEllipsis_ != DefaultEndEllipsis();
}
bool TColumnTitleGx::IsFontStored() const { return has(cvTitleFont); }
bool TColumnTitleGx::IsOrientationStored() const {
    return has(cvTitleOrientation) && orientation_ != DefaultOrientation();
}
bool TColumnTitleGx::IsTitleButtonStored() const {
    return has(cvTitleButton) && titleButton_ != DefaultTitleButton();
}
bool TColumnTitleGx::IsToolTipsStored() const { return has(cvTitleToolTips) && toolTips_ != DefaultToolTips(); }

void TColumnTitleGx::RestoreDefaults() {
    // The flag loop clears every flag from cvTitleColor to cvTitleOrientation, so it relies on the
    // title values being contiguous in that order. Change notice goes to all items only when a set
    // font has just been reverted.
    const bool fontWasSet = has(cvTitleFont);
    for (int v = cvTitleColor; v <= cvTitleOrientation; ++v)
        column_->assigned_ &= ~ColumnValueBit(static_cast<TColumnGxValue>(v));
    caption_ = AnsiString();
    RefreshDefaultFont();
    changed(fontWasSet);
}

void TColumnTitleGx::Assign(TPersistent* source) {
    auto* src = dynamic_cast<TColumnTitleGx*>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    // The first four values are copied only when set in the source, so a source default stays a
    // default here. The rest are copied through their getters, so a source default becomes an
    // explicit value. The sort index is copied before the marker.
    if (src->has(cvTitleAlignment)) SetAlignment(src->Alignment());
    if (src->has(cvTitleColor)) SetColor(src->Color());
    if (src->has(cvTitleCaption)) SetCaption(src->Caption());
    if (src->has(cvTitleFont)) SetFont(src->Font());
    SetHint(src->Hint());
    SetImageIndex(src->ImageIndex());
    SetOrientation(src->Orientation());
    SetSortIndex(src->SortIndex());
    SetSortMarker(src->SortMarker());
    SetTitleButton(src->TitleButton());
    SetEndEllipsis(src->EndEllipsis());
    SetToolTips(src->ToolTips());
}

void TColumnTitleGx::SetSortMarker(TSortMarkerGx m) {
    // Inside a collection update, only the marker changes. The indexes and the marked list are
    // left to the collection's whole-set Update, which rebuilds the list from the titles.
    if (m == sortMarker_) return;
    sortMarker_ = m;
    TCollection* coll = column_->Collection();
    if (coll && coll->UpdateCount() > 0) return;
    TCustomDBGridGx* g = column_->Grid();
    if (g) {
        TColumnsGxList* marked = g->SortMarkedColumns();
        TDBGridColumnsGx* cols = g->Columns();
        if (g->OptionsGx() & dghMultiSortMarking) {
            if (m != smNoneGx && sortIndex_ == 0) {
                // Past the marked columns' count and past their highest index: where an index is
                // missing (a stored layout's gap), the count alone would repeat the highest, and of
                // two titles with one index the list rebuilt from them keeps only one. A damaged
                // store may already hold the largest index there is: the new one stays at it.
                int n = 0, highest = 0;
                for (int i = 0; i < cols->Count(); ++i) {
                    const int index = cols->Items(i)->Title()->SortIndex();
                    if (index != 0) ++n;
                    highest = std::max(highest, index);
                }
                // For example, titles indexed 1 and 3 give n = 2 and highest = 3, so the new index
                // is 4. A store already holding INT_MAX is summed in long long and clamped, giving
                // INT_MAX again.
                sortIndex_ =
                    static_cast<int>(std::min<long long>(static_cast<long long>(std::max(n, highest)) + 1, INT_MAX));
                marked->Add(column_);
            } else if (m == smNoneGx && sortIndex_ != 0) {
                // Unmarking closes the gap. For example, from indexes 1, 2 and 3, unmarking 2
                // turns 3 into 2, and the column leaves the marked list.
                for (int i = 0; i < cols->Count(); ++i) {
                    TColumnTitleGx* t = cols->Items(i)->Title();
                    if (t->sortIndex_ > sortIndex_) --t->sortIndex_;
                }
                marked->Remove(column_);
                sortIndex_ = 0;
            }
        } else if (m != smNoneGx) {
            // In single-sort mode, every other title is cleared directly through its fields, so
            // only this title sends a change notice. The marked title always gets index 1.
            for (int i = 0; i < cols->Count(); ++i) {
                TColumnTitleGx* t = cols->Items(i)->Title();
                if (t == this) continue;
                t->sortMarker_ = smNoneGx;
                t->sortIndex_ = 0;
            }
            sortIndex_ = 1;
            marked->Clear();
            marked->Add(column_);
        } else {
            sortIndex_ = 0;
            marked->Clear();
        }
    }
    changed(false);
}

void TColumnTitleGx::SetSortIndex(int i) {
    // A negative index is taken as 0. Inside an update, the index is just stored for the updater.
    if (i < 0) i = 0;
    if (i == sortIndex_) return;
    TCollection* coll = column_->Collection();
    if (coll && coll->UpdateCount() > 0) {
        sortIndex_ = i;
        return;
    }
    TCustomDBGridGx* g = column_->Grid();
    // Outside an update, only a marked title with a grid can move. The move swaps indexes with the
    // title that holds the wanted one. If no title holds it, nothing changes. For example, with A
    // = 1 and B = 2, A.SetSortIndex(2) leaves A = 2 and B = 1, and swaps their entries in the
    // marked list.
    if (sortMarker_ == smNoneGx || !g) return;
    TDBGridColumnsGx* cols = g->Columns();
    for (int k = 0; k < cols->Count(); ++k) {
        TColumnGx* other = cols->Items(k);
        if (other == column_ || other->Title()->sortIndex_ != i) continue;
        other->Title()->sortIndex_ = sortIndex_;
        sortIndex_ = i;
        TColumnsGxList* marked = g->SortMarkedColumns();
        const int a = marked->IndexOf(column_), b = marked->IndexOf(other);
        if (a >= 0 && b >= 0) marked->Exchange(a, b);
        changed(false);
        return;
    }
}

void TColumnTitleGx::SetNextSortMarkerValue(bool keepMulti) {
    // Without keepMulti, every other title is unmarked first, through SetSortMarker, so the
    // indexes close up. The cycle is none, down, up, and then none in multi mode or down again
    // otherwise.
    if (!keepMulti) {
        if (TCustomDBGridGx* g = column_->Grid()) {
            TDBGridColumnsGx* cols = g->Columns();
            for (int i = 0; i < cols->Count(); ++i)
                if (cols->Items(i) != column_) cols->Items(i)->Title()->SetSortMarker(smNoneGx);
        }
    }
    switch (sortMarker_) {
        case smNoneGx: SetSortMarker(smDownGx); break;
        case smDownGx: SetSortMarker(smUpGx); break;
        case smUpGx: SetSortMarker(keepMulti ? smNoneGx : smDownGx); break;
    }
}

int TColumnTitleGx::GetSortMarkingWidth() const {
    // The marking takes 16 pixels for the arrow, plus the index text's width when more than one
    // column is marked. When this overflows the width less 4, 14 pixels are dropped, then the
    // digits and 2 more. For example, a column 18 wide has room for 14, so with two marked columns
    // and 14-pixel digits the result is 30, then 16, then 0.
    if (sortIndex_ == 0) return 0;
    int w = 16, digits = 0;
    TCustomDBGridGx* g = column_->Grid();
    if (g && g->SortMarkedColumns()->Count() > 1) {
        DBGridGxStartup();
        CanvasFontScope scope(g->Canvas(), SortMarkerFont);
        digits = g->Canvas()->TextWidth(IntToStr(sortIndex_));
        DBGridGxShutdown();
        w += digits;
    }
    const int room = column_->Width() - 4;
    if (w > room) {
        w -= 14;
        if (w > room) w -= digits + 2;
    }
    return w;
}

// ==== TColumnGx ========================================================================================

TColumnGx::TColumnGx(TCollection* collection) : TCollectionItem(collection) {
    // Construction is bracketed by a grid layout, which is cancelled rather than ended if anything
    // throws. The font is made before Width() is read, because a default width is measured in the
    // column's font.
    TCustomDBGridGx* g = Grid();
    if (g) g->BeginLayout();
    try {
        dropDownRows_ = 7;
        buttonStyle_ = cbsAuto;
        font_ = std::make_unique<TFont>();
        font_->Assign(DefaultFont());
        font_->OnChange = TNotifyEvent(this, &TColumnGx::fontChanged);
        imeMode_ = imDontCare;
        autoFitColWidth_ = true;
        // No width has been set yet, so this is the default width, which the fitted layout starts
        // from.
        fitBaseWidth_ = Width();
        visible_ = true;
        notInKeyListIndex_ = -1;
        increment_ = 1.0;
        storedFlag_ = true;
        specRow_ = std::make_unique<TSpecRowGx>(this);
        specRow_->OnChangeNotify = TNotifyEvent(this, &TColumnGx::SpecRowChanged);
        dropDownBox_ = std::make_unique<TColumnDropDownBoxGx>(this);
        mruList_ = std::make_unique<TMRUListGx>(this);
        imageChangeLink_ = std::make_unique<TChangeLink>();
        imageChangeLink_->OnChange = TNotifyEvent([this](TObject*) { repaintGrid(); });
        showImageAndText_ = false;
    } catch (...) {
        if (g) g->CancelLayout();
        throw;
    }
    if (g) g->EndLayout();
}

TColumnGx::~TColumnGx() {
    if (TCustomDBGridGx* g = Grid()) {
        // A sort-marked column that goes leaves the columns after it in the order one place up, as
        // clearing its marker does; inside an update the indexes are the updater's to set.
        const int sortIndex = title_ ? title_->SortIndex() : 0;
        TCollection* coll = Collection();
        if (sortIndex > 0 && coll && coll->UpdateCount() == 0)
            for (int i = 0; i < coll->Count(); ++i)
                if (auto* other = dynamic_cast<TColumnGx*>(coll->Items(i)); other && other != this && other->title_) {
                    TColumnTitleGx* t = other->title_.get();
                    if (t->SortIndex() > sortIndex) t->SetSortIndexRaw(t->SortIndex() - 1);
                }
        // The column is taken out of every grid list that holds it, and the grid's pointers to it
        // are cleared, so that the grid keeps no pointer to a destroyed column.
        g->SortMarkedColumns()->Remove(this);
        g->VisibleColumns()->Remove(this);
        g->Selection()->Columns()->ColumnGone(this);
        if (g->editTextColumn_ == this) g->editTextColumn_ = nullptr;
        // The text in the filter-row editor was typed for this column: it goes with it.
        if (g->filterColumn_ == this) g->filterColumn_ = nullptr;
        for (TLeafCol& leaf : g->LeafFieldArr())
            if (leaf.FColumn == this) leaf.FColumn = nullptr;
    }
    // The change link is unregistered before the link itself is destroyed with the column.
    if (imageList_) imageList_->UnRegisterChanges(imageChangeLink_.get());
    if (font_) font_->OnChange = TNotifyEvent();
}

// The title and the edit buttons are made on first use through these two factories.
TColumnTitleGx* TColumnGx::CreateTitle() { return new TColumnTitleGx(this); }

TEditButtonsGx* TColumnGx::CreateEditButtons() {
    return new TEditButtonsGx(this, CollectionItemClassOf<TVisibleEditButtonGx>());
}

TColumnTitleGx* TColumnGx::Title() const {
    // Made on the first request, even from a const caller.
    if (!title_) title_.reset(const_cast<TColumnGx*>(this)->CreateTitle());
    return title_.get();
}

TEditButtonsGx* TColumnGx::EditButtons() const {
    if (!editButtons_) {
        TColumnGx* self = const_cast<TColumnGx*>(this);
        editButtons_.reset(self->CreateEditButtons());
        // Any change to an edit button is reported as a change to this column only.
        editButtons_->OnChangeNotify = TClosure<void(TCollectionItem*)>([self](TCollectionItem*) { self->Changed(false); });
    }
    return editButtons_.get();
}

TCustomDBGridGx* TColumnGx::Grid() const {
    // Asked for on every cell painted, exported or imported: the exact class is checked first,
    // which costs far less than a cast searching the hierarchy.
    TCollection* c = Collection();
    if (!c) return nullptr;
    if (typeid(*c) == typeid(TDBGridColumnsGx)) return static_cast<TDBGridColumnsGx*>(c)->Grid();
    auto* cols = dynamic_cast<TDBGridColumnsGx*>(c);
    return cols ? cols->Grid() : nullptr;
}

AnsiString TColumnGx::GetDisplayName() const {
    // Shows the field name, or the inherited display name when no name is set.
    return fieldName_.IsEmpty() ? TCollectionItem::GetDisplayName() : fieldName_;
}

void TColumnGx::repaintGrid() {
    if (TCustomDBGridGx* g = Grid()) g->Invalidate();
}

void TColumnGx::fontChanged(TObject*) {
    // A font edit marks the column font as set and lets the title follow it when the title has no
    // font of its own.
    add(cvFont);
    // A title not made yet takes the default font when it is made.
    if (title_) title_->RefreshDefaultFont();
    Changed(false);
}

void TColumnGx::SpecRowChanged(TObject*) {
    // After the change notice, the special row goes on to the lookup grid as well.
    Changed(false);
    handSpecRowToLookupGrid();
}

// ---- Field -----------------------------------------------------------------------------------------

TField* TColumnGx::Field() {
    TCustomDBGridGx* g = Grid();
    // The field is resolved lazily, by name, once the dataset is active or has persistent fields.
    // The field's own spelling of the name is then adopted. An unresolved name leaves null and is
    // tried again on the next call.
    if (!field_ && !fieldName_.IsEmpty() && g) {
        TDataSet* ds = g->DataLink()->DataSet();
        if (ds && (ds->Active() || !ds->DefaultFields())) {
            TField* f = ds->FindField(fieldName_);
            if (f != field_) {
                field_ = f;
                if (f) fieldName_ = f->FieldName();
            }
        }
    }
    return field_;
}

void TColumnGx::SetFieldName(const AnsiString& name) {
    TField* f = nullptr;
    TCustomDBGridGx* g = Grid();
    // While the grid is loading, no lookup is made, and Field() resolves the name later. Reports
    // for sums are refreshed when the column has footers.
    if (g && g->DataLink()->DataSet() && !g->Loading() && !name.IsEmpty()) f = g->DataLink()->DataSet()->FindField(name);
    fieldName_ = name;
    SetField(f);
    fitBaseWidth_ = Width();
    if (footer_ || footers_) EnsureSumValue();
    Changed(false);
}

void TColumnGx::SetField(TField* field) {
    // Setting the same field does nothing. A column the grid made from a field resets every value
    // to its defaults and takes its new default width. A null field also empties its name.
    if (field == field_) return;
    field_ = field;
    if (field) fieldName_ = field->FieldName();
    if (SeenPassthrough()) {
        if (!field) fieldName_ = AnsiString();
        RestoreDefaults();
        fitBaseWidth_ = Width();
    }
    Changed(false);
}

void TColumnGx::SetIndex(int index) {
    TCustomDBGridGx* g = Grid();
    if (SeenPassthrough() && g && g->DataLink()->Active() && Field() && Collection() && index >= 0 &&
        index < Collection()->Count()) {
        // The grid shows the fields in their order: the field moves, and the next layout follows.
        // The column takes its place at once too: under an update lock that layout waits, and the
        // next move is worked out from the columns' places, which must already show this one.
        if (TField* target = static_cast<TColumnGx*>(Collection()->Items(index))->Field()) {
            Field()->SetIndex(target->Index());
            if (Index() != index) TCollectionItem::SetIndex(index);
            return;
        }
    }
    TCollectionItem::SetIndex(index);
}

TField* TColumnGx::keyField() const {
    TField* f = field_;
    // A lookup field is keyed by the first of its key fields. Any other field, and null, is
    // returned as it is.
    if (!f || f->FieldKind() != fkLookup || !f->DataSet()) return f;
    std::vector<TField*> keys;
    f->DataSet()->GetFieldList(keys, f->KeyFields());
    return keys.empty() ? nullptr : keys.front();
}

// ---- Defaults --------------------------------------------------------------------------------------

TAlignment TColumnGx::DefaultAlignment() const {
    // Calling Field() may fill field_ as a side effect, which is why field_ is read after the call
    // rather than before it.
    return field_ || const_cast<TColumnGx*>(this)->Field() ? field_->Alignment() : taLeftJustify;
}
TColor TColumnGx::DefaultColor() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->Color() : clWindow;
}
TFont* TColumnGx::DefaultFont() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->Font() : lonelyDefaultFont();
}
TImeMode TColumnGx::DefaultImeMode() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ImeMode() : imeMode_;
}
TImeName TColumnGx::DefaultImeName() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ImeName() : imeName_;
}
// A column is read-only by default when either the grid or the field is.
bool TColumnGx::DefaultReadOnly() const {
    TCustomDBGridGx* g = Grid();
    TField* f = const_cast<TColumnGx*>(this)->Field();
    return (g && g->ReadOnly()) || (f && f->ReadOnly());
}
int TColumnGx::DefaultWidth() const {
    TCustomDBGridGx* g = Grid();
    // A gridless column is 64 pixels wide. A column without a field takes the grid's default
    // column width.
    if (!g) return 64;
    TField* f = const_cast<TColumnGx*>(this)->Field();
    if (!f) return g->DefaultColWidth();
    CanvasFontScope scope(g->Canvas(), Font());
    TTextMetric tm;
    GetTextMetrics(g->Canvas()->Handle(), tm);
    // A text field's width comes from its dataset (a record store's file may say any number).
    const long long w =
        static_cast<long long>(g->Canvas()->TextWidth("0") - tm.tmOverhang) * f->DisplayWidth() + tm.tmOverhang + 4;
    return static_cast<int>(std::clamp<long long>(w, 0, TCustomDBGridGx::MaxColWidth));
}
bool TColumnGx::DefaultWordWrap() const {
    // Words wrap by default only for text and memo fields of a column that has a grid.
    TField* f = Grid() ? const_cast<TColumnGx*>(this)->Field() : nullptr;
    return f && isTextType(f->DataType());
}
AnsiString TColumnGx::DefaultLookupDisplayFields() const {
    TField* f = const_cast<TColumnGx*>(this)->Field();
    return f ? f->LookupResultField() : AnsiString();
}
bool TColumnGx::DefaultCheckboxes() const {
    TField* f = const_cast<TColumnGx*>(this)->Field();
    return f && f->DataType() == ftBoolean;
}
bool TColumnGx::DefaultAlwaysShowEditButton() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ColumnDefValues()->AlwaysShowEditButton() : false;
}
bool TColumnGx::DefaultEndEllipsis() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ColumnDefValues()->EndEllipsis() : false;
}
bool TColumnGx::DefaultAutoDropDown() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ColumnDefValues()->AutoDropDown() : false;
}
bool TColumnGx::DefaultDblClickNextVal() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ColumnDefValues()->DblClickNextVal() : false;
}
bool TColumnGx::DefaultToolTips() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ColumnDefValues()->ToolTips() : false;
}
bool TColumnGx::DefaultDropDownSizing() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ColumnDefValues()->DropDownSizing() : false;
}
bool TColumnGx::DefaultDropDownShowTitles() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ColumnDefValues()->DropDownShowTitles() : false;
}
TTextLayout TColumnGx::DefaultLayout() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ColumnDefValues()->Layout() : tlTop;
}
bool TColumnGx::DefaultHighlightRequired() const {
    TCustomDBGridGx* g = Grid();
    return g ? g->ColumnDefValues()->HighlightRequired() : false;
}

// ---- Properties ------------------------------------------------------------------------------------

TAlignment TColumnGx::Alignment() const { return has(cvAlignment) ? alignment_ : DefaultAlignment(); }
void TColumnGx::SetAlignment(TAlignment a) {
    // A pass-through column writes the alignment into its field, and the column keeps nothing.
    // Without an active grid or a field, the call has no effect.
    if (SeenPassthrough()) {
        TCustomDBGridGx* g = Grid();
        if (g && g->DataLink()->Active() && Field()) Field()->SetAlignment(a);
        return;
    }
    if (has(cvAlignment) && a == alignment_) return;
    alignment_ = a;
    add(cvAlignment);
    Changed(false);
}

bool TColumnGx::AlwaysShowEditButton() const {
    return has(cvAlwaysShowEditButton) ? alwaysShowEditButton_ : DefaultAlwaysShowEditButton();
}
void TColumnGx::SetAlwaysShowEditButton(bool b) {
    if (has(cvAlwaysShowEditButton) && b == alwaysShowEditButton_) return;
    alwaysShowEditButton_ = b;
    add(cvAlwaysShowEditButton);
    Changed(false);
}

bool TColumnGx::AutoDropDown() const { return has(cvAutoDropDown) ? autoDropDown_ : DefaultAutoDropDown(); }
void TColumnGx::SetAutoDropDown(bool b) {
    // This setter, like the DblClickNextVal, DropDownShowTitles, DropDownSizing and ToolTips
    // setters, marks the value as set without sending a change notice.
    if (!has(cvAutoDropDown) || b != autoDropDown_) {
        autoDropDown_ = b;
        add(cvAutoDropDown);
    }
}

void TColumnGx::SetAutoFitColWidth(bool b) {
    // When the grid fits its columns, outside loading and design, switching this flag puts the
    // column back to its fitted base width.
    if (b == autoFitColWidth_) return;
    autoFitColWidth_ = b;
    TCustomDBGridGx* g = Grid();
    if (g && g->AutoFitColWidths() && !g->Loading() && !g->Designing()) SetWidth(fitBaseWidth_);
    Changed(false);
}

TBiDiMode TColumnGx::BiDiMode() const {
    if (has(cvBiDiMode)) return biDiMode_;
    TCustomDBGridGx* g = Grid();
    // A gridless column falls back to its own stored mode even when the flag is unset.
    return g ? g->BiDiMode() : biDiMode_;
}
void TColumnGx::SetBiDiMode(TBiDiMode m) {
    if (has(cvBiDiMode) && m == biDiMode_) return;
    biDiMode_ = m;
    add(cvBiDiMode);
    Changed(false);
}

void TColumnGx::SetButtonStyle(TColumnButtonStyleGx s) {
    // The button style has no set-value flag. It is streamed against its cbsAuto default instead.
    if (s == buttonStyle_) return;
    buttonStyle_ = s;
    Changed(false);
}

bool TColumnGx::Checkboxes() const { return has(cvCheckboxes) ? checkboxes_ : DefaultCheckboxes(); }
void TColumnGx::SetCheckboxes(bool b) {
    if (has(cvCheckboxes) && b == checkboxes_) return;
    checkboxes_ = b;
    add(cvCheckboxes);
    Changed(false);
}

TColor TColumnGx::Color() const { return has(cvColor) ? color_ : DefaultColor(); }
void TColumnGx::SetColor(TColor c) {
    if (has(cvColor) && c == color_) return;
    color_ = c;
    add(cvColor);
    Changed(false);
}

bool TColumnGx::DblClickNextVal() const {
    return has(cvDblClickNextVal) ? dblClickNextVal_ : DefaultDblClickNextVal();
}
void TColumnGx::SetDblClickNextVal(bool b) {
    if (!has(cvDblClickNextVal) || b != dblClickNextVal_) {
        dblClickNextVal_ = b;
        add(cvDblClickNextVal);
    }
}

void TColumnGx::SetDisplayFormat(const AnsiString& f) {
    if (f == displayFormat_) return;
    displayFormat_ = f;
    Changed(false);
}

bool TColumnGx::DropDownShowTitles() const {
    return has(cvDropDownShowTitles) ? dropDownShowTitles_ : DefaultDropDownShowTitles();
}
void TColumnGx::SetDropDownShowTitles(bool b) {
    if (!has(cvDropDownShowTitles) || b != dropDownShowTitles_) {
        dropDownShowTitles_ = b;
        add(cvDropDownShowTitles);
    }
}

bool TColumnGx::DropDownSizing() const { return has(cvDropDownSizing) ? dropDownSizing_ : DefaultDropDownSizing(); }
void TColumnGx::SetDropDownSizing(bool b) {
    if (!has(cvDropDownSizing) || b != dropDownSizing_) {
        dropDownSizing_ = b;
        add(cvDropDownSizing);
    }
}

void TColumnGx::SetDropDownWidth(int w) {
    if (w == dropDownWidth_) return;
    dropDownWidth_ = w;
    Changed(false);
}

void TColumnGx::SetEditMask(const AnsiString& m) {
    if (m == editMask_) return;
    editMask_ = m;
    Changed(false);
}

bool TColumnGx::EndEllipsis() const { return has(cvEndEllipsis) ? endEllipsis_ : DefaultEndEllipsis(); }
void TColumnGx::SetEndEllipsis(bool b) {
    if (has(cvEndEllipsis) && b == endEllipsis_) return;
    endEllipsis_ = b;
    add(cvEndEllipsis);
    Changed(false);
}

TFont* TColumnGx::Font() const {
    if (font_ && !has(cvFont)) {
        TFont* def = DefaultFont();
        // Colour is not compared here, so a change in the grid font's colour alone does not resync
        // an unset column font on read. RefreshDefaultFont copies all of the font.
        if (fontsDiffer(*font_, *def, false)) {
            // Following the default never marks the font as set.
            TNotifyEvent saved = font_->OnChange;
            font_->OnChange = TNotifyEvent();
            font_->Assign(def);
            font_->OnChange = saved;
        }
    }
    return font_.get();
}
void TColumnGx::RefreshDefaultFont() {
    if (!font_ || has(cvFont)) return;
    // The change handler is detached so that following the default does not reach fontChanged,
    // which would mark the font as set. It is put back even when the copy throws.
    TNotifyEvent saved = font_->OnChange;
    font_->OnChange = TNotifyEvent();
    try {
        font_->Assign(DefaultFont());
    } catch (...) {
        font_->OnChange = saved;
        throw;
    }
    font_->OnChange = saved;
    if (title_) title_->RefreshDefaultFont();
}

void TColumnGx::SetFont(TFont* f) {
    // The font is marked as set and notified explicitly, even when the copy changed nothing.
    font_->Assign(f);
    add(cvFont);
    Changed(false);
}

void TColumnGx::SetHideDuplicates(bool b) {
    if (b == hideDuplicates_) return;
    hideDuplicates_ = b;
    Changed(false);
}

bool TColumnGx::HighlightRequired() const {
    return has(cvHighlightRequired) ? highlightRequired_ : DefaultHighlightRequired();
}
void TColumnGx::SetHighlightRequired(bool b) {
    if (has(cvHighlightRequired) && b == highlightRequired_) return;
    highlightRequired_ = b;
    add(cvHighlightRequired);
    Changed(false);
}

void TColumnGx::SetImageList(TCustomImageList* l) {
    // The change link moves from the old list to the new one. The grid asks to hear when the new
    // list is freed.
    if (imageList_) imageList_->UnRegisterChanges(imageChangeLink_.get());
    imageList_ = l;
    if (l) {
        l->RegisterChanges(imageChangeLink_.get());
        if (TCustomDBGridGx* g = Grid()) l->FreeNotification(g);
    }
    repaintGrid();
}

TImeMode TColumnGx::ImeMode() const { return has(cvImeMode) ? imeMode_ : DefaultImeMode(); }
void TColumnGx::SetImeMode(TImeMode m) {
    // Asking for the default value while none is set keeps the column following the grid. A change
    // notice is sent either way.
    if (has(cvImeMode) || m != DefaultImeMode()) {
        imeMode_ = m;
        add(cvImeMode);
    }
    Changed(false);
}

TImeName TColumnGx::ImeName() const { return has(cvImeName) ? imeName_ : DefaultImeName(); }
void TColumnGx::SetImeName(const TImeName& n) {
    if (has(cvImeName) || n != DefaultImeName()) {
        imeName_ = n;
        add(cvImeName);
    }
    Changed(false);
}

TStrings* TColumnGx::KeyList() {
    // The key list is made on first access. Setting null drops it, so the column then behaves as
    // having no keys.
    if (!keyList_) keyList_ = std::make_unique<TStringList>();
    return keyList_.get();
}
void TColumnGx::SetKeyList(TStrings* s) {
    if (!s) keyList_.reset();
    else KeyList()->Assign(s);
    repaintGrid();
}

TTextLayout TColumnGx::Layout() const { return has(cvLayout) ? layout_ : DefaultLayout(); }
void TColumnGx::SetLayout(TTextLayout l) {
    if (has(cvLayout) && l == layout_) return;
    layout_ = l;
    add(cvLayout);
    Changed(false);
}

AnsiString TColumnGx::LookupDisplayFields() const {
    return has(cvLookupDisplayFields) ? lookupDisplayFields_ : DefaultLookupDisplayFields();
}
void TColumnGx::SetLookupDisplayFields(const AnsiString& s) {
    // The lookup grid is given the display fields even when the value has not changed.
    if (has(cvLookupDisplayFields) || s != DefaultLookupDisplayFields()) {
        lookupDisplayFields_ = s;
        add(cvLookupDisplayFields);
    }
    handListFieldsToLookupGrid();
    Changed(false);
}

void TColumnGx::SetMaxWidth(int w) {
    // A value of 0 means no limit. A new limit narrower than the current width shrinks the column
    // at once.
    w = std::clamp(w, 0, TCustomDBGridGx::MaxColWidth);
    maxWidth_ = w;
    if (w > 0 && w < Width()) SetWidth(w);
}
void TColumnGx::SetMinWidth(int w) {
    // A new minimum wider than the current width widens the column at once.
    w = std::clamp(w, 0, TCustomDBGridGx::MaxColWidth);
    minWidth_ = w;
    if (w > 0 && w > Width()) SetWidth(w);
}

void TColumnGx::SetNotInKeyListIndex(int i) {
    if (i == notInKeyListIndex_) return;
    notInKeyListIndex_ = i;
    repaintGrid();
}

TStrings* TColumnGx::PickList() {
    if (!pickList_) pickList_ = std::make_unique<TStringList>();
    return pickList_.get();
}
void TColumnGx::SetPickList(TStrings* s) {
    if (!s) pickList_.reset();
    else PickList()->Assign(s);
}

void TColumnGx::SetPopupMenu(TPopupMenu* m) {
    popupMenu_ = m;
    if (m)
        if (TCustomDBGridGx* g = Grid()) m->FreeNotification(g);
}

bool TColumnGx::ReadOnly() const { return has(cvReadOnly) ? readOnly_ : DefaultReadOnly(); }
void TColumnGx::SetReadOnly(bool b) {
    // A pass-through column with an active grid and a field makes the field read-only. Failing
    // that, the flag is kept in the column like any other column's.
    if (SeenPassthrough()) {
        TCustomDBGridGx* g = Grid();
        if (g && g->DataLink()->Active() && Field()) {
            Field()->SetReadOnly(b);
            return;
        }
    }
    if (has(cvReadOnly) && b == readOnly_) return;
    readOnly_ = b;
    add(cvReadOnly);
    Changed(false);
}

void TColumnGx::SetShowImageAndText(bool b) {
    if (b == showImageAndText_) return;
    showImageAndText_ = b;
    Changed(false);
}

bool TColumnGx::ToolTips() const { return has(cvToolTips) ? toolTips_ : DefaultToolTips(); }
void TColumnGx::SetToolTips(bool b) {
    if (!has(cvToolTips) || b != toolTips_) {
        toolTips_ = b;
        add(cvToolTips);
    }
}

void TColumnGx::SetVisible(bool b) {
    if (b == visible_) return;
    // Visibility is reported as a change to all items, so the collection runs its whole-set branch
    // of Update.
    visible_ = b;
    Changed(true);
}

int TColumnGx::Width() const { return has(cvWidth) ? width_ : DefaultWidth(); }

void TColumnGx::storeWidth(int w) {
    // A width of -1 is never stored. A width equal to the default, while none is set, keeps the
    // column following the default. A set width is clamped to the limits, so a maximum of 100
    // turns 150 into 100.
    if ((has(cvWidth) || w != DefaultWidth()) && w != -1) {
        width_ = w;
        add(cvWidth);
        if (maxWidth_ > 0 && width_ > maxWidth_) width_ = maxWidth_;
        if (minWidth_ > 0 && width_ < minWidth_) width_ = minWidth_;
        Changed(false);
    }
}

void TColumnGx::SetFitBaseWidth(int w) { fitBaseWidth_ = std::clamp(w, 0, TCustomDBGridGx::MaxColWidth); }

void TColumnGx::SetWidth(int w) {
    // A form value or a stored layout can say any number; -1 stays the caller's "no width".
    if (w != -1) w = std::clamp(w, 0, TCustomDBGridGx::MaxColWidth);
    TCustomDBGridGx* g = Grid();
    if (SeenPassthrough() && g) {
        if (TField* f = Field(); f && w != -1) {
            // The field keeps the width in characters of the column's font.
            CanvasFontScope scope(g->Canvas(), Font());
            TTextMetric tm;
            GetTextMetrics(g->Canvas()->Handle(), tm);
            const int zero = std::max(1, g->Canvas()->TextWidth("0"));
            // Converts pixels back into characters. For example, w = 84, an average character
            // width of 7, no overhang and an 8-pixel "0" give (84 + 3 - 3)/8 = 10, which is the
            // inverse of the DefaultWidth example.
            f->SetDisplayWidth((w + tm.tmAveCharWidth / 2 - tm.tmOverhang - 3) / zero);
        }
        // While the dataset's layout is changing, only a width already set is updated.
        if (!g->DataSetLayoutChanging() || has(cvWidth)) storeWidth(w);
        return;
    }
    storeWidth(w);
}

int TColumnGx::AllowableWidth(int w) const {
    // When both limits are set and conflict, the minimum wins.
    if (minWidth_ > 0 && w < minWidth_) return minWidth_;
    if (maxWidth_ > 0 && w > maxWidth_) return maxWidth_;
    return w;
}

// The main button (when the cell's in-place editor shows one) and every visible edit button; a
// button without a width of its own is as wide as the main one, and a flat grid puts a pixel
// after each.
int TColumnGx::EditButtonsWidth() {
    TCustomDBGridGx* g = Grid();
    const bool flat = g && g->Flat();
    // The default button width is the flat button width plus 1, or the system scroll bar width.
    // For example, with a non-flat grid, a 17-pixel scroll bar, the main button shown, and visible
    // buttons 20 and 0 wide, the result is 17 + 20 + 17 = 54.
    const int def = flat ? FlatButtonWidth + 1 : GetSystemMetrics(SM_CXVSCROLL);
    int w = g && g->PaintColumnEditStyle(this) != 0 ? def : 0;
    for (int i = 0; i < EditButtons()->Count(); ++i) {
        TEditButtonGx* b = EditButtons()->Items(i);
        if (!b->Visible()) continue;
        w += (b->Width() != 0 ? b->Width() : def) + (flat ? 1 : 0);
    }
    return w;
}

void TColumnGx::DropDown() {
    TCustomDBGridGx* g = Grid();
    // Only an open editor of the grid's own in-place edit class drops down.
    if (!g || !g->EditorMode()) return;
    if (auto* editor = dynamic_cast<TDBGridInplaceEdit*>(g->InplaceEditor())) editor->DropDown();
}

void TColumnGx::OptimizeWidth() {
    TCustomDBGridGx* g = Grid();
    if (!g) return;
    TColumnsGxList list;
    // Fits this one column by handing the grid a single-item list.
    list.Add(this);
    g->OptimizeColsWidth(&list);
}

bool TColumnGx::WordWrap() const { return has(cvWordWrap) ? wordWrap_ : DefaultWordWrap(); }
void TColumnGx::SetWordWrap(bool b) {
    TCustomDBGridGx* g = Grid();
    // While the grid is loading, the value is always marked as set, so a stored value that equals
    // today's default stays pinned.
    if (has(cvWordWrap) || b != DefaultWordWrap() || (g && g->Loading())) {
        wordWrap_ = b;
        add(cvWordWrap);
    }
    Changed(false);
}

void TColumnGx::SetOnGetCellParams(TGetColCellParamsEventGx e) {
    onGetCellParams_ = e;
    repaintGrid();
}

// Each event belongs to the column's lookup grid. Without one, the getter returns an empty event
// and the setter is dropped.
#define PLANTMON_FORWARDED_EVENT(Name, Type, GridEvent)                  \
    Type TColumnGx::Name() {                                             \
        TCustomDBGridGx* lookup = GetLookupGrid();                       \
        return lookup ? lookup->GridEvent : Type();                      \
    }                                                                    \
    void TColumnGx::Set##Name(Type e) {                                  \
        if (TCustomDBGridGx* lookup = GetLookupGrid()) lookup->GridEvent = e; \
    }
PLANTMON_FORWARDED_EVENT(OnDropDownBoxCheckButton, TCheckTitleGxBtnEvent, OnCheckButton)
PLANTMON_FORWARDED_EVENT(OnDropDownBoxDrawColumnCell, TDrawColumnGxCellEvent, OnDrawColumnCell)
PLANTMON_FORWARDED_EVENT(OnDropDownBoxGetCellParams, TGetCellGxParamsEvent, OnGetCellParams)
PLANTMON_FORWARDED_EVENT(OnDropDownBoxSortMarkingChanged, TNotifyEvent, OnSortMarkingChanged)
PLANTMON_FORWARDED_EVENT(OnDropDownBoxTitleBtnClick, TTitleGxClickEvent, OnTitleBtnClick)
#undef PLANTMON_FORWARDED_EVENT

void TColumnGx::SetDropDownBoxListSource(TDataSource* dataSource) {
    // The source is not stored here. The grid only asks to hear when it is freed.
    if (dataSource)
        if (TCustomDBGridGx* g = Grid()) dataSource->FreeNotification(g);
}

// ---- Stored tests ----------------------------------------------------------------------------------

bool TColumnGx::IsAlignmentStored() const { return has(cvAlignment) && alignment_ != DefaultAlignment(); }
bool TColumnGx::IsAlwaysShowEditButtonStored() const {
    return has(cvAlwaysShowEditButton) && alwaysShowEditButton_ != DefaultAlwaysShowEditButton();
}
bool TColumnGx::IsAutoDropDownStored() const { return has(cvAutoDropDown) && autoDropDown_ != DefaultAutoDropDown(); }
bool TColumnGx::IsColorStored() const { return has(cvColor) && color_ != DefaultColor(); }
bool TColumnGx::IsDblClickNextValStored() const {
    return has(cvDblClickNextVal) && dblClickNextVal_ != DefaultDblClickNextVal();
}
bool TColumnGx::IsDropDownShowTitlesStored() const {
    return has(cvDropDownShowTitles) && dropDownShowTitles_ != DefaultDropDownShowTitles();
}
bool TColumnGx::IsDropDownSizingStored() const {
    return has(cvDropDownSizing) && dropDownSizing_ != DefaultDropDownSizing();
}
bool TColumnGx::IsEndEllipsisStored() const { return has(cvEndEllipsis) && endEllipsis_ != DefaultEndEllipsis(); }
bool TColumnGx::IsHighlightRequiredStored() const {
    return has(cvHighlightRequired) && highlightRequired_ != DefaultHighlightRequired();
}
bool TColumnGx::IsImeModeStored() const { return has(cvImeMode) && imeMode_ != DefaultImeMode(); }
bool TColumnGx::IsImeNameStored() const { return has(cvImeName) && imeName_ != DefaultImeName(); }
bool TColumnGx::IsLayoutStored() const { return has(cvLayout) && layout_ != DefaultLayout(); }
bool TColumnGx::IsLookupDisplayFieldsStored() const {
    return has(cvLookupDisplayFields) && lookupDisplayFields_ != DefaultLookupDisplayFields();
}
bool TColumnGx::IsReadOnlyStored() const { return has(cvReadOnly) && readOnly_ != DefaultReadOnly(); }
bool TColumnGx::IsToolTipsStored() const { return has(cvToolTips) && toolTips_ != DefaultToolTips(); }
bool TColumnGx::IsWidthStored() const { return has(cvWidth) && width_ != DefaultWidth(); }
bool TColumnGx::IsWordWrapStored() const { return has(cvWordWrap) && wordWrap_ != DefaultWordWrap(); }

// ---- Cell values -----------------------------------------------------------------------------------

TColumnGxType TColumnGx::GetColumnType() {
    // The checks run in this order: check boxes, then lookup field, then a pick list without keys,
    // then an image list without text, then keys with picks. For example, keys with an image list
    // give ctKeyImageList, and keys alone give ctCommon.
    const bool keys = keyList_ && keyList_->Count() > 0;
    const bool picks = pickList_ && pickList_->Count() > 0;
    if (Checkboxes()) return ctCheckboxes;
    if (Field() && Field()->FieldKind() == fkLookup) return ctLookupField;
    if (picks && !keys) return ctPickList;
    if (imageList_ && !showImageAndText_) return ctKeyImageList;
    if (keys && picks) return ctKeyPickList;
    return ctCommon;
}

AnsiString TColumnGx::DisplayText() {
    TField* f = Field();
    if (!f || GetColumnType() == ctKeyImageList) return AnsiString();
    const int picks = pickList_ ? pickList_->Count() : 0;
    // The field text's position in the key list picks the pick-list item at that position. An
    // unknown text uses the item at NotInKeyListIndex. When neither exists, the text is empty.
    if (keyList_ && keyList_->Count() > 0) {
        const int i = keyList_->IndexOf(f->Text());
        if (i >= 0 && i < picks) return pickList_->Strings(i);
        if (notInKeyListIndex_ >= 0 && notInKeyListIndex_ < picks) return pickList_->Strings(notInKeyListIndex_);
        return AnsiString();
    }
    TCustomDBGridGx* g = Grid();
    if (g && g->DrawMemoText() && f->DataType() == ftMemo) return f->AsString();
    // A lookup column with a visible special row shows that row's text when the key equals its
    // value, or when the row is to show for missing lookups and the lookup has no data.
    if (GetColumnType() == ctLookupField && specRow_->Visible()) {
        const Variant key = f->DataSet()->FieldValues(f->KeyFields());
        const bool lookupMissing = !f->LookupDataSet() || !f->LookupDataSet()->Active() || f->IsNull();
        if (VarEquals(key, specRow_->Value()) || (specRow_->ShowIfNotInKeyList() && lookupMissing))
            return specRow_->GetCellText(0);
    }
    if (displayFormat_.IsEmpty()) return f->DisplayText();
    if (f->IsNull()) return AnsiString();
    // The display format is applied by field class. A field of any other class shows empty text
    // while a format is set.
    if (dynamic_cast<TNumericField*>(f)) return FormatFloat(displayFormat_, f->AsFloat());
    if (dynamic_cast<TDateTimeField*>(f)) return FormatDateTime(displayFormat_, f->AsDateTime());
    if (auto* agg = dynamic_cast<TAggregateField*>(f)) {
        const TFieldType rt = agg->ResultType();
        if (rt == ftFloat || rt == ftCurrency) return FormatFloat(displayFormat_, f->AsFloat());
        if (rt == ftDate || rt == ftTime || rt == ftDateTime) return FormatDateTime(displayFormat_, f->AsDateTime());
    }
    return AnsiString();
}

int TColumnGx::GetImageIndex() {
    TField* f = Field();
    if (!f) return -1;
    int result = -1;
    // The image index is the field text's position in the key list, then in the pick list, or else
    // the numeric value. A failed conversion or no match gives -1, which maps to
    // NotInKeyListIndex.
    if (keyList_ && keyList_->Count() > 0) result = keyList_->IndexOf(f->Text());
    else if (pickList_ && pickList_->Count() > 0) result = pickList_->IndexOf(f->Text());
    else if (isSteppedNumber(f->DataType())) {
        try {
            result = f->AsInteger();
        } catch (const Exception&) {
            result = -1;
        }
    }
    return result == -1 ? notInKeyListIndex_ : result;
}

TCheckBoxState TColumnGx::CheckboxState() {
    TField* f = Field();
    if (!f) return cbUnchecked;
    // A null value is grayed, and a Boolean field maps directly. For other fields, key item 0
    // means checked and item 1 unchecked, each holding ";"-separated alternatives. For example,
    // with "Y;Yes", the text "yes" is checked.
    if (f->IsNull()) return cbGrayed;
    if (f->DataType() == ftBoolean) return f->AsBoolean() ? cbChecked : cbUnchecked;
    if (!keyList_ || keyList_->Count() < 2) return cbGrayed;
    const AnsiString text = f->Text();
    if (keyItemMatches(keyList_->Strings(0), text)) return cbChecked;
    if (keyItemMatches(keyList_->Strings(1), text)) return cbUnchecked;
    return cbGrayed;
}

void TColumnGx::SetCheckboxState(TCheckBoxState s) {
    TField* f = Field();
    if (!f) return;
    if (s == cbGrayed) {
        // Grayed writes Null. A Boolean field takes the state as its value. Other fields take the
        // first value of the matching key item as text, so "Y;Yes" writes "Y". A missing item
        // writes nothing.
        UpdateDataValues(AnsiString(), Null(), false);
    } else if (f->DataType() == ftBoolean) {
        UpdateDataValues(AnsiString(), Variant(s == cbChecked), false);
    } else {
        const int item = s == cbChecked ? 0 : 1;
        if (!keyList_ || item >= keyList_->Count()) return;
        const AnsiString v = firstKeyValue(keyList_->Strings(item));
        UpdateDataValues(v, Variant(v), true);
    }
}

bool TColumnGx::fieldModifiable(TField* f, bool acceptMemo) const {
    TCustomDBGridGx* g = Grid();
    TField* target = f;
    // A lookup field is edited through its key fields, so every key field must be modifiable. The
    // first key field is the one checked further.
    if (f->FieldKind() == fkLookup) {
        if (f->KeyFields().IsEmpty() || !f->DataSet()) return false;
        std::vector<TField*> keys;
        f->DataSet()->GetFieldList(keys, f->KeyFields());
        if (keys.empty() || !AllFieldsCanModify(keys)) return false;
        target = keys.front();
    }
    if (!target->CanModify()) return false;
    // A blob is editable only through its OnSetText handler, or as a memo drawn as text when memos
    // are accepted.
    if (target->IsBlob()) {
        const bool memo = acceptMemo && g && g->DrawMemoText() && target->DataType() == ftMemo;
        if (!target->OnSetText && !memo) return false;
    }
    return !g || g->AllowedOperationUpdate();
}

bool TColumnGx::CanModify(bool tryEdit) {
    TCustomDBGridGx* g = Grid();
    if (g && (g->ReadOnly() || !g->DataLink()->Active() || g->DataLink()->ReadOnly())) return false;
    if (ReadOnly()) return false;
    TField* f = Field();
    if (!f || !fieldModifiable(f, true)) return false;
    // With tryEdit, the dataset is put into edit. The result is whether editing actually started,
    // and a record in edit is marked modified.
    if (tryEdit && g) {
        g->DataLink()->Edit();
        const bool editing = g->DataLink()->Editing();
        if (editing) g->DataLink()->Modified();
        return editing;
    }
    return true;
}

void TColumnGx::UpdateDataValues(const AnsiString& text, const Variant& value, bool useText) {
    TCustomDBGridGx* g = Grid();
    if (!g) return;
    AnsiString t = text;
    Variant v = value;
    bool ut = useText, handled = false;
    // The handler may rewrite the text, the value and the choice between them, or take the write
    // over entirely.
    if (OnUpdateData) OnUpdateData(this, t, v, ut, handled);
    TField* f = Field();
    if (!handled && f) {
        if (ut) {
            // A field that converts the text itself (OnSetText) decides what it keeps.
            if (!f->OnSetText) CheckTextFitsField(f, t);
            if (f->DataType() == ftMemo && g->DrawMemoText()) f->SetAsString(t);
            else f->SetText(t);
        } else if (f->FieldKind() == fkLookup && !f->KeyFields().IsEmpty()) {
            // A lookup field is written through its key fields. The value given must hold the key
            // values.
            DataSetSetFieldValues(f->DataSet(), f->KeyFields(), v);
        } else {
            if (VarIsStr(v)) CheckTextFitsField(f, v.AsString());
            f->SetValue(v);
        }
    }
    TInplaceEdit* editor = g->InplaceEditor();
    // The text, possibly rewritten by the handler, joins the recent list only while the in-place
    // editor is showing.
    if (mruList_->AutoAdd() && mruList_->Active() && editor && editor->Visible() && editor->Showing()) mruList_->Add(t);
}

void TColumnGx::SetNextFieldValue(double increment) {
    TCustomDBGridGx* g = Grid();
    TField* f = Field();
    if (!g || !f) return;
    if (g->ReadOnly() || !g->DataLink()->Active() || g->DataLink()->ReadOnly() || ReadOnly()) return;
    if (!fieldModifiable(f, false)) return;
    // A value with no next one (no key list, an empty or closed lookup list, a type that does not
    // step) leaves the record alone: a record marked modified would take the grid's edit text when
    // it is posted, the text of whichever cell the editor showed last.
    const TColumnGxType type = GetColumnType();
    TDataSet* lookup = type == ctLookupField ? UsedLookupDataSet() : nullptr;
    switch (type) {
    case ctCheckboxes:
    case ctPickList:
        break;
    case ctKeyPickList:
    case ctKeyImageList:
        if (!keyList_ || keyList_->Count() == 0) return;
        break;
    case ctLookupField:
        if (!lookup || !lookup->Active() || lookup->IsEmpty()) return;
        break;
    default:
        if (!isSteppedNumber(f->DataType())) return;
    }
    g->DataLink()->Edit();
    if (!g->DataLink()->Editing()) return;
    g->DataLink()->Modified();
    // Only an increment of exactly 1.0 steps forward through a list. For numbers the increment is
    // simply added, so -1 steps back.
    const bool forward = increment == 1.0;
    TInplaceEdit* editor = g->InplaceEditor();
    // The editor's text, when visible, is what goes to UpdateDataValues along with the stepped
    // value.
    const AnsiString text = editor && editor->Visible() ? editor->Text() : f->Text();
    switch (type) {
    case ctCheckboxes:
        SetCheckboxState(CheckboxState() == cbChecked ? cbUnchecked : cbChecked);
        return;
    case ctKeyPickList:
    case ctKeyImageList: {
        // The list wraps at both ends, and an unknown text starts at an end. For example, with
        // keys A, B and C, forward from C gives A, and backward from an unknown text gives C.
        const int n = keyList_->Count();
        const int i = keyList_->IndexOf(f->Text());
        int next;
        if (forward)
            next = (i == -1 || i == n - 1) ? 0 : i + 1;
        else
            next = (i == -1 || i == 0) ? n - 1 : i - 1;
        UpdateDataValues(text, Variant(keyList_->Strings(next)), false);
        return;
        }
        case ctPickList: {
            const int n = pickList_->Count();
            const int i = pickList_->IndexOf(f->Text());
            // Round the end of the list the item goes straight into the field, which would cut a
            // text too long for it: it is refused as a step to a neighbour refuses it.
            if (forward && (i == -1 || i == n - 1))
                SetFieldTextChecked(f, pickList_->Strings(0));
            else if (!forward && (i == -1 || i == 0))
                SetFieldTextChecked(f, pickList_->Strings(n - 1));
            else {
                const AnsiString item = pickList_->Strings(forward ? i + 1 : i - 1);
                UpdateDataValues(item, Variant(item), true);
            }
            return;
        }
        case ctLookupField: {
            const Variant key = f->DataSet()->FieldValues(f->KeyFields());
            // A null or unfound key starts at the first lookup record. Otherwise the lookup moves
            // one record, wrapping at either end. The new key is written, and the field's text is
            // set to the result field's text.
            if (VarIsNull(key)) lookup->First();
            else if (!lookup->Locate(f->LookupKeyFields(), key, 0)) lookup->First();
            else if (forward) {
                if (lookup->Eof()) lookup->First();
                else {
                    lookup->Next();
                    if (lookup->Eof()) lookup->First();
                }
            } else {
                if (lookup->Bof()) lookup->Last();
                else {
                    lookup->Prior();
                    if (lookup->Bof()) lookup->Last();
                }
            }
            UpdateDataValues(text, lookup->FieldValues(f->LookupKeyFields()), false);
            f->SetText(lookup->FieldByName(f->LookupResultField())->Text());
            return;
        }
        default: break;
        }
    // A Null value counts as -increment, so that the first step gives 0.
    const Variant current = f->IsNull() ? Variant(-increment) : f->AsVariant();
    // For example, a null field with increment 1 becomes 0, and 5 with increment -1 becomes 4.
    UpdateDataValues(text, current + Variant(increment), false);
}

void TColumnGx::FillColCellParams(TColCellParamsGx* p) {
    // These are the parameters of a cell tied to no row or column, filled from the column's
    // current values.
    p->Row = -1;
    p->Col = -1;
    p->State = 0;
    p->Font = Font();
    p->Background = Color();
    p->Alignment = Alignment();
    p->ImageIndex = GetImageIndex();
    p->Text = DisplayText();
    p->CheckboxState = CheckboxState();
    p->ReadOnly = ReadOnly();
}

void TColumnGx::GetColCellParams(bool editMode, TColCellParamsGx* params) {
    if (onGetCellParams_) onGetCellParams_(this, editMode, params);
}

TDataSet* TColumnGx::UsedLookupDataSet() {
    // The drop-down list's own source wins. Failing that, the field's lookup dataset is used.
    // FullListDataSet always uses the field's.
    TDataSource* src = dropDownBox_->ListSource();
    if (src && src->DataSet()) return src->DataSet();
    TField* f = Field();
    return f ? f->LookupDataSet() : nullptr;
}

TDataSet* TColumnGx::FullListDataSet() {
    TField* f = Field();
    return f ? f->LookupDataSet() : nullptr;
}

// The locale here is never a right-to-left one.
bool TColumnGx::UseRightToLeftReading() const { return false; }
bool TColumnGx::UseRightToLeftAlignment() const { return false; }
bool TColumnGx::UseRightToLeftScrollBar() const { return false; }
int TColumnGx::DrawTextBiDiModeFlagsReadingOnly() const { return 0; }

void TColumnGx::RestoreDefaults() {
    // The title resets first, because its flags share assigned_, which is then cleared for all
    // values. The font reverts with its handler detached. The pick and key lists are dropped, and
    // all items are notified only when a set font reverted.
    Title()->RestoreDefaults();
    const bool fontWasSet = has(cvFont);
    assigned_ = 0;
    if (font_) {
        TNotifyEvent saved = font_->OnChange;
        font_->OnChange = TNotifyEvent();
        font_->Assign(DefaultFont());
        font_->OnChange = saved;
    }
    pickList_.reset();
    buttonStyle_ = cbsAuto;
    Changed(fontWasSet);
    keyList_.reset();
}

void TColumnGx::Assign(TPersistent* source) {
    auto* src = dynamic_cast<TColumnGx*>(source);
    if (!src) {
        TCollectionItem::Assign(source);
        return;
    }
    TCollection* coll = Collection();
    // The copy runs inside one collection update, starting from defaults. The field name comes
    // first because pass-through setters and widths depend on the field. fitBaseWidth_ is copied
    // before SetAutoFitColWidth, which may apply it as the width. The update is ended even when a
    // setter throws.
    if (coll) coll->BeginUpdate();
    try {
        RestoreDefaults();
        SetFieldName(src->FieldName());
        if (src->has(cvColor)) SetColor(src->Color());
        if (src->has(cvWidth)) SetWidth(src->Width());
        if (src->has(cvFont)) SetFont(src->Font());
        if (src->has(cvImeMode)) SetImeMode(src->ImeMode());
        if (src->has(cvImeName)) SetImeName(src->ImeName());
        if (src->has(cvAlignment)) SetAlignment(src->Alignment());
        if (src->has(cvReadOnly)) SetReadOnly(src->ReadOnly());
        SetTitle(src->Title());
        SetSTFilter(src->STFilter());
        SetDropDownRows(src->DropDownRows());
        SetButtonStyle(src->ButtonStyle());
        SetPickList(src->pickList_.get());
        SetPopupMenu(src->PopupMenu());
        fitBaseWidth_ = src->fitBaseWidth_;
        SetAutoFitColWidth(src->AutoFitColWidth());
        if (src->has(cvWordWrap)) SetWordWrap(src->WordWrap());
        SetEndEllipsis(src->EndEllipsis());
        SetDropDownWidth(src->DropDownWidth());
        if (src->has(cvLookupDisplayFields)) SetLookupDisplayFields(src->LookupDisplayFields());
        SetAutoDropDown(src->AutoDropDown());
        SetAlwaysShowEditButton(src->AlwaysShowEditButton());
        SetWordWrap(src->WordWrap());
        SetKeyList(src->keyList_.get());
        if (src->has(cvCheckboxes)) SetCheckboxes(src->Checkboxes());
        SetIncrement(src->Increment());
        SetToolTips(src->ToolTips());
        SetTag(src->Tag());
        SetVisible(src->Visible());
        SetImageList(src->ImageList());
        SetNotInKeyListIndex(src->NotInKeyListIndex());
        SetMinWidth(src->MinWidth());
        SetMaxWidth(src->MaxWidth());
        SetDblClickNextVal(src->DblClickNextVal());
        SetDropDownSizing(src->DropDownSizing());
        SetDropDownShowTitles(src->DropDownShowTitles());
        SetOnGetCellParams(src->OnGetCellParams());
        OnNotInList = src->OnNotInList;
        OnUpdateData = src->OnUpdateData;
        OnEditButtonClick = src->OnEditButtonClick;
        OnEditButtonDown = src->OnEditButtonDown;
        SetEditButtons(src->EditButtons());
        SetDropDownBox(src->DropDownBox());
        SetMRUList(src->MRUList());
        SetDisplayFormat(src->DisplayFormat());
        SetEditMask(src->EditMask());
        SetShowImageAndText(src->ShowImageAndText());
        SetHideDuplicates(src->HideDuplicates());
        SetLayout(src->Layout());
        SetFooter(src->Footer());
        SetFooters(src->Footers());
    } catch (...) {
        if (coll) coll->EndUpdate();
        throw;
    }
    if (coll) coll->EndUpdate();
}
