// Columns and titles: values that follow their defaults until set, display texts with key lists and
// formats, check boxes, stepping values, sort marking, and the column defaults of the grid.
#include "GridTestSupport.h"

#include "gui/WinApi.h"
#include "testlib/TempDir.h"

#include <vector>

namespace {

using gridtest::GridTest;

// Each test gets one open record of an integer ID, a ten-character Code and a float Value, and the
// grid already bound to its source; Column adds a stored column for a field, and Set posts a value
// into that record.
class ColumnValuesTest : public GridTest {
protected:
    void SetUp() override {
        GridTest::SetUp();
        cds.FieldDefs()->Add("ID", ftInteger);
        cds.FieldDefs()->Add("Code", ftString, 10);
        cds.FieldDefs()->Add("Value", ftFloat);
        // The record can only be appended once the data set exists from its definitions; First
        // makes it the current record, which Set edits and every DisplayText below reads.
        cds.CreateDataSet();
        cds.AppendRecord({Variant(1), Variant("1"), Variant(2.0)});
        cds.First();
        // The source is attached only after the record exists, so the columns the tests add find
        // an open data set.
        grid->SetDataSource(&source);
    }
    // A call always adds a new column, even for a field that already has one: SteppingValues
    // relies on this to give Code both a pick-list column and a plain one.
    TColumnGx* Column(const char* field) {
        TColumnGx* c = grid->Columns()->Add();
        c->SetFieldName(field);
        return c;
    }
    // Edit, set and Post leave the data set in browse mode before the column is read; tests that
    // expect the post to fail cancel the edit themselves.
    void Set(const char* field, const Variant& v) {
        cds.Edit();
        cds.FieldByName(field)->SetValue(v);
        cds.Post();
    }
};

TEST_F(ColumnValuesTest, ValuesFollowTheirDefaultsUntilSet) {
    TColumnGx* c = Column("Value");
    // A column with no colour of its own reads the grid's, so IsColorStored stays false and a
    // saved set keeps no colour for it.
    EXPECT_EQ(c->Color(), grid->Color());
    grid->SetColor(clYellow);
    EXPECT_EQ(c->Color(), clYellow) << "follows the grid";
    EXPECT_FALSE(c->IsColorStored());
    // Once set, the column's colour no longer follows the grid: the white below leaves it red.
    c->SetColor(clRed);
    grid->SetColor(clWhite);
    EXPECT_EQ(c->Color(), clRed);

    EXPECT_EQ(c->Title()->Color(), grid->FixedColor());
    grid->SetFixedColor(clGray);
    EXPECT_EQ(c->Title()->Color(), clGray) << "titles follow the fixed colour";

    EXPECT_EQ(c->Title()->Alignment(), taLeftJustify);
    // Multi-level titles centre any title whose alignment is not set, and the grid's column
    // defaults override that centring.
    grid->SetUseMultiTitle(true);
    EXPECT_EQ(c->Title()->Alignment(), taCenter) << "centred under multi-level titles";
    grid->ColumnDefValues()->Title()->SetAlignment(taLeftJustify);
    EXPECT_EQ(c->Title()->Alignment(), taLeftJustify);

    // With a field display width of d characters the default width is 7 * d + 4; a display width
    // of 10, for example, gives 74 pixels.
    const int width = c->Width();
    EXPECT_EQ(width, 7 * cds.FieldByName("Value")->DisplayWidth() + 4) << "the field's width in digits";
    // Setting the width to the value it already follows does not make it the column's own.
    c->SetWidth(width);
    EXPECT_FALSE(c->IsAssigned(cvWidth)) << "the default width keeps it following";
    c->SetWidth(-1);
    EXPECT_EQ(c->Width(), width);
    // The maximum caps the default width and any width set later: 80 asked for reads as 50.
    c->SetMaxWidth(50);
    EXPECT_EQ(c->Width(), 50);
    c->SetWidth(80);
    EXPECT_EQ(c->Width(), 50);

    // The column's own font leaves its title on the grid's title font.
    c->Font()->SetSize(12);
    EXPECT_TRUE(c->IsAssigned(cvFont));
    EXPECT_EQ(c->Title()->Font()->Size(), grid->TitleFont()->Size()) << "the title keeps the grid's title font";

    // Assign takes the field name, the set colour and the width as capped by the maximum.
    TColumnGx* copy = grid->Columns()->Add();
    copy->Assign(c);
    EXPECT_EQ(copy->FieldName(), "Value");
    EXPECT_EQ(copy->Color(), clRed);
    EXPECT_EQ(copy->Width(), 50);
    // RestoreDefaults drops the set colour, so the column follows the grid's aqua again, and a
    // copy made afterwards gets no colour flag.
    c->RestoreDefaults();
    grid->SetColor(clAqua);
    EXPECT_EQ(c->Color(), clAqua);
    TColumnGx* fresh = grid->Columns()->Add();
    fresh->Assign(c);
    EXPECT_FALSE(fresh->IsAssigned(cvColor)) << "an unset colour is not copied";
}

// A column that follows the grid's font goes on following it whenever the grid's font changes, and a
// column set saved afterwards keeps no font for it; the grid's copy into each column marked the font
// as the column's own, so the second change no longer reached the column.
TEST_F(ColumnValuesTest, ColumnsFollowEveryChangeOfTheGridsFont) {
    TColumnGx* following = Column("Value");
    TColumnGx* own = Column("Code");
    own->Font()->SetSize(20);
    // Two changes in a row: the second one is what shows that the first did not turn the followed
    // font into the column's own.
    for (int size : {12, 14}) {
        grid->Font()->SetSize(size);
        EXPECT_EQ(following->Font()->Size(), size);
        EXPECT_FALSE(following->IsAssigned(cvFont));
        // A followed font is never written, so a column set saved now keeps no font for this
        // column.
        EXPECT_FALSE(following->IsFontStored());
        EXPECT_EQ(own->Font()->Size(), 20) << "a font set on the column stays";
    }
}

// Once the stored columns are cleared, LayoutChanged has the grid build one column for each field;
// these are not stored, and what is set on them goes to their field.
TEST_F(ColumnValuesTest, PassThroughColumnsWriteIntoTheirField) {
    grid->Columns()->Clear();
    grid->LayoutChanged();
    TColumnGx* code = grid->Columns()->Items(1);
    ASSERT_FALSE(code->StoredFlag());
    code->Title()->SetCaption("Код");
    EXPECT_EQ(cds.FieldByName("Code")->DisplayLabel(), "Код");
    code->SetAlignment(taCenter);
    EXPECT_EQ(cds.FieldByName("Code")->Alignment(), taCenter);
    code->SetReadOnly(true);
    EXPECT_TRUE(cds.FieldByName("Code")->ReadOnly());
    // 39 pixels maps back to a display width of 5 characters, since (39 - 4) / 7 = 5, and the
    // column reads back the same 39.
    code->SetWidth(7 * 5 + 4);
    EXPECT_EQ(cds.FieldByName("Code")->DisplayWidth(), 5);
    EXPECT_EQ(grid->Columns()->Items(1)->Width(), 7 * 5 + 4);
}

TEST_F(ColumnValuesTest, KeyListsShowTheirPicks) {
    TColumnGx* c = Column("Code");
    // The key list gives the values and the pick list gives, at the same index, the text shown for
    // each.
    c->KeyList()->SetText("1\n2");
    c->PickList()->SetText("One\nTwo");
    struct Case {
        const char* value;
        int notInKeyList;
        const char* shown;
    };
    // A value outside the key list shows the pick at NotInKeyListIndex: -1 shows nothing, 0 shows
    // One, and 2 is past both picks, so it also shows nothing.
    for (const Case& k : {Case{"1", -1, "One"}, Case{"2", -1, "Two"}, Case{"3", -1, ""}, Case{"3", 0, "One"},
                          Case{"3", 2, ""}}) {
        Set("Code", Variant(k.value));
        c->SetNotInKeyListIndex(k.notInKeyList);
        EXPECT_EQ(c->DisplayText(), k.shown) << k.value << " " << k.notInKeyList;
    }
}

TEST_F(ColumnValuesTest, CheckBoxesFromKeyLists) {
    TColumnGx* c = Column("Code");
    c->SetCheckboxes(true);
    // Each key-list line holds the values, separated by semicolons, for one state: the first line
    // checked, the second unchecked; matching ignores case, and anything else, Null included, is
    // grayed.
    c->KeyList()->SetText("1;Y\n0;N");
    struct Case {
        Variant value;
        TCheckBoxState state;
    };
    for (const Case& k : {Case{Variant("1"), cbChecked}, Case{Variant("y"), cbChecked}, Case{Variant("0"), cbUnchecked},
                          Case{Variant("n"), cbUnchecked}, Case{Variant("5"), cbGrayed}, Case{Null(), cbGrayed}}) {
        Set("Code", k.value);
        EXPECT_EQ(c->CheckboxState(), k.state) << VarToStr(k.value);
    }
    // The field must be in edit for the state to be written; checking writes the first value of
    // the checked line, graying writes Null, and Cancel throws it all away.
    cds.Edit();
    c->SetCheckboxState(cbChecked);
    EXPECT_EQ(cds.FieldByName("Code")->AsString(), "1") << "the first value of the checked item";
    c->SetCheckboxState(cbUnchecked);
    EXPECT_EQ(cds.FieldByName("Code")->AsString(), "0");
    c->SetCheckboxState(cbGrayed);
    EXPECT_TRUE(cds.FieldByName("Code")->IsNull());
    cds.Cancel();
}

TEST_F(ColumnValuesTest, DisplayFormatsOfTheScreens) {
    TColumnGx* c = Column("Value");
    // Sections for positive, negative and zero values: zero shows the two spaces of its section,
    // and a Null value shows nothing at all.
    c->SetDisplayFormat("# ### ##0.0 ;-# ### ##0.0 ;  ;");
    struct Case {
        Variant value;
        const char* shown;
    };
    // The expected texts use a comma as the decimal separator, and the spaces of the format group
    // the digits in threes.
    for (const Case& k : {Case{Variant(1234567.89), "1 234 567,9 "}, Case{Variant(-7654321.0), "-7 654 321,0 "},
                          Case{Variant(0.0), "  "}, Case{Null(), ""}}) {
        Set("Value", k.value);
        EXPECT_EQ(c->DisplayText(), k.shown) << VarToStr(k.value);
    }
    c->SetDisplayFormat("### ##0.000");
    // 123456.7891 is rounded to three places and grouped: 123 456,789.
    Set("Value", Variant(123456.7891));
    EXPECT_EQ(c->DisplayText(), "123 456,789");
    // An empty format gives back the field's own display text.
    c->SetDisplayFormat("");
    EXPECT_EQ(c->DisplayText(), cds.FieldByName("Value")->DisplayText());

    // The aggregate field can only be added while the data set is closed; it sums Value over the
    // single record, so 12.3456 under 0.0 shows 12,3.
    cds.Close();
    auto* sum = new TAggregateField(&cds);
    sum->SetFieldName("Total");
    sum->SetExpression("SUM(Value)");
    sum->SetDataSet(&cds);
    cds.CreateDataSet();
    cds.SetAggregatesActive(true);
    cds.AppendRecord({Variant(1), Variant("1"), Variant(12.3456)});
    TColumnGx* total = grid->Columns()->Add();
    total->SetField(sum);
    total->SetDisplayFormat("0.0");
    EXPECT_EQ(total->DisplayText(), "12,3") << "an aggregate of floats takes the number format";
}

TEST_F(ColumnValuesTest, SteppingValues) {
    TColumnGx* picks = Column("Code");
    picks->PickList()->SetText("a\nb\nc");
    TColumnGx* number = Column("Value");
    TColumnGx* id = Column("ID");
    TColumnGx* text = Column("Code");
    struct Case {
        TColumnGx* column;
        const char* field;
        Variant before;
        double increment;
        Variant after;
    };
    const Case cases[] = {
        {picks, "Code", Variant("c"), 1, Variant("a")},    // from the last item to the first
        {picks, "Code", Variant("x"), -1, Variant("c")},   // not in the list: backward to the last
        {picks, "Code", Variant("b"), 0.5, Variant("a")},  // anything but 1 steps backward
        {picks, "Code", Variant("a"), 1, Variant("b")},
        {id, "ID", Null(), 1, Variant(0)},  // Null counts as -1: the first step gives 0
        {number, "Value", Variant(2.0), 0.5, Variant(2.5)},
        {text, "Code", Variant("x"), 1, Variant("x")},  // a plain text has no next value: it stays
    };
    // Each case posts its starting value, makes the column the selected one, steps, and posts the
    // edit the step opened; the values are compared as text so that integers, floats and strings
    // compare alike.
    for (const Case& k : cases) {
        Set(k.field, k.before);
        grid->SetSelectedIndex(k.column->Index());
        k.column->SetNextFieldValue(k.increment);
        cds.CheckBrowseMode();
        EXPECT_EQ(VarToStr(cds.FieldByName(k.field)->AsVariant()), VarToStr(k.after))
            << k.field << " " << VarToStr(k.before) << " " << k.increment;
    }
    // In a read-only grid a step opens no edit: the data set stays in browse mode and ID keeps 4.
    grid->SetReadOnly(true);
    Set("ID", Variant(4));
    id->SetNextFieldValue(1);
    EXPECT_EQ(cds.State(), dsBrowse) << "a read-only grid steps nothing";
    EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), 4);
}

