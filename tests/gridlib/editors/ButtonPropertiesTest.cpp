// The speed button's published properties and a glyph's picture, read back from a component stream
// and through the property storage.
#include "gridlib/editors/DBCtrlsGx.h"
#include "gridlib/editors/ToolCtrlsGx.h"
#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "testlib/BmpFiles.h"
#include "testlib/PublishedProperties.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace {

using proptest::Row;

TComponent* makeButton(TComponent* owner) { return new TSpeedButtonGx(owner); }

// Down needs a group (a button outside one is never down): it is read back below.
TEST(SpeedButtonProperties, EachReadBack) {
    guitest::EnsureApp();
    proptest::CheckRows(makeButton, {
                                        {"AllowAllUp", "0", "1"},
                                        {"GroupIndex", "0", "2"},
                                        {"Down", "0", nullptr},
                                        {"Caption", "", "Найти"},
                                        {"Enabled", "1", "0"},
                                        {"Flat", "0", "1"},
                                        {"Font", nullptr, "Name=Arial;Height=-15"},
                                        {"Layout", "0", "2"},
                                        {"Margin", "-1", "3"},
                                        {"NumGlyphs", "1", "2"},
                                        {"Spacing", "4", "6"},
                                        {"Transparent", "1", "0"},
                                        {"Visible", "1", "0"},
                                        {"Style", "0", "1"},
                                        {"Active", "0", "1"},
                                    });
}

TEST(SpeedButtonProperties, ADownButtonOfAGroupIsReadBackDown) {
    guitest::EnsureApp();
    proptest::Owner ownerA, ownerB, ownerC;
    auto* a = new TSpeedButtonGx(ownerA.form);
    auto* b = new TSpeedButtonGx(ownerB.form);
    auto* c = new TSpeedButtonGx(ownerC.form);
    a->SetParent(ownerA.form);
    b->SetParent(ownerB.form);
    c->SetParent(ownerC.form);
    for (TSpeedButtonGx* x : {a, b, c}) x->SetName("Button1");
    a->SetGroupIndex(1);
    a->SetDown(true);
    ASSERT_TRUE(a->Down());

    TMemoryStream stream;
    stream.WriteComponent(a);
    stream.SetPosition(0);
    stream.ReadComponent(c);
    EXPECT_EQ(c->GroupIndex(), 1);
    EXPECT_TRUE(c->Down()) << "read back from a component stream";

    TStringList paths;
    paths.Add("Button1.<P>.GroupIndex");
    paths.Add("Button1.<P>.Down");
    TMemoryStream stored;
    TPropWriterGx writer(&stored);
    writer.WriteOwnerProperties(ownerA.form, &paths);
    stored.SetPosition(0);
    TPropReaderGx reader(&stored);
    reader.ReadOwnerProperties(ownerB.form);
    EXPECT_TRUE(b->Down()) << "read back through the property storage";
}

