// TIniDataSet and TIniField: folders and hour files, the record list, navigation, appending and the
// fields of the current record.
#include "components/auxiliary/IniDataSet.h"

#include "gui/WinApi.h"
#include "rtl/FileUtils.h"
#include "rtl/IniText.h"
#include "rtl/MathUtils.h"
#include "rtl/TypInfo.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <vector>

namespace {

const char* const Header = "Header";
const char* const RecordTimeField = "RecordTime";

// Half a millisecond: the tolerance of a record time against the range limits.
constexpr TDateTime HalfMillisecond = OneMillisecond / 2;

// A time that names a day folder and an hour file: a date of the years 1..9999 (negative times count
// back from 1899). Any other (a damaged header's "1E300", a NaN) is no record of the store.
bool namesAFile(TDateTime t) {
    static const TDateTime end = EncodeDate(9999, 12, 31) + 1;
    return std::isfinite(t) && std::fabs(t) < end;
}

void reportDamagedFile() { MessageBox(nullptr, "Файл поврежден!", "Ошибка", MB_OK | MB_ICONERROR); }

// The record number of a header key "R<n>" as the lookups spell it (no leading zeros, any letter
// case); -1 for any other key.
long long recordKeyNumber(const AnsiString& key) {
    const std::string& k = key.str();
    if (k.size() < 2 || k.size() > 11 || (k[0] != 'R' && k[0] != 'r')) return -1;
    if (k[1] == '0' && k.size() > 2) return -1;
    long long n = 0;
    for (std::size_t i = 1; i < k.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(k[i]))) return -1;
        n = n * 10 + (k[i] - '0');
    }
    return n;
}

// What a stored record store keeps, in the order a form stream writes it: where and how the files
// lie and the range before Active, which loads the record list from them.
const bool iniDataSetPropertiesRegistered = [] {
    using D = TIniDataSet;
    PTypeInfo text = TypeInfoOf(tkLString, "AnsiString");
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    PTypeInfo date = TypeInfoOf(tkFloat, "TDateTime");
    RegisterPublishedProperties(
        D::StaticClass(),
        {MakeProperty<D>("RootDir", text, &D::RootDir, &D::SetRootDir),
         MakeProperty<D>("TableName", text, &D::TableName, &D::SetTableName),
         MakeProperty<D>("FileExt", text, &D::FileExt, &D::SetFileExt),
         MakeProperty<D>("DayToDir", boolean, &D::DayToDir, &D::SetDayToDir, 1),
         MakeProperty<D>("HourToFile", boolean, &D::HourToFile, &D::SetHourToFile, 1),
         MakeProperty<D>("AppendMode", boolean, &D::AppendMode, &D::SetAppendMode, 1),
         MakeProperty<D>("FieldList", ClassTypeInfo(TStrings::StaticClass()), &D::FieldList, &D::SetFieldList),
         MakeProperty<D>("DinamicFieldList", boolean, &D::DinamicFieldList, &D::SetDinamicFieldList, 0),
         MakeProperty<D>("RangeMin", date, &D::RangeMin, &D::SetRangeMin),
         MakeProperty<D>("RangeMax", date, &D::RangeMax, &D::SetRangeMax),
         MakeProperty<D>("RangeIsOn", boolean, &D::RangeIsOn, &D::SetRangeIsOn, 0),
         MakeProperty<D>("Active", boolean, &D::Active, &D::SetActive, 0),
         MakeProperty<D>("RecordCount", integer, &D::RecordCount, &D::SetRecordCount, 0),
         MakeProperty<D>("RecordNumber", integer, &D::RecordNumber, &D::SetRecordNumber, 0),
         MakeProperty<D>("LocalRecordCount", integer, &D::LocalRecordCount, &D::SetLocalRecordCount, 0),
         MakeProperty<D>("LocalRecordNumber", integer, &D::LocalRecordNumber, &D::SetLocalRecordNumber, 0)});
    using F = TIniField;
    RegisterPublishedProperties(F::StaticClass(),
                                {MakeProperty<F>("AsString", text, &F::AsString, &F::SetAsString),
                                 MakeProperty<F>("AsFloat", TypeInfoOf(tkFloat, "Double"), &F::AsFloat, &F::SetAsFloat),
                                 MakeProperty<F>("AsInteger", integer, &F::AsInteger, &F::SetAsInteger),
                                 MakeProperty<F>("AsBool", boolean, &F::AsBool, &F::SetAsBool),
                                 MakeProperty<F>("AsDateTime", date, &F::AsDateTime, &F::SetAsDateTime)});
    return true;
}();

}  // namespace

