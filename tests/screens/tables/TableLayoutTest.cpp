// How the grid tables lie in the main window at its size: the general table's heading whole and its
// grid from the first row, the hydrosizer grid without a vertical bar.
#include "screens/tables/TableMain.h"
#include "screens/tables/Table_GS_work.h"

#include "TablesTestSupport.h"

#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using tablestest::TablesTest;

class TableLayoutTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        At(2010, 3, 15);
        InstallHydrosizerTemplate();
    }
    // The screen maximized in the main window at the program's own first size.
    void Show(TForm* screen) {
        form->SetBounds(0, 0, 1024, 740);
        guitest::ShowForm(form);
        form->ShowFormMaximized(screen);
        guitest::Settle();
    }
};

TEST_F(TableLayoutTest, GeneralTableShowsItsTitleWholeAndItsGridFromTheFirstRow) {
    REQUIRE_TEST_DB();
    auto* t = NewForm<TFormTableMain>(form);
    Show(t);
    // The user left the grid on the last row; the next reload leaves the cursor there and shows the
    // day from its first row all the same.
    t->ClientDataSetMainTable->Last();
    t->Reload();
    testlib::WaitForStatements();
    guitest::Settle();
    for (TLabel* l : {t->LabelCaption, t->Label1}) {
        SCOPED_TRACE(l->Name().str());
        EXPECT_GE(l->Height(), CalcTextRect(l->Font(), l->Caption(), TRect(0, 0, 0, 0), 0).Height());
        EXPECT_GE(l->Width(), CalcTextRect(l->Font(), l->Caption(), TRect(0, 0, 0, 0), 0).Width());
        EXPECT_LE(l->Top() + l->Height(), t->DateTimePicker1->Top());
    }
    TDBGridGx* grid = t->DBGridGxMainTable;
    EXPECT_EQ(grid->VisibleDataRowCount(), 4);
    // All four rows in view, so from the first.
    EXPECT_EQ(t->ClientDataSetMainTable->RecNo(), 4);
    // The grid lies whole inside the window, under the heading; in a window too low for its four rows the
    // heading stays whole above it and the rows scroll.
    for (int height : {740, 600, 480}) {
        SCOPED_TRACE(height);
        form->SetBounds(0, 0, height == 740 ? 1024 : 800, height);
        guitest::Settle();
        const TPoint top = t->ScreenToClient(grid->ClientToScreen(TPoint(0, 0)));
        const TPoint bottom = t->ScreenToClient(grid->ClientToScreen(TPoint(0, grid->Height())));
        EXPECT_LE(bottom.y, t->ClientHeight());
        const TPoint picker =
            t->ScreenToClient(t->DateTimePicker1->ClientToScreen(TPoint(0, t->DateTimePicker1->Height())));
        EXPECT_GE(top.y, picker.y) << "the date picker above the grid";
        const bool scrolls = (GetWindowLong(grid->Handle(), GWL_STYLE) & WS_VSCROLL) != 0;
        EXPECT_EQ(scrolls, grid->VisibleDataRowCount() < 4) << "every row shown or a bar to reach it";
        EXPECT_GE(grid->VisibleDataRowCount(), 1);
    }
}

