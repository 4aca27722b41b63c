// Painting the grid: what lands on the canvas for each band (recorded with fixed text metrics while
// the same calls also draw into an off-screen picture), the cell decisions behind it (also a
// descendant's), no paint of a grid half laid out, and the text writers and colour rules it uses.
#include "GridTestSupport.h"

#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "gui/WinApi.h"

#include <QImage>

#include <set>

namespace {

using gridtest::FixedMetrics;

// A grid that paints into a picture on request and answers the selection and filter row questions
// as a test sets them.
class PaintGrid : public gridtest::TestGrid {
    PLANTMON_CLASS(PaintGrid, gridtest::TestGrid)
public:
    explicit PaintGrid(TComponent* owner) : gridtest::TestGrid(owner) {}
    using TCustomDBGridGx::DrawCell;
    using TCustomDBGridGx::Paint;
    using TCustomDBGridGx::Dispatch;

    // Whatever a test stores here is what PaintSelectionType reports, so a test picks the
    // selection kind the paint works with; it starts as gstNon.
    TDBGridGxSelectionType selection = gstNon;
    std::set<int> selectedIds;  // records picked, by their ID
    // One switch drives five answers at once: one subtitle row, a visible filter row, every filter
    // cell visible, and the filter text of each column.
    bool filterRow = false;

    TDBGridGxSelectionType PaintSelectionType() const override { return selection; }
    // Both selection answers ignore the column, the bookmark and any record passed in. They ask
    // only whether the record the dataset currently stands on has a picked ID, so the answer
    // depends on where the dataset is when the grid asks.
    bool PaintDataCellSelected(int, const TBookmark&) override { return pickedNow(); }
    bool PaintRecordSelected(const TBookmark&) override { return pickedNow(); }
    int GetSubTitleRows() const override { return filterRow ? 1 : 0; }
    bool FilterRowVisible() const override { return filterRow; }
    bool FilterCellVisible(int) override { return filterRow; }
    // Every column reports the same filter text, and TheFilterRowIsBrightenedWithBlueText looks
    // for exactly this text among the drawn ones.
    AnsiString GetFilterValue(int) override { return "> 5"; }


private:
    // This is false when no dataset is linked. Otherwise it looks the field up by the name "ID",
    // so any dataset a test links here needs an ID field.
    bool pickedNow() {
        TDataSet* ds = DataLink()->DataSet();
        return ds && selectedIds.count(ds->FieldByName("ID")->AsInteger()) > 0;
    }
};

class GridPaintTest : public ::testing::Test {
protected:
    // The recorder is set up before the grid exists, so the grid's first paint is already
    // recorded. The 420 by 200 bounds give the cell rectangles that every pixel probe below is
    // measured against.
    void SetUp() override {
        guitest::EnsureApp();
        metrics = std::make_unique<FixedMetrics>();
        // With PassThrough each recorded call also reaches the real canvas. One PaintNow therefore
        // feeds both the Ops/TextOps inspection and the pixel reads made through At.
        metrics->recorder.PassThrough = true;  // recorded and drawn
        source.SetDataSet(&cds);
        grid = std::make_unique<PaintGrid>(nullptr);
        grid->SetBounds(0, 0, 420, 200);
    }
    // The grid is released while the dataset it is linked to is still open, and only then is the
    // dataset closed; Pump handles pending messages before the next test.
    void TearDown() override {
        grid.reset();
        cds.Close();
        guitest::Pump();
    }
    // Rows are filled before the source is attached, so the grid first meets an already open
    // dataset with the given number of records.
    void Open(int rows) {
        datatest::FillRows(cds, rows);
        grid->SetDataSource(&source);
    }
    // Paints and returns the picture; the recorder holds this paint's calls.
    TBitmap& PaintNow() {
        // The log is emptied first, so Ops and TextOps see only this paint's calls and never those
        // of an earlier paint or layout.
        metrics->recorder.Clear();
        grid->PaintOn(picture);
        return picture;
    }
    // This reads the off-screen picture, so it is meaningful only after a PaintNow.
    TColor At(int x, int y) { return picture.Canvas()->Pixels(x, y); }
    std::vector<TCanvasOp> Ops(TCanvasOpKind k) const { return metrics->recorder.OfKind(k); }
    // Calls drawing a text (TextRect, TextOut, DrawText without measuring).
    std::vector<TCanvasOp> TextOps(const AnsiString& text) const {
        std::vector<TCanvasOp> r;
        for (const TCanvasOp& op : metrics->recorder.Ops) {
            if (op.Text != text) continue;
            // Values[0] holds the DrawText format flags. A call with DT_CALCRECT only measures the
            // text and puts nothing on the canvas, so it is not counted.
            if (op.Kind == TCanvasOpKind::DrawText && (op.Values[0] & DT_CALCRECT)) continue;
            if (op.Kind == TCanvasOpKind::TextRect || op.Kind == TCanvasOpKind::TextOut ||
                op.Kind == TCanvasOpKind::DrawText)
                r.push_back(op);
        }
        return r;
    }

