// The checks of the flotation controller's records and the statements built from them, with no
// database and no controller: what passes, what is refused for good, and what reaches SQL.
#include "links/PufRecords.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The list every check here runs against. RecMoment is the only moment column and the only one
// whose third field is false. That is why RecMoment=NULL is refused below while PLF=NULL and
// Note=NULL pass.
std::vector<TPufColumn> Columns() {
    return {{"RecMoment", TPufColumn::Moment, false},
            {"PLF", TPufColumn::Number, true},
            {"F1AS", TPufColumn::Number, true},
            {"Note", TPufColumn::Text, true}};
}

// Names are matched without regard to case and come back spelled as the table has them, so " plf "
// gives "PLF". Blanks around name and value are dropped, and a quoted value comes back without its
// quotes, with a doubled quote made single.
TEST(PufRecordChecks, EachPairMustBeALiteralItsColumnCanHold) {
    using K = TPufPair::Kind;
    // For a refused piece only the result and a non-empty reason are looked at; its kind, column
    // and value are never compared.
    struct Case {
        const char* piece;
        bool passes;
        K kind;
        const char* column;
        const char* value;
    } cases[] = {
        {"PLF=1.5", true, K::Number, "PLF", "1.5"},
        {" plf = -2e3 ", true, K::Number, "PLF", "-2e3"},
        {"PLF='1.5'", true, K::Number, "PLF", "1.5"},  // a number in quotes is still one
        {"PLF=NULL", true, K::Null, "PLF", ""},
        {"Note='it''s'", true, K::Text, "Note", "it's"},
        {"Note=7", true, K::Number, "Note", "7"},
        {"RecMoment=Now()", true, K::Now, "RecMoment", ""},
        {"RecMoment='2024-5-1 7:00'", true, K::Text, "RecMoment", "2024-5-1 7:00"},
        {"PLF='abc'", false, K::Null, "", ""},            // text for a number column
        {"F1AS=Now()", false, K::Null, "", ""},
        {"RecMoment=NULL", false, K::Null, "", ""},       // the column takes no NULL
        {"RecMoment='2024-02-30 00:00:00'", false, K::Null, "", ""},
        {"RecMoment='0000-00-00 00:00:00'", false, K::Null, "", ""},
        {"RecMoment=20240501", false, K::Null, "", ""},   // a number for a moment
        {"NOPE=1", false, K::Null, "", ""},
        {"PLF=1); drop table puf_log; --", false, K::Null, "", ""},
        {"Note='a'b'", false, K::Null, "", ""},
        {"(select 1)=1", false, K::Null, "", ""},
    };
    for (const Case& c : cases) {
        TPufPair p;
        AnsiString why;
        // The piece is streamed with every failure so the case that went wrong can be told apart
        // in the output.
        EXPECT_EQ(PufCheckPair(c.piece, Columns(), p, why), c.passes) << c.piece;
        if (!c.passes) {
            EXPECT_FALSE(why.IsEmpty()) << c.piece;
            continue;
        }
        EXPECT_EQ(p.kind, c.kind) << c.piece;
        EXPECT_EQ(p.column.str(), c.column) << c.piece;
        EXPECT_EQ(p.value.str(), c.value) << c.piece;
    }
    // A record keeps its passing pairs, in order, and names the others.
    std::vector<TPufPair> pairs;
    std::vector<TPufRefusedPair> refused;
    // Pieces are split at commas and checked one by one. PLF and Note pass and keep their order.
    // NOPE (no such column) and F1AS='y' (text for a number column) are named. "junk", which holds
    // no equals sign, lands in neither list.
    PufCheckPairs("PLF=1,NOPE=2,junk,Note='x',F1AS='y'", Columns(), pairs, refused);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].column, "PLF");
    EXPECT_EQ(pairs[1].column, "Note");
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].piece, "NOPE=2");
    EXPECT_EQ(refused[1].piece, "F1AS='y'");
}

