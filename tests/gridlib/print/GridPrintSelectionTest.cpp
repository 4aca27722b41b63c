// A grid's selection and footer rows printed to PDF: just the selected records, columns or cells,
// and the footers totalled over what was printed.
#include "gridlib/print/PrnDbggx.h"
#include "gridlib/print/PrViewGx.h"

#include "data/DBClient.h"
#include "rtl/MainThread.h"
#include "testlib/DataTestSupport.h"
#include "testlib/TempDir.h"
#include "testlib/gui/GuiHarness.h"
#include "testlib/gui/Pdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class GridPrintSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApp();
        cds.FieldDefs()->Add("Moment", ftString, 20);
        cds.FieldDefs()->Add("Message", ftString, 100);
        cds.FieldDefs()->Add("Code", ftInteger);
        cds.CreateDataSet();
        for (int i = 1; i <= 8; ++i)
            cds.AppendRecord({Variant("08:" + std::to_string(20 + i)), Variant("Пуск насоса " + std::to_string(i)),
                              Variant(i * 100)});
        cds.MergeChangeLog();
        cds.First();
        source.SetDataSet(&cds);
        grid = std::make_unique<TDBGridGx>(nullptr);
        grid->SetDataSource(&source);
        grid->SetOptions(grid->Options() | dgMultiSelect);
        grid->SetFooterRowCount(1);
        grid->SumList()->SetActive(true);
        for (int i = 0; i < 3; ++i) grid->Columns()->Items(i)->SetWidth(150);
        grid->Columns()->Items(1)->Footer()->SetValueType(fvtCount);
        grid->Columns()->Items(1)->Footer()->SetDisplayFormat("Записей: 0");
        grid->Columns()->Items(2)->Footer()->SetValueType(fvtSum);
        grid->Columns()->Items(2)->Footer()->SetDisplayFormat("Сумма: 0");
        print = std::make_unique<TPrintDBGridGx>(nullptr);
        print->SetDBGridGx(grid.get());
    }
    void TearDown() override {
        print.reset();
        grid.reset();
        cds.Close();
        Printer()->SetOutputFileName("");
        guitest::Pump();
    }
    std::string Printed(const char* name) {
        const std::string pdf = dir / name;
        Printer()->SetOutputFileName(pdf);
        print->Print();
        return testlib::SquashBlanks(testlib::PdfText(pdf));
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    testlib::TempDir dir;
    datatest::RussianLocale locale;
    TClientDataSet cds{nullptr};
    TDataSource source{nullptr};
    std::unique_ptr<TDBGridGx> grid;
    std::unique_ptr<TPrintDBGridGx> print;
};

TEST_F(GridPrintSelectionTest, EverythingWithoutASelection) {
    const std::string text = Printed("all.pdf");
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(Has(text, "Пуск насоса " + std::to_string(i))) << text;
    EXPECT_TRUE(Has(text, "Записей: 8")) << text;
    EXPECT_TRUE(Has(text, "Сумма: 3600")) << text;
}

TEST_F(GridPrintSelectionTest, JustTheSelectedRecordsWithTheirTotals) {
    for (int recNo : {2, 5, 7}) {
        cds.SetRecNo(recNo);
        grid->SelectedRows()->SetCurrentRowSelected(true);
    }
    // The current record is one of the selected, but not the first.
    cds.SetRecNo(5);
    ASSERT_EQ(grid->Selection()->SelectionType(), gstRecordBookmarks);
    const std::string text = Printed("records.pdf");
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(Has(text, "Пуск насоса " + std::to_string(i)), i == 2 || i == 5 || i == 7) << i << "\n" << text;
    EXPECT_TRUE(Has(text, "Записей: 3")) << text;
    EXPECT_TRUE(Has(text, "Сумма: 1400")) << "the printed rows' total, not the dataset's\n" << text;
    EXPECT_EQ(grid->GetFooterValue(0, grid->Columns()->Items(2)), "Сумма: 3600") << "the grid keeps its own";
}