// Maximised, the table lies inside the window and its rows need no bar. Where its columns fit, every
// heading is whole and no bar shows; where they do not, they scroll, and a scroll paints everything it
// uncovers: right of the last column lies the grid's ground, no digits of the columns that were there.
TEST_F(TableLayoutTest, GeneralTableFitsItsColumnsAndRepaintsWhatAScrollUncovers) {
    REQUIRE_TEST_DB();
    db->Exec("insert into puf_data (RecMoment, RVF, RGF, TRRS, TRRP) values ('2010-03-15 08:00:00', 67326, 120, 180, 240)");
    auto* t = NewForm<TFormTableMain>(form);
    TDBGridGx* grid = t->DBGridGxMainTable;
    auto style = [grid] { return GetWindowLong(grid->Handle(), GWL_STYLE); };
    auto inside = [t, grid] {
        const TPoint corner =
            t->ScreenToClient(grid->Parent()->ClientToScreen(TPoint(grid->Left() + grid->Width(), grid->Top() + grid->Height())));
        return corner.x <= t->ClientWidth() && corner.y <= t->ClientHeight();
    };
    Show(t);
    t->Reload();
    testlib::WaitForStatements();
    guitest::Settle();
    const int last = grid->ColCount() - 1;

    // The window is narrower than the columns: they scroll, the rows do not.
    EXPECT_EQ(style() & WS_VSCROLL, 0u);
    ASSERT_NE(style() & WS_HSCROLL, 0u);
    EXPECT_TRUE(inside());
    // Each scroll moves the picture and paints only what it uncovers: what it shows is what a whole new
    // paint shows, no text of a cell the window's edge cut before (right-aligned to that edge) left
    // standing beside the cell's own.
    for (int step = 0; step < grid->ColCount(); ++step) {
        const int before = grid->LeftCol();
        grid->Perform(WM_HSCROLL, SB_LINERIGHT, 0);
        guitest::Settle();
        if (grid->LeftCol() == before) break;
        const QImage moved = guitest::Grab(grid);
        grid->Invalidate();
        guitest::Settle();
        EXPECT_TRUE(moved == guitest::Grab(grid)) << "after a scroll to column " << grid->LeftCol();
    }
    ASSERT_GT(grid->LeftCol(), grid->FixedCols());
    const QImage shot = guitest::Grab(grid);
    // The picture holds the grid's border around its client area.
    const TPoint client = grid->ClientToScreen(TPoint(0, 0));
    const TPoint window = grid->Parent()->ClientToScreen(TPoint(grid->Left(), grid->Top()));
    const int ox = client.x - window.x, oy = client.y - window.y;
    const int x0 = grid->CellRect(last, 0).Right + 1;
    const int y1 = std::min(grid->ClientHeight(), grid->CellRect(0, grid->RowCount() - 1).Bottom);
    ASSERT_LT(x0, grid->ClientWidth());
    int stale = 0;
    for (int y = 0; y < y1; ++y)
        for (int x = x0; x < grid->ClientWidth(); ++x)
            if (guitest::PixelOf(shot, x + ox, y + oy) != ColorToRGB(grid->Color())) ++stale;
    EXPECT_EQ(stale, 0);

    // Columns that fit the window: all of them shown whole, from the first, and no bar.
    for (int i = 1; i < grid->Columns()->Count(); ++i) grid->Columns()->Items(i)->SetWidth(60);
    form->SetBounds(0, 0, 1000, 720);
    guitest::Settle();
    EXPECT_EQ(style() & (WS_HSCROLL | WS_VSCROLL), 0u);
    EXPECT_EQ(grid->LeftCol(), grid->FixedCols());
    EXPECT_GT(grid->CellRect(last, 0).Width(), 0);
    EXPECT_LE(grid->CellRect(last, 0).Right, grid->ClientWidth());
    EXPECT_TRUE(inside());
}

// The keys move the current row (scrolling the rows where the window is too low for all four) and the
// columns scroll sideways: after each step the picture is what a whole new paint shows, so the grid shows
// one current row with one dark cell and no old selection stands where a scroll carried it.
TEST_F(TableLayoutTest, GeneralTableRepaintsTheOldSelectionWhenItsRowsScroll) {
    REQUIRE_TEST_DB();
    db->Exec("insert into puf_data (RecMoment, RVF, RGF, TRRS, TRRP) values ('2010-03-15 08:00:00', 67326, 120, 180, 240)");
    auto* t = NewForm<TFormTableMain>(form);
    TDBGridGx* grid = t->DBGridGxMainTable;
    Show(t);
    t->Reload();
    testlib::WaitForStatements();
    const TSize sizes[] = {{800, 600}, {1024, 748}};
    for (const TSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        form->SetBounds(0, 0, size.cx, size.cy);
        guitest::Settle();
        grid->SetFocus();
        t->ClientDataSetMainTable->First();
        guitest::Settle();
        if (size.cx == 800) {
            ASSERT_LT(grid->VisibleDataRowCount(), 4) << "the rows scroll";
        }
        int step = 0;
        auto asPaintedAfresh = [&] {
            guitest::Settle();
            const QImage shown = guitest::Grab(grid);
            grid->Invalidate();
            guitest::Settle();
            EXPECT_TRUE(shown == guitest::Grab(grid)) << "after step " << step << ", row " << grid->Row() << ", column "
                                                      << grid->LeftCol();
            ++step;
        };
        for (WORD key : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP, VK_UP, VK_UP, VK_DOWN}) {
            guitest::Key(key, 0, grid);
            asPaintedAfresh();
        }
        for (int i = 0; i < 2; ++i) {
            grid->Perform(WM_HSCROLL, SB_LINERIGHT, 0);
            asPaintedAfresh();
        }
        for (WORD key : {VK_UP, VK_DOWN, VK_DOWN, VK_UP, VK_UP}) {
            guitest::Key(key, 0, grid);
            asPaintedAfresh();
        }
        grid->Perform(WM_HSCROLL, SB_LINELEFT, 0);
        asPaintedAfresh();
    }
}

