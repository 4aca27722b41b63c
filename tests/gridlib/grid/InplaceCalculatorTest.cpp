// The cell editor's calculator on number columns edited in the drop-down style: it opens on the
// cell's number with the editor's caret hidden, takes the typed keys while open, writes only a
// number back on close-up, and the chosen value reaches a DECIMAL column of the private database.
#include "GridTestSupport.h"

#include "gridlib/editors/CalculatorGx.h"
#include "gui/Clipbrd.h"
#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "testlib/DbFixture.h"

namespace {

// Yields null whenever the editor's active list is not a calculator, as for the text column at the
// end of the first test.
TPopupCalculatorGx* calculatorOf(TDBGridInplaceEdit* e) { return dynamic_cast<TPopupCalculatorGx*>(e->ActiveList()); }

// Two records sit on one form: Amount holds 1.5 in the first and Null in the second. The locale
// shows decimals with a comma, so 1.5 reads as "1,5".
struct CalcFixture : ::testing::Test {
    datatest::RussianLocale locale;
    TForm* form = nullptr;
    gridtest::TestGrid* grid = nullptr;
    TClientDataSet cds{nullptr};
    TDataSource source{nullptr};

    void SetUp() override {
        guitest::EnsureApp();
        form = new TForm(nullptr);
        form->SetClientSize(520, 240);
        grid = new gridtest::TestGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 520, 240);
        cds.FieldDefs()->Add("ID", ftInteger);
        cds.FieldDefs()->Add("Name", ftString, 20);
        cds.FieldDefs()->Add("Amount", ftFloat);
        cds.CreateDataSet();
        cds.AppendRecord({Variant(1), Variant("Apple"), Variant(1.5)});
        cds.AppendRecord({Variant(2), Variant("Banana"), Null()});
        cds.MergeChangeLog();
        cds.First();
        source.SetDataSet(&cds);
        grid->SetDataSource(&source);
        guitest::ShowForm(form);
        grid->SetFocus();
        // The drop-down style is set only after the form is shown, so every editor fetched over
        // Amount has the esDropDownGx style.
        grid->GetFieldColumns("Amount")->SetButtonStyle(cbsDropDown);
    }
    // The form, and the grid with it, is freed and its deferred deletes are flushed before the
    // dataset closes.
    void TearDown() override {
        form->Free();
        guitest::FlushDeletes();
        cds.Close();
    }
    TDBGridInplaceEdit* edit(const char* field) { return gridtest::EditorOver(grid, grid->GetFieldColumns(field)); }
};

