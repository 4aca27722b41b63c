// TStrings and TStringList.
#include "rtl/Classes.h"

#include "rtl/FileUtils.h"
#include "rtl/Filers.h"
#include "rtl/StoredFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Raises EStringListError with the offending index in its message; checkIndex and Insert both use
// it, so every out-of-range index fails the same way.
[[noreturn]] void listIndexError(int index) {
    throw EStringListError("Индекс списка вне диапазона (" + std::to_string(index) + ")");
}

}  // namespace

// ---- TStrings --------------------------------------------------------------------------------

void TStrings::Put(int index, const AnsiString& s) {
    // The object is read before the line is removed so that the re-inserted line carries it. The
    // base has no direct string setter, so Delete plus InsertObject replace the line, wrapped in
    // one update.
    TObject* obj = GetObject(index);
    // The update pair merges the delete and the insert into a single change notification; the
    // catch ends the update before rethrowing so a failure cannot leave the list stuck in update
    // mode.
    BeginUpdate();
    try {
        Delete(index);
        InsertObject(index, s, obj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Base lists hold no objects: GetObject yields null and PutObject discards, so AddObject and
// InsertObject act like Add and Insert unless a descendant stores objects.
TObject* TStrings::GetObject(int) const { return nullptr; }
void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const AnsiString& s) {
    int i = Count();
    Insert(i, s);
    return i;
}

// The object is put at the index Add returned, so in a sorted descendant it lands beside its
// string wherever Add placed it.
int TStrings::AddObject(const AnsiString& s, TObject* obj) {
    int i = Add(s);
    PutObject(i, obj);
    return i;
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* obj) {
    Insert(index, s);
    PutObject(index, obj);
}

void TStrings::AddStrings(const TStrings* other) {
    if (!other) return;
    BeginUpdate();
    try {
        // A copy first: other may be this list.
        std::vector<std::pair<AnsiString, TObject*>> items;
        for (int i = 0; i < other->Count(); ++i) items.emplace_back(other->Get(i), other->GetObject(i));
        // Each pair goes through AddObject, so a sorted target orders them and applies its
        // duplicates rule.
        for (auto& it : items) AddObject(it.first, it.second);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Linear, case-insensitive search through AnsiCompareText; -1 when absent.
int TStrings::IndexOf(const AnsiString& s) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiCompareText(Get(i), s) == 0) return i;
    return -1;
}

// Only the text before the first '=' is compared: for "Port=80" Pos gives 5 and the name is
// "Port". Lines without '=' (Pos 0) never match.
int TStrings::IndexOfName(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i) {
        AnsiString line = Get(i);
        int p = line.Pos("=");
        if (p > 0 && AnsiCompareText(line.SubString(1, p - 1), name) == 0) return i;
    }
    return -1;
}

// Matches by pointer identity; searching for null finds the first line without an object.
int TStrings::IndexOfObject(TObject* obj) const {
    for (int i = 0; i < Count(); ++i)
        if (GetObject(i) == obj) return i;
    return -1;
}

// The target index is taken after the removal: for a,b,c, Move(0,2) deletes a to give b,c and
// inserts at 2, giving b,c,a.
void TStrings::Move(int cur, int to) {
    if (cur == to) return;
    BeginUpdate();
    try {
        AnsiString s = Get(cur);
        TObject* obj = GetObject(cur);
        Delete(cur);
        InsertObject(to, s, obj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Both sides are read before either is written, so the swap does not read a value it has just
// overwritten.
void TStrings::Exchange(int a, int b) {
    BeginUpdate();
    try {
        AnsiString sa = Get(a);
        TObject* oa = GetObject(a);
        AnsiString sb = Get(b);
        TObject* ob = GetObject(b);
        Put(a, sb);
        PutObject(a, ob);
        Put(b, sa);
        PutObject(b, oa);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

AnsiString TStrings::Names(int index) const {
    AnsiString line = Get(index);
    int p = line.Pos("=");
    // Everything before the first '=' ("a=b=c" gives "a"); a line without '=' has an empty name.
    return p > 0 ? line.SubString(1, p - 1) : AnsiString();
}

AnsiString TStrings::ValueFromIndex(int index) const {
    AnsiString line = Get(index);
    int p = line.Pos("=");
    // Everything after the first '=' ("a=b=c" gives "b=c"), empty when there is no '='.
    return p > 0 ? line.SubString(p + 1, line.Length()) : AnsiString();
}

AnsiString TStrings::Values(const AnsiString& name) const {
    int i = IndexOfName(name);
    return i >= 0 ? ValueFromIndex(i) : AnsiString();
}

// An empty value deletes the name's line, if any; otherwise the line "name=value" is appended or
// replaces the existing one in place.
void TStrings::SetValue(const AnsiString& name, const AnsiString& value) {
    int i = IndexOfName(name);
    if (value.IsEmpty()) {
        if (i >= 0) Delete(i);
        return;
    }
    if (i < 0) Add(name + "=" + value);
    else Put(i, name + "=" + value);
}

// Every line, the last included, is followed by CR LF; an empty list gives an empty text.
AnsiString TStrings::Text() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        out += Get(i).str();
        out += "\r\n";
    }
    return AnsiString(std::move(out));
}

// Lines end at CR, LF or a CR LF pair: "a\r\nb\n" gives a and b, "a\n\nb" gives a, an empty line
// and b. A final terminator adds no empty line; text after the last terminator becomes a line.
void TStrings::SetText(const AnsiString& text) {
    BeginUpdate();
    try {
        Clear();
        const std::string& t = text.str();
        std::size_t start = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '\r' || t[i] == '\n') {
                Add(AnsiString(t.substr(start, i - start)));
                // A CR directly followed by LF is one break; an LF followed by CR counts as two.
                if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
                start = i + 1;
            }
        }
        if (start < t.size()) Add(AnsiString(t.substr(start)));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

namespace {

std::string joinDelimited(const TStrings& list, char delim, char quote, bool strict) {
    // A single empty item is written as two quote characters, which splitDelimited reads back as
    // one empty item; an unquoted empty text would read back as no items.
    if (list.Count() == 1 && list.Get(0).IsEmpty()) return std::string(2, quote);
    std::string out;
    for (int i = 0; i < list.Count(); ++i) {
        if (i) out += delim;
        const AnsiString item = list.Get(i);
        const std::string& s = item.str();
        bool needQuote = false;
        for (char c : s) {
            // An item is quoted when it holds the quote or delimiter character, or, when not
            // strict, any byte up to space; AnsiQuotedStr does the quoting.
            if (c == quote || c == delim || (!strict && static_cast<unsigned char>(c) <= 0x20)) {
                needQuote = true;
                break;
            }
        }
        if (needQuote) out += AnsiQuotedStr(AnsiString(s), quote).str();
        else out += s;
    }
    return out;
}

void splitDelimited(TStrings& list, const std::string& t, char delim, char quote, bool strict) {
    // When not strict, control bytes and space (unless one is the delimiter) separate items and
    // are skipped around them, so "a b" splits into a and b with no delimiter; strict mode
    // separates only at the delimiter.
    auto blank = [&](char c) { return !strict && static_cast<unsigned char>(c) <= 0x20 && c != delim; };
    list.BeginUpdate();
    try {
        list.Clear();
        std::size_t i = 0;
        while (i < t.size() && blank(t[i])) ++i;
        while (i < t.size()) {
            std::string item;
            // Inside quotes a doubled quote stands for one: "a""b" between quotes reads as a"b.
            // The item ends at the first single quote or at the end of the text.
            if (t[i] == quote) {
                ++i;
                while (i < t.size()) {
                    if (t[i] == quote) {
                        if (i + 1 < t.size() && t[i + 1] == quote) {
                            item += quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    item += t[i++];
                }
                // Anything glued to the closing quote belongs to the same item.
                while (i < t.size() && t[i] != delim && !blank(t[i])) item += t[i++];
            } else {
                while (i < t.size() && t[i] != delim && !blank(t[i])) item += t[i++];
            }
            list.Add(AnsiString(item));
            while (i < t.size() && blank(t[i])) ++i;
            // One delimiter is consumed after each item; blanks around it are skipped.
            if (i < t.size() && t[i] == delim) {
                ++i;
                while (i < t.size() && blank(t[i])) ++i;
                if (i >= t.size()) list.Add(AnsiString());  // a trailing delimiter ends an empty item
            }
        }
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

}  // namespace

// Always a comma, a double quote and non-strict splitting, whatever the list's own delimiter
// settings.
AnsiString TStrings::CommaText() const { return AnsiString(joinDelimited(*this, ',', '"', false)); }
void TStrings::SetCommaText(const AnsiString& text) { splitDelimited(*this, text.str(), ',', '"', false); }
AnsiString TStrings::DelimitedText() const {
    return AnsiString(joinDelimited(*this, delimiter_, quoteChar_, strictDelimiter_));
}
void TStrings::SetDelimitedText(const AnsiString& text) {
    splitDelimited(*this, text.str(), delimiter_, quoteChar_, strictDelimiter_);
}

void TStrings::BeginUpdate() {
    // The state change is announced before the count goes up, so OnChanging still fires.
    if (updateCount_ == 0) SetUpdateState(true);
    ++updateCount_;
}

// Extra EndUpdate calls are ignored; only the outermost pair reaches SetUpdateState.
void TStrings::EndUpdate() {
    if (updateCount_ == 0) return;
    if (--updateCount_ == 0) SetUpdateState(false);
}

// The base ignores update-state changes; TStringList turns them into notifications.
void TStrings::SetUpdateState(bool) {}

void TStrings::LoadFromFile(const AnsiString& fileName) {
    std::string bytes = LoadStoredFile(fileName);
    // A UTF-8 byte-order mark is dropped and the rest taken as is; without one, text that is not
    // valid UTF-8 is converted from Cp1251.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    else if (!IsValidUtf8(bytes)) bytes = Cp1251ToUtf8(bytes);
    SetText(AnsiString(std::move(bytes)));
}

// Writes Text, CR LF line ends, with no byte-order mark.
void TStrings::SaveToFile(const AnsiString& fileName) const { SaveStoredFile(fileName, Text().str()); }

// Copies the delimiter settings and then each string with its object. Assigning the list to itself
// does nothing; sources that are not TStrings go to TPersistent::Assign.
void TStrings::Assign(TPersistent* source) {
    if (auto* src = dynamic_cast<TStrings*>(source)) {
        if (src == this) return;
        BeginUpdate();
        try {
            Clear();
            delimiter_ = src->delimiter_;
            quoteChar_ = src->quoteChar_;
            strictDelimiter_ = src->strictDelimiter_;
            AddStrings(src);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

// Compares only strings, with AnsiString's !=, in order; objects are not compared and a null other
// is unequal.
bool TStrings::Equals(const TStrings* other) const {
    if (!other || other->Count() != Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != other->Get(i)) return false;
    return true;
}

// ---- TStringList -----------------------------------------------------------------------------

TStringList::~TStringList() {
    // The handlers are dropped before owned objects are deleted, so no notification reaches them
    // during destruction.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (ownsObjects_)
        for (Item& it : items_) delete it.obj;
    items_.clear();
}

// Valid indices run from 0 to Count() - 1.
void TStringList::checkIndex(int index) const {
    if (index < 0 || index >= Count()) listIndexError(index);
}

// The one comparison behind IndexOf, Find and Sort, so all follow the CaseSensitive setting.
int TStringList::compare(const AnsiString& a, const AnsiString& b) const {
    return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

AnsiString TStringList::Get(int index) const {
    checkIndex(index);
    return items_[static_cast<std::size_t>(index)].s;
}

void TStringList::Put(int index, const AnsiString& s) {
    // Writing a line in place could break the order Find relies on, so sorted lists refuse it.
    if (sorted_) throw EStringListError("Операция недопустима для отсортированного списка");
    checkIndex(index);
    Changing();
    items_[static_cast<std::size_t>(index)].s = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    checkIndex(index);
    return items_[static_cast<std::size_t>(index)].obj;
}

void TStringList::PutObject(int index, TObject* obj) {
    checkIndex(index);
    Changing();
    Item& it = items_[static_cast<std::size_t>(index)];
    // The old object is deleted only when owned and different from the new one, so putting the
    // same pointer again does not free it.
    if (ownsObjects_ && it.obj && it.obj != obj) delete it.obj;
    it.obj = obj;
    Changed();
}

void TStringList::Insert(int index, const AnsiString& s) {
    if (sorted_) throw EStringListError("Операция недопустима для отсортированного списка");
    // Count() itself is allowed and appends.
    if (index < 0 || index > Count()) listIndexError(index);
    Changing();
    items_.insert(items_.begin() + index, Item{s, nullptr});
    Changed();
}

// Unsorted lists append. Sorted lists insert at Find's position, before any equal strings: for
// a,c, Add("b") inserts at 1. On a match dupIgnore returns the existing index without inserting
// and dupError raises; any other setting inserts a duplicate.
int TStringList::Add(const AnsiString& s) {
    if (!sorted_) {
        int i = Count();
        Insert(i, s);
        return i;
    }
    int index;
    if (Find(s, index)) {
        if (duplicates_ == dupIgnore) return index;
        if (duplicates_ == dupError) throw EStringListError("Список строк не допускает дубликатов");
    }
    Changing();
    items_.insert(items_.begin() + index, Item{s, nullptr});
    Changed();
    return index;
}

void TStringList::Delete(int index) {
    checkIndex(index);
    Changing();
    // The object is taken out first and deleted only after the item is erased, so its destructor
    // sees the list without it.
    TObject* obj = items_[static_cast<std::size_t>(index)].obj;
    items_.erase(items_.begin() + index);
    if (ownsObjects_) delete obj;
    Changed();
}

void TStringList::Clear() {
    // An empty list returns without notifications. Otherwise the items are swapped out first, so
    // items_ is already empty while owned objects are deleted.
    if (items_.empty()) return;
    Changing();
    std::vector<Item> old;
    old.swap(items_);
    if (ownsObjects_)
        for (Item& it : old) delete it.obj;
    Changed();
}

int TStringList::IndexOf(const AnsiString& s) const {
    // Sorted lists use the binary search in Find; otherwise a linear scan with the list's own
    // comparison.
    if (sorted_) {
        int index;
        return Find(s, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (compare(items_[static_cast<std::size_t>(i)].s, s) == 0) return i;
    return -1;
}

void TStringList::Move(int cur, int to) {
    if (cur == to) return;
    // Unlike Insert, the target must be an existing index, not Count().
    checkIndex(cur);
    checkIndex(to);
    Changing();
    Item it = items_[static_cast<std::size_t>(cur)];
    items_.erase(items_.begin() + cur);
    items_.insert(items_.begin() + to, it);
    Changed();
}

void TStringList::SetSorted(bool b) {
    if (b == sorted_) return;
    // Sort runs before the flag is set; turning sorting off keeps the current order.
    if (b) Sort();
    sorted_ = b;
}

void TStringList::SetCaseSensitive(bool b) {
    if (b == caseSensitive_) return;
    caseSensitive_ = b;
    // A different comparison can change the order, so a sorted list is sorted again for Find to
    // stay correct.
    if (sorted_) Sort();
}

// A binary search for the lower bound: for a,b,b,c and s = b it ends at 1 and returns true. The
// list must be sorted under compare; index is where Add inserts when there is no match.
bool TStringList::Find(const AnsiString& s, int& index) const {
    // First position whose string is not less than s (the first of equal strings).
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (compare(items_[static_cast<std::size_t>(mid)].s, s) < 0) lo = mid + 1;
        else hi = mid;
    }
    index = lo;
    return lo < Count() && compare(items_[static_cast<std::size_t>(lo)].s, s) == 0;
}

void TStringList::Sort() {
    Changing();
    // A stable sort keeps equal strings in their existing relative order.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return compare(a.s, b.s) < 0; });
    Changed();
}

void TStringList::CustomSort(std::function<int(TStringList*, int, int)> cmp) {
    // cmp gets the list and two indices and returns negative, zero or positive. A null cmp or
    // fewer than two items return without notifications.
    if (!cmp || Count() < 2) return;
    Changing();
    // Insertion into a sorted prefix by binary search; the comparison sees the list through
    // indices, so the items move in place as they are placed.
    for (int i = 1; i < Count(); ++i) {
        int lo = 0, hi = i;
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            // Moving past equal items (<= 0) puts item i after them, so equal items keep their
            // order. Index i still holds the unplaced item, since only 0..i-1 are placed.
            if (cmp(this, mid, i) <= 0) lo = mid + 1;
            else hi = mid;
        }
        if (lo != i) {
            Item it = items_[static_cast<std::size_t>(i)];
            items_.erase(items_.begin() + i);
            items_.insert(items_.begin() + lo, it);
        }
    }
    Changed();
}

// BeginUpdate calls this before raising the count and EndUpdate after lowering it, so UpdateCount
// is 0 both times and the handlers fire once per outermost update.
void TStringList::SetUpdateState(bool updating) {
    if (updating) Changing();
    else Changed();
}

void TStringList::Changed() {
    // Inside an update (UpdateCount above 0) single edits do not notify.
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStrings::DefineProperties(TFiler* filer) {
    TPersistent::DefineProperties(filer);
    auto read = [this](TReader* reader) {
        BeginUpdate();
        try {
            Clear();
            reader->ReadListBegin();
            while (!reader->EndOfList()) Add(reader->ReadString());
            reader->ReadListEnd();
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    };
    auto write = [this](TWriter* writer) {
        writer->WriteListBegin();
        for (int i = 0; i < Count(); ++i) writer->WriteString(Get(i));
        writer->WriteListEnd();
    };
    // The "Strings" property is written only when the list has lines. Reading clears the list and
    // adds each string with Add, so a sorted list sorts them as they come.
    filer->DefineProperty("Strings", TReaderProc(read), TWriterProc(write), Count() > 0);
}