// The hydrosizer table opens on its first row. Where the window holds its four rows it has no vertical
// bar; where it does not, a bar beside the columns reaches the rest.
TEST_F(TableLayoutTest, HydrosizerGridShowsItsRowsOrABarToReachThem) {
    REQUIRE_TEST_DB();
    auto* gs = NewForm<TFormTable_GS_work>(form);
    TDBGridGx* grid = gs->DBGridGx1;
    Show(gs);
    const TSize sizes[] = {{1024, 740}, {800, 600}, {1024, 740}};
    for (const TSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.cx) + " x " + std::to_string(size.cy));
        form->SetBounds(0, 0, size.cx, size.cy);
        guitest::Settle();
        gs->Reload();
        testlib::WaitForStatements();
        guitest::Settle();
        ASSERT_EQ(gs->ClientDataSet1->RecordCount(), 4);
        EXPECT_EQ(gs->ClientDataSet1->RecNo(), 1);
        const unsigned style = GetWindowLong(grid->Handle(), GWL_STYLE);
        const bool scrolls = (style & WS_VSCROLL) != 0;
        EXPECT_EQ(scrolls, grid->VisibleDataRowCount() < 4) << "every row shown or a bar to reach it";
        EXPECT_EQ(scrolls, size.cx == 800);
        EXPECT_EQ(style & WS_HSCROLL, 0u) << "the bar stands beside the columns, not over them";
        // The grid lies whole inside the window.
        const TPoint corner =
            gs->ScreenToClient(grid->ClientToScreen(TPoint(grid->ClientWidth(), grid->ClientHeight())));
        EXPECT_LE(corner.y, gs->ClientHeight());
    }
}

// The hydrosizer table stands in the middle of the window with its columns whole at every size the main
// window takes, whether the table is in front, behind another screen or the main window minimised
// meanwhile. Its vertical bar comes and goes with the height (800 x 600 needs it, the others not), and the
// grid narrowing or widening for it, inside the window's own layout pass, moves the table as well.
TEST_F(TableLayoutTest, HydrosizerTableStaysCentredWhateverTheWindowWentThrough) {
    REQUIRE_TEST_DB();
    auto* gs = NewForm<TFormTable_GS_work>(form);
    auto* other = NewForm<TFormTableMain>(form);
    TDBGridGx* grid = gs->DBGridGx1;
    Show(gs);
    gs->Reload();
    ASSERT_TRUE(testlib::WaitForStatements());
    guitest::Settle();
    ASSERT_EQ(gs->ClientDataSet1->RecordCount(), 4);
    enum class While { InFront, Behind, Minimised };
    const std::pair<While, const char*> ways[] = {
        {While::InFront, "in front"}, {While::Behind, "behind another screen"}, {While::Minimised, "minimised"}};
    const TSize sizes[] = {{1280, 1000}, {800, 600}, {1024, 740}, {800, 600}, {1280, 1000}, {1024, 740}};
    for (const auto& [way, name] : ways) {
        for (const TSize& size : sizes) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(size.cx) + " x " + std::to_string(size.cy));
            if (way == While::Behind) form->ShowFormMaximized(other);
            if (way == While::Minimised) form->SetWindowState(wsMinimized);
            guitest::Settle();
            if (way == While::Minimised) {
                // The size it comes back at.
                form->SetNormalBounds(TRect(0, 0, size.cx, size.cy));
                guitest::Settle();
                form->SetWindowState(wsNormal);
            } else {
                form->SetBounds(0, 0, size.cx, size.cy);
            }
            guitest::Settle();
            form->ShowFormMaximized(gs);
            guitest::Settle();
            ASSERT_EQ(form->Width(), size.cx);
            const int left = gs->ScreenToClient(grid->ClientToScreen(TPoint(0, 0))).x;
            const int right = gs->ClientWidth() - gs->ScreenToClient(grid->ClientToScreen(TPoint(grid->Width(), 0))).x;
            EXPECT_GE(right, 0) << "the grid whole inside the window";
            EXPECT_LE(std::abs(left - right), gs->Width() - gs->ClientWidth() + grid->Width() - grid->ClientWidth())
                << "centred: " << left << " px on the left, " << right << " on the right";
            EXPECT_LE(grid->CellRect(grid->ColCount() - 1, 0).Right, grid->ClientWidth()) << "the last column whole";
            const bool scrolls = (GetWindowLong(grid->Handle(), GWL_STYLE) & WS_VSCROLL) != 0;
            EXPECT_EQ(scrolls, size.cy == 600);
        }
    }
}

}  // namespace
