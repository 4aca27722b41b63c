// Texts kept in INI files: whatever they hold they come back through a file, as values, keys and
// section names; what can stand in the file as it is stays plain; a broken encoded form is told.
#include "RtlTestSupport.h"

#include "rtl/IniFiles.h"
#include "rtl/IniText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testlib::TempDir;

namespace {

std::string EveryByte() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// Texts that cannot stand in a file as they are, each for its own reason.
const std::string kAwkward[] = {
    "Насос\n[main]\nFirstChangeStart=23",
    "cr\rline",
    std::string("nul\0after", 9),
    "\ttab at the front",
    " blank at both ends ",
    "\"in quotes\"",
    "'in single quotes'",
    "\xCD\xE0\xF1\xEE\xF1 \xEE\xF1\xF2\xE0\xED\xEE\xE2\xEB\xE5\xED",  // Windows-1251 bytes
    "\xD0",                                                              // half a UTF-8 letter
    "%~looks encoded",
    "%~%zz",
    " ",
    EveryByte(),
};

TEST(IniText, AnyTextComesBackThroughAFileAsValueKeyAndSection) {
    TempDir dir;
    const std::string path = dir / "texts.ini";
    const std::string before = "[main]\r\nFirstChangeStart=7\r\n";
    testlib::WriteFile(path, before);
    std::vector<std::string> texts(std::begin(kAwkward), std::end(kAwkward));
    // Plain as values; as names, '=' and ']' are encoded.
    texts.insert(texts.end(), {"plain", "Зольность, %", "a = [b]; \"c\"", "a=b]c", ""});
    {
        TIniFile ini(path);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(i);
            const AnsiString n = IntToStr(static_cast<int>(i));
            ASSERT_NO_THROW(ini.WriteString("values", "v" + n, EncodeIniValue(texts[i])));
            ASSERT_NO_THROW(ini.WriteString("ascii", "v" + n, EncodeIniValueAscii(texts[i])));
            ASSERT_NO_THROW(ini.WriteString("keys", EncodeIniName(texts[i]), n));
            ASSERT_NO_THROW(ini.WriteString(EncodeIniName(texts[i]), "k", n));
        }
    }
    const std::string file = testlib::ReadFile(path);
    EXPECT_TRUE(IsValidUtf8(file));  // else the whole file would be read as Windows-1251
    EXPECT_EQ(file.substr(0, before.size()), before);

    TMemIniFile ini(path);  // a new reader of the file
    EXPECT_EQ(ini.ReadString("main", "FirstChangeStart", ""), "7");
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections.Count(), static_cast<int>(4 + texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const AnsiString n = IntToStr(static_cast<int>(i));
        AnsiString text;
        ASSERT_TRUE(DecodeIniText(ini.ReadString("values", "v" + n, "?"), text));
        EXPECT_EQ(text.str(), texts[i]);
        EXPECT_EQ(ini.ReadString("keys", EncodeIniName(texts[i]), "?"), n);
        EXPECT_EQ(ini.ReadString(EncodeIniName(texts[i]), "k", "?"), n);
        // The ASCII form: nothing beyond ASCII in the file, the text back all the same.
        const AnsiString ascii = ini.ReadString("ascii", "v" + n, "?");
        EXPECT_TRUE(std::all_of(ascii.str().begin(), ascii.str().end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        ASSERT_TRUE(DecodeIniText(ascii, text));
        EXPECT_EQ(text.str(), texts[i]);
    }
}

TEST(IniText, WhatCanStandInTheFileStaysPlainAndOnlyThat) {
    for (const char* plain : {"COM1", "Насос-дозатор собирателя включён", "50 %", "a = [b]; \"c\"", "\"half", ""})
        EXPECT_EQ(EncodeIniValue(plain), plain);
    for (const char* plain : {"Grid1.ASH", "Зола, %", "a[b", "x;y"}) EXPECT_EQ(EncodeIniName(plain), plain);
    for (const std::string& text : kAwkward) EXPECT_EQ(EncodeIniValue(text).str().substr(0, 2), "%~") << text;
    for (const char* name : {"a=b", "a]b", "[a", ";a", ""}) EXPECT_EQ(EncodeIniName(name).str().substr(0, 2), "%~");
    // What stays readable stays so in the encoded form: letters and blanks inside.
    EXPECT_EQ(EncodeIniValue("Насос\nвыкл "), "%~Насос%0Aвыкл%20");
    // The ASCII form keeps plain only what is plain and ASCII.
    EXPECT_EQ(EncodeIniValueAscii("COM1 = 1"), "COM1 = 1");
    EXPECT_EQ(EncodeIniValueAscii("Н 1"), "%~%D0%9D 1");
}

TEST(IniText, ABrokenEncodedFormIsToldAndAnOldPlainValueReadsAsItStands) {
    struct Case {
        const char* stored;
        bool decodes;
        std::string text;
    } cases[] = {
        {"plain %41", true, "plain %41"},
        {"%~", true, ""},
        {"%~a%0ab%3D", true, "a\nb="},
        {"%~%", false, ""},
        {"%~%4", false, ""},
        {"%~%G0", false, ""},
        {"%~ok%", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        AnsiString text = "before";
        EXPECT_EQ(DecodeIniText(c.stored, text), c.decodes);
        EXPECT_EQ(text.str(), c.decodes ? c.text : "before");
        EXPECT_EQ(IniTextOf(c.stored).str(), c.decodes ? c.text : c.stored);
    }
}

TEST(IniText, APlainTextThatWouldNotComeBackIsNamedWhy) {
    struct Case {
        std::string text;
        const char* fault;
    } cases[] = {
        {"COM1", ""},
        {"192.168.3.1", ""},
        {"оператор", ""},
        {"%~x", ""},  // read plain, it comes back as it is
        {"op\nerator", "содержит перевод строки или другой управляющий знак"},
        {std::string("op\0", 3), "содержит перевод строки или другой управляющий знак"},
        {"COM1 ", "начинается или кончается пробелом"},
        {" COM1", "начинается или кончается пробелом"},
        {"\"root\"", "начинается и кончается кавычкой"},
        {"\xEE\xEF", "содержит байты не в кодировке UTF-8"},
    };
    for (const Case& c : cases) EXPECT_EQ(IniPlainTextFault(c.text), c.fault) << c.text;
}

}  // namespace