TEST_F(CalcFixture, TheCalculatorOpensOnTheCellsNumberAndWritesBackTheResult) {
    TDBGridInplaceEdit* e = edit("Amount");
    ASSERT_EQ(e->EditStyle(), esDropDownGx);
    TPopupCalculatorGx* calc = calculatorOf(e);
    ASSERT_NE(calc, nullptr) << "a number cell drops the calculator down";
    // Captured before the list opens, so the width after opening can be compared with it.
    const int naturalWidth = calc->Width();
    ASSERT_TRUE(CaretVisible(e->Handle()));

    guitest::Key(VK_DOWN, ssAlt, e);
    ASSERT_TRUE(e->ListVisible());
    EXPECT_TRUE(calc->Visible());
    EXPECT_EQ(calc->DisplayText(), "1,5");
    EXPECT_EQ(calc->Width(), naturalWidth) << "the calculator keeps its own size";
    EXPECT_EQ(calc->GetFlat(), grid->Flat());
    EXPECT_FALSE(CaretVisible(e->Handle())) << "the calculator takes the keys: no caret";
    // Nothing is selected while the calculator is open. After close-up the written "6" is selected
    // whole, one character.
    EXPECT_EQ(e->SelLength(), 0);

    // Keys go to the calculator; Enter on "=" computes and keeps it open, Enter on "Ok" accepts.
    guitest::Type("*4", e);
    // The "*" takes the displayed 1,5 as its first operand, so only the 4 is shown. The editor's
    // own text is untouched until close-up.
    EXPECT_EQ(calc->DisplayText(), "4");
    EXPECT_EQ(e->Text(), "1,5");
    // The first Enter evaluates 1.5 * 4 = 6 and leaves the list open. The second Enter accepts it.
    guitest::Key(VK_RETURN, 0, e);
    EXPECT_TRUE(e->ListVisible());
    EXPECT_EQ(calc->DisplayText(), "6");
    guitest::Key(VK_RETURN, 0, e);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_FALSE(calc->Visible());
    EXPECT_TRUE(CaretVisible(e->Handle()));
    EXPECT_EQ(e->Text(), "6");
    EXPECT_EQ(grid->EditText(), "6");
    EXPECT_EQ(e->SelLength(), 1);
    // Moves the editor's text into the field, so that Post stores 6.
    grid->DataLink()->UpdateData();
    cds.Post();
    EXPECT_EQ(cds.FieldByName("Amount")->AsFloat(), 6.0);

    // Esc closes without writing; the calculator's error writes nothing either.
    struct Case {
        const char* name;
        const char* keys;
        WORD close;
        const char* display;
    } cases[] = {{"Esc", "7", VK_ESCAPE, "7"}, {"an error", "/0=", VK_RETURN, "Ошибка"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The calculator fetched before the loop is still used below. The editor keeps the same
        // calculator across reopenings.
        e = edit("Amount");
        guitest::Key(VK_DOWN, ssAlt, e);
        ASSERT_TRUE(e->ListVisible());
        guitest::Type(k.keys, e);
        EXPECT_EQ(calc->DisplayText(), k.display);
        guitest::Key(k.close, 0, e);
        EXPECT_FALSE(e->ListVisible());
        EXPECT_EQ(e->Text(), "6");
        EXPECT_EQ(grid->EditText(), "6");
    }

    // The calculator's own buttons: the press keeps it open, "Ok" accepts.
    cds.Next();
    // The second record's Amount is Null, so the editor starts empty.
    e = edit("Amount");
    EXPECT_EQ(e->Text(), "");
    // Ctrl+Enter opens the calculator just as Alt+Down does.
    guitest::Key(VK_RETURN, ssCtrl, e);
    ASSERT_TRUE(e->ListVisible());
    EXPECT_EQ(calc->DisplayText(), "0") << "an empty cell opens on 0";
    guitest::Click(calc->ButtonOfKey('7'));
    EXPECT_TRUE(e->ListVisible());
    // Pressing spEqual both computes and closes the list, writing 7.
    guitest::Click(calc->spEqual);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->Text(), "7");
    grid->DataLink()->UpdateData();
    cds.Post();
    EXPECT_EQ(cds.FieldByName("Amount")->AsFloat(), 7.0);

    // A text column in the drop-down style has a button only.
    grid->GetFieldColumns("Name")->SetButtonStyle(cbsDropDown);
    // A text column in this style gets no calculator, so ActiveList is null here.
    e = edit("Name");
    EXPECT_EQ(e->ActiveList(), nullptr);
}

// The calculator has no focus of its own: Delete, Backspace, Ctrl+C and Ctrl+V typed into the cell
// while it is open clear it, take back a digit, copy its display and paste into it, and leave the
// cell's text alone, also once Esc closed it.
TEST_F(CalcFixture, DeleteCopyAndPasteWhileTheCalculatorIsOpenWorkOnIt) {
    TDBGridInplaceEdit* e = edit("Amount");
    TPopupCalculatorGx* calc = calculatorOf(e);
    ASSERT_NE(calc, nullptr);
    guitest::Key(VK_DOWN, ssAlt, e);
    ASSERT_TRUE(e->ListVisible());
    // Delete clears the display to 0, and the pasted "7" replaces it.
    guitest::Key(VK_DELETE, 0, e);
    EXPECT_EQ(calc->DisplayText(), "0");
    Clipboard()->SetAsText("7");
    guitest::Key('V', ssCtrl, e);
    EXPECT_EQ(calc->DisplayText(), "7");
    // "*61" followed by Backspace leaves 6 as the second operand, so "=" shows 7 * 6 = 42. Ctrl+C
    // copies that display.
    guitest::Type("*61", e);
    guitest::Key(VK_BACK, 0, e);
    EXPECT_EQ(calc->DisplayText(), "6");
    guitest::Type("=", e);
    guitest::Key('C', ssCtrl, e);
    EXPECT_EQ(Clipboard()->AsText(), "42");
    EXPECT_TRUE(e->ListVisible());
    EXPECT_EQ(e->Text(), "1,5");
    guitest::Key(VK_ESCAPE, 0, e);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->Text(), "1,5");
    EXPECT_EQ(grid->EditText(), "1,5");
}

class InplaceCalculatorDbTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // When the base fixture skipped the test or failed, no table is created and the test body
        // is not reached.
        if (IsSkipped() || HasFatalFailure()) return;
        guitest::EnsureApp();
        db->Exec("create table gauges (Code varchar(10) not null primary key, Reading decimal(10,2) not null)");
        db->Exec("insert into gauges values ('G1', 12.50), ('G2', 3.00)");
    }
    void TearDown() override {
        // The form is null when the test body never ran.
        if (form) form->Free();
        guitest::FlushDeletes();
        DbTest::TearDown();
    }
    datatest::RussianLocale locale;
    TForm* form = nullptr;
};

TEST_F(InplaceCalculatorDbTest, TheCalculatorsResultIsPostedIntoADecimalColumn) {
    CachedDataSet c(conn.get(), "select * from gauges order by Code");
    TDataSource source(nullptr);
    source.SetDataSet(&c.cds);
    form = new TForm(nullptr);
    form->SetClientSize(400, 150);
    auto* grid = new gridtest::TestGrid(form);
    grid->SetParent(form);
    grid->SetBounds(0, 0, 400, 150);
    grid->SetDataSource(&source);
    c.cds.Open();
    guitest::ShowForm(form);
    grid->SetFocus();
    TColumnGx* col = grid->GetFieldColumns("Reading");
    col->SetButtonStyle(cbsDropDown);
    // Reading must map to a numeric field, since the calculator is the drop-down of number
    // columns.
    ASSERT_NE(dynamic_cast<TNumericField*>(col->Field()), nullptr);

    // The editor is shown explicitly over the Reading column and given the focus before Alt+Down.
    grid->SetSelectedIndex(col->Index());
    grid->ShowEditor();
    TDBGridInplaceEdit* e = grid->DBInplaceEditor();
    ASSERT_NE(e, nullptr);
    e->SetFocus();
    guitest::Key(VK_DOWN, ssAlt, e);
    ASSERT_TRUE(e->ListVisible());
    TPopupCalculatorGx* calc = calculatorOf(e);
    ASSERT_NE(calc, nullptr);
    // The stored 12.50 shows as "12,5".
    EXPECT_EQ(calc->DisplayText(), "12,5");
    // 12.5 + 0.255 = 12.755. The first Enter computes it and the second accepts it into the
    // editor.
    guitest::Type("+0,255", e);
    guitest::Key(VK_RETURN, 0, e);
    guitest::Key(VK_RETURN, 0, e);
    ASSERT_FALSE(e->ListVisible());
    EXPECT_EQ(e->Text(), "12,755");
    grid->DataLink()->UpdateData();
    c.cds.Post();
    // ApplyUpdates returns the number of errors, so 0 means the change reached the table.
    ASSERT_EQ(c.cds.ApplyUpdates(0), 0);

    // A separate connection reads what the database stored rather than the cached dataset's copy.
    auto check = NewConnection();
    TSQLQuery q(nullptr);
    q.SetSQLConnection(check.get());
    q.SQL()->SetText("select cast(Reading as char) as R from gauges order by Code");
    q.Open();
    // The column's two decimal places turn the written 12.755 into 12.76. The other row keeps
    // 3.00.
    EXPECT_EQ(q.FieldByName("R")->AsString(), "12.76");
    q.Next();
    EXPECT_EQ(q.FieldByName("R")->AsString(), "3.00");
}

}  // namespace
