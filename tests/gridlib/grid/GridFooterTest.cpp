// Footers: the texts of totals, averages, counts and field values by field type and format, the
// aggregates the footers register, and the footer of each footer row.
#include "GridTestSupport.h"

namespace {

class GridFooterTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApp();
        // ID is the only integer field, so its three values 1, 2 and 3 give the integer sum of 6
        // that the cases below expect.
        cds.FieldDefs()->Add("ID", ftInteger, 0, true);
        cds.FieldDefs()->Add("V", ftFloat);
        cds.FieldDefs()->Add("M", ftCurrency);
        cds.FieldDefs()->Add("Name", ftString, 10);
        cds.CreateDataSet();
        // V holds 1.25, Null and 2.5, so its sum is 3.75, and its average skips the Null: 3.75 / 2
        // = 1.875.
        cds.AppendRecord({Variant(1), Variant(1.25), Variant(10.5), Variant("a")});
        cds.AppendRecord({Variant(2), Null(), Variant(0.25), Variant("b")});
        cds.AppendRecord({Variant(3), Variant(2.5), Null(), Null()});
        cds.MergeChangeLog();
        // The first record is current, so field-value footers show record 1, for example V as
        // "1,25".
        cds.First();
        source.SetDataSet(&cds);
        grid = std::make_unique<gridtest::TestGrid>(nullptr);
        grid->SetDataSource(&source);
        grid->SetFooterRowCount(1);
        // The aggregates are only counted while the list is active; the second test shows an
        // inactive list giving "0".
        grid->SumList()->SetActive(true);
    }
    void TearDown() override { grid.reset(); }
    TColumnGx* Column(const char* name) { return grid->GetFieldColumns(name); }
    AnsiString Footer(const char* column, int row = 0) { return grid->GetFooterValue(row, Column(column)); }
    // Switches the footer to fvtNon before changing its field name and format, and applies the
    // requested type last, so the type change sees the new field and format.
    TColumnFooterGx* Set(const char* column, TFooterValueType type, const char* format = "", const char* field = "") {
        TColumnFooterGx* f = Column(column)->Footer();
        f->SetValueType(fvtNon);
        f->SetFieldName(field);
        f->SetDisplayFormat(format);
        f->SetValueType(type);
        return f;
    }

    // The locale uses a decimal comma, which is why every expected number reads like "3,75".
    datatest::RussianLocale locale;
    // Records the canvas operations, which the drawing test reads back to find the painted footer
    // text.
    gridtest::FixedMetrics metrics;
    TClientDataSet cds{nullptr};
    TDataSource source{nullptr};
    std::unique_ptr<gridtest::TestGrid> grid;
};

TEST_F(GridFooterTest, TextsByFieldTypeAndFormat) {
    // The currency text is built from the locale, not written out. The check below makes sure the
    // currency case would fail if M were formatted as a plain float.
    const AnsiString currencyText = FloatToStrF(10.75, ffCurrency, 15, FormatSettings().CurrencyDecimals);
    ASSERT_NE(currencyText, "10,75") << "the currency format differs from the plain one";
    struct Case {
        const char* name;
        const char* column;
        TFooterValueType type;
        const char* format;
        const char* field;
        AnsiString expected;
    } cases[] = {
        {"integer sum without formats", "ID", fvtSum, "", "", "6"},
        {"integer sum with a format", "ID", fvtSum, "0.0", "", "6,0"},
        {"float sum in the general format", "V", fvtSum, "", "", "3,75"},
        {"float average without Null", "V", fvtAvg, "", "", "1,875"},
        {"float sum with a format", "V", fvtSum, "#,##0.000", "", "3,750"},
        {"currency field sum", "M", fvtSum, "", "", currencyText},
        {"sum of another field", "Name", fvtSum, "", "V", "3,75"},
        {"sum of a field the dataset lacks", "Name", fvtSum, "", "Nope", "0"},
        {"record count", "Name", fvtCount, "", "", "3"},
        {"record count with a format", "Name", fvtCount, "0.0", "", "3,0"},
        {"field value with a format", "V", fvtFieldValue, "0.00", "V", "1,25"},
        {"field value without a format", "Name", fvtFieldValue, "", "Name", "a"},
        {"field value of a field the dataset lacks", "V", fvtFieldValue, "0.00", "Nope", ""},
        {"static text", "Name", fvtStaticText, "", "", ""},
    };
    // Each case sets its footer back to fvtNon afterwards, so the next case on the same column
    // starts without a registered aggregate.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set(c.column, c.type, c.format, c.field);
        EXPECT_EQ(Footer(c.column).str(), c.expected.str());
        Set(c.column, fvtNon);
    }

    // A Null field value shows nothing; a static footer shows its value.
    cds.Last();
    // Last and then Prior leave record 2 current, and its V is Null, so the footer shows an empty
    // string rather than "0,00".
    Set("V", fvtFieldValue, "0.00", "V");
    cds.Prior();
    EXPECT_EQ(Footer("V"), "");
    TColumnFooterGx* f = Set("Name", fvtStaticText);
    // A static footer shows its value exactly as set, with no formatting.
    f->SetValue("Итого");
    EXPECT_EQ(Footer("Name"), "Итого");
}

