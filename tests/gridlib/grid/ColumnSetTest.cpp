// Column sets: streamed between grids, kept out of a grid's form while they are made from the
// fields, their states, and how a column's change reaches the grid's widths.
#include "GridTestSupport.h"

#include "rtl/Filers.h"
#include "rtl/Streams.h"

#include <functional>
#include <string>

namespace {

using gridtest::GridTest;

TEST_F(GridTest, AColumnSetStreamsIntoAnotherGrid) {
    Open(3);
    TColumnGx* name = grid->Columns()->Add();
    name->SetFieldName("Name");
    name->SetWidth(120);
    name->Title()->SetCaption("Имя|полное");
    name->KeyList()->SetText("a\nb");
    name->PickList()->SetText("Альфа\nБета");
    name->SetDisplayFormat("x");
    name->Font()->SetSize(14);
    TColumnGx* amount = grid->Columns()->Add();
    amount->SetFieldName("Amount");
    amount->SetVisible(false);
    amount->Title()->SetSortMarker(smDownGx);

    TMemoryStream stream;
    grid->Columns()->SaveToStream(&stream);
    stream.SetPosition(0);
    gridtest::TestGrid other(nullptr);
    other.SetDataSource(&source);
    other.Columns()->LoadFromStream(&stream);

    ASSERT_EQ(other.Columns()->Count(), 2);
    TColumnGx* n = other.Columns()->Items(0);
    EXPECT_TRUE(n->StoredFlag());
    EXPECT_EQ(n->FieldName(), "Name");
    EXPECT_EQ(n->Field(), cds.FieldByName("Name")) << "the field is resolved anew";
    EXPECT_EQ(n->Width(), 120);
    EXPECT_EQ(n->Title()->Caption(), "Имя|полное");
    EXPECT_EQ(n->KeyList()->Text(), name->KeyList()->Text());
    EXPECT_EQ(n->PickList()->Text(), name->PickList()->Text());
    EXPECT_EQ(n->DisplayFormat(), "x");
    EXPECT_EQ(n->Font()->Size(), 14);
    EXPECT_TRUE(n->IsAssigned(cvFont));
    EXPECT_FALSE(n->IsAssigned(cvColor)) << "what was not set stays unset";
    TColumnGx* a = other.Columns()->Items(1);
    EXPECT_FALSE(a->Visible());
    EXPECT_EQ(a->Title()->SortMarker(), smDownGx);
    EXPECT_EQ(other.SortMarkedColumns()->Count(), 1);

    TMemoryStream junk;
    junk.Write("not a column set", 16);
    junk.SetPosition(0);
    EXPECT_ANY_THROW(other.Columns()->LoadFromStream(&junk));
    EXPECT_EQ(other.Columns()->Count(), 2) << "a bad stream leaves the columns";
}

// A column set read back writes the same bytes again; every shorter piece of it is refused whole and
// leaves the columns that were there.
TEST_F(GridTest, AColumnSetReadBackWritesTheSameBytesAndACutOneIsRefused) {
    Open(3);
    TColumnGx* name = grid->Columns()->Add();
    name->SetFieldName("Name");
    name->SetWidth(140);
    name->SetMinWidth(20);
    name->SetMaxWidth(400);
    name->SetAlignment(taCenter);
    name->SetColor(RGB(1, 2, 3));
    name->SetWordWrap(true);
    name->SetEndEllipsis(true);
    name->SetLayout(tlBottom);
    name->SetTag(-70000);
    name->SetIncrement(0.25);
    name->SetDisplayFormat("#,##0.00 т");
    name->SetReadOnly(true);
    name->SetHideDuplicates(true);
    name->Font()->SetName("Arial");
    name->Font()->SetStyle(TFontStyles() << fsBold << fsItalic);
    name->KeyList()->SetText("1\n2\n3");
    name->PickList()->SetText("Уголь\tкрупный\nШлам");
    name->Title()->SetCaption("Зола|Ad, %\r\nна сухую массу");
    name->Title()->SetOrientation(tohVertical);
    name->Title()->SetSortMarker(smUpGx);
    name->Title()->SetSortIndex(2);
    name->Title()->Font()->SetColor(clRed);
    name->Footer()->SetValueType(fvtSum);
    name->Footer()->SetDisplayFormat("0.0");
    name->Footers()->Add()->SetValue("Итого");
    TEditButtonGx* button = name->EditButtons()->Add();
    button->SetStyle(ebsEllipsisGx);
    button->SetWidth(30);
    button->SetHint("Выбрать");
    name->STFilter()->SetVisible(false);
    ASSERT_NE(name->DropDownBox()->Columns(), nullptr);
    TColumnGx* inList = name->DropDownBox()->Columns()->Add();
    inList->SetFieldName("Код");
    inList->SetWidth(33);
    name->DropDownBox()->SetUseMultiTitle(true);
    TColumnGx* amount = grid->Columns()->Add();
    amount->SetFieldName("Amount");
    amount->SetVisible(false);
    amount->SetCheckboxes(true);
    amount->Title()->SetCaption(AnsiString(std::string(300, 'x')));

    auto bytesOf = [](TDBGridColumnsGx* columns) {
        TMemoryStream s;
        columns->SaveToStream(&s);
        return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
    };
    auto load = [](TDBGridColumnsGx* columns, const std::string& bytes) {
        TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<long long>(bytes.size()));
        s.SetPosition(0);
        columns->LoadFromStream(&s);
    };
    const std::string saved = bytesOf(grid->Columns());
    ASSERT_NE(saved.find("Код"), std::string::npos) << "the drop-down list's own columns go with the set";
    gridtest::TestGrid other(nullptr);
    other.SetDataSource(&source);
    load(other.Columns(), saved);
    ASSERT_EQ(other.Columns()->Count(), 2);
    EXPECT_EQ(bytesOf(other.Columns()), saved) << "what was read is written as it was";
    TDBGridColumnsGx* list = other.Columns()->Items(0)->DropDownBox()->Columns();
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Items(0)->FieldName(), "Код");
    EXPECT_EQ(list->Items(0)->Width(), 33);

    gridtest::TestGrid kept(nullptr);
    kept.SetDataSource(&source);
    kept.Columns()->Add()->SetFieldName("ID");
    kept.Columns()->Items(0)->SetWidth(77);
    const std::string before = bytesOf(kept.Columns());
    for (std::size_t cut = 0; cut < saved.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_ANY_THROW(load(kept.Columns(), saved.substr(0, cut)));
        ASSERT_EQ(bytesOf(kept.Columns()), before) << "a refused set leaves the columns as they were";
    }
}