    // This locale makes the Amount texts carry a decimal comma, as in "1,5" and "4,5", which the
    // incremental search test relies on.
    datatest::RussianLocale locale;
    std::unique_ptr<FixedMetrics> metrics;
    TClientDataSet cds{nullptr};
    TDataSource source{nullptr};
    // The grid is declared after the source and the dataset, so even without TearDown it is
    // destroyed before the objects it links to.
    std::unique_ptr<PaintGrid> grid;
    TBitmap picture;
};

// ---- Cell decisions ----------------------------------------------------------------------------------

TEST_F(GridPaintTest, CellTypesOverTheBands) {
    // Three records give 1 title row + 3 data rows + 1 spacer row above the footers + 2 footer
    // rows, which is the 7 the assertion expects.
    Open(3);
    grid->SetFooterRowCount(2);
    ASSERT_EQ(grid->RowCount(), 1 + 3 + 1 + 2);
    struct Case {
        int col, row;
        THorzCellTypeGx horz;
        TVertCellTypeGx vert;
        int dataCol, dataRow;
    };
    // Column 0 is the indicator, so a data column is col − 1, and the indicator itself also
    // reports data column 0. Data rows count from 0 below the title. The spacer row is band row 0
    // and the footers are 1 and 2; for example row 6 gives vctFooterGx with dataRow 2.
    const Case cases[] = {
        {0, 0, hctIndicatorGx, vctTitleGx, 0, 0},  {1, 0, hctDataGx, vctTitleGx, 0, 0},
        {2, 1, hctDataGx, vctDataGx, 1, 0},        {3, 3, hctDataGx, vctDataGx, 2, 2},
        {0, 2, hctIndicatorGx, vctDataGx, 0, 1},   {1, 4, hctDataGx, vctAboveFooterGx, 0, 0},
        {1, 5, hctDataGx, vctFooterGx, 0, 1},      {0, 6, hctIndicatorGx, vctFooterGx, 0, 2},
    };
    for (const Case& c : cases) {
        // The -9 sentinels make it visible if GetCellType leaves an out-value unwritten for some
        // cell.
        int dc = -9, dr = -9;
        const TCellTypeGx t = grid->GetCellType(c.col, c.row, dc, dr);
        EXPECT_EQ(t.HorzType, c.horz) << c.col << "," << c.row;
        EXPECT_EQ(t.VertType, c.vert) << c.col << "," << c.row;
        EXPECT_EQ(dc, c.dataCol) << c.col << "," << c.row;
        EXPECT_EQ(dr, c.dataRow) << c.col << "," << c.row;
    }
    int dc = 0, dr = 0;
    // Row 7 is one past the last of the 7 rows, and the grid throws instead of guessing a cell
    // type.
    EXPECT_THROW(grid->GetCellType(1, 7, dc, dr), Exception);

    grid->filterRow = true;
    // LayoutChanged is needed for the grid to ask GetSubTitleRows again. After it, row 1 is the
    // filter subtitle row, band row 0, and the data move one row down.
    grid->LayoutChanged();
    EXPECT_EQ(grid->GetCellType(1, 1, dc, dr).VertType, vctSubTitleGx);
    EXPECT_EQ(dr, 0);
}

TEST_F(GridPaintTest, TheThreeDimensionalEdgeRules) {
    Open(2);
    grid->SetFooterRowCount(1);  // rows: title 0, data 1-2, spacer 3, footer 4
    grid->SetFrozenCols(1);      // columns: indicator 0, frozen 1, 2 and 3 scroll
    struct Case {
        TDBGridGxOptions options;
        int col, row;
        bool fixed, expected;
    };
    // The rules traced: dghFixed3D alone raises the indicator and the title cells. The spacer's
    // indicator also needs data or frozen edges. A scrolling data cell needs dghData3D. A footer,
    // including its indicator, needs dghFooter3D. A frozen data cell needs dghFrozen3D, which does
    // not reach the indicator. No options give no edge anywhere.
    const Case cases[] = {
        {dghFixed3D, 0, 1, true, true},               // indicator of a data row
        {dghFixed3D, 2, 0, true, true},               // title
        {dghFixed3D, 0, 3, true, false},              // the spacer's indicator, alone
        {dghFixed3D | dghData3D, 0, 3, true, true},   // ... with data or frozen edges
        {dghFixed3D | dghFrozen3D, 0, 3, true, true},
        {dghFixed3D, 2, 1, false, false},             // data cell
        {dghData3D, 2, 1, false, true},
        {dghData3D, 2, 4, false, false},              // a footer is no data cell
        {dghFooter3D, 2, 4, false, true},
        {dghFooter3D, 0, 4, true, true},              // footer indicator too
        {dghFrozen3D, 1, 1, true, true},              // frozen data cell
        {dghFrozen3D, 0, 1, true, false},             // not the indicator
        {0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        grid->SetOptionsGx(c.options);
        // The empty rectangle shows that the answer depends only on the options, the cell's
        // position and the gdFixed state, not on the cell's size.
        EXPECT_EQ(grid->CellHave3DRect(c.col, c.row, TRect(), c.fixed ? TGridDrawState{gdFixed} : 0), c.expected)
            << "options " << c.options << " cell " << c.col << "," << c.row;
    }
    grid->filterRow = true;
    grid->SetOptionsGx(dghFixed3D);
    // With the filter row on, row 1 is the filter cell. Although it is passed as fixed and
    // dghFixed3D is set, it is drawn flat.
    EXPECT_FALSE(grid->CellHave3DRect(2, 1, TRect(), gdFixed)) << "the filter cell itself";
}

TEST_F(GridPaintTest, EvenRowColorFollowsColorUntilWritten) {
    grid->SetColor(clYellow);
    // While EvenRowColor has never been written it follows Color, and nothing is stored for it.
    EXPECT_EQ(grid->EvenRowColor(), clYellow);
    EXPECT_FALSE(grid->IsEvenRowColorStored());
    grid->SetEvenRowColor(clAqua);
    // After SetEvenRowColor, a later change of Color moves only the odd rows: even stays aqua and
    // odd becomes lime.
    grid->SetColor(clLime);
    EXPECT_EQ(grid->EvenRowColor(), clAqua);
    EXPECT_EQ(grid->OddRowColor(), clLime);
}

TEST_F(GridPaintTest, TitleFontChangesLeaveTheParentFont) {
    TForm form(nullptr);
    grid->SetParent(&form);
    form.Font()->SetName("Arial");
    form.Font()->SetHeight(-15);
    // While ParentFont holds, the form's font reaches the title and footer fonts as well as the
    // grid's own font.
    EXPECT_TRUE(grid->ParentFont());
    EXPECT_EQ(grid->TitleFont()->Height(), -15) << "the parent's font reaches the titles and footers";
    EXPECT_EQ(grid->FooterFont()->Height(), -15);
    // Writing to the title font breaks the link to the parent, so the form's later height of -9 no
    // longer reaches the titles.
    grid->TitleFont()->SetHeight(-20);
    EXPECT_FALSE(grid->ParentFont());
    form.Font()->SetHeight(-9);
    EXPECT_EQ(grid->TitleFont()->Height(), -20);
    // The grid is a fixture member and outlives this local form, so it is taken off the form
    // before the form is destroyed.
    grid->SetParent(nullptr);
}

TEST_F(GridPaintTest, EditButtonSizeFollowsTheRowHeight) {
    Open(1);
    grid->UpdateEditButtonSize();
    const int w = GetSystemMetrics(SM_CXVSCROLL);
    // The button is as wide as a system vertical scroll bar.
    EXPECT_EQ(grid->EditButtonWidth(), w);
    EXPECT_EQ(grid->EditButtonHeight(), grid->DefaultRowHeight()) << "17 is not above 1.5 x 17";
    grid->SetRowHeight(40);
    // With the row raised to 40, the height comes from DefaultEditButtonHeight for that width.
    // TheBandBelowTheButtonsStaysInANarrowCell relies on it being less than the row.
    EXPECT_EQ(grid->EditButtonHeight(), DefaultEditButtonHeight(w, false));
}

// ---- Text and colours --------------------------------------------------------------------------------

TEST(GridPaintText, ShortenTextToWidthDropsTwoLettersFirst) {
    guitest::EnsureApp();
    TBitmap b(10, 10);  // real glyphs: the dots are narrower than letters
    TCanvas* c = b.Canvas();
    c->Font()->SetName("Arial");
    c->Font()->SetHeight(-15);
    const AnsiString text = "WWWWWW";
    // This precondition is what makes the second case meaningful: five letters plus the dots would
    // fit where six letters do not, yet the expected result keeps only four.
    ASSERT_LT(c->TextWidth("WWWWW..."), c->TextWidth(text));
    struct Case {
        int width;
        const char* expected;
    };
    // Traced: the exact width keeps the text whole. One pixel less drops two letters at once,
    // giving "WWWW...". Below that, one letter goes per step. When even "W..." is too wide, or the
    // width is 0, only the dots remain.
    const Case cases[] = {
        {c->TextWidth(text), "WWWWWW"},
        {c->TextWidth(text) - 1, "WWWW..."},  // five letters would fit: the first form drops two
        {c->TextWidth("WWWW...") - 1, "WWW..."},
        {c->TextWidth("W...") - 1, "..."},
        {0, "..."},
    };
    for (const Case& k : cases) EXPECT_EQ(ShortenTextToWidth(text, c, k.width).str(), k.expected) << k.width;
}

TEST(GridPaintText, ShortenTextToWidthCutsBetweenCyrillicLetters) {
    // A Cyrillic letter is two bytes: the forms drop letters, not bytes, and never leave half of one.
    guitest::EnsureApp();
    TBitmap b(10, 10);  // real glyphs: the dots are narrower than letters
    TCanvas* c = b.Canvas();
    c->Font()->SetName("Arial");
    c->Font()->SetHeight(-15);
    // Each letter here is two bytes in UTF-8, so cutting by bytes would land inside a letter.
    const AnsiString text = "ЖЖЖЖЖЖ";
    ASSERT_LT(c->TextWidth("ЖЖЖЖЖ..."), c->TextWidth(text));
    std::string longText;  // a stored comment of thousands of letters in a narrow cell
    for (int i = 0; i < 5000; ++i) longText += "Ж";
    struct Case {
        AnsiString text;
        int width;
        const char* expected;
    };
    const Case cases[] = {
        {text, c->TextWidth(text), "ЖЖЖЖЖЖ"},
        {text, c->TextWidth(text) - 1, "ЖЖЖЖ..."},  // five letters would fit: the first form drops two
        {text, c->TextWidth("ЖЖЖЖ...") - 1, "ЖЖЖ..."},
        {text, c->TextWidth("Ж...") - 1, "..."},
        {text, -5, "..."},
        {"", -5, ""},
        {AnsiString(longText), c->TextWidth("ЖЖЖЖЖЖЖ..."), "ЖЖЖЖЖЖЖ..."},
    };
    for (const Case& k : cases) {
        const AnsiString shown = ShortenTextToWidth(k.text, c, k.width);
        // Every result must still be whole UTF-8, whatever the width.
        EXPECT_TRUE(IsValidUtf8(shown.str())) << k.width;
        EXPECT_EQ(shown.str(), k.expected) << k.width;
    }
}

TEST(GridPaintText, LightenAndBrightenColours) {
    guitest::EnsureApp();
    TDBGridGxStyle style;
    // The expected results: white toward black gives 186, or 202 with the flag set, and white
    // toward mid grey gives 212.
    EXPECT_EQ(style.LightenColor(clWhite, clBlack, false), RGB(186, 186, 186));
    EXPECT_EQ(style.LightenColor(clWhite, clBlack, true), RGB(202, 202, 202));
    EXPECT_EQ(style.LightenColor(clWhite, RGB(128, 128, 128), false), RGB(212, 212, 212));
    // The expected values fit each channel raised by an eighth of itself: 200 → 225, 16 → 18, 0
    // stays 0. For 250 the result would be above 255, so it is held at 255.
    EXPECT_EQ(BrightenColor(RGB(200, 200, 200), 8), RGB(225, 225, 225));
    EXPECT_EQ(BrightenColor(RGB(250, 16, 0), 8), RGB(255, 18, 0)) << "clamped, and truncated";
}

TEST(GridPaintText, SingleLineBottomLayoutSitsOnTheCellBottom) {
    TRecordingCanvas c;  // 13-pixel text
    // The arguments are the rectangle, opaque, DX 2, DY 2, the text, the alignment, the layout,
    // multi-line off, shortening off, both margins 0, and a final flag off.
    WriteTextGx(&c, TRect(10, 100, 90, 140), true, 2, 2, "abc", taLeftJustify, tlBottom, false, false, 0, 0, false);
    const auto ops = c.Log().OfKind(TCanvasOpKind::TextRect);
    ASSERT_EQ(ops.size(), 1u);
    // Left justify gives x = 10 + DX = 12. Bottom layout gives y = 140 − 13 = 127, the cell's
    // bottom less one text height.
    EXPECT_EQ(ops[0].Points[0], TPoint(12, 140 - 13)) << "bottom - height - DY, then DY down again";
    c.Log().Clear();
    WriteTextGx(&c, TRect(10, 100, 90, 140), true, 2, 2, "abc", taRightJustify, tlCenter, false, false, 0, 0, false);
    // Right justify with the 21-pixel "abc" gives x = 90 − 21 − 3 = 66. The centred y is (100 +
    // 140 − 13) / 2 = 113, with DY taken off and added back.
    EXPECT_EQ(c.Log().OfKind(TCanvasOpKind::TextRect)[0].Points[0], TPoint(90 - 21 - 3, (240 - 13) / 2 - 2 + 2));
    c.Log().Clear();
    // Shortening is on and the rectangle is 40 wide. At seven pixels a letter, "ab..." is 35
    // pixels and fits within 40 − 2 = 38, while "abc..." at 42 does not.
    WriteTextGx(&c, TRect(10, 100, 50, 140), true, 2, 2, "abcdefgh", taLeftJustify, tlTop, false, true, 0, 0, false);
    EXPECT_EQ(c.Log().OfKind(TCanvasOpKind::TextRect)[0].Text.str(), "ab...") << "shortened to 40 - 2";
}

TEST(GridPaintText, MultiLineTextKeepsItsMarginsAndLayout) {
    TRecordingCanvas c;
    // Multi-line, transparent, DX 2, DY 1, centred both ways, with margins of 5 on the left and -3
    // on the right.
    WriteTextGx(&c, TRect(0, 0, 100, 60), false, 2, 1, "one two", taCenter, tlCenter, true, false, 5, -3, false);
    std::vector<TCanvasOp> drawn;
    for (const TCanvasOp& op : c.Log().OfKind(TCanvasOpKind::DrawText))
        if (!(op.Values[0] & DT_CALCRECT)) drawn.push_back(op);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].Values[0] & DT_WORDBREAK);
    EXPECT_TRUE(drawn[0].Values[0] & DT_CENTER);
    // The margins travel with the DrawText call in Values[1] and Values[2].
    EXPECT_EQ(drawn[0].Values[1], 5);
    EXPECT_EQ(drawn[0].Values[2], -3);
    // Traced: left 0 + 2, right 100 − 2, top 1 + 29 − 6 = 24 to centre the 13-pixel line, and
    // bottom 60.
    EXPECT_EQ(drawn[0].Rect, TRect(2, 1 + 58 / 2 - 13 / 2, 98, 60)) << "centred, one pixel lower with DX";
    // The second argument, false, asks for no opaque background, so no fill is made.
    EXPECT_TRUE(c.Log().OfKind(TCanvasOpKind::FillRect).empty()) << "no fill asked for";
}

