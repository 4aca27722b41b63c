// Imports into a client dataset: text cells by tabs and lines, the last character of a file, the
// two encodings of text files, insert and append modes, lookup and key pick-list cells, the error
// box; the clipboard's copy, paste, cut and delete.
#include "ExportTestSupport.h"

#include "gui/Dialogs.h"
#include "gui/WinApi.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

using exporttest::Export;
using exporttest::ExportTest;
using exporttest::Import;

class ImportTest : public ExportTest {
protected:
    void OpenAbc(int rows = 2) {
        std::vector<std::vector<Variant>> data;
        for (int i = 0; i < rows; ++i)
            data.push_back({Variant("a" + std::to_string(i)), Variant("b" + std::to_string(i)), Variant("c" + std::to_string(i))});
        Open({{"A", ftString}, {"B", ftString}, {"C", ftString}}, data);
        grid->SetOptions(grid->Options() & ~dgTitles);
    }
    // Back to the first record and the values OpenAbc gave.
    void Reset() {
        int i = 0;
        for (cds.First(); !cds.Eof(); cds.Next(), ++i) {
            cds.Edit();
            for (const char* f : {"A", "B", "C"})
                cds.FieldByName(f)->SetAsString(AnsiString(std::string(1, static_cast<char>(f[0] + 32)) + std::to_string(i)));
            cds.Post();
        }
        cds.First();
    }
    std::string Rows() { return Column("A") + "/" + Column("B") + "/" + Column("C"); }
};

TEST_F(ImportTest, TextCellsGoIntoTheColumnsFromTheSelectedOne) {
    struct Case {
        const char* text;
        int selectedColumn;
        const char* rows;
    };
    OpenAbc();
    const Case cases[] = {
        {"x\t\tz", 0, "x|a1/|b1/z|c1"},
        {"x\t\r\ny", 0, "x|y/b0|b1/c0|c1"},     // an empty cell before the line end: unchanged
        {"x\r\n\ty\t", 0, "x|/b0|y/c0|c1"},   // a leading tab: an empty first cell
        {"x\ty\tz\tw\tv", 1, "a0|a1/x|b1/y|c1"},  // extra cells are dropped
        {"x", 0, "x|a1/b0|b1/c0|c1"},          // the last character of a text without NUL stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reset();
        grid->SetSelectedIndex(c.selectedColumn);
        Import<TDBGridGxImportAsText>(grid.get(), c.text);
        if (cds.State() == dsEdit) cds.Post();
        EXPECT_EQ(Rows(), c.rows);
    }
    // Text ending in the clipboard's NUL: the NUL goes, the text before it stays whole.
    Reset();
    Import<TDBGridGxImportAsText>(grid.get(), std::string("xy\0", 3));
    cds.CheckBrowseMode();
    EXPECT_EQ(Column("A"), "xy|a1");
}

TEST_F(ImportTest, ABareCarriageReturnIsTheFormatError) {
    OpenAbc();
    try {
        Import<TDBGridGxImportAsText>(grid.get(), "x\ry");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TDBGridGxImportAsText.CheckState: Неверный формат текста");
    }
    EXPECT_FALSE(cds.ControlsDisabled());
}

TEST_F(ImportTest, FilesInEitherEncodingAndTheirLastCharacter) {
    OpenAbc(1);
    testlib::TempDir dir("import");
    struct Case {
        std::string bytes;
        const char* a;
    };
    const Case cases[] = {
        {Utf8ToCp1251("Отсадка\tЗола"), "Отсадка"},
        {"\xEF\xBB\xBF" + std::string("Отсадка\tЗола"), "Отсадка"},
        {"Отсадка\tЗола", "Отсадка"},
    };
    for (const Case& c : cases) {
        const std::string file = dir / "in.txt";
        {
            TFileStream f(file, fmCreate);
            f.WriteBuffer(c.bytes.data(), static_cast<long long>(c.bytes.size()));
        }
        cds.First();
        LoadDBGridGxFromImportFile(ImportClassOf<TDBGridGxImportAsText>(), grid.get(), file, false);
        cds.CheckBrowseMode();
        EXPECT_EQ(Column("A"), c.a);
        EXPECT_EQ(Column("B"), "Зола") << "the file's last character is kept";
    }
}

TEST_F(ImportTest, InsertAndAppendModes) {
    OpenAbc();
    // Inserting: one new record per line, before the current one.
    cds.SetRecNo(2);
    cds.Insert();
    Import<TDBGridGxImportAsText>(grid.get(), "p\r\nq\r\n");
    EXPECT_EQ(Column("A"), "a0|p|q|a1");
    // Over the records from the current one, then appended when the grid allows it. Past the end
    // the grid's record is the last one, which the first line fills.
    cds.Last();
    cds.Next();
    Import<TDBGridGxImportAsText>(grid.get(), "r\r\ns");
    EXPECT_EQ(Column("A"), "a0|p|q|r|s");
    cds.SetRecNo(5);
    Import<TDBGridGxImportAsText>(grid.get(), "S\r\nt\r\nu");
    EXPECT_EQ(Column("A"), "a0|p|q|r|S|t|u");
    grid->SetAllowedOperations(grid->AllowedOperations() & ~alopAppendGx);
    cds.SetRecNo(7);
    Import<TDBGridGxImportAsText>(grid.get(), "U\r\nv");
    cds.CheckBrowseMode();
    EXPECT_EQ(Column("A"), "a0|p|q|r|S|t|U");
}

