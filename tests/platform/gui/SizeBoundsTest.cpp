// Sizes a damaged form file holds: a control's sides and position, its constraints and its font
// keep within their bounds, painting costs pictures of what can show, and a form's window holds no
// more than the pictures of the largest screen.
#include "gui/Buttons.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "rtl/Streams.h"
#include "testlib/AllocationWatch.h"
#include "testlib/DamagedSizes.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

using damaged::Value;

TControl* panel(TComponent* owner) {
    auto* p = new TPanel(owner);
    p->SetCaption("Панель");
    return p;
}

TControl* shape(TComponent* owner) { return new TShape(owner); }

TControl* button(TComponent* owner) {
    auto* b = new TSpeedButton(owner);
    b->SetCaption("Кнопка");
    return b;
}

// Each read from a component stream into a control on a shown form, then painted.
TEST(SizeBounds, SidesPositionsConstraintsAndFontsFromADamagedStreamCostPicturesOfWhatCanShow) {
    ASSERT_TRUE(damaged::Registered);
    const struct {
        const char* name;
        TControl* (*make)(TComponent*);
        std::vector<Value> values;
    } cases[] = {
        {"height", panel, {{"Height", 1 << 30, MaxControlSide}}},
        {"width", panel, {{"Width", INT_MAX, MaxControlSide}}},
        {"below nothing", panel, {{"Width", INT_MIN, 0}, {"Height", -5, 0}}},
        {"position", panel, {{"Left", INT_MAX, MaxControlPosition}, {"Top", INT_MIN, -MaxControlPosition}}},
        {"least height", button, {{"Constraints.MinHeight", 1 << 30, MaxControlSide}, {"Height", 60, MaxControlSide}}},
        {"greatest width", button, {{"Constraints.MaxWidth", INT_MAX, MaxControlSide}, {"Width", 100, 100}}},
        {"width and height", panel, {{"Width", INT_MAX, MaxControlSide}, {"Height", INT_MAX, MaxControlSide}}},
        {"least width and height", button,
         {{"Constraints.MinWidth", 40000, MaxControlSide}, {"Constraints.MinHeight", 1 << 30, MaxControlSide}}},
        {"font, below", button, {{"Font.Height", INT_MIN, -MaxFontHeight}, {"Width", 400, 400}}},
        {"font", button, {{"Font.Height", 1 << 30, MaxFontHeight}}},
        {"graphic control's width and height", shape,
         {{"Width", INT_MAX, MaxControlSide}, {"Height", INT_MAX, MaxControlSide}, {"Left", INT_MIN, -MaxControlPosition}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        damaged::CheckReadAndPainted(c.make, c.values);
    }
}

// A form's window is drawn through a picture of its size that the window system keeps as well as
// its own: a size no screen shows gives up height, so neither picture holds more than
// MaxPicturePixels.
TEST(SizeBounds, AFormsWindowHoldsNoMoreThanTheLargestScreenShows) {
    ASSERT_TRUE(damaged::Registered);
    guitest::EnsureApp();
    TForm* from = new TForm(nullptr);
    auto* source = new damaged::TDamagedSizes(from);
    source->Set("Width", INT_MAX);
    source->Set("Height", INT_MAX);
    TForm* form = new TForm(nullptr);
    TMemoryStream stream;
    stream.WriteComponent(source);
    stream.SetPosition(0);
    stream.ReadComponent(form);
    EXPECT_EQ(form->Width(), MaxControlSide);
    EXPECT_EQ(form->Height(), MaxPicturePixels / MaxControlSide);
    {
        testlib::AllocationWatch watch;
        guitest::ShowForm(form);
        form->Repaint();
        guitest::Settle();
        if (testlib::AllocationWatch::Available()) {
            const std::size_t picture = static_cast<std::size_t>(MaxPicturePixels) * 4;
            EXPECT_LE(watch.Biggest(), picture);
            EXPECT_LE(watch.Rise(), 2 * picture + (16u << 20));
        }
    }
    // Inside another window a form is a control like any other.
    auto* host = new TForm(nullptr);
    form->SetParent(host);
    form->SetBounds(0, 0, MaxControlSide, MaxControlSide);
    EXPECT_EQ(form->Height(), MaxControlSide);
    host->Free();
    from->Free();
    guitest::FlushDeletes();
}

}  // namespace