// The header of a record file, read in one pass: the record times by number, as many as the count
// names, and no more than a store counts. A count below zero or beyond the last record key the file
// holds is damage.
TIniDataSet::HeaderKeys TIniDataSet::readHeader(TCustomIniFile& file) {
    HeaderKeys h;
    const int count = file.ReadInteger(Header, "RecordCount", 0);
    const int counted = boundCount(count);
    TStringList values;
    file.ReadSectionValues(Header, &values);
    for (int i = 0; i < values.Count(); ++i) {
        const AnsiString line = values.Strings(i);
        const int eq = line.Pos("=");
        const long long n = recordKeyNumber(eq > 0 ? Trim(line.SubString(1, eq - 1)) : line);
        if (n < 0 || n >= counted) continue;
        h.times.emplace(static_cast<int>(n), line.SubString(eq + 1, line.Length() - eq));  // the first key wins
    }
    const int held = h.times.empty() ? 0 : h.times.rbegin()->first + 1;
    h.damaged = count < 0 || count > held;
    return h;
}

// ---- TIniField ---------------------------------------------------------------------------------------------

TIniField::TIniField(TIniDataSet* dataSet, const AnsiString& name, const AnsiString& value)
    : TComponent(nullptr), dataSet_(dataSet), name_(name), value_(value) {}

bool TIniField::Refresh() {
    if (!dataSet_->ini_) return false;
    if (name_ == RecordTimeField) {
        value_ = FloatToStr(dataSet_->currentTime_);
    } else if (!dataSet_->inFile_) {
        value_ = AnsiString();  // the record has no section to read
    } else {
        value_ = IniTextOf(dataSet_->ini_->ReadString(dataSet_->section_, EncodeIniName(name_), ""));
    }
    return true;
}

void TIniField::SetAsString(const AnsiString& s) {
    if (!dataSet_->ini_ || !dataSet_->inFile_) return;
    try {
        dataSet_->ini_->WriteString(dataSet_->section_, EncodeIniName(name_), EncodeIniValue(s));
    } catch (const Exception&) {
        return;  // the file cannot be written: the field keeps the value it has
    }
    value_ = s;
}

double TIniField::AsFloat() const { return TIniDataSet::StringToDouble(value_); }
void TIniField::SetAsFloat(double v) { SetAsString(FormatFloat("####0.#######", v)); }

int TIniField::AsInteger() const {
    double v = std::trunc(AsFloat());
    if (!(v >= INT_MIN && v <= INT_MAX)) return 0;  // a text beyond any integer reads as no number
    return static_cast<int>(v);
}

void TIniField::SetAsInteger(int n) { SetAsString(IntToStr(n)); }
bool TIniField::AsBool() const { return AsInteger() != 0; }
void TIniField::SetAsBool(bool b) { SetAsString(b ? "1" : "0"); }
TDateTime TIniField::AsDateTime() const { return AsFloat(); }

void TIniField::SetAsDateTime(TDateTime t) {
    AnsiString text = FloatToStr(t);
    if (text != value_) value_ = text;
}

// ---- TIniDataSet: construction, fields ------------------------------------------------------------------

TIniDataSet::TIniDataSet(TComponent* owner)
    : TComponent(owner), fieldList_(std::make_unique<TStringList>()), records_(std::make_unique<TStringList>()) {
    fieldList_->Add(RecordTimeField);
    // The field objects follow the names however the list changes: a store read from a stream
    // fills the list itself, without SetFieldList.
    fieldList_->OnChange = [this](TObject*) { makeFields(false); };
}

TIniDataSet::~TIniDataSet() = default;

int TIniDataSet::fieldCount() const { return std::min(fieldList_->Count(), MaxFields); }

int TIniDataSet::fieldIndex(const AnsiString& name) const {
    int i = fieldList_->IndexOf(name);
    return i < MaxFields ? i : -1;
}

