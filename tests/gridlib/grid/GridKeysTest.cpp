// The grid's keyboard, typed through the application into a shown grid: record moves by page and
// to the ends, the append at the last record and its cancel, tabbing with wrap, delete with its
// confirmation, Esc, F2 and the check-box keys.
#include "GridTestSupport.h"

#include "gui/Forms.h"
#include "gui/WinApi.h"

namespace {

using gridtest::ShownGridTest;

class GridKeysTest : public ShownGridTest {
protected:
    void Key(WORD vk, TShiftState shift = 0) { guitest::Key(vk, shift, grid.get()); }
    // "xyz" typed into the Name cell of the current row: the first key opens the editor, the rest go
    // to it, as the user's would.
    void TypeIntoName() {
        grid->SetSelectedIndex(1);  // Name
        guitest::Type("x", grid.get());
        ASSERT_TRUE(grid->EditorMode());
        guitest::Type("yz", grid->InplaceEditor());
    }
};

TEST_F(GridKeysTest, RecordsMoveByVisibleRowsAndToTheEnds) {
    Open(60);
    Show();
    const int page = grid->VisibleDataRowCount();
    ASSERT_GT(page, 3);
    ASSERT_LT(page, 30);
    struct Step {
        WORD key;
        TShiftState shift;
        int recNo;
    };
    const Step steps[] = {
        {VK_NEXT, 0, 1 + page},
        {VK_NEXT, 0, 1 + 2 * page},
        {VK_PRIOR, 0, 1 + page},
        {VK_END, ssCtrl, 60},
        {VK_PRIOR, ssCtrl, 60 - (grid->DataLink()->BufferCount() - 1)},
        {VK_NEXT, ssCtrl, 60},
        {VK_HOME, ssCtrl, 1},
        {VK_DOWN, ssCtrl, grid->DataLink()->BufferCount()},
        {VK_UP, ssCtrl, 1},
        {VK_DOWN, 0, 2},
        {VK_UP, 0, 1},
        {VK_UP, 0, 1},
    };
    for (const Step& s : steps) {
        Key(s.key, s.shift);
        EXPECT_EQ(cds.RecNo(), s.recNo) << "key " << s.key << " shift " << s.shift;
        EXPECT_EQ(grid->Row(), grid->TopDataOffset() + grid->DataLink()->ActiveRecord()) << "the current row shows it";
    }
}

// A grid with nothing to show, or no room to show it, paints and takes the moving keys and presses
// without failing: no records, no visible column, columns of no width, a window of no size, footers over no
// record.
TEST_F(GridKeysTest, DegenerateSizesPaintAndTakeKeysAndPresses) {
    struct Case {
        const char* name;
        int rows;
        std::function<void(TDBGridGx*)> shape;
    } cases[] = {
        {"no records", 0, [](TDBGridGx*) {}},
        {"no visible column", 3,
         [](TDBGridGx* g) {
             for (int i = 0; i < g->Columns()->Count(); ++i) g->Columns()->Items(i)->SetVisible(false);
         }},
        {"columns of no width", 3,
         [](TDBGridGx* g) {
             for (int i = 0; i < g->Columns()->Count(); ++i) g->Columns()->Items(i)->SetWidth(0);
         }},
        {"a window of no size", 3, [](TDBGridGx* g) { g->SetBounds(0, 0, 0, 0); }},
        {"footers over no record", 0, [](TDBGridGx* g) { g->SetFooterRowCount(2); }},
        {"a row taller than the window", 3, [](TDBGridGx* g) { g->SetRowHeight(5000); }},
        {"more frozen columns than columns", 3, [](TDBGridGx* g) { g->SetFrozenCols(10); }},
        {"no indicator and no visible column", 3,
         [](TDBGridGx* g) {
             g->SetOptions(g->Options() & ~dgIndicator);
             for (int i = 0; i < g->Columns()->Count(); ++i) g->Columns()->Items(i)->SetVisible(false);
         }},
        {"multi-level titles over columns of no width", 3,
         [](TDBGridGx* g) {
             g->SetUseMultiTitle(true);
             for (int i = 0; i < g->Columns()->Count(); ++i) {
                 g->Columns()->Items(i)->Title()->SetCaption("Группа|Столбец");
                 g->Columns()->Items(i)->SetWidth(0);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetDataSource(nullptr);
        cds.Close();
        cds.FieldDefs()->Clear();
        Resize(420, 220);
        Open(c.rows);
        Show();
        c.shape(grid.get());
        TBitmap picture;
        grid->PaintOn(picture);
        for (WORD key : {VK_RIGHT, VK_LEFT, VK_END, VK_HOME, VK_DOWN, VK_UP, VK_NEXT, VK_PRIOR, VK_TAB}) Key(key);
        Key(VK_RIGHT, ssCtrl);
        Key(VK_LEFT, ssCtrl);
        Key(VK_ESCAPE);
        // Presses on the title, the indicator, a cell and below the rows.
        for (TPoint p :
             {TPoint(5, 5), TPoint(60, 5), TPoint(5, 30), TPoint(60, 30), TPoint(60, 200), TPoint(400, 210)}) {
            if (p.x >= grid->Width() || p.y >= grid->Height()) continue;
            guitest::Click(grid.get(), p);
            guitest::DblClick(grid.get(), p);
            guitest::Wheel(grid.get(), p, -120);
            Key(VK_ESCAPE);
        }
        grid->PaintOn(picture);
        guitest::Pump();
    }
}

TEST_F(GridKeysTest, HomeEndAndArrowsMoveTheColumn) {
    Open(3);
    Show();
    const int first = grid->IndicatorOffset(), last = grid->ColCount() - 1;
    Key(VK_END);
    EXPECT_EQ(grid->Col(), last);
    Key(VK_LEFT);
    EXPECT_EQ(grid->Col(), last - 1);
    Key(VK_HOME);
    EXPECT_EQ(grid->Col(), first);
    Key(VK_LEFT);
    EXPECT_EQ(grid->Col(), first) << "no column before the first";
    Key(VK_RIGHT, ssCtrl);
    EXPECT_EQ(grid->Col(), last);
    EXPECT_EQ(cds.RecNo(), 1) << "column keys leave the record";
}

TEST_F(GridKeysTest, DownAtTheLastRecordAppendsAndUpCancelsTheUntouchedRecord) {
    Open(5);
    Show();
    Key(VK_END, ssCtrl);
    Key(VK_DOWN);
    EXPECT_EQ(cds.State(), dsInsert);
    EXPECT_TRUE(cds.Eof());
    Key(VK_DOWN);
    EXPECT_EQ(cds.State(), dsInsert) << "the untouched new record stays";
    Key(VK_UP);
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(cds.RecordCount(), 5);
    EXPECT_EQ(cds.RecNo(), 5);

    struct Case {
        const char* name;
        std::function<void()> forbid;
    };
    const Case cases[] = {
        {"read-only grid", [&] { grid->SetReadOnly(true); }},
        {"no editing", [&] { grid->SetOptions(grid->Options() & ~dgEditing); }},
        {"no append", [&] { grid->SetAllowedOperations(alopInsertGx | alopUpdateGx | alopDeleteGx); }},
    };
    for (const Case& c : cases) {
        grid->SetReadOnly(false);
        grid->SetOptions(DefaultDBGridOptions);
        grid->SetAllowedOperations(alopInsertGx | alopUpdateGx | alopDeleteGx | alopAppendGx);
        c.forbid();
        Key(VK_DOWN);
        EXPECT_EQ(cds.State(), dsBrowse) << c.name;
        EXPECT_EQ(cds.RecordCount(), 5) << c.name;
    }
}

// Ctrl held, or a grid whose selection survives unselected moves, toggles: a range begun on a
// selected record gives up that record and every record passed.
TEST_F(GridKeysTest, ShiftWithCtrlOrAKeptSelectionUnselectsFromASelectedRecord) {
    Open(10);
    Show();
    ASSERT_GE(grid->DataLink()->BufferCount(), 7);
    grid->SetOptions(grid->Options() | dgRowSelect | dgMultiSelect);
    struct Case {
        const char* name;
        bool keepSelection;
        TShiftState shift;
        int presses;
        const char* selected;
        int recNo;
    };
    const Case cases[] = {
        {"Shift+Up twice, the selection kept", true, ssShift, 2, "7", 3},
        {"Ctrl+Shift+Up to the first record shown", false, ssCtrl | ssShift, 1, "7", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetOptionsGx(c.keepSelection ? grid->OptionsGx() & ~dghClearSelection
                                           : grid->OptionsGx() | dghClearSelection);
        grid->SelectedRows()->Clear();
        grid->ClearSelection();
        cds.First();
        cds.SetRecNo(7);
        grid->SetCurrentRowSelected(true);
        cds.SetRecNo(5);
        grid->SetCurrentRowSelected(true);
        ASSERT_EQ(SelectedIds(), "5,7");
        for (int i = 0; i < c.presses; ++i) Key(VK_UP, c.shift);
        EXPECT_EQ(SelectedIds(), c.selected);
        EXPECT_EQ(cds.RecNo(), c.recNo);
    }
}

TEST_F(GridKeysTest, TabWrapsToTheNextRecordAndShiftTabBack) {
    Open(3);
    Show();
    const int first = grid->IndicatorOffset(), last = grid->ColCount() - 1;
    Key(VK_TAB);
    EXPECT_EQ(grid->Col(), first + 1);
    Key(VK_END);
    Key(VK_TAB);
    EXPECT_EQ(grid->Col(), first);
    EXPECT_EQ(cds.RecNo(), 2) << "past the last column: the next record";
    Key(VK_TAB, ssShift);
    EXPECT_EQ(grid->Col(), last);
    EXPECT_EQ(cds.RecNo(), 1) << "before the first column: the prior record";

    Key(VK_END, ssCtrl);
    Key(VK_END);
    Key(VK_TAB);
    EXPECT_EQ(cds.State(), dsInsert) << "past the last record a record is appended";
    EXPECT_EQ(grid->Col(), first);
    Key(VK_TAB, ssShift);
    EXPECT_EQ(cds.State(), dsBrowse) << "back out of the untouched record";
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_EQ(grid->Col(), last);

    // Only one column takes Tab: Tab stays where it is.
    for (int i = 1; i < grid->Columns()->Count(); ++i) grid->Columns()->Items(i)->SetReadOnly(true);
    grid->LayoutChanged();
    ASSERT_FALSE(grid->TabStops(first + 1));
    Key(VK_HOME);
    Key(VK_TAB);
    EXPECT_EQ(grid->Col(), first);
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_EQ(cds.State(), dsBrowse);
}

TEST_F(GridKeysTest, CtrlDeleteAsksFirstAndCancelKeepsTheRecord) {
    Open(4);
    Show();
    guitest::MessageBoxRecorder boxes;
    Key(VK_DOWN);
    boxes.Answer(mrCancel);
    Key(VK_DELETE, ssCtrl);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Delete record?");
    EXPECT_EQ(cds.RecordCount(), 4);
    boxes.Answer(mrOk);
    Key(VK_DELETE, ssCtrl);
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), 3) << "record 2 went";

    grid->SetOptions(grid->Options() & ~dgConfirmDelete);
    Key(VK_DELETE, ssCtrl);
    EXPECT_EQ(boxes.Count(), 2) << "without confirmation no box";
    EXPECT_EQ(cds.RecordCount(), 2);
    grid->SetReadOnly(true);
    Key(VK_DELETE, ssCtrl);
    EXPECT_EQ(cds.RecordCount(), 2) << "a read-only grid deletes nothing";
}

TEST_F(GridKeysTest, EscCancelsTheEditAndF2OpensTheEditor) {
    Open(3);
    Show();
    Key(VK_F2);
    EXPECT_TRUE(grid->EditorMode());
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    EXPECT_TRUE(grid->InplaceEditor()->Visible());
    grid->SetFocus();
    cds.Edit();
    cds.FieldByName("Name")->SetAsString("changed");
    Key(VK_ESCAPE);
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_NE(cds.FieldByName("Name")->AsString(), "changed");
    EXPECT_FALSE(grid->InplaceEditor()->Visible()) << "Esc hides the editor";
}

class CheckBoxKeysTest : public GridKeysTest {
protected:
    void SetUp() override {
        GridKeysTest::SetUp();
        cds.FieldDefs()->Add("ID", ftInteger, 0, true);
        cds.FieldDefs()->Add("Flag", ftBoolean);
        cds.CreateDataSet();
        for (int i = 1; i <= 3; ++i) cds.AppendRecord({Variant(i), Variant(false)});
        cds.First();
        grid->SetDataSource(&source);
        flag = grid->GetFieldColumns("Flag");
        flag->SetCheckboxes(true);
        Show();
        grid->SetSelectedIndex(flag->Index());
    }
    TColumnGx* flag = nullptr;
};

TEST_F(CheckBoxKeysTest, SpaceStepsTheValueAndDeleteEmptiesAFieldThatMayBeEmpty) {
    Key(VK_SPACE);
    EXPECT_TRUE(cds.FieldByName("Flag")->AsBoolean());
    Key(VK_SPACE, ssShift);
    EXPECT_FALSE(cds.FieldByName("Flag")->AsBoolean());
    EXPECT_FALSE(grid->InplaceEditor() && grid->InplaceEditor()->Visible()) << "the space opens no editor";

    Key(VK_DELETE);
    EXPECT_TRUE(cds.FieldByName("Flag")->IsNull());
    cds.Post();
    cds.FieldByName("Flag")->SetRequired(true);
    Key(VK_SPACE);
    Key(VK_DELETE);
    EXPECT_FALSE(cds.FieldByName("Flag")->IsNull()) << "a required field keeps its value";
}

// Delete clears the value of a record; a grid with no record has none to clear, and the key must not
// start a new one (which would then be posted with its fields empty).
TEST_F(CheckBoxKeysTest, DeleteOnAGridWithoutRecordsMakesNoRecord) {
    while (!cds.IsEmpty()) cds.Delete();
    Key(VK_DELETE);
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(cds.RecordCount(), 0);
}

}  // namespace

namespace {

// What is typed into a cell stays when Tab leaves it for the next column, and the row posts both.
TEST_F(GridKeysTest, TextTypedIntoACellIsKeptWhenTabMovesOn) {
    Open(3);
    Show();
    ASSERT_NO_FATAL_FAILURE(TypeIntoName());
    // the keys go where the user's would: to the editor, which holds the focus
    guitest::Key(VK_TAB, 0, grid->InplaceEditor());
    EXPECT_EQ(grid->SelectedIndex(), 2);
    EXPECT_EQ(cds.FieldByName("Name")->AsString(), "xyz");
    Key(VK_DOWN);
    EXPECT_EQ(cds.State(), dsBrowse);
    cds.First();
    EXPECT_EQ(cds.FieldByName("Name")->AsString(), "xyz");
}

// Text typed into a cell whose record goes back (the dataset closed and opened again, or Esc after a
// refused post) reaches no record afterwards, whatever key or focus change follows.
TEST_F(GridKeysTest, TextTypedIntoACellWhoseRecordWentBackReachesNoRecord) {
    struct Case {
        const char* name;
        std::function<void()> interrupt;
    } cases[] = {
        {"the dataset closed and opened again",
         [&] {
             cds.Close();
             cds.FieldDefs()->Clear();
             datatest::FillRows(cds, 3);
         }},
        {"a refused post, then Esc",
         [&] {
             cds.BeforePost = TDataSetNotifyEvent([](TDataSet*) { throw EDatabaseError("отказано"); });
             guitest::MessageBoxRecorder boxes;
             guitest::Key(VK_DOWN, 0, grid->InplaceEditor());
             EXPECT_EQ(boxes.Count(), 1) << "the refusal is shown";
             EXPECT_EQ(cds.State(), dsEdit);
             cds.BeforePost = TDataSetNotifyEvent();
             guitest::Key(VK_ESCAPE, 0, grid->InplaceEditor());
             guitest::Key(VK_ESCAPE, 0, grid.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetDataSource(nullptr);
        cds.Close();
        cds.FieldDefs()->Clear();
        Open(3);
        Show();
        ASSERT_NO_FATAL_FAILURE(TypeIntoName());
        c.interrupt();
        if (grid->EditorMode()) guitest::Key(VK_TAB, 0, grid->InplaceEditor());
        Key(VK_DOWN);
        Key(VK_TAB);
        Key(VK_UP);
        form->SetFocus();
        guitest::Pump();
        if (cds.State() != dsBrowse) cds.Post();
        for (cds.First(); !cds.Eof(); cds.Next())
            EXPECT_NE(cds.FieldByName("Name")->AsString(), "xyz") << "record " << cds.RecNo();
    }
}

}  // namespace

namespace {

// The Delete key as the X window system gives it: with the character DEL (0x7F), which types
// nothing. Neither the grid nor the open editor takes it for text.
TEST_F(GridKeysTest, TheDeleteKeyTypesNoCharacter) {
    Open(3);
    Show();
    grid->SetSelectedIndex(1);  // Name
    const AnsiString before = cds.FieldByName("Name")->AsString();
    guitest::KeyText(VK_DELETE, 0, "\x7f", grid.get());
    EXPECT_FALSE(grid->EditorMode()) << "Delete opens no editor";
    EXPECT_EQ(cds.State(), dsBrowse);

    Key(VK_F2);
    ASSERT_TRUE(grid->EditorMode());
    TInplaceEdit* editor = grid->InplaceEditor();
    editor->SetSelStart(0);
    editor->SetSelLength(0);
    guitest::KeyText(VK_DELETE, 0, "\x7f", editor);
    guitest::Key(VK_RETURN, 0, editor);
    if (cds.State() != dsBrowse) cds.Post();
    EXPECT_EQ(cds.FieldByName("Name")->AsString(), before.SubString(2, before.Length() - 1))
        << "Delete in the editor takes the character after the caret and adds none";
}

}  // namespace

namespace {

// While the confirmation is up the program goes on: the dataset may move, lose the record or close (a
// refresh on a timer). OK deletes the record the question was about, or nothing.
TEST_F(GridKeysTest, CtrlDeleteDeletesTheRecordItAskedAbout) {
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        const char* left;  // the IDs left afterwards
    } cases[] = {
        {"nothing happens", [] {}, "1,3,4"},
        {"the dataset moves to its first record", [&] { cds.First(); }, "1,3,4"},
        {"the record goes elsewhere",
         [&] {
             cds.Locate("ID", Variant(2), {});
             cds.Delete();
             cds.First();
         },
         "1,3,4"},
        {"the dataset closes", [&] { cds.Close(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SetDataSource(nullptr);
        cds.Close();
        cds.FieldDefs()->Clear();
        Open(4);
        Show();
        Key(VK_DOWN);
        ASSERT_EQ(cds.FieldByName("ID")->AsInteger(), 2);
        guitest::MessageBoxRecorder boxes;
        boxes.OnBox = [&](const TMessageBoxRequest&) {
            if (boxes.Count() == 1) c.meanwhile();
            return mrOk;
        };
        Key(VK_DELETE, ssCtrl);
        ASSERT_GE(boxes.Count(), 1);
        EXPECT_EQ(boxes.Boxes().front().Text, "Delete record?");
        EXPECT_EQ(boxes.Count(), 1) << "no failure shown after the answer: " << boxes.Last().Text.str();
        std::string left;
        if (cds.Active())
            for (cds.First(); !cds.Eof(); cds.Next())
                left += (left.empty() ? "" : ",") + cds.FieldByName("ID")->AsString().str();
        EXPECT_EQ(left, c.left);
    }
}

}  // namespace

namespace {

// A key-press handler that opens the dataset anew makes the grid's columns anew: the space goes on
// with the column now under the cursor, not with the one that went.
TEST_F(CheckBoxKeysTest, ASpaceWhoseHandlerReopensTheDatasetLeavesTheGridSound) {
    int presses = 0;
    grid->OnKeyPress = [&](TObject*, WideChar&) {
        ++presses;
        grid->SetDataSource(nullptr);
        cds.Close();
        cds.CreateDataSet();
        for (int i = 1; i <= 3; ++i) cds.AppendRecord({Variant(i), Variant(false)});
        cds.First();
        grid->SetDataSource(&source);
    };
    guitest::MessageBoxRecorder boxes;
    Key(VK_SPACE);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(boxes.Count(), 0);
    TBitmap picture;
    grid->PaintOn(picture);
}

}  // namespace
