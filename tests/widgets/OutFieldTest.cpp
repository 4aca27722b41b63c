// The output field: formatting, when it redraws, where its text goes, and its colour file.
#include "widgets/OutField.h"
#include "WidgetTestSupport.h"

#include "gui/Forms.h"
#include "gui/WinApi.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using widgettest::OfKind;
using widgettest::Paintable;
using widgettest::RecordPaint;
using widgettest::ScratchDir;
using Field = Paintable<TOutField>;

// Each case sets a format, then a value, and reads the caption back; the expected texts show a
// comma as the decimal point. A format split by ';' picks its section by sign: with "# ### ##0.0;
// ;  " the value -5 gives the second section " " and 0 gives the third "  ". A format with no
// digit placeholders, such as the word or the two blanks, comes back as it is whatever the value.
// -0.04, which rounds to zero at one decimal, shows no minus sign.
TEST(OutField, ShowsValuesInThePatternsTheScreensUse) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // Russian number format: decimal comma, blank thousands separator.
    const Case cases[] = {
        {"###0.0", 12.34, "12,3"},
        {"###0.0", 2.25, "2,3"},  // a tie goes away from zero
        {"###0.0", -0.04, "0,0"},
        {"0%", 45.6, "46%"},
        {"##0 т", 297, "297 т"},
        {"###0 г/л", 1234.4, "1234 г/л"},
        {"###0 м3/ч", -5, "-5 м3/ч"},
        {"# ### ##0.0; ;  ", -5, " "},
        {"# ### ##0.0; ;  ", 0, "  "},
        {" ;", 7, " "},
        {"РУЧНОЙ", 3, "РУЧНОЙ"},
        {"  ", 1, "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // No owner and no parent: only the caption text is read, nothing is painted.
        TOutField f(nullptr);
        f.SetOutFormat(c.format);
        // For the value 0 the field goes to 1 and then back to 0, so even that case reaches the
        // formatting.
        f.SetOutValue(c.value + 1);  // a field starts at 0, and the same value changes nothing
        f.SetOutValue(c.value);
        EXPECT_EQ(f.Caption(), c.text);
    }
}

// A caption set by hand survives until SetOutValue gets a value other than the stored one, and a
// new format on its own reformats nothing.
TEST(OutField, KeepsItsCaptionAndTextUntilADifferentValueComes) {
    TOutField f(nullptr);
    // The defaults a new field starts with: this format, and a Times New Roman font of size 10.
    EXPECT_EQ(f.OutFormat(), "###0.0");
    EXPECT_EQ(f.Font()->Name(), "Times New Roman");
    EXPECT_EQ(f.Font()->Size(), 10);
    f.SetCaption("PLF");
    f.SetOutValue(0);
    EXPECT_EQ(f.Caption(), "PLF") << "the value is 0 already";
    f.SetOutValue(12.34);
    EXPECT_EQ(f.Caption(), "12,3");
    f.SetOutFormat("0%");
    EXPECT_EQ(f.Caption(), "12,3") << "a new format waits for the next value";
    // The same value after the format change still leaves "12,3": only a different value applies
    // the new format, as 50 then shows with "50%".
    f.SetOutValue(12.34);
    EXPECT_EQ(f.Caption(), "12,3");
    f.SetOutValue(50);
    EXPECT_EQ(f.Caption(), "50%");
}

// Paintable counts invalidations and records the canvas operations of a paint. An unchanged value
// neither invalidates nor redraws the text, and the paint only copies the kept picture. A new
// value invalidates, and the next paint draws the text once.
TEST(OutField, TheSameValueNeitherInvalidatesNorRedraws) {
    Field f(nullptr);
    f.SetBounds(0, 0, 100, 40);
    f.SetOutValue(5);
    // This first paint makes the kept picture that the paint after the unchanged value copies.
    RecordPaint(f);
    const int invalidated = f.InvalidateCount();
    f.SetOutValue(5);
    EXPECT_EQ(f.InvalidateCount(), invalidated);
    auto ops = RecordPaint(f);
    EXPECT_TRUE(OfKind(ops, TCanvasOpKind::TextOut).empty()) << widgettest::Dump(ops);
    EXPECT_EQ(OfKind(ops, TCanvasOpKind::CopyRect).size(), 1u) << "the kept picture is shown";
    // 6 differs from 5, so the field invalidates and the next paint writes the text again.
    f.SetOutValue(6);
    EXPECT_GT(f.InvalidateCount(), invalidated);
    EXPECT_EQ(OfKind(RecordPaint(f), TCanvasOpKind::TextOut).size(), 1u);
}