void TIniDataSet::makeFields(bool fresh) {
    std::array<std::unique_ptr<TIniField>, MaxFields> old;
    old.swap(fields_);
    for (int i = 0; i < fieldCount(); ++i) {
        const AnsiString name = fieldList_->Strings(i);
        // A caller may hold the field (FieldByName): it stays the same object, also when the store
        // opens again (a range set or cancelled), where freeing it would leave the caller's pointer
        // to freed memory.
        auto kept = std::find_if(old.begin(), old.end(), [&](const auto& f) { return f && f->FieldName() == name; });
        if (kept != old.end()) {
            fields_[i] = std::move(*kept);
            if (fresh) fields_[i]->value_ = AnsiString();
            continue;
        }
        fields_[i] = std::make_unique<TIniField>(this, name, "");
        // A name added while a record is current shows that record's value at once, as the other
        // fields do (a store opened afresh reads its first record itself).
        if (!fresh) refreshField(*fields_[i]);
    }
}

bool TIniDataSet::refreshField(TIniField& field) noexcept {
    try {
        field.Refresh();
        return true;
    } catch (...) {
        return false;  // unreadable: the field keeps the value it has
    }
}

void TIniDataSet::SetFieldList(TStrings* list) {
    // The store's own list given back holds the names already: clearing it first would lose them all.
    if (!list || list == fieldList_.get()) return;
    // One change: the fields are made afresh once, when the names are in.
    fieldList_->BeginUpdate();
    fieldList_->Clear();
    // A store has 50 field slots; further names are left out.
    for (int i = 0; i < list->Count() && i < MaxFields; ++i) fieldList_->Add(list->Strings(i));
    fieldList_->EndUpdate();
}

TIniField* TIniDataSet::FieldByName(const AnsiString& name) const {
    int i = fieldIndex(name);
    return i < 0 ? nullptr : fields_[i].get();
}

bool TIniDataSet::SetFieldValByName(const AnsiString& name, const AnsiString& value) {
    if (!ini_ || !inFile_ || fieldIndex(name) < 0) return false;
    try {
        ini_->WriteString(section_, EncodeIniName(name), EncodeIniValue(value));
    } catch (const Exception&) {
        return false;
    }
    return true;
}

AnsiString TIniDataSet::GetFieldValByName(const AnsiString& name) {
    if (!ini_ || !inFile_ || fieldIndex(name) < 0) return AnsiString();
    return IniTextOf(ini_->ReadString(section_, EncodeIniName(name), ""));
}

bool TIniDataSet::ReloadRecord() {
    bool ok = true;
    for (int i = 0; i < fieldCount(); ++i)
        if (fields_[i] && !refreshField(*fields_[i])) ok = false;
    return ok;
}

// ---- Files and numbers -------------------------------------------------------------------------------------

AnsiString TIniDataSet::FolderNameByTime(TDateTime t) const {
    if (!dayToDir_) return rootDir_;
    return IncludeTrailingPathDelimiter(PosixPath(rootDir_)) + FormatDateTime("yyyy_mm_dd", t) + fileExt_;
}

AnsiString TIniDataSet::FileNameByTime(TDateTime t) const {
    AnsiString name = tableName_;
    if (hourToFile_) name += FormatDateTime("hh", t);
    return IncludeTrailingPathDelimiter(PosixPath(FolderNameByTime(t))) + name + fileExt_;
}

double TIniDataSet::StringToDouble(const AnsiString& s) {
    if (s.IsEmpty()) return 0;
    const TFormatSettings& fs = FormatSettings();
    double v = 0;
    if (TextToFloat(s, v, fs)) return v;
    std::string t = s.str();
    std::size_t p = t.find('.');
    if (p != std::string::npos) t[p] = ',';
    else if ((p = t.find(',')) != std::string::npos) t[p] = '.';
    else return 0;
    return TextToFloat(AnsiString(t), v, fs) ? v : 0;
}

void TIniDataSet::useFile(const AnsiString& fileName) {
    if (ini_ && ini_->FileName() == fileName) return;
    ini_ = std::make_unique<TIniFile>(fileName);
}

// ---- Active, range -------------------------------------------------------------------------------------------

