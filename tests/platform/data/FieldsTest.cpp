// Field kinds: typed access, texts and formats, checks, field events, calculated and lookup
// fields, field lists.
#include "testlib/DataTestSupport.h"

#include <gtest/gtest.h>

using namespace datatest;

namespace {

// Each test defines its own columns on a fresh client dataset. The expected texts below, with a
// comma as the decimal separator and dots in dates, rely on the locale member.
class FieldsTest : public ::testing::Test {
protected:
    RussianLocale locale;
    TComponent owner{nullptr};
    // The dataset is created with owner as its owner, as are the persistent fields and the lookup
    // dataset made in the tests. The fixture has no delete of its own.
    TClientDataSet* ds = new TClientDataSet(&owner);

    // One column of every kind; one empty record in edit state.
    void MakeAllKinds() {
        // The fourteen definitions get FieldNo 1 to 14 in this order, so "I", the second, has
        // FieldNo 2.
        auto* d = ds->FieldDefs();
        d->Add("S", ftString, 5);
        d->Add("I", ftInteger);
        d->Add("SI", ftSmallint);
        d->Add("L", ftLargeint);
        d->Add("F", ftFloat);
        d->Add("C", ftCurrency);
        d->Add("B", ftBCD)->SetSize(2);
        d->Add("Bool", ftBoolean);
        d->Add("D", ftDate);
        d->Add("T", ftTime);
        d->Add("DT", ftDateTime);
        d->Add("TS", ftTimeStamp);
        d->Add("M", ftMemo);
        d->Add("Blob", ftBlob);
        ds->CreateDataSet();
        // Append leaves the dataset in insert state with every field Null. That gives the Null
        // checks their empty record and lets the set calls write without a separate Edit.
        ds->Append();
    }
    // Short accessor, so the case tables can name columns by their definition names.
    TField* f(const char* name) { return ds->FieldByName(name); }
};

// No persistent fields are declared, so CreateDataSet makes default fields. The table pins the
// class, alignment and display width chosen for each column kind.
TEST_F(FieldsTest, DefaultFieldClassesAndProperties) {
    MakeAllKinds();
    struct Case {
        const char* name;
        const char* cls;
        TAlignment align;
        // For the string column the expected width is its size, 5. For numbers it is wide enough
        // for the type's longest text, e.g. 6 for a small integer such as -32768.
        int width;
    } cases[] = {
        {"S", "TStringField", taLeftJustify, 5},     {"I", "TIntegerField", taRightJustify, 11},
        {"SI", "TSmallintField", taRightJustify, 6}, {"L", "TLargeintField", taRightJustify, 15},
        {"F", "TFloatField", taRightJustify, 10},    {"C", "TCurrencyField", taRightJustify, 10},
        {"B", "TBCDField", taRightJustify, 10},      {"Bool", "TBooleanField", taLeftJustify, 5},
        {"D", "TDateField", taLeftJustify, 10},      {"T", "TTimeField", taLeftJustify, 7},
        {"DT", "TDateTimeField", taLeftJustify, 18}, {"TS", "TSQLTimeStampField", taLeftJustify, 18},
        {"M", "TMemoField", taLeftJustify, 10},      {"Blob", "TBlobField", taLeftJustify, 10},
    };
    for (const auto& c : cases) {
        TField* fld = f(c.name);
        EXPECT_EQ(fld->ClassName(), c.cls) << c.name;
        EXPECT_EQ(fld->Alignment(), c.align) << c.name;
        EXPECT_EQ(fld->DisplayWidth(), c.width) << c.name;
        EXPECT_TRUE(fld->IsNull()) << c.name;
        // With no label set, DisplayLabel falls back to the field name.
        EXPECT_EQ(fld->DisplayLabel(), c.name);
    }
    // The timestamp field is a kind of date-time field and the currency field a numeric one,
    // although their class names differ.
    EXPECT_TRUE(f("TS")->InheritsFrom("TDateTimeField"));
    EXPECT_TRUE(f("C")->InheritsFrom("TNumericField"));
    EXPECT_TRUE(ds->DefaultFields());
    // FieldNo counts definitions from 1, while Index counts positions in Fields from 0.
    EXPECT_EQ(f("I")->FieldNo(), 2);
    EXPECT_EQ(f("I")->Index(), 1);
}

// On the empty record every numeric kind reads as zero through the typed getters, as an empty text
// through AsString and DisplayText, and as a Null variant through Value.
TEST_F(FieldsTest, NullReadsAsZeroAndEmpty) {
    MakeAllKinds();
    for (const char* name : {"I", "SI", "L", "F", "C", "B"}) {
        EXPECT_EQ(f(name)->AsInteger(), 0) << name;
        EXPECT_EQ(f(name)->AsFloat(), 0.0) << name;
        EXPECT_EQ(f(name)->AsString(), "") << name;
        EXPECT_EQ(f(name)->DisplayText(), "") << name;
        EXPECT_TRUE(VarIsNull(f(name)->Value())) << name;
    }
    // A Null date-time reads as 0.0 and a Null boolean as false, so typed reads of an empty record
    // do not throw.
    EXPECT_EQ(f("DT")->AsDateTime(), 0.0);
    EXPECT_FALSE(f("Bool")->AsBoolean());
    EXPECT_EQ(f("S")->AsString(), "");
}

// The three texts differ. AsString is the plain conversion, Text the edit text and DisplayText the
// shown text. For currency, DisplayText adds two decimals, grouping and the currency sign, and for
// a memo both Text and DisplayText show a placeholder.
TEST_F(FieldsTest, TextsAndFormats) {
    MakeAllKinds();
    TDateTime when = EncodeDateTime(2010, 3, 15, 7, 0, 5, 0);
    f("I")->SetAsInteger(1234567);
    f("F")->SetAsFloat(1234.5);
    f("C")->SetAsFloat(1234.5);
    f("B")->SetAsString("12,345");
    f("Bool")->SetAsBoolean(true);
    f("D")->SetAsDateTime(when);
    // The same instant goes to the date, time and date-time fields, and each keeps only its own
    // part: T shows 7:00:05 and D shows 15.03.2010.
    f("T")->SetAsDateTime(when);
    f("DT")->SetAsDateTime(when);
    f("M")->SetAsString("text");
    struct Case {
        const char* name;
        const char* asString;
        const char* text;
        const char* display;
    } cases[] = {
        {"I", "1234567", "1234567", "1234567"},
        {"F", "1234,5", "1234,5", "1234,5"},
        {"C", "1234,5", "1234,50", "1\xC2\xA0" "234,50 р."},
        {"B", "12,345", "12,345", "12,345"},
        {"Bool", "True", "True", "True"},
        {"D", "15.03.2010", "15.03.2010", "15.03.2010"},
        {"T", "7:00:05", "7:00:05", "7:00:05"},
        {"M", "text", "(MEMO)", "(MEMO)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f(c.name)->AsString(), c.asString) << c.name;
        EXPECT_EQ(f(c.name)->Text(), c.text) << c.name;
        EXPECT_EQ(f(c.name)->DisplayText(), c.display) << c.name;
    }
    EXPECT_DOUBLE_EQ(f("D")->AsDateTime(), EncodeDate(2010, 3, 15));  // a date keeps no time
    EXPECT_DOUBLE_EQ(f("T")->AsDateTime(), EncodeTime(7, 0, 5, 0));
    // The raw currency value is the value times 10000, so the BCD text 12,345 gives 123450.
    EXPECT_EQ(f("B")->AsCurrency().Raw(), 123450);

    auto* num = static_cast<TFloatField*>(f("F"));
    num->SetDisplayFormat("0.00");
    // The display format "0.00" pads 1234,5 to two decimals and still uses the locale's comma.
    EXPECT_EQ(num->DisplayText(), "1234,50");
    EXPECT_EQ(num->Text(), "1234,50");  // no edit format: the display format
    num->SetEditFormat("0.000");
    // Once an edit format is set, Text follows it while DisplayText keeps the display format.
    EXPECT_EQ(num->Text(), "1234,500");
    EXPECT_EQ(num->DisplayText(), "1234,50");
    auto* dt = static_cast<TDateTimeField*>(f("DT"));
    dt->SetDisplayFormat("dd.mm.yyyy hh:nn");
    EXPECT_EQ(dt->DisplayText(), "15.03.2010 07:00");
    // The display format leaves Text alone: it stays the standard date-time text of the locale for
    // the same value.
    EXPECT_EQ(dt->Text(), DateTimeToStr(when));
    auto* b = static_cast<TBooleanField*>(f("Bool"));
    // Display values are given as "true text;false text". SetText accepts "не" for the false text
    // "Нет", though it is shorter and in lower case, while "может" matches neither and throws.
    b->SetDisplayValues("Да;Нет");
    EXPECT_EQ(b->DisplayText(), "Да");
    b->SetText("не");
    EXPECT_FALSE(b->AsBoolean());
    EXPECT_THROW(b->SetText("может"), EDatabaseError);
}

// SetText converts by the field's type. Blanks around a number are dropped, a date-time is read in
// the locale's form or as year-month-day, and an empty text clears the field. Text that cannot be
// parsed throws EConvertError rather than EDatabaseError.
TEST_F(FieldsTest, SetTextParsesByType) {
    MakeAllKinds();
    f("I")->SetText(" 42 ");
    EXPECT_EQ(f("I")->AsInteger(), 42);
    f("F")->SetText("2,25");
    EXPECT_DOUBLE_EQ(f("F")->AsFloat(), 2.25);
    f("DT")->SetText("15.03.2010 19:00:00");
    EXPECT_DOUBLE_EQ(f("DT")->AsDateTime(), EncodeDateTime(2010, 3, 15, 19, 0, 0, 0));
    f("DT")->SetText("2010-03-16 06:59:59");
    EXPECT_DOUBLE_EQ(f("DT")->AsDateTime(), EncodeDateTime(2010, 3, 16, 6, 59, 59, 0));
    f("I")->SetText("");
    EXPECT_TRUE(f("I")->IsNull());
    EXPECT_THROW(f("I")->SetText("12a"), EConvertError);
    EXPECT_THROW(f("DT")->SetText("yesterday"), EConvertError);
    // 40000 is above 32767, so the field's own range refuses it with EDatabaseError, unlike the
    // EConvertError thrown for bad text.
    EXPECT_THROW(f("SI")->SetAsInteger(40000), EDatabaseError);  // beyond a small integer
    // Text longer than the column is cut to its size in characters, not bytes.
    f("S")->SetAsString("Привет мир");
    // Of the ten characters of "Привет мир", the first five remain.
    EXPECT_EQ(f("S")->AsString(), "Приве");
    // An empty text is no value.
    f("S")->SetAsString("");
    EXPECT_TRUE(f("S")->IsNull());
    // Cross-kind access.
    f("S")->SetAsString("17");
    // A string field converts to integer on read, so "x" fails only when it is read, with
    // EConvertError.
    EXPECT_EQ(f("S")->AsInteger(), 17);
    f("S")->SetAsString("x");
    EXPECT_THROW(f("S")->AsInteger(), EConvertError);
    // The boolean field refuses a date-time write with EDatabaseError rather than converting it.
    EXPECT_THROW(f("Bool")->SetAsDateTime(1), EDatabaseError);
    // The integer field converts a variant holding the text "5". Assigning Null through SetValue
    // clears the field.
    f("I")->SetAsVariant(Variant("5"));
    EXPECT_EQ(f("I")->AsInteger(), 5);
    f("I")->SetValue(Null());
    EXPECT_TRUE(f("I")->IsNull());
    // The memo keeps an embedded zero byte: the three-byte std::string goes in whole, and the
    // length read back is 3, not 1.
    f("M")->SetAsString(std::string("a\0b", 3));
    EXPECT_EQ(f("M")->AsString().Length(), 3);
}

// A mask has up to three parts split by semicolons: the pattern, a flag for whether literals
// belong to the stored text (0 no, 1 yes), and the character shown for empty positions. The mask
// shapes only DisplayText.
TEST_F(FieldsTest, EditMaskShapesTheDisplayedText) {
    ds->FieldDefs()->Add("S", ftString, 30);
    ds->CreateDataSet();
    ds->Append();
    // With "(999)000-0000;0;*", the seven digits fill 123, 456 and 7 from the left and '*' marks
    // the three positions left empty. '>' and '<' switch the letters after them to upper or lower
    // case, "<>" turns the switching off so B stays as typed, and "\\;" puts a literal semicolon
    // in the shown text.
    struct Case {
        const char* mask;
        const char* value;
        const char* shown;
    } cases[] = {
        {"00/00;0;_", "1503", "15.03"},           // literals inserted, the date separator of the locale
        {"00/00;1;_", "15.03", "15.03"},          // literals already in the text
        {"(999)000-0000;0;*", "1234567", "(123)456-7***"},
        {">LL<ll;0", "abCD", "ABcd"},
        {">L<>l\\;L;0;_", "aBc", "AB;c"},
        {"", "as is", "as is"},
    };
    // One field is reused for every mask, and each case sets the mask before the value.
    TField* s = f("S");
    for (const auto& c : cases) {
        s->SetEditMask(c.mask);
        s->SetAsString(c.value);
        EXPECT_EQ(s->DisplayText(), c.shown) << c.mask;
        EXPECT_EQ(s->Text(), c.value) << c.mask;  // the edit text is the stored text
    }
}

// Which characters are valid follows the field type and the locale. An integer field takes digits
// and signs only. A float field adds the comma separator and the exponent letters but not the dot.
// A string field takes any character, so its invalid list is empty.
TEST_F(FieldsTest, ValidCharacters) {
    MakeAllKinds();
    struct Case {
        const char* name;
        const char* valid;
        const char* invalid;
    } cases[] = {
        {"I", "0123456789+-", "a,.E "},
        {"F", "0123456789+-,Ee", "a. "},
        {"S", "a,.Z -", ""},
    };
    for (const auto& c : cases) {
        for (const char* p = c.valid; *p; ++p) EXPECT_TRUE(f(c.name)->IsValidChar(*p)) << c.name << " " << *p;
        for (const char* p = c.invalid; *p; ++p) EXPECT_FALSE(f(c.name)->IsValidChar(*p)) << c.name << " " << *p;
    }
}

// The persistent fields are attached before CreateDataSet, so the dataset uses them instead of
// defaults. They carry the checks tested here: required, a range and read-only.
TEST_F(FieldsTest, ChecksOnWriteAndPost) {
    ds->SetName("Setup");
    auto* name = new TStringField(&owner);
    name->SetFieldName("ConstName");
    name->SetRequired(true);
    name->SetDisplayLabel("Имя");
    name->SetDataSet(ds);
    auto* val = new TFloatField(&owner);
    val->SetFieldName("ConstVal");
    val->SetMinValue(-10);
    val->SetMaxValue(10);
    val->SetDataSet(ds);
    auto* comment = new TStringField(&owner);
    comment->SetFieldName("Comment");
    comment->SetSize(251);
    comment->SetReadOnly(true);
    comment->SetDataSet(ds);
    ds->CreateDataSet();
    EXPECT_FALSE(ds->DefaultFields());

    EXPECT_THROW(val->SetAsFloat(1), EDatabaseError);  // browse state
    ds->Append();
    try {
        // 11 lies outside -10..10. The message gives the value, the field name and both limits,
        // and the field stays Null.
        val->SetAsFloat(11);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "11 — недопустимое значение поля 'ConstVal'. Допустимый диапазон: от -10 до 10");
    }
    EXPECT_TRUE(val->IsNull());
    // A read-only field refuses the write even in insert state.
    EXPECT_THROW(comment->SetAsString("x"), EDatabaseError);

    // OnValidate sees the new value and may refuse it; the old value stays.
    val->SetAsFloat(5);
    // The handler runs after the new value is in the field, so it can read it through AsFloat;
    // throwing undoes the write.
    val->OnValidate = [](TField* f) {
        if (f->AsFloat() < 0) throw EDatabaseError("negative");
    };
    EXPECT_THROW(val->SetAsFloat(-1), EDatabaseError);
    EXPECT_DOUBLE_EQ(val->AsFloat(), 5);

    // A required field without a value: the post fails, names the field and asks for the focus.
    std::vector<std::string> log;
    // The data source and the recording link log the calls the dataset makes toward its controls.
    // Clearing the log drops what attaching the link wrote.
    TDataSource src(&owner);
    src.SetDataSet(ds);
    RecordingLink link(log);
    link.focusable = name;
    link.SetDataSource(&src);
    log.clear();
    try {
        // Post checks the required fields. The message uses the dataset name and the DisplayLabel
        // "Имя" instead of the field name.
        ds->Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Setup: Поле 'Имя' должно быть заполнено");
    }
    // The failed post keeps the record in insert state, so it can be completed and posted again.
    EXPECT_EQ(ds->State(), dsInsert);
    // The dataset asks the controls to focus the field that lacks a value, and the log entry names
    // it by field name.
    EXPECT_NE(std::find(log.begin(), log.end(), "FocusControl(ConstName)"), log.end());
    name->SetAsString("K1");
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 1);

