// Layout storage: the stored text of a column and of the grid, what a restore takes back with each
// option, positions claimed twice, other grids' keys, the per-user store under its own folder, and
// the property storage's interceptors of column widths and column order.
#include "GridTestSupport.h"

#include "gui/Forms.h"
#include "rtl/Filers.h"
#include "rtl/IniFiles.h"
#include "rtl/Streams.h"
#include "rtl/TypInfo.h"
#include "testlib/StoredFiles.h"
#include "testlib/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kFields[] = {"ASH", "MOISTURE", "DATE_T"};

class LayoutStorageTest : public gridtest::GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        cds.FieldDefs()->Add("ASH", ftFloat);
        cds.FieldDefs()->Add("MOISTURE", ftFloat);
        cds.FieldDefs()->Add("DATE_T", ftDateTime);
        cds.CreateDataSet();
        cds.AppendRecord({Variant(10.5), Variant(7.25), Variant(45000.0)});
        grid->SetName("Grid1");
        grid->SetDataSource(&source);
        for (const char* f : kFields) {
            TColumnGx* c = grid->Columns()->Add();
            c->SetFieldName(f);
            c->SetWidth(64);
        }
    }
    TColumnGx* Col(int i) const { return grid->Columns()->Items(i); }
    std::string Order() const { return FieldNames(); }
    std::string IniPath() const { return dir / "layout.ini"; }

    testlib::TempDir dir{"layout"};
};

TEST_F(LayoutStorageTest, EveryColumnIsOneKeyAndTheGridOneMore) {
    grid->SetRowHeight(30);
    grid->SetRowLines(2);
    Col(1)->SetVisible(false);
    Col(2)->Title()->SetSortMarker(smUpGx);
    Col(2)->SetDropDownRows(12);
    Col(2)->SetDropDownWidth(150);
    grid->SaveGridLayoutIni(IniPath(), "Layout", true);

    TIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("Layout", "Grid1.ASH", ""), "0,64,0,1,0,7,0");
    EXPECT_EQ(ini.ReadString("Layout", "Grid1.MOISTURE", ""), "1,64,0,0,0,7,0");
    EXPECT_EQ(ini.ReadString("Layout", "Grid1.DATE_T", ""), "2,64,2,1,1,12,150");
    EXPECT_EQ(ini.ReadString("Layout", "(Default)", ""), "30,2");
}

TEST_F(LayoutStorageTest, EachOptionTakesBackItsOwnWords) {
    struct Case {
        const char* stored;
        TColumnGxRestoreParams params;
        int width;
        TSortMarkerGx marker;
        int sortIndex;
        bool visible;
        unsigned dropDownRows;
        int dropDownWidth;
    };
    constexpr TColumnGxRestoreParams kAllButPositions = ~0u & ~crpColIndexGx;
    const Case cases[] = {
        {"2,80,1,0,1,7,0", crpColWidthsGx, 80, smNoneGx, 0, true, 7, 0},
        {"2 80", crpColWidthsGx, 80, smNoneGx, 0, true, 7, 0},
        {" 2 ,, 80 ", crpColWidthsGx, 80, smNoneGx, 0, true, 7, 0},  // runs of separators are one
        {"2,80,1,0,1,9,33", crpSortMarkerGx | crpColVisibleGx, 64, smDownGx, 1, false, 7, 0},
        {"2,80,1,0,1,9,33", crpDropDownRowsGx | crpDropDownWidthGx, 64, smNoneGx, 0, true, 9, 33},
        {"2,wide,up,x,y,z,w", kAllButPositions, 64, smNoneGx, 0, true, 7, 0},  // no numbers: the current values
        {"2,80,7", crpSortMarkerGx, 64, smNoneGx, 0, true, 7, 0},              // no such marker
        // Widths no grid can have: the column keeps its own.
        {"2,40000", crpColWidthsGx, 64, smNoneGx, 0, true, 7, 0},
        {"2,-5", crpColWidthsGx, 64, smNoneGx, 0, true, 7, 0},
        // A sort index no grid of three columns can have stays as stored; the list of sort-marked
        // columns does not grow to its size.
        {"2,80,1,0,1000000", crpSortMarkerGx, 64, smDownGx, 1000000, true, 7, 0},
        {"", kAllButPositions, 64, smNoneGx, 0, true, 7, 0},  // no entry: nothing changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Col(0)->SetWidth(64);
        Col(0)->SetVisible(true);
        Col(0)->Title()->SetSortMarkerRaw(smNoneGx);
        Col(0)->Title()->SetSortIndexRaw(0);
        Col(0)->SetDropDownRows(7);
        Col(0)->SetDropDownWidth(0);
        {
            TIniFile ini(IniPath());
            ini.EraseSection("L");
            if (*c.stored) ini.WriteString("L", "Grid1.ASH", c.stored);
        }
        grid->RestoreColumnsLayoutIni(IniPath(), "L", c.params);
        EXPECT_EQ(Col(0)->Width(), c.width);
        EXPECT_EQ(Col(0)->Title()->SortMarker(), c.marker);
        EXPECT_EQ(Col(0)->Title()->SortIndex(), c.sortIndex);
        EXPECT_EQ(Col(0)->Visible(), c.visible);
        EXPECT_EQ(Col(0)->DropDownRows(), c.dropDownRows);
        EXPECT_EQ(Col(0)->DropDownWidth(), c.dropDownWidth);
        EXPECT_LE(grid->SortMarkedColumns()->Count(), 3);
        EXPECT_EQ(Order(), "ASH,MOISTURE,DATE_T") << "positions only with their option";
    }
}