TEST(GridPaintText, TheStartUpPicturesAreRegistered) {
    guitest::EnsureApp();
    gridtest::TestGrid grid(nullptr);  // starts the unit
    ASSERT_NE(DBGridGxIndicators, nullptr);
    // There are seven indicator pictures of 6 by 11 and two sort markers 10 wide. The sort digits
    // use a font of height -8, the height SortDigitsOnlyWithTwoMarkedColumns counts on.
    EXPECT_EQ(DBGridGxIndicators->Count(), 7);
    EXPECT_EQ(DBGridGxIndicators->Width(), 6);
    EXPECT_EQ(DBGridGxIndicators->Height(), 11);
    ASSERT_NE(DBGridGxSortMarkerImages, nullptr);
    EXPECT_EQ(DBGridGxSortMarkerImages->Count(), 2);
    EXPECT_EQ(DBGridGxSortMarkerImages->Width(), 10);
    EXPECT_EQ(SortMarkerFont->Height(), -8);
    TBitmap search;
    // Picture 6 is the incremental-search one: a white triangle on the search colour. Picture 0
    // has black at the same point.
    DBGridGxIndicators->GetBitmap(6, &search);
    EXPECT_EQ(search.Canvas()->Pixels(0, 0), ColorToRGB(DBGridGxInplaceSearchColor)) << "drawn on the search colour";
    EXPECT_EQ(search.Canvas()->Pixels(1, 5), clWhite) << "the white triangle";
    TBitmap arrow;
    DBGridGxIndicators->GetBitmap(0, &arrow);
    EXPECT_EQ(arrow.Canvas()->Pixels(1, 5), clBlack);
}

// ---- Bands -------------------------------------------------------------------------------------------

// Indicator pictures each in a colour of its own, so a probe tells which one was drawn.
class ColouredIndicators {
public:
    // The saved global is put back by the destructor, so the swap lasts only as long as this
    // object. The list is a member, so it lives exactly as long as the swap.
    ColouredIndicators() : saved_(DBGridGxIndicators), list_(nullptr, 6, 11) {
        for (int i = 0; i < 7; ++i) {
            TBitmap b(6, 11);
            b.Canvas()->Brush()->SetColor(Colour(i));
            b.Canvas()->FillRect(TRect(0, 0, 6, 11));
            // None of the seven fill colours is fuchsia, the mask colour, so each picture paints
            // solid over its whole area.
            list_.AddMasked(&b, clFuchsia);
        }
        DBGridGxIndicators = &list_;
    }
    ~ColouredIndicators() { DBGridGxIndicators = saved_; }
    // Red rises by 30 and green falls by 20 per index, giving each of the seven pictures, index 0
    // to 6, a colour of its own.
    static TColor Colour(int i) { return RGB(10 + 30 * i, 200 - 20 * i, 90); }

private:
    TCustomImageList* saved_;
    TImageList list_;
};

