// Pens, fonts and string lists written to colour files and read back.
#include "widgets/Tolmerautil.h"
#include "widgets/Barrel.h"
#include "widgets/WaterBox.h"
#include "WidgetTestSupport.h"

#include "gui/WinApi.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

namespace {

using widgettest::ScratchDir;

TEST(IniHelpers, PenAndFontComeBackAsWritten) {
    ScratchDir dir;
    {
        TIniFile ini(".\\Colors.INI");
        TPen pen;
        pen.SetWidth(4);
        pen.SetColor(clFuchsia);
        pen.SetStyle(psDashDot);
        EXPECT_TRUE(WritePenToIni(&ini, "Arrow1", "Pen", &pen));
        TFont font;
        font.SetName("Arial");
        font.SetSize(14);
        font.SetColor(clNavy);
        EXPECT_TRUE(WriteFontToIni(&ini, "Arrow1", "Font", &font));
    }
    TIniFile ini("./Colors.INI");
    EXPECT_EQ(ini.ReadString("Arrow1", "PenStyle", ""), "3") << "styles are stored as their ordinal";
    EXPECT_EQ(ini.ReadString("Arrow1", "FontName", ""), "Arial");
    TPen pen;
    EXPECT_TRUE(ReadPenFromIni(&ini, "arrow1", "Pen", &pen)) << "section names ignore case";
    EXPECT_EQ(pen.Width(), 4);
    EXPECT_EQ(pen.Color(), clFuchsia);
    EXPECT_EQ(pen.Style(), psDashDot);
    TFont font;
    ReadFontFromIni(&ini, "Arrow1", "Font", &font);
    EXPECT_EQ(font.Name(), "Arial");
    EXPECT_EQ(font.Size(), 14);
    EXPECT_EQ(font.Color(), clNavy);
}

TEST(IniHelpers, MissingKeysLeaveTheObjectAsItWas) {
    ScratchDir dir;
    TIniFile ini("./Colors.INI");
    ini.WriteInteger("Pump1", "PenColor", clBlue);  // width and style are missing
    TPen pen;
    pen.SetWidth(3);
    pen.SetStyle(psDot);
    ReadPenFromIni(&ini, "Pump1", "Pen", &pen);
    EXPECT_EQ(pen.Color(), clBlue);
    EXPECT_EQ(pen.Width(), 3);
    EXPECT_EQ(pen.Style(), psDot);
    // A style number no pen has is ignored rather than forced into the enumeration.
    ini.WriteInteger("Pump1", "PenStyle", 42);
    ReadPenFromIni(&ini, "Pump1", "Pen", &pen);
    EXPECT_EQ(pen.Style(), psDot);
}

// A colour file may hold any width: a pen keeps within a control's side either way, so the widgets
// that inset their outlines by their pen's width (the water box by twice it, the barrel by half)
// paint without wrapping.
TEST(IniHelpers, APenWidthKeepsWithinAControlsSide) {
    ScratchDir dir;
    for (const auto& [stored, kept] : {std::pair{INT_MAX, MaxControlSide}, std::pair{INT_MIN, -MaxControlSide}}) {
        SCOPED_TRACE(stored);
        {
            TIniFile ini("./Colors.INI");
            for (const char* section : {"WaterBox1", "Barrel1"}) ini.WriteInteger(section, "PenWidth", stored);
        }
        widgettest::Paintable<TWaterBox> box(nullptr);
        widgettest::Paintable<TBarrel> barrel(nullptr);
        box.SetName("WaterBox1");
        barrel.SetName("Barrel1");
        for (TControl* c : {static_cast<TControl*>(&box), static_cast<TControl*>(&barrel)}) c->SetBounds(0, 0, 100, 100);
        box.SetConfigName("./Colors.INI");
        barrel.SetConfigName("./Colors.INI");
        ASSERT_TRUE(box.LoadConfig(""));
        ASSERT_TRUE(barrel.LoadConfig(""));
        EXPECT_EQ(box.Pen()->Width(), kept);
        EXPECT_EQ(barrel.Pen()->Width(), kept);
        ResetBeepCount();
        box.Paint();
        barrel.Paint();
        EXPECT_EQ(BeepCount(), 0);
    }
}

TEST(IniHelpers, StringListsReadBackByTheirCount) {
    struct Case {
        const char* name;
        const char* lines;  // the section's lines, '|' between them
        bool result;
        std::vector<std::string> list;  // what the list holds afterwards (it starts as "old")
    };
    const Case cases[] = {
        {"no count", "L0=a", false, {"old"}},
        {"negative count", "Count=-1|L0=a", false, {"old"}},
        {"count zero", "Count=0|L0=a", true, {}},
        {"missing lines read as 0", "Count=3|L0=x", true, {"x", "0", "0"}},
        {"damaged count", "Count=2000000000|L0=x", false, {"old"}},
        {"all lines", "Count=2|L0=50; 0|L1=0; 100", true, {"50; 0", "0; 100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        {
            TStringList text;
            text.SetText(AnsiString("[S]\n") + StringReplace(c.lines, "|", "\n"));
            text.SaveToFile("./list.ini");
        }
        TIniFile ini("./list.ini");
        TStringList list;
        list.Add("old");
        EXPECT_EQ(ReadStringsFromIni(&ini, "S", "", &list), c.result);
        ASSERT_EQ(list.Count(), static_cast<int>(c.list.size()));
        for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i], c.list[i]);
    }
}