TEST_F(ImportTest, LookupAndKeyPickListCells) {
    TClientDataSet kinds(nullptr);
    kinds.FieldDefs()->Add("KindID", ftInteger);
    kinds.FieldDefs()->Add("KindName", ftString, 20);
    kinds.CreateDataSet();
    kinds.AppendRecord({Variant(1), Variant("Уголь")});
    kinds.AppendRecord({Variant(2), Variant("Порода")});
    // A name that begins a name listed before it.
    kinds.AppendRecord({Variant(3), Variant("Промпродукт крупный")});
    kinds.AppendRecord({Variant(4), Variant("Промпродукт")});
    cds.FieldDefs()->Add("Kind", ftInteger);
    cds.FieldDefs()->Add("State", ftString, 5);
    auto* kind = cds.FieldDefs()->Find("Kind");
    (void)kind;
    // Persistent fields: the two data fields and a lookup over the kinds.
    TField* kindField = CreateFieldOfType(ftInteger, &cds);
    kindField->SetFieldName("Kind");
    kindField->SetDataSet(&cds);
    TField* stateField = CreateFieldOfType(ftString, &cds);
    stateField->SetFieldName("State");
    stateField->SetSize(5);
    stateField->SetDataSet(&cds);
    TField* lookup = CreateFieldOfType(ftString, &cds);
    lookup->SetFieldName("KindName");
    lookup->SetFieldKind(fkLookup);
    lookup->SetSize(20);
    lookup->SetKeyFields("Kind");
    lookup->SetLookupDataSet(&kinds);
    lookup->SetLookupKeyFields("KindID");
    lookup->SetLookupResultField("KindName");
    lookup->SetDataSet(&cds);
    cds.CreateDataSet();
    cds.AppendRecord({Variant(1), Variant("on")});
    cds.First();
    grid->SetDataSource(&source);
    for (const char* f : {"KindName", "State"}) grid->Columns()->Add()->SetFieldName(f);
    grid->Columns()->Items(1)->KeyList()->SetText("on\noff");
    grid->Columns()->Items(1)->PickList()->SetText("Вкл\nВыкл");
    grid->SetOptions(grid->Options() & ~dgTitles);
    grid->LayoutChanged();

    Import<TDBGridGxImportAsText>(grid.get(), "пор\tВыкл");
    cds.CheckBrowseMode();
    EXPECT_EQ(cds.FieldByName("Kind")->AsInteger(), 2) << "found by the start of its name, any case";
    EXPECT_EQ(cds.FieldByName("State")->AsString(), "off");
    Import<TDBGridGxImportAsText>(grid.get(), "нет такого\tнет");
    cds.CheckBrowseMode();
    EXPECT_EQ(cds.FieldByName("Kind")->AsInteger(), 2) << "a name not found changes nothing";
    EXPECT_TRUE(cds.FieldByName("State")->IsNull()) << "a pick not in the list clears the key";
    // An empty cell is no name, not the start of every name: it clears the key, as a record without
    // a kind is exported as an empty cell.
    Import<TDBGridGxImportAsText>(grid.get(), "\tВкл");
    cds.CheckBrowseMode();
    EXPECT_TRUE(cds.FieldByName("Kind")->IsNull()) << cds.FieldByName("Kind")->AsString().str();
    EXPECT_EQ(cds.FieldByName("State")->AsString(), "on");
    EXPECT_EQ(Export<TDBGridGxExportAsText>(grid.get()), Utf8ToCp1251("\tВкл"));
    Import<TDBGridGxImportAsText>(grid.get(), "пор\tВыкл");
    cds.CheckBrowseMode();
    EXPECT_EQ(cds.FieldByName("Kind")->AsInteger(), 2);
    // The export writes the shown texts.
    cds.Edit();
    cds.FieldByName("State")->SetAsString("on");
    cds.Post();
    EXPECT_EQ(Export<TDBGridGxExportAsText>(grid.get()), Utf8ToCp1251("Порода\tВкл"));

    // A whole name goes to its own key, in any case, though a name listed before begins with it: a
    // record exported and pasted back keeps its kind. Only the start of a name takes the first.
    cds.Edit();
    cds.FieldByName("Kind")->SetAsInteger(4);
    cds.Post();
    const std::string exported = Export<TDBGridGxExportAsText>(grid.get());
    EXPECT_EQ(exported, Utf8ToCp1251("Промпродукт\tВкл"));
    struct Case {
        const char* what;
        std::string text;
        int kind;
    };
    for (const Case& c :
         {Case{"exported", exported, 4}, Case{"capitals", "ПРОМПРОДУКТ\tВкл", 4}, Case{"a start", "промпр\tВкл", 3}}) {
        SCOPED_TRACE(c.what);
        cds.Edit();
        cds.FieldByName("Kind")->Clear();
        cds.Post();
        Import<TDBGridGxImportAsText>(grid.get(), c.text);
        cds.CheckBrowseMode();
        EXPECT_EQ(cds.FieldByName("Kind")->AsInteger(), c.kind);
    }
}

TEST_F(ImportTest, ARefusedCellAsksWithYesNoAndAll) {
    Open({{"N", ftInteger}, {"S", ftString}}, {{Variant(1), Variant("a")}, {Variant(2), Variant("b")}, {Variant(3), Variant("c")}});
    grid->SetOptions(grid->Options() & ~dgTitles);
    const std::string text = "x\tA\r\ny\tB\r\nz\tC";
    guitest::MessageBoxRecorder boxes;
    boxes.Answer(mrYes);
    boxes.Answer(mrAll);
    Import<TDBGridGxImportAsText>(grid.get(), text);
    cds.CheckBrowseMode();
    EXPECT_EQ(boxes.Count(), 2) << "All: no box for the third";
    EXPECT_EQ(Column("S"), "A|B|C");
    EXPECT_EQ(boxes.Last().Buttons.size(), 3u);
    EXPECT_NE(boxes.Last().Text.Pos("\n\n"), 0);

    boxes.Clear();
    boxes.Answer(mrNo);
    cds.First();
    EXPECT_THROW(Import<TDBGridGxImportAsText>(grid.get(), "q\tD\r\nr\tE"), EAbort);
    cds.CheckBrowseMode();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(Column("S"), "A|B|C") << "No stops before the rest of the record";
    EXPECT_FALSE(cds.ControlsDisabled());
}