TEST_F(LayoutStorageTest, PositionsComeBackAndTheFirstClaimWins) {
    struct Case {
        const char* ash;
        const char* moisture;
        const char* date;
        const char* order;
    };
    const Case cases[] = {
        {"2", "0", "1", "MOISTURE,DATE_T,ASH"},
        // Both ASH and MOISTURE claim 1: ASH (first in collection order) moves there.
        {"1", "1", "0", "DATE_T,ASH,MOISTURE"},
        // A column without an entry claims the place it has: ASH keeps 0, DATE_T loses 2 to MOISTURE.
        {"", "2", "", "ASH,DATE_T,MOISTURE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        for (int i = 0; i < 3; ++i) grid->GetFieldColumns(kFields[i])->SetIndex(i);
        {
            TIniFile ini(IniPath());
            ini.EraseSection("L");
            if (*c.ash) ini.WriteString("L", "Grid1.ASH", c.ash);
            if (*c.moisture) ini.WriteString("L", "Grid1.MOISTURE", c.moisture);
            if (*c.date) ini.WriteString("L", "Grid1.DATE_T", c.date);
        }
        grid->RestoreColumnsLayoutIni(IniPath(), "L", crpColIndexGx);
        EXPECT_EQ(Order(), c.order);
    }
}

TEST_F(LayoutStorageTest, SortMarkersComeBackWithTheirOrder) {
    Col(0)->Title()->SetSortMarkerRaw(smDownGx);
    Col(2)->Title()->SetSortMarkerRaw(smUpGx);
    Col(2)->Title()->SetSortIndexRaw(1);
    Col(0)->Title()->SetSortIndexRaw(2);
    grid->SaveColumnsLayoutIni(IniPath(), "L", true);
    for (int i = 0; i < 3; ++i) {
        Col(i)->Title()->SetSortMarkerRaw(smNoneGx);
        Col(i)->Title()->SetSortIndexRaw(0);
    }
    grid->SetSortMarkedColumns();
    grid->RestoreColumnsLayoutIni(IniPath(), "L", crpSortMarkerGx);
    EXPECT_EQ(Col(0)->Title()->SortMarker(), smDownGx);
    EXPECT_EQ(Col(2)->Title()->SortMarker(), smUpGx);
    ASSERT_EQ(grid->SortMarkedColumns()->Count(), 2);
    EXPECT_EQ(grid->SortMarkedColumns()->GetColumn(0), Col(2)) << "sort index 1 first";
    EXPECT_EQ(grid->SortMarkedColumns()->GetColumn(1), Col(0));
}

// A damaged store's sort index past the column count leaves no run of empty entries as long as the
// number says: the columns it names follow the others in the order of their indexes.
TEST_F(LayoutStorageTest, ASortIndexPastTheColumnsTakesNoRoomOfItsOwn) {
    {
        TIniFile ini(IniPath());
        ini.WriteString("L", "Grid1.ASH", "0,64,1,1,2147483647,7,0");
        ini.WriteString("L", "Grid1.MOISTURE", "1,64,2,1,1,7,0");
        ini.WriteString("L", "Grid1.DATE_T", "2,64,1,1,7,7,0");
    }
    grid->RestoreColumnsLayoutIni(IniPath(), "L", crpSortMarkerGx);
    ASSERT_EQ(grid->SortMarkedColumns()->Count(), 3);
    EXPECT_EQ(grid->SortMarkedColumns()->GetColumn(0), Col(1));
    EXPECT_EQ(grid->SortMarkedColumns()->GetColumn(1), Col(2));
    EXPECT_EQ(grid->SortMarkedColumns()->GetColumn(2), Col(0));
}

// A column Ctrl-clicked into the sort after a damaged store gave another the largest index there is
// comes after it, with no index past the largest.
TEST_F(LayoutStorageTest, AColumnAddedToTheSortAfterTheLargestStoredIndexSortsLast) {
    {
        TIniFile ini(IniPath());
        ini.WriteString("L", "Grid1.ASH", "0,64,1,1,2147483647,7,0");
    }
    grid->SetOptionsGx(grid->OptionsGx() | dghMultiSortMarking);
    grid->RestoreColumnsLayoutIni(IniPath(), "L", crpSortMarkerGx);
    Col(1)->Title()->SetNextSortMarkerValue(true);
    EXPECT_EQ(Col(1)->Title()->SortMarker(), smDownGx);
    EXPECT_GE(Col(1)->Title()->SortIndex(), Col(0)->Title()->SortIndex());
    ASSERT_EQ(grid->SortMarkedColumns()->Count(), 2);
    EXPECT_EQ(grid->SortMarkedColumns()->GetColumn(0), Col(0));
    EXPECT_EQ(grid->SortMarkedColumns()->GetColumn(1), Col(1));
}

// A form read with its columns locked takes a title's sort index as it stands; one past the column
// count (a damaged form) follows the others in the sort-marked list rather than growing it to its size.
TEST_F(LayoutStorageTest, ASortIndexPastTheColumnsInAFormFollowsTheOthers) {
    grid->Columns()->BeginUpdate();
    Col(0)->Title()->SetSortMarkerRaw(smDownGx);
    Col(0)->Title()->SetSortIndex(1000000);
    Col(2)->Title()->SetSortMarkerRaw(smUpGx);
    Col(2)->Title()->SetSortIndex(1);
    grid->Columns()->EndUpdate();
    ASSERT_EQ(grid->SortMarkedColumns()->Count(), 2);
    EXPECT_EQ(grid->SortMarkedColumns()->GetColumn(0), Col(2));
    EXPECT_EQ(grid->SortMarkedColumns()->GetColumn(1), Col(0));
}

TEST_F(LayoutStorageTest, OtherGridsKeysStayUnlessTheSectionIsErased) {
    {
        TIniFile ini(IniPath());
        ini.WriteString("L", "Grid2.ASH", "0,99,0,1,0,7,0");
    }
    grid->SaveColumnsLayoutIni(IniPath(), "L", false);
    EXPECT_EQ(TIniFile(IniPath()).ReadString("L", "Grid2.ASH", ""), "0,99,0,1,0,7,0");
    EXPECT_EQ(TIniFile(IniPath()).ReadString("L", "Grid1.ASH", ""), "0,64,0,1,0,7,0");
    TIniFile ini(IniPath());
    grid->SaveColumnsLayout(&ini, "L");  // the INI object form never erases
    EXPECT_EQ(ini.ReadString("L", "Grid2.ASH", ""), "0,99,0,1,0,7,0");
    grid->SaveGridLayoutIni(IniPath(), "L", true);
    EXPECT_EQ(ini.ReadString("L", "Grid2.ASH", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("L", "Grid1.DATE_T", ""), "2,64,0,1,0,7,0");
}

// A save the file cannot take (the disk fills on the way) leaves the file as it was: never the section
// erased with only some of the grid's columns in it.
TEST_F(LayoutStorageTest, ASaveTheFileCannotTakeLeavesItAsItWas) {
    const std::string before = "[other]\nk=1\n[L]\nGrid2.ASH=0,99,0,1,0,7,0\n";
    for (bool wholeGrid : {false, true}) {
        SCOPED_TRACE(wholeGrid ? "grid" : "columns");
        testlib::WriteFile(IniPath(), before);
        {
            testlib::FileSizeLimit limit(before.size());
            ASSERT_TRUE(limit.Set());
            if (wholeGrid)
                EXPECT_THROW(grid->SaveGridLayoutIni(IniPath(), "L", true), Exception);
            else
                EXPECT_THROW(grid->SaveColumnsLayoutIni(IniPath(), "L", true), Exception);
        }
        EXPECT_EQ(testlib::ReadFile(IniPath()), before);
    }
}

// A field name from the database may hold what no key can: '=', or a line break followed by what
// would read as a key of its own. Its column's entry is one key all the same, which the column finds
// again; the other columns' keys stay as they always were and the save never fails half-way.
TEST_F(LayoutStorageTest, AFieldNameNoKeyCanHoldIsStoredAndFoundAgain) {
    const char* const odd[] = {"A=B", "X\n[L]\nGrid1.ASH=9,999", " padded "};
    for (const char* name : odd) {
        TColumnGx* c = grid->Columns()->Add();
        c->SetFieldName(name);
        c->SetWidth(40 + grid->Columns()->Count());
    }
    ASSERT_NO_THROW(grid->SaveColumnsLayoutIni(IniPath(), "L", true));
    TIniFile ini(IniPath());
    TStringList keys;
    ini.ReadSection("L", &keys);
    EXPECT_EQ(keys.Count(), 6);
    EXPECT_EQ(ini.ReadString("L", "Grid1.ASH", ""), "0,64,0,1,0,7,0");
    TStringList sections;
    ini.ReadSections(&sections);
    EXPECT_EQ(sections.Count(), 1);

    for (int i = 0; i < grid->Columns()->Count(); ++i) Col(i)->SetWidth(20);
    grid->RestoreColumnsLayoutIni(IniPath(), "L", crpColWidthsGx);
    EXPECT_EQ(Col(0)->Width(), 64);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(Col(i)->Width(), 40 + i + 1) << Col(i)->FieldName();
}

TEST_F(LayoutStorageTest, TheRowHeightComesBackAndAMissingEntryGivesZero) {
    grid->SetRowHeight(30);
    grid->SetRowLines(2);
    grid->SaveGridLayoutIni(IniPath(), "L", true);
    grid->SetRowHeight(0);
    grid->SetRowLines(0);
    grid->RestoreGridLayoutIni(IniPath(), "L", grpColWidthsGx);
    EXPECT_EQ(grid->RowHeight(), 0) << "without its option the grid entry is left alone";
    grid->RestoreGridLayoutIni(IniPath(), "L", grpRowHeightGx);
    EXPECT_EQ(grid->RowHeight(), 30);
    EXPECT_EQ(grid->RowLines(), 2);
    grid->RestoreGridLayoutIni(IniPath(), "Other", grpRowHeightGx);
    EXPECT_EQ(grid->RowHeight(), 0);
    EXPECT_EQ(grid->RowLines(), 0);

    // The grid options select their column options: positions and widths, nothing else.
    TIniFile ini(IniPath());
    ini.WriteString("L", "Grid1.MOISTURE", "0,90,1,0,1,3,40");
    ini.WriteString("L", "Grid1.ASH", "1");
    grid->RestoreGridLayout(&ini, "L", grpColIndexGx | grpColWidthsGx);
    EXPECT_EQ(Order(), "MOISTURE,ASH,DATE_T");
    EXPECT_EQ(Col(0)->Width(), 90);
    EXPECT_TRUE(Col(0)->Visible());
    EXPECT_EQ(Col(0)->DropDownRows(), 7u);
}

// A damaged grid entry or form value cannot make a data or title row's height wrap (to 0, where the
// row band divides by it, or below 0, where the rows vanish): a stored number outside the grid's
// bounds is no number a grid stored and counts as missing; a form value is brought within the bounds.
TEST_F(LayoutStorageTest, DamagedRowSizesGiveARowTheGridCanShow) {
    grid->SetOptions(grid->Options() & ~dgRowLines);
    grid->SetBounds(0, 0, 300, 200);
    struct Case {
        const char* stored;
        int rowHeight, rowLines, defaultRowHeight;
    };
    const Case cases[] = {
        {"9,330382099", 9, 0, 9},         // 9 + 330382099 x 13 lines wraps to 0
        {"0,268435456", 0, 0, 16},        // wraps below 0; with neither, the font's height
        {"40000,1", 0, 1, 13},
        {"-3,2", 0, 2, 26},
        {"30,2", 30, 2, 56},
        {"0,32767", 0, 32767, TCustomDBGridGx::MaxRowHeight},
    };
    TIniFile ini(IniPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ini.WriteString("L", "(Default)", c.stored);
        grid->RestoreGridLayout(&ini, "L", grpRowHeightGx);
        EXPECT_EQ(grid->RowHeight(), c.rowHeight);
        EXPECT_EQ(grid->RowLines(), c.rowLines);
        EXPECT_EQ(grid->DefaultRowHeight(), c.defaultRowHeight);
        EXPECT_EQ(grid->RowCount(), 2) << "the title and the record";
    }

    // The form's values, read as a form reads them: the data row's, the title row's (in one level
    // or two, where each caption is its 13-pixel text and the margin), the footer rows', the
    // frozen columns' and the columns' widths.
    Col(0)->Title()->SetCaption("A|B");
    Col(1)->Title()->SetCaption("A|C");
    struct FormCase {
        std::vector<std::pair<const char*, long long>> values;  // in the order written
        std::vector<long long> taken;                           // each as the grid takes it
        bool multiTitle;
        int row, height;  // a row (-1: the last) and its height
        int rowCount, fixedCols;
        long long columnWidth = 0;  // the Width of every column the form gives, if it gives columns
        int widthTaken = -1;        // every column's width then, if the case looks at it
    };
    constexpr int Max = TCustomDBGridGx::MaxRowHeight;
    constexpr int Footers = TCustomDBGridGx::MaxFooterRowCount;
    constexpr int IntMax = 2147483647;
    const FormCase formCases[] = {
        {{{"RowHeight", 9}, {"RowLines", 268435456}}, {9, Max}, false, 1, Max, 2, 1},
        {{{"RowHeight", 9}, {"RowLines", 330382099}}, {9, Max}, false, 1, Max, 2, 1},
        // 268435456 x 13 + 11 wraps below 0; 330382099 x 13 + 9 wraps to 0
        {{{"TitleHeight", 9}, {"TitleLines", 268435456}}, {9, Max}, false, 0, Max, 2, 1},
        {{{"TitleHeight", 7}, {"TitleLines", 330382099}}, {7, Max}, false, 0, Max, 2, 1},
        {{{"TitleHeight", 40000}, {"TitleLines", 0}}, {Max, 0}, false, 0, Max, 2, 1},
        {{{"TitleHeight", -40}, {"TitleLines", 2}}, {0, 2}, false, 0, 2 * 13 + 2, 2, 1},
        // The levels reach the tallest row; the 3-D title row is a pixel less.
        {{{"VTitleMargin", IntMax}}, {Max}, true, 0, Max - 1, 2, 1},      // 13 + the margin wraps
        {{{"VTitleMargin", 1100000000}}, {Max}, true, 0, Max - 1, 2, 1},  // two levels of it wrap
        {{{"VTitleMargin", -40}}, {0}, true, 0, 2 * 13 - 1, 2, 1},       // else the title row vanishes
        // The title, the record, the row above the footers and the footers.
        {{{"FooterRowCount", IntMax}}, {Footers}, false, -1, 16, 3 + Footers, 1},
        {{{"RowHeight", Max}, {"FooterRowCount", 70000}}, {Max, Footers}, false, -1, Max, 3 + Footers, 1},
        // All three columns frozen but the one the grid keeps scrolling.
        {{{"FrozenCols", IntMax}}, {IntMax}, false, 1, 16, 2, 3},
        // Under the title group "A" its two columns' widths add up, and wrap.
        {{}, {}, true, 1, 16, 2, 1, IntMax, TCustomDBGridGx::MaxColWidth},
        {{}, {}, false, 1, 16, 2, 1, -8, 0},
        // Fitting columns of 64 to at least an int's width of room fills each to the widest it can be.
        {{{"AutoFitColWidths", 1}, {"MinAutoFitWidth", IntMax}}, {1, IntMax}, false, 1, 16, 2, 1, 64,
         TCustomDBGridGx::MaxColWidth},
    };
    for (const FormCase& c : formCases) {
        std::string trace = c.multiTitle ? "multi-level" : "";
        for (const auto& [name, value] : c.values) trace += std::string(" ") + name + " " + std::to_string(value);
        if (c.columnWidth != 0) trace += " Width " + std::to_string(c.columnWidth);
        SCOPED_TRACE(trace);
        // Each form read into a grid of the font's sizes.
        grid->SetRowHeight(0);
        grid->SetRowLines(0);
        grid->SetTitleHeight(0);
        grid->SetTitleLines(0);
        grid->SetVTitleMargin(10);
        grid->SetFooterRowCount(0);
        grid->SetFrozenCols(0);
        grid->SetUseMultiTitle(c.multiTitle);
        grid->SetAutoFitColWidths(false);
        grid->SetMinAutoFitWidth(0);
        TMemoryStream stream;
        {
            TWriter w(&stream);
            w.WriteSignature();
            w.WriteComponentHeader(grid.get());
            for (const auto& [name, value] : c.values) {
                w.WriteStr(name);
                if (GetPropInfo(grid.get(), name)->PropType->Kind == tkEnumeration) w.WriteBoolean(value != 0);
                else w.WriteInteger(value);
            }
            if (c.columnWidth != 0) {
                w.WriteStr("Columns");
                w.WriteValue(vaCollection);
                for (int i = 0; i < 3; ++i) {
                    w.WriteListBegin();
                    w.WriteStr("FieldName");
                    w.WriteString(kFields[i]);
                    w.WriteStr("Title.Caption");
                    w.WriteString(Col(i)->Title()->Caption());
                    w.WriteStr("Width");
                    w.WriteInteger(c.columnWidth);
                    w.WriteListEnd();
                }
                w.WriteListEnd();
            }
            w.WriteListEnd();
            w.WriteListEnd();
        }
        stream.SetPosition(0);
        stream.ReadComponent(grid.get());
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(GetOrdProp(grid.get(), GetPropInfo(grid.get(), c.values[i].first)), c.taken[i]) << c.values[i].first;
        EXPECT_EQ(grid->RowCount(), c.rowCount);
        EXPECT_EQ(grid->RowHeights(c.row < 0 ? grid->RowCount() - 1 : c.row), c.height);
        EXPECT_EQ(grid->FixedCols(), c.fixedCols);
        if (c.widthTaken >= 0)
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(Col(i)->Width(), c.widthTaken) << i;
                EXPECT_EQ(grid->ColWidths(i + 1), c.widthTaken) << i;
            }
        TBitmap picture;
        grid->PaintOn(picture);
    }
}

// The form class the storage names sections after.
class TMainForm : public TForm {
    PLANTMON_CLASS(TMainForm, TForm)
public:
    using TForm::TForm;
};

TEST_F(LayoutStorageTest, TheSettingsStoreKeepsAFileOfItsOwnUnderTheUsersFolder) {
    testlib::TempDir config("xdg");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved ? saved : "";
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);

    TMainForm* form = NewForm<TMainForm>(nullptr);
    auto* side = new TComponent(form);
    side->SetName("SidePanel");
    gridtest::TestGrid* g = new gridtest::TestGrid(side);
    g->SetName("Grid1");
    g->SetDataSource(&source);
    TColumnGx* c = g->Columns()->Add();
    c->SetFieldName("ASH");
    c->SetWidth(70);
    g->SetRowHeight(25);
    EXPECT_EQ(g->StorageSectionName(), "TMainFormSidePanel.Grid1");
    EXPECT_EQ(grid->StorageSectionName(), "Grid1") << "no form among the owners";
    auto* direct = new gridtest::TestGrid(form);
    direct->SetName("Grid9");
    EXPECT_EQ(direct->StorageSectionName(), "TMainFormGrid9");

    {
        TRegIniFile reg("Software\\Plant\\Grids");
        reg.WriteString("TMainFormSidePanel.Grid1", "Grid1.OLD", "0,1,0,1,0,7,0");
        g->SaveGridLayout(&reg);
        EXPECT_EQ(reg.ReadString("TMainFormSidePanel.Grid1", "Grid1.ASH", ""), "0,70,0,1,0,7,0")
            << "the store's own object";
    }
    const std::string file = config.Path() + "/plantmon/Software/Plant/Grids.ini";
    ASSERT_TRUE(std::filesystem::exists(file));
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("TMainFormSidePanel.Grid1", "Grid1.OLD", "gone"), "gone") << "always an empty section";
    EXPECT_EQ(ini.ReadString("TMainFormSidePanel.Grid1", "Grid1.ASH", ""), "0,70,0,1,0,7,0");
    EXPECT_EQ(ini.ReadString("TMainFormSidePanel.Grid1", "(Default)", ""), "25,0");

    c->SetWidth(10);
    g->SetRowHeight(0);
    {
        TRegIniFile reg("Software\\Plant\\Grids");
        g->RestoreGridLayout(&reg, grpColWidthsGx | grpRowHeightGx);
    }
    EXPECT_EQ(c->Width(), 70);
    EXPECT_EQ(g->RowHeight(), 25);

    form->Free();
    if (saved) setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