TEST_F(GridFooterTest, FootersRegisterTheirAggregatesAndFollowTheData) {
    TDBSumCollection* sums = grid->SumList()->SumCollection();
    TColumnFooterGx* f = Set("V", fvtSum);
    // Setting the footer to a sum registers exactly one aggregate, for field V, in the grid's sum
    // list.
    ASSERT_EQ(sums->Count(), 1);
    EXPECT_EQ(sums->Items(0)->FieldName(), "V");
    EXPECT_EQ(Footer("V"), "3,75");

    // Leaving the sum type removes the aggregate, and coming back adds a new one that is counted
    // from the data again.
    f->SetValueType(fvtStaticText);
    EXPECT_EQ(sums->Count(), 0) << "a static footer has no aggregate";
    f->SetValueType(fvtSum);
    ASSERT_EQ(sums->Count(), 1);
    EXPECT_EQ(Footer("V"), "3,75") << "counted again for the new aggregate";

    cds.First();
    cds.Edit();
    // Record 1 changes from 1.25 to 2, so the sum becomes 2 + 2.5 = 4.5.
    cds.FieldByName("V")->SetAsFloat(2);
    cds.Post();
    EXPECT_EQ(Footer("V"), "4,5");

    // An inactive list shows freshly cleared values.
    grid->SumList()->SetActive(false);
    EXPECT_EQ(Footer("V"), "0");

    // Freeing the column frees its aggregate.
    delete Column("V");
    EXPECT_EQ(sums->Count(), 0);
}

TEST_F(GridFooterTest, ANewSumListKeepsTheFootersCountingThroughThisGrid) {
    Set("V", fvtSum);
    Set("ID", fvtCount);
    {
        // Another grid's list over the same data, with an aggregate of its own; that grid goes first.
        gridtest::TestGrid other(nullptr);
        other.SetDataSource(&source);
        other.SumList()->SetActive(true);
        other.SumList()->SumCollection()->Add()->SetFieldName("M");
        // The grid takes over the other grid's list inside the block. The other grid is destroyed
        // at the closing brace, while this grid keeps using the list.
        grid->SetSumList(other.SumList());
    }
    EXPECT_EQ(Footer("V"), "3,75") << "the footers registered their aggregates again";
    EXPECT_EQ(Footer("ID"), "3");
    // The M aggregate that the other grid added stays in the adopted list next to the footers'
    // own.
    EXPECT_NE(grid->SumList()->SumCollection()->GetSumByOpAndFName(goSum, "M"), nullptr) << "the list's own came along";

    // A post is counted and reported to this grid, not to the one that is gone.
    cds.First();
    cds.Edit();
    cds.FieldByName("V")->SetAsFloat(2);
    cds.Post();
    EXPECT_EQ(Footer("V"), "4,5");

    // Dropping a footer's aggregate and freeing the grid touch only what the list still holds.
    Set("V", fvtNon);
    EXPECT_EQ(grid->SumList()->SumCollection()->GetSumByOpAndFName(goSum, "V"), nullptr);
    // The grid is freed here, while the adopted list still holds the M aggregate.
    grid.reset();
}

// A column class of its own makes its own footers: here each counts the records unless told otherwise.
class CountingFooter : public TColumnFooterGx {
public:
    // This constructor is used for items created in a column's footer collection.
    explicit CountingFooter(TCollection* footers) : TColumnFooterGx(footers) { SetValueType(fvtCount); }
    // This constructor is used for the column's single Footer.
    explicit CountingFooter(TColumnGx* column) : TColumnFooterGx(column) { SetValueType(fvtCount); }
};

class CountingColumn : public TDBGridColumnGx {
public:
    using TDBGridColumnGx::TDBGridColumnGx;

protected:
    // Creates the column's Footer as a CountingFooter.
    TColumnFooterGx* CreateFooter() override { return new CountingFooter(this); }
    // Creates the footer collection with CountingFooter as its item class, so Add makes counting
    // items.
    TColumnFootersGx* CreateFooters() override {
        return new TColumnFootersGx(this, CollectionItemClassOf<CountingFooter>());
    }
};

