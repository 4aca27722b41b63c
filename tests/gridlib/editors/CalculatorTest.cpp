// The calculator: key sequences and what the display shows, the equal button's caption, copy and
// paste, scaling with the screen and by what a stored form gives, and the popup closing through its owner on Enter and Esc.
#include "gridlib/editors/CalculatorGx.h"

#include "gui/Clipbrd.h"
#include "rtl/Filers.h"
#include "rtl/MathUtils.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

namespace {

// Types a sequence: '\b' Backspace, '\r' Enter, other characters as they are.
void keys(TCalculatorGx* c, const char* seq) {
    for (const char* p = seq; *p; ++p) c->ProcessKey(static_cast<WideChar>(static_cast<unsigned char>(*p)));
}

struct CalculatorFixture : ::testing::Test {
    TForm* form = nullptr;
    TCalculatorGx* calc = nullptr;
    void SetUp() override {
        guitest::EnsureApp();
        form = new TForm(nullptr);
        form->SetClientSize(300, 200);
        calc = new TCalculatorGx(form);
        calc->SetParent(form);
        guitest::ShowForm(form);
    }
    void TearDown() override {
        form->Free();
        guitest::FlushDeletes();
    }
};

TEST_F(CalculatorFixture, KeySequencesShowTheirResults) {
    struct Case {
        const char* keys;
        const char* display;
        const char* equal;
    } cases[] = {
        {"7+8=", "15", "Ok"},
        {"7+8", "8", "="},
        {"7+", "7", "Ok"},
        {"50+10%", "55", "Ok"},
        {"50*10%", "5", "Ok"},
        {"50-10%", "45", "Ok"},
        {"1/0=", "Ошибка", "Ok"},
        {"1/0=5+", "Ошибка", "Ok"},  // every key but C is ignored in the error state
        {"1/0=C", "0", "Ok"},
        {"1234567890123456", "123456789012345", "Ok"},    // 15 digits at most
        {"1I234567890123456", "-123456789012345", "Ok"},  // the minus sign takes one more place
        {"5I\b", "0", "Ok"},
        {"12\b", "1", "Ok"},
        {"0I", "0", "Ok"},  // a negated zero is no "-0"
        {"1,5+1.5=", "3", "Ok"},
        {"1..5", "1,5", "Ok"},  // one separator, the locale's
        {"4R", "0,25", "Ok"},
        {"0R", "Ошибка", "Ok"},
        {"4IS", "Ошибка", "Ok"},
        {"9S", "3", "Ok"},
        {"2*3=*4=", "24", "Ok"},
        {"0-5", "5", "="},  // pending although the first operand is 0
        {"0-5=", "-5", "Ok"},
        {"0*5=", "0", "Ok"},
        {"12A", "12", "Ok"},  // the "Cancel" key does nothing
        // The sign of a number being typed turns over with what is typed of it kept.
        {"5,I3", "-5,3", "Ok"},
        {"0,50I1", "-0,501", "Ok"},
        {"0,I5", "-0,5", "Ok"},
        {"5,I3I", "5,3", "Ok"},
        {"0I5", "5", "Ok"},
        {"0,5I\b\b3", "-3", "Ok"},
        {"7+2,I5=", "4,5", "Ok"},
        {"2*3=I", "-6", "Ok"},  // a result turns over as a number
    };
    for (const Case& c : cases) {
        calc->Clear();
        keys(calc, c.keys);
        EXPECT_EQ(calc->DisplayText(), c.display) << c.keys;
        EXPECT_EQ(calc->EqualCaption(), c.equal) << c.keys;
    }
}

TEST_F(CalculatorFixture, ButtonsTheDeleteKeyAndTheWheelSendTheirKeys) {
    auto click = [&](WideChar k) {
        TSpeedButtonGx* b = calc->ButtonOfKey(k);
        ASSERT_NE(b, nullptr) << char(k);
        guitest::Click(b);
    };
    click('7');
    click('+');
    click('8');
    EXPECT_EQ(calc->EqualCaption(), "=");
    click('=');
    EXPECT_EQ(calc->DisplayText(), "15");
    guitest::Wheel(calc, TPoint(90, 10), 120);
    EXPECT_EQ(calc->DisplayText(), "16");
    guitest::Wheel(calc, TPoint(90, 10), -120);
    guitest::Wheel(calc, TPoint(90, 10), -120);
    EXPECT_EQ(calc->DisplayText(), "14");
    calc->Perform(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(calc->DisplayText(), "0");
}

TEST_F(CalculatorFixture, CopyAndPasteGoThroughTheClipboardText) {
    keys(calc, "12,5");
    calc->ProcessKey(3);
    EXPECT_EQ(Clipboard()->AsText(), "12,5");
    Clipboard()->SetAsText(" 7,25 ");
    calc->ProcessKey(22);
    EXPECT_EQ(calc->DisplayText(), "7,25");
    keys(calc, "+1=");  // a pasted number counts as typed
    EXPECT_EQ(calc->DisplayText(), "8,25");
    Clipboard()->SetAsText("not a number");
    calc->ProcessKey(22);  // no exception, nothing changes
    EXPECT_EQ(calc->DisplayText(), "8,25");
    EXPECT_DOUBLE_EQ(calc->DisplayValue(), 8.25);
}

// A result the display cannot show as a number, beyond the doubles or rounded past the largest
// one by the digits shown, is an error as a division by zero is; keys after it are ignored.
TEST_F(CalculatorFixture, AResultBeyondTheDoublesIsAnError) {
    struct Case {
        const char* clipboard;
        const char* keys;  // '\x16' pastes
        const char* display;
    } cases[] = {
        {"1E300", "\x16*1000000000=", "Ошибка"},
        {"1E300", "\x16*\x16*5=", "Ошибка"},
        {"1E300", "\x16I*\x16=", "Ошибка"},
        {"1E300", "\x16*\x16=C", "0"},
        {"1E300", "\x16+\x16=", "2E300"},
        {"1,7976931348623157E308", "\x16", "Ошибка"},
        {"1,7976931348623157E308", "\x16+1=", "Ошибка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        calc->Clear();
        Clipboard()->SetAsText(c.clipboard);
        keys(calc, c.keys);
        EXPECT_EQ(calc->DisplayText(), c.display);
        EXPECT_EQ(calc->EqualCaption(), "Ok");
        EXPECT_NO_THROW(calc->DisplayValue());
    }
}

// A number shown with an exponent (pasted, or grown past 15 digits by the wheel) is no place for a
// separator, as it is none for a digit: "1E20," reads as no number, and the next operator or the
// popup's value would fail on it.
TEST_F(CalculatorFixture, ANumberShownWithAnExponentTakesNoSeparator) {
    struct Case {
        const char* clipboard;
        const char* keys;  // '\x16' pastes, '^' turns the wheel up a notch
        const char* display;
    } cases[] = {
        {"1E20", "\x16,", "1E20"},
        {"1E20", "\x16.5+1=", "1E20"},
        {"1E20", "\x16I,", "-1E20"},
        {"0", "999999999999999^,", "1E15"},
        {"0", "999999999999999^,*2=", "2E15"},
        {"1E20", "\x16+,5=", "1E20"},  // after an operator the separator starts a new number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        calc->Clear();
        Clipboard()->SetAsText(c.clipboard);
        for (const char* p = c.keys; *p; ++p) {
            if (*p == '^')
                guitest::Wheel(calc, TPoint(90, 10), 120);
            else
                calc->ProcessKey(static_cast<WideChar>(static_cast<unsigned char>(*p)));
        }
        EXPECT_EQ(calc->DisplayText(), c.display);
        EXPECT_NO_THROW(calc->DisplayValue());
    }
}

TEST_F(CalculatorFixture, TheLayoutScalesWithTheScreensPixelsPerInch) {
    const int w96 = calc->ClientWidth(), h96 = calc->ClientHeight();
    const int saved = Screen->PixelsPerInch();
    Screen->SetPixelsPerInch(192);
    auto* big = new TCalculatorGx(form);
    Screen->SetPixelsPerInch(saved);
    EXPECT_GT(big->ClientWidth(), w96 * 3 / 2);
    EXPECT_GT(big->ClientHeight(), h96 * 3 / 2);
    // The display still spans the buttons below it.
    EXPECT_LE(big->spEqual->Left() + big->spEqual->Width(), big->ClientWidth());
    EXPECT_LE(big->spEqual->Top() + big->spEqual->Height(), big->ClientHeight());
}

// The height of "0" in a font on the screen.
int zeroHeight(TFont* font) {
    TCanvas* screen = GetScreenDC();
    TFont saved;
    saved.Assign(screen->Font());
    screen->Font()->Assign(font);
    const int h = screen->TextHeight("0");
    screen->Font()->Assign(&saved);
    return h;
}

TEST_F(CalculatorFixture, AStoredFormIsScaledToTheTextHeightAndPixelsPerInchItGives) {
    const int zero = zeroHeight(calc->Font());
    TFont doubled;
    doubled.Assign(calc->Font());
    doubled.SetHeight(-22);
    struct Case {
        const char* name;
        int pixelsPerInch;  // 0: not in the stored form
        int fontHeight;     // 0: not in the stored form
        long long textHeight;
        int fontAfter;
        int scaledBy, scaledFrom;  // the layout's ratio
    } cases[] = {
        {"made for this text height", 0, 0, zero, -11, 1, 1},
        {"made for twice this text height", 0, 0, 2 * zero, -11, 1, 2},
        {"made for half of it", 0, 0, zero / 2, -11, zero, zero / 2},
        {"its font at half the pixels per inch", 48, -11, zeroHeight(&doubled), -22, 1, 1},
        // A damaged form: no text height to scale by.
        {"a text height of 0", 0, 0, 0, -11, 1, 1},
        {"a negative text height", 0, 0, -13, -11, 1, 1},
        {"a text height beyond the integers", 0, 0, 1LL << 40, -11, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* fresh = new TCalculatorGx(form);
        fresh->SetParent(form);
        TSpeedButtonGx* equal = fresh->spEqual;
        const TRect button = equal->BoundsRect(), panel = fresh->Panel1->BoundsRect();
        const int border = fresh->GetBorderSize();
        const int width = fresh->Width() - border, height = fresh->Height() - border;
        TMemoryStream stream;
        {
            TWriter w(&stream);
            w.WriteSignature();
            w.WriteComponentHeader(fresh);
            if (c.pixelsPerInch) {
                w.WriteStr("PixelsPerInch");
                w.WriteInteger(c.pixelsPerInch);
            }
            if (c.fontHeight) {
                w.WriteStr("Font.Height");
                w.WriteInteger(c.fontHeight);
            }
            w.WriteStr("TextHeight");
            w.WriteInteger(c.textHeight);
            w.WriteListEnd();
            w.WriteListEnd();
        }
        stream.SetPosition(0);
        stream.ReadComponent(fresh);
        auto scaled = [&](int v) { return MulDiv(v, c.scaledBy, c.scaledFrom); };
        EXPECT_EQ(equal->BoundsRect(),
                  TRect(scaled(button.Left), scaled(button.Top), scaled(button.Left) + scaled(button.Width()),
                        scaled(button.Top) + scaled(button.Height())));
        EXPECT_EQ(fresh->Panel1->Width(), scaled(panel.Width()));
        EXPECT_EQ(fresh->Width() - border, scaled(width));
        EXPECT_EQ(fresh->Height() - border, scaled(height));
        EXPECT_EQ(fresh->Font()->Height(), c.fontAfter);
        EXPECT_EQ(equal->Font()->Height(), c.fontAfter) << "the buttons write in the calculator's font";
        EXPECT_EQ(equal->Font()->Color(), clRed) << "each in its own colour";
        delete fresh;
    }
}

// An owner that records how it is asked to close.
class FakeComboOwner : public TComponent, public IComboEditGx {
public:
    FakeComboOwner() : TComponent(nullptr) {}
    void CloseUp(bool accept) override { closes.push_back(accept); }
    std::vector<bool> closes;
};

TEST(PopupCalculator, EnterClosesAcceptingOnlyWithNothingPendingEscCancels) {
    guitest::EnsureApp();
    FakeComboOwner owner;
    auto* popup = new TPopupCalculatorGx(&owner);
    EXPECT_FALSE(popup->CanFocus());
    EXPECT_TRUE(popup->GetFlat());
    EXPECT_EQ(popup->Width(), popup->ClientWidth() + 4);  // the two-pixel 3D frame

    // "0 - 5": the first Enter computes, the second closes accepting -5.
    popup->SetValue(Variant(0.0));
    keys(popup, "-5");
    EXPECT_FALSE(popup->GetEnterCanClose());
    popup->ProcessKey('\r');
    EXPECT_TRUE(owner.closes.empty());
    EXPECT_EQ(popup->GetValue(), Variant(-5.0));
    popup->ProcessKey('\r');
    EXPECT_EQ(owner.closes, std::vector<bool>{true});

    owner.closes.clear();
    popup->SetValue(Variant(0.0));
    keys(popup, "*5\r");
    EXPECT_EQ(popup->GetValue(), Variant(0.0));
    keys(popup, "=");
    EXPECT_EQ(owner.closes, std::vector<bool>{true});

    owner.closes.clear();
    popup->Perform(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(owner.closes, std::vector<bool>{false});

    popup->SetValue(Variant(1.0));
    keys(popup, "/0=");
    EXPECT_TRUE(VarIsError(popup->GetValue()));
    popup->SetValue(Variant(2.5));
    EXPECT_EQ(popup->DisplayText(), "2,5");
    popup->SetFlat(false);
    EXPECT_FALSE(popup->spEqual->Flat());
    delete popup;
}

TEST(PopupCalculator, AnEditorsTextOpensItAndOnlyANumberComesBack) {
    guitest::EnsureApp();
    struct Case {
        const char* text;
        bool null;
        double value;
    } cases[] = {{"", true, 0}, {"  ", true, 0}, {"12,5", false, 12.5}, {"12.5", false, 12.5},
                 {"1\xC2\xA0" "234", false, 1234}, {"abc", true, 0}};
    for (const Case& c : cases) {
        const Variant v = CalculatorStartValue(c.text);
        EXPECT_EQ(VarIsNull(v), c.null) << c.text;
        if (!c.null) { EXPECT_DOUBLE_EQ(v.AsDouble(), c.value) << c.text; }
    }
    FakeComboOwner owner;
    auto* popup = new TPopupCalculatorGx(&owner);
    popup->SetValue(CalculatorStartValue("7"));
    keys(popup, "/2=");
    AnsiString text = "old";
    EXPECT_TRUE(CalculatorResultText(popup, text));
    EXPECT_EQ(text, "3,5");
    keys(popup, "/0=");
    text = "old";
    EXPECT_FALSE(CalculatorResultText(popup, text));
    EXPECT_EQ(text, "old");
    delete popup;
}

}  // namespace