    // OnGetText / OnSetText replace the texts.
    val->OnGetText = [](TField* f, AnsiString& t, bool display) { t = (display ? "D:" : "E:") + f->AsString(); };
    // OnSetText takes over SetText and does no number parsing: "abc" becomes its length, 3.
    val->OnSetText = [](TField* f, const AnsiString& t) { f->SetAsFloat(t.Length()); };
    EXPECT_EQ(val->DisplayText(), "D:5");
    EXPECT_EQ(val->Text(), "E:5");
    ds->Edit();
    val->SetText("abc");
    EXPECT_DOUBLE_EQ(val->AsFloat(), 3);
    // Cancel drops the 3, and the posted 5 remains.
    ds->Cancel();

    // Persistent fields restrict the columns and must exist.
    ds->Close();
    auto* missing = new TIntegerField(&owner);
    missing->SetFieldName("Nowhere");
    missing->SetDataSet(ds);
    EXPECT_THROW(ds->CreateDataSet(), EDatabaseError);  // the columns stay; this field has none
    delete missing;
    // The definitions are rebuilt so every persistent field has a column of its name, but
    // ConstVal's column type does not match its float field.
    ds->FieldDefs()->Clear();
    ds->FieldDefs()->Add("ConstName", ftString, 20);
    ds->FieldDefs()->Add("ConstVal", ftDateTime);  // a float field over a date column
    ds->FieldDefs()->Add("Comment", ftString, 251);
    EXPECT_THROW(ds->CreateDataSet(), EDatabaseError);
    // A refused CreateDataSet leaves the dataset closed.
    EXPECT_FALSE(ds->Active());
}