// ---- Property storage ---------------------------------------------------------------------------------

struct GridForm {
    TForm* form;
    gridtest::TestGrid* grid;
    GridForm(const char* name, TDataSource* source, std::initializer_list<const char*> fields) {
        form = NewForm<TForm>(nullptr);
        form->SetName(name);
        grid = new gridtest::TestGrid(form);
        grid->SetName("Grid1");
        grid->SetParent(form);
        grid->SetDataSource(source);
        int w = 50;
        for (const char* f : fields) {
            TColumnGx* c = grid->Columns()->Add();
            c->SetFieldName(f);
            c->SetWidth(w);
            w += 10;
        }
    }
    ~GridForm() { form->Free(); }
    std::string Order() const {
        std::string s;
        for (int i = 0; i < grid->Columns()->Count(); ++i)
            s += (i ? "," : "") + grid->Columns()->Items(i)->FieldName().str();
        return s;
    }
};

void storeProps(TComponent* owner, std::initializer_list<const char*> paths, TMemoryStream& out) {
    TStringList list;
    for (const char* p : paths) list.Add(p);
    TPropWriterGx writer(&out);
    writer.WriteOwnerProperties(owner, &list);
    out.SetPosition(0);
}

void loadProps(TComponent* owner, TMemoryStream& in) {
    in.SetPosition(0);
    TPropReaderGx reader(&in);
    reader.ReadOwnerProperties(owner);
}