TEST_F(GridPaintTest, IndicatorPicturesFollowTheDatasetState) {
    ColouredIndicators pictures;
    Open(4);
    auto probe = [&](int row) {
        const TRect r = grid->CellRect(0, row);
        // The picture stands at the right edge of the cell inside its edge, centred vertically.
        const int x = r.Right - 1 - 6 - 1, y = (r.Top + 1 + r.Bottom - 1 - 11) / 2;
        return At(x + 3, y + 5);
    };
    auto image = [](int i) { return ColouredIndicators::Colour(i); };
    PaintNow();
    // The expected pictures are 0 while browsing, 1 while editing, 2 while inserting, 5 on a
    // current selected row and 6 during the search.
    EXPECT_EQ(probe(1), image(0)) << "the current record in browse state";
    EXPECT_EQ(probe(2), ColorToRGB(clBtnFace)) << "another record shows none";
    EXPECT_EQ(grid->IndicatorRow(), 1);

    cds.Next();
    cds.Edit();
    PaintNow();
    EXPECT_EQ(probe(2), image(1)) << "editing";
    cds.Cancel();
    cds.Insert();
    PaintNow();
    // The inserted record's buffer position is ActiveRecord, and adding 1 skips the title row.
    EXPECT_EQ(probe(grid->DataLink()->ActiveRecord() + 1), image(2)) << "inserting";
    cds.Cancel();

    cds.First();
    grid->SetOptions(grid->Options() | dgMultiSelect);
    // These are the records with IDs 1 and 3, painted in rows 1 and 3 with the dataset back on its
    // first record.
    grid->selectedIds = {1, 3};
    PaintNow();
    EXPECT_EQ(probe(1), image(5)) << "the current record of a selected row";
    const TRect third = grid->CellRect(0, 3);
    // A selected row's indicator cell is filled dark, and unless the row is current it carries no
    // picture on top.
    EXPECT_EQ(At(third.Left + 3, third.Top + 3), RGB(64, 64, 64)) << "a selected row is dark";
    EXPECT_EQ(probe(3), RGB(64, 64, 64)) << "and shows no picture while not current";

    grid->selectedIds.clear();
    grid->StartInplaceSearch("", -1, inpsFromFirstGx);
    PaintNow();
    EXPECT_EQ(probe(1), image(6)) << "during the incremental search";
    grid->StopInplaceSearch();
}

TEST_F(GridPaintTest, TheIncrementalSearchShowsWhatWasTyped) {
    Open(4);
    grid->SetOptions(grid->Options() | dgAlwaysShowSelection);
    grid->SetSelectedIndex(2);  // Amount: 1,5 3 4,5 6, right-aligned
    // Searching "4" from the first record stops on ID 3, whose Amount "4,5" starts with it. Cell
    // (3, 3) is that record's Amount.
    grid->StartInplaceSearch("4", -1, inpsFromFirstGx);
    ASSERT_EQ(cds.FieldByName("ID")->AsInteger(), 3);
    ASSERT_EQ(grid->InplaceSearchText(), "4");
    const TRect cell = grid->CellRect(3, 3);
    // The ID column shows a "4" too: only what lands in the searched cell counts.
    auto typedInCell = [&] {
        std::vector<TCanvasOp> r;
        for (const TCanvasOp& op : TextOps("4"))
            if (cell.Contains(op.Rect.TopLeft())) r.push_back(op);
        return r;
    };
    // Only the active control of its form shows what was typed: a grid on no form does not.
    ASSERT_TRUE(grid->InplaceSearching());
    PaintNow();
    EXPECT_TRUE(typedInCell().empty()) << "a grid on no form";
    grid->StopInplaceSearch();
    TForm form(nullptr);
    form.SetBounds(0, 0, 500, 300);
    grid->SetParent(&form);
    // Unparent is declared after the form, so it is destroyed first: the grid leaves the form
    // before the form goes, even when an ASSERT ends the test early.
    struct Unparent {
        TControl* control;
        ~Unparent() { control->SetParent(nullptr); }
    } unparent{grid.get()};
    guitest::ShowForm(&form);
    form.SetActiveControl(grid.get());
    cds.First();
    // The search is started again once the grid is the active control, and it must again reach ID
    // 3 from the first record.
    grid->StartInplaceSearch("4", -1, inpsFromFirstGx);
    ASSERT_EQ(cds.FieldByName("ID")->AsInteger(), 3);
    PaintNow();
    std::vector<TCanvasOp> typed = typedInCell();
    ASSERT_EQ(typed.size(), 1u) << metrics->recorder.Dump().c_str();
    EXPECT_EQ(typed[0].Kind, TCanvasOpKind::DrawText);
    ASSERT_GE(typed[0].Values.size(), 3u);
    // Values[2], the right margin, is 14: the two seven-pixel glyphs of ",5" that follow the typed
    // prefix.
    EXPECT_EQ(typed[0].Values[2], 2 * 7) << "the rest of the text, \",5\", stays right of the prefix";
    int searchPixels = 0;
    // Counting search-colour pixels anywhere in the cell shows that the prefix background was
    // painted, without depending on its exact rectangle.
    for (int x = cell.Left; x < cell.Right; ++x)
        for (int y = cell.Top; y < cell.Bottom; ++y)
            if (At(x, y) == ColorToRGB(DBGridGxInplaceSearchColor)) ++searchPixels;
    EXPECT_GT(searchPixels, 0) << "the prefix stands on the search colour";

    TEdit other(&form);
    other.SetParent(&form);
    // The search is still running, but the grid is no longer the form's active control, so nothing
    // typed is shown.
    form.SetActiveControl(&other);
    ASSERT_TRUE(grid->InplaceSearching());
    PaintNow();
    EXPECT_TRUE(typedInCell().empty()) << "another control is the form's active one";
    form.SetActiveControl(grid.get());
    // The edit is taken off the form again so the later paints do not involve it.
    other.SetParent(nullptr);

    grid->StopInplaceSearch();
    PaintNow();
    EXPECT_TRUE(typedInCell().empty()) << "a finished search shows nothing";
}

TEST_F(GridPaintTest, OddAndEvenRowsWithTheFirstRecordOdd) {
    Open(4);
    // With the first record painted as odd, rows 1 and 3 take the odd colour and rows 2 and 4 the
    // even one.
    grid->SetOddRowColor(RGB(250, 240, 200));
    grid->SetEvenRowColor(RGB(200, 240, 250));
    // Item 2 is the Amount column, in grid column 3. Its own colour beats both row colours.
    TColumnGx* own = grid->Columns()->Items(2);
    own->SetColor(RGB(230, 230, 230));
    PaintNow();
    for (int row = 1; row <= 4; ++row) {
        const TRect name = grid->CellRect(2, row), amount = grid->CellRect(3, row);
        // Name is left-aligned, so it is sampled near the right edge, away from its text. Amount
        // is right-aligned, so it is sampled near the left.
        EXPECT_EQ(At(name.Right - 2, name.Top + 1), row % 2 ? RGB(250, 240, 200) : RGB(200, 240, 250)) << row;
        EXPECT_EQ(At(amount.Left + 2, amount.Top + 1), RGB(230, 230, 230)) << "a column's own colour stays";
    }
}

TEST_F(GridPaintTest, AnEmptyCellRectangleDrawsNothing) {
    Open(1);
    metrics->recorder.Clear();
    // One rectangle has zero width and the other has its right edge left of its left edge. Neither
    // may produce any canvas call, whether the cell is a data cell or a fixed one.
    grid->DrawCell(1, 1, TRect(20, 20, 20, 40), 0);
    grid->DrawCell(0, 0, TRect(30, 0, 10, 17), gdFixed);
    EXPECT_EQ(metrics->recorder.Count(), 0) << metrics->recorder.Dump().c_str();
}