TEST_F(GridPrintSelectionTest, KeysInTheGridWhileItsPagesAreDrawnLeaveNoRowOffThePaper) {
    // The window answers while the pages are drawn: the operator's keys reach the printed grid then.
    constexpr int rows = 600, keyedRow = 100;
    for (int i = 9; i <= rows; ++i)
        cds.AppendRecord({Variant("09:00"), Variant("Пуск насоса " + std::to_string(i)), Variant(i * 100)});
    // The messages are asked for between cells a few dozen times a second: the keyed row's code takes
    // long enough to be followed by such a pass.
    cds.FieldByName("Code")->OnGetText = [&](TField* f, AnsiString& t, bool) {
        t = f->AsString();
        if (cds.RecNo() != keyedRow) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    const std::vector<std::vector<WORD>> presses = {{VK_DOWN, VK_DOWN, VK_DOWN}, {VK_END}, {VK_NEXT, VK_HOME}};
    for (std::size_t n = 0; n < presses.size(); ++n) {
        SCOPED_TRACE(n);
        cds.SetRecNo(4);
        bool pressed = false;
        std::function<void()> press = [&] {
            if (cds.RecNo() != keyedRow) {
                PostToMainThread(press);
                return;
            }
            for (WORD k : presses[n]) guitest::Key(k, 0, grid.get());
            pressed = true;
        };
        PostToMainThread(press);
        const std::string text = Printed(("keys" + std::to_string(n) + ".pdf").c_str());
        ASSERT_TRUE(pressed);
        for (int i = 1; i <= rows; ++i) {
            const std::string row = "Пуск насоса " + std::to_string(i) + " " + std::to_string(i * 100) + "\n";
            const auto at = text.find(row);
            ASSERT_NE(at, std::string::npos) << row;
            ASSERT_EQ(at, text.rfind(row)) << row << " printed twice";
        }
        EXPECT_TRUE(Has(text, "Записей: 600")) << text.substr(text.size() - 500);
        EXPECT_TRUE(Has(text, "Сумма: 18030000")) << text.substr(text.size() - 500);
    }
}

TEST_F(GridPrintSelectionTest, TheGridOrItsDataGoneWhileThePagesAreDrawnEndsThePrint) {
    // The window answers while the pages are drawn: a screen closed or its rows loaded anew then
    // takes away the grid, or the columns it made for the dataset's fields.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    const std::vector<Case> cases = {
        {"closed", [&] { cds.Close(); }},
        {"loaded anew",
         [&] {
             cds.Close();
             cds.CreateDataSet();
             cds.AppendRecord({Variant("09:00"), Variant("Стоп насоса"), Variant(1)});
         }},
        {"grid freed", [&] { grid.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!cds.Active()) {
            cds.CreateDataSet();
            cds.AppendRecord({Variant("08:21"), Variant("Пуск насоса 1"), Variant(100)});
        }
        Printer()->SetOutputFileName(dir / (std::string(c.name) + ".pdf"));
        PostToMainThread(c.meanwhile);
        EXPECT_THROW(print->Print(), Exception);
        EXPECT_FALSE(cds.ControlsDisabled());
        EXPECT_FALSE(PrintInProgress());
    }
    EXPECT_EQ(print->DBGridGx(), nullptr);
}

TEST_F(GridPrintSelectionTest, ACellRectangleAndSelectedColumns) {
    grid->SetSelectedIndex(1);
    cds.SetRecNo(3);
    grid->Selection()->Rect()->Select(1, cds.Bookmark(), false);
    cds.SetRecNo(4);
    grid->Selection()->Rect()->Select(2, cds.Bookmark(), true);
    ASSERT_EQ(grid->Selection()->SelectionType(), gstRectangle);
    std::string text = Printed("rectangle.pdf");
    EXPECT_TRUE(Has(text, "Пуск насоса 3") && Has(text, "Пуск насоса 4")) << text;
    EXPECT_FALSE(Has(text, "Пуск насоса 2") || Has(text, "Пуск насоса 5")) << text;
    EXPECT_FALSE(Has(text, "08:23")) << "the first column is outside the rectangle\n" << text;
    EXPECT_TRUE(Has(text, "Сумма: 700")) << text;

    grid->Selection()->Columns()->Select(grid->Columns()->Items(2), false);
    text = Printed("columns.pdf");
    EXPECT_FALSE(Has(text, "Пуск насоса")) << text;
    EXPECT_TRUE(Has(text, "800") && Has(text, "Сумма: 3600")) << text;
}

TEST_F(GridPrintSelectionTest, ARectangleOverHiddenColumnsPrintsTheSelectedOnes) {
    struct Case {
        const char* name;
        int hidden, left, right;
        bool moment, message;
    } cases[] = {
        {"a hidden column before", 0, 1, 2, false, true},
        {"a hidden column inside", 1, 0, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) grid->Columns()->Items(i)->SetVisible(i != c.hidden);
        cds.SetRecNo(3);
        grid->Selection()->Rect()->Select(c.left, cds.Bookmark(), false);
        cds.SetRecNo(4);
        grid->Selection()->Rect()->Select(c.right, cds.Bookmark(), true);
        ASSERT_EQ(grid->Selection()->SelectionType(), gstRectangle);
        const std::string text = Printed("hidden.pdf");
        EXPECT_EQ(Has(text, "08:23"), c.moment) << text;
        EXPECT_EQ(Has(text, "Пуск насоса 3"), c.message) << text;
        EXPECT_TRUE(Has(text, "400") && Has(text, "Сумма: 700")) << "the last column\n" << text;
        EXPECT_FALSE(Has(text, "Пуск насоса 5") || Has(text, "08:25")) << text;
    }
}

// A selection whose records the dataset no longer all shows (filtered out, deleted elsewhere) prints
// the records of it still shown, as the grid shows them selected: a rectangle whose top record is
// gone starts at the first record after it, and the print neither fails at it nor reaches past the
// rectangle's bottom. The current record stays where it was.
TEST_F(GridPrintSelectionTest, ASelectionWhoseRecordIsGonePrintsTheRestOfIt) {
    auto filterOut = [this](int code) {
        cds.SetFilter("Code <> " + std::to_string(code));
        cds.SetFiltered(true);
    };
    auto deleteRecord = [this](int code) {
        cds.Locate("Code", Variant(code), TLocateOptions());
        cds.Delete();
    };
    const struct {
        const char* name;
        bool rectangle;  // else the records 3, 4 and 5 selected one by one
        std::function<void()> change;
        std::vector<int> printed;
        const char* sum;
    } cases[] = {
        {"rectangle, top filtered out", true, [&] { filterOut(300); }, {4, 5}, "Сумма: 900"},
        {"rectangle, top deleted", true, [&] { deleteRecord(300); }, {4, 5}, "Сумма: 900"},
        {"rectangle, bottom filtered out", true, [&] { filterOut(500); }, {3, 4}, "Сумма: 700"},
        {"rectangle, all shown", true, [] {}, {3, 4, 5}, "Сумма: 1200"},
        {"records, first filtered out", false, [&] { filterOut(300); }, {4, 5}, "Сумма: 900"},
        {"records, first deleted", false, [&] { deleteRecord(300); }, {4, 5}, "Сумма: 900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {  // a fresh grid over the eight records
            TearDown();
            cds.SetFiltered(false);
            cds.FieldDefs()->Clear();
            SetUp();
        }
        if (c.rectangle) {
            cds.SetRecNo(3);
            grid->Selection()->Rect()->Select(1, cds.Bookmark(), false);
            cds.SetRecNo(5);
            grid->Selection()->Rect()->Select(2, cds.Bookmark(), true);
        } else {
            for (int recNo : {3, 4, 5}) {
                cds.SetRecNo(recNo);
                grid->SelectedRows()->SetCurrentRowSelected(true);
            }
        }
        c.change();
        ASSERT_EQ(grid->Selection()->SelectionType(), c.rectangle ? gstRectangle : gstRecordBookmarks);
        cds.Locate("Code", Variant(700), TLocateOptions());
        std::string text;
        EXPECT_NO_THROW(text = Printed("gone.pdf"));
        for (int i = 1; i <= 8; ++i) {
            const bool expected = std::find(c.printed.begin(), c.printed.end(), i) != c.printed.end();
            EXPECT_EQ(Has(text, "Пуск насоса " + std::to_string(i)), expected) << i << "\n" << text;
        }
        EXPECT_TRUE(Has(text, c.sum)) << text;
        EXPECT_EQ(cds.FieldByName("Code")->AsInteger(), 700) << "the current record stays";
        EXPECT_FALSE(cds.ControlsDisabled());
    }
}

// Footer rows that no longer fit below the last data row go onto a page of their own, and that
// page holds just them: the last record is neither printed again nor counted twice. The rows are
// made a known height and the page room for them and a half, so the footer cannot follow them.
TEST_F(GridPrintSelectionTest, FooterRowsOnAPageOfTheirOwnRepeatNoRecord) {
    const struct {
        const char* name;
        std::vector<int> selected;  // record numbers; none: every record
        const char* count;
        const char* sum;
    } cases[] = {
        {"every record", {}, "Записей: 8", "Сумма: 3600"},
        {"the selected records", {2, 5, 7}, "Записей: 3", "Сумма: 1400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        grid->SelectedRows()->Clear();
        for (int recNo : c.selected) {
            cds.SetRecNo(recNo);
            grid->SelectedRows()->SetCurrentRowSelected(true);
        }
        cds.First();
        const int rows = c.selected.empty() ? 8 : static_cast<int>(c.selected.size());
        grid->SetOptions(grid->Options() & ~dgTitles);
        grid->SetRowHeight(30);
        const std::string pdf = dir / "footer-alone.pdf";
        Printer()->SetOutputFileName(pdf);
        const int ppi = VirtualPrinter->GetPixelsPerInchY();
        const int screen = GetDeviceCaps(GetScreenDC(), LOGPIXELSY);
        ASSERT_GT(ppi, screen);
        const double rowPixels = 30.0 * ppi / screen;
        print->SetUnits(Inches);
        print->Page()->TopMargin = Currency(1);
        const double bottom = VirtualPrinter->GetFullPageHeight() - ppi - (rows + 0.5) * rowPixels;
        print->Page()->BottomMargin = Currency(std::round(bottom / ppi * 10000) / 10000);
        print->Print();
        ASSERT_EQ(testlib::PdfPages(pdf), 2);
        const std::string text = testlib::SquashBlanks(testlib::PdfText(pdf));
        const std::string last = "Пуск насоса " + std::to_string(c.selected.empty() ? 8 : c.selected.back());
        EXPECT_EQ(text.find(last), text.rfind(last)) << text;
        EXPECT_TRUE(Has(text, c.count)) << text;
        EXPECT_TRUE(Has(text, c.sum)) << text;
    }
}

// Widths measured from the printed contents make room for the footer totals as printed: the print's
// own totals over the printed rows, not the grid's text, which can be narrower (its sums switched off,
// or a total over every record where the printed ones add up to more). Measured on the grid's text,
// the printed total was cut to "Сумма:...".
TEST_F(GridPrintSelectionTest, OptimalWidthsHoldTheFooterTotalsAsPrinted) {
    const struct {
        const char* name;
        bool sums;
        std::vector<int> selected;  // record numbers; none: every record
        const char* total;
    } cases[] = {
        {"the grid's sums switched off", false, {}, "Сумма: 3100"},
        {"selected records adding up to more", true, {2}, "Сумма: 99999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [recNo, code] : {std::pair{2, 99999}, std::pair{3, -99999}}) {
            cds.SetRecNo(recNo);
            cds.Edit();
            cds.FieldByName("Code")->SetAsInteger(code);
            cds.Post();
        }
        grid->SumList()->SetActive(c.sums);
        grid->SelectedRows()->Clear();
        for (int recNo : c.selected) {
            cds.SetRecNo(recNo);
            grid->SelectedRows()->SetCurrentRowSelected(true);
        }
        print->SetOptions(TPrintDBGridGxOptions{pghOptimalColWidths});
        const std::string text = Printed("optimal.pdf");
        EXPECT_TRUE(Has(text, c.total)) << text;
    }
}

// A stored value the totals cannot hold (past about 9.2e14) fails the print, as it fails the grid's own
// totals: converted as it stood, the footer would print an arbitrary sum as if it were right. A sum
// within the range prints as it is.
TEST_F(GridPrintSelectionTest, AFooterSumPastTheTotalsRangeFailsThePrint) {
    const struct {
        const char* name;
        double big;
        const char* printed;  // nullptr: the print fails
    } cases[] = {
        {"within the range", 9.0e13, "Сумма: 90000000000003"},
        {"past the range", 1.0e16, nullptr},
        {"past the range, negative", -1.0e16, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet mass{nullptr};
        mass.FieldDefs()->Add("Name", ftString, 20);
        mass.FieldDefs()->Add("Mass", ftFloat);
        mass.CreateDataSet();
        mass.AppendRecord({Variant("Концентрат"), Variant(1.0)});
        mass.AppendRecord({Variant("Порода"), Variant(c.big)});
        mass.AppendRecord({Variant("Шлам"), Variant(2.0)});
        mass.MergeChangeLog();
        mass.First();
        source.SetDataSet(&mass);
        grid = std::make_unique<TDBGridGx>(nullptr);
        grid->SetDataSource(&source);
        grid->SetFooterRowCount(1);
        print->SetDBGridGx(grid.get());
        grid->Columns()->Items(1)->SetWidth(300);
        grid->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
        grid->Columns()->Items(1)->Footer()->SetDisplayFormat("Сумма: 0");
        const std::string pdf = dir / "mass.pdf";
        testlib::WriteFile(pdf, "the last print");
        Printer()->SetOutputFileName(pdf);
        if (c.printed) {
            print->Print();
            const std::string text = testlib::SquashBlanks(testlib::PdfText(pdf));
            EXPECT_TRUE(Has(text, c.printed)) << text;
        } else {
            EXPECT_THROW(print->Print(), EOverflow) << testlib::SquashBlanks(testlib::PdfText(pdf));
            EXPECT_TRUE(testlib::ReadFile(pdf) == "the last print") << "a failed print leaves the file as it was";
        }
        EXPECT_FALSE(PrintInProgress());
        grid.reset();
    }
}

// A sum over a decimal column (a DECIMAL of the server, a BCD field) prints as the grid's footer
// shows it: in the money format only when the field holds money, else as the plain number.
TEST_F(GridPrintSelectionTest, ADecimalFooterSumPrintsAsTheGridShowsIt) {
    for (const TFieldType type : {ftBCD, ftFMTBcd})
        for (const bool money : {false, true}) {
            SCOPED_TRACE(std::string(type == ftBCD ? "BCD" : "FMT-BCD") + (money ? ", money" : ""));
            TClientDataSet mass{nullptr};
            mass.FieldDefs()->Add("Name", ftString, 20);
            mass.FieldDefs()->Add("Mass", type);
            mass.CreateDataSet();
            mass.AppendRecord({Variant("Концентрат"), Variant(1.25)});
            mass.AppendRecord({Variant("Порода"), Variant(2.5)});
            mass.MergeChangeLog();
            mass.First();
            if (auto* f = dynamic_cast<TBCDField*>(mass.FieldByName("Mass"))) f->SetCurrency(money);
            if (auto* f = dynamic_cast<TFloatField*>(mass.FieldByName("Mass"))) f->SetCurrency(money);
            source.SetDataSet(&mass);
            grid = std::make_unique<TDBGridGx>(nullptr);
            grid->SetDataSource(&source);
            grid->SetFooterRowCount(1);
            grid->SumList()->SetActive(true);
            print->SetDBGridGx(grid.get());
            grid->Columns()->Items(1)->SetWidth(300);
            grid->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
            const std::string shown = grid->GetFooterValue(0, grid->Columns()->Items(1)).str();
            EXPECT_EQ(shown, money ? CurrToStrF(Currency(3.75), ffCurrency, FormatSettings().CurrencyDecimals).str()
                                   : std::string("3,75"));
            const std::string text = Printed("mass.pdf");
            EXPECT_TRUE(Has(text, testlib::SquashBlanks(shown))) << text;
            EXPECT_EQ(Has(text, FormatSettings().CurrencyString.str()), money) << text;
            grid.reset();
        }
}

}  // namespace
