// The grid's selection: which kinds may be selected, the selection step over records and cells,
// column ranges with Shift, and the edit actions with their checks.
#include "GridTestSupport.h"

#include "gui/Clipbrd.h"
#include "gui/Forms.h"
#include "gui/StdActns.h"
#include "gui/WinApi.h"

namespace {

using gridtest::GridTest;

class GridSelectionTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        grid->OnSelectionChanged = TNotifyEvent([this](TObject*) { ++changes; });
    }
    // The bookmark of the record at recNo, the current record staying where it is.
    TBookmark BookmarkOf(int recNo) {
        const TBookmark here = cds.Bookmark();
        cds.SetRecNo(recNo);
        const TBookmark bm = cds.Bookmark();
        cds.GotoBookmark(here);
        return bm;
    }
    // Rows 1..n with multi-selection on, the current record at recNo.
    void OpenAt(int rows, int recNo) {
        Open(rows);
        grid->SetOptions(grid->Options() | dgMultiSelect);
        cds.SetRecNo(recNo);
    }
    // The indexes of the selected columns, in selection order.
    std::string SelectedColumns() {
        TDBGridGxSelectionCols* cols = grid->Selection()->Columns();
        std::string s;
        for (int i = 0; i < cols->Count(); ++i) s += std::to_string(cols->GetColumn(i)->Index());
        return s;
    }
    int changes = 0;
};