// The calculated field gets its value from OnCalcFields. The lookup field matches its KeyFields
// here against LookupKeyFields in names and reads LookupResultField from the matching row.
TEST_F(FieldsTest, CalculatedAndLookupFields) {
    // The lookup side: signal codes and their names.
    auto* names = new TClientDataSet(&owner);
    names->FieldDefs()->Add("Code", ftInteger);
    names->FieldDefs()->Add("Title", ftString, 20);
    names->CreateDataSet();
    names->AppendRecord({Variant(1), Variant("Вода")});
    names->AppendRecord({Variant(2), Variant("Порода")});

    auto* code = new TIntegerField(&owner);
    code->SetFieldName("Code");
    code->SetDataSet(ds);
    auto* amount = new TFloatField(&owner);
    amount->SetFieldName("Amount");
    amount->SetDataSet(ds);
    auto* twice = new TFloatField(&owner);
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(ds);
    auto* title = new TStringField(&owner);
    title->SetFieldName("Title");
    title->SetFieldKind(fkLookup);
    title->SetKeyFields("Code");
    title->SetLookupDataSet(names);
    title->SetLookupKeyFields("Code");
    title->SetLookupResultField("Title");
    title->SetDataSet(ds);
    int calcRuns = 0;
    TDataSetState stateInCalc = dsInactive;
    // The handler counts its runs and records the dataset state it sees. Twice stays Null when
    // Amount is Null, as in the third row.
    ds->OnCalcFields = [&](TDataSet* d) {
        ++calcRuns;
        stateInCalc = d->State();
        if (!d->FieldByName("Amount")->IsNull()) d->FieldByName("Twice")->SetAsFloat(d->FieldByName("Amount")->AsFloat() * 2);
    };
    ds->CreateDataSet();
    // AppendRecord fills the data fields Code and Amount in order; the calculated and lookup
    // fields take no values.
    ds->AppendRecord({Variant(1), Variant(1.5)});
    ds->AppendRecord({Variant(2), Variant(4.0)});
    ds->AppendRecord({Variant(3), Null()});

    ds->First();
    // Moving to the first row ran OnCalcFields, giving 1.5 * 2 = 3. Inside the handler the state
    // was dsCalcFields, and afterwards it is dsBrowse again.
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 3.0);
    EXPECT_EQ(stateInCalc, dsCalcFields);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(title->AsString(), "Вода");
    // Outside OnCalcFields the calculated field cannot be modified.
    EXPECT_FALSE(twice->CanModify());
    EXPECT_THROW(twice->SetAsFloat(1), EDatabaseError);  // only in OnCalcFields
    ds->Next();
    EXPECT_EQ(title->AsString(), "Порода");
    ds->Next();
    // Code 3 has no row in names, so the lookup gives Null. Amount is Null there as well, so Twice
    // stays Null.
    EXPECT_TRUE(title->IsNull());  // no such code
    EXPECT_TRUE(twice->IsNull());

    // Calculated values follow an edit at once.
    ds->First();
    ds->Edit();
    // Writing Amount in edit state recalculates at once, before any post: 10 * 2 = 20.
    amount->SetAsFloat(10);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 20.0);
    // Setting a lookup field looks its key up and sets the key field.
    title->SetAsString("Порода");
    EXPECT_EQ(code->AsInteger(), 2);
    ds->Post();
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 20.0);
    EXPECT_EQ(title->AsString(), "Порода");

    // Other rows read through a link compute their own values, once.
    TDataSource src(&owner);
    src.SetDataSet(ds);
    std::vector<std::string> log;
    RecordingLink link(log);
    link.SetDataSource(&src);
    // With three buffers all three rows sit in the link. The first pass reads each row, and the
    // second only revisits them.
    link.SetBufferCount(3);
    ds->First();
    int runs = calcRuns;
    std::vector<double> seen;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < link.RecordCount(); ++i) {
            link.SetActiveRecord(i);
            if (pass == 0) seen.push_back(twice->IsNull() ? -1 : twice->AsFloat());
        }
    link.SetActiveRecord(0);
    // Row 1 now has Amount 10, giving 20. Row 2 has 4.0, giving 8. Row 3 has none and is recorded
    // as -1.
    EXPECT_EQ(seen, (std::vector<double>{20, 8, -1}));
    // Two passes over three buffered rows add at most three OnCalcFields runs, so revisiting a row
    // does not recompute it.
    EXPECT_LE(calcRuns - runs, 3);

    // A calculated field can be filtered on and searched for.
    ds->SetFilter("Twice > 10");
    ds->SetFiltered(true);
    EXPECT_EQ(ds->RecordCount(), 1);
    ds->SetFiltered(false);
    // Locate on the calculated value 8 lands on row 2, whose Code is 2.
    EXPECT_TRUE(ds->Locate("Twice", Variant(8.0)));
    EXPECT_EQ(code->AsInteger(), 2);
}