// A pick-list item longer than the field is refused whichever way the step reaches it, round from the
// end of the list as well as from its neighbour, and the field keeps its text; the step round the end
// wrote the item straight into the field, which cut it to the field's size.
TEST_F(ColumnValuesTest, SteppingToAPickTooLongForTheFieldIsRefused) {
    TColumnGx* picks = Column("Code");
    // The first pick is longer than the ten characters Code holds; the other two fit.
    picks->PickList()->SetText("Обогатительная фабрика\nb\nc");
    struct Case {
        const char* before;
        double increment;
    };
    // From c a forward step goes round the end to the first pick; from b a backward step reaches
    // it as a neighbour; both must throw.
    for (const Case& k : {Case{"c", 1}, Case{"b", -1}}) {
        Set("Code", Variant(k.before));
        EXPECT_THROW(picks->SetNextFieldValue(k.increment), EDatabaseError) << k.before << " " << k.increment;
        EXPECT_EQ(cds.FieldByName("Code")->AsString(), AnsiString(k.before));
        // The refused step leaves the data set in edit, and the next case starts with Set.
        cds.Cancel();
    }
}

// A lookup column steps its key through the list in the list's order, round at either end; a list
// with nothing in it has no next value, and the key the record holds stays.
TEST_F(GridTest, SteppingALookupColumnWalksItsList) {
    // The list the lookup walks: keys 1 to 3, each named Вид followed by its key.
    TClientDataSet kinds(nullptr);
    kinds.FieldDefs()->Add("KindID", ftInteger);
    kinds.FieldDefs()->Add("KindName", ftString, 20);
    kinds.CreateDataSet();
    for (int i = 1; i <= 3; ++i) kinds.AppendRecord({Variant(i), Variant("Вид " + std::to_string(i))});
    // Both fields must exist before CreateDataSet: Kind holds the key, and KindName looks Kind up
    // as KindID in kinds and shows its KindName.
    TField* kind = CreateFieldOfType(ftInteger, &cds);
    kind->SetFieldName("Kind");
    kind->SetDataSet(&cds);
    TField* name = CreateFieldOfType(ftString, &cds);
    name->SetFieldName("KindName");
    name->SetFieldKind(fkLookup);
    name->SetSize(20);
    name->SetKeyFields("Kind");
    name->SetLookupDataSet(&kinds);
    name->SetLookupKeyFields("KindID");
    name->SetLookupResultField("KindName");
    name->SetDataSet(&cds);
    cds.CreateDataSet();
    cds.AppendRecord({Variant(2)});
    cds.First();
    grid->SetDataSource(&source);
    TColumnGx* column = grid->Columns()->Add();
    column->SetFieldName("KindName");
    // Stepping walks the list only for a lookup column, so the test first checks the type.
    ASSERT_EQ(column->GetColumnType(), ctLookupField);

    struct Case {
        Variant before;
        double increment;
        Variant after;
    } cases[] = {
        {Variant(2), 1, Variant(3)},
        {Variant(3), 1, Variant(1)},   // round from the last to the first
        {Variant(1), -1, Variant(3)},  // and back
        {Null(), 1, Variant(1)},       // no key yet: the first
    };
    for (const Case& k : cases) {
        cds.Edit();
        cds.FieldByName("Kind")->SetValue(k.before);
        cds.Post();
        column->SetNextFieldValue(k.increment);
        cds.CheckBrowseMode();
        EXPECT_EQ(VarToStr(cds.FieldByName("Kind")->AsVariant()), VarToStr(k.after))
            << VarToStr(k.before) << " " << k.increment;
        // The looked-up name must follow the new key, which shows the step wrote the key field and
        // not the name.
        EXPECT_EQ(cds.FieldByName("KindName")->AsString(), "Вид " + VarToStr(k.after).str());
    }

    // The last case left the key at 1; with the list emptied, and then closed, a step has nothing
    // to move to and 1 stays.
    kinds.First();
    while (!kinds.IsEmpty()) kinds.Delete();
    column->SetNextFieldValue(1);
    cds.CheckBrowseMode();
    EXPECT_EQ(cds.FieldByName("Kind")->AsInteger(), 1) << "an empty list keeps the key";
    kinds.Close();
    column->SetNextFieldValue(1);
    cds.CheckBrowseMode();
    EXPECT_EQ(cds.FieldByName("Kind")->AsInteger(), 1) << "so does a closed one";
}

