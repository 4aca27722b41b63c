// A client dataset's data packet file when a FIFO stands under its name, or a file larger than a
// stored file may be: the open and the load fail at once with the reason, and nothing replaces it.
#include "rtl/FileUtils.h"
#include "testlib/DataTestSupport.h"
#include "testlib/StoredFiles.h"
#include "testlib/TempDir.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

using namespace datatest;

namespace {

TEST(StoredDataPackets, AFifoOrAnOversizedPacketFileIsRefusedAtOnce) {
    testlib::TempDir dir;
    const testlib::Fifo fifo(dir / "GS_work.xml");
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(testlib::MakeOversizedFile(dir / "big.xml"));
    for (const std::string& path : {fifo.Path(), dir / "big.xml"}) {
        SCOPED_TRACE(path);
        TClientDataSet opened(nullptr), loaded(nullptr);
        opened.SetFileName(path.c_str());
        testlib::ReadsAtOnce(fifo, [&] {
            EXPECT_THROW(opened.Open(), EFOpenError);
            EXPECT_THROW(loaded.LoadFromFile(path.c_str()), EFOpenError);
        });
        EXPECT_FALSE(opened.Active());
        EXPECT_FALSE(loaded.Active());
    }
    struct stat st {};
    EXPECT_TRUE(lstat(fifo.Path().c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_EQ(FileSizeOf((dir / "big.xml").c_str()), MaxStoredFileSize + 1);
}

}  // namespace
