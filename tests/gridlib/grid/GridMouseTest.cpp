// The grid's mouse on a shown grid: column sizing (also of a frozen column) and moving (also with
// the right button), title buttons with immediate and Ctrl-deferred sort marking, check-box clicks,
// selecting cells, records and columns by pressing and dragging, the automatic scroll (also of a
// column selection) on a timer clock the test runs, the deferred automatic drag, the wheel, the
// scroll-bar messages and the thumbs tracked.
#include "GridTestSupport.h"
#include "GridTimerClock.h"

#include "gui/Forms.h"
#include "gui/WindowFrame.h"
#include "gui/WinApi.h"

#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

using gridtest::ShownGridTest;
using gridtest::TimerClock;

class GridMouseTest : public ShownGridTest {
protected:
    TRect Cell(int col, int row) const { return grid->CellRect(col, row); }
    TPoint Centre(int col, int row) const {
        const TRect r = Cell(col, row);
        return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // Cells selectable as a rectangle, and a record being typed (its ID 100) in the place of the third.
    void TypeNewRecordAtThird() {
        grid->SetOptions(grid->Options() | dgMultiSelect);
        grid->SetSelectedIndex(0);
        cds.SetRecNo(3);
        guitest::Key(VK_INSERT, 0, grid.get());
        ASSERT_EQ(cds.State(), dsInsert);
        cds.FieldByName("ID")->SetAsInteger(100);
    }
    // Mouse messages as the window gets them while the left button is held.
    void Press(TPoint p, WPARAM keys = 0) { grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y)); }
    void Move(TPoint p, WPARAM keys = 0) { grid->Perform(WM_MOUSEMOVE, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y)); }
    void Release(TPoint p, WPARAM keys = 0) { grid->Perform(WM_LBUTTONUP, keys, MAKELPARAM(p.x, p.y)); }

    // A step of the mouse over a record's row (every record in view) in a data column (-1: the
    // indicator), with Shift or Ctrl held as keys say.
    struct Step {
        enum Act { Down, Drag, Up, Click, RightClick } act;
        int col, recNo;
        WPARAM keys = 0;
    };
    // Beside (a column) and Below (a record): the ground right of every column or under every row.
    static constexpr int Beside = 99, Below = 99;
    TPoint At(int col, int recNo) const {
        if (col == Beside || recNo == Below) {
            const TRect last =
                Cell(grid->ColCount() - 1, recNo == Below ? grid->RowCount() - 1 : grid->TopDataOffset() + recNo - 1);
            return TPoint(col == Beside ? last.Right + 10 : last.Left + 5,
                          recNo == Below ? last.Bottom + 10 : (last.Top + last.Bottom) / 2);
        }
        return Centre(col < 0 ? 0 : grid->DataToRawColumn(col), grid->TopDataOffset() + recNo - 1);
    }
    // The pointer comes from elsewhere: a drag counts a move only from where the window saw it last.
    void Walk(const std::vector<Step>& steps) {
        grid->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(grid->ClientWidth() - 1, grid->ClientHeight() - 1));
        for (const Step& s : steps) {
            const TPoint p = At(s.col, s.recNo);
            if (s.act == Step::Down || s.act == Step::Click) Press(p, s.keys);
            if (s.act == Step::Drag) Move(p, s.keys);
            if (s.act == Step::Up || s.act == Step::Click) Release(p, s.keys);
            if (s.act == Step::RightClick) {
                grid->Perform(WM_RBUTTONDOWN, MK_RBUTTON | s.keys, MAKELPARAM(p.x, p.y));
                grid->Perform(WM_RBUTTONUP, s.keys, MAKELPARAM(p.x, p.y));
            }
        }
    }
    // The selection in words: "none", "records 2,3", "cells 0-2 x 2-4" (data columns, then IDs),
    // "columns 0,1" or "all".
    std::string Selected() {
        TDBGridGxSelection* sel = grid->Selection();
        const TBookmark here = cds.Bookmark();
        auto id = [&](const TBookmark& b) {
            cds.GotoBookmark(b);
            return cds.FieldByName("ID")->AsString().str();
        };
        std::string s;
        switch (sel->SelectionType()) {
        case gstNon: s = "none"; break;
        case gstRecordBookmarks:
            s = "records ";
            for (int i = 0; i < sel->Rows()->Count(); ++i) s += (i ? "," : "") + id(sel->Rows()->Items(i));
            break;
        case gstRectangle: {
            TDBGridGxSelectionRect* r = sel->Rect();
            s = "cells " + std::to_string(r->GetLeftCol()) + "-" + std::to_string(r->GetRightCol()) + " x " +
                id(r->GetTopRow()) + "-" + id(r->GetBottomRow());
            break;
        }
        case gstColumns:
            s = "columns ";
            for (int i = 0; i < sel->Columns()->Count(); ++i)
                s += (i ? "," : "") + std::to_string(sel->Columns()->GetColumn(i)->Index());
            break;
        case gstAll: s = "all"; break;
        }
        cds.GotoBookmark(here);
        return s;
    }
};

TEST_F(GridMouseTest, AColumnIsSizedByItsTitleBorderTracedOrOnRelease) {
    Open(5);
    Show();
    const int raw = grid->DataToRawColumn(1);
    for (bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "on release");
        grid->SetOptionsGx(traced ? grid->OptionsGx() | dghTraceColSizing : grid->OptionsGx() & ~dghTraceColSizing);
        const int before = grid->ColWidths(raw);
        const TPoint border(Cell(raw, 0).Right, Cell(raw, 0).Top + 3);
        Press(border);
        EXPECT_EQ(grid->GridState(), gsColSizing);
        Move(TPoint(border.x + 15, border.y));
        EXPECT_EQ(grid->ColWidths(raw), traced ? before + 15 : before) << "a traced column follows the mouse";
        Move(TPoint(border.x + 20, border.y));
        Release(TPoint(border.x + 20, border.y));
        EXPECT_EQ(grid->ColWidths(raw), before + 20);
        EXPECT_EQ(grid->GridState(), gsNormal);
    }
}

