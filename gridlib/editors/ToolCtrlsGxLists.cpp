// The most-recently-used list and the special row of lookup lists.
#include "gridlib/editors/ToolCtrlsGx.h"

#include "gui/WinApi.h"

namespace {

// The registration runs once, during static initialisation; the flag only exists to force that
// call.
const bool listPropertiesRegistered = [] {
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer"), boolean = EnumTypeInfo("Boolean", {"False", "True"});
    RegisterPublishedProperties(
        TMRUListGx::StaticClass(),
        {MakeProperty<TMRUListGx>("Active", boolean, &TMRUListGx::Active, &TMRUListGx::SetActive, 0),
         MakeProperty<TMRUListGx>("AutoAdd", boolean, &TMRUListGx::AutoAdd, &TMRUListGx::SetAutoAdd, 1),
         MakeProperty<TMRUListGx>("CaseSensitive", boolean, &TMRUListGx::CaseSensitive, &TMRUListGx::SetCaseSensitive, 0),
         MakeProperty<TMRUListGx>("Items", ClassTypeInfo(TStrings::StaticClass()), &TMRUListGx::Items, &TMRUListGx::SetItems),
         MakeProperty<TMRUListGx>("Limit", integer, &TMRUListGx::Limit, &TMRUListGx::SetLimit, 100),
         MakeProperty<TMRUListGx>("Rows", integer, &TMRUListGx::Rows, &TMRUListGx::SetRows, 7)});
    TPropInfo color = MakeProperty<TSpecRowGx>("Color", TypeInfoOf(tkInteger, "TColor"), &TSpecRowGx::Color, &TSpecRowGx::SetColor);
    // These properties are written only when the row reports that its own value is set, not an
    // inherited one.
    color.Stored = [](TObject* o) { return static_cast<TSpecRowGx*>(o)->IsColorStored(); };
    TPropInfo font = MakeProperty<TSpecRowGx>("Font", ClassTypeInfo(TFont::StaticClass()), &TSpecRowGx::Font, &TSpecRowGx::SetFont);
    font.Stored = [](TObject* o) { return static_cast<TSpecRowGx*>(o)->IsFontStored(); };
    TPropInfo value = MakeProperty<TSpecRowGx>("Value", TypeInfoOf(tkVariant, "Variant"), &TSpecRowGx::Value, &TSpecRowGx::SetValue);
    value.Stored = [](TObject* o) { return static_cast<TSpecRowGx*>(o)->IsValueStored(); };
    RegisterPublishedProperties(
        TSpecRowGx::StaticClass(),
        {MakeProperty<TSpecRowGx>("CellsText", TypeInfoOf(tkLString, "String"), &TSpecRowGx::CellsText, &TSpecRowGx::SetCellsText),
         color, font,
         MakeProperty<TSpecRowGx>("ShortCut", TypeInfoOf(tkInteger, "TShortCut"), &TSpecRowGx::ShortCut,
                                  &TSpecRowGx::SetShortCut, 32814),
         MakeProperty<TSpecRowGx>("ShowIfNotInKeyList", boolean, &TSpecRowGx::ShowIfNotInKeyList,
                                  &TSpecRowGx::SetShowIfNotInKeyList, 1),
         value, MakeProperty<TSpecRowGx>("Visible", boolean, &TSpecRowGx::Visible, &TSpecRowGx::SetVisible, 0)});
    return true;
}();

}  // namespace

// ---- TMRUListGx ----------------------------------------------------------------------------------------

TMRUListGx::TMRUListGx(TPersistent* owner) : owner_(owner), items_(std::make_unique<TStringList>()) {}

TMRUListGx::~TMRUListGx() = default;

void TMRUListGx::SetActive(bool b) {
    if (b == active_) return;
    active_ = b;
    OnActiveChangeNotify(this);
}

void TMRUListGx::SetItems(TStrings* s) { items_->Assign(s); }

void TMRUListGx::SetLimit(int n) {
    if (n == limit_) return;
    limit_ = n;
    trim();
}