// What the dataset refuses of an imported cell reaches the operator's box in the operator's language:
// a date that is none, a number beyond its field's range.
TEST_F(ImportTest, TheBoxOfARefusedCellSaysWhyInRussian) {
    Open({{"D", ftDateTime}, {"N", ftInteger}}, {{Variant::Null(), Variant(1)}});
    static_cast<TIntegerField*>(cds.FieldByName("N"))->SetMaxValue(10);
    grid->SetOptions(grid->Options() & ~dgTitles);
    guitest::MessageBoxRecorder boxes;
    boxes.Answer(mrYes);
    boxes.Answer(mrYes);
    Import<TDBGridGxImportAsText>(grid.get(), "31.02.2026\t11");
    cds.CheckBrowseMode();
    ASSERT_EQ(boxes.Count(), 2);
    const char* const said[] = {
        "'31.02.2026' не является допустимыми датой и временем",
        "11 — недопустимое значение поля 'N'. Допустимый диапазон: от 0 до 10",
    };
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(boxes.Boxes()[static_cast<std::size_t>(i)].Text.str().find(said[i]), std::string::npos)
            << boxes.Boxes()[static_cast<std::size_t>(i)].Text.str();
    EXPECT_EQ(Column("N"), "1");
}

// ---- The clipboard ------------------------------------------------------------------------------------

TEST_F(ImportTest, CopyPlacesEveryFormat) {
    Open({{"I", ftInteger}, {"S", ftString}}, {{Variant(7), Variant("Отсадка ✓")}});
    DBGridGx_DoCopyAction(grid.get(), true);
    TClipboard* clip = Clipboard();
    EXPECT_EQ(clip->AsText(), "I\tS\r\n7\tОтсадка ✓") << "the text keeps what Windows-1251 lacks";
    const std::string csv = "\"I\";\"S\"\r\n\"7\";\"" + Utf8ToCp1251("Отсадка ") + "?\"";
    EXPECT_EQ(clip->AsBytes(CF_CSVGx()), csv + std::string(1, '\0'));
    EXPECT_EQ(clip->AsBytes(RegisterClipboardFormat("text/csv")), csv);
    const std::string rtf = clip->AsBytes(CF_RTFGx());
    EXPECT_EQ(rtf.substr(0, 11), "{\\rtf0\\ansi");
    EXPECT_EQ(rtf.back(), '\0');
    EXPECT_EQ(clip->AsBytes(RegisterClipboardFormat("text/rtf")), rtf.substr(0, rtf.size() - 1));
    EXPECT_EQ(clip->AsBytes(CF_VCLDBIF()), Export<TDBGridGxExportAsVCLDBIF>(grid.get()));
    EXPECT_EQ(GetClipboardFormatName(CF_VCLDBIF()), "VCLDBIF");
}

TEST_F(ImportTest, PasteTakesTheInterchangeFormatFirstElseTheText) {
    Open({{"I", ftInteger}, {"D", ftDateTime}, {"S", ftString}},
         {{Variant(7), Variant(45000.25), Variant("✓ ab")}, {Variant(1), Null(), Variant("x")}});
    grid->SetOptions(grid->Options() & ~dgTitles);
    TImpExpSelectionGx rows{gstRecordBookmarks};
    rows.Rows = {BookmarkOf(1)};
    grid->selection = rows;
    DBGridGx_DoCopyAction(grid.get(), false);
    grid->selection = TImpExpSelectionGx{};
    cds.SetRecNo(2);
    DBGridGx_DoPasteAction(grid.get(), false);
    cds.CheckBrowseMode();
    EXPECT_EQ(cds.FieldByName("I")->AsInteger(), 7);
    EXPECT_DOUBLE_EQ(cds.FieldByName("D")->AsFloat(), 45000.25) << "the same day count";
    EXPECT_EQ(cds.FieldByName("S")->AsString(), "✓ ab") << "what Windows-1251 lacks comes back too";

    // Only text on the clipboard: pasted with what Windows-1251 lacks.
    Clipboard()->SetAsText("9\t\t✓ z");
    cds.SetRecNo(2);
    DBGridGx_DoPasteAction(grid.get(), false);
    cds.CheckBrowseMode();
    EXPECT_EQ(cds.FieldByName("I")->AsInteger(), 9);
    EXPECT_TRUE(cds.FieldByName("D")->IsNull());
    EXPECT_EQ(cds.FieldByName("S")->AsString(), "✓ z");
}