// A 100 x 40 field showing "297" with the format "###0" draws one box over the whole control in
// the brush and pen colours. It then draws one TextOut whose top-left corner depends on the
// vertical alignment and the angle.
TEST(OutField, DrawsBoxAndTextWhereTheAlignmentPutsThem) {
    // Recorded metrics: 7 pixels a character, 13 high; "297" is 21 x 13 in a 100 x 40 box.
    struct Case {
        const char* name;
        // Angle in tenths of a degree, as FontOrientation takes it: 900 is the quarter turn.
        int alpha;
        TKelvaronVAlign valign;
        TPoint corner;
    };
    // Fractions of the corner are dropped: centred, (39.5, 13.5) becomes (39, 13); top puts the
    // centre at y 14, so the corner is at 7.5 and becomes 7; bottom puts it at 27, so 20.5 becomes
    // 20. The quarter turn turns the offset (-10.5, -6.5) from the centre (50, 20) into (-6.5,
    // 10.5), so the corner lands at (43.5, 30.5), drawn at (43, 30).
    const Case cases[] = {
        {"centred", 0, kv_VAlignCenter, TPoint(39, 13)},           // (50 - 10.5, 20 - 6.5)
        {"top", 0, kv_VAlignTop, TPoint(39, 7)},                   // centre at th + 1
        {"bottom", 0, kv_VAlignBottom, TPoint(39, 20)},            // centre at Height - th
        {"quarter turn", 900, kv_VAlignCenter, TPoint(43, 30)},    // the corner turned about the centre
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field f(nullptr);
        f.SetBounds(0, 0, 100, 40);
        f.Brush()->SetColor(clYellow);
        f.Pen()->SetColor(clNavy);
        f.Pen()->SetWidth(2);
        f.Font()->SetColor(clRed);
        f.SetOutFormat("###0");
        f.SetOutValue(297);
        f.SetAlpha(c.alpha);
        f.SetVAlign(c.valign);
        auto ops = RecordPaint(f);
        auto boxes = OfKind(ops, TCanvasOpKind::Rectangle);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Rect, TRect(0, 0, 100, 40));
        EXPECT_EQ(boxes[0].BrushColor, clYellow);
        EXPECT_EQ(boxes[0].PenColor, clNavy);
        EXPECT_EQ(boxes[0].PenWidth, 2);
        auto texts = OfKind(ops, TCanvasOpKind::TextOut);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].Text, "297");
        EXPECT_EQ(texts[0].Points[0], c.corner);
        EXPECT_EQ(texts[0].FontOrientation, c.alpha);
        EXPECT_EQ(texts[0].FontColor, clRed);
        // TRANSPARENT background mode: the glyphs are drawn without filling their cells, so the
        // yellow box shows around them.
        EXPECT_EQ(texts[0].BkMode, TRANSPARENT);
    }
}

// The bold style becomes weight 600 rather than 700, and the face name is cut to its first 31
// characters, the 31st being the 'h' of "Th". The font height passes through as Font()->Height().
TEST(OutField, BuildsItsFontWithWeight600AndAShortFaceName) {
    Field f(nullptr);
    f.SetBounds(0, 0, 100, 40);
    f.Font()->SetStyle({fsBold});
    f.Font()->SetName("A Face Name Much Longer Than Thirty One Bytes");
    f.SetOutValue(1);
    auto texts = OfKind(RecordPaint(f), TCanvasOpKind::TextOut);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].FontWeight, 600);
    EXPECT_EQ(texts[0].FontName, "A Face Name Much Longer Than Th");
    EXPECT_EQ(texts[0].FontHeight, f.Font()->Height());
}

// A transparent field keeps no picture, so each paint must draw the text again or an uncovered
// field would stay blank. It draws no box either.
TEST(OutField, ATransparentFieldDrawsItsTextAtEveryPaint) {
    Field f(nullptr);
    f.SetBounds(0, 0, 100, 40);
    f.SetTransparent(true);
    f.SetOutValue(3);
    for (int paint = 0; paint < 3; ++paint) {
        SCOPED_TRACE(paint);
        auto ops = RecordPaint(f);
        EXPECT_EQ(OfKind(ops, TCanvasOpKind::TextOut).size(), 1u) << "an uncovered field must not go blank";
        EXPECT_TRUE(OfKind(ops, TCanvasOpKind::Rectangle).empty()) << "no box";
        EXPECT_TRUE(OfKind(ops, TCanvasOpKind::CopyRect).empty()) << "no kept picture";
    }
}

// A size too large for a picture ends the paint with the beep. The bitmap may have taken the new
// height before the width was refused: at the size it then has, the field is drawn anew, not shown
// as the old picture's corner over blank rows.
TEST(OutField, ASizeTooLargeForAPictureLeavesNoStalePictureBehind) {
    Field f(nullptr);
    f.SetBounds(0, 0, 100, 40);
    f.SetOutValue(5);
    // The first paint leaves a 100 x 40 kept picture.
    RecordPaint(f);
    // Counted from zero, so only beeps from the resizes below are seen.
    ResetBeepCount();
    static_assert(100LL * 4000 <= MaxPicturePixels && 9000LL * 4000 > MaxPicturePixels);
    f.SetBounds(0, 0, 9000, 4000);  // 100 x 4000 can be had, 9000 x 4000 cannot
    // At the refused size the paint copies no picture and beeps once.
    EXPECT_TRUE(OfKind(RecordPaint(f), TCanvasOpKind::CopyRect).empty());
    EXPECT_EQ(BeepCount(), 1);
    // Back to a size that fits: the whole 100 x 4000 box and the text are drawn anew, and the beep
    // count stays at 1.
    f.SetBounds(0, 0, 100, 4000);
    auto ops = RecordPaint(f);
    auto boxes = OfKind(ops, TCanvasOpKind::Rectangle);
    ASSERT_EQ(boxes.size(), 1u) << widgettest::Dump(ops);
    EXPECT_EQ(boxes[0].Rect, TRect(0, 0, 100, 4000));
    EXPECT_EQ(OfKind(ops, TCanvasOpKind::TextOut).size(), 1u);
    EXPECT_EQ(BeepCount(), 1);
}