void TMRUListGx::trim() {
    // Entries are oldest first, since Add appends and moves reused entries to the end, so trimming
    // drops from the front. A negative limit keeps nothing.
    const int keep = std::max(0, limit_);
    const int excess = items_->Count() - keep;
    if (excess <= 0) return;
    if (excess == 1) {
        items_->Delete(0);
        return;
    }
    // The oldest go in one step: a stored list far beyond its limit, cut entry by entry from the
    // front, would shift the rest once for each (minutes for a list a stored form can hold).
    TStringList newest;
    newest.SetCapacity(keep);
    // For example, limit 100 with 250 entries gives excess 150, so indices 150..249 are kept
    // together with their objects.
    for (int i = excess; i < items_->Count(); ++i) newest.AddObject(items_->Get(i), items_->Objects(i));
    items_->Assign(&newest);
}

void TMRUListGx::CloseUp(bool accept) { OnSetCloseUp(this, accept); }

void TMRUListGx::DropDown() { OnSetDropDown(this); }

void TMRUListGx::Add(const AnsiString& s) {
    // Text that is empty or only whitespace is ignored.
    if (Trim(s).IsEmpty()) return;
    for (int i = 0; i < items_->Count(); ++i) {
        const AnsiString& e = items_->Get(i);
        if (caseSensitive_ ? e == s : AnsiSameText(e, s)) {
            // An entry used again becomes the newest; its stored text stays.
            items_->Move(i, items_->Count() - 1);
            return;
        }
    }
    // A new entry is appended as the newest, and trim then drops the oldest if the limit is
    // exceeded.
    items_->Add(s);
    trim();
}

bool TMRUListGx::FilterItemsTo(TStrings* strings, const AnsiString& maskText) {
    const int maskLength = CharCount(maskText);
    bool complete = true;
    strings->BeginUpdate();
    try {
        strings->Clear();
        for (int i = 0; i < items_->Count(); ++i) {
            const AnsiString e = items_->Get(i);
            // An empty mask accepts every entry. The handler can overturn the decision either way.
            bool accept = maskLength == 0 || AnsiStringCompare(e, maskText, maskLength, !caseSensitive_) == 0;
            OnFilterMRUItem(this, accept);
            if (accept) strings->Add(e);
            // A key pressed meanwhile makes the filtering moot: the text is about to change.
            if (i % 100 == 0 && CancelIfKeyPending) {
                TMsg msg;
                if (PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE)) {
                    complete = false;
                    break;
                }
            }
        }
    } catch (...) {
        strings->EndUpdate();
        throw;
    }
    strings->EndUpdate();
    return complete;
}

void TMRUListGx::Assign(TPersistent* source) {
    auto* m = dynamic_cast<TMRUListGx*>(source);
    // Any source that is not an MRU list goes to the base class.
    if (!m) {
        TPersistent::Assign(source);
        return;
    }
    SetActive(m->Active());
    SetItems(m->Items());
    SetLimit(m->Limit());
    SetRows(m->Rows());
    SetCaseSensitive(m->CaseSensitive());
}

// ---- TSpecRowGx -------------------------------------------------------------------------------------------