// A data row's lower border dragged in the indicator column to 30 pixels: every data row is 30
// pixels tall from then on, the lines dropped, also when 30 already was the stored margin.
TEST_F(GridMouseTest, ARowDraggedToAHeightMakesItEveryDataRowsHeight) {
    Open(5);
    grid->SetRowSizingAllowed(true);
    Show();
    struct Case {
        int rowHeight, rowLines;
    };
    for (const Case& c : {Case{0, 3}, Case{30, 1}}) {
        SCOPED_TRACE("RowHeight " + std::to_string(c.rowHeight) + ", RowLines " + std::to_string(c.rowLines));
        grid->SetRowHeight(c.rowHeight);
        grid->SetRowLines(c.rowLines);
        ASSERT_NE(grid->DefaultRowHeight(), 30);
        const int row = grid->TopDataOffset() + 1;
        const TRect cell = Cell(0, row);
        const TPoint border(cell.Left + 3, cell.Bottom);
        Press(border);
        ASSERT_EQ(grid->GridState(), gsRowSizing);
        const TPoint to(border.x, cell.Top + 30);
        Move(to);
        Release(to);
        guitest::Settle();
        EXPECT_EQ(grid->RowHeight(), 30);
        EXPECT_EQ(grid->RowLines(), 0);
        EXPECT_EQ(grid->DefaultRowHeight(), 30);
        for (int r = grid->TopDataOffset(); r < grid->RowCount(); ++r) EXPECT_EQ(grid->RowHeights(r), 30) << r;
    }
}

TEST_F(GridMouseTest, AFrozenColumnIsSizedInTheTitles) {
    Open(5);
    grid->SetFrozenCols(1);
    Show();
    ASSERT_EQ(grid->FixedCols(), grid->IndicatorOffset() + 1);
    const int raw = grid->DataToRawColumn(0);
    const int before = grid->ColWidths(raw);
    const TPoint border(Cell(raw, 0).Right, Cell(raw, 0).Top + 3);
    Press(border);
    EXPECT_EQ(grid->InteractionState(), dgsColSizing);
    Move(TPoint(border.x + 12, border.y));
    Release(TPoint(border.x + 12, border.y));
    EXPECT_EQ(grid->InteractionState(), dgsNormal);
    EXPECT_EQ(grid->ColWidths(raw), before + 12);

    const TPoint inData(Cell(raw, 2).Right, Centre(raw, 2).y);
    Press(inData);
    EXPECT_EQ(grid->InteractionState(), dgsNormal) << "only within the titles";
    Release(inData);
}