void TIniDataSet::SetActive(bool b) {
    if (streamedActive_.Remember(*this, b)) return;
    if (b == active_) return;
    if (!b) {
        ini_.reset();
        inFile_ = false;
        clearRecords();
        recordCount_ = 0;
        currentTime_ = 0;
        // The fields stay, without values, for whoever holds them; they read nothing while closed.
        for (auto& f : fields_)
            if (f) f->value_ = AnsiString();
        active_ = false;
        return;
    }
    if (rootDir_.IsEmpty() || tableName_.IsEmpty()) {
        MessageBox(nullptr, "Не заданы папка и имя таблицы хранилища записей", "Ошибка", MB_OK | MB_ICONERROR);
        return;
    }
    if (!ForceDirectories(rootDir_)) {
        MessageBox(nullptr, "Не удалось создать папку хранилища записей", "Ошибка", MB_OK | MB_ICONERROR);
        return;
    }
    makeFields(true);
    ReloadRecordList(rootDir_, true);
    active_ = true;
    First();
}

void TIniDataSet::ReadSucceeded() {
    TComponent::ReadSucceeded();
    // Not in Loaded: a later component's Loaded may still fail the read, and the folders the open
    // makes would stay. Opening goes to the first record; the stream's number is the one to stand on.
    const int n = recordNumber_;
    streamedActive_.Start([this] { return active_; }, [this] { SetActive(true); });
    standOn(n);
}

void TIniDataSet::LoadFailed(bool afterLoaded) {
    TComponent::LoadFailed(afterLoaded);
    streamedActive_.Forget();
    standOn(recordNumber_);
}

void TIniDataSet::standOn(int n) {
    // A stream gives the record numbers and counts only as numbers: an active store reads them
    // from its records again.
    if (!active_) return;
    recordCount_ = records_->Count();
    if (!GotoRecordNumber(n)) First();
}

bool TIniDataSet::SetRange(TDateTime min, TDateTime max) {
    rangeMin_ = min;
    rangeMax_ = max;
    rangeIsOn_ = true;
    SetActive(false);
    SetActive(true);
    return true;
}

bool TIniDataSet::CancelRange() {
    rangeIsOn_ = false;
    SetActive(false);
    SetActive(true);
    return true;
}

// ---- Loading the record list -------------------------------------------------------------------------------

bool TIniDataSet::isTableFile(const AnsiString& name) const {
    // The whole name: another table whose name starts with this one ("TX" beside "T"), or any other
    // file with the extension, is not this table's. Spelt exactly as FileNameByTime spells it, since
    // that is the name the record is opened by again.
    int prefix = tableName_.Length(), ext = fileExt_.Length(), hour = hourToFile_ ? 2 : 0;
    if (name.Length() != prefix + hour + ext) return false;
    if (name.SubString(1, prefix) != tableName_) return false;
    if (name.SubString(prefix + hour + 1, ext) != fileExt_) return false;
    for (int i = 0; i < hour; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[prefix + 1 + i]))) return false;  // 1-based
    return true;
}

bool TIniDataSet::folderDay(const AnsiString& name, TDateTime& day) {
    if (name.Length() < 14) return false;
    int year, month, dayOfMonth;
    return TryStrToInt(name.SubString(1, 4), year) && TryStrToInt(name.SubString(6, 2), month) &&
           TryStrToInt(name.SubString(9, 2), dayOfMonth) && TryEncodeDate(year, month, dayOfMonth, day);
}

void TIniDataSet::loadFile(const AnsiString& fileName) {
    TMemIniFile file(fileName);
    const HeaderKeys header = readHeader(file);
    if (header.damaged) reportDamagedFile();
    // The keys in number order: the records the count names, without a step for each missing one.
    for (const auto& [number, v] : header.times) {
        if (v.IsEmpty()) continue;
        double t = StringToDouble(v);
        if (rangeIsOn_ && (t < rangeMin_ - HalfMillisecond || t > rangeMax_ + HalfMillisecond)) continue;
        if (!(t > 0) || !namesAFile(t)) continue;
        listRecord(v);
        ++recordCount_;
    }
}