std::vector<AnsiString> ParseSpecRowCells(const AnsiString& text) {
    const std::string& s = text.str();
    // The text ends at a NUL: past it no cell ends nor begins, and a stored text holding one would
    // otherwise add empty cells without end.
    const std::size_t n = std::min(s.size(), s.find('\0'));
    // Bytes 1 to 31 are skipped around cells and also end an unquoted cell, so for example "a\tb"
    // gives two cells.
    auto control = [&](std::size_t i) {
        auto c = static_cast<unsigned char>(s[i]);
        return c >= 1 && c < 32;
    };
    std::size_t i = 0;
    auto skipControls = [&] {
        while (i < n && control(i)) ++i;
    };
    std::vector<AnsiString> cells;
    skipControls();
    while (i < n) {
        std::string cell;
        // A quoted cell may hold ';' and control bytes, and a doubled quote stands for one quote.
        // For example, "x;""y""";z gives the cells x;"y" and z.
        if (s[i] == '"') {
            for (++i; i < n; ++i) {
                if (s[i] != '"') {
                    cell += s[i];
                } else if (i + 1 < n && s[i + 1] == '"') {
                    cell += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            while (i < n && static_cast<unsigned char>(s[i]) >= 32 && s[i] != ';') cell += s[i++];
        }
        cells.emplace_back(std::move(cell));
        skipControls();
        // Only one ';' is consumed, so "a;;b" yields a, an empty cell, and b, while a trailing ';'
        // adds no empty cell.
        if (i < n && s[i] == ';') {
            ++i;
            skipControls();
        }
    }
    return cells;
}

TSpecRowGx::TSpecRowGx(TPersistent* owner) : owner_(owner), font_(std::make_unique<TFont>()) {
    // Any change to font_, from SetFont or from edits through Font(), marks the font as assigned
    // via fontChanged.
    font_->OnChange = TNotifyEvent(this, &TSpecRowGx::fontChanged);
}

// The handler is cleared so no change notice from font_ reaches this object once its destruction
// has begun.
TSpecRowGx::~TSpecRowGx() { font_->OnChange = TNotifyEvent(); }

void TSpecRowGx::Changed() {
    // Notices are held back while an update is open.
    if (updateCount_ == 0) OnChangeNotify(this);
}

void TSpecRowGx::EndUpdate() {
    // The count never drops below zero. Every call attempts a notice, which only fires once the
    // count is 0.
    if (updateCount_ > 0) --updateCount_;
    Changed();
}

void TSpecRowGx::SetCellsText(const AnsiString& s) {
    if (s == cellsText_) return;
    cellsText_ = s;
    // The cells are parsed once here and kept, so GetCellText does no parsing.
    cells_ = ParseSpecRowCells(s);
    Changed();
}

AnsiString TSpecRowGx::GetCellText(int index) const {
    // An index out of range gives an empty string.
    return index >= 0 && index < CellCount() ? cells_[static_cast<std::size_t>(index)] : AnsiString();
}

TColor TSpecRowGx::DefaultColor() const {
    if (auto* c = dynamic_cast<TCustomControl*>(owner_)) return c->Color();
    return color_;
}

TColor TSpecRowGx::Color() const { return colorAssigned_ ? color_ : DefaultColor(); }

void TSpecRowGx::SetColor(TColor c) {
    // The comparison is against the effective colour, so setting the colour already inherited from
    // the owner does not mark it as assigned.
    if (c == Color()) return;
    color_ = c;
    colorAssigned_ = true;
    Changed();
}

TFont* TSpecRowGx::DefaultFont() const {
    if (auto* c = dynamic_cast<TControl*>(owner_)) return c->Font();
    return font_.get();
}

TFont* TSpecRowGx::Font() {
    if (!fontAssigned_) {
        TFont* def = DefaultFont();
        // Until a font is assigned, the owner's font is copied in on each read. copyingFont_ stops
        // that copy's change notice from marking the font as assigned, and the copy is skipped
        // when the handles already match.
        if (def != font_.get() && def->Handle() != font_->Handle()) {
            copyingFont_ = true;
            font_->Assign(def);
            copyingFont_ = false;
        }
    }
    return font_.get();
}

void TSpecRowGx::SetFont(TFont* f) { font_->Assign(f); }

void TSpecRowGx::fontChanged(TObject*) {
    if (copyingFont_) return;
    fontAssigned_ = true;
    Changed();
}

void TSpecRowGx::SetShowIfNotInKeyList(bool b) {
    if (b == showIfNotInKeyList_) return;
    showIfNotInKeyList_ = b;
    Changed();
}

void TSpecRowGx::SetValue(const Variant& v) {
    if (VarEquals(v, value_)) return;
    value_ = v;
    Changed();
}

void TSpecRowGx::SetVisible(bool b) {
    if (b == visible_) return;
    visible_ = b;
    Changed();
}

// A row that is not visible never matches a key.
bool TSpecRowGx::LocateKey(const Variant& keyValue) const { return visible_ && VarEquals(value_, keyValue); }

void TSpecRowGx::Assign(TPersistent* source) {
    auto* r = dynamic_cast<TSpecRowGx*>(source);
    if (!r) {
        TPersistent::Assign(source);
        return;
    }
    // The whole copy produces at most one notice, sent by EndUpdate.
    BeginUpdate();
    try {
        SetCellsText(r->CellsText());
        SetColor(r->Color());
        // Only a font the source set itself is copied, so an inherited font does not become
        // explicit here.
        if (r->fontAssigned_) SetFont(r->font_.get());
        SetShortCut(r->ShortCut());
        SetShowIfNotInKeyList(r->ShowIfNotInKeyList());
        SetValue(r->Value());
        SetVisible(r->Visible());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}