TEST_F(GridPaintTest, SortDigitsOnlyWithTwoMarkedColumns) {
    Open(2);
    // Multi-sort marking makes the title show each column's sort order as a digit, but only once
    // two columns are marked.
    grid->SetOptionsGx(grid->OptionsGx() | dghMultiSortMarking);
    grid->Columns()->Items(1)->Title()->SetSortMarker(smDownGx);
    PaintNow();
    auto digits = [&](const char* text) {
        // Digits are told from other "1"s and "2"s by the sort font's -8 height.
        int n = 0;
        for (const TCanvasOp& op : Ops(TCanvasOpKind::TextOut))
            if (op.Text == text && op.FontHeight == -8) ++n;
        return n;
    };
    auto markers = [&] {
        int n = 0;
        // A 10 by 9 Draw or CopyRect is taken as a sort-marker picture being placed.
        for (const TCanvasOp& op : metrics->recorder.Ops)
            if ((op.Kind == TCanvasOpKind::Draw || op.Kind == TCanvasOpKind::CopyRect) && op.Rect.Width() == 10 &&
                op.Rect.Height() == 9)
                ++n;
        return n;
    };
    EXPECT_EQ(digits("1"), 0) << "one marked column shows no digit";
    EXPECT_EQ(markers(), 1) << metrics->recorder.Dump().c_str();

    grid->Columns()->Items(2)->Title()->SetSortMarker(smUpGx);
    ASSERT_EQ(grid->Columns()->Items(2)->Title()->SortIndex(), 2);
    PaintNow();
    EXPECT_EQ(digits("1"), 1);
    EXPECT_EQ(digits("2"), 1);
    EXPECT_EQ(markers(), 2);
    // The digit stands right of the marker at the cell's right edge.
    const TRect title = grid->CellRect(3, 0);
    for (const TCanvasOp& op : Ops(TCanvasOpKind::TextOut))
        if (op.Text == "2") { EXPECT_EQ(op.Points[0].x, title.Right - 7 - 2); }

    // A title too narrow for the marker drops it, then the digits.
    grid->Columns()->Items(2)->SetWidth(12);
    PaintNow();
    EXPECT_EQ(digits("2"), 1) << "10 - 16 < 0: the image goes first";
    EXPECT_EQ(markers(), 1);
    grid->Columns()->Items(2)->SetWidth(8);
    PaintNow();
    EXPECT_EQ(digits("2"), 0) << "6 - 16 + 14 - 7 < 0: then the digits";
    EXPECT_EQ(markers(), 1);
}

TEST_F(GridPaintTest, APressedTitleMovesItsText) {
    Open(2);
    auto caption = [&] {
        std::vector<TCanvasOp> ops = TextOps("Name");
        return ops.empty() ? TCanvasOp() : ops.front();
    };
    PaintNow();
    const TCanvasOp up = caption();
    const TRect title = grid->CellRect(2, 0);
    // BeginTitleTracking with the pointer inside the title presses the title button; the paint
    // then shifts the caption.
    grid->BeginTitleTracking(2);
    grid->TrackButton(title.Left + 5, title.Top + 5);
    ASSERT_TRUE(grid->TitleButtonDown());
    PaintNow();
    const TCanvasOp down = caption();
    ASSERT_EQ(up.Kind, TCanvasOpKind::TextRect);
    EXPECT_EQ(down.Points[0].x, up.Points[0].x + 1) << "single line: one pixel right";
    EXPECT_EQ(down.Points[0].y, up.Points[0].y + 1) << "and one down";

    // Tracking the pointer off the title raises the button while tracking goes on, so moving back
    // inside presses it again.
    grid->TrackButton(title.Left + 5, title.Bottom + 30);
    EXPECT_FALSE(grid->TitleButtonDown()) << "off the title the button comes up";
    grid->SetTitleLines(2);
    PaintNow();
    const TCanvasOp multiUp = caption();
    grid->TrackButton(title.Left + 5, title.Top + 5);
    PaintNow();
    const TCanvasOp multiDown = caption();
    ASSERT_EQ(multiDown.Kind, TCanvasOpKind::DrawText);
    // Two pixels right through the margins; the text rectangle's top two pixels lower, so the
    // centred text one pixel lower.
    EXPECT_EQ(multiUp.Values[1], 0);
    EXPECT_EQ(multiDown.Values[1], 2) << "multi-line: two pixels";
    EXPECT_EQ(multiDown.Values[2], -2);
    EXPECT_EQ(multiDown.Rect.Top, multiUp.Rect.Top + 1);
    EXPECT_EQ(multiDown.Rect.Bottom, multiUp.Rect.Bottom);
    // StopTracking clears both the pressed column, back to -1, and the pressed state.
    grid->StopTracking();
    EXPECT_EQ(grid->PressedTitleCol(), -1);
    EXPECT_FALSE(grid->TitleButtonDown());
}

TEST_F(GridPaintTest, GroupCaptionSlicesStayAlignedWhenScrolled) {
    datatest::FillRows(cds, 2);
    for (const char* name : {"ID", "Name", "Amount"}) {
        TColumnGx* c = grid->Columns()->Add();
        c->SetFieldName(name);
        // The part before "|" is a caption shared by all three columns, drawn over them when
        // multi-titles are on.
        c->Title()->SetCaption(AnsiString("Group|") + name);
        c->SetWidth(90);
    }
    grid->SetDataSource(&source);
    grid->SetUseMultiTitle(true);
    // At 200 pixels wide the three 90-pixel columns do not fit, so the group caption is drawn in
    // several slices.
    grid->SetWidth(200);
    auto layouts = [&] {
        std::set<std::pair<int, int>> spans;
        // A slice's layout span is its rectangle narrowed by the margins in Values[1] and
        // Values[2]. Equal spans mean every slice places the caption as one piece.
        for (const TCanvasOp& op : TextOps("Group")) spans.insert({op.Rect.Left + op.Values[1], op.Rect.Right - op.Values[2]});
        return spans;
    };
    PaintNow();
    const auto before = layouts();
    ASSERT_EQ(before.size(), 1u) << "every slice lays the caption out over the same span";
    const int groupLeft = grid->CellRect(1, 0).Left;
    EXPECT_EQ(before.begin()->first, groupLeft + 2);
    // 3 × 90 for the columns plus the two 1-pixel lines between them gives the group's width; the
    // span starts 2 in and ends 2 short.
    EXPECT_EQ(before.begin()->second, groupLeft + 3 * 90 + 2 - 2) << "three columns and their two lines, less 2";
    EXPECT_GE(TextOps("Group").size(), 2u);

    grid->SetLeftCol(2);
    PaintNow();
    const auto after = layouts();
    ASSERT_EQ(after.size(), 1u);
    // Scrolling one column left moves the span by that column's 90 pixels plus its line.
    EXPECT_EQ(after.begin()->first, before.begin()->first - 91) << "the caption moves with its group";
    EXPECT_EQ(after.begin()->second, before.begin()->second - 91);
}

TEST_F(GridPaintTest, HiddenDuplicatesJoinTheCellAbove) {
    datatest::FillRows(cds, 3);
    // IDs 2 and 3 get the same name, so row 3 repeats row 2 and row 2 differs from row 1.
    for (int id : {2, 3}) {
        cds.Locate("ID", id, {});
        cds.Edit();
        cds.FieldByName("Name")->SetAsString("Same");
        cds.Post();
    }
    cds.First();
    grid->SetDataSource(&source);
    grid->Columns()->Items(1)->SetHideDuplicates(true);
    PaintNow();
    EXPECT_EQ(TextOps("Same").size(), 1u) << "the second of two equal texts is empty" << metrics->recorder.Dump().c_str();
    const TRect third = grid->CellRect(2, 3);
    bool joint = false;
    // A joint is a LineTo across the full width of row 3 on the line just above it, painting over
    // the row line.
    for (const TCanvasOp& op : Ops(TCanvasOpKind::LineTo))
        if (op.Points.size() == 2 && op.Points[0] == TPoint(third.Left, third.Top - 1) &&
            op.Points[1] == TPoint(third.Right, third.Top - 1))
            joint = true;
    EXPECT_TRUE(joint) << metrics->recorder.Dump().c_str();
    EXPECT_EQ(At(third.Left + 5, third.Top - 1), ColorToRGB(clWindow)) << "no row line between them";
    const TRect second = grid->CellRect(2, 2);
    // Row 2 follows a different name, so its grid line above stays.
    EXPECT_EQ(At(second.Left + 5, second.Top - 1), ColorToRGB(clSilver)) << "the line above a shown text stays";

    // The first buffered record has nothing before it: it shows its text.
    grid->SetHeight(grid->Height() - grid->ClientHeight() + grid->RowHeights(0) + 1 + 2 * (grid->DefaultRowHeight() + 1));
    grid->LayoutChanged();
    ASSERT_EQ(grid->DataLink()->RecordCount(), 2);
    cds.Last();
    ASSERT_EQ(grid->DataLink()->ActiveRecord(), 1);
    PaintNow();
    EXPECT_EQ(TextOps("Same").size(), 1u);
    // ID 2 is now the first buffered record and has no record before it, so its "Same" is drawn;
    // ID 3 still hides its copy.
    EXPECT_FALSE(TextOps("Same").empty() || TextOps("Same")[0].Rect.Top > grid->CellRect(2, 1).Top + 2)
        << "on the first row";
}