class CountingGrid : public gridtest::TestGrid {
public:
    // A base-class constructor calls the base CreateColumns, since virtual calls do not reach a
    // derived override during construction. Recreating the columns here makes the override take
    // effect.
    explicit CountingGrid(TComponent* owner) : TestGrid(owner) { RecreateColumnsGx(); }

protected:
    TDBGridColumnsGx* CreateColumns() override { return new TDBGridColumnsGx(this, ColumnClassOf<CountingColumn>()); }
};

TEST_F(GridFooterTest, ADescendantColumnMakesItsOwnFooters) {
    CountingGrid counting(nullptr);
    counting.SetFooterRowCount(2);
    counting.SumList()->SetActive(true);
    counting.SetDataSource(&source);
    counting.Columns()->SetState(csCustomized);
    TColumnGx* made = counting.GetFieldColumns("Name");
    // Columns made from the data source are of the descendant's class as well.
    ASSERT_NE(dynamic_cast<CountingColumn*>(made), nullptr);
    TColumnGx* added = counting.Columns()->Add();
    added->SetFieldName("V");
    for (TColumnGx* column : {made, added}) {
        SCOPED_TRACE(column->FieldName().str());
        EXPECT_NE(dynamic_cast<CountingFooter*>(column->Footer()), nullptr);
        // Both columns count the three records, including the one whose Name is Null.
        EXPECT_EQ(counting.GetFooterValue(0, column), "3") << "the descendant's footer counts";
        EXPECT_NE(dynamic_cast<CountingFooter*>(column->Footers()->Add()), nullptr);
        EXPECT_EQ(counting.GetFooterValue(0, column), "3") << "so does an item of its collection";
    }
    // Now "added" has one item, a sum of V, so row 0 shows 3.75. Row 1 has no item and falls back
    // to the counting Footer, which shows 3.
    added->Footers()->Items(0)->SetValueType(fvtSum);
    EXPECT_EQ(counting.GetFooterValue(0, added), "3,75");
    EXPECT_EQ(counting.GetFooterValue(1, added), "3");

    // A copy of the column set makes the copies of the footers of the descendant's classes too.
    CountingGrid copy(nullptr);
    copy.Columns()->Assign(counting.Columns());
    // The last column of the copy is the one added by hand, for V.
    TColumnGx* copied = copy.Columns()->Items(copy.Columns()->Count() - 1);
    EXPECT_NE(dynamic_cast<CountingFooter*>(copied->Footer()), nullptr);
    ASSERT_EQ(copied->Footers()->Count(), 1);
    EXPECT_NE(dynamic_cast<CountingFooter*>(copied->Footers()->Items(0)), nullptr);
    // The copied item keeps the sum type it was given.
    EXPECT_EQ(copied->Footers()->Items(0)->ValueType(), fvtSum);
}

TEST_F(GridFooterTest, EachFooterRowUsesItsOwnItemWhenThereIsOne) {
    grid->SetFooterRowCount(2);
    TColumnGx* v = Column("V");
    Set("V", fvtSum);
    v->Footer()->SetAlignment(taCenter);
    // With no items, every footer row falls back to the column's Footer, so row 1 shows the sum.
    EXPECT_EQ(v->UsedFooter(1), v->Footer()) << "without items every row uses Footer";
    EXPECT_EQ(Footer("V", 1), "3,75");

    TColumnFooterGx* first = v->Footers()->Add();
    first->SetValueType(fvtCount);
    TColumnFooterGx* second = v->Footers()->Add();
    second->SetValueType(fvtAvg);
    second->SetWordWrap(true);
    EXPECT_EQ(v->UsedFooter(0), first);
    EXPECT_EQ(v->UsedFooter(1), second);
    EXPECT_EQ(Footer("V", 0), "3");
    // Row 0 uses the count item and row 1 uses the average item, while Footer's sum is no longer
    // shown.
    EXPECT_EQ(Footer("V", 1), "1,875");
    // The item does not take the center alignment set on Footer; it uses the right alignment of
    // the float field.
    EXPECT_EQ(second->Alignment(), taRightJustify) << "a footer aligns as its field until set";
    EXPECT_EQ(second->Color(), grid->FooterColor());
    grid->FooterFont()->SetSize(14);
    EXPECT_EQ(second->Font()->Size(), 14) << "the font follows the grid's footer font until set";
    // The font was never set on the item, so it is not stored and keeps following the grid's
    // footer font.
    EXPECT_FALSE(second->IsFontStored());
}