TEST_F(GridSelectionTest, AllowedKindsFollowTheOptions) {
    Open(3);
    const TDBGridGxSelectionType kinds[] = {gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
    struct Case {
        const char* name;
        TDBGridOptions extra;
        bool expected[4];  // records, rectangle, columns, all
    } cases[] = {
        {"no multi-select", 0, {false, false, false, false}},
        {"multi-select", dgMultiSelect, {true, true, true, true}},
        {"row select keeps records and all", dgMultiSelect | dgRowSelect, {true, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetOptions((DefaultDBGridOptions & ~(dgMultiSelect | dgRowSelect)) | c.extra);
        EXPECT_TRUE(grid->CanSelectType(gstNon));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(grid->CanSelectType(kinds[k]), c.expected[k]) << k;
    }
    grid->SetOptions(DefaultDBGridOptions | dgMultiSelect);
    grid->SetAllowedSelections(SelectionTypeBit(gstAll));
    EXPECT_FALSE(grid->CanSelectType(gstRecordBookmarks)) << "a kind left out of AllowedSelections";
    EXPECT_TRUE(grid->CanSelectType(gstAll));
}

TEST_F(GridSelectionTest, RecordStepsExtendAndGiveBackTowardTheAnchor) {
    OpenAt(10, 5);
    for (int i = 0; i < 3; ++i) grid->DoSelection(true, 1, false, true);
    EXPECT_EQ(SelectedIds(), "5,6,7,8");
    EXPECT_EQ(grid->Selection()->SelectionType(), gstRecordBookmarks);
    EXPECT_EQ(cds.RecNo(), 8);
    for (int i = 0; i < 2; ++i) grid->DoSelection(true, -1, false, true);
    EXPECT_EQ(SelectedIds(), "5,6") << "the moves back toward the anchor give 8 and 7 up";
    EXPECT_EQ(cds.RecNo(), 6);
    EXPECT_GT(changes, 0);

    // Past the anchor the other way the range grows again.
    for (int i = 0; i < 3; ++i) grid->DoSelection(true, -1, false, true);
    EXPECT_EQ(SelectedIds(), "3,4,5") << "6 given back, then 4 and 3 taken";

    // An unselected step clears the selection (dghClearSelection is on by default).
    grid->DoSelection(false, 1, false, true);
    EXPECT_EQ(SelectedIds(), "");
    EXPECT_EQ(grid->Selection()->SelectionType(), gstNon);
}

TEST_F(GridSelectionTest, ToggleModeAndTheEndsOfTheDataset) {
    OpenAt(10, 3);
    grid->SelectedRows()->SetCurrentRowSelected(true);
    ASSERT_EQ(SelectedIds(), "3");
    // Ctrl held: extending from a selected anchor unselects the anchor and every record passed.
    grid->SetSelectionToggleMode(true);
    grid->DoSelection(true, 1, false, true);
    grid->DoSelection(true, 1, false, true);
    EXPECT_EQ(SelectedIds(), "");
    grid->SetSelectionToggleMode(false);
    grid->ClearSelection();

    // To the end: the walk goes on until the dataset refuses to move, then ends quietly.
    cds.SetRecNo(7);
    grid->DoSelection(true, 1, true, true);
    EXPECT_EQ(SelectedIds(), "7,8,9,10");
    EXPECT_EQ(grid->UpdateLock(), 0) << "the update lock is released";
}

// A walk over many records (Shift+Ctrl+End in a row-select grid, a selected page) follows the
// dataset once at the end, not at every record it passes: on a long dataset a scroll of the window
// and its bar a record kept the grid from answering for minutes. What was typed is posted first.
class ScrollCountingGrid : public gridtest::TestGrid {
public:
    using TestGrid::TestGrid;
    int scrolls = 0;
    void Scroll(int distance) override {
        ++scrolls;
        TestGrid::Scroll(distance);
    }
};

TEST_F(GridSelectionTest, AWalkOverManyRecordsIsFollowedOnceAtItsEnd) {
    grid = std::make_unique<ScrollCountingGrid>(nullptr);
    auto* counting = static_cast<ScrollCountingGrid*>(grid.get());
    OpenAt(400, 1);
    grid->SetSelectedIndex(1);
    grid->Type("typed");
    struct Step {
        int distance;
        bool toEnd;
        int recNo;
        int selected;
    };
    const Step steps[] = {{1, true, 400, 400}, {-30, false, 370, 370}, {-1, true, 1, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.distance);
        counting->scrolls = 0;
        grid->DoSelection(true, s.distance, s.toEnd, true);
        EXPECT_EQ(cds.RecNo(), s.recNo);
        EXPECT_EQ(grid->SelectedRows()->Count(), s.selected);
        EXPECT_EQ(grid->Row(), grid->TopDataOffset() + grid->DataLink()->ActiveRecord()) << "the current row shows it";
        EXPECT_LE(counting->scrolls, 1);
        EXPECT_EQ(grid->UpdateLock(), 0);
    }
    cds.First();
    EXPECT_EQ(cds.FieldByName("Name")->AsString(), "typed");
}

// A walk over many records toward the first one picked them one by one, each moving every record
// picked before it along the selection: Shift+Ctrl+Home on a long dataset kept the grid from answering
// for a time that grew with the square of the records' count. The selection takes a walk's records at
// its end, and hears of the walk once.
TEST_F(GridSelectionTest, AWalkOverManyRecordsTellsTheSelectionOnce) {
    OpenAt(400, 400);
    struct Step {
        int distance;
        bool toEnd;
        int recNo;
        int first, last;  // the IDs of the selected records
    };
    const Step steps[] = {
        {-1, true, 1, 1, 400},     // from the last record to the first
        {1, true, 400, 400, 400},  // back toward the anchor: each record is given up again
        {-30, false, 370, 370, 400},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.distance);
        changes = 0;
        grid->DoSelection(true, s.distance, s.toEnd, true);
        EXPECT_EQ(cds.RecNo(), s.recNo);
        std::string ids;
        for (int id = s.first; id <= s.last; ++id) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        EXPECT_EQ(SelectedIds(), ids);
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(grid->CurrentRowSelected());
        EXPECT_EQ(grid->UpdateLock(), 0);
    }
}

// A record being typed has no place among the others until it is posted: a Shift step from it
// starts the selection at the record it becomes, never before the first record, and selects
// nothing when the post fails.
TEST_F(GridSelectionTest, AShiftStepFromANewRecordStartsAtThatRecord) {
    OpenAt(5, 5);
    grid->SetSelectedIndex(1);
    auto typeNew = [&](int id) {
        cds.Append();
        cds.FieldByName("ID")->SetAsInteger(id);
        cds.FieldByName("Name")->SetAsString("New " + std::to_string(id));
    };

    // A new record the dataset refuses (its required ID left empty) is selected neither.
    cds.Append();
    cds.FieldByName("Name")->SetAsString("No ID");
    EXPECT_THROW(grid->DoSelection(true, -1, false, true), EDatabaseError);
    EXPECT_EQ(grid->Selection()->SelectionType(), gstNon);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    cds.Cancel();
    grid->SetSelectedIndex(1);  // the refused post showed the operator the empty ID

    typeNew(6);
    grid->DoSelection(true, -1, false, true);
    grid->DoSelection(true, -1, false, true);
    EXPECT_EQ(SelectedIds(), "4,5,6") << "records";
    EXPECT_EQ(cds.RecNo(), 4);

    grid->ClearSelection();
    ASSERT_EQ(grid->Selection()->SelectionType(), gstNon);
    typeNew(7);
    grid->DoSelection(true, -1, false, false);
    ASSERT_EQ(grid->Selection()->SelectionType(), gstRectangle) << "cells";
    EXPECT_EQ(grid->Selection()->Rect()->GetTopRow(), BookmarkOf(6));
    EXPECT_EQ(grid->Selection()->Rect()->GetBottomRow(), BookmarkOf(7));
    EXPECT_FALSE(grid->Selection()->DataCellSelected(1, BookmarkOf(1)));
    EXPECT_TRUE(grid->Selection()->DataCellSelected(1, BookmarkOf(7)));
}

// A Shift step to another column from a record being typed anchors the rectangle at that record
// once it has taken its place (or, untouched, gone): anchored on the new record's missing bookmark,
// the rectangle began before every record and took in every record above it.
TEST_F(GridSelectionTest, AShiftColumnStepFromANewRecordStartsAtThatRecord) {
    OpenAt(5, 5);
    struct Case {
        const char* name;
        bool typed;
        int top, bottom;  // the record numbers the rectangle spans after a Shift step up
    };
    for (const Case& c : {Case{"untouched", false, 4, 5}, Case{"typed into", true, 5, 6}}) {
        SCOPED_TRACE(c.name);
        grid->ClearSelection();
        grid->SetSelectedIndex(0);
        cds.Last();
        cds.Append();
        if (c.typed) cds.FieldByName("ID")->SetAsInteger(6);
        grid->MoveCol(grid->Col() + 1, 1, true);
        EXPECT_EQ(cds.State(), dsBrowse);
        grid->DoSelection(true, -1, false, false);
        ASSERT_EQ(grid->Selection()->SelectionType(), gstRectangle);
        TDBGridGxSelectionRect* rect = grid->Selection()->Rect();
        EXPECT_EQ(rect->GetLeftCol(), 0);
        EXPECT_EQ(rect->GetRightCol(), 1);
        EXPECT_EQ(rect->GetTopRow(), BookmarkOf(c.top));
        EXPECT_EQ(rect->GetBottomRow(), BookmarkOf(c.bottom));
        EXPECT_FALSE(grid->Selection()->DataCellSelected(0, BookmarkOf(1)));
    }
}

// An empty dataset has no record to select: a Shift step leaves nothing selected.
TEST_F(GridSelectionTest, AShiftStepOnAnEmptyDatasetSelectsNothing) {
    Open(0);
    grid->SetOptions(grid->Options() | dgMultiSelect);
    for (bool byRows : {true, false}) {
        SCOPED_TRACE(byRows ? "records" : "cells");
        grid->DoSelection(true, 1, false, byRows);
        EXPECT_EQ(grid->Selection()->SelectionType(), gstNon);
        EXPECT_EQ(grid->SelectedRows()->Count(), 0);
        EXPECT_FALSE(grid->CheckCopyAction());
    }
}

TEST_F(GridSelectionTest, CellStepsMakeARectangleAndOneCellIsNoSelection) {
    OpenAt(10, 2);
    grid->SetSelectedIndex(1);
    TDBGridGxSelectionRect* rect = grid->Selection()->Rect();

    rect->Select(1, cds.Bookmark(), true);
    EXPECT_EQ(grid->Selection()->SelectionType(), gstNon) << "a single cell";

    grid->DoSelection(true, 1, true, false);
    EXPECT_EQ(grid->Selection()->SelectionType(), gstRectangle);
    EXPECT_EQ(cds.RecNo(), 10) << "to the last record";
    EXPECT_EQ(rect->GetLeftCol(), 1);
    EXPECT_EQ(rect->GetRightCol(), 1);
    TBookmark second, fifth, first;
    cds.SetRecNo(1);
    first = cds.Bookmark();
    cds.SetRecNo(2);
    second = cds.Bookmark();
    cds.SetRecNo(5);
    fifth = cds.Bookmark();
    EXPECT_EQ(rect->GetTopRow(), second);
    EXPECT_TRUE(grid->Selection()->DataCellSelected(1, fifth));
    EXPECT_FALSE(grid->Selection()->DataCellSelected(1, first));
    EXPECT_FALSE(grid->Selection()->DataCellSelected(0, fifth));

    // A rectangle that shrinks back onto its anchor cell is no selection, and the accessors of a
    // grid without data refuse.
    rect->Select(1, second, true);
    EXPECT_EQ(grid->Selection()->SelectionType(), gstNon);
    grid->SetDataSource(nullptr);
    EXPECT_THROW(rect->GetBottomRow(), EInvalidGridOperation);
    EXPECT_THROW(rect->DataCellSelected(0, second), EInvalidGridOperation);
}

TEST_F(GridSelectionTest, ShiftRangesOfColumnsGiveBackWhatTheyTook) {
    Open(2);
    grid->SetOptions(grid->Options() | dgMultiSelect);
    grid->Columns()->SetState(csCustomized);
    for (int i = grid->Columns()->Count(); i < 7; ++i) grid->Columns()->Add()->SetFieldName("ID");
    ASSERT_EQ(grid->Columns()->Count(), 7);
    TDBGridGxSelectionCols* cols = grid->Selection()->Columns();
    auto selected = [&] { return SelectedColumns(); };
    auto col = [&](int i) { return grid->Columns()->Items(i); };

    cols->Select(col(2), false);
    struct Step {
        int to;
        const char* expected;
    } steps[] = {{5, "2345"}, {3, "23"}, {0, "012"}, {6, "23456"}, {2, "2"}};
    for (const Step& s : steps) {
        cols->SelectShift(col(s.to));
        EXPECT_EQ(selected(), s.expected) << "Shift to " << s.to;
    }
    EXPECT_EQ(grid->Selection()->SelectionType(), gstColumns);

    // A hidden column inside the range never joins it.
    col(4)->SetVisible(false);
    cols->Select(col(2), false);
    cols->SelectShift(col(6));
    EXPECT_EQ(selected(), "2356");

    // Columns no longer allowed: the selection goes.
    grid->SetAllowedSelections(SelectionTypeBit(gstRecordBookmarks) | SelectionTypeBit(gstAll));
    EXPECT_EQ(grid->Selection()->SelectionType(), gstNon);
    EXPECT_EQ(cols->Count(), 0);
}

// A column that goes while it ends a Shift range (its field hidden) leaves the range to the
// columns still there: the next Shift step shrinks or grows it from them.
TEST_F(GridSelectionTest, AColumnGoneFromAShiftRangeLeavesTheRangeToTheOthers) {
    Open(2);
    grid->SetOptions(grid->Options() | dgMultiSelect);
    ASSERT_EQ(FieldNames(), "ID,Name,Amount");
    TDBGridGxSelectionCols* cols = grid->Selection()->Columns();
    auto selected = [&] { return SelectedColumns(); };
    auto col = [&](int i) { return grid->Columns()->Items(i); };

    cols->Select(col(0), false);
    cols->SelectShift(col(2));
    ASSERT_EQ(selected(), "012");
    cds.FieldByName("Amount")->SetVisible(false);
    ASSERT_EQ(FieldNames(), "ID,Name");
    EXPECT_EQ(selected(), "01");

    cols->SelectShift(col(0));
    EXPECT_EQ(selected(), "0") << "the range shrinks back onto its anchor";
    cols->SelectShift(col(1));
    EXPECT_EQ(selected(), "01");
    EXPECT_EQ(grid->Selection()->SelectionType(), gstColumns);
}

TEST_F(GridSelectionTest, ASelectionKeepsTheEditorAwayUntilItIsCleared) {
    OpenAt(5, 3);
    grid->SetSelectedIndex(1);
    const TDBGridGxAllowedSelections everyKind = SelectionTypeBit(gstRecordBookmarks) |
                                                 SelectionTypeBit(gstRectangle) | SelectionTypeBit(gstColumns) |
                                                 SelectionTypeBit(gstAll);
    struct Case {
        const char* name;
        std::function<void()> change;
        TDBGridGxSelectionType after;
        bool editor;
    } cases[] = {
        {"a selection on show hides the editor", [] {}, gstRecordBookmarks, false},
        {"dropping multi-select clears it", [&] { grid->SetOptions(grid->Options() & ~dgMultiSelect); }, gstNon, true},
        {"copying the value above clears it", [&] { grid->SetValueFromPrevRecord(); }, gstNon, true},
        {"a selection that outlives moves leaves the editor",
         [&] { grid->SetOptionsGx(grid->OptionsGx() & ~dghClearSelection); }, gstRecordBookmarks, true},
        {"so does one where rectangles are not allowed",
         [&] { grid->SetAllowedSelections(SelectionTypeBit(gstRecordBookmarks)); }, gstRecordBookmarks, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cds.Cancel();
        cds.SetRecNo(3);
        grid->Selection()->Clear();
        grid->SetOptions(DefaultDBGridOptions | dgMultiSelect | dgAlwaysShowEditor);
        grid->SetOptionsGx(grid->OptionsGx() | dghClearSelection);
        grid->SetAllowedSelections(everyKind);
        grid->SetEditorMode(true);
        grid->SelectedRows()->SetCurrentRowSelected(true);
        ASSERT_EQ(grid->Selection()->SelectionType(), gstRecordBookmarks);
        c.change();
        EXPECT_EQ(grid->Selection()->SelectionType(), c.after);
        EXPECT_EQ(grid->SelectedRows()->Count() != 0, c.after != gstNon);
        EXPECT_EQ(grid->CanEditShow(), c.editor);
        ASSERT_NE(grid->InplaceEditor(), nullptr);
        EXPECT_EQ(grid->InplaceEditor()->Visible(), c.editor);
    }
}

class GridActionsTest : public GridSelectionTest {
protected:
    void SetUp() override {
        GridSelectionTest::SetUp();
        form = new TForm(nullptr);
        form->SetClientSize(400, 300);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 300);
        guitest::ShowForm(form);
        Open(5);
        grid->SetOptions(grid->Options() | dgMultiSelect);
        grid->SetEditActions(geaCopyGx | geaCutGx | geaPasteGx | geaDeleteGx | geaSelectAllGx);
        grid->SetFocus();
        ASSERT_TRUE(guitest::WaitFor([&] { return grid->Focused(); }));
    }
    void TearDown() override {
        grid->SetParent(nullptr);
        GridSelectionTest::TearDown();
        form->Free();
        guitest::FlushDeletes();
    }
    bool Enabled(TEditAction* a) {
        a->SetEnabled(!a->Enabled());
        EXPECT_TRUE(grid->UpdateAction(a));
        return a->Enabled();
    }
    TForm* form = nullptr;
};

TEST_F(GridActionsTest, EditActionsAreEnabledByTheirChecks) {
    TEditCopy copy(nullptr);
    TEditCut cut(nullptr);
    TEditPaste paste(nullptr);
    TEditSelectAll selectAll(nullptr);
    TEditDelete del(nullptr);
    const TClipboardFormat interchange = RegisterClipboardFormat("VCLDBIF");

    Clipboard()->SetAsText("1\tRow");
    EXPECT_FALSE(Enabled(&copy)) << "nothing selected";
    EXPECT_FALSE(Enabled(&del));
    EXPECT_TRUE(Enabled(&paste)) << "the clipboard has text";
    EXPECT_TRUE(Enabled(&selectAll));

    // Select all runs now; copy and delete of everything follow.
    EXPECT_TRUE(grid->ExecuteAction(&selectAll));
    EXPECT_EQ(grid->Selection()->SelectionType(), gstAll);
    EXPECT_TRUE(Enabled(&copy));
    EXPECT_TRUE(Enabled(&del));
    EXPECT_TRUE(Enabled(&cut));

    struct Case {
        const char* name;
        std::function<void()> setUp;
        TEditAction* action;
        bool enabled;
    } cases[] = {
        {"paste into a read-only grid", [&] { grid->SetReadOnly(true); }, &paste, false},
        {"delete from a read-only grid", [&] { grid->SetReadOnly(true); }, &del, false},
        {"paste with only another format on the clipboard",
         [&] { Clipboard()->SetAsBytes(RegisterClipboardFormat("Rich Text Format"), std::string("{\\rtf1}")); },
         &paste, false},
        {"paste with the interchange format",
         [&] { Clipboard()->SetAsBytes(interchange, std::string("VCLDBIF\0\1", 9)); }, &paste, true},
        {"paste without updates allowed", [&] { grid->SetAllowedOperations(alopInsertGx | alopDeleteGx); }, &paste,
         false},
        {"delete everything without deletes allowed", [&] { grid->SetAllowedOperations(alopUpdateGx); }, &del,
         false},
        {"cut without deletes allowed", [&] { grid->SetAllowedOperations(alopUpdateGx); }, &cut, false},
        {"empty a rectangle without updates allowed",
         [&] {
             grid->SetAllowedOperations(alopDeleteGx);
             grid->SetSelectedIndex(0);
             grid->DoSelection(true, 2, false, false);
             ASSERT_EQ(grid->Selection()->SelectionType(), gstRectangle);
         },
         &del, false},
        {"select all when not allowed", [&] { grid->SetAllowedSelections(SelectionTypeBit(gstRecordBookmarks)); },
         &selectAll, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetReadOnly(false);
        grid->SetAllowedOperations(alopInsertGx | alopUpdateGx | alopDeleteGx | alopAppendGx);
        grid->SetAllowedSelections(SelectionTypeBit(gstRecordBookmarks) | SelectionTypeBit(gstRectangle) |
                                   SelectionTypeBit(gstColumns) | SelectionTypeBit(gstAll));
        Clipboard()->SetAsText("text");
        grid->Selection()->SelectAll();
        c.setUp();
        EXPECT_EQ(Enabled(c.action), c.enabled);
    }

    // An action the grid's EditActions leave out is not the grid's to answer.
    grid->SetEditActions(geaCopyGx);
    EXPECT_FALSE(grid->UpdateAction(&paste));
}

// Selected records that the dataset no longer shows (filtered out, or deleted elsewhere) are left
// alone by the actions on the selection: a delete takes only the selected records still there, and
// neither it nor a copy stops half-way at the first one gone.
TEST_F(GridActionsTest, SelectedRecordsNoLongerShownAreLeftAlone) {
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* copied;  // the records' IDs on the clipboard
        const char* left;    // the IDs left after a delete, with any filter off
    } cases[] = {
        {"filtered out",
         [&] {
             cds.SetFilter("ID <> 4");
             cds.SetFiltered(true);
         },
         "2,5", "1,3,4"},
        {"deleted elsewhere",
         [&] {
             cds.Locate("ID", Variant(4), TLocateOptions());
             cds.Delete();
         },
         "2,5", "1,3"},
    };
    grid->SetOptions(grid->Options() & ~dgConfirmDelete);
    // The grid's delete action, and Ctrl+Delete on a grid without it (the record list deletes).
    for (const bool byAction : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (byAction ? ", the delete action" : ", Ctrl+Delete"));
            grid->SetEditActions(byAction ? geaCopyGx | geaDeleteGx : geaCopyGx);
            cds.Close();
            cds.FieldDefs()->Clear();
            cds.SetFiltered(false);
            Open(5);
            for (int id : {2, 4, 5}) {
                cds.SetRecNo(id);
                grid->SelectedRows()->SetCurrentRowSelected(true);
            }
            ASSERT_EQ(SelectedIds(), "2,4,5");
            c.change();
            TEditCopy copy(nullptr);
            ASSERT_TRUE(grid->ExecuteAction(&copy));
            std::string copied;
            TStringList lines;
            lines.SetText(Clipboard()->AsText());
            for (int i = 1; i < lines.Count(); ++i)  // after the titles
                copied += (i > 1 ? "," : "") + lines.Strings(i).str().substr(0, lines.Strings(i).str().find('\t'));
            EXPECT_EQ(copied, c.copied);
            if (byAction) {
                TEditDelete del(nullptr);
                ASSERT_TRUE(grid->ExecuteAction(&del));
            } else {
                guitest::Key(VK_DELETE, ssCtrl, grid.get());
            }
            EXPECT_EQ(grid->Selection()->SelectionType(), gstNon);
            cds.SetFiltered(false);
            std::string left;
            for (cds.First(); !cds.Eof(); cds.Next())
                left += (left.empty() ? "" : ",") + cds.FieldByName("ID")->AsString().str();
            EXPECT_EQ(left, c.left);
        }
}

}  // namespace

namespace {

// The dataset opened anew (a refresh) drops the selection and with it the range's anchor: the next
// Shift step starts a range at the current record, whichever way it goes.
TEST_F(GridSelectionTest, AShiftStepAfterTheDatasetOpenedAnewStartsANewRange) {
    OpenAt(10, 5);
    grid->DoSelection(true, 1, false, true);
    ASSERT_EQ(SelectedIds(), "5,6");
    grid->SetDataSource(nullptr);
    cds.Close();
    cds.FieldDefs()->Clear();
    datatest::FillRows(cds, 10);
    grid->SetDataSource(&source);
    cds.SetRecNo(5);
    ASSERT_EQ(SelectedIds(), "");
    grid->DoSelection(true, -1, false, true);
    EXPECT_EQ(SelectedIds(), "4,5");
}

}  // namespace