// A picture whose every pixel differs from its neighbours, with a colour in each channel.
void drawGlyph(TBitmap* glyph) {
    glyph->SetSize(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            glyph->Canvas()->SetPixels(x, y, static_cast<TColor>(RGB(x * 36, y * 60 + 3, (x * 5 + y * 11) % 256)));
}

void expectSamePicture(TBitmap* got, TBitmap* want) {
    ASSERT_EQ(got->Width(), want->Width());
    ASSERT_EQ(got->Height(), want->Height());
    for (int y = 0; y < want->Height(); ++y)
        for (int x = 0; x < want->Width(); ++x)
            ASSERT_EQ(got->Canvas()->Pixels(x, y), want->Canvas()->Pixels(x, y)) << "pixel " << x << "," << y;
}

TEST(GlyphData, AGlyphIsReadBackPixelExact) {
    guitest::EnsureApp();
    // A speed button's glyph through a component stream.
    TSpeedButtonGx from(nullptr), to(nullptr);
    drawGlyph(from.Glyph());
    TMemoryStream stream;
    stream.WriteComponent(&from);
    stream.SetPosition(0);
    stream.ReadComponent(&to);
    expectSamePicture(to.Glyph(), from.Glyph());

    // A combo box's edit button glyph through a form stream and through the property storage.
    auto makeForm = [](const char* name) {
        auto* form = new TForm(nullptr);
        form->SetName(name);
        auto* edit = new TDBComboBoxGx(form);
        edit->SetName("Edit1");
        edit->SetParent(form);
        return form;
    };
    auto glyphOf = [](TForm* form) {
        return static_cast<TDBComboBoxGx*>(form->FindComponent("Edit1"))->EditButton()->Glyph();
    };
    TForm* formA = makeForm("FormA");
    TForm* formB = makeForm("FormB");
    TForm* formC = makeForm("FormC");
    drawGlyph(glyphOf(formA));

    TMemoryStream formStream;
    formStream.WriteComponent(formA->FindComponent("Edit1"));
    formStream.SetPosition(0);
    formStream.ReadComponent(formC->FindComponent("Edit1"));
    expectSamePicture(glyphOf(formC), glyphOf(formA));

    ASSERT_NO_THROW(proptest::StoreAndRead("Edit1.<P>.EditButton.Glyph", formA, formB));
    expectSamePicture(glyphOf(formB), glyphOf(formA));

    // An empty glyph stores nothing and clears none.
    TSpeedButtonGx empty(nullptr);
    TMemoryStream emptyStream;
    emptyStream.WriteComponent(&empty);
    emptyStream.SetPosition(0);
    emptyStream.ReadComponent(&to);
    expectSamePicture(to.Glyph(), from.Glyph());

    for (TForm* f : {formA, formB, formC}) f->Free();
    guitest::FlushDeletes();
}

// ---- Pictures a damaged stream holds ----------------------------------------------------------------

// Writes what it is given as a picture's "Data": stands in for a glyph whose stored picture was
// damaged or made by hand.
class TRawPicture : public TPersistent {
    PLANTMON_CLASS(TRawPicture, TPersistent)
public:
    std::string data;

protected:
    void DefineProperties(TFiler* filer) override {
        filer->DefineBinaryProperty(
            "Data", nullptr, [this](TStream* s) { s->WriteBuffer(data.data(), static_cast<long long>(data.size())); },
            true);
    }
};

class TRawGlyphButton : public TComponent {
    PLANTMON_CLASS(TRawGlyphButton, TComponent)
public:
    using TComponent::TComponent;
    TRawPicture* Glyph() const { return glyph_.get(); }

private:
    std::unique_ptr<TRawPicture> glyph_ = std::make_unique<TRawPicture>();
};

const bool rawGlyphRegistered = [] {
    RegisterPublishedProperties(TRawGlyphButton::StaticClass(),
                                {MakeProperty<TRawGlyphButton>("Glyph", ClassTypeInfo(TRawPicture::StaticClass()),
                                                               &TRawGlyphButton::Glyph)});
    return true;
}();

using testlib::BmpPaletteColour;

// A BMP file (testlib::BmpFile) as a glyph's Data holds it: its length, then the file.
std::string bmpData(int width, int height, int bits, std::size_t pixels, const std::function<char(std::size_t)>& pixel,
                    std::uint32_t compression = 0, std::uint32_t colours = 0, int offsetShift = 0) {
    const std::string file = testlib::BmpFile(width, height, bits, pixels, pixel, compression, colours, offsetShift);
    std::string data(4, '\0');
    testlib::PutLittleEndian(data, 0, static_cast<std::uint32_t>(file.size()), 4);
    return data + file;
}

// Rows of a 3 x 2 picture, bottom row first, as the depths below lay them out.
char bgrByte(std::size_t k) { return static_cast<char>(k * 17 + 5); }
TColor bgrPixel(int x, int y) {  // 24 bits, rows padded to 12 bytes
    const std::size_t at = static_cast<std::size_t>((1 - y) * 12 + x * 3);
    return static_cast<TColor>(RGB(static_cast<unsigned char>(bgrByte(at + 2)), static_cast<unsigned char>(bgrByte(at + 1)),
                                   static_cast<unsigned char>(bgrByte(at))));
}

// A picture whose header keeps its promises is read back pixel for pixel; one that states more
// pixels than it holds (whose missing rows would come from whatever the memory held), compressed
// pixels (whose runs may leave pixels unset) or more pixels than a glyph or a form picture can need
// is refused before anything is allocated for it: the read error of the stream, or a value the
// property storage skips, and the glyph as it was.
TEST(GlyphData, APictureIsReadOnlyWhenItHoldsWhatItsHeaderStates) {
    ASSERT_TRUE(rawGlyphRegistered);
    guitest::EnsureApp();
    auto fill = [](char b) { return [b](std::size_t) { return b; }; };
    auto none = fill(0);
    struct Case {
        const char* name;
        std::string data;
        // For a picture that is taken: its size and each pixel's colour.
        int width, height;
        std::function<TColor(int x, int y)> pixel;
    };
    auto refused = [](const char* name, std::string data) { return Case{name, std::move(data), 0, 0, nullptr}; };
    const Case cases[] = {
        {"24 bits, 3 x 2, bottom-up", bmpData(3, 2, 24, 24, bgrByte), 3, 2, bgrPixel},
        {"8 bits, 3 x 2, top-down, four colours", bmpData(3, -2, 8, 8, [](std::size_t k) { return char(k % 4); }, 0, 4),
         3, 2, [](int x, int y) { return BmpPaletteColour((y * 4 + x) % 4); }},
        {"1 bit, 9 x 2", bmpData(9, 2, 1, 8, fill(char(0xAA))), 9, 2,
         [](int x, int) { return BmpPaletteColour(x % 2 == 0 ? 1 : 0); }},
        {"1 bit, as wide as a picture may be", bmpData(TBitmap::MaxStreamedSide, 1, 1, 1024, none),
         TBitmap::MaxStreamedSide, 1, [](int, int) { return BmpPaletteColour(0); }},
        refused("1 bit, 5792 x 5792 in 130 bytes", bmpData(5792, 5792, 1, 68, none)),
        refused("4 bits, 64 x 64, a row short", bmpData(64, 64, 4, 32 * 63, none)),
        refused("8 bits, 64 x 64, a byte short", bmpData(64, 64, 8, 64 * 64 - 1, none)),
        refused("24 bits, 64 x 64, half the rows", bmpData(64, 64, 24, 192 * 32, none)),
        refused("32 bits, 64 x 64 in 122 bytes", bmpData(64, 64, 32, 68, none)),
        refused("32 bits, 64 x 64 top-down, a row short", bmpData(64, -64, 32, 256 * 63, none)),
        refused("32 bits, 8192 x 4095 in 122 bytes", bmpData(8192, 4095, 32, 68, none)),
        refused("32 bits, 2^30 x 2^31 top-down in 54 bytes", bmpData(1 << 30, INT_MIN, 32, 0, none)),
        refused("pixels past the end of the file", bmpData(3, 2, 24, 24, bgrByte, 0, 0, 4)),
        refused("pixels inside the palette", bmpData(3, 2, 8, 8, none, 0, 4, -4)),
        refused("more colours than 8 bits name", bmpData(3, 2, 8, 8, none, 0, 300)),
        refused("runs of 8 bits", bmpData(8, 8, 8, 2, [](std::size_t k) { return char(k); }, 1)),
        refused("1 bit, wider than a picture may be, every byte there",
                bmpData(TBitmap::MaxStreamedSide + 1, 1, 1, 1028, none)),
        refused("1 bit, 4097 x 4096, every byte there", bmpData(4097, 4096, 1, 516 * 4096, none)),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool taken = c.width > 0;
        for (const int reader : {0, 1, 2}) {
            SCOPED_TRACE(reader == 0 ? "component stream" : reader == 1 ? "property storage" : "property storage, raising");
            proptest::Owner from, to;
            auto* raw = new TRawGlyphButton(from.form);
            raw->SetName("Button1");
            raw->Glyph()->data = c.data;
            auto* button = new TSpeedButtonGx(to.form);
            button->SetName("Button1");
            button->SetParent(to.form);
            TBitmap before(2, 2);
            before.Canvas()->SetPixels(1, 1, clRed);
            button->Glyph()->Assign(&before);
            auto readIt = [&] {
                if (reader == 0) {
                    TMemoryStream stream;
                    stream.WriteComponent(raw);
                    stream.SetPosition(0);
                    stream.ReadComponent(button);
                } else {
                    IsRaiseReadErrorGx = reader == 2;
                    struct Restore {
                        ~Restore() { IsRaiseReadErrorGx = false; }
                    } restore;
                    proptest::StoreAndRead("Button1.<P>.Glyph", from.form, to.form);
                }
            };
            if (taken) {
                ASSERT_NO_THROW(readIt());
                TBitmap* g = button->Glyph();
                ASSERT_EQ(g->Width(), c.width);
                ASSERT_EQ(g->Height(), c.height);
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < std::min(c.width, 16); ++x)
                        ASSERT_EQ(g->Canvas()->Pixels(x, y), c.pixel(x, y)) << "pixel " << x << "," << y;
                continue;
            }
            if (reader == 1) ASSERT_NO_THROW(readIt()) << "skipped";
            else EXPECT_THROW(readIt(), EReadError);
            expectSamePicture(button->Glyph(), &before);
        }
    }
}

}  // namespace
