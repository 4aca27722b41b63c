// TIniDataSet: time-stamped records kept in INI files.
//
// Layout under RootDir (FileExt ".KVD" by default):
//   RootDir/2010_05_17.KVD/T14.KVD    with DayToDir a folder per day, with HourToFile a file per hour
//   [Header] RecordCount=2, R0=<time>, R1=<time>     the file's records by time (general float text)
//   [R0] Field1=..., Field2=...                       one section per record, a key per field
//
// The store keeps the record times of the whole store (or of a time range) in a list, in the order
// the folders were found and the records appended, moves through it record by record and reads and
// writes the fields of the current record through TIniField objects, one per FieldList name (the
// first name is the record-time field). Every write goes to the file at once. Field names and values
// come back as they were whatever they hold: one that cannot stand in the file as it is is kept
// encoded (rtl/IniText.h), any other as it is, so plain files of other programs read as before.
#pragma once

#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/IniFiles.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class TIniDataSet;

// One field of the current record.
class TIniField : public TComponent {
    PLANTMON_CLASS(TIniField, TComponent)
public:
    TIniField(TIniDataSet* dataSet, const AnsiString& name, const AnsiString& value);

    const AnsiString& FieldName() const { return name_; }
    // Takes the value of the current record (the record time for "RecordTime"); false without a
    // current file.
    bool Refresh();

    AnsiString AsString() const { return value_; }
    // Written to the current record's section; nothing happens without a current file.
    void SetAsString(const AnsiString& s);
    double AsFloat() const;
    void SetAsFloat(double v);
    int AsInteger() const;
    void SetAsInteger(int n);
    bool AsBool() const;
    void SetAsBool(bool b);
    TDateTime AsDateTime() const;
    // Changes the value in memory only.
    void SetAsDateTime(TDateTime t);

private:
    friend class TIniDataSet;
    TIniDataSet* dataSet_;
    AnsiString name_;
    AnsiString value_;
};

class TIniDataSet : public TComponent {
    PLANTMON_CLASS(TIniDataSet, TComponent)
public:
    static constexpr int MaxFields = 50;
    // The records a store counts, in its list and in a file: 2^30, more than a list of record times
    // can hold in memory. The counts keep within 0 and MaxRecords and the record numbers within -1
    // (no record) or 0 and MaxRecords - 1, however they are set or read from a file's header, so a
    // step past either end, or the middle of two numbers, is a number again.
    static constexpr int MaxRecords = 1 << 30;

    explicit TIniDataSet(TComponent* owner);
    ~TIniDataSet() override;

    // ---- Records ------------------------------------------------------------------------------------------
    bool Append(TDateTime t);
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    bool GotoRecordNumber(int n);
    bool SetRange(TDateTime min, TDateTime max);
    bool CancelRange();
    bool ReloadRecordList(const AnsiString& dir, bool top);
    bool ReloadRecord();
    bool Refresh() { return ReloadRecord(); }
    bool DetectLocalRecordNumber();
    // Removes nothing: whether the store is active.
    bool Delete() { return active_; }

    // ---- Fields ------------------------------------------------------------------------------------------
    TIniField* FieldByName(const AnsiString& name) const;
    bool SetFieldValByName(const AnsiString& name, const AnsiString& value);
    AnsiString GetFieldValByName(const AnsiString& name);

    // ---- Files and numbers ------------------------------------------------------------------------------------
    AnsiString FolderNameByTime(TDateTime t) const;
    AnsiString FileNameByTime(TDateTime t) const;
    // A number written with either decimal separator; 0 for an empty text or one that is no number.
    static double StringToDouble(const AnsiString& s);

