// The record stores' files when a FIFO stands under a file's name, or a file larger than a stored
// file may be: the store comes back at once, reads the other files and takes no record into those.
#include "components/auxiliary/ArcManager.h"
#include "components/auxiliary/IniDataSet.h"

#include "gui/WinApi.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "testlib/StoredFiles.h"
#include "testlib/TempDir.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

// Uses lstat rather than stat, so the name is judged by itself and not by a symlink target. The
// result is true only when the call succeeds and the mode is a FIFO, which lets the test show
// afterwards that the store left the FIFO where it was.
bool isFifo(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST(StoredRecordFiles, AFifoOrAnOversizedHourFileIsPassedOverAtOnce) {
    // The day directory is built under this scratch directory, while the store gets the relative
    // root .\\data, so the two meet only in this current directory.
    testlib::ScratchCurrentDir dir{"plantmon-ini"};
    guitest::EnsureApp();
    // Counts the message boxes shown. The store test expects none, and the archive test below
    // expects at least one.
    guitest::MessageBoxRecorder boxes;
    // The trailing slash lets the hour file names T14.KVD, T15.KVD and T16.KVD be joined straight
    // on.
    const std::string day = dir / "data/2010_05_17.KVD/";
    std::filesystem::create_directories(day);
    const TDateTime at14 = EncodeDateTime(2010, 5, 17, 14, 1, 0, 0);
    {
        // The one readable hour file holds a single record: R0 carries the record time as float
        // text and Value is 14. This is the record the store must still load past the other two
        // files.
        TIniFile f((day + "T14.KVD").c_str());
        f.WriteInteger("Header", "RecordCount", 1);
        f.WriteString("Header", "R0", FloatToStr(at14));
        f.WriteString("R0", "Value", "14");
    }
    // A read open of a FIFO waits for a writer, so the store has to pass over T15.KVD rather than
    // read it.
    const testlib::Fifo fifo(day + "T15.KVD");
    ASSERT_TRUE(fifo.Made());
    // The last check shows this file is MaxStoredFileSize + 1 bytes, one over the limit.
    ASSERT_TRUE(testlib::MakeOversizedFile(day + "T16.KVD"));

    TIniDataSet store(nullptr);
    store.SetRootDir(".\\data");
    store.SetTableName("T");
    TStringList fields;
    fields.Add("RecordTime");
    fields.Add("Value");
    store.SetFieldList(&fields);
    // Activation reads the day's hour files, so it runs inside ReadsAtOnce with the FIFO.
    testlib::ReadsAtOnce(fifo, [&] { store.SetActive(true); });
    ASSERT_TRUE(store.Active());
    // Only T14's record is counted; neither the FIFO nor the oversized file adds one.
    EXPECT_EQ(store.RecordCount(), 1);
    ASSERT_TRUE(store.First());
    EXPECT_EQ(store.FieldByName("Value")->AsString().str(), "14");
    for (int hour : {15, 16}) {
        SCOPED_TRACE(hour);
        // Half past 15 and 16 fall in the hours of the FIFO and the oversized file, and both
        // appends must be refused.
        testlib::ReadsAtOnce(fifo, [&] { EXPECT_FALSE(store.Append(EncodeDateTime(2010, 5, 17, hour, 30, 0, 0))); });
    }
    // The refused appends leave the count at T14's single record.
    EXPECT_EQ(store.RecordCount(), 1);
    EXPECT_EQ(boxes.Count(), 0);
    // Neither file is replaced or rewritten: the FIFO is still a FIFO and the big file keeps its
    // size.
    EXPECT_TRUE(isFifo(fifo.Path()));
    EXPECT_EQ(FileSizeOf((day + "T16.KVD").c_str()), MaxStoredFileSize + 1);
}

TEST(StoredRecordFiles, ADayArchiveNamedByAFifoIsRefusedAtOnce) {
    testlib::ScratchCurrentDir dir{"plantmon-arc"};
    guitest::EnsureApp();
    guitest::MessageBoxRecorder boxes;
    const testlib::Fifo fifo(dir / "arc.bin");
    ASSERT_TRUE(fifo.Made());
    TArcManager archive(nullptr);
    archive.SetFileName("arc.bin");
    archive.SetArcSize(2);
    testlib::ReadsAtOnce(fifo, [&] { archive.SetActive(true); });
    // Unlike the record store, the archive does not become active on a FIFO, and it reports this
    // with a message box.
    EXPECT_FALSE(archive.Active());
    EXPECT_GT(boxes.Count(), 0);
    EXPECT_TRUE(isFifo(fifo.Path()));
}

}  // namespace