// Date parts may be split by '-', '/' or '.', and date and time by a blank or 'T'. Seconds and a
// fraction may be left out. A two-digit year is widened, 24 to 2024 but 99 to 1999. Digits alone
// are read only as 14 or 8 of them, so nine digits are refused.
TEST(PufRecordChecks, MomentsAreReadAsTheServerReadsThem) {
    struct Case {
        const char* text;
        bool read;
        int y, mo, d, h, mi, s, ms;
    } cases[] = {
        {"2024-05-01 07:00:00", true, 2024, 5, 1, 7, 0, 0, 0},
        {"2024-5-1 07:00:00", true, 2024, 5, 1, 7, 0, 0, 0},
        {"2024-05-01 07:00", true, 2024, 5, 1, 7, 0, 0, 0},
        {"2024/05/01 07:00:00", true, 2024, 5, 1, 7, 0, 0, 0},
        {"2024.05.01T07:08:09.5", true, 2024, 5, 1, 7, 8, 9, 500},
        {"24-05-01 07:00:00", true, 2024, 5, 1, 7, 0, 0, 0},
        {"99-12-31 23:59:59", true, 1999, 12, 31, 23, 59, 59, 0},
        {"1012-05-01 08:02:00", true, 1012, 5, 1, 8, 2, 0, 0},  // a day before 1900 counts below zero
        {" 2024-05-01 ", true, 2024, 5, 1, 0, 0, 0, 0},
        {"20240501070809", true, 2024, 5, 1, 7, 8, 9, 0},
        {"20240501", true, 2024, 5, 1, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0, 0},
        {"0000-00-00 00:00:00", false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-13-01", false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-02-30 00:00", false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-05-01 24:00:00", false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-05-01 07:00:60", false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-05-01 07", false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-05-01 07:00:00 junk", false, 0, 0, 0, 0, 0, 0, 0},
        {"2024-05-01 07:00:00.", false, 0, 0, 0, 0, 0, 0, 0},
        {"2024 05 01", false, 0, 0, 0, 0, 0, 0, 0},
        {"вчера утром", false, 0, 0, 0, 0, 0, 0, 0},
        {"202405011", false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // t starts at -1 so that a read reporting success without writing the moment would fail
        // the comparison.
        TDateTime t = -1;
        EXPECT_EQ(PufReadMoment(c.text, t), c.read) << c.text;
        if (c.read) {
            // The result must equal EncodeDateTime exactly, so a fraction is carried as
            // milliseconds: ".5" must give 500.
            EXPECT_EQ(t, EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)) << c.text;
        }
    }
}

// A number takes an optional sign, digits on either side of an optional point, and an optional
// exponent that must have digits; hex is refused. NULL and Now() match without case, but Now()
// needs its parentheses with nothing between them, and a bare Now is refused.
TEST(PufRecordChecks, LiteralsAtTheirEdges) {
    using K = TPufPair::Kind;
    struct Case {
        const char* piece;
        bool passes;
        K kind;
        const char* value;
    } cases[] = {
        {"PLF=+.5", true, K::Number, "+.5"},
        {"PLF=5.", true, K::Number, "5."},
        {"PLF=1E+2", true, K::Number, "1E+2"},
        {"PLF=1e", false, K::Null, ""},  // an exponent without digits
        {"PLF=.", false, K::Null, ""},
        {"PLF=1.2.3", false, K::Null, ""},
        {"PLF=0x10", false, K::Null, ""},
        {"PLF=", false, K::Null, ""},
        {"PLF=' 7 '", true, K::Number, "7"},  // a quoted number is taken trimmed
        {"PLF=''", false, K::Null, ""},       // an empty text is no number
        {"Note=''", true, K::Text, ""},
        {"Note=''''", true, K::Text, "'"},
        {"Note='", false, K::Null, ""},
        {"Note='a''", false, K::Null, ""},
        {"PLF=null", true, K::Null, ""},
        {"PLF=Null", true, K::Null, ""},
        {"RecMoment=NOW()", true, K::Now, ""},
        {"RecMoment=now()", true, K::Now, ""},
        {"RecMoment=NOW( )", false, K::Null, ""},
        {"Note=Now", false, K::Null, ""},
    };
    for (const Case& c : cases) {
        TPufPair p;
        AnsiString why;
        // ASSERT stops at the first wrong case and prints the reason the check gave, the only clue
        // when a piece expected to pass is refused.
        ASSERT_EQ(PufCheckPair(c.piece, Columns(), p, why), c.passes) << c.piece << ": " << why.str();
        if (!c.passes) continue;
        EXPECT_EQ(p.kind, c.kind) << c.piece;
        EXPECT_EQ(p.value.str(), c.value) << c.piece;
    }
}