// With Visible false the paint records no canvas operation at all.
TEST(OutField, AHiddenFieldDrawsNothing) {
    Field f(nullptr);
    f.SetBounds(0, 0, 100, 40);
    f.SetVisible(false);
    EXPECT_TRUE(RecordPaint(f).empty());
}

// SaveConfig writes the look and the format into the section named after the field. LoadConfig("")
// reads its own section back but takes only the pen, font and brush, so the format set just before
// it stays.
TEST(OutField, ColourFileKeepsPenFontAndBrushButNotTheFormat) {
    ScratchDir dir;
    TOutField f(nullptr);
    f.SetName("OutFieldRVF");
    // Written with a backslash and read back below through "./FormMnemo.INI": both forms name the
    // same file.
    f.SetConfigName(".\\FormMnemo.INI");
    f.Pen()->SetColor(clAqua);
    f.Pen()->SetWidth(3);
    f.Font()->SetColor(clLime);
    f.Font()->SetSize(14);
    f.Brush()->SetColor(clBlack);
    f.SetOutFormat("###0 м3/ч");
    ASSERT_TRUE(f.SaveConfig());
    {
        TIniFile ini("./FormMnemo.INI");
        // The format is written to the file even though loading leaves it alone.
        EXPECT_EQ(ini.ReadString("OutFieldRVF", "OutFormat", ""), "###0 м3/ч");
        EXPECT_EQ(ini.ReadInteger("OutFieldRVF", "BrushColor", -1), clBlack);
        EXPECT_EQ(ini.ReadInteger("OutFieldRVF", "PenWidth", -1), 3);
    }
    // Every saved setting is changed first, so the load has to bring each one back.
    f.Pen()->SetColor(clRed);
    f.Pen()->SetWidth(1);
    f.Font()->SetColor(clWhite);
    f.Font()->SetSize(8);
    f.Brush()->SetColor(clWhite);
    f.SetOutFormat("0%");
    EXPECT_TRUE(f.LoadConfig(""));
    EXPECT_EQ(f.Pen()->Color(), clAqua);
    EXPECT_EQ(f.Pen()->Width(), 3);
    EXPECT_EQ(f.Font()->Color(), clLime);
    EXPECT_EQ(f.Font()->Size(), 14);
    EXPECT_EQ(f.Brush()->Color(), clBlack);
    EXPECT_EQ(f.OutFormat(), "0%") << "the format stays the field's own";

    // Another field's section: its look is copied.
    TOutField other(nullptr);
    // This field has no name of its own, and LoadConfig with a section name reads that other
    // field's look.
    other.SetConfigName("./FormMnemo.INI");
    other.LoadConfig("OutFieldRVF");
    EXPECT_EQ(other.Pen()->Color(), clAqua);
    // A section the file does not have changes nothing.
    other.Pen()->SetColor(clGreen);
    // A missing section still returns true and leaves the green pen as it was.
    EXPECT_TRUE(other.LoadConfig("NoSuchField"));
    EXPECT_EQ(other.Pen()->Color(), clGreen);
}

// SaveConfig returns false with no config name set and when the file's folder does not exist, and
// true once the file can be created.
TEST(OutField, SaveConfigReportsAFileItCannotWrite) {
    ScratchDir dir;
    TOutField f(nullptr);
    f.SetName("OutField1");
    EXPECT_FALSE(f.SaveConfig()) << "no file name";
    f.SetConfigName("./missing-folder/Colors.INI");
    EXPECT_FALSE(f.SaveConfig());
    f.SetConfigName("./Colors.INI");
    EXPECT_TRUE(f.SaveConfig());
}

// The field gets the form as owner and is not deleted here. Its font keeps the Times New Roman 10
// default after the parent's font changes, so it does not take the parent's font.
TEST(OutField, OwnFontStaysWhenTheParentFontChanges) {
    TForm form(nullptr);
    auto* f = new TOutField(&form);
    f->SetParent(&form);
    form.Font()->SetName("Arial");
    form.Font()->SetSize(20);
    EXPECT_EQ(f->Font()->Name(), "Times New Roman");
    EXPECT_EQ(f->Font()->Size(), 10);
}

}  // namespace