TEST_F(GridPaintTest, CheckBoxesCentredAndCutToTheCell) {
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.FieldDefs()->Add("Flag", ftBoolean);
    cds.CreateDataSet();
    // Its own two-field dataset puts Flag in column item 1, grid column 2, with one true and one
    // false record.
    cds.AppendRecord({Variant(1), Variant(true)});
    cds.AppendRecord({Variant(2), Variant(false)});
    cds.First();
    grid->SetDataSource(&source);
    TColumnGx* flag = grid->Columns()->Items(1);
    flag->SetCheckboxes(true);
    flag->SetWidth(60);
    ASSERT_GT(DefaultCheckBoxWidth, 0);
    auto boxes = [&] {
        std::vector<TRect> r;
        for (const TCanvasOp& op : Ops(TCanvasOpKind::CopyRect))
            if (op.Rect.Left >= grid->CellRect(2, 1).Left) r.push_back(op.Rect);
        return r;
    };
    PaintNow();
    std::vector<TRect> drawn = boxes();
    ASSERT_EQ(drawn.size(), 2u) << metrics->recorder.Dump().c_str();
    const TRect cell = grid->CellRect(2, 1);
    const int side = std::min(DefaultCheckBoxWidth, DefaultCheckBoxHeight);
    EXPECT_EQ(drawn[0].Width(), side);
    // The box's side is the smaller of the default width and height. It is centred in the cell,
    // then moved right by half of whatever the width exceeds that side.
    EXPECT_EQ(drawn[0].Left, cell.Left + cell.Width() / 2 - DefaultCheckBoxWidth / 2 +
                                 (DefaultCheckBoxWidth - side) / 2);

    // A row five pixels lower than the box: the box is cut to the row instead of running into the
    // next one.
    grid->SetRowHeight(DefaultCheckBoxHeight - 5);  // a row lower than the box
    PaintNow();
    drawn = boxes();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].Height(), grid->CellRect(2, 1).Height()) << "the box takes the cell's full height";
}

// A column narrower than its always-shown button in rows taller than the button: the band below the
// button stays in the cell, and the column at its left keeps its own colour down to its bottom.
TEST_F(GridPaintTest, TheBandBelowTheButtonsStaysInANarrowCell) {
    Open(2);
    grid->SetRowHeight(40);
    grid->UpdateEditButtonSize();
    // The precondition is a button lower than the row, so there is a band below the button to
    // test.
    ASSERT_LT(grid->EditButtonHeight(), grid->DefaultRowHeight());
    TColumnGx* id = grid->Columns()->Items(0);
    TColumnGx* name = grid->Columns()->Items(1);
    id->SetColor(clYellow);
    name->SetColor(clAqua);
    name->SetAlwaysShowEditButton(true);
    name->SetButtonStyle(cbsEllipsis);
    // Both paths are run: 3-D data cells on a flat grid, and plain cells on a normal one, each at
    // 8 pixels (narrower than the button) and at 60.
    for (const bool flat : {false, true})
        for (const int width : {8, 60}) {
            SCOPED_TRACE(std::string(flat ? "flat, 3-D data cells, " : "") + std::to_string(width));
            grid->SetFlat(flat);
            grid->SetOptionsGx(flat ? grid->OptionsGx() | dghData3D : grid->OptionsGx() & ~dghData3D);
            name->SetWidth(width);
            PaintNow();
            const TRect cell = grid->CellRect(2, 1);
            ASSERT_EQ(cell.Width(), width);
            // Three pixels left of the Name cell and three above the bottom is the ID column,
            // which must keep its yellow to the bottom.
            EXPECT_EQ(At(cell.Left - 3, cell.Bottom - 3), ColorToRGB(clYellow)) << "the column at the left";
            EXPECT_EQ(At(cell.Right - 3, cell.Bottom - 3), ColorToRGB(clAqua)) << "the band below the button";
            // Any fill in Name's colour must start inside the Name cell, so none spills into the
            // ID column.
            for (const TCanvasOp& op : Ops(TCanvasOpKind::FillRect))
                if (op.BrushColor == clAqua) {
                    EXPECT_GE(op.Rect.Left, cell.Left) << "a fill of the cell's colour";
                }
        }
}

TEST_F(GridPaintTest, TheFilterRowIsBrightenedWithBlueText) {
    // The filter row is switched on before Open, so the very first layout already has the subtitle
    // row.
    grid->filterRow = true;
    Open(2);
    grid->SetFixedColor(RGB(200, 200, 200));
    PaintNow();
    ASSERT_EQ(grid->TopDataOffset(), 2);
    const TRect cell = grid->CellRect(2, 1);
    // 200 raised by an eighth gives 225, the same step BrightenColor(…, 8) shows in
    // LightenAndBrightenColours.
    EXPECT_EQ(At(cell.Right - 3, cell.Top + 2), RGB(225, 225, 225));
    const auto text = TextOps("> 5");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0].FontColor, clBlue);
    EXPECT_EQ(text[0].BrushColor, RGB(225, 225, 225));
}

TEST_F(GridPaintTest, TheRequiredMarkOnAnEditedEmptyRequiredField) {
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.FieldDefs()->Add("Name", ftString, 20, true);
    cds.CreateDataSet();
    // The mark is drawn only when the column asks for it and the field is required.
    cds.FieldByName("Name")->SetRequired(true);
    cds.AppendRecord({Variant(1), Variant("a")});
    cds.First();
    grid->SetDataSource(&source);
    TColumnGx* name = grid->Columns()->Items(1);
    name->SetHighlightRequired(true);
    auto marks = [&] {
        int n = 0;
        for (const TCanvasOp& op : Ops(TCanvasOpKind::LineTo))
            if (op.PenStyle == psDot && op.PenColor == clRed) ++n;
        return n;
    };
    PaintNow();
    EXPECT_EQ(marks(), 0) << "browsing";
    cds.Edit();
    cds.FieldByName("Name")->Clear();
    PaintNow();
    EXPECT_EQ(marks(), 1);
    const TRect cell = grid->CellRect(2, 1);
    for (const TCanvasOp& op : Ops(TCanvasOpKind::LineTo))
        if (op.PenStyle == psDot) { EXPECT_EQ(op.Points[1], TPoint(cell.Right - 3, cell.Bottom - 1)); }
    // The column's handler can veto the mark through its last argument.
    name->OnCheckDrawRequiredState = [](TObject*, const AnsiString&, bool& draw) { draw = false; };
    PaintNow();
    EXPECT_EQ(marks(), 0) << "the column's handler says no";
    name->OnCheckDrawRequiredState = {};
    name->SetHighlightRequired(false);
    PaintNow();
    EXPECT_EQ(marks(), 0);

    // A column narrower than its always-shown button has no room for the mark: none runs out of the
    // cell into the one at its left.
    name->SetHighlightRequired(true);
    name->SetAlwaysShowEditButton(true);
    name->SetButtonStyle(cbsEllipsis);
    name->SetWidth(8);
    PaintNow();
    const TRect narrow = grid->CellRect(2, 1);
    ASSERT_EQ(narrow.Width(), 8);
    // Every point of any mark must stay within the narrow cell's left and right edges.
    for (const TCanvasOp& op : Ops(TCanvasOpKind::LineTo))
        if (op.PenStyle == psDot && op.PenColor == clRed)
            for (const TPoint& p : op.Points) {
                EXPECT_GE(p.x, narrow.Left);
                EXPECT_LE(p.x, narrow.Right);
            }
    // Cancel ends the edit, so the dataset is in browse state again when the fixture closes it.
    cds.Cancel();
}