// A hidden column among the frozen ones takes no room: the border of the frozen column after it is
// grabbed where it is drawn and keeps its place when released unmoved; the hidden column's own
// border, which lies under the one before it, is nobody's to drag.
TEST_F(GridMouseTest, AFrozenColumnAfterAHiddenOneIsSizedAtItsOwnBorder) {
    Open(5);
    grid->SetFrozenCols(1);
    grid->Columns()->SetState(csCustomized);
    grid->Columns()->Items(0)->SetVisible(false);
    Show();
    const int hidden = grid->DataToRawColumn(0), raw = grid->DataToRawColumn(1);
    ASSERT_EQ(grid->FixedCols(), raw + 1);
    const int hiddenWidth = grid->Columns()->Items(0)->Width();
    const int before = grid->ColWidths(raw);
    const int border = Cell(raw, 0).Right;
    struct Case {
        const char* name;
        bool traced;
        int press, release, width;
    } cases[] = {
        {"released where pressed", false, border, border, before},
        {"one pixel left of the border", false, border - 1, border - 1, before},
        {"dragged 12 pixels right", false, border, border + 12, before + 12},
        {"traced, released where pressed", true, border, border, before},
        {"traced, dragged 12 pixels right", true, border, border + 12, before + 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetOptionsGx(c.traced ? grid->OptionsGx() | dghTraceColSizing : grid->OptionsGx() & ~dghTraceColSizing);
        grid->Columns()->Items(1)->SetWidth(before);
        Press(TPoint(c.press, 3));
        EXPECT_EQ(grid->InteractionState(), dgsColSizing);
        Move(TPoint(c.release, 3));
        Release(TPoint(c.release, 3));
        EXPECT_EQ(grid->ColWidths(raw), c.width);
    }
    // On the indicator's border: the hidden column stays as it is.
    const TPoint indicatorBorder(Cell(hidden - 1, 0).Right + 1, 3);
    Press(indicatorBorder);
    Move(TPoint(indicatorBorder.x + 20, 3));
    Release(TPoint(indicatorBorder.x + 20, 3));
    EXPECT_EQ(grid->Columns()->Items(0)->Width(), hiddenWidth);
    EXPECT_FALSE(grid->Columns()->Items(0)->Visible());
}

TEST_F(GridMouseTest, ATitleButtonDraggedSidewaysMovesTheColumnWithoutAClick) {
    Open(5);
    Show();
    for (int i = 0; i < grid->Columns()->Count(); ++i) grid->Columns()->Items(i)->Title()->SetTitleButton(true);
    int clicks = 0;
    grid->OnTitleBtnClick = [&](TObject*, int, TColumnGx*) { ++clicks; };
    const int first = grid->IndicatorOffset();
    const TPoint from = Centre(first, 0);
    Press(from);
    EXPECT_EQ(grid->PressedTitleCol(), first);
    EXPECT_TRUE(grid->TitleButtonDown());
    Move(TPoint(from.x + 3, from.y));
    EXPECT_EQ(grid->GridState(), gsNormal) << "3 pixels are still a press";
    Move(TPoint(from.x + 4, from.y));
    EXPECT_EQ(grid->GridState(), gsColMoving);
    EXPECT_EQ(grid->PressedTitleCol(), -1);
    const TPoint to = Centre(first + 2, 0);
    Move(to);
    Release(to);
    EXPECT_EQ(FieldNames(), "Name,Amount,ID");
    EXPECT_EQ(clicks, 0);
}

TEST_F(GridMouseTest, TitleClicksMarkTheSortAndCtrlWaitsForItsRelease) {
    Open(5);
    Show();
    grid->SetOptionsGx(grid->OptionsGx() | dghAutoSortMarking | dghMultiSortMarking);
    for (int i = 0; i < grid->Columns()->Count(); ++i) grid->Columns()->Items(i)->Title()->SetTitleButton(true);
    std::vector<int> clicked;
    int applied = 0;
    grid->OnTitleBtnClick = [&](TObject*, int col, TColumnGx*) { clicked.push_back(col); };
    grid->OnSortMarkingChanged = [&](TObject*) { ++applied; };
    const int first = grid->IndicatorOffset();
    TColumnTitleGx* idTitle = grid->Columns()->Items(0)->Title();
    TColumnTitleGx* nameTitle = grid->Columns()->Items(1)->Title();

    guitest::Click(grid.get(), Centre(first, 0));
    EXPECT_EQ(clicked, std::vector<int>{0});
    EXPECT_NE(idTitle->SortMarker(), smNoneGx);
    EXPECT_EQ(applied, 1) << "without Ctrl the sort applies at once";

    guitest::Click(grid.get(), Centre(first + 1, 0), mbLeft, ssCtrl);
    EXPECT_NE(nameTitle->SortMarker(), smNoneGx);
    EXPECT_NE(idTitle->SortMarker(), smNoneGx) << "Ctrl keeps the other marks";
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(grid->PendingSortMarkingChange());
    guitest::Key(VK_CONTROL, 0, grid.get());
    EXPECT_EQ(applied, 2) << "applied when Ctrl goes up";
    EXPECT_FALSE(grid->PendingSortMarkingChange());

    guitest::Click(grid.get(), Centre(first + 2, 0), mbLeft, ssCtrl);
    EXPECT_EQ(applied, 2);
    TEdit other(form.get());
    other.SetParent(form.get());
    other.SetBounds(0, 0, 10, 10);
    other.SetFocus();
    ASSERT_TRUE(guitest::WaitFor([&] { return applied == 3; })) << "or when the focus leaves";

    // Released outside the pressed title: no click.
    grid->SetFocus();
    Press(Centre(first, 0));
    Release(Centre(first, 2));
    EXPECT_EQ(clicked.size(), 3u);
}

TEST_F(GridMouseTest, TheCursorComesFromWhatLiesUnderThePointer) {
    Open(5);
    grid->SetFrozenCols(1);
    grid->SetOptions(grid->Options() | dgMultiSelect);
    Show();
    const int frozen = grid->IndicatorOffset(), scrolled = frozen + 1;
    const TRect title = Cell(scrolled, 0);
    struct Case {
        const char* where;
        TPoint at;
        HCURSOR cursor;
    };
    const Case cases[] = {
        {"indicator of a data row", Centre(0, grid->TopDataOffset() + 1), DBGridGxRowSelectCursor},
        {"lowest pixels of a title", TPoint(title.Left + 5, title.Bottom - 2), DBGridGxColSelectCursor},
        {"border of the frozen column", TPoint(Cell(frozen, 0).Right, Cell(frozen, 0).Top + 2), Screen->Cursors(crHSplit)},
    };
    for (const Case& c : cases) {
        guitest::MouseMove(grid.get(), c.at);
        EXPECT_EQ(GetCursor(), c.cursor) << c.where;
    }
}

class CheckBoxMouseTest : public GridMouseTest {
protected:
    void SetUp() override {
        GridMouseTest::SetUp();
        cds.FieldDefs()->Add("ID", ftInteger, 0, true);
        cds.FieldDefs()->Add("Flag", ftBoolean);
        cds.CreateDataSet();
        for (int i = 1; i <= 3; ++i) cds.AppendRecord({Variant(i), Variant(false)});
        cds.First();
        grid->SetDataSource(&source);
        flag = grid->GetFieldColumns("Flag");
        flag->SetCheckboxes(true);
        Show();
        raw = grid->DataToRawColumn(flag->Index());
    }
    bool Flag(int recNo) {
        cds.SetRecNo(recNo);
        return cds.FieldByName("Flag")->AsBoolean();
    }
    TColumnGx* flag = nullptr;
    int raw = 0;
};

TEST_F(CheckBoxMouseTest, AClickStepsTheValueUnlessDoubleClicksDo) {
    const int row2 = grid->TopDataOffset() + 1;
    guitest::Click(grid.get(), Centre(raw, row2));
    if (cds.State() != dsBrowse) cds.Post();
    EXPECT_TRUE(Flag(2)) << "a click on the box steps it";

    Press(Centre(raw, grid->TopDataOffset() + 2));
    Release(Centre(raw, grid->TopDataOffset()));
    if (cds.State() != dsBrowse) cds.Post();
    EXPECT_FALSE(Flag(3)) << "released on another cell: nothing";
    EXPECT_FALSE(Flag(1));

    flag->SetDblClickNextVal(true);
    cds.SetRecNo(1);
    guitest::Click(grid.get(), Centre(raw, grid->TopDataOffset()));
    if (cds.State() != dsBrowse) cds.Post();
    EXPECT_FALSE(Flag(1)) << "with DblClickNextVal one click does nothing";
    cds.SetRecNo(1);
    guitest::DblClick(grid.get(), Centre(raw, grid->TopDataOffset()));
    if (cds.State() != dsBrowse) cds.Post();
    EXPECT_TRUE(Flag(1)) << "the double click steps it";
}

TEST_F(GridMouseTest, HeldBelowTheRowsTheGridScrollsFasterTheFurtherAway) {
    Open(100);
    Show();
    TimerClock clock;
    const int raw = grid->IndicatorOffset() + 1;
    Press(Centre(raw, grid->TopDataOffset()));
    ASSERT_EQ(cds.RecNo(), 1);
    const int bottom = grid->DataRect().Bottom;

    Move(TPoint(Centre(raw, 0).x, bottom + 29));  // 30 pixels below
    const int afterMove = cds.RecNo();
    EXPECT_EQ(clock.Interval(grid.get(), 1), 10) << "re-armed at 0 ms, which the window system makes 10";
    clock.Advance(9);
    EXPECT_EQ(cds.RecNo(), afterMove);
    clock.Advance(1);
    EXPECT_EQ(cds.RecNo(), afterMove + 5) << "5 records a step";
    clock.Advance(10);
    EXPECT_EQ(cds.RecNo(), afterMove + 10);

    Move(TPoint(Centre(raw, 0).x, bottom + 5));  // 6 pixels below
    const int near = cds.RecNo();
    EXPECT_EQ(clock.Interval(grid.get(), 1), 110);
    clock.Advance(109);
    EXPECT_EQ(cds.RecNo(), near);
    clock.Advance(1);
    EXPECT_EQ(cds.RecNo(), near + 1) << "1 record every 110 ms";
    clock.Advance(110);
    EXPECT_EQ(cds.RecNo(), near + 2);

    Release(TPoint(Centre(raw, 0).x, bottom + 5));
    EXPECT_EQ(clock.Interval(grid.get(), 1), -1) << "the release stops the timer";
    EXPECT_EQ(grid->Row(), grid->TopDataOffset() + grid->DataLink()->ActiveRecord());
}

TEST_F(GridMouseTest, PressesAndDragsSelectCellsAndRecords) {
    Open(8);
    Show();
    ASSERT_GE(grid->VisibleDataRowCount(), 6);
    using S = Step;
    const int ind = -1;
    struct Case {
        const char* name;
        TDBGridOptions rowSelect;
        std::vector<Step> steps;
        const char* selected;
        int recNo;
    };
    const Case cases[] = {
        {"a drag over the cells selects their rectangle",
         0,
         {{S::Down, 0, 2}, {S::Drag, 1, 3}, {S::Drag, 2, 4}, {S::Up, 2, 4}},
         "cells 0-2 x 2-4",
         4},
        {"a drag along a row selects the cells passed",
         0,
         {{S::Down, 0, 2}, {S::Drag, 1, 2}, {S::Drag, 2, 2}, {S::Up, 2, 2}},
         "cells 0-2 x 2-2",
         2},
        // The right button moves the current cell and leaves the last press's corner where it was.
        {"Shift with a press spans from the current cell",
         0,
         {{S::Click, 0, 2}, {S::RightClick, 1, 3}, {S::Click, 2, 5, MK_SHIFT}},
         "cells 1-2 x 3-5",
         5},
        {"Shift with a press moves the free corner of a rectangle",
         0,
         {{S::Down, 0, 2}, {S::Drag, 1, 4}, {S::Up, 1, 4}, {S::Click, 2, 5, MK_SHIFT}},
         "cells 0-2 x 2-5",
         5},
        {"a click on the indicator selects its record alone",
         0,
         {{S::Click, ind, 2}, {S::Click, ind, 4}},
         "records 4",
         4},
        {"Ctrl with a click on the indicator toggles records",
         0,
         {{S::Click, ind, 2},
          {S::Click, ind, 4, MK_CONTROL},
          {S::Click, ind, 5, MK_CONTROL},
          {S::Click, ind, 2, MK_CONTROL}},
         "records 4,5",
         2},
        {"Shift with a click on the indicator takes the records between",
         0,
         {{S::Click, ind, 2}, {S::Click, ind, 5, MK_SHIFT}},
         "records 2,3,4,5",
         5},
        // The press gives up its record; the drag gives up the records it passes.
        {"Ctrl with a drag down the indicator from a selected record",
         0,
         {{S::Click, ind, 2},
          {S::Click, ind, 3, MK_CONTROL},
          {S::Click, ind, 4, MK_CONTROL},
          {S::Down, ind, 3, MK_CONTROL},
          {S::Drag, ind, 4, MK_CONTROL},
          {S::Up, ind, 4, MK_CONTROL}},
         "records 2",
         4},
        {"a drag down the indicator takes the records passed",
         0,
         {{S::Down, ind, 2}, {S::Drag, ind, 3}, {S::Drag, ind, 4}, {S::Up, ind, 4}},
         "records 2,3,4",
         4},
        {"a drag over the cells of a row-select grid takes records",
         dgRowSelect,
         {{S::Down, 1, 5}, {S::Drag, 1, 4}, {S::Drag, 0, 3}, {S::Up, 0, 3}},
         "records 3,4,5",
         3},
        // The ground outside the cells holds no record.
        {"a click beside the cells keeps the records selected",
         0,
         {{S::Click, ind, 2}, {S::Click, ind, 4, MK_CONTROL}, {S::Click, Beside, 3}},
         "records 2,4",
         4},
        {"a click under the rows keeps the records selected",
         dgRowSelect,
         {{S::Click, 1, 2}, {S::Click, 1, 4, MK_CONTROL}, {S::Click, 1, Below}},
         "records 2,4",
         4},
        {"a drag from under the rows selects nothing",
         0,
         {{S::Down, 1, Below}, {S::Drag, ind, 3}, {S::Drag, ind, 2}, {S::Up, ind, 2}},
         "none",
         1},
    };
    const TGridCoord beside = grid->MouseCoord(At(Beside, 3).x, At(Beside, 3).y);
    const TGridCoord below = grid->MouseCoord(At(1, Below).x, At(1, Below).y);
    ASSERT_TRUE(beside.X < 0 && beside.Y < 0 && below.X < 0 && below.Y < 0) << "the ground lies in the client area";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetOptions((grid->Options() & ~dgRowSelect) | dgMultiSelect | c.rowSelect);
        grid->ClearSelection();
        cds.First();
        Walk(c.steps);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(cds.RecNo(), c.recNo);
        EXPECT_EQ(grid->InteractionState(), dgsNormal);
    }
}