// The whole text must be an optionally signed decimal with no blanks, letters or exponent. Both
// ends of int pass, and one past either end fails.
TEST(PufRecordChecks, DecimalIntegersStopAtTheEdgesOfInt) {
    struct Case {
        const char* text;
        bool read;
        int value;
    } cases[] = {
        {"0", true, 0},
        {"+17", true, 17},
        {"-17", true, -17},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"1e3", false, 0},
        {"12a", false, 0},
    };
    for (const Case& c : cases) {
        // -1 is none of the values read here, so a refused text that still wrote to v would show.
        int v = -1;
        EXPECT_EQ(TryDecimalToInt(c.text, v), c.read) << c.text;
        EXPECT_EQ(v, c.read ? c.value : -1) << c.text << ": a refused text leaves the value alone";
    }
}

TEST(PufRecordChecks, TheStatementsCarryNamesFromTheTableAndValuesAsParameters) {
    std::vector<TPufPair> pairs;
    std::vector<TPufRefusedPair> refused;
    // The names come in lower or mixed case and with blanks after the commas, to show the
    // statements below still use the table's spelling.
    PufCheckPairs("recmoment='2024-05-01 07:00:00', plf=1.5, Note=NULL, F1AS=Now(), junk=1", Columns(), pairs,
                  refused);
    ASSERT_EQ(refused.size(), 2u);  // F1AS takes no Now(), junk is no column
    ASSERT_EQ(pairs.size(), 3u);
    // A pair for a moment column also carries the moment read from its text, 07:00 on 2024-05-01
    // here.
    EXPECT_TRUE(pairs[0].isMoment);
    EXPECT_EQ(pairs[0].moment, EncodeDateTime(2024, 5, 1, 7, 0, 0, 0));
    const TPufPair& key = pairs[0];
    // Each column name is the table's spelling ("recmoment" is written RecMoment). Each value is a
    // numbered parameter :v0, :v1, … in pair order. Note=NULL still takes a parameter, :v2, rather
    // than a NULL written into the text.
    EXPECT_EQ(PufStateUpdateSql(pairs), "UPDATE puf_state\r\nSET RecMoment = :v0, PLF = :v1, Note = :v2");
    // The key pair, here the first one, is bound as :k, apart from the :v numbering, both here and
    // in the update's WHERE.
    EXPECT_EQ(PufDataExistsSql(key), "select count(*) as Rez from puf_data where RecMoment = :k");
    EXPECT_EQ(PufDataUpdateSql(pairs, key),
              "UPDATE puf_data SET RecMoment = :v0, PLF = :v1, Note = :v2\r\nWHERE RecMoment = :k");
    // The strings are compared byte for byte, CRLF and the blanks around the parentheses included,
    // so any change to a builder's layout must change these too.
    EXPECT_EQ(PufDataInsertSql(pairs), "INSERT into puf_data\r\n (RecMoment, PLF, Note )  VALUES ( :v0, :v1, :v2 ) ");

    // Now() stays a call of the server, never a parameter.
    TPufPair now;
    AnsiString why;
    // RecMoment accepts Now() as kind Now, unlike F1AS above.
    ASSERT_TRUE(PufCheckPair("RecMoment=Now()", Columns(), now, why));
    // A key of kind Now is compared with the server's Now() in the text itself, and no :k is
    // bound.
    EXPECT_EQ(PufDataExistsSql(now), "select count(*) as Rez from puf_data where RecMoment = Now()");
    EXPECT_EQ(PufDataInsertSql({now}), "INSERT into puf_data\r\n (RecMoment )  VALUES ( Now() ) ");
}

// The key comes from the first comma-separated piece: the text after its equals sign, trimmed,
// with the outer quotes dropped but a doubled quote left doubled. A first piece with no equals
// sign, or an empty record, gives an empty key.
TEST(PufRecordChecks, TheAcknowledgedKeyIsTheFirstValueWithoutItsQuotes) {
    struct Case {
        const char* record;
        const char* key;
    } cases[] = {
        {"RecMoment='2024-05-01 07:00:00',PLF=1", "2024-05-01 07:00:00"},
        {" RecMoment = ' 2024-05-01 ' , PLF=1", "2024-05-01"},
        {"Id=17", "17"},
        {"Id=''", ""},
        {"Id='it''s'", "it''s"},  // the controller's own text, sent back as it came
        {"no pair at all", ""},
        {",Id=1", ""},  // the first piece holds no "="
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PufSaveFlagKey(c.record).str(), c.key) << c.record;
}