TEST_F(LayoutStorageTest, TheColumnOrderIsItsQuotedFieldNames) {
    TColumnsGxPropertyInterceptor order(grid->Columns());
    EXPECT_EQ(order.ColumnsIndex(), "\"ASH\",\"MOISTURE\",\"DATE_T\"");
    order.SetColumnsIndex("\"MOISTURE\",\"ASH\"");
    EXPECT_EQ(Order(), "MOISTURE,ASH,DATE_T");
    order.SetColumnsIndex("\"GONE\",\"date_t\",\"ASH\",\"X\",\"Y\",\"Z\"");  // unknown names are skipped
    EXPECT_EQ(Order(), "MOISTURE,DATE_T,ASH");
    gridtest::TestGrid empty(nullptr);
    EXPECT_EQ(TColumnsGxPropertyInterceptor(empty.Columns()).ColumnsIndex(), "");
}

// A query's unnamed expression gives a field name with quotes and commas: the stored order still
// names each column, so the order comes back whole.
TEST_F(LayoutStorageTest, TheColumnOrderComesBackWhateverTheFieldNamesHold) {
    Col(0)->SetFieldName("IFNULL(ASH,\"\")");
    Col(1)->SetFieldName("\"MOISTURE\"");
    Col(2)->SetFieldName(" DATE_T, \"\"");
    TColumnsGxPropertyInterceptor order(grid->Columns());
    Col(2)->SetIndex(0);
    const std::string shown = Order();
    const AnsiString stored = order.ColumnsIndex();
    Col(0)->SetIndex(2);
    ASSERT_NE(Order(), shown);
    order.SetColumnsIndex(stored);
    EXPECT_EQ(Order(), shown);
    EXPECT_EQ(order.ColumnsIndex(), stored);
}