bool TIniDataSet::ReloadRecordList(const AnsiString& dir, bool top) {
    if (top) {
        clearRecords();
        recordCount_ = 0;
    }
    // Depth first, each folder's entries in the order the file system gives them, as a recursive
    // walk goes; but each folder is listed whole and closed before its subfolders are walked, so
    // no search stays open per level, and a link to a folder is not followed (two links of a day
    // folder to itself would fan out without end).
    struct Entry {
        AnsiString path;
        bool folder;
    };
    struct Folder {
        std::vector<Entry> entries;
        std::size_t next = 0;
    };
    auto list = [this](const AnsiString& folder, bool isTop) {
        Folder f;
        const AnsiString base = IncludeTrailingPathDelimiter(PosixPath(folder));
        const AnsiString folderMask = (isTop ? AnsiString() : tableName_) + "*" + fileExt_;
        TSearchRec rec;
        for (int r = FindFirst(base + "*", faAnyFile, rec); r == 0; r = FindNext(rec)) {
            if (rec.Name == "." || rec.Name == "..") continue;
            if (rec.Attr & faDirectory) {
                if (!MatchesMask(rec.Name, folderMask)) continue;
                if (rangeIsOn_) {
                    // Only day folders of the range; a name that holds no date is no day folder.
                    TDateTime d0;
                    if (!folderDay(rec.Name, d0)) continue;
                    TDateTime d1 = d0 + EncodeTime(23, 59, 59, 999);
                    if (d1 < rangeMin_ || d0 > rangeMax_) continue;
                }
                if (!DirectoryExists(base + rec.Name, false)) continue;  // a link to a folder
                f.entries.push_back({base + rec.Name, true});
            } else if (isTableFile(rec.Name)) {
                f.entries.push_back({base + rec.Name, false});
            }
        }
        FindClose(rec);
        return f;
    };
    std::vector<Folder> walk;
    walk.push_back(list(dir, top));
    while (!walk.empty()) {
        Folder& f = walk.back();
        if (f.next == f.entries.size()) {
            walk.pop_back();
            continue;
        }
        const Entry e = f.entries[f.next++];
        if (e.folder) walk.push_back(list(e.path, false));
        else loadFile(e.path);
    }
    return true;
}

// ---- Navigation and appending ------------------------------------------------------------------------------

bool TIniDataSet::First() { return GotoRecordNumber(0); }
bool TIniDataSet::Last() { return GotoRecordNumber(records_->Count() - 1); }
bool TIniDataSet::Next() { return GotoRecordNumber(recordNumber_ + 1); }

bool TIniDataSet::Prior() {
    if (recordNumber_ - 1 < 0) return false;
    return GotoRecordNumber(recordNumber_ - 1);
}

bool TIniDataSet::GotoRecordNumber(int n) {
    if (!active_ || records_->Count() == 0 || n < 0 || n >= records_->Count()) return false;
    TDateTime t = StringToDouble(records_->Strings(n));
    currentTime_ = t;
    recordNumber_ = n;
    inFile_ = false;  // until its file is found: the section at hand is another record's
    try {
        if (!ForceDirectories(FolderNameByTime(t))) return false;
    } catch (const Exception&) {
        return false;
    }
    useFile(FileNameByTime(t));
    // Without its key in the header the record has no section; "R-1" would be one section that every
    // such record read and wrote, each showing the values written for another.
    inFile_ = DetectLocalRecordNumber();
    section_ = "R" + IntToStr(localRecordNumber_);
    ReloadRecord();
    return true;
}

bool TIniDataSet::Append(TDateTime t) {
    if (rangeIsOn_ && (t < rangeMin_ || t > rangeMax_)) return false;
    if (recordCount_ >= MaxRecords) return false;  // the store counts no more
    // A time of 0 or before is no record time: a load leaves it out, so its record would be gone at
    // the next start.
    if (!(t > 0) || !namesAFile(t)) return false;
    AnsiString text = FloatToStr(t);
    if (!appendMode_ && records_->IndexOf(text) >= 0) return false;
    // The record is found again by its text: its folder and file are those of the time the text
    // reads as. A time a hair past a millisecond's middle rounds one way and its text the other, and
    // at the end of an hour the two lie in different files.
    t = StringToDouble(text);
    try {
        if (!ForceDirectories(FolderNameByTime(t))) return false;
    } catch (const Exception&) {
        return false;
    }
    const AnsiString fileName = FileNameByTime(t);
    int n = 0;
    // The count, the record's time and its fields go into the file in one replace: a file that cannot
    // take them all (a full disk, a file that would grow beyond what a read takes) stays as it was,
    // with no count naming a record whose time is not there, and the current record stays current.
    try {
        TMemIniFile file(fileName);
        n = file.ReadInteger(Header, "RecordCount", 0);
        // A count that is negative or cannot grow names no section a reader would find.
        if (n < 0 || n >= MaxRecords) {
            reportDamagedFile();
            return false;
        }
        const AnsiString section = "R" + IntToStr(n);
        file.WriteInteger(Header, "RecordCount", n + 1);
        file.WriteString(Header, section, text);
        for (int i = 1; i < fieldCount(); ++i) file.WriteString(section, EncodeIniName(fieldList_->Strings(i)), "");
        file.UpdateFile();
    } catch (const Exception&) {
        return false;  // a file that cannot be written takes no record
    }
    useFile(fileName);
    inFile_ = true;
    localRecordCount_ = n + 1;
    localRecordNumber_ = n;
    section_ = "R" + IntToStr(n);
    listRecord(text);
    recordNumber_ = recordCount_;
    ++recordCount_;
    // The new record is the current one: its time, and its fields as it holds them (empty), not
    // those of the record current before, whose values a caller would otherwise read as this one's.
    currentTime_ = t;
    ReloadRecord();
    return true;
}