// The mark is for the record being edited alone: another row whose required field is empty keeps no
// mark while the current one is edited. Each row is painted with its record made readable in turn,
// and that row counted as the current one.
TEST_F(GridPaintTest, TheRequiredMarkStaysOnTheEditedRow) {
    cds.FieldDefs()->Add("ID", ftInteger);
    cds.FieldDefs()->Add("Name", ftString, 20);
    cds.CreateDataSet();
    cds.AppendRecord({Variant(1), Variant("a")});
    cds.AppendRecord({Variant(2), Null()});
    // Required is set only after both rows are in, the second of them with a null Name.
    cds.FieldByName("Name")->SetRequired(true);
    cds.First();
    grid->SetDataSource(&source);
    grid->Columns()->Items(1)->SetHighlightRequired(true);
    auto marks = [&] {
        std::vector<TPoint> ends;
        for (const TCanvasOp& op : Ops(TCanvasOpKind::LineTo))
            if (op.PenStyle == psDot && op.PenColor == clRed) ends.push_back(op.Points[1]);
        return ends;
    };
    const TRect first = grid->CellRect(2, 1);
    struct Case {
        bool clear;
        std::vector<TPoint> expected;
    };
    // Case one: editing without clearing leaves no mark, although row 2's name is empty. Case two:
    // clearing the current name marks row 1's cell only.
    for (const Case& k : {Case{false, {}}, Case{true, {TPoint(first.Right - 3, first.Bottom - 1)}}}) {
        cds.Edit();
        if (k.clear) cds.FieldByName("Name")->Clear();
        PaintNow();
        EXPECT_EQ(marks(), k.expected) << "current record's name cleared: " << k.clear;
        cds.Cancel();
    }
}

TEST_F(GridPaintTest, TheFocusFrameAroundTheCurrentCell) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 500, 300);
    grid->SetParent(&form);
    Open(3);
    guitest::ShowForm(&form);
    grid->SetFocus();
    // The frame is painted only for a focused grid. Focus arrives through the message loop, so the
    // test waits for it.
    ASSERT_TRUE(guitest::WaitFor([&] { return grid->Focused(); }));
    form.SetActiveControl(grid.get());
    PaintNow();
    const TRect cell = grid->CellRect(grid->Col(), grid->Row());
    auto frames = Ops(TCanvasOpKind::DrawFocusRect);
    ASSERT_EQ(frames.size(), 1u) << metrics->recorder.Dump().c_str();
    EXPECT_EQ(frames[0].Rect, cell);
    // With whole-row selection there is still one frame, now starting at the first data column
    // instead of the current cell.
    grid->SetOptions(grid->Options() | dgRowSelect);
    PaintNow();
    frames = Ops(TCanvasOpKind::DrawFocusRect);
    ASSERT_EQ(frames.size(), 1u) << "row selection: one frame round the row";
    EXPECT_EQ(frames[0].Rect.Left, grid->CellRect(1, 1).Left);
    grid->SetParent(nullptr);
}

TEST_F(GridPaintTest, HighlightColoursOfAnUnfocusedGrid) {
    Open(3);
    grid->SetOptions(grid->Options() | dgAlwaysShowSelection);
    TDBGridGxStyle* style = grid->Style();
    ASSERT_NE(style, nullptr);
    // The grid is not focused, so the selection is inactive and the colours below are those of an
    // unfocused grid.
    ASSERT_FALSE(grid->IsSelectionActive());
    TFont font;
    // The current cell, drawn selected: the shadow colour with highlight text.
    TGridDrawState state = gdSelected;
    TColor color = clWindow;
    // True means the colour or font was changed for this cell.
    EXPECT_TRUE(grid->HighlightDataCellColor(0, 0, "", state, color, &font));
    EXPECT_EQ(color, clBtnShadow);
    EXPECT_EQ(font.Color(), clHighlightText);
    // Another selected cell: lightened toward the shadow on a true-colour screen ...
    grid->selectedIds = {2};
    // The picked record, ID 2, is made current in the dataset, since the grid's selection answer
    // looks only at the current record.
    cds.Next();
    state = 0;
    color = clWindow;
    EXPECT_TRUE(grid->HighlightDataCellColor(1, 1, "", state, color, &font));
    EXPECT_EQ(color, style->LightenColor(clWindow, clBtnShadow, false));
    // ... plain button face on a palette screen.
    style->SetScreenColorCount(256);
    color = clWindow;
    EXPECT_TRUE(grid->HighlightDataCellColor(1, 1, "", state, color, &font));
    EXPECT_EQ(color, clBtnFace);
    style->SetScreenColorCount(-1);
    // Not selected and not current: untouched.
    grid->selectedIds.clear();
    color = clWindow;
    // False with the colour left as it was: neither picked nor current.
    EXPECT_FALSE(grid->HighlightDataCellColor(1, 2, "", state, color, &font));
    EXPECT_EQ(color, clWindow);
    // Without a style the grid decides alone: a multi-selected title is dark.
    TDBGridGxStyle mine;
    grid->SetStyle(&mine);
    // Setting a style registers the grid with it for change notifications.
    EXPECT_TRUE(mine.GridInChangeNotification(grid.get()));
    TCellTypeGx title;
    title.VertType = vctTitleGx;
    color = clBtnFace;
    // The title is passed as multi-selected, which gives the dark fill with white text.
    EXPECT_TRUE(grid->HighlightNoDataCellColor(1, 0, 0, -1, title, gdFixed, true, color, &font));
    EXPECT_EQ(color, RGB(64, 64, 64));
    EXPECT_EQ(font.Color(), clWhite);
    // Setting nullptr both unregisters the grid from mine, which is about to go out of scope, and
    // falls back to the default style.
    grid->SetStyle(nullptr);
    EXPECT_EQ(grid->Style(), DBGridGxDefaultStyle()) << "no style: the default one again";
    EXPECT_FALSE(mine.GridInChangeNotification(grid.get()));
}

// A grid whose descendant answers the grid's own questions: how many title rows, whether the
// selection is active, which cells are multi-selected; and that paints once in the middle of its
// layout pass, as a repaint asked for there would.
class DescendantGrid : public PaintGrid {
    PLANTMON_CLASS(DescendantGrid, PaintGrid)
public:
    using PaintGrid::PaintGrid;
    int titleRows = -1;             // -1: as the grid counts them
    bool selectionActive = false;   // active although the grid has no focus
    int multiSelectedTitle = -1;    // a raw column whose title counts as multi-selected
    bool paintInLayout = false;
    int cellsPaintedInLayout = -1;  // cells the paint in the pass drew
    // Each layout-time paint resets this count, but PaintNow does not, so a paint after the pass
    // adds to it.
    int cellsPainted = 0;
    int GetTitleRows() const override { return titleRows >= 0 ? titleRows : PaintGrid::GetTitleRows(); }
    bool IsSelectionActive() const override { return selectionActive || PaintGrid::IsSelectionActive(); }
    bool CellIsMultiSelected(int aCol, int aRow, int dataCol, const TBookmark& bookmark) override {
        return (aRow == 0 && aCol == multiSelectedTitle) || PaintGrid::CellIsMultiSelected(aCol, aRow, dataCol, bookmark);
    }
    // The extra paint comes before the base recount, while the grid is between layouts.
    void UpdateRowCount() override {
        if (paintInLayout) {
            TBitmap midway;
            cellsPainted = 0;
            PaintOn(midway);
            cellsPaintedInLayout = cellsPainted;
        }
        PaintGrid::UpdateRowCount();
    }
    void DrawCell(int col, int row, TRect rect, TGridDrawState state) override {
        ++cellsPainted;
        PaintGrid::DrawCell(col, row, rect, state);
    }
};