TEST_F(ColumnValuesTest, SortMarkersKeepTheirIndexes) {
    grid->SetOptionsGx(grid->OptionsGx() | dghMultiSortMarking);
    TColumnGx* a = Column("ID");
    TColumnGx* b = Column("Code");
    TColumnGx* c = Column("Value");
    // Reads the three sort indexes as one string, 0 meaning unmarked: 102 says ID is first, Code
    // unmarked and Value second.
    auto indexes = [&] {
        return std::to_string(a->Title()->SortIndex()) + std::to_string(b->Title()->SortIndex()) +
               std::to_string(c->Title()->SortIndex());
    };
    // The first letters of the sort-marked columns, in the order of the grid's list.
    auto order = [&] {
        std::string s;
        for (int i = 0; i < grid->SortMarkedColumns()->Count(); ++i)
            s += grid->SortMarkedColumns()->GetColumn(i)->FieldName().str().substr(0, 1);
        return s;
    };
    for (TColumnGx* col : {a, b, c}) col->Title()->SetSortMarker(smDownGx);
    EXPECT_EQ(indexes(), "123");
    // Unmarking Code closes the gap: Value moves from 3 to 2.
    b->Title()->SetSortMarker(smNoneGx);
    EXPECT_EQ(indexes(), "102");
    // Index 1 belonged to ID, so the two swap: Value 1, ID 2, and the list reads Value then ID.
    c->Title()->SetSortIndex(1);
    EXPECT_EQ(indexes(), "201") << "swapped with A";
    EXPECT_EQ(order(), "VI");
    c->Title()->SetSortIndex(5);
    EXPECT_EQ(indexes(), "201") << "no column has 5";

    // A column marked again always sorts after the marked ones, here third.
    b->Title()->SetSortMarker(smUpGx);
    EXPECT_EQ(indexes(), "231");
    // Leaving multi marking keeps the marker only on the column with index 1.
    grid->SetOptionsGx(grid->OptionsGx() & ~dghMultiSortMarking);
    EXPECT_EQ(c->Title()->SortMarker(), smDownGx) << "the first of the sort order keeps its marker";
    EXPECT_EQ(a->Title()->SortMarker(), smNoneGx);
    EXPECT_EQ(b->Title()->SortMarker(), smNoneGx);

    // With single marking, marking ID clears Value's marker and its index.
    a->Title()->SetSortMarker(smUpGx);  // single marking: the others are cleared
    EXPECT_EQ(indexes(), "100");
    EXPECT_EQ(c->Title()->SortMarker(), smNoneGx);
    a->Title()->SetNextSortMarkerValue(false);
    EXPECT_EQ(a->Title()->SortMarker(), smDownGx) << "up wraps to down without Ctrl";

    // Between BeginUpdate and EndUpdate the marker is set without an index, and EndUpdate gives it
    // none either.
    grid->Columns()->BeginUpdate();
    b->Title()->SetSortMarker(smUpGx);
    grid->Columns()->EndUpdate();
    EXPECT_EQ(b->Title()->SortIndex(), 0) << "inside an update only the marker is stored";

}