    // ---- Properties ----------------------------------------------------------------------------------------
    AnsiString RootDir() const { return rootDir_; }
    void SetRootDir(const AnsiString& s) { rootDir_ = s; }
    AnsiString TableName() const { return tableName_; }
    void SetTableName(const AnsiString& s) { tableName_ = s; }
    AnsiString FileExt() const { return fileExt_; }
    void SetFileExt(const AnsiString& s) { fileExt_ = s; }
    bool DayToDir() const { return dayToDir_; }
    void SetDayToDir(bool b) { dayToDir_ = b; }
    bool HourToFile() const { return hourToFile_; }
    void SetHourToFile(bool b) { hourToFile_ = b; }
    bool AppendMode() const { return appendMode_; }
    void SetAppendMode(bool b) { appendMode_ = b; }
    // The field names; the first is the record-time field. Names past the 50th have no field.
    TStrings* FieldList() const { return fieldList_.get(); }
    void SetFieldList(TStrings* list);
    bool DinamicFieldList() const { return dinamicFieldList_; }
    void SetDinamicFieldList(bool b) { dinamicFieldList_ = b; }
    TDateTime RangeMin() const { return rangeMin_; }
    void SetRangeMin(TDateTime t) { rangeMin_ = t; }
    TDateTime RangeMax() const { return rangeMax_; }
    void SetRangeMax(TDateTime t) { rangeMax_ = t; }
    bool RangeIsOn() const { return rangeIsOn_; }
    void SetRangeIsOn(bool b) { rangeIsOn_ = b; }
    bool Active() const { return active_; }
    // While the store is read from a stream, only remembers the value: the store opens (making its
    // folders) once the whole read has succeeded.
    void SetActive(bool b);
    int RecordCount() const { return recordCount_; }
    void SetRecordCount(int n) { recordCount_ = boundCount(n); }
    int RecordNumber() const { return recordNumber_; }
    void SetRecordNumber(int n) { recordNumber_ = boundNumber(n, 0); }
    int LocalRecordCount() const { return localRecordCount_; }
    void SetLocalRecordCount(int n) { localRecordCount_ = boundCount(n); }
    int LocalRecordNumber() const { return localRecordNumber_; }
    void SetLocalRecordNumber(int n) { localRecordNumber_ = boundNumber(n, -1); }

    // Opens a store its stream left Active once the whole read has succeeded. An active store read
    // from a stream, or whose read failed, stands on the record its RecordNumber names (the first
    // when that names none) and shows it; its counts are its own again. A failed read forgets
    // Active: no folder of the stream's is made.
    void ReadSucceeded() override;
    void LoadFailed(bool afterLoaded) override;

private:
    friend class TIniField;
    // A count or a record number (from lowest on) taken to the bounds of MaxRecords.
    static int boundCount(int n) { return std::clamp(n, 0, MaxRecords); }
    static int boundNumber(int n, int lowest) { return std::clamp(n, lowest, MaxRecords - 1); }
    // The FieldList names that have a field: the first 50.
    int fieldCount() const;
    int fieldIndex(const AnsiString& name) const;
    // A field object for each name. A field whose name the list still holds is kept (a caller may hold
    // it), and only a new name gets a new field. fresh: every field without a value; otherwise a kept
    // field keeps its value and a new one takes the current record's.
    void makeFields(bool fresh);
    // The field takes the current record's value; false when that could not be read.
    static bool refreshField(TIniField& field) noexcept;
    // After a read: the current record made the one numbered n (the first when n names none).
    void standOn(int n);
    // Makes the file the current one (kept when it already is).
    void useFile(const AnsiString& fileName);
    AnsiString headerKey(int n) { return ini_->ReadString("Header", "R" + IntToStr(n), ""); }
    // A file's header: the times of the record keys that "RecordCount" names.
    struct HeaderKeys {
        bool damaged = false;  // the count is negative or names records beyond the last key
        std::map<int, AnsiString> times;
    };
    static HeaderKeys readHeader(TCustomIniFile& file);
    // Whether a file found in a store folder belongs to this table.
    bool isTableFile(const AnsiString& name) const;
    void loadFile(const AnsiString& fileName);
    // The first day of a day folder's name ("2010_05_17.KVD"); false when it holds no valid date.
    static bool folderDay(const AnsiString& name, TDateTime& day);
    // The section of the record in its file by a binary search of the header keys (time range on).
    int searchHeader(const AnsiString& target);
    // The record list: a record's time added, the list emptied, and how many records hold a time.
    void listRecord(const AnsiString& text);
    void clearRecords();
    int timesListed(const AnsiString& text) const;

    AnsiString rootDir_, tableName_, fileExt_ = ".KVD";
    bool dayToDir_ = true, hourToFile_ = true, appendMode_ = true;
    std::unique_ptr<TStringList> fieldList_;
    bool dinamicFieldList_ = false;
    TDateTime rangeMin_ = 0, rangeMax_ = 0;
    bool rangeIsOn_ = false;
    bool active_ = false;
    TStreamedTrigger streamedActive_;
    int recordCount_ = 0, recordNumber_ = 0, localRecordCount_ = 0, localRecordNumber_ = 0;

    std::unique_ptr<TStringList> records_;
    // How many records of the list hold each time text.
    std::unordered_map<std::string, int> listedTimes_;
    TDateTime currentTime_ = 0;
    AnsiString section_;
    // The current record stands in the current file's header (section_ is its section). A record its
    // file does not list (one loaded from a file that is not the file of its time) has no section to
    // read or write: its fields read empty and take no values.
    bool inFile_ = false;
    std::unique_ptr<TIniFile> ini_;
    std::array<std::unique_ptr<TIniField>, MaxFields> fields_;
};