// The other programs here end the lines of the text they copy (a spreadsheet's rows, an editor's
// lines) with a line feed alone: each line is pasted into a record of its own, as with CR LF. A
// text with CR LF line ends keeps a lone line feed as a character of its cell.
TEST_F(ImportTest, PastedLinesEndedByLineFeedsAloneAreRecords) {
    OpenAbc(3);
    struct Case {
        const char* text;
        const char* rows;
    };
    const Case cases[] = {
        {"p\tq\nr\ts\n", "p|r|a2/q|s|b2/c0|c1|c2"},     {"p\tq\nr\ts", "p|r|a2/q|s|b2/c0|c1|c2"},
        {"p\tq\n\nr", "p|a1|r/q|b1|b2/c0|c1|c2"},       {"p\tq\r\nr\ts", "p|r|a2/q|s|b2/c0|c1|c2"},
        {"p\tq\r\nr\ns", "p|r\ns|a2/q|b1|b2/c0|c1|c2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Clipboard()->SetAsText(c.text);
        cds.First();
        DBGridGx_DoPasteAction(grid.get(), false);
        cds.CheckBrowseMode();
        EXPECT_EQ(Rows(), c.rows);
        Reset();
    }
}

// A post the dataset refuses ends a paste, copy, cut, export or width fitting with its error, and the
// grid follows its dataset again: the controls are enabled whatever restoring the grid's record
// meets (the post refused once more). The refused record stays in edit, with what it was given.
TEST_F(ImportTest, ARefusedPostPassesOnAndTheGridFollowsItsDatasetAgain) {
    OpenAbc(3);
    // Titles, and the grid shown and focused, for the width fitting's double click on a title border.
    grid->SetOptions(grid->Options() | dgTitles);
    grid->SetOptionsGx(grid->OptionsGx() | dghDblClickOptimizeColWidth);
    TForm form(nullptr);
    struct Unparent {
        TControl* grid;
        ~Unparent() { grid->SetParent(nullptr); }
    } unparent{grid.get()};
    grid->SetParent(&form);
    form.SetClientSize(300, 200);
    grid->SetBounds(0, 0, 300, 200);
    grid->LayoutChanged();
    guitest::ShowForm(&form);
    grid->SetFocus();
    ASSERT_TRUE(guitest::WaitFor([&] { return grid->Focused(); }));
    bool refuse = false;
    cds.BeforePost = [&](TDataSet*) {
        if (refuse) throw Exception("refused");
    };
    auto change = [&] {
        cds.Edit();
        cds.FieldByName("C")->SetAsString("changed");
    };
    const struct Case {
        const char* name;
        std::function<void()> act;
        const char* edited;  // the field the refused record was given
    } cases[] = {
        {"paste of two lines",
         [&] {
             Clipboard()->SetAsText("x\r\ny");
             DBGridGx_DoPasteAction(grid.get(), false);
         },
         "A"},
        {"copy of a changed record",
         [&] {
             change();
             DBGridGx_DoCopyAction(grid.get(), true);
         },
         "C"},
        {"cut of a changed record",
         [&] {
             change();
             DBGridGx_DoCutAction(grid.get(), true);
         },
         "C"},
        {"export of a changed record",
         [&] {
             change();
             Export<TDBGridGxExportAsText>(grid.get());
         },
         "C"},
        {"width fitting of a changed record (a double click on a title border)",
         [&] {
             Col(0)->SetWidth(60);  // its border within the window
             change();
             const TRect title = grid->CellRect(grid->DataToRawColumn(0), 0);
             grid->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(title.Right, title.Top + 3));
         },
         "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refuse = false;
        cds.Cancel();
        Reset();
        cds.SetRecNo(2);
        refuse = true;
        try {
            c.act();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "refused");
        }
        EXPECT_FALSE(cds.ControlsDisabled());
        EXPECT_EQ(cds.State(), dsEdit);
        EXPECT_EQ(cds.RecNo(), 2);
        EXPECT_NE(cds.FieldByName(c.edited)->AsString(), c.edited[0] == 'A' ? "a1" : "c1");
        // The grid follows the dataset's moves again.
        refuse = false;
        cds.Cancel();
        cds.Last();
        EXPECT_EQ(grid->Row(), grid->TopDataOffset() + 2);
        cds.First();
        EXPECT_EQ(grid->Row(), grid->TopDataOffset());
    }
    EXPECT_EQ(cds.RecordCount(), 3) << "nothing deleted after a refused copy";
}