// A column freed, or a gap in stored indexes, must not leave two titles with one index: the list
// rebuilt from the indexes would then drop one of them from the order its marker still shows.
TEST_F(ColumnValuesTest, AFreedOrMissingSortIndexGivesNoTwoColumnsOneIndex) {
    grid->SetOptionsGx(grid->OptionsGx() | dghMultiSortMarking);
    struct Case {
        const char* name;
        bool freeSecond;  // else the stored indexes 1 and 3 leave 2 free
    };
    for (const Case& k : {Case{"freed", true}, Case{"stored gap", false}}) {
        SCOPED_TRACE(k.name);
        grid->Columns()->Clear();
        TColumnGx* a = Column("ID");
        TColumnGx* b = Column("Code");
        TColumnGx* c = Column("Value");
        // A second column on ID, to be marked after the others.
        TColumnGx* d = Column("ID");
        if (k.freeSecond) {
            for (TColumnGx* col : {a, b, c}) col->Title()->SetSortMarker(smDownGx);
            delete b;
        } else {
            // The raw setters store an index and a marker without renumbering, and
            // SetSortMarkedColumns builds the list from what is stored, leaving index 2 unused.
            a->Title()->SetSortIndexRaw(1);
            a->Title()->SetSortMarkerRaw(smDownGx);
            c->Title()->SetSortIndexRaw(3);
            c->Title()->SetSortMarkerRaw(smDownGx);
            grid->SetSortMarkedColumns();
        }
        // D must take an index above every one held, whether a freed column or a stored gap left a
        // lower number free.
        d->Title()->SetSortMarker(smUpGx);
        EXPECT_NE(d->Title()->SortIndex(), c->Title()->SortIndex());
        EXPECT_GT(d->Title()->SortIndex(), c->Title()->SortIndex()) << "the newly marked column sorts last";
        grid->SetSortMarkedColumns();
        std::vector<TColumnGx*> order;
        for (int i = 0; i < grid->SortMarkedColumns()->Count(); ++i)
            if (TColumnGx* col = grid->SortMarkedColumns()->GetColumn(i)) order.push_back(col);
        EXPECT_EQ(order, (std::vector<TColumnGx*>{a, c, d}));
    }
}

