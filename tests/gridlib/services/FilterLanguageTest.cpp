// The filter language: parsing under either decimal separator, the texts shown and built, and the
// dataset filter text evaluated by the dataset itself.
#include "gridlib/services/DBUtilsGx.h"

#include "data/DBClient.h"
#include "tests/gridlib/services/ServicesTestSupport.h"
#include "testlib/DataTestSupport.h"

#include <gtest/gtest.h>

namespace {

using gxtest::FakeGrid;

// A value as the tables write it: Null, N:1.5, S:abc, B:True, D:2008-06-10 07:00:00, [..,..].
std::string describe(const Variant& v) {
    // A Null test comes first so that an empty operand prints as "Null" whatever its type; a
    // single value that is not an array prints without brackets, which is why "In (a)" gives "In
    // S:a".
    if (v.IsNull()) return "Null";
    if (VarIsArray(v)) {
        std::string out = "[";
        // Walks dimension 1 from its low to its high bound and writes a comma before every element
        // but the first, with no blank, so two numbers give "[N:1,N:5]".
        for (int i = VarArrayLowBound(v, 1); i <= VarArrayHighBound(v, 1); ++i) {
            if (i > VarArrayLowBound(v, 1)) out += ",";
            out += describe(v.GetElement(i));
        }
        return out + "]";
    }
    // Dates get a fixed year-first text, so one expected string holds whatever the locale's date
    // form or decimal separator is.
    if ((VarType(v) & varTypeMask) == varDate)
        return "D:" + FormatDateTime("yyyy-mm-dd hh:nn:ss", VarToDateTime(v)).str();
    // Invariant settings print 1.5 as "N:1.5" under both ',' and '.', so a single expected text
    // serves each separator a case lists.
    if (VarIsFloat(v)) return "N:" + FloatToStr(v.AsDouble(), TFormatSettings::Invariant()).str();
    if ((VarType(v) & varTypeMask) == varBoolean) return "B:" + VarToStr(v).str();
    return "S:" + VarToStr(v).str();
}

// Indexed by the operator's numeric value, so the order must follow the operator enum; junctions
// index the same table and land on its "AND" and "OR" entries.
const char* const opNames[] = {"Non",  "=",     "<>",   ">",    "<",   ">=",  "<=", "~",
                               "!~",   "In",    "!In",  "Null", "!Null", "AND", "OR", "Value"};

std::string describe(const TSTFilterExpressionGx& e) {
    // The second part is written only when a junction is set, so "= 1 AND" still shows its empty
    // second half as "Non Null".
    std::string out = std::string(opNames[e.FirstOperator]) + " " + describe(e.FirstOperand);
    if (e.Junction != foNon)
        out += " " + std::string(opNames[e.Junction]) + " " + opNames[e.SecondOperator] + " " + describe(e.SecondOperand);
    return out;
}

// Keeps the rest of the Russian settings and swaps only the decimal separator, so the tests see
// '.' as the date separator (checked again at the end of the date test) and read day-first dates
// such as 10.06.2008.
TFormatSettings localeWith(char decimal) {
    TFormatSettings fs = TFormatSettings::Russian();
    fs.DecimalSeparator = decimal;
    return fs;
}

class FilterLanguageTest : public ::testing::Test {
protected:
    // Saves the global format settings that useDecimal overwrites, and TearDown puts them back, so
    // a separator set in one test does not reach the next.
    void SetUp() override { saved_ = FormatSettings(); }
    void TearDown() override { FormatSettings() = saved_; }
    // Changes the process-wide settings the parser and the text builders read, not a copy passed
    // to them.
    void useDecimal(char c) { FormatSettings() = localeWith(c); }

private:
    TFormatSettings saved_;
};

struct ParseCase {
    TSTOperandTypeGx type;
    // Each character runs the case once with that decimal separator; ",." runs it twice and must
    // give the same result both times.
    const char* decimals;  // the separators the case holds under
    const char* text;
    // Compared against describe() of the parsed expression, or against the exception's message
    // when parsing throws.
    const char* parsed;    // the record, or the exception's message
};

TEST_F(FilterLanguageTest, ParsesValuesListsOperatorsAndJunctions) {
    // The separator decides what a comma means: with ',' the text "1,5" is the number 1.5, with
    // '.' it is the list 1 and 5, and "> 1,5" is an error under '.' because a list cannot follow a
    // single-value operator.
    const ParseCase cases[] = {
        {botNumber, ",.", "", "Non Null"},
        {botNumber, ",.", " \t  ", "Non Null"},
        {botNumber, ",.", "5", "= N:5"},
        {botString, ",.", "5", "~ S:5"},
        {botString, ",.", "'5'", "~ S:5"},
        {botNumber, ",", "1,5", "= N:1.5"},
        {botNumber, ".", "1,5", "In [N:1,N:5]"},
        {botNumber, ".", "1.5", "= N:1.5"},
        {botNumber, ",.", "In (1,5)", "In [N:1,N:5]"},
        {botNumber, ",", "In (1,5 , 2)", "In [N:1,N:5,N:2]"},
        {botString, ",.", "In ('a', 'b')", "In [S:a,S: 'b']"},
        {botString, ",.", "In ('a','b')", "In [S:a,S:b]"},
        {botString, ",.", "a,b", "In [S:a,S:b]"},
        {botString, ",.", "In (a)", "In S:a"},
        {botString, ",.", "!In (a,b)", "!In [S:a,S:b]"},
        {botString, ",.", "not in (a)", "!In S:a"},
        {botNumber, ",.", "> 5 AND <= 10", "> N:5 AND <= N:10"},
        {botNumber, ",.", ">=5 & <>7", ">= N:5 AND <> N:7"},
        {botNumber, ",.", "< 0 | > 9", "< N:0 OR > N:9"},
        {botNumber, ",.", "= 1 OR In (2,3", "= N:1 OR In [N:2,N:3]"},
        {botNumber, ",.", "= 1 AND", "= N:1 AND Non Null"},
        {botString, ",.", "<>Null", "!Null Null"},
        {botString, ",.", "!= Null", "!Null Null"},
        {botString, ",.", "=null", "Null Null"},
        {botString, ",.", "!~ 'x%'", "!~ S:x%"},
        {botString, ",.", "Not Like x%", "!~ S:x%"},
        {botString, ",.", "~ x'or'1'='1", "~ S:x'or'1'='1"},
        {botString, ",.", "abc def", "~ S:abc def"},
        {botString, ",.", "= abc OR = 'd e'", "= S:abc OR = S:d e"},
        {botString, ",.", "= Жук", "= S:Жук"},
        {botDateTime, ",.", "> 10.06.2008 7:00:00", "> D:2008-06-10 07:00:00"},
        {botDateTime, ",.", ">= 01.01.2008 AND < 10.06.2008", ">= D:2008-01-01 00:00:00 AND < D:2008-06-10 00:00:00"},
        {botBoolean, ",.", "= True", "= B:True"},
        {botBoolean, ",.", "no", "= B:False"},
        {botBoolean, ",.", "In (True,0)", "In [B:True,B:False]"},
        // The grammar's errors: the text after trimming follows the message.
        {botString, ",.", "Null", "Лишнее выражение после оператора: Null"},
        {botNumber, ",.", "=", "Лишнее выражение после оператора: ="},
        {botNumber, ",.", "> Null", "Лишнее выражение перед Null: > Null"},
        {botNumber, ",.", "( 5", "Ошибка в выражении: ( 5"},
        {botNumber, ",.", "In 1", "Ожидается '(': In 1"},
        {botNumber, ",.", "In (1", "Ожидается ')': In (1"},
        {botNumber, ",.", "  In (1,2  ", "Ожидается ')': In (1,2"},
        {botNumber, ",.", "= 1 XOR = 2", "Неуместный AND или OR: = 1 XOR = 2"},
        {botString, ",.", "= 'a", "Нет закрывающей кавычки: = 'a"},
        {botString, ",.", "check in x", "Ожидается '(': check in x"},
        {botNumber, ",.", "= 1 AND (5", "Неверное выражение: = 1 AND (5"},
        {botNumber, ",.", "= 1 AND !5", "Неверное выражение: = 1 AND !5"},
        {botNumber, ",.", "AND 5", "Неуместный AND или OR: AND 5"},
        // A list where one value belongs, and a comma with no item after it.
        {botString, ",.", "= a,b", "Лишнее выражение после оператора: = a,b"},
        {botNumber, ".", "> 1,5", "Лишнее выражение после оператора: > 1,5"},
        {botNumber, ",", "> 1,5", "> N:1.5"},
        {botString, ",.", "= 1 OR <> a,b", "Лишнее выражение после оператора: = 1 OR <> a,b"},
        {botNumber, ".", "5,", "Ошибка в выражении: 5,"},
        {botString, ",.", "a,b,", "Ошибка в выражении: a,b,"},
        {botNumber, ",.", "In (7,", "Ожидается ')': In (7,"},
        {botNumber, ",.", "= 1 OR In (7,", "Ожидается ')': = 1 OR In (7,"},
        {botString, ",.", "In (a,)", "In [S:a,S:]"},
        // NOT before NOT names no operator, whatever follows the second.
        {botString, ",.", "not not like x", "Ошибка в выражении: not not like x"},
    };
    for (const ParseCase& c : cases) {
        for (const char* d = c.decimals; *d; ++d) {
            useDecimal(*d);
            SCOPED_TRACE(std::string(c.text) + " with '" + *d + "'");
            // A fresh expression for each run, so fields left by an earlier parse cannot make a
            // later one pass.
            TSTFilterExpressionGx e;
            e.OperandType = c.type;
            std::string got;
            // A throw is turned into its message, so error rows sit in the same table as the
            // parsed ones.
            try {
                ParseSTFilterExpressionGx(c.text, e);
                got = describe(e);
            } catch (const Exception& ex) {
                got = ex.Message().str();
            }
            EXPECT_EQ(got, c.parsed);
            // Checked after a throw as well, since e keeps whatever the parser left in it.
            EXPECT_EQ(e.OperandType, c.type) << "the parser never changes the operand type";
        }
    }
}

// A pasted run of NOT signs, before an operator or among the words of a value, is read without
// one nested read per sign: the thread's stack does not bound what a filter cell may hold.
TEST_F(FilterLanguageTest, ALongRunOfNotSignsIsAnErrorNotADeepRead) {
    // 200000 pairs of "! ", 400000 characters in all, far more NOT signs than a read nested once
    // per sign could take on a thread's stack.
    std::string run;
    for (int i = 0; i < 200000; ++i) run += "! ";
    // The run is placed before an operator, among the words of a value, and after a junction, so
    // each of these three places in the grammar is checked.
    for (const std::string& text : {run + "like x", "a " + run + "like x", "= 1 OR " + run}) {
        SCOPED_TRACE(text.substr(0, 12));
        TSTFilterExpressionGx e;
        e.OperandType = botString;
        // Only a thrown Exception is expected, matching the "not not like x" row, where NOT before
        // NOT is an error.
        EXPECT_THROW(ParseSTFilterExpressionGx(AnsiString(text), e), Exception);
    }
}

// A value holding a long run of blanks (a pasted text) is read in a time that grows with its
// length: each blank of the run looked past the whole run for an operator.
TEST_F(FilterLanguageTest, ALongRunOfBlanksInsideAValueIsReadOnce) {
    // One million blanks: a scan over the rest of the run for each blank would come to about
    // 5·10^11 steps, so finishing the test is itself the check.
    const std::string blanks(1000000, ' ');
    const struct {
        std::string text;
        TSTFilterOperatorGx first, second;
        std::string firstOperand, secondOperand;
    } cases[] = {
        {"a" + blanks + "b", foLike, foNon, "a" + blanks + "b", ""},
        {"= 1 OR a" + blanks + "b", foEqual, foLike, "1", "a" + blanks + "b"},
        {"a" + blanks + "AND b", foLike, foLike, "a", "b"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text.substr(0, 8));
        TSTFilterExpressionGx e;
        e.OperandType = botString;
        ParseSTFilterExpressionGx(AnsiString(k.text), e);
        EXPECT_EQ(e.FirstOperator, k.first);
        EXPECT_EQ(VarToStr(e.FirstOperand).str(), k.firstOperand);
        EXPECT_EQ(e.SecondOperator, k.second);
        EXPECT_EQ(VarToStr(e.SecondOperand).str(), k.secondOperand);
    }
    TSTFilterExpressionGx e;
    e.OperandType = botString;
    // Inside a list, an item holding the run stays one item, and the comma still splits it from
    // "c".
    ParseSTFilterExpressionGx(AnsiString("In (a" + blanks + "b,c)"), e);
    EXPECT_EQ(describe(e), "In [S:a" + blanks + "b,S:c]");
}

TEST_F(FilterLanguageTest, AValueThatIsNoNumberOrDateRaisesTheConversionError) {
    // The conversion's own exception type is expected here, not the parser's message, for a bad
    // number, date or boolean, whether alone or inside a list.
    for (auto [type, text] : {std::pair{botNumber, "abc"}, std::pair{botNumber, "In (1,x)"},
                              std::pair{botDateTime, "> 31.02.2008"}, std::pair{botBoolean, "= maybe"},
                              std::pair{botBoolean, "In (True,x)"}, std::pair{botBoolean, "~ 'Да'"}}) {
        SCOPED_TRACE(text);
        TSTFilterExpressionGx e;
        e.OperandType = type;
        EXPECT_THROW(ParseSTFilterExpressionGx(text, e), EConvertError);
    }
}

struct DisplayCase {
    TSTOperandTypeGx type;
    char decimal;
    const char* text;
    const char* shown;
};

// Numbers are shown in the locale, strings quoted, the Null operators with no blank ("=Null"),
// dates without their time, a dangling junction dropped, and an operand of type botNon as empty
// text.
TEST_F(FilterLanguageTest, DisplayTextRendersEachPartInTheLocale) {
    const DisplayCase cases[] = {
        {botNumber, ',', "> 5 AND <= 10", "> 5 AND <= 10"},
        {botNumber, ',', "1,5", "= 1,5"},
        {botNumber, '.', "1.5", "= 1.5"},
        {botNumber, ',', "In (1,5 , 2)", "In (1,5,2)"},
        {botString, ',', "abc", "~ 'abc'"},
        {botString, ',', "In ('a','b')", "In ('a','b')"},
        {botString, ',', "!In (a)", "!In ('a')"},
        {botString, ',', "= Null", "=Null"},
        {botString, ',', "<> null", "<>Null"},
        {botString, ',', "= a OR = b", "= 'a' OR = 'b'"},
        {botDateTime, ',', "> 10.06.2008 7:00:00", "> 10.06.2008"},
        {botNumber, ',', "= 1 AND", "= 1"},
        {botNon, ',', "5", ""},
    };
    for (const DisplayCase& c : cases) {
        useDecimal(c.decimal);
        SCOPED_TRACE(c.text);
        TSTFilterExpressionGx e;
        e.OperandType = c.type;
        ParseSTFilterExpressionGx(c.text, e);
        EXPECT_EQ(GetSTFilterExpressionDisplayText(e).str(), c.shown);
    }
    TSTFilterExpressionGx keys;
    keys.OperandType = botString;
    ParseSTFilterExpressionGx("a,b", keys);
    // With the second argument true, a list is shown without "In" and parentheses, and a one-value
    // list as its bare value ("a").
    EXPECT_EQ(GetSTFilterExpressionDisplayText(keys, true).str(), "'a','b'");
    ParseSTFilterExpressionGx("In (a)", keys);
    EXPECT_EQ(GetSTFilterExpressionDisplayText(keys, true).str(), "a");
}

struct PartCase {
    TSTFilterOperatorGx op;
    Variant value;
    std::string local;    // with Like supported
    std::string localEq;  // without it (empty: the same)
    std::string sql;
};

TEST_F(FilterLanguageTest, OnePartTextsForTheDatasetFilterAndForSQL) {
    // 7:00 on 10 June 2008, which the local text writes in the locale's form and the SQL text
    // writes year-first.
    const TDateTime stamp = EncodeDateTime(2008, 6, 10, 7, 0, 0, 0);
    for (char decimal : {',', '.'}) {
        useDecimal(decimal);
        const std::string d(1, decimal);
        // Built inside the loop because the local texts hold d, the separator of this pass; the
        // SQL texts use '.' under both.
        const PartCase cases[] = {
            {foGreaterThan, Variant(1.5), " [F] > 1" + d + "5", "", " F > 1.5"},
            {foLessOrEqual, Variant(-2.0), " [F] <= -2", "", " F <= -2"},
            {foEqual, Variant("ab"), " [F] = 'ab'", "", " F = 'ab'"},
            {foLike, Variant("ab%"), " [F] Like 'ab%'", " [F] = 'ab%'", " F LIKE 'ab%'"},
            {foNotLike, Variant("ab%"), " [F] Not Like 'ab%'", " [F] <> 'ab%'", " F NOT LIKE 'ab%'"},
            {foIn, VarArrayOf({Variant(1.0), Variant(2.5)}), " ([F] = 1 OR [F] = 2" + d + "5)", "", " F IN (1,2.5)"},
            {foNotIn, VarArrayOf({Variant("a"), Variant("b")}), " NOT ([F] = 'a' OR [F] = 'b')", "",
             " F NOT IN ('a','b')"},
            {foIn, Variant("a"), " ([F] = 'a')", "", " F IN ('a')"},
            {foNull, Null(), " [F] IS NULL", "", " F IS NULL"},
            {foNotNull, Null(), " [F] IS NOT NULL", "", " F IS NOT NULL"},
            // Quotes inside a value never end the literal; SQL doubles backslashes as well.
            {foLike, Variant("x'or'1'='1"), " [F] Like 'x''or''1''=''1'", " [F] = 'x''or''1''=''1'",
             " F LIKE 'x''or''1''=''1'"},
            {foEqual, Variant("a\\'b"), " [F] = 'a\\''b'", "", " F = 'a\\\\''b'"},
            // In a pattern the server escapes with a backslash: it is doubled for the pattern too.
            {foLike, Variant("a\\b%"), " [F] Like 'a\\b%'", " [F] = 'a\\b%'", " F LIKE 'a\\\\\\\\b%'"},
            {foNotLike, Variant("\\"), " [F] Not Like '\\'", " [F] <> '\\'", " F NOT LIKE '\\\\\\\\'"},
            {foGreaterThan, Variant::FromDateTime(stamp), " [F] > '10.06.2008 7:00:00'", "",
             " F > '2008-06-10 07:00:00'"},
        };
        for (const PartCase& c : cases) {
            SCOPED_TRACE(c.sql + " with '" + decimal + "'");
            // The last argument true lets the local text use Like; with false (the next call) Like
            // and Not Like become = and <>.
            EXPECT_EQ(GetOneExpressionAsLocalFilterString(c.op, c.value, "F", nullptr, {}, true).str(), c.local);
            EXPECT_EQ(GetOneExpressionAsLocalFilterString(c.op, c.value, "F", nullptr, {}, false).str(),
                      c.localEq.empty() ? c.local : c.localEq);
            EXPECT_EQ(GetOneExpressionAsSQLWhereString(c.op, c.value, "F", nullptr, {}, false).str(), c.sql);
        }
    }
}

TEST_F(FilterLanguageTest, DateValueProcAndDatabaseDateTexts) {
    useDecimal(',');
    const Variant stamp = Variant::FromDateTime(EncodeDateTime(2008, 6, 10, 7, 0, 0, 0));
    // With a proc given, both builders write the date as the proc returns it, here the form
    // DateValueToDataBaseSQLString builds for the server name "Oracle".
    TDateValueToSQLStringProcGx proc = [](TDataSet*, const Variant& v) {
        return DateValueToDataBaseSQLString("Oracle", v);
    };
    EXPECT_EQ(GetOneExpressionAsSQLWhereString(foLessThan, stamp, "F", nullptr, proc, false).str(),
              " F < TO_DATE('10.06.2008','dd.mm.yyyy')");
    EXPECT_EQ(GetOneExpressionAsLocalFilterString(foLessThan, stamp, "F", nullptr, proc, false).str(),
              " [F] < TO_DATE('10.06.2008','dd.mm.yyyy')");
    // "msaccess" gives a month-first date between '#' signs, built without changing the global
    // date separator, which the next line checks.
    EXPECT_EQ(DateValueToDataBaseSQLString("msaccess", stamp).str(), "#06/10/2008#");
    EXPECT_EQ(FormatSettings().DateSeparator, '.') << "the locale's separator stays";
    EXPECT_EQ(DateValueToDataBaseSQLString("MSSQL", stamp).str(), "'10.06.2008 7:00:00'");
    // An empty server name falls back to the same quoted locale date and time as "MSSQL".
    EXPECT_EQ(DateValueToDataBaseSQLString("", stamp).str(), "'10.06.2008 7:00:00'");
}

// ID, Name, Amount, Stamp; ten rows plus one whose name holds quotes.
void fillDataSet(TClientDataSet& ds) {
    // ID is required; Name is a 20-character string.
    ds.FieldDefs()->Add("ID", ftInteger, 0, true);
    ds.FieldDefs()->Add("Name", ftString, 20);
    ds.FieldDefs()->Add("Amount", ftFloat);
    ds.FieldDefs()->Add("Stamp", ftDateTime);
    ds.CreateDataSet();
    // Amount is i*1.5 except on rows 5 and 10 (i % 5 == 0), which hold Null; Stamp is 7:00 on the
    // i-th of June.
    for (int i = 1; i <= 10; ++i)
        ds.AppendRecord({Variant(i), Variant("Row " + std::to_string(i)), i % 5 == 0 ? Null() : Variant(i * 1.5),
                         Variant::FromDateTime(EncodeDateTime(2008, 6, i, 7, 0, 0, 0))});
    // Row 11 has a name full of quotes, an Amount below 1 (0.25) and no Stamp, so the quote, "< 1"
    // and "= Null" cases each reach it.
    ds.AppendRecord({Variant(11), Variant("x'or'1'='1"), Variant(0.25), Null()});
    ds.MergeChangeLog();
    ds.First();
}

TEST_F(FilterLanguageTest, GridConditionJoinsTheColumnsPieces) {
    useDecimal(',');
    TClientDataSet ds(nullptr);
    fillDataSet(ds);
    FakeGrid grid(&ds);
    // Only ID and Name hold filter text; the empty columns add nothing to the joined condition.
    grid.AddColumn("ID", "> 1 OR < 0");
    grid.AddColumn("Name", "Row%");
    grid.AddColumn("Amount", "");
    grid.AddColumn("Stamp", "");
    // The Origin is used only by the SQL text ("t.id"); the local text still tests [ID], and Name,
    // having no origin, is quoted with backticks in SQL.
    ds.FieldByName("ID")->SetOrigin("t.id");

    // A column whose filter has two parts is wrapped in parentheses, and the columns are joined by
    // AND.
    EXPECT_EQ(GetExpressionAsFilterString(&grid, GetOneExpressionAsLocalFilterString, {}, false, true).str(),
              "( [ID] > 1 OR [ID] < 0) AND  [Name] Like 'Row%'");
    EXPECT_EQ(GetExpressionAsFilterString(&grid, GetOneExpressionAsSQLWhereString, {}, true, false).str(),
              "( t.id > 1 OR t.id < 0) AND  `Name` LIKE 'Row%'");

    // A filter naming its own data field tests that field, by its name even where an Origin is set.
    FakeGrid byKey(&ds);
    // The third argument names the data field; its backtick is doubled inside the quotes, and the
    // dangling AND leaves a single part.
    byKey.AddColumn("ID", "= 3 AND", "Code`x");
    EXPECT_EQ(GetExpressionAsFilterString(&byKey, GetOneExpressionAsSQLWhereString, {}, true, false).str(),
              " `Code``x` = 3");

    // With the dataset closed, no text is built even though the columns still hold their filters.
    ds.Close();
    EXPECT_EQ(GetExpressionAsFilterString(&grid, GetOneExpressionAsLocalFilterString, {}, false, true).str(), "")
        << "a closed dataset gets no condition";
}

// A filter naming a column of a join ("t.id") writes each part of the name quoted; parts quoted
// already stay as they are; a name whose parts cannot be told apart is quoted whole.
TEST_F(FilterLanguageTest, AQualifiedDataFieldIsQuotedPartByPart) {
    TClientDataSet ds(nullptr);
    fillDataSet(ds);
    struct Case {
        const char* dataField;
        const char* sql;
    } cases[] = {
        {"t.id", "`t`.`id`"},
        {"`t`.`id`", "`t`.`id`"},
        {"t.`id`", "`t`.`id`"},
        {"db.t.id", "`db`.`t`.`id`"},
        {"`a.b`", "`a.b`"},
        {"t.`i``d`", "`t`.`i``d`"},
        {"Code`x", "`Code``x`"},
        {"t.", "`t.`"},
        {".id", "`.id`"},
        {"`t", "```t`"},
        {"`t`x", "```t``x`"},
    };
    for (const Case& c : cases) {
        // A new grid for each case, so columns from the previous case are not part of the
        // condition.
        FakeGrid grid(&ds);
        grid.AddColumn("ID", "= 3", c.dataField);
        EXPECT_EQ(GetExpressionAsFilterString(&grid, GetOneExpressionAsSQLWhereString, {}, true, false).str(),
                  std::string(" ") + c.sql + " = 3")
            << c.dataField;
    }
}

struct LocalCase {
    const char* field;
    const char* text;  // '#' stands for the locale's decimal separator
    const char* ids;
};

// The dataset filter text the features build is read by the dataset's own filter.
TEST_F(FilterLanguageTest, LocalFilterTextSelectsTheRowsThroughTheDataSetsFilter) {
    const LocalCase cases[] = {
        {"Amount", "> 12", "9"},
        {"Amount", "1#5", "1"},
        {"Amount", "In (3, 6)", "2,4"},
        {"Amount", "=Null", "5,10"},
        {"Amount", "<>Null", "1,2,3,4,6,7,8,9,11"},
        {"Amount", "< 1 OR >= 13#5", "9,11"},
        {"ID", "> 2 AND < 5", "3,4"},
        {"ID", "= 1 AND", "1"},
        {"ID", "!In (1,2,3,4,5,6,7,8)", "9,10,11"},
        {"Name", "~ 'Row 1%'", "1,10"},
        {"Name", "!~ 'Row%'", "11"},
        {"Name", "In ('Row 2','Row 3')", "2,3"},
        {"Name", "~ x'or'1'='1", "11"},
        {"Name", "~ x'or'", ""},
        {"Name", "<> 'Row 1'", "2,3,4,5,6,7,8,9,10,11"},
        {"Stamp", "> 08.06.2008", "8,9,10"},
        {"Stamp", ">= 02.06.2008 7:00:00 AND < 04.06.2008", "2,3"},
        {"Stamp", "= Null", "11"},
    };
    for (char decimal : {',', '.'}) {
        useDecimal(decimal);
        TClientDataSet ds(nullptr);
        fillDataSet(ds);
        // Registers features for TClientDataSet with LocalFilterUsesLike set, so the dataset
        // filter text uses Like for the ~ cases.
        gxtest::RegistryScope registry;
        auto features = [] {
            auto* f = new TSQLDatasetFeaturesGx();
            f->LocalFilterUsesLike = true;
            return static_cast<TDatasetFeaturesGx*>(f);
        };
        registry.Register(features, TClientDataSet::StaticClass());
        for (const LocalCase& c : cases) {
            std::string text = c.text;
            // Puts in the separator of this pass, so one table covers both locales.
            for (char& ch : text)
                if (ch == '#') ch = decimal;
            SCOPED_TRACE(std::string(c.field) + " " + text + " with '" + decimal + "'");
            FakeGrid grid(&ds);
            grid.local = true;
            grid.AddColumn("ID");
            grid.AddColumn(c.field, AnsiString(text));
            // Builds the local filter text from the grid's columns and hands it to the dataset's
            // own filter; ID then lists the rows that pass.
            GetDatasetFeaturesForDataSet(&ds)->ApplyFilter(&grid, &ds, true);
            EXPECT_TRUE(ds.Filtered());
            // On failure the filter text the dataset was given is printed next to the IDs.
            EXPECT_EQ(gxtest::Column(ds, "ID"), c.ids) << ds.Filter().str();
        }
    }
}

// A long list of values in a filter cell (a pasted column of codes) becomes as long a chain of ORs
// in the dataset filter text, which the dataset reads and evaluates without running out of stack.
TEST_F(FilterLanguageTest, ALongListFiltersTheDataSetWithoutRunningOutOfStack) {
    TClientDataSet ds(nullptr);
    fillDataSet(ds);
    std::string text = "Row 2";
    // 100002 values in all: "Row 2", then 100000 times "x", then "Row 5", which becomes an OR
    // chain of that length in the dataset filter.
    for (int i = 0; i < 100000; ++i) text += ",x";
    text += ",Row 5";
    gxtest::RegistryScope registry;
    registry.Register([] { return static_cast<TDatasetFeaturesGx*>(new TSQLDatasetFeaturesGx()); },
                      TClientDataSet::StaticClass());
    FakeGrid grid(&ds);
    grid.local = true;
    grid.AddColumn("ID");
    grid.AddColumn("Name", AnsiString(text));
    GetDatasetFeaturesForDataSet(&ds)->ApplyFilter(&grid, &ds, true);
    EXPECT_EQ(gxtest::Column(ds, "ID"), "2,5");
}

}  // namespace