// After a paste the grid is back on the record where the paste began: also when the paste ran past
// the last record and appended the rest, which the grid allows by default.
TEST_F(ImportTest, APasteEndsOnTheRecordWhereItBegan) {
    OpenAbc(3);
    grid->SetBounds(0, 0, 300, 200);
    grid->LayoutChanged();
    const struct Case {
        int recNo;
        const char* text;
        const char* column;
    } cases[] = {
        {1, "x\r\ny", "x|y|a2"},
        {2, "x\r\ny\r\nz", "x|x|y|z"},
        {4, "p\r\nq\r\nr", "x|x|y|p|q|r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        cds.SetRecNo(c.recNo);
        Clipboard()->SetAsText(c.text);
        DBGridGx_DoPasteAction(grid.get(), false);
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_EQ(Column("A"), c.column);
        EXPECT_EQ(cds.RecNo(), c.recNo);
        EXPECT_EQ(grid->Row(), c.recNo - 1);
    }
}

TEST_F(ImportTest, DeleteAndCutAskFirst) {
    Open({{"N", ftInteger}, {"S", ftString}},
         {{Variant(1), Variant("a")}, {Variant(2), Variant("b")}, {Variant(3), Variant("c")}, {Variant(4), Variant("d")}});
    guitest::MessageBoxRecorder boxes;
    TImpExpSelectionGx rows{gstRecordBookmarks};
    rows.Rows = {BookmarkOf(2), BookmarkOf(3)};
    grid->selection = rows;
    boxes.Answer(mrCancel);
    DBGridGx_DoDeleteAction(grid.get(), false);
    EXPECT_EQ(boxes.Last().Text, "Delete all selected records?");
    EXPECT_EQ(Column("N"), "1|2|3|4");
    boxes.Answer(mrOk);
    DBGridGx_DoCutAction(grid.get(), false);
    EXPECT_EQ(Column("N"), "1|4");
    EXPECT_EQ(Clipboard()->AsText(), "N\tS\r\n2\tb\r\n3\tc");
    EXPECT_EQ(grid->clears, 1);

    // A rectangle is cleared and its last record posted.
    TImpExpSelectionGx rect{gstRectangle};
    rect.TopRow = BookmarkOf(1);
    rect.BottomRow = BookmarkOf(2);
    rect.LeftCol = 1;
    rect.RightCol = 1;
    grid->selection = rect;
    boxes.Answer(mrOk);
    DBGridGx_DoDeleteAction(grid.get(), false);
    EXPECT_EQ(boxes.Last().Text, "Очистить выделенные ячейки?");
    EXPECT_EQ(cds.State(), dsBrowse) << "the last cleared record is posted";
    EXPECT_EQ(Column("S"), "|");
    EXPECT_EQ(Column("N"), "1|4");

    // The whole grid: every record, without a question.
    const int asked = boxes.Count();
    DBGridGx_DoDeleteAction(grid.get(), true);
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_EQ(boxes.Count(), asked);
}

// Emptied cells may move their records: a dataset sorted by the emptied column puts them first. The
// cells emptied are still those of the records selected, each once, and no record outside them.
TEST_F(ImportTest, CellsEmptiedInASortedDatasetAreThoseSelected) {
    struct Case {
        const char* name;
        TDBGridGxSelectionType kind;
        const char* s;  // the S values then, in the order of N
    } cases[] = {
        {"a rectangle over records 3 and 4", gstRectangle, "a|b|||e"},
        {"the whole column", gstColumns, "||||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cds.Close();
        cds.FieldDefs()->Clear();
        cds.SetIndexFieldNames("");
        grid->Columns()->Clear();
        Open({{"N", ftInteger}, {"S", ftString}}, {{Variant(1), Variant("a")},
                                                   {Variant(2), Variant("b")},
                                                   {Variant(3), Variant("c")},
                                                   {Variant(4), Variant("d")},
                                                   {Variant(5), Variant("e")}});
        grid->SetOptions(grid->Options() & ~dgConfirmDelete);
        cds.SetIndexFieldNames("S");
        TImpExpSelectionGx selection{c.kind};
        selection.TopRow = BookmarkOf(3);
        selection.BottomRow = BookmarkOf(4);
        selection.LeftCol = selection.RightCol = 1;
        selection.Columns = {grid->Columns()->Items(1)};
        grid->selection = selection;
        DBGridGx_DoDeleteAction(grid.get(), false);
        EXPECT_EQ(cds.State(), dsBrowse);
        cds.SetIndexFieldNames("N");
        EXPECT_EQ(Column("S"), c.s);
        EXPECT_EQ(Column("N"), "1|2|3|4|5");
    }
}

}  // namespace

namespace {

// Interchange streams that end early, come from elsewhere or claim no columns: the format error,
// the grid's record and the dataset's controls given back, and no record added for ever.
TEST_F(ImportTest, DamagedInterchangeStreamsLeaveTheDatasetAsItWas) {
    Open({{"N", ftInteger}}, {{Variant(1)}, {Variant(2)}});
    auto header = [](std::int32_t columns) {
        std::string h = "VCLDBIF\x01";
        h.append(reinterpret_cast<const char*>(&columns), 4);
        return h;
    };
    const std::string good = header(1) + std::string("\x01\x00", 2) + std::string("\x03\x09\x00\x00\x00", 5) + '\0';
    const std::string cases[] = {
        good.substr(0, good.size() - 3),                          // ends inside a value
        "VCLDBIG" + good.substr(7),                               // another signature
        header(0) + std::string("\x03\x09\x00\x00\x00\x00", 6),   // values after no columns
        header(-5) + std::string("\x02\x00", 2),
        header(1) + std::string("\x01\x00\x05\xFF\xFF\xFF\x7F", 7),  // a length beyond the stream
    };
    for (const std::string& bytes : cases) {
        for (bool inserting : {false, true}) {
            cds.SetRecNo(2);
            if (inserting) cds.Insert();
            EXPECT_THROW(Import<TDBGridGxImportAsVCLDBIF>(grid.get(), bytes), Exception);
            cds.Cancel();
            EXPECT_FALSE(cds.ControlsDisabled());
            EXPECT_EQ(cds.RecordCount(), 2);
        }
    }
    // No columns and the end tag: an empty import.
    cds.SetRecNo(2);
    cds.Insert();
    Import<TDBGridGxImportAsVCLDBIF>(grid.get(), header(0) + '\0');
    cds.Cancel();
    EXPECT_EQ(Column("N"), "1|2");
    cds.First();
    Import<TDBGridGxImportAsVCLDBIF>(grid.get(), good);
    cds.CheckBrowseMode();
    EXPECT_EQ(Column("N"), "9|2");
}

// A day count no calendar day carries is refused like any value the field cannot take: asked about,
// and the field keeps its date.
TEST_F(ImportTest, AnInterchangeDateTimeOutsideTheCalendarIsRefused) {
    const TDateTime kept = EncodeDateTime(2010, 5, 17, 14, 20, 0, 0);
    Open({{"D", ftDateTime}}, {{Variant::FromDateTime(kept)}});
    auto cell = [](char tag, const void* value, std::size_t size) {
        std::string s = std::string("VCLDBIF\x01\x01\x00\x00\x00", 12) + std::string("\x01\x00", 2) + tag;
        s.append(static_cast<const char*>(value), size);
        return s + '\0';
    };
    auto dayCount = [&](double v) { return cell('\x04', &v, sizeof v); };
    const std::int32_t farBack = -488447262;
    const std::string refused[] = {dayCount(1e300), dayCount(std::nan("")), dayCount(HUGE_VAL), dayCount(-HUGE_VAL),
                                   dayCount(-693594), dayCount(2958466), cell('\x03', &farBack, 4)};
    guitest::MessageBoxRecorder boxes;
    for (const std::string& bytes : refused) {
        boxes.Clear();
        boxes.Answer(mrYes);
        cds.First();
        Import<TDBGridGxImportAsVCLDBIF>(grid.get(), bytes);
        cds.CheckBrowseMode();
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_EQ(cds.FieldByName("D")->AsDateTime(), kept);
        EXPECT_NO_THROW(cds.FieldByName("D")->DisplayText());
    }
    // The calendar's first and last days pass.
    for (double v : {-693593.0, 2958465.5}) {
        boxes.Clear();
        cds.First();
        Import<TDBGridGxImportAsVCLDBIF>(grid.get(), dayCount(v));
        cds.CheckBrowseMode();
        EXPECT_EQ(boxes.Count(), 0);
        EXPECT_EQ(cds.FieldByName("D")->AsFloat(), v);
    }
}

}  // namespace

namespace {

// A stream damaged after its first good line is refused before any cell is filled: whether the
// paste walks the records or inserts new ones, the dataset keeps what it had, not the lines before
// the damage.
TEST_F(ImportTest, AStreamDamagedPartWayChangesNoRecord) {
    OpenAbc();
    auto text = [](const char* s) { return std::string(s); };
    auto value = [](const char* s) {
        const std::int32_t n = static_cast<std::int32_t>(std::strlen(s));
        return std::string("\x05", 1) + std::string(reinterpret_cast<const char*>(&n), 4) + s;
    };
    const std::string interchangeHead =
        std::string("VCLDBIF\x01\x03\x00\x00\x00", 12) + std::string("\x01\x00\x01\x00\x01\x00", 6);
    const std::string goodRow = value("x") + value("y") + value("z");
    struct Case {
        const char* what;
        TDBGridGxImportClass reader;
        std::string bytes;
        const char* message;
    };
    const char* const textError = "TDBGridGxImportAsText.CheckState: Неверный формат текста";
    const char* const interchangeError = "TDBGridGxImportAsVCLDBIF.ReadPrefix: Неверный формат VCLDBIF";
    const Case cases[] = {
        {"bare CR on the second line", ImportClassOf<TDBGridGxImportAsText>(), text("x\ty\tz\r\np\rq"), textError},
        {"bare CR at the end", ImportClassOf<TDBGridGxImportAsText>(), text("x\ty\tz\r\np\tq\r"), textError},
        {"interchange cut in the second row", ImportClassOf<TDBGridGxImportAsVCLDBIF>(),
         interchangeHead + goodRow + value("p") + std::string("\x05\x09\x00", 3), interchangeError},
        {"interchange without its end tag", ImportClassOf<TDBGridGxImportAsVCLDBIF>(),
         interchangeHead + goodRow + goodRow, interchangeError},
        {"interchange length beyond the stream", ImportClassOf<TDBGridGxImportAsVCLDBIF>(),
         interchangeHead + goodRow + std::string("\x06\xFF\xFF\x00\x00", 5) + "ab", interchangeError},
    };
    for (const Case& c : cases) {
        for (bool inserting : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (inserting ? ", inserting" : ", over the records"));
            Reset();
            if (inserting) cds.Insert();
            TMemoryStream in;
            in.WriteBuffer(c.bytes.data(), static_cast<long long>(c.bytes.size()));
            in.SetPosition(0);
            try {
                ReadDBGridGxFromImportStream(c.reader, grid.get(), &in, false);
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.message);
            }
            cds.Cancel();
            EXPECT_FALSE(cds.ControlsDisabled());
            EXPECT_EQ(cds.RecordCount(), 2);
            EXPECT_EQ(Rows(), "a0|a1/b0|b1/c0|c1");
        }
    }
    // The same streams made whole go in.
    Reset();
    Import<TDBGridGxImportAsText>(grid.get(), "x\ty\tz\r\np\tq");
    cds.CheckBrowseMode();
    EXPECT_EQ(Rows(), "x|p/y|q/z|c1");
    Reset();
    Import<TDBGridGxImportAsVCLDBIF>(
        grid.get(), interchangeHead + goodRow + value("p") + value("q") + value("r") + std::string(1, '\0'));
    cds.CheckBrowseMode();
    EXPECT_EQ(Rows(), "x|p/y|q/z|r");
}

}  // namespace