TEST_F(ColumnValuesTest, SortMarkingWidthShrinksWithTheColumn) {
    TColumnGx* a = Column("ID");
    a->Title()->SetSortMarker(smDownGx);
    // At 20 pixels the marking takes 16; at 16 there is no room for the glyph and 2 pixels remain.
    a->SetWidth(20);
    EXPECT_EQ(a->Title()->GetSortMarkingWidth(), 16);
    a->SetWidth(16);
    EXPECT_EQ(a->Title()->GetSortMarkingWidth(), 2) << "the glyph is dropped";
    TColumnGx* b = Column("Code");
    b->Title()->SetSortMarker(smDownGx);
    // The default marking is single, so marking Code gives it index 1.
    EXPECT_EQ(b->Title()->SortIndex(), 1) << "single marking: one column marked";
}

TEST_F(ColumnValuesTest, DropDownBoxReachesTheLookupGridOfItsOwner) {
    // What the lookup unit's columns provide: a lookup grid made on first use.
    class Owner : public TPersistent, public ILookupGridOwner {
    public:
        std::unique_ptr<TDBGridGx> made;
        TDBLookupGridGxOptions options = dlgColLinesGx;
        void SetDropDownBoxListSource(TDataSource*) override {}
        TCustomDBGridGx* GetLookupGrid() override {
            if (!made) made = std::make_unique<TDBGridGx>(nullptr);
            return made.get();
        }
        TDBLookupGridGxOptions GetOptions() override { return options; }
        void SetOptions(TDBLookupGridGxOptions o) override { options = o; }
    };
    Owner first, second;
    TColumnDropDownBoxGx box(&first), other(&second);
    EXPECT_EQ(box.Columns(), box.Columns());
    ASSERT_NE(box.Columns(), nullptr);
    // A drop-down box stores its columns only once it has some of its own.
    EXPECT_FALSE(box.StoreColumns());
    box.Columns()->Add()->SetFieldName("Name");
    EXPECT_TRUE(box.StoreColumns());
    other.Columns()->Add()->SetFieldName("Other");
    // Assign replaces the target's Other column with the source's Name column.
    other.Assign(&box);
    EXPECT_EQ(other.Columns()->Count(), 1);
    EXPECT_EQ(other.Columns()->Items(0)->FieldName(), "Name");
    // A source back on default columns puts the target on default columns too, dropping the Name
    // column it had taken.
    box.Columns()->Clear();
    other.Assign(&box);
    EXPECT_EQ(other.Columns()->State(), csDefault) << "default columns of the source clear the target's";
    EXPECT_EQ(other.Columns()->Items(0)->FieldName(), "");

    // A grid column makes its drop-down lookup grid on first use and keeps it.
    TColumnGx* plain = Column("ID");
    // A grid column's drop-down starts with column lines only and keeps any options set on it.
    ASSERT_NE(plain->DropDownBox()->Columns(), nullptr);
    EXPECT_EQ(plain->DropDownBox()->Columns(), plain->DropDownBox()->Columns());
    EXPECT_EQ(plain->DropDownBox()->Options(), dlgColLinesGx);
    plain->DropDownBox()->SetOptions(dlgColLinesGx | dlgRowLinesGx);
    EXPECT_EQ(plain->DropDownBox()->Options(), dlgColLinesGx | dlgRowLinesGx);
}