// A record is split at its first two tabs into id, moment and message, so any later tab stays in
// the message. Each field is trimmed, and momentRead tells whether the moment field could be read
// as a moment. The refused ones here have no tab, an empty id, or an id holding a carriage return.
TEST(PufRecordChecks, LogRecordsSplitAtTabsAndKeepWhatCannotBeRead) {
    struct Case {
        const char* record;
        bool parsed;
        const char* id;
        const char* moment;
        const char* message;
        bool momentRead;
    } cases[] = {
        {"17\t2024-05-01 07:00:00\tПуск", true, "17", "2024-05-01 07:00:00", "Пуск", true},
        {" 18 \t 2024-05-01 \tтекст\tс табуляцией", true, "18", "2024-05-01", "текст\tс табуляцией", true},
        // A moment that can never be read is kept as text: the entry is stored all the same.
        {"19\tвчера\tСтоп", true, "19", "вчера", "Стоп", false},
        {"20\t\t", true, "20", "", "", false},
        // One field after the id: taken as the moment, so that the entry is stored and deleted.
        {"22\t2024-05-01", true, "22", "2024-05-01", "", true},
        {"23\t Пуск ", true, "23", "Пуск", "", false},
        // Refused for good: no fields, no id, an id that would end the delete request early.
        {"21 2024-05-01 Пуск", false, "", "", "", false},
        {" \t2024-05-01\tПуск", false, "", "", "", false},
        {"2\r3\t2024-05-01\tПуск", false, "", "", "", false},
    };
    for (const Case& c : cases) {
        TPufLogRecord r;
        AnsiString why;
        // ASSERT, since after a wrong parse the field checks that follow say nothing useful.
        ASSERT_EQ(PufParseLogRecord(c.record, r, why), c.parsed) << c.record;
        if (!c.parsed) {
            EXPECT_FALSE(why.IsEmpty()) << c.record;
            continue;
        }
        EXPECT_EQ(r.id.str(), c.id) << c.record;
        EXPECT_EQ(r.moment.str(), c.moment) << c.record;
        EXPECT_EQ(r.message.str(), c.message) << c.record;
        // An empty moment field, as in "20\t\t", counts as not read.
        EXPECT_EQ(r.momentRead, c.momentRead) << c.record;
    }
}

// A text from the controller named in the event log: one line, and at most 200 bytes of it before
// "...", cut where a character begins, so the log and its window never show half a letter.
TEST(PufRecordChecks, AReportedTextIsOneLineCutAtAWholeCharacter) {
    // 150 two-byte letters make 300 bytes; letters99 is the first 99 of them, 198 bytes.
    std::string cyrillic;
    for (int i = 0; i < 150; ++i) cyrillic += "ж";
    const std::string letters99 = cyrillic.substr(0, 2 * 99);
    // Tab, CR and LF each become one blank, so CRLF gives two. A text of exactly 200 bytes gets no
    // "...".
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"short", "Насос включён", "Насос включён"},
        {"line breaks and tabs become blanks", "a\tb\r\nc", "a b  c"},
        {"exactly the length", std::string(200, 'x'), std::string(200, 'x')},
        {"longer", std::string(250, 'x'), std::string(200, 'x') + "..."},
        {"letters cut between two", cyrillic, cyrillic.substr(0, 200) + "..."},
        {"letters cut inside one", "x" + cyrillic, "x" + letters99 + "..."},
    };
    // With "x" in front, the first 200 bytes end on the first byte of the hundredth letter. So the
    // text is cut after 199 bytes, "x" plus 99 letters, before the "..." is added.
    for (const Case& c : cases) {
        const AnsiString shown = PufClipText(c.text);
        EXPECT_EQ(shown.str(), c.shown) << c.name;
        // Every result, cut or not, must also be valid UTF-8.
        EXPECT_TRUE(IsValidUtf8(shown.str())) << c.name;
    }
}

}  // namespace