// FillRows gives ID, Name and Amount columns, with names of the form "Row n", as the checks below
// read.
TEST_F(FieldsTest, FieldListsAndValues) {
    FillRows(*ds, 3);
    ds->SetName("Kalibr");
    std::vector<TField*> list;
    // The names are split on ';' with surrounding blanks dropped, and the list keeps the given
    // order, not the column order.
    ds->GetFieldList(list, "Name; ID");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->FieldName(), "Name");
    EXPECT_EQ(list[1]->FieldName(), "ID");
    try {
        // One unknown name fails the whole call, and the message begins with the dataset name.
        ds->GetFieldList(list, "ID;Nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Kalibr: Поле 'Nope' не найдено");
    }
    // FindField matches names ignoring case and returns nullptr instead of throwing.
    EXPECT_EQ(ds->FindField("nope"), nullptr);
    EXPECT_EQ(ds->FindField("name"), ds->FieldByName("Name"));

    TStringList names;
    ds->GetFieldNames(&names);
    EXPECT_EQ(names.CommaText(), "ID,Name,Amount");

    // Several names give a variant array in the listed order; a single name gives the plain value.
    Variant v = ds->FieldValues("ID;Name");
    ASSERT_TRUE(VarIsArray(v));
    EXPECT_EQ(v.GetElement(0).AsInteger(), 1);
    EXPECT_EQ(v.GetElement(1).AsString(), "Row 1");
    EXPECT_EQ(ds->FieldValues("Name").AsString(), "Row 1");

    ds->Edit();
    ds->SetFieldValues("Name;Amount", VarArrayOf({Variant("X"), Variant(9.5)}));
    EXPECT_EQ(ds->FieldByName("Name")->AsString(), "X");
    EXPECT_DOUBLE_EQ(ds->FieldByName("Amount")->AsFloat(), 9.5);
    // A Null assigned to several fields clears each of them. Any other non-array value throws,
    // since it cannot be spread over two fields.
    ds->SetFieldValues("Name;Amount", Null());
    EXPECT_TRUE(ds->FieldByName("Name")->IsNull());
    EXPECT_TRUE(ds->FieldByName("Amount")->IsNull());
    EXPECT_THROW(ds->SetFieldValues("Name;Amount", Variant(1)), EDatabaseError);
    ds->Cancel();

    // ExtractFieldName reads from the 1-based pos up to the next ';', trims blanks and moves pos
    // past the separator. " a ;b;;c" yields "a", "b", an empty name between the two semicolons,
    // then "c", after which pos passes the length and the loop stops.
    int pos = 1;
    AnsiString text = " a ;b;;c";
    std::vector<std::string> parts;
    while (pos <= text.Length()) parts.push_back(ExtractFieldName(text, pos).str());
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "", "c"}));
}

// Each field property change reaches the data links as one notification.
TEST_F(FieldsTest, FieldPropertyChangesTellTheControls) {
    FillRows(*ds, 2);
    TDataSource src(&owner);
    src.SetDataSet(ds);
    std::vector<std::string> log;
    RecordingLink link(log);
    link.SetDataSource(&src);
    // Clearing drops the entries written while the link was attached, so only the four changes
    // below are counted.
    log.clear();
    TField* name = ds->FieldByName("Name");
    name->SetDisplayLabel("Название");
    name->SetVisible(false);
    name->SetAlignment(taCenter);
    name->SetIndex(0);
    // The label, visibility and index changes give LayoutChanged, while the alignment change gives
    // DataSetChanged.
    EXPECT_EQ(log, (std::vector<std::string>{"LayoutChanged", "LayoutChanged", "DataSetChanged", "LayoutChanged"}));
    // SetIndex(0) moves Name to the front of Fields.
    EXPECT_EQ(ds->Fields()->Fields(0), name);
    // Once a label is set, DisplayName returns it.
    EXPECT_EQ(name->DisplayName(), "Название");
}

}  // namespace