namespace {

using exporttest::Import;

class ImportWalkTest : public ExportTest {
protected:
    // S a..e and N 1..5, shown by N; lines of one cell go into S.
    void OpenFive() {
        cds.Close();
        cds.FieldDefs()->Clear();
        cds.SetIndexFieldNames("");
        cds.SetFiltered(false);
        grid->Columns()->Clear();
        Open({{"S", ftString}, {"N", ftInteger}}, {{Variant("a"), Variant(1)},
                                                   {Variant("b"), Variant(2)},
                                                   {Variant("c"), Variant(3)},
                                                   {Variant("d"), Variant(4)},
                                                   {Variant("e"), Variant(5)}});
        grid->SetOptions(grid->Options() & ~dgTitles);
    }
    // The S values in the order of N, every record shown.
    std::string SByN() {
        cds.CheckBrowseMode();
        cds.SetFiltered(false);
        cds.SetIndexFieldNames("N");
        return Column("S");
    }
    // The interchange stream of one column whose values are the lines of text.
    static std::string Interchange(const std::string& text) {
        std::string s("VCLDBIF\x01\x01\x00\x00\x00\x01\x00", 14);
        for (std::size_t at = 0; at <= text.size();) {
            std::size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            const std::int32_t n = static_cast<std::int32_t>(end - at);
            s += '\x05';
            s.append(reinterpret_cast<const char*>(&n), 4);
            s += text.substr(at, end - at);
            at = end + 2;
        }
        return s + '\0';
    }
    void Paste(bool interchange, const std::string& text) {
        if (interchange)
            Import<TDBGridGxImportAsVCLDBIF>(grid.get(), Interchange(text));
        else
            Import<TDBGridGxImportAsText>(grid.get(), text);
    }
};

// Selected records that the dataset no longer shows (filtered out, deleted elsewhere) take no line
// of a paste, as a copy leaves them out: the paste neither stops half-way at the first one gone nor
// leaves the records before it changed and those after it not.
TEST_F(ImportWalkTest, APasteIntoSelectedRecordsSkipsThoseNoLongerShown) {
    const struct Case {
        const char* name;
        std::function<void(TClientDataSet&)> change;
        const char* s;
    } cases[] = {
        {"filtered out",
         [](TClientDataSet& ds) {
             ds.SetFilter("N <> 3");
             ds.SetFiltered(true);
         },
         "a|x|c|y|e"},
        {"deleted elsewhere",
         [](TClientDataSet& ds) {
             ds.Locate("N", Variant(3), TLocateOptions());
             ds.Delete();
         },
         "a|x|y|e"},
    };
    for (const bool interchange : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (interchange ? ", interchange" : ", text"));
            OpenFive();
            TImpExpSelectionGx rows{gstRecordBookmarks};
            rows.Rows = {BookmarkOf(2), BookmarkOf(3), BookmarkOf(4)};
            grid->selection = rows;
            grid->SetSelectedIndex(0);
            c.change(cds);
            cds.First();
            EXPECT_NO_THROW(Paste(interchange, "x\r\ny\r\nz"));
            EXPECT_FALSE(cds.ControlsDisabled());
            EXPECT_EQ(SByN(), c.s);
        }
}