// ---- The record within its file ------------------------------------------------------------------------------

void TIniDataSet::listRecord(const AnsiString& text) {
    records_->Add(text);
    ++listedTimes_[text.str()];
}

void TIniDataSet::clearRecords() {
    records_->Clear();
    listedTimes_.clear();
}

int TIniDataSet::timesListed(const AnsiString& text) const {
    const auto it = listedTimes_.find(text.str());
    return it == listedTimes_.end() ? 0 : it->second;
}

int TIniDataSet::searchHeader(const AnsiString& target) {
    int lo = 0, hi = localRecordCount_ - 1;
    std::string t = target.str();
    if (headerKey(hi) == target) return hi;
    for (;;) {
        if (hi - lo <= 1) {
            if (headerKey(lo) == target) return lo;
            return headerKey(hi) == target ? hi : -1;
        }
        int mid = (lo + hi) / 2;
        AnsiString m = headerKey(mid);
        if (m.IsEmpty()) {
            reportDamagedFile();
            return -1;
        }
        if (t > m.str()) lo = mid;
        else if (t < m.str()) hi = mid;
        else return mid;
    }
}

bool TIniDataSet::DetectLocalRecordNumber() {
    localRecordCount_ = boundCount(ini_ ? ini_->ReadInteger(Header, "RecordCount", 0) : 0);
    localRecordNumber_ = -1;
    if (localRecordCount_ < 1 || recordNumber_ < 0 || recordNumber_ >= records_->Count()) return false;
    const AnsiString target = records_->Strings(recordNumber_);
    const AnsiString first = headerKey(0);
    int found = -1;
    if (first.IsEmpty()) {
        // The file's first key is missing (a damaged header): neither the arithmetic nor the search
        // can start from it, but the records the file still holds keep their sections, found below.
    } else if (rangeIsOn_) {
        // Only part of the file may be in the list: the header keys are searched.
        found = first == target ? 0 : searchHeader(target);
    } else {
        // The whole file was loaded in file order: the record lies as far from the file's first
        // record in the list as it does in the file.
        int k = records_->IndexOf(first);
        if (k >= 0) found = recordNumber_ - k;
    }
    // A time the list holds more than once (appended twice) may lie in more than one key of the file,
    // side by side or with others between them, and neither the search nor the arithmetic can tell by
    // the text which of them the record is: that is counted below.
    if (found >= 0 && (timesListed(target) > 1 || headerKey(found - 1) == target || headerKey(found + 1) == target))
        found = -1;
    // Accepted only where the header names the record's time: records appended to an earlier file
    // later, or two records of one time, do not sit where the arithmetic puts them.
    if (found < 0 || found >= localRecordCount_ || headerKey(found) != target) {
        // The n-th record of this time in the list is the n-th key of it in the header: the keys
        // the file holds are looked through once, however large its count.
        const HeaderKeys header = readHeader(*ini_);
        int before = 0;
        for (int i = 0; i < recordNumber_; ++i)
            if (records_->Strings(i) == target) ++before;
        found = -1;
        for (const auto& [number, time] : header.times) {
            if (time == target && before-- == 0) {
                found = number;
                break;
            }
        }
    }
    localRecordNumber_ = found;
    return found >= 0;
}
