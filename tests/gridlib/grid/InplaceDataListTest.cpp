// The column's own lookup grid dropped down from the cell editor of a lookup column: the list shown
// whole rows high under its titles, and a press on the main button dragged into the list, which only
// its rows take.
#include "GridTestSupport.h"

#include "gridlib/grid/DBLookupGridsGx.h"
#include "gui/WinApi.h"

namespace {

// Records whose Kind is a lookup into six kinds.
struct InplaceDataListTest : ::testing::Test {
    datatest::RussianLocale locale;
    TComponent owner{nullptr};
    TClientDataSet* kinds = nullptr;
    TClientDataSet* ds = nullptr;
    TDataSource source{nullptr};
    TForm* form = nullptr;
    gridtest::TestGrid* grid = nullptr;

    void SetUp() override {
        guitest::EnsureApp();
        kinds = new TClientDataSet(&owner);
        datatest::FillCodeNames(*kinds, {{1, "Вода"}, {2, "Порода"}, {3, "Пена"}, {4, "Концентрат"}, {5, "Хвосты"},
                                         {6, "Шлам"}});
        ds = new TClientDataSet(&owner);
        auto* code = new TIntegerField(&owner);
        code->SetFieldName("Code");
        code->SetDataSet(ds);
        auto* kind = new TStringField(&owner);
        kind->SetFieldName("Kind");
        kind->SetFieldKind(fkLookup);
        kind->SetKeyFields("Code");
        kind->SetLookupDataSet(kinds);
        kind->SetLookupKeyFields("Code");
        kind->SetLookupResultField("Name");
        kind->SetDataSet(ds);
        ds->CreateDataSet();
        ds->AppendRecord({Variant(1)});
        ds->MergeChangeLog();
        ds->First();
        source.SetDataSet(ds);
        form = new TForm(nullptr);
        form->SetClientSize(400, 300);
        grid = new gridtest::TestGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 120);
        grid->SetDataSource(&source);
        guitest::ShowForm(form);
        grid->SetFocus();
    }
    void TearDown() override {
        form->Free();
        guitest::FlushDeletes();
    }
    TColumnGx* Kind() { return grid->GetFieldColumns("Kind"); }
    TDBGridInplaceEdit* Editor() {
        grid->SetSelectedIndex(Kind()->Index());
        grid->ShowEditor();
        TDBGridInplaceEdit* e = grid->DBInplaceEditor();
        if (e) e->SetFocus();
        guitest::Pump();
        return e;
    }
};

TEST_F(InplaceDataListTest, TheOpenListIsWholeRowsHighUnderItsTitles) {
    Kind()->SetDropDownShowTitles(true);
    Kind()->SetDropDownRows(4);
    Kind()->SetLookupDisplayFields("Name;Code");
    Kind()->SetWidth(60);
    Kind()->SetDropDownWidth(-1);  // as wide as the list's two columns
    TDBGridInplaceEdit* e = Editor();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->EditStyle(), esDataListGx);
    guitest::Key(VK_DOWN, ssAlt, e);
    ASSERT_TRUE(e->ListVisible());
    auto* list = dynamic_cast<TPopupDataGridGx*>(e->ActiveList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RowCount(), 4);
    EXPECT_EQ(list->ClientHeight(), list->GetTitleRowHeight() + 4 * list->GetDataRowHeight())
        << "the titles and four whole rows inside the list's border";
    EXPECT_EQ(list->VisibleDataRowCount(), 4);
    EXPECT_FALSE(list->GripResized()) << "the list's own fitting is no resize by the user";
    guitest::Key(VK_ESCAPE, 0, e);
    EXPECT_FALSE(e->ListVisible());
}

// What the column is given once its list exists reaches the list at once, not only at the next
// opening: the list fields become its list field name, the special row its own.
TEST_F(InplaceDataListTest, TheColumnsListFieldsAndSpecialRowReachItsListAtOnce) {
    Kind()->SetDropDownShowTitles(true);
    TDBGridInplaceEdit* e = Editor();
    ASSERT_NE(e, nullptr);
    guitest::Key(VK_DOWN, ssAlt, e);
    ASSERT_TRUE(e->ListVisible());
    auto* list = dynamic_cast<TPopupDataGridGx*>(e->ActiveList());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Columns()->Count(), 1);
    ASSERT_FALSE(list->SpecRow()->Visible());
    // The column's change lays the grid out again, which closes the cell's list.
    Kind()->SetLookupDisplayFields("Name;Code");
    EXPECT_EQ(list->ListFieldName(), "Name;Code");
    Kind()->DropDownSpecRow()->SetCellsText("(нет)");
    Kind()->DropDownSpecRow()->SetVisible(true);
    EXPECT_TRUE(list->SpecRow()->Visible());
    EXPECT_EQ(list->SpecRow()->CellsText(), "(нет)");
    // Opened again, the list shows both.
    e = Editor();
    ASSERT_NE(e, nullptr);
    guitest::Key(VK_DOWN, ssAlt, e);
    ASSERT_TRUE(e->ListVisible());
    EXPECT_EQ(list->Columns()->Count(), 2);
    EXPECT_TRUE(list->SpecRow()->Visible());
    guitest::Key(VK_ESCAPE, 0, e);
    EXPECT_FALSE(e->ListVisible());
}

// A press on the main button opens the list; dragged on into the list it starts a choice there, but
// only over the list's rows: its titles leave the press with the button.
TEST_F(InplaceDataListTest, APressDraggedFromTheButtonChoosesOnlyOverTheListsRows) {
    Kind()->SetDropDownShowTitles(true);
    Kind()->SetDropDownRows(4);
    TDBGridInplaceEdit* e = Editor();
    ASSERT_NE(e, nullptr);
    TEditButtonControlGx* button = e->EditButtonControls()[0].EditButtonControl;
    guitest::MouseDown(button, TPoint(3, 3));
    ASSERT_TRUE(e->ListVisible());
    auto* list = dynamic_cast<TPopupDataGridGx*>(e->ActiveList());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(Mouse->Capture(), button);
    ASSERT_EQ(list->KeyValue(), Variant(1));
    // The pointer over the list, in the button's coordinates, as its captured moves report it.
    auto moveTo = [&](TPoint inList) {
        const TPoint p = button->ScreenToClient(list->ClientToScreen(inList));
        button->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    };
    const int x = list->ClientWidth() / 3;
    moveTo(TPoint(x, list->GetTitleRowHeight() / 2));
    EXPECT_EQ(Mouse->Capture(), button) << "over the titles the press stays with the button";
    EXPECT_EQ(list->KeyValue(), Variant(1));
    EXPECT_TRUE(e->ListVisible());
    const int row = list->GetDataRowHeight();
    moveTo(TPoint(x, list->GetTitleRowHeight() + 2 * row + row / 2));
    EXPECT_NE(Mouse->Capture(), button) << "over a row the list takes the press";
    EXPECT_EQ(list->KeyValue(), Variant(3));
    const TPoint third(x, list->GetTitleRowHeight() + 2 * row + row / 2);
    guitest::MouseUp(list, third);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->Text(), "Пена");
    EXPECT_EQ(grid->EditKeyValue(), Variant(3));
}

}  // namespace