// A dataset sorted by the column pasted into moves each record as it takes its line. The lines still
// go one each into the records shown from where the paste began (or into the rectangle's, or into
// every record), not into a record twice or into one outside them.
TEST_F(ImportWalkTest, PastedLinesInASortedDatasetGoIntoTheRecordsShown) {
    const struct Case {
        const char* name;
        TDBGridGxSelectionType kind;
        int from;  // the record (by N) the paste begins at
        const char* text;
        const char* s;  // the S values then, in the order of N
    } cases[] = {
        {"from the current record on", gstNon, 2, "z\r\ny\r\nx", "a|z|y|x|e"},
        {"a rectangle over records 2 to 4", gstRectangle, 1, "z\r\ny\r\nx\r\nw", "a|z|y|x|e"},
        {"the whole column", gstColumns, 1, "z\r\ny\r\nx\r\nw\r\nv", "z|y|x|w|v"},
    };
    for (const bool interchange : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (interchange ? ", interchange" : ", text"));
            OpenFive();
            grid->SetAllowedOperations(grid->AllowedOperations() & ~alopAppendGx);
            cds.SetIndexFieldNames("S");
            TImpExpSelectionGx selection{c.kind};
            selection.TopRow = BookmarkOf(2);
            selection.BottomRow = BookmarkOf(4);
            selection.LeftCol = selection.RightCol = 0;
            selection.Columns = {Col(0)};
            grid->selection = selection;
            grid->SetSelectedIndex(0);
            cds.SetRecNo(c.from);
            Paste(interchange, c.text);
            EXPECT_FALSE(cds.ControlsDisabled());
            EXPECT_EQ(cds.RecordCount(), 5);
            EXPECT_EQ(SByN(), c.s);
        }
}

}  // namespace

namespace {

// No in the box of a refused cell stops the import: the record it was filling keeps what it had,
// instead of being stored silently with the cells before the refused one, whether the import
// walked the records or inserted new ones. The records filled before it stay as they were filled.
TEST_F(ImportWalkTest, NoAtARefusedCellLeavesItsRecordAsItWas) {
    for (const bool inserting : {false, true})
        for (const bool interchange : {false, true}) {
            SCOPED_TRACE(std::string(inserting ? "inserting" : "over the records") +
                         (interchange ? ", interchange" : ", text"));
            OpenFive();
            grid->SetSelectedIndex(0);
            cds.SetRecNo(2);
            if (inserting) cds.Insert();
            guitest::MessageBoxRecorder boxes;
            boxes.Answer(mrNo);
            if (interchange) {
                // Two columns: texts into S, then N; "q" is no integer.
                std::string bytes("VCLDBIF\x01\x02\x00\x00\x00\x01\x00\x01\x00", 16);
                for (const char* t : {"x", "7", "y", "q", "z", "8"}) {
                    const std::int32_t n = static_cast<std::int32_t>(std::strlen(t));
                    bytes += '\x05';
                    bytes.append(reinterpret_cast<const char*>(&n), 4);
                    bytes += t;
                }
                EXPECT_THROW(Import<TDBGridGxImportAsVCLDBIF>(grid.get(), bytes + '\0'), EAbort);
            } else {
                EXPECT_THROW(Import<TDBGridGxImportAsText>(grid.get(), "x\t7\r\ny\tq\r\nz\t8"), EAbort);
            }
            EXPECT_EQ(boxes.Count(), 1);
            EXPECT_FALSE(cds.ControlsDisabled());
            EXPECT_EQ(cds.State(), dsBrowse);
            // The first line went into the second record, or a new one; the third record is untouched.
            EXPECT_EQ(SByN(), inserting ? "a|b|c|d|e|x" : "a|c|d|e|x");
            EXPECT_EQ(Column("N"), inserting ? "1|2|3|4|5|7" : "1|3|4|5|7");
        }
}

}  // namespace