TEST(IniHelpers, AWrittenListReadsBackWithItsPrefix) {
    ScratchDir dir;
    TIniFile ini("./Colors.INI");
    TStringList out;
    out.Add("0x0000FF");
    out.Add("Смена 1");
    EXPECT_TRUE(WriteStringsToIni(&ini, "Dens", "StrCellColors", &out));
    EXPECT_EQ(ini.ReadInteger("Dens", "StrCellColorsCount", -1), 2);
    TStringList in;
    EXPECT_TRUE(ReadStringsFromIni(&ini, "Dens", "StrCellColors", &in));
    EXPECT_TRUE(in.Equals(&out));
}

// A font's name and a list's lines come back through the colour file whatever they hold, and none of
// them adds a key or a section the reader would take.
TEST(IniHelpers, AnyFontNameAndListLineComeBackAsWritten) {
    const std::string texts[] = {
        "Times New Roman",
        "x\r\n[Dens]\r\nStrCellColorsCount=0",
        " blanks ",
        "\"quoted\"",
        "a=b; c]",
        "\xCF\xF3\xF4",  // bytes not in UTF-8
        "%~%0A",
        "",
    };
    ScratchDir dir;
    TStringList lines;
    for (const std::string& t : texts) lines.Add(AnsiString(t));
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        TFont font;
        font.SetName(AnsiString(t));
        ASSERT_TRUE(UpdateColourFile(".\\Colors.INI", [&](TCustomIniFile* ini) {
            WriteFontToIni(ini, "Dens", "OutFont", &font);
            WriteStringsToIni(ini, "Dens", "StrCellColors", &lines);
        }));
        TFont back;
        back.SetName("Arial");
        TStringList in;
        ASSERT_TRUE(ReadColourFile(".\\Colors.INI", [&](TCustomIniFile* ini) {
            ReadFontFromIni(ini, "Dens", "OutFont", &back);
            EXPECT_TRUE(ReadStringsFromIni(ini, "Dens", "StrCellColors", &in));
            TStringList sections;
            ini->ReadSections(&sections);
            EXPECT_EQ(sections.Count(), 1);
        }));
        EXPECT_EQ(back.Name().str(), t);
        ASSERT_EQ(in.Count(), lines.Count());
        for (int i = 0; i < in.Count(); ++i) EXPECT_EQ(in[i].str(), lines[i].str()) << i;
    }
}

}  // namespace