TEST_F(GridPaintTest, ADescendantsAnswersDecideTheLayoutAndTheColours) {
    auto* g = new DescendantGrid(nullptr);
    // The fixture takes ownership of the descendant, and the bounds are set again because SetUp's
    // grid is gone.
    grid.reset(g);
    grid->SetBounds(0, 0, 420, 200);
    Open(3);
    grid->SetOptions(grid->Options() | dgAlwaysShowSelection);
    ASSERT_FALSE(grid->Focused());
    const int id = grid->IndicatorOffset(), name = id + 1;
    auto middle = [](const TRect& r) { return TPoint(r.Right - 3, r.Bottom - 3); };

    // Titles in two rows: the data start below the second.
    g->titleRows = 2;
    grid->LayoutChanged();
    EXPECT_EQ(grid->TopDataOffset(), 2);
    // Two title rows make two fixed rows, and row 1 counts as a title.
    EXPECT_EQ(grid->FixedRows(), 2);
    int dataCol = 0, dataRow = 0;
    EXPECT_EQ(grid->GetCellType(name, 1, dataCol, dataRow).VertType, vctTitleGx);
    PaintNow();
    EXPECT_FALSE(TextOps("Row 1").empty());
    // The first record's name lands in the third row, index 2, below both title rows.
    EXPECT_EQ(TextOps("Row 1")[0].Rect.Top, grid->CellRect(name, 2).Top) << "the first record in the third row";
    g->titleRows = -1;
    grid->LayoutChanged();
    ASSERT_EQ(grid->TopDataOffset(), 1);

    // The current cell of an unfocused grid, shaded; highlighted when the descendant counts its
    // selection active.
    const TPoint current = middle(grid->CellRect(grid->Col(), grid->Row()));
    PaintNow();
    // The current cell of an unfocused grid is shaded with the button shadow.
    EXPECT_EQ(At(current.x, current.y), ColorToRGB(clBtnShadow));
    g->selectionActive = true;
    PaintNow();
    // The same cell turns to the highlight colour once the descendant reports the selection
    // active.
    EXPECT_EQ(At(current.x, current.y), ColorToRGB(clHighlight));
    g->selectionActive = false;

    // A title the descendant counts as multi-selected is dark.
    const TPoint title = middle(grid->CellRect(name, 0));
    PaintNow();
    EXPECT_EQ(At(title.x, title.y), ColorToRGB(clBtnFace));
    g->multiSelectedTitle = name;
    PaintNow();
    // A title the descendant reports as multi-selected gets the same dark fill that
    // HighlightNoDataCellColor gave above.
    EXPECT_EQ(At(title.x, title.y), RGB(64, 64, 64));
}

TEST_F(GridPaintTest, NothingPaintsAGridHalfLaidOut) {
    auto* g = new DescendantGrid(nullptr);
    grid.reset(g);
    grid->SetBounds(0, 0, 420, 200);
    Open(3);
    g->paintInLayout = true;
    // Changing the row height runs the layout pass, and with it UpdateRowCount.
    grid->SetRowHeight(grid->RowHeight() + 4);
    // 0, not the -1 it starts with, shows that the paint inside the pass did run but drew no cell.
    EXPECT_EQ(g->cellsPaintedInLayout, 0) << "a paint inside the pass";
    g->paintInLayout = false;
    PaintNow();
    EXPECT_GT(g->cellsPainted, 0) << "a paint after it";
}

TEST_F(GridPaintTest, BufferedPaintingUnlessDebugDrawing) {
    class Buffered : public PaintGrid {
    public:
        using PaintGrid::PaintGrid;
        // The descendant always asks for a buffer, so only the debug flag decides whether painting
        // goes direct.
        bool NeedBufferedPaint() override { return true; }
    };
    // Without the recorder, the window paints with real pixels.
    metrics.reset();  // real pixels
    TForm form(nullptr);
    form.SetBounds(0, 0, 500, 300);
    // The form owns the grid, so at the end the grid is removed from the form before it is
    // deleted, to avoid a second delete.
    auto* g = new Buffered(&form);
    g->SetParent(&form);
    g->SetBorderStyle(bsNone);
    g->SetBounds(0, 0, 400, 200);
    datatest::FillRows(cds, 3);
    g->SetDataSource(&source);
    DBGridGxDebugDraw = true;
    guitest::ShowForm(&form);
    g->Invalidate();
    guitest::Pump();
    EXPECT_FALSE(g->BufferedPaint()) << "debug drawing keeps painting direct";
    const QImage direct = guitest::Grab(g);
    DBGridGxDebugDraw = false;
    // A new colour ensures the second grab shows a fresh picture, one that could only have come
    // through the buffer.
    g->SetColor(clAqua);  // the new picture must come through the buffer
    g->Invalidate();
    guitest::Pump();
    EXPECT_TRUE(g->BufferedPaint());
    const QImage buffered = guitest::Grab(g);
    const TRect cell = g->CellRect(2, 1), title = g->CellRect(2, 0);
    // Grid lines below a cell and a title and the title's inside must come out the same painted
    // directly or through the buffer.
    for (TPoint p : {TPoint(cell.Left + 40, cell.Bottom), TPoint(title.Left + 3, title.Bottom),
                     TPoint(title.Left + 3, title.Top + 3)})
        EXPECT_EQ(guitest::PixelOf(buffered, p.x, p.y), guitest::PixelOf(direct, p.x, p.y)) << p.x << "," << p.y;
    // below the rows, inside the client area (scroll bars take the window's edges)
    EXPECT_EQ(guitest::PixelOf(buffered, g->ClientWidth() - 10, g->ClientHeight() - 10), clAqua);
    EXPECT_EQ(guitest::PixelOf(buffered, cell.Right - 3, cell.Top + 3), clAqua);
    form.RemoveComponent(g);
    delete g;
}

TEST_F(GridPaintTest, ARightClickOnAColumnPopsItsMenu) {
    class Menu : public TPopupMenu {
    public:
        using TPopupMenu::TPopupMenu;
        // Popup only records where it was asked to appear, so nothing opens during the test.
        void Popup(int x, int y) override { at.push_back(TPoint(x, y)); }
        std::vector<TPoint> at;
    };
    Open(2);
    Menu menu(nullptr);
    grid->Columns()->Items(1)->SetPopupMenu(&menu);
    const TRect cell = grid->CellRect(2, 1), other = grid->CellRect(1, 1);
    TMessage m;
    m.Msg = WM_RBUTTONUP;
    // WM_RBUTTONUP carries client coordinates in LParam; the point lies inside the Name cell, grid
    // column 2.
    m.LParam = MAKELPARAM(cell.Left + 3, cell.Top + 3);
    grid->Dispatch(m);
    ASSERT_EQ(menu.at.size(), 1u);
    EXPECT_EQ(menu.at[0], grid->ClientToScreen(TPoint(cell.Left + 3, cell.Top + 3)));
    EXPECT_EQ(menu.PopupComponent(), grid.get());
    // A result of 1 marks the message as handled by the popup.
    EXPECT_EQ(m.Result, 1);
    TMessage elsewhere;
    elsewhere.Msg = WM_RBUTTONUP;
    elsewhere.LParam = MAKELPARAM(other.Left + 3, other.Top + 3);
    grid->Dispatch(elsewhere);
    menu.SetAutoPopup(false);
    m.Result = 0;
    // With AutoPopup off, the click on the menu's own column opens nothing either.
    grid->Dispatch(m);
    EXPECT_EQ(menu.at.size(), 1u) << "another column has none; without AutoPopup it stays shut";
    // The local menu is detached before it goes out of scope.
    grid->Columns()->Items(1)->SetPopupMenu(nullptr);
}

TEST_F(GridPaintTest, ASystemColourChangeEmptiesTheButtonGlyphs) {
    Open(1);
    // Asking for one 13 by 13 glyph makes sure the cache holds something to empty.
    ButtonsBitmapCache()->GetButtonBitmap(TButtonBitmapInfoGx{13, 13});
    ASSERT_GT(ButtonsBitmapCache()->Count(), 0);
    TMessage m;
    m.Msg = WM_SYSCOLORCHANGE;
    grid->Dispatch(m);
    // A system colour change empties the whole cache, so later glyphs are drawn in the new
    // colours.
    EXPECT_EQ(ButtonsBitmapCache()->Count(), 0);
}

}  // namespace