// Columns of one field name (unbound columns all have an empty one, a field may be shown twice): the
// stored order names each of them once, and each name places a column not placed yet, so the order
// comes back as it was stored, also onto the grid that stored it.
TEST_F(LayoutStorageTest, TheColumnOrderComesBackWithColumnsOfOneName) {
    struct Case {
        std::vector<const char*> names;
        std::vector<int> shown;    // the columns' order when stored, by their place in the collection
        std::vector<int> shuffle;  // another order before the stored one is read back
    };
    const Case cases[] = {
        {{"", "ASH", ""}, {0, 1, 2}, {2, 0, 1}},
        {{"", "ASH", ""}, {2, 1, 0}, {0, 1, 2}},
        {{"ASH", "ASH", "MOISTURE"}, {1, 2, 0}, {0, 1, 2}},
        {{"", "", "", "DATE_T"}, {3, 1, 0, 2}, {2, 0, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.size());
        grid->Columns()->Clear();
        std::vector<TColumnGx*> made;
        for (const char* name : c.names) {
            made.push_back(grid->Columns()->Add());
            made.back()->SetFieldName(name);
        }
        auto arrange = [&](const std::vector<int>& order) {
            for (std::size_t i = 0; i < order.size(); ++i) made[order[i]]->SetIndex(static_cast<int>(i));
        };
        auto now = [&] {
            std::vector<int> order;
            for (int i = 0; i < grid->Columns()->Count(); ++i)
                for (std::size_t k = 0; k < made.size(); ++k)
                    if (made[k] == Col(i)) order.push_back(static_cast<int>(k));
            return order;
        };
        arrange(c.shown);
        ASSERT_EQ(now(), c.shown);
        TColumnsGxPropertyInterceptor order(grid->Columns());
        const AnsiString stored = order.ColumnsIndex();
        order.SetColumnsIndex(stored);
        EXPECT_EQ(now(), c.shown) << "read back onto the grid that stored it";
        arrange(c.shuffle);
        order.SetColumnsIndex(stored);
        EXPECT_EQ(order.ColumnsIndex(), stored);
        // Columns of one name are alike to the store: the names come back in their places.
        std::string want, got;
        for (int k : c.shown) want += std::string(c.names[static_cast<std::size_t>(k)]) + ";";
        for (int k : now()) got += std::string(c.names[static_cast<std::size_t>(k)]) + ";";
        EXPECT_EQ(got, want);
    }
}

TEST_F(LayoutStorageTest, StoredWidthsAndOrderComeBackThroughThePropertyStorage) {
    GridForm a("FormA", &source, {"ASH", "MOISTURE", "DATE_T"});
    a.grid->Columns()->Items(2)->SetIndex(0);
    ASSERT_EQ(a.Order(), "DATE_T,ASH,MOISTURE");
    TMemoryStream stream;
    // The order first, so that the widths, stored by position, land on the same columns.
    storeProps(a.form, {"Grid1.<P>.Columns.ColumnsIndex", "Grid1.<P>.Columns.<ForAllItems>.Width"}, stream);

    // A plain grid: the widths become the columns' widths, the order comes back.
    GridForm b("FormB", &source, {"ASH", "MOISTURE", "DATE_T"});
    loadProps(b.form, stream);
    EXPECT_EQ(b.Order(), "DATE_T,ASH,MOISTURE");
    EXPECT_EQ(b.grid->Columns()->Items(0)->Width(), 70);
    EXPECT_EQ(b.grid->Columns()->Items(1)->Width(), 50);
    EXPECT_EQ(b.grid->Columns()->Items(2)->Width(), 60);

    // A fitting grid: the stored widths are what the fitting scales from.
    GridForm c("FormC", &source, {"ASH", "MOISTURE", "DATE_T"});
    c.grid->SetAutoFitColWidths(true);
    loadProps(c.form, stream);
    EXPECT_EQ(c.grid->Columns()->Items(0)->FitBaseWidth(), 70);
    EXPECT_EQ(c.grid->Columns()->Items(1)->FitBaseWidth(), 50);
    EXPECT_EQ(c.grid->Columns()->Items(2)->FitBaseWidth(), 60);
}

}  // namespace

