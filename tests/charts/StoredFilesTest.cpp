// A trend chart's pen file when a FIFO stands under its name, or a file larger than a stored file may
// be: the pens are read at once as from a missing file (they stay), and the chart, freed, leaves the
// file as it was.
#include "charts/LevelGraph.h"

#include "rtl/FileUtils.h"
#include "testlib/StoredFiles.h"
#include "testlib/TempDir.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

namespace {

TEST(LevelGraphPens, AFifoOrAnOversizedPenFileIsReadAtOnceAsMissingAndKept) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    const testlib::Fifo fifo(dir / "GraphColors.INI");
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(testlib::MakeOversizedFile(dir / "big.INI"));
    for (const std::string& path : {fifo.Path(), dir / "big.INI"}) {
        SCOPED_TRACE(path);
        testlib::ReadsAtOnce(fifo, [&] {
            TLevelGraph g(nullptr);
            g.SetName("LevelGraphP");
            g.GetGraphPen(1)->SetColor(clBlue);
            g.GetGraphPen(1)->SetWidth(2);
            g.SetIniName(path.c_str());
            EXPECT_EQ(g.GetGraphPen(1)->Color(), clBlue);
            EXPECT_EQ(g.GetGraphPen(1)->Width(), 2);
        });  // freed: its pens are not written over the file
    }
    struct stat st {};
    EXPECT_TRUE(lstat(fifo.Path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_EQ(FileSizeOf((dir / "big.INI").c_str()), MaxStoredFileSize + 1);
}

}  // namespace