TEST_F(GridFooterTest, ADrawnFooterCellTakesTheParametersEvent) {
    Set("V", fvtSum);
    // The handler receives the text and background by reference, and its changes reach the drawn
    // cell.
    grid->OnGetFooterParams = TGetFooterParamsEvent([](TObject*, int, int, TColumnGx*, TFont*, TColor& background,
                                                       TAlignment&, TGridDrawState, AnsiString& text) {
        background = clYellow;
        text = "Σ " + text;
    });
    // The brush starts white, so finding it yellow afterwards proves the handler's background was
    // applied.
    grid->Canvas()->Brush()->SetColor(clWhite);
    metrics.recorder.Clear();
    grid->DefaultDrawFooterCell(TRect(0, 0, 100, 20), 1, 0, Column("V"), 0);
    const std::string drawn = metrics.recorder.Dump().str();
    // The recorded output must contain the handler's prefix followed by the sum 3,75.
    EXPECT_NE(drawn.find("Σ 3,75"), std::string::npos) << drawn;
    EXPECT_EQ(grid->Canvas()->Brush()->Color(), clYellow);
}

}  // namespace

namespace {

TEST_F(GridFooterTest, FootersTravelWithAStreamedColumnSet) {
    grid->Columns()->SetState(csCustomized);
    TColumnGx* v = Column("V");
    v->Footer()->SetValueType(fvtAvg);
    v->Footer()->SetDisplayFormat("0.000");
    v->Footers()->Add()->SetValueType(fvtCount);
    TMemoryStream stream;
    grid->Columns()->SaveToStream(&stream);
    // The stream is rewound so loading reads from the start of what was saved.
    stream.SetPosition(0);
    gridtest::TestGrid other(nullptr);
    other.SetDataSource(&source);
    other.SetFooterRowCount(2);
    other.SumList()->SetActive(true);
    other.Columns()->LoadFromStream(&stream);
    TColumnGx* copy = other.GetFieldColumns("V");
    EXPECT_EQ(copy->Footer()->ValueType(), fvtAvg);
    ASSERT_EQ(copy->Footers()->Count(), 1);
    // Row 0 uses the added count item, giving 3 records.
    EXPECT_EQ(other.GetFooterValue(0, copy), "3");
    // The second row has no item of its own: Footer answers it.
    EXPECT_EQ(other.GetFooterValue(1, copy), "1,875");
}

// The column set answers whether some column's footer shows a value type; a footer row's own item
// is not the column's footer.
TEST_F(GridFooterTest, TheColumnSetKnowsTheValueTypesOfItsFooters) {
    // Only V and ID footers get types; M and Name footers stay fvtNon.
    Set("V", fvtAvg);
    Set("ID", fvtCount);
    Column("M")->Footers()->Add()->SetValueType(fvtSum);
    const struct {
        TFooterValueType type;
        bool exists;
    } cases[] = {{fvtNon, true},  {fvtAvg, true},         {fvtCount, true},
                 {fvtSum, false}, {fvtFieldValue, false}, {fvtStaticText, false}};
    for (const auto& c : cases) EXPECT_EQ(grid->Columns()->ExistFooterValueType(c.type), c.exists) << c.type;
    for (const char* name : {"ID", "M", "Name"}) Set(name, fvtStaticText);
    Set("V", fvtStaticText);
    // Once every Footer is static, no footer of fvtNon remains.
    EXPECT_FALSE(grid->Columns()->ExistFooterValueType(fvtNon));
    EXPECT_TRUE(grid->Columns()->ExistFooterValueType(fvtStaticText));
}

}  // namespace

namespace {

using gridtest::ShownGridTest;

// A one-row move scrolls the painted rows instead of painting them again; the footer below them
// shows the current record and is painted all the same.
TEST_F(ShownGridTest, AFooterOfTheCurrentRecordIsPaintedAfterAOneRowMove) {
    Open(20);
    grid->SetFooterRowCount(1);
    TColumnFooterGx* footer = grid->GetFieldColumns("Amount")->Footer();
    footer->SetFieldName("Amount");
    footer->SetDisplayFormat("0.000");
    footer->SetValueType(fvtFieldValue);
    Show();
    guitest::Settle();
    // The last raw row is the footer row, and the cell sits in the Amount column's raw position.
    const TRect cell = grid->CellRect(grid->DataToRawColumn(2), grid->RowCount() - 1);
    ASSERT_FALSE(cell.IsEmpty());
    // Text counts as footer painting only if it was drawn within the footer cell's vertical band.
    auto paintedInFooter = [&](const char* text) {
        for (const TCanvasOp& op : metrics->recorder.Ops)
            if (op.Text == text && op.Rect.Top >= cell.Top && op.Rect.Top < cell.Bottom) return true;
        return false;
    };
    // Each Next moves one record down, and the footer must repaint the new current Amount in the
    // 0.000 format.
    for (const char* text : {"3,000", "4,500"}) {
        SCOPED_TRACE(text);
        metrics->recorder.Clear();
        cds.Next();
        // Painting can come after the move, so the check waits for the text instead of testing at
        // once.
        EXPECT_TRUE(guitest::WaitFor([&] { return paintedInFooter(text); })) << metrics->recorder.Dump().c_str();
    }
}

}  // namespace