namespace {

// Columns made for the dataset's fields show the fields in their order: a column moves by moving its
// field. A stored order put back in one go (one layout at its end) still gives every column the place
// it was stored at, not one worked out from places that earlier moves had already changed.
struct FieldColumnsLayoutTest : gridtest::GridTest {
    testlib::TempDir dir{"layout-fields"};
};

TEST_F(FieldColumnsLayoutTest, TheStoredOrderComesBackInOneGo) {
    Open(5);
    grid->SetName("Grid1");
    grid->SetBounds(0, 0, 300, 200);
    ASSERT_EQ(FieldNames(), "ID,Name,Amount");
    grid->Columns()->Items(2)->SetIndex(0);
    ASSERT_EQ(FieldNames(), "Amount,ID,Name");
    TIniFile ini(dir / "layout.ini");
    grid->SaveColumnsLayout(&ini, "L");
    TColumnsGxPropertyInterceptor order(grid->Columns());
    const AnsiString stored = order.ColumnsIndex();
    // The fields back in the dataset's order, the grid following them.
    auto reset = [&] {
        cds.FieldByName("ID")->SetIndex(0);
        cds.FieldByName("Name")->SetIndex(1);
        ASSERT_EQ(FieldNames(), "ID,Name,Amount");
    };

    reset();
    grid->RestoreColumnsLayout(&ini, "L", crpColIndexGx);
    EXPECT_EQ(FieldNames(), "Amount,ID,Name") << "a layout read back";

    reset();
    order.SetColumnsIndex(stored);
    EXPECT_EQ(FieldNames(), "Amount,ID,Name") << "an order read back through the property storage";
    EXPECT_EQ(cds.Fields()->Fields(0)->FieldName(), "Amount") << "the fields follow";
}

}  // namespace