TEST_F(GridTest, AGridOfColumnsMadeFromFieldsWritesNoColumns) {
    Open(3);
    auto written = [&] {
        TMemoryStream stream;
        stream.WriteComponent(grid.get());
        const std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
        return bytes.find("Columns") != std::string::npos;
    };
    EXPECT_FALSE(written());
    grid->Columns()->SetState(csCustomized);
    EXPECT_EQ(grid->Columns()->Count(), 3);
    EXPECT_TRUE(grid->Columns()->Items(0)->StoredFlag());
    EXPECT_TRUE(written());

    TMemoryStream stream;
    grid->Columns()->Items(1)->SetWidth(99);
    stream.WriteComponent(grid.get());
    stream.SetPosition(0);
    gridtest::TestGrid copy(nullptr);
    stream.ReadComponent(&copy);
    ASSERT_EQ(copy.Columns()->Count(), 3) << "a long property name (\"FooterFont.Charset\") reads back";
    EXPECT_EQ(copy.Columns()->Items(1)->FieldName(), "Name");
    EXPECT_EQ(copy.Columns()->Items(1)->Width(), 99);

    grid->Columns()->SetState(csDefault);
    EXPECT_EQ(FieldNames(), "ID,Name,Amount") << "made from the fields again";
    EXPECT_FALSE(grid->Columns()->Items(0)->StoredFlag());
}

// A form's grid stores an empty column list when it made its columns from the fields (or had none)
// and the form it inherits from gave it columns of its own. Read over the inherited columns, the
// empty list leaves none of them: the grid's columns are the fields' again.
TEST_F(GridTest, AStoredEmptyColumnListLeavesNoneOfTheColumnsBefore) {
    gridtest::TestGrid ancestor(nullptr);
    ancestor.Columns()->Add()->SetFieldName("Name");
    gridtest::TestGrid descendant(nullptr);
    TMemoryStream stream;
    {
        TWriter w(&stream);
        w.WriteDescendent(&descendant, &ancestor);
    }
    const std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    ASSERT_NE(bytes.find("Columns"), std::string::npos);

    Open(3);
    TColumnGx* inherited = grid->Columns()->Add();
    inherited->SetFieldName("Name");
    inherited->SetWidth(120);
    ASSERT_EQ(grid->Columns()->State(), csCustomized);
    stream.SetPosition(0);
    stream.ReadComponent(grid.get());
    EXPECT_EQ(grid->Columns()->State(), csDefault);
    EXPECT_EQ(FieldNames(), "ID,Name,Amount");
}