TEST_F(ColumnValuesTest, EditButtonsWidthOfACell) {
    // A button of width 0 takes the default width: the scroll-bar width, or in a flat grid
    // FlatButtonWidth plus one.
    const int bar = GetSystemMetrics(SM_CXVSCROLL), flat = FlatButtonWidth + 1;
    struct Button {
        int width;
        bool visible;
    };
    struct Case {
        const char* name;
        bool flatGrid;
        TColumnButtonStyleGx style;
        std::vector<Button> buttons;
        int expected;
    } cases[] = {
        {"nothing to show", false, cbsNone, {}, 0},
        {"the main button is as wide as a scroll bar", false, cbsEllipsis, {}, bar},
        {"edit buttons alone, hidden ones left out", false, cbsNone, {{0, true}, {10, true}, {25, false}}, bar + 10},
        {"a flat grid adds a pixel after every button", true, cbsUpDown, {{0, true}, {10, true}},
         flat + (flat + 1) + (10 + 1)},
        {"a pick list gives a main button", false, cbsAuto, {}, bar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid->Columns()->Clear();
        grid->SetFlat(c.flatGrid);
        TColumnGx* col = Column("Code");
        col->SetButtonStyle(c.style);
        // Under cbsAuto the main button appears only because there is a pick list.
        if (c.style == cbsAuto) col->PickList()->SetCommaText("1,2");
        for (const Button& b : c.buttons) {
            TEditButtonGx* e = col->EditButtons()->Add();
            e->SetWidth(b.width);
            e->SetVisible(b.visible);
        }
        EXPECT_EQ(col->EditButtonsWidth(), c.expected);
    }
}

TEST_F(ColumnValuesTest, OptimizeWidthFitsThatColumnAlone) {
    // Ten characters, exactly what Code holds, measure 10 * 7 + 4 = 74 pixels.
    Set("Code", "ABCDEFGHIJ");
    TColumnGx* code = Column("Code");
    TColumnGx* id = Column("ID");
    code->SetWidth(20);
    id->SetWidth(20);
    code->OptimizeWidth();
    EXPECT_EQ(code->Width(), 10 * 7 + 4) << "the widest value";
    EXPECT_EQ(id->Width(), 20) << "the other columns keep theirs";
}

using ColumnDropDownTest = gridtest::ShownGridTest;

TEST_F(ColumnDropDownTest, DropDownOpensTheShownEditorOnly) {
    Open(3);
    grid->SetOptions(grid->Options() | dgEditing);
    Show();
    TColumnGx* name = grid->GetFieldColumns("Name");
    name->PickList()->SetCommaText("Apple,Banana");
    grid->SetSelectedIndex(name->Index());

    // Before the editor is shown, DropDown neither shows it nor opens a list.
    name->DropDown();
    EXPECT_FALSE(grid->EditorMode()) << "a hidden editor is not shown by it";
    TDBGridInplaceEdit* before = grid->DBInplaceEditor();
    EXPECT_FALSE(before && before->ListVisible());

    grid->ShowEditor();
    TDBGridInplaceEdit* e = grid->DBInplaceEditor();
    ASSERT_NE(e, nullptr);
    ASSERT_FALSE(e->ListVisible());
    // Only the shown editor's list opens.
    name->DropDown();
    EXPECT_TRUE(e->ListVisible());
}

// A column set read back with a row count past what a signed number holds (a damaged file; the count
// is unsigned) drops a list as tall as its items, as any count beyond them does.
TEST_F(ColumnDropDownTest, AStoredRowCountPastTheSignedRangeDropsTheWholeList) {
    Open(3);
    grid->SetOptions(grid->Options() | dgEditing);
    TColumnGx* stored = grid->Columns()->Add();
    stored->SetFieldName("Name");
    stored->PickList()->SetCommaText("Apple,Banana");
    // 0x80000000 is one past the largest 32-bit signed number; it goes through the stream
    // unchanged.
    stored->SetDropDownRows(0x80000000u);
    TMemoryStream set;
    grid->Columns()->SaveToStream(&set);
    set.SetPosition(0);
    grid->Columns()->LoadFromStream(&set);
    Show();
    TColumnGx* name = grid->GetFieldColumns("Name");
    grid->SetSelectedIndex(name->Index());
    grid->ShowEditor();
    TDBGridInplaceEdit* e = grid->DBInplaceEditor();
    ASSERT_NE(e, nullptr);
    name->DropDown();
    ASSERT_TRUE(e->ListVisible());
    ASSERT_NE(e->PickList(), nullptr);
    // The list is two items tall plus 4 pixels, as it would be for any row count above two.
    EXPECT_EQ(e->PickList()->Height(), 2 * e->PickList()->ItemHeight() + 4);
}

}  // namespace