namespace {

// A rectangle whose top or bottom record the dataset no longer shows (filtered out, deleted
// elsewhere) spans the records between them as the grid shows it selected: a copy, a paste and an
// emptying of its cells reach those records only, never the records after it up to the dataset's end.
TEST_F(ImportWalkTest, ARectangleWhoseEndRecordIsGoneReachesOnlyItsRecords) {
    auto filterOut = [](int n) {
        return [n](TClientDataSet& ds) {
            ds.SetFilter("N <> " + IntToStr(n));
            ds.SetFiltered(true);
        };
    };
    auto deleteRecord = [](int n) {
        return [n](TClientDataSet& ds) {
            ds.Locate("N", Variant(n), TLocateOptions());
            ds.Delete();
        };
    };
    const struct Case {
        const char* name;
        int top, bottom;  // N of the rectangle's rows
        std::function<void(TClientDataSet&)> change;
        const char* copied;
        const char* pasted;   // S by N after "x", "y", "z" went in
        const char* emptied;  // S by N after the cells were emptied
    } cases[] = {
        {"bottom filtered out", 2, 3, filterOut(3), "b", "a|x|c|d|e", "a||c|d|e"},
        {"bottom deleted", 2, 3, deleteRecord(3), "b", "a|x|d|e", "a||d|e"},
        {"top filtered out", 2, 4, filterOut(2), "c\r\nd", "a|b|x|y|e", "a|b|||e"},
        {"top deleted", 2, 4, deleteRecord(2), "c\r\nd", "a|x|y|e", "a|||e"},
        {"both shown", 2, 3, [](TClientDataSet&) {}, "b\r\nc", "a|x|y|d|e", "a|||d|e"},
    };
    const struct Action {
        const char* name;
        std::function<std::string()> act;
        int expected;  // 0 copied, 1 pasted, 2 emptied
    } actions[] = {
        {"copy", [&] { return exporttest::Export<TDBGridGxExportAsText>(grid.get(), false); }, 0},
        {"paste",
         [&] {
             Paste(false, "x\r\ny\r\nz");
             return SByN();
         },
         1},
        {"paste of the interchange format",
         [&] {
             Paste(true, "x\r\ny\r\nz");
             return SByN();
         },
         1},
        {"emptying",
         [&] {
             DBGridGx_DoDeleteAction(grid.get(), false);
             return SByN();
         },
         2},
    };
    for (const Action& a : actions)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(a.name) + ", " + c.name);
            OpenFive();
            grid->SetOptions(grid->Options() & ~dgConfirmDelete);
            TImpExpSelectionGx rect{gstRectangle};
            rect.TopRow = BookmarkOf(c.top);
            rect.BottomRow = BookmarkOf(c.bottom);
            rect.LeftCol = rect.RightCol = 0;
            grid->selection = rect;
            c.change(cds);
            cds.First();
            const char* expected[] = {c.copied, c.pasted, c.emptied};
            EXPECT_EQ(a.act(), expected[a.expected]);
            EXPECT_FALSE(cds.ControlsDisabled());
        }
}

}  // namespace

namespace {

// A paste or an emptying of cells that takes the record it began at out of the dataset's filter
// has done its work: it ends without an error, the grid on a record the dataset shows.
TEST_F(ImportWalkTest, AWalkThatFiltersOutItsFirstRecordEndsWithoutAnError) {
    const struct Action {
        const char* name;
        TDBGridGxSelectionType kind;
        std::function<void()> act;
        const char* s;  // the S values then, in the order of N
    } actions[] = {
        {"paste", gstNon, [&] { Paste(false, "x\r\nx"); }, "a|x|x|d|e"},
        {"paste of the interchange format", gstNon, [&] { Paste(true, "x\r\nx"); }, "a|x|x|d|e"},
        {"emptying", gstRectangle, [&] { DBGridGx_DoDeleteAction(grid.get(), false); }, "a|||d|e"},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        OpenFive();
        grid->SetOptions(grid->Options() & ~dgConfirmDelete);
        grid->SetAllowedOperations(grid->AllowedOperations() & ~alopAppendGx);
        TImpExpSelectionGx selection{a.kind};
        selection.TopRow = BookmarkOf(2);
        selection.BottomRow = BookmarkOf(3);
        selection.LeftCol = selection.RightCol = 0;
        grid->selection = selection;
        grid->SetSelectedIndex(0);
        cds.SetFilter("S IS NOT NULL AND S <> 'x'");
        cds.SetFiltered(true);
        cds.SetRecNo(2);
        EXPECT_NO_THROW(a.act());
        EXPECT_FALSE(cds.ControlsDisabled());
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_FALSE(cds.Eof() && cds.Bof());
        EXPECT_EQ(SByN(), a.s);
    }
}

// A dataset filtered by the column being emptied lets each record go as its cell is emptied (a
// grid filtered to the records that have a value, their values then deleted). Every cell selected
// is emptied all the same, not every other one.
TEST_F(ImportWalkTest, CellsEmptiedOutOfAFilterAreEveryOneSelected) {
    const struct Case {
        const char* name;
        TDBGridGxSelectionType kind;
        const char* s;  // the S values then, in the order of N
    } cases[] = {
        {"the whole column", gstColumns, "||||"},
        {"a rectangle over records 2 to 4", gstRectangle, "a||||e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenFive();
        grid->SetOptions(grid->Options() & ~dgConfirmDelete);
        TImpExpSelectionGx selection{c.kind};
        selection.TopRow = BookmarkOf(2);
        selection.BottomRow = BookmarkOf(4);
        selection.LeftCol = selection.RightCol = 0;
        selection.Columns = {Col(0)};
        grid->selection = selection;
        cds.SetFilter("S IS NOT NULL");
        cds.SetFiltered(true);
        cds.First();
        DBGridGx_DoDeleteAction(grid.get(), false);
        EXPECT_FALSE(cds.ControlsDisabled());
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_EQ(SByN(), c.s);
    }
}

}  // namespace