// A damaged column file giving its list twice: a reference the first list's column made (a filter's
// or a drop-down's list source, looked for once the file is read) goes with that column, and the
// grid takes the second list.
TEST_F(GridTest, AColumnListGivenTwiceLeavesNothingOfTheFirst) {
    Open(3);
    TDataSource lists(nullptr);
    lists.SetName("Lists");
    auto saved = [&](const std::function<void(TDBGridColumnsGx*)>& fill) {
        gridtest::TestGrid g(nullptr);
        fill(g.Columns());
        TMemoryStream s;
        g.Columns()->SaveToStream(&s);
        return std::string(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
    };
    // The signature and the header; the properties and the children each end with a 0.
    const std::size_t head = saved([](TDBGridColumnsGx*) {}).size() - 2;
    const std::string second = saved([](TDBGridColumnsGx* c) { c->Add()->SetFieldName("Amount"); });
    const std::function<void(TColumnGx*)> referring[] = {
        [&](TColumnGx* c) { c->STFilter()->SetListSource(&lists); },
        [&](TColumnGx* c) { c->DropDownBox()->SetListSource(&lists); },
    };
    for (const auto& refer : referring) {
        const std::string first = saved([&](TDBGridColumnsGx* c) {
            TColumnGx* column = c->Add();
            column->SetFieldName("Name");
            refer(column);
        });
        ASSERT_NE(first.find("Lists"), std::string::npos);
        const std::string damaged = first.substr(0, first.size() - 2) + second.substr(head, second.size() - 2 - head) +
                                    std::string(2, '\0');
        TMemoryStream s;
        s.WriteBuffer(damaged.data(), static_cast<long long>(damaged.size()));
        s.SetPosition(0);
        grid->Columns()->LoadFromStream(&s);
        EXPECT_EQ(FieldNames(), "Amount");
        EXPECT_EQ(grid->Columns()->Items(0)->STFilter()->ListSource(), nullptr);
    }
}

// With widths fitted to the grid, a column's new width moves the initial widths the fitting scales
// from: its own, and the difference to its right neighbour.
TEST_F(GridTest, ANewWidthRescalesTheInitialWidths) {
    for (int i = 0; i < 3; ++i) {
        TColumnGx* c = grid->Columns()->Add();
        c->SetWidth(100);
        c->SetFitBaseWidth(100);
    }
    // Room for exactly 300 pixels of columns beside the indicator and the column lines, so the
    // fitted widths equal the initial ones.
    grid->SetClientWidth(300 + IndicatorWidth + 3 + 1);
    grid->SetAutoFitColWidths(true);
    TDBGridColumnsGx* cols = grid->Columns();
    ASSERT_EQ(grid->ColWidths(2), 100);
    cols->Items(1)->SetWidth(120);
    EXPECT_EQ(cols->Items(0)->FitBaseWidth(), 100);
    EXPECT_EQ(cols->Items(1)->FitBaseWidth(), 120);
    EXPECT_EQ(cols->Items(2)->FitBaseWidth(), 80);
    // Fitted to 100, 120, 80 now: the last column is shown 80 wide.
    ASSERT_EQ(grid->ColWidths(3), 80);
    cols->Items(2)->SetWidth(40);
    EXPECT_EQ(cols->Items(2)->FitBaseWidth(), 40) << "the last column changes only its own";
    EXPECT_EQ(cols->Items(1)->FitBaseWidth(), 120);

    // Hidden without column lines its grid width is 0: nothing to scale from.
    grid->SetOptions(grid->Options() & ~dgColLines);
    cols->Items(0)->SetVisible(false);
    ASSERT_EQ(grid->ColWidths(1), 0);
    cols->Items(0)->SetWidth(150);
    EXPECT_EQ(cols->Items(0)->FitBaseWidth(), 100);
    EXPECT_EQ(cols->Items(1)->FitBaseWidth(), 120);
}

TEST_F(GridTest, HidingTheSelectedColumnSelectsTheFirstVisible) {
    Open(3);
    grid->Columns()->SetState(csCustomized);
    grid->SetSelectedIndex(2);
    ASSERT_EQ(grid->SelectedIndex(), 2);
    grid->Columns()->Items(2)->SetVisible(false);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_EQ(grid->SelectedField(), cds.FieldByName("ID"));
}

}  // namespace