// A record store's file gives its text fields their width in characters, and a column the grid builds
// for one is as wide as that many zeros: a width of 2 * 10^9 overflowed the product; the column is then
// as wide as a column can be.
TEST_F(GridTest, AStoredFieldWidthBeyondAnyColumnMakesTheWidestColumn) {
    testlib::TempDir dir;
    // The data packet declares Name 2000000000 characters wide and Short 5, with one row.
    testlib::WriteFile(dir / "rows.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                       "<FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"2000000000\"/>"
                       "<FIELD attrname=\"Short\" fieldtype=\"string\" WIDTH=\"5\"/></FIELDS></METADATA>"
                       "<ROWDATA><ROW Name=\"Смена 1\" Short=\"1\"/></ROWDATA></DATAPACKET>");
    cds.LoadFromFile((dir / "rows.xml").c_str());
    grid->SetDataSource(&source);
    ASSERT_EQ(grid->Columns()->Count(), 2);
    // 2000000000 zeros at 7 pixels each are far beyond any column, so the width stops at
    // MaxColWidth.
    EXPECT_EQ(grid->Columns()->Items(0)->Width(), TCustomDBGridGx::MaxColWidth);
    // The five-character field stays narrow, so the cap is reached only by the overflowing width.
    EXPECT_LT(grid->Columns()->Items(1)->Width(), 100);
}