// Pressing the lowest pixels of a title selects its column; dragging along the titles takes the
// columns passed, and held beyond the data cells the grid scrolls a column a step, sooner the further
// away, taking the columns it scrolls into view (one beyond them while there is one).
TEST_F(GridMouseTest, TheFootOfATitleSelectsColumnsAndScrollsPastTheDataCells) {
    Open(3);
    grid->Columns()->SetState(csCustomized);
    for (int i = 0; i < 5; ++i) grid->Columns()->Add()->SetFieldName(i % 2 ? "ID" : "Name");
    for (int i = 0; i < grid->Columns()->Count(); ++i) grid->Columns()->Items(i)->SetWidth(150);
    grid->SetOptions(grid->Options() | dgMultiSelect);
    Show();
    TimerClock clock;
    ASSERT_EQ(grid->Columns()->Count(), 8);
    ASSERT_EQ(grid->VisibleColCount(), 2);
    const int first = grid->IndicatorOffset();
    enum Act { Down, Drag, Up, Wait };
    struct Step {
        const char* name;
        Act act;
        int col;           // at the foot of this data column's title, or, -1:
        int beyond;        // pixels right of the data cells (left when negative)
        WPARAM keys;
        int ms;            // how long the clock runs afterwards
        int leftCol;       // data column at LeftCol then
        const char* selected;
        int interval;      // timer 1 (-1: stopped)
    };
    const Step steps[] = {
        {"a press on the foot of Name", Down, 1, 0, 0, 0, 0, "columns 1", 60},
        {"dragged back over ID", Drag, 0, 0, 0, 0, 0, "columns 0,1", 60},
        {"held 5 pixels right of the data cells", Drag, -1, 5, 0, 0, 1, "columns 1,2,3,4", 150},
        {"a step 150 ms later", Wait, -1, 5, 0, 150, 2, "columns 1,2,3,4,5", 150},
        {"held 15 pixels right: 50 ms a step", Drag, -1, 15, 0, 0, 3, "columns 1,2,3,4,5,6", 50},
        {"up to the last column", Wait, -1, 15, 0, 150, 6, "columns 1,2,3,4,5,6,7", 50},
        // The data cells end at the last column now, far left of the pointer.
        {"the grid cannot scroll further", Wait, -1, 15, 0, 50, 6, "columns 1,2,3,4,5,6,7", 10},
        {"held 2 pixels left of the data cells", Drag, -1, -2, 0, 0, 5, "columns 1,2,3,4", 180},
        {"the release stops the scroll", Up, -1, -2, 0, 1000, 5, "columns 1,2,3,4", -1},
        {"Ctrl with a press adds a column", Down, 6, 0, MK_CONTROL, 0, 5, "columns 1,2,3,4,6", 60},
        {"", Up, 6, 0, MK_CONTROL, 0, 5, "columns 1,2,3,4,6", -1},
        {"and takes one out", Down, 6, 0, MK_CONTROL, 0, 5, "columns 1,2,3,4", 60},
        {"", Up, 6, 0, MK_CONTROL, 0, 5, "columns 1,2,3,4", -1},
        {"a press alone selects its column alone", Down, 5, 0, 0, 0, 5, "columns 5", 60},
        {"", Up, 5, 0, 0, 0, 5, "columns 5", -1},
        {"Shift with a press spans from there", Down, 6, 0, MK_SHIFT, 0, 5, "columns 5,6", 60},
        {"", Up, 6, 0, MK_SHIFT, 0, 5, "columns 5,6", -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        TPoint p;
        if (s.col >= 0) {
            const TRect r = Cell(grid->DataToRawColumn(s.col), 0);
            ASSERT_FALSE(r.IsEmpty()) << "the title is in view";
            p = TPoint((r.Left + r.Right) / 2, r.Bottom - 2);
        } else {
            const TRect data = grid->DataRect();
            p = TPoint(s.beyond > 0 ? data.Right + s.beyond : data.Left + s.beyond, Cell(first, 0).Bottom - 2);
        }
        if (s.act != Wait) {
            // The pointer is where the window last saw it.
            const TPoint screen = grid->ClientToScreen(p);
            SetCursorPos(screen.x, screen.y);
        }
        if (s.act == Down) Press(p, s.keys);
        if (s.act == Drag) Move(p, s.keys);
        if (s.act == Up) Release(p, s.keys);
        clock.Advance(s.ms);
        EXPECT_EQ(grid->LeftCol(), first + s.leftCol);
        EXPECT_EQ(Selected(), s.selected);
        EXPECT_EQ(clock.Interval(grid.get(), 1), s.interval);
        EXPECT_EQ(grid->InteractionState(), s.interval < 0 ? dgsNormal : dgsColSelecting);
    }
}

TEST_F(GridMouseTest, TheRightButtonMovesAColumnByItsTitle) {
    Open(3);
    Show();
    int titleClicks = 0;
    grid->OnTitleClick = [&](TColumnGx*) { ++titleClicks; };
    const int first = grid->IndicatorOffset();
    struct Case {
        const char* name;
        bool columnResize;
        const char* fields;
        int titleClicks;
    };
    const Case cases[] = {
        {"with column resizing the column moves, released as a left button", true, "Name,Amount,ID", 1},
        {"without it nothing moves", false, "ID,Name,Amount", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetOptions(c.columnResize ? grid->Options() | dgColumnResize : grid->Options() & ~dgColumnResize);
        grid->Columns()->RebuildColumns();
        ASSERT_EQ(FieldNames(), "ID,Name,Amount");
        titleClicks = 0;
        const TPoint from = Centre(first, 0), to = Centre(first + 2, 0);
        grid->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(from.x, from.y));
        grid->Perform(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(from.x + 10, from.y));
        grid->Perform(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(to.x, to.y));
        grid->Perform(WM_RBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        EXPECT_EQ(FieldNames(), c.fields);
        EXPECT_EQ(grid->GridState(), gsNormal);
        EXPECT_FALSE(grid->MouseCapture());
        EXPECT_EQ(titleClicks, c.titleClicks);
    }
}

// With automatic dragging in a multi-select grid a press first selects: only a press on what is
// selected already, followed by a move, drags the grid; released where it was pressed it is a click.
TEST_F(GridMouseTest, AnAutomaticDragStartsOnlyFromWhatIsSelected) {
    Open(8);
    grid->SetDragMode(dmAutomatic);
    int ended = 0;
    grid->OnEndDrag = [&](TObject*, TObject*, int, int) { ++ended; };
    Show();
    using S = Step;
    const int ind = -1;
    const std::vector<Step> rectangle = {{S::Down, 0, 2}, {S::Drag, 1, 4}, {S::Up, 1, 4}};
    const std::vector<Step> records = {{S::Down, ind, 2}, {S::Drag, ind, 4}, {S::Up, ind, 4}};
    struct Case {
        const char* name;
        TDBGridOptions rowSelect;
        std::vector<Step> selecting;
        int col, recNo;  // where the press comes
        WPARAM keys;
        bool moved;      // one row down before the release
        bool dragged;
        const char* selected;
    };
    const Case cases[] = {
        {"a press outside the selection selects", 0, rectangle, 2, 5, 0, true, false, "cells 2-2 x 5-6"},
        {"a press on a selected cell and a move drag", 0, rectangle, 1, 3, 0, true, true, "cells 0-1 x 2-4"},
        {"a press on a selected cell without a move is a click", 0, rectangle, 1, 3, 0, false, false, "none"},
        {"Ctrl with such a click on a selected record takes it out", dgRowSelect, records, 1, 3, MK_CONTROL, false,
         false, "records 2,4"},
        {"a press on a selected record and a move drag", dgRowSelect, records, 1, 3, 0, true, true, "records 2,3,4"},
    };
    const TGridCoord beside = grid->MouseCoord(At(Beside, 3).x, At(Beside, 3).y);
    const TGridCoord below = grid->MouseCoord(At(1, Below).x, At(1, Below).y);
    ASSERT_TRUE(beside.X < 0 && beside.Y < 0 && below.X < 0 && below.Y < 0) << "the ground lies in the client area";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetOptions((grid->Options() & ~dgRowSelect) | dgMultiSelect | c.rowSelect);
        grid->ClearSelection();
        cds.First();
        ended = 0;
        Walk(c.selecting);
        const TPoint press = At(c.col, c.recNo);
        Press(press, c.keys);
        EXPECT_FALSE(grid->Dragging()) << "not at the press";
        const TPoint to = c.moved ? At(c.col, c.recNo + 1) : press;
        if (c.moved) Move(to, c.keys);
        EXPECT_EQ(grid->Dragging(), c.dragged);
        Release(to, c.keys);
        EXPECT_FALSE(grid->Dragging());
        EXPECT_EQ(ended, c.dragged ? 1 : 0);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(grid->DragMode(), dmAutomatic);
    }
}

// A thumb dragged with tracking on moves the records (or scrolls the columns) while it moves;
// without, only where it is let go.
TEST_F(GridMouseTest, ThumbsMoveWhileDraggedOnlyWithTracking) {
    Open(60);
    for (int i = 0; i < grid->Columns()->Count(); ++i) grid->Columns()->Items(i)->SetWidth(300);
    Show();
    const int first = grid->IndicatorOffset();
    struct Case {
        const char* name;
        int bar;
        bool tracking;
        int to;
        int whileDragged;
        int released;
    };
    const Case cases[] = {
        {"records, tracked", SB_VERT, true, 30, 30, 30},
        {"records, not tracked", SB_VERT, false, 40, 1, 40},
        {"columns, tracked", SB_HORZ, true, 2, first + 2, first + 2},
        {"columns, not tracked", SB_HORZ, false, 1, first, first + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cds.First();
        grid->SetLeftCol(first);
        if (c.bar == SB_VERT) grid->VertScrollBar()->SetTracking(c.tracking);
        else grid->HorzScrollBar()->SetTracking(c.tracking);
        auto where = [&] { return c.bar == SB_VERT ? cds.RecNo() : grid->LeftCol(); };
        QScrollBar* bar = plantmon::gui::WindowScrollBar(grid.get(), c.bar);
        ASSERT_NE(bar, nullptr);
        bar->setSliderDown(true);
        bar->setSliderPosition(c.to);
        guitest::Pump();
        EXPECT_EQ(where(), c.whileDragged);
        bar->setSliderDown(false);
        guitest::Pump();
        EXPECT_EQ(where(), c.released);
    }
}

TEST_F(GridMouseTest, WheelNotchesAndScrollBarCodesMoveByRecords) {
    Open(60);
    Show();
    const TPoint in = Centre(grid->IndicatorOffset(), grid->TopDataOffset() + 1);
    for (int i = 0; i < 3; ++i) guitest::Wheel(grid.get(), in, -120);
    EXPECT_EQ(cds.RecNo(), 4) << "one record a notch";
    guitest::Wheel(grid.get(), in, 120);
    EXPECT_EQ(cds.RecNo(), 3);

    const int page = grid->VisibleDataRowCount();
    auto vscroll = [&](WORD code, int pos = 0) {
        if (code == SB_THUMBPOSITION) {
            SCROLLINFO si;
            // the client dataset numbers its records: the grid's bar runs by record numbers
            si.fMask = SIF_POS;
            si.nPos = pos;
            SetScrollInfo(grid->Handle(), SB_VERT, &si, false);
        }
        grid->Perform(WM_VSCROLL, MAKEWPARAM(code, pos), 0);
    };
    cds.First();
    struct Step {
        WORD code;
        int pos;
        int recNo;
    };
    const Step steps[] = {
        {SB_PAGEDOWN, 0, 1 + page},
        {SB_PAGEUP, 0, 1},
        {SB_BOTTOM, 0, 60},
        {SB_TOP, 0, 1},
        {SB_LINEDOWN, 0, 1 + grid->DataLink()->RecordCount()},
        {SB_LINEUP, 0, 0},  // filled below: one before the first record shown
        {SB_THUMBPOSITION, 60, 60},
        {SB_THUMBPOSITION, 1, 1},
        {SB_THUMBPOSITION, 30, 30},
        {SB_THUMBPOSITION, 12, 12},
    };
    for (const Step& s : steps) {
        int expected = s.recNo;
        if (s.code == SB_LINEUP) expected = cds.RecNo() - grid->DataLink()->ActiveRecord() - 1;
        vscroll(s.code, s.pos);
        EXPECT_EQ(cds.RecNo(), expected) << "code " << s.code << " position " << s.pos;
    }

    const int left = grid->LeftCol();
    grid->Columns()->Items(0)->SetWidth(300);
    grid->Columns()->Items(1)->SetWidth(300);
    grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(grid->LeftCol(), left + 1);
    grid->Perform(WM_HSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    EXPECT_EQ(grid->LeftCol(), left);
}

}  // namespace

namespace {

// A new record nobody typed into goes away when another row is pressed; the press still lands on
// the record that row showed, though the rows below the new one move up as it goes.
TEST_F(GridMouseTest, APressAfterAnUntouchedNewRecordLandsOnThePressedRecord) {
    Open(30);
    Show();
    ASSERT_GT(grid->DataLink()->BufferCount(), 6);
    const int raw = grid->IndicatorOffset() + 1;
    struct Case {
        const char* name;
        std::function<void()> start;  // makes the new record
        int pressRow;                 // data row pressed
    } cases[] = {
        {"inserted in the middle, a row below pressed",
         [&] {
             cds.SetRecNo(3);
             guitest::Key(VK_INSERT, 0, grid.get());
         },
         5},
        {"inserted in the middle, a row above pressed",
         [&] {
             cds.SetRecNo(3);
             guitest::Key(VK_INSERT, 0, grid.get());
         },
         0},
        {"appended at the end, a row above pressed",
         [&] {
             cds.Last();
             guitest::Key(VK_DOWN, 0, grid.get());
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cds.First();
        c.start();
        ASSERT_EQ(cds.State(), dsInsert);
        const TPoint p = Centre(raw, grid->TopDataOffset() + c.pressRow);
        // The record the pressed row shows.
        grid->InstantReadRecordEnter(c.pressRow);
        const AnsiString id = cds.FieldByName("ID")->AsString();
        grid->InstantReadRecordLeave();
        ASSERT_FALSE(id.IsEmpty());
        Press(p);
        Release(p);
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_EQ(cds.RecordCount(), 30) << "the new record went";
        EXPECT_EQ(cds.FieldByName("ID")->AsString(), id);
    }
}

// A Shift press spans from the record being typed to the pressed one. The new record takes its
// place first (posted, or gone when nobody typed into it) and the rows below it move with it: the
// range ends on the record the pressed row showed, and a rectangle begins at the new record's cell.
TEST_F(GridMouseTest, AShiftPressFromANewRecordSpansToThePressedRecord) {
    Open(30);
    Show();
    ASSERT_GT(grid->DataLink()->BufferCount(), 6);
    struct Case {
        const char* name;
        std::function<void()> start;  // makes the new record
        int col;                      // data column pressed, -1 the indicator
        int rowsFromNew;              // the pressed data row, counted from the new record's
        const char* rectangle;        // a rectangle selected, or nullptr for records
        int pressedId;
    } cases[] = {
        {"untouched, inserted in the middle, the indicator of a row below",
         [&] {
             cds.SetRecNo(3);
             guitest::Key(VK_INSERT, 0, grid.get());
         },
         -1, 3, nullptr, 5},
        {"untouched, appended at the end, the indicator of a row above",
         [&] {
             cds.Last();
             guitest::Key(VK_DOWN, 0, grid.get());
         },
         -1, -2, nullptr, 29},
        {"typed into, inserted in the middle, a cell of a row below",
         [&] {
             cds.SetRecNo(3);
             guitest::Key(VK_INSERT, 0, grid.get());
             cds.FieldByName("ID")->SetAsInteger(100);
         },
         1, 3, "cells 0-1 x 100-5", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetOptions((grid->Options() & ~dgRowSelect) | dgMultiSelect);
        grid->ClearSelection();
        grid->SetSelectedIndex(0);
        cds.First();
        // A plain press on the indicator of the record the new one comes beside anchors the range.
        c.start();
        guitest::Key(VK_ESCAPE, 0, grid.get());
        ASSERT_EQ(cds.State(), dsBrowse);
        Press(Centre(0, grid->Row()));
        Release(Centre(0, grid->Row()));
        c.start();
        ASSERT_EQ(cds.State(), dsInsert);
        const int newRow = grid->DataLink()->ActiveRecord();
        const int raw = c.col < 0 ? 0 : grid->DataToRawColumn(c.col);
        const TPoint p = Centre(raw, grid->TopDataOffset() + newRow + c.rowsFromNew);
        Press(p, MK_SHIFT);
        Release(p, MK_SHIFT);
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), c.pressedId);
        if (c.rectangle) {
            EXPECT_EQ(Selected(), c.rectangle);
        } else {
            // The records taken run toward the pressed record and stop there.
            TBookmarkListGx* rows = grid->SelectedRows();
            ASSERT_GT(rows->Count(), 0);
            int lowest = INT_MAX, highest = INT_MIN;
            for (int i = 0; i < rows->Count(); ++i) {
                cds.GotoBookmark(rows->Items(i));
                lowest = std::min(lowest, cds.FieldByName("ID")->AsInteger());
                highest = std::max(highest, cds.FieldByName("ID")->AsInteger());
            }
            EXPECT_EQ(c.rowsFromNew > 0 ? highest : lowest, c.pressedId);
        }
        // The typed record is taken away again for the next case.
        if (cds.Locate("ID", Variant(100), 0)) cds.Delete();
    }
}

}  // namespace

namespace {

// A drag that begins in a cell of a record being typed, goes along its cells and then over other
// rows spans from that record once it has taken its place: the rectangle was anchored at the new
// record while it had no bookmark, and an anchor without one lay before every record.
TEST_F(GridMouseTest, ADragFromTheCellsOfANewRecordSpansFromThatRecord) {
    Open(30);
    Show();
    ASSERT_NO_FATAL_FAILURE(TypeNewRecordAtThird());
    const int newRow = grid->TopDataOffset() + grid->DataLink()->ActiveRecord();
    const int first = grid->DataToRawColumn(0), second = grid->DataToRawColumn(1);
    grid->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(grid->ClientWidth() - 1, grid->ClientHeight() - 1));
    Press(Centre(first, newRow));
    Move(Centre(second, newRow));
    Move(Centre(second, newRow + 2));
    Release(Centre(second, newRow + 2));
    EXPECT_EQ(cds.State(), dsBrowse);
    ASSERT_EQ(grid->Selection()->SelectionType(), gstRectangle);
    ASSERT_FALSE(grid->Selection()->Rect()->GetTopRow().IsEmpty()) << "the rectangle begins at a record";
    EXPECT_EQ(Selected(), "cells 0-1 x 100-4");
}

// Held below the rows, a press in a cell of a record being typed scrolls on a rectangle that begins
// at that record, once it has taken its place, not before every record.
TEST_F(GridMouseTest, HeldBelowTheRowsFromANewRecordTheRectangleBeginsAtThatRecord) {
    Open(30);
    Show();
    TimerClock clock;
    ASSERT_NO_FATAL_FAILURE(TypeNewRecordAtThird());
    const int raw = grid->DataToRawColumn(0);
    grid->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(grid->ClientWidth() - 1, grid->ClientHeight() - 1));
    Press(Centre(raw, grid->TopDataOffset() + grid->DataLink()->ActiveRecord()));
    const TPoint below(Centre(raw, 0).x, grid->DataRect().Bottom + 5);
    Move(below);
    ASSERT_GT(clock.Interval(grid.get(), 1), 0);
    clock.Advance(clock.Interval(grid.get(), 1));
    Release(below);
    EXPECT_EQ(cds.State(), dsBrowse);
    ASSERT_EQ(grid->Selection()->SelectionType(), gstRectangle);
    ASSERT_FALSE(grid->Selection()->Rect()->GetTopRow().IsEmpty()) << "the rectangle begins at a record";
    const std::string selected = Selected();
    EXPECT_EQ(selected.substr(0, 14), "cells 0-0 x 10") << selected;
    EXPECT_EQ(selected.substr(14, 2), "0-") << selected;
}

// A title button's click that opens the dataset anew (sorted another way) makes the grid's columns
// anew too: the release goes on with the grid's present columns, not with the one that went.
TEST_F(GridMouseTest, ATitleClickThatReopensTheDatasetLeavesTheGridSound) {
    Open(5);
    grid->SetOptionsGx(grid->OptionsGx() | dghAutoSortMarking);
    Show();
    for (int i = 0; i < grid->Columns()->Count(); ++i) grid->Columns()->Items(i)->Title()->SetTitleButton(true);
    int clicks = 0;
    grid->OnTitleBtnClick = [&](TObject*, int, TColumnGx*) {
        ++clicks;
        grid->SetDataSource(nullptr);
        cds.Close();
        cds.FieldDefs()->Clear();
        datatest::FillRows(cds, 5);
        grid->SetDataSource(&source);
        for (int i = 0; i < grid->Columns()->Count(); ++i) grid->Columns()->Items(i)->Title()->SetTitleButton(true);
    };
    guitest::MessageBoxRecorder boxes;
    const TPoint title = Centre(grid->IndicatorOffset() + 1, 0);
    Press(title);
    Release(title);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(grid->PressedTitleCol(), -1);
    TBitmap picture;
    grid->PaintOn(picture);
}

}  // namespace
