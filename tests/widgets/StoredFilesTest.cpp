// The widgets' colour files and a label's font file, when a FIFO stands under the file's name: every
// widget reads it at once as a missing file (its colours stay), and none replaces it.
#include "widgets/Arrow.h"
#include "widgets/Barrel.h"
#include "widgets/DensMeter.h"
#include "widgets/OutField.h"
#include "widgets/Poligon.h"
#include "widgets/Pump.h"
#include "widgets/ShlamBox.h"
#include "widgets/TermoScale.h"
#include "widgets/Tolmerautil.h"
#include "widgets/WaterBox.h"
#include "WidgetTestSupport.h"

#include "gui/ExtCtrls.h"
#include "gui/StdCtrls.h"
#include "testlib/StoredFiles.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// lstat, unlike stat, looks at the path itself rather than at a link's target. So this is true
// only while the name is still the FIFO, not a regular file put in its place.
bool isFifo(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Reads (or writes) the widget's section of its colour file; its colour before and after the read.
template <class W>
bool useColourFile(const std::string& file, bool write, TColor& before, TColor& after) {
    // Builds a throwaway widget named Widget1, points it at the file and sets teal, so any colour
    // read from the file would show as a change. A write goes through SaveConfig, and a read goes
    // through LoadConfig on the widget's own section.
    W w(nullptr);
    w.SetName("Widget1");
    w.SetConfigName(file.c_str());
    w.SetColor(clTeal);
    before = w.Color();
    const bool done = write ? w.SaveConfig() : w.LoadConfig("");
    after = w.Color();
    return done;
}

}  // namespace

// Each widget makes a read and then a write against the FIFO. The read must succeed as if the file
// were missing and the write must fail. Neither may change the colour, and the name must still be
// a FIFO afterwards.
TEST(StoredColourFiles, AFifoNamedLikeTheColourFileIsRefusedAtOnce) {
    widgettest::ScratchDir dir;
    const testlib::Fifo fifo(dir / "Colors.INI");
    ASSERT_TRUE(fifo.Made());
    using Use = std::function<bool(const std::string&, bool, TColor&, TColor&)>;
    const struct Case {
        const char* widget;
        Use use;
    } cases[] = {
        {"TDensMeter", useColourFile<TDensMeter>}, {"TTermoScale", useColourFile<TTermoScale>},
        {"TShlamBox", useColourFile<TShlamBox>},   {"TBarrel", useColourFile<TBarrel>},
        {"TOutField", useColourFile<TOutField>},   {"TArrow", useColourFile<TArrow>},
        {"TWaterBox", useColourFile<TWaterBox>},   {"TPoligon", useColourFile<TPoligon>},
        {"TPump", useColourFile<TPump>},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        for (const bool write : {false, true}) {
            bool done = !write;
            TColor before = 0, after = 0;
            testlib::ReadsAtOnce(fifo, [&] { done = c.use(fifo.Path(), write, before, after); });
            EXPECT_EQ(done, !write) << (write ? "written" : "not read");
            EXPECT_EQ(after, before);
            EXPECT_TRUE(isFifo(fifo.Path()));
        }
    }
}

// The label's font file is named after its parent panel, hence the FIFO PanelLevel.INI. Loading it
// reports success and keeps size 13; saving reports failure and leaves the FIFO in place.
TEST(StoredColourFiles, AFifoNamedLikeALabelsFontFileIsRefusedAtOnce) {
    widgettest::ScratchDir dir;
    const testlib::Fifo fifo(dir / "PanelLevel.INI");
    ASSERT_TRUE(fifo.Made());
    TPanel panel(nullptr);
    panel.SetName("PanelLevel");
    TLabel label(nullptr);
    label.SetName("LabelLevel");
    label.SetParent(&panel);
    label.Font()->SetSize(13);
    testlib::ReadsAtOnce(fifo, [&] { EXPECT_TRUE(LoadControlFont(&label)); });
    EXPECT_EQ(label.Font()->Size(), 13);
    testlib::ReadsAtOnce(fifo, [&] { EXPECT_FALSE(SaveControlFont(&label)); });
    EXPECT_TRUE(isFifo(fifo.Path()));
    label.SetParent(nullptr);
}
