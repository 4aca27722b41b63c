// The speed button's published properties and a glyph's picture, read back from a component stream
// and through the property storage.
#include "gridlib/editors/DBCtrlsGx.h"
#include "gridlib/editors/ToolCtrlsGx.h"
#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "testlib/PublishedProperties.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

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

}  // namespace
