// The general and hydrosizer tables against the private database: the rows of each period at the
// shift boundaries and on the 1st, equal sums of the two jig machines, empty sums, failing
// statements, the hydrosizer's rows file, both grid prints read back from PDF, and the operator
// moving the grid's cursor or printing while a reload's sums are on their way.
#include "screens/tables/TableMain.h"
#include "screens/tables/Table_GS_work.h"

#include "TablesTestSupport.h"

#include "gridlib/print/PrViewGx.h"
#include "gridlib/print/PrvFrmGx.h"
#include "rtl/FileUtils.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/DataTestSupport.h"
#include "testlib/gui/Pdf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using tablestest::TablesTest;

// Width greater than height of the PDF's pages.
bool Landscape(const std::string& pdf) {
    const std::string info = testlib::Run("pdfinfo '" + pdf + "'");
    const auto at = info.find("Page size:");
    double w = 0, h = 0;
    if (at == std::string::npos || std::sscanf(info.c_str() + at + 10, " %lf x %lf", &w, &h) != 2) return false;
    return w > h;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class GridTablesTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        At(2010, 3, 15);
        InstallHydrosizerTemplate();
    }
    void TearDown() override {
        if (PreviewFormGx) PreviewFormGx->Hide();
        PrinterPreview()->GetPropPrinter()->SetOutputFileName("");
        TablesTest::TearDown();
    }
    void FillHistory() {
        // Machine 1 and machine 2 work the same time, under load 2 and 3 times the weight; the rows
        // count minutes, 60 times the weight gives the weight in hours.
        InsertBoundaryRows("pu1", "PostMoment, RAB, NRAB", [](int w) { return std::to_string(60 * w) + ", " + std::to_string(120 * w); });
        InsertBoundaryRows("pu2", "PostMoment, RAB, NRAB", [](int w) { return std::to_string(60 * w) + ", " + std::to_string(180 * w); });
        InsertBoundaryRows("puf_data", "RecMoment, RVF, RGF, TRRS, TRRP", [](int w) {
            return std::to_string(60 * w) + ", " + std::to_string(120 * w) + ", " + std::to_string(180 * w) + ", " +
                   std::to_string(240 * w);
        });
        InsertBoundaryRows("belt_386_2", "RecMoment, G_1T1", [](int w) { return std::to_string(w * 0.25); });
        InsertBoundaryRows("belt_401", "RecMoment, G_1T1", [](int w) { return std::to_string(w * 0.5); },
                           [](int w) { return w == 1 || w == 2 || w == 64; });
        // The hydrosizer's output side only (the feed side stays NULL, as the program never writes it);
        // rates per hour once a minute, 60 times the weight gives the weight after /60.
        InsertBoundaryRows("pug", "RecMoment, RV2_GS, RG2_GS", [](int w) { return std::to_string(60 * w) + ", " + std::to_string(120 * w); });
    }
    // The general table's rows: field → value per period.
    static std::vector<std::map<std::string, double>> Rows(TFormTableMain* t) {
        std::vector<std::map<std::string, double>> out;
        TClientDataSet* ds = t->ClientDataSetMainTable;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            std::map<std::string, double> row;
            for (int i = 1; i < ds->FieldCount(); ++i) row[ds->Fields()->Fields(i)->FieldName().str()] = ds->Fields()->Fields(i)->AsFloat();
            out.push_back(row);
        }
        return out;
    }
    static std::map<std::string, double> Expected(double s, double g401) {
        return {{"OtsWorkTime", 2 * s}, {"OtsNagrTime", 5 * s}, {"FlotMKub", s}, {"FlotTonn", 2 * s},
                {"FlotRS", 3 * s},      {"FlotRP", 4 * s},      {"G386", 0.25 * s}, {"G401", g401}};
    }
    // The values of fields in each row of a table, in the rows' order.
    static std::vector<std::vector<double>> Values(TDataSet* rows, const std::vector<const char*>& fields) {
        std::vector<std::vector<double>> out;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            out.emplace_back();
            for (const char* f : fields) out.back().push_back(rows->FieldByName(f)->AsFloat());
        }
        return out;
    }
    // Enter on the screen with its picker on that day of March 2010, and what its statements bring back.
    static void EnterFor(TShiftTableForm* screen, int day) {
        screen->DateTimePicker1->SetDate(EncodeDate(2010, 3, day));
        screen->DateTimePicker1->SetFocus();
        guitest::Key(VK_RETURN, 0, screen->DateTimePicker1);
    }
    // What the preview recorded, printed into a PDF.
    std::string PreviewToPdf(const char* name) {
        const std::string pdf = dir / name;
        testlib::PrintDialogs dialogs(pdf);
        EXPECT_NE(PreviewFormGx, nullptr);
        if (PreviewFormGx) PreviewFormGx->PreviewGx1->PrintDialog();
        return pdf;
    }
    datatest::RussianLocale locale;
};

TEST_F(GridTablesTest, GeneralTableRowsOfEachPeriod) {
    REQUIRE_TEST_DB();
    FillHistory();
    auto* t = NewForm<TFormTableMain>(form);
    std::vector<std::string> names;
    for (TClientDataSet* ds = t->ClientDataSetMainTable; !ds->Eof(); ds->Next())
        names.push_back(ds->FieldByName("ParamName")->AsString().str());
    EXPECT_EQ(names, (std::vector<std::string>{"Смена 1", "Смена 2", "За сутки", "С начала месяца"}));
    const struct {
        int y, mo, d;
        std::vector<std::map<std::string, double>> rows;
    } cases[] = {
        // Equal RAB sums of both machines both count: 2 × the weight.
        {2010, 3, 15, {Expected(3, 1.5), Expected(12, 0), Expected(15, 1.5), Expected(2579, 33.5)}},
        {2010, 3, 1, {Expected(64, 32), Expected(0, 0), Expected(64, 32), Expected(64, 32)}},
        // No rows at all: NULL sums are stored as 0.
        {2010, 4, 20, {Expected(0, 0), Expected(0, 0), Expected(0, 0), Expected(0, 0)}},
    };
    for (const auto& c : cases) {
        t->DateTimePicker1->SetDate(EncodeDate(c.y, c.mo, c.d));
        t->Reload();
        testlib::WaitForStatements();
        EXPECT_EQ(Rows(t), c.rows) << c.y << "-" << c.mo << "-" << c.d;
    }
    EXPECT_FALSE(t->ClientDataSetMainTable->FieldByName("FlotMKub")->IsNull());
    EXPECT_EQ(t->ClientDataSetMainTable->RecordCount(), 4);
    // Nothing applies the rows' changes anywhere: no change log grows with the reloads.
    EXPECT_EQ(t->ClientDataSetMainTable->ChangeCount(), 0);
    EXPECT_TRUE(t->DBGridGxMainTable->ReadOnly());
    EXPECT_TRUE(testlib::TakeEvents().empty());

    // The table closing with its screen leaves its last rows in the file "main_table" of the working
    // folder; a new screen makes its rows anew all the same.
    t->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
    t->Reload();
    testlib::WaitForStatements();
    t->Free();
    ASSERT_TRUE(std::filesystem::exists("main_table"));
    TClientDataSet saved(nullptr);
    saved.LoadFromFile("main_table");
    ASSERT_EQ(saved.RecordCount(), 4);
    saved.First();
    EXPECT_EQ(saved.FieldByName("ParamName")->AsString(), "Смена 1");
    EXPECT_EQ(saved.FieldByName("FlotMKub")->AsFloat(), 3);
    auto* again = NewForm<TFormTableMain>(form);
    EXPECT_EQ(again->ClientDataSetMainTable->RecordCount(), 4);
    EXPECT_TRUE(again->ClientDataSetMainTable->FieldByName("FlotMKub")->IsNull());
}

TEST_F(GridTablesTest, GeneralTableFailingStatementSkipsTheRestOfItsPeriodAndTheTableKeepsItsDay) {
    REQUIRE_TEST_DB();
    FillHistory();
    auto* t = NewForm<TFormTableMain>(form);
    t->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
    t->Reload();
    testlib::WaitForStatements();
    const std::vector<std::map<std::string, double>> fifteenth = Rows(t);
    // Flotation fails last in each period: belts and jig machines of every period still load, each
    // failure is logged, and the rows keep the 15th's sums under the 15th's name, the 1st's belts and
    // jig machines included; the screen waits for the 1st.
    db->Exec("rename table puf_data to puf_data_away");
    t->DateTimePicker1->SetDate(EncodeDate(2010, 3, 1));
    t->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>(4, TFormTableMain::LoadFailureText));
    EXPECT_EQ(Rows(t), fifteenth);
    EXPECT_EQ(t->ShownDate, EncodeDate(2010, 3, 15));
    EXPECT_TRUE(t->WaitPanel->Visible());
    EXPECT_TRUE(t->ReloadRequested);
    // The belts fail first: the rest of each period is skipped. The day asked for is the one shown, so
    // nothing is waited for on screen while the reload stands for the next tick.
    db->Exec("rename table puf_data_away to puf_data");
    db->Exec("rename table belt_401 to belt_401_away");
    t->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
    t->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>(4, TFormTableMain::LoadFailureText));
    EXPECT_EQ(Rows(t), fifteenth);
    EXPECT_FALSE(t->WaitPanel->Visible());
    EXPECT_TRUE(t->ReloadRequested);
    EXPECT_EQ(t->ReloadBusy, 0);
}

TEST_F(GridTablesTest, GeneralTablePrintsLandscapeWithTheDayShown) {
    REQUIRE_TEST_DB();
    FillHistory();
    auto* t = NewForm<TFormTableMain>(form);
    t->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
    t->Reload();
    testlib::WaitForStatements();
    t->DateTimePicker1->SetDate(EncodeDate(2011, 1, 1));
    PrinterPreview()->SetOrientation(poPortrait);
    t->PrintReport();
    const std::string pdf = PreviewToPdf("main.pdf");
    EXPECT_TRUE(Landscape(pdf));
    const std::string text = testlib::SquashBlanks(testlib::PdfText(pdf));
    for (const char* s : {"Обобщенная таблица", "показателей работы отсадки, флотации и весов концентрата",
                          "за 15.03.2010", "Отсадка", "Флотация", "Весы концентрата", "Смена 1", "С начала месяца",
                          "5 158,0"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    EXPECT_EQ(text.find("[Date]"), std::string::npos);
    // The block keeps its marker for the next print.
    EXPECT_EQ(t->PrintDBGridGx->BeforeGridText()->Get(3), "за [Date]");
}

TEST_F(GridTablesTest, TheTimerLeavesATableAloneWhileItPrints) {
    REQUIRE_TEST_DB();
    auto* t = NewForm<TFormTableMain>(form);
    t->Reload();
    testlib::WaitForStatements();
    struct Handler : TComponent {
        Handler() : TComponent(nullptr) {}
        TFormTableMain* table = nullptr;
        int ticksSeen = -1;
        void Run(TObject*) {
            table->ReloadRequested = 1;
            table->TimerUpdateTimer(table->TimerUpdate);
            testlib::WaitForStatements();
            ticksSeen = table->TickCount;
        }
    } h;
    h.table = t;
    t->PrintDBGridGx->OnBeforePrint = TNotifyEvent(&h, &Handler::Run);
    t->PrintReport();
    EXPECT_EQ(h.ticksSeen, 0);
    EXPECT_EQ(t->ReloadRequested, 1);
    t->PrintDBGridGx->OnBeforePrint = nullptr;
}

// The operator moves the read-only grid's cursor down twice while the first period's sums are on
// their way (the general connection's thread held), and up and down again each time a statement's
// sums arrive: every period's sums still land in that period's row, as a reload nobody touched gives
// them, and the cursor stays where the keys put it.
TEST_F(GridTablesTest, EachPeriodsSumsLandInItsOwnRowWhereverTheCursorGoes) {
    REQUIRE_TEST_DB();
    FillHistory();
    // The frame the screens are shown in, without the screens its own showing makes.
    form->OnShow = nullptr;
    guitest::ShowForm(form);
    auto* main = NewForm<TFormTableMain>(form);
    auto* gs = NewForm<TFormTable_GS_work>(form);
    struct Case {
        TShiftTableForm* screen;
        TDataSet* rows;
        TDBGridGx* grid;
        TSQLClientDataSet* sums;
        std::vector<const char*> fields;
    } cases[] = {
        {main, main->ClientDataSetMainTable, main->DBGridGxMainTable, main->SQLClientDataSet1,
         {"OtsWorkTime", "OtsNagrTime", "FlotMKub", "FlotRP", "G386", "G401"}},
        {gs, gs->ClientDataSet1, gs->DBGridGx1, gs->SQLClientDataSet1, {"Out_RV", "Out_GS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen->Name().str());
        c.screen->TimerUpdate->SetEnabled(false);
        form->ShowFormMaximized(c.screen);
        guitest::Pump();
        EnterFor(c.screen, 15);
        ASSERT_TRUE(testlib::WaitForStatements());
        const std::vector<std::vector<double>> fifteenth = Values(c.rows, c.fields);
        EnterFor(c.screen, 1);
        ASSERT_TRUE(testlib::WaitForStatements());
        ASSERT_NE(Values(c.rows, c.fields), fifteenth);

        c.rows->First();
        int arrivals = 0;
        c.sums->AfterOpen = [&](TDataSet*) { guitest::Key(arrivals++ % 2 ? VK_UP : VK_DOWN, 0, c.grid); };
        {
            testlib::HeldThread held(form->SQLConnection1);
            EnterFor(c.screen, 15);
            ASSERT_TRUE(c.screen->ReloadBusy);
            c.grid->SetFocus();
            guitest::Key(VK_DOWN, 0, c.grid);
            guitest::Key(VK_DOWN, 0, c.grid);
            EXPECT_EQ(c.rows->RecNo(), 3);
        }
        ASSERT_TRUE(testlib::WaitForStatements());
        c.sums->AfterOpen = nullptr;
        EXPECT_EQ(arrivals % 2, 0);
        EXPECT_GE(arrivals, 4);
        EXPECT_EQ(c.rows->RecNo(), 3);
        EXPECT_EQ(c.rows->State(), dsBrowse);
        EXPECT_EQ(Values(c.rows, c.fields), fifteenth);
    }
    EXPECT_TRUE(testlib::TakeEvents().empty());
}

// A print asked for while a reload's sums are on their way prints the table once they are all there;
// a reload asked for while the table prints waits for the print, which shows the table as it was; the
// preview's setup button records the pages anew only once the reload on its way is back, and names
// the day the rows are of by then.
TEST_F(GridTablesTest, APrintAndAReloadNeverMix) {
    REQUIRE_TEST_DB();
    FillHistory();
    // The frame the screens are shown in, without the screens its own showing makes.
    form->OnShow = nullptr;
    guitest::ShowForm(form);
    auto* t = NewForm<TFormTableMain>(form);
    FormTableMain = t;
    t->TimerUpdate->SetEnabled(false);
    form->ShowFormMaximized(t);
    // What the print action prints of the table as it stands.
    int prints = 0;
    auto print = [&] {
        form->ActionPrintTableMainExecute(form->ActionPrintTableMain);
        return testlib::SquashBlanks(testlib::PdfText(PreviewToPdf(("print" + std::to_string(++prints) + ".pdf").c_str())));
    };
    EnterFor(t, 15);
    ASSERT_TRUE(testlib::WaitForStatements());
    const std::string fifteenth = print();
    const auto fifteenthRows = Rows(t);
    EnterFor(t, 1);
    ASSERT_TRUE(testlib::WaitForStatements());
    const auto firstRows = Rows(t);
    ASSERT_NE(firstRows, fifteenthRows);

    PreviewFormGx->Hide();
    {
        testlib::HeldThread held(form->SQLConnection1);
        EnterFor(t, 15);
        form->ActionPrintTableMainExecute(form->ActionPrintTableMain);
        EXPECT_FALSE(PreviewFormGx->Visible());
    }
    ASSERT_TRUE(testlib::WaitForStatements());
    EXPECT_TRUE(PreviewFormGx->Visible());
    EXPECT_EQ(testlib::SquashBlanks(testlib::PdfText(PreviewToPdf("during-load.pdf"))), fifteenth);

    t->PrintDBGridGx->OnBeforePrint = [&](TObject*) {
        EnterFor(t, 1);
        EXPECT_FALSE(t->ReloadBusy);
        EXPECT_TRUE(t->ReloadRequested);
    };
    EXPECT_EQ(print(), fifteenth);
    t->PrintDBGridGx->OnBeforePrint = nullptr;
    ASSERT_TRUE(testlib::WaitForStatements());
    EXPECT_EQ(Rows(t), firstRows);

    // The preview's setup button, accepted while a reload is on its way, records the pages anew once
    // the reload is back.
    int recorded = 0;
    t->PrintDBGridGx->OnBeforePrint = [&](TObject*) { ++recorded; };
    guitest::ModalDriver modal;
    modal.Then([](TCustomForm* f) { f->SetModalResult(mrOk); });
    {
        testlib::HeldThread held(form->SQLConnection1);
        EnterFor(t, 15);
        PreviewFormGx->tbtPrinterSetupDialog->Click();
        EXPECT_EQ(modal.Shown(), 1);
        EXPECT_EQ(recorded, 0);
    }
    ASSERT_TRUE(testlib::WaitForStatements());
    EXPECT_EQ(recorded, 1);
    EXPECT_EQ(testlib::SquashBlanks(testlib::PdfText(PreviewToPdf("after-setup.pdf"))), fifteenth);
    // The table has gone on to the 1st while the preview stayed open: the setup records the 1st's rows
    // under the 1st's day, as a print of the 1st does.
    EnterFor(t, 1);
    ASSERT_TRUE(testlib::WaitForStatements());
    modal.Then([](TCustomForm* f) { f->SetModalResult(mrOk); });
    PreviewFormGx->tbtPrinterSetupDialog->Click();
    EXPECT_EQ(recorded, 2);
    const std::string recordedFirst = testlib::SquashBlanks(testlib::PdfText(PreviewToPdf("setup-first.pdf")));
    EXPECT_NE(recordedFirst.find("за 01.03.2010"), std::string::npos) << recordedFirst;
    EXPECT_EQ(recordedFirst, print());
    t->PrintDBGridGx->OnBeforePrint = nullptr;
    EXPECT_TRUE(testlib::TakeEvents().empty());
    FormTableMain = nullptr;
}

TEST_F(GridTablesTest, HydrosizerRowsFromItsFileWrittenBackAtClose) {
    REQUIRE_TEST_DB();
    FillHistory();
    auto* gs = NewForm<TFormTable_GS_work>(form);
    const struct {
        int y, mo, d;
        std::vector<std::string> outRV;  // as the grid shows them; an empty sum blank
    } cases[] = {
        {2010, 3, 15, {"3,00", "12,00", "15,00", "2 579,00"}},
        {2010, 4, 20, {"", "", "", ""}},
        {2010, 3, 1, {"64,00", "", "64,00", "64,00"}},
    };
    TColumnGx* outRV = gs->DBGridGx1->Columns()->Items(1);
    for (const auto& c : cases) {
        gs->DateTimePicker1->SetDate(EncodeDate(c.y, c.mo, c.d));
        gs->Reload();
        testlib::WaitForStatements();
        std::vector<std::string> shown, intervals;
        TClientDataSet* ds = gs->ClientDataSet1;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            shown.push_back(Trim(outRV->DisplayText()).str());
            intervals.push_back(ds->FieldByName("Interval")->AsString().str());
            // The feed side has no rows: blank.
            EXPECT_TRUE(ds->FieldByName("In_RV")->IsNull());
        }
        EXPECT_EQ(shown, c.outRV) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(intervals, (std::vector<std::string>{"Смена 1", "Смена 2", "За сутки", "С начала месяца"}));
        EXPECT_EQ(ds->ChangeCount(), 0);
    }
    EXPECT_TRUE(testlib::TakeEvents().empty());
    // Closing writes the last sums into the file.
    gs->ClientDataSet1->Close();
    const std::string file = ReadFile(IncludeTrailingPathDelimiter(TemplateDir).str() + "GS_work.xml");
    EXPECT_NE(file.find("Out_GS=\"128"), std::string::npos) << file;
    EXPECT_NE(file.find("С начала месяца"), std::string::npos) << file;
}

// What the plant really writes: one row a minute, rates per hour and minutes of work. Five hours of
// shift 1 at 400 m³/h and 500 t/h delivered 2,000 m³ and 2,500 t; a jig machine that worked every
// minute of them, and under load 3 minutes in 4, worked 5 hours, 3.75 of them under load.
TEST_F(GridTablesTest, MinuteRowsAddUpToHoursAndDeliveredAmounts) {
    REQUIRE_TEST_DB();
    std::string pug, pu;
    for (int m = 0; m < 300; ++m) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2010-03-15 %02d:%02d:00", 7 + m / 60, m % 60);
        pug += std::string(m ? ", " : "") + "('" + stamp + "', 400, 500)";
        pu += std::string(m ? ", " : "") + "('" + stamp + "', 1, " + (m % 4 ? "1" : "0") + ")";
    }
    db->Exec("insert into pug (RecMoment, RV2_GS, RG2_GS) values " + pug);
    db->Exec("insert into pu1 (PostMoment, RAB, NRAB) values " + pu);

    auto* gs = NewForm<TFormTable_GS_work>(form);
    gs->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
    gs->Reload();
    testlib::WaitForStatements();
    gs->ClientDataSet1->First();
    EXPECT_NEAR(gs->ClientDataSet1->FieldByName("Out_RV")->AsFloat(), 2000, 1e-6);
    EXPECT_NEAR(gs->ClientDataSet1->FieldByName("Out_GS")->AsFloat(), 2500, 1e-6);
    EXPECT_EQ(Trim(gs->DBGridGx1->Columns()->Items(1)->DisplayText()), "2 000,00");

    auto* t = NewForm<TFormTableMain>(form);
    t->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
    t->Reload();
    testlib::WaitForStatements();
    const std::map<std::string, double> shift1 = Rows(t).at(0);
    EXPECT_EQ(shift1.at("OtsWorkTime"), 5);
    EXPECT_EQ(shift1.at("OtsNagrTime"), 3.75);
    EXPECT_TRUE(testlib::TakeEvents().empty());
}

TEST_F(GridTablesTest, HydrosizerWithoutItsFileLogsTheReload) {
    REQUIRE_TEST_DB();
    std::filesystem::remove(IncludeTrailingPathDelimiter(TemplateDir).str() + "GS_work.xml");
    auto* gs = NewForm<TFormTable_GS_work>(form);
    gs->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>{"Ошибка в TFormTable_GS_work::Reload()"});
    EXPECT_FALSE(gs->ClientDataSet1->Active());
    // Nothing loaded: the screen waits for its day.
    EXPECT_TRUE(gs->WaitPanel->Visible());
    // A failing statement logs its own text per period; the rows, with the sums the file kept from
    // whatever day was shown last, stay away until a load brings the day's.
    InstallHydrosizerTemplate();
    db->Exec("rename table pug to pug_away");
    gs->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>(4, TFormTable_GS_work::LoadFailureText));
    EXPECT_FALSE(gs->ClientDataSet1->Active());
    EXPECT_TRUE(gs->WaitPanel->Visible());
    db->Exec("rename table pug_away to pug");
    gs->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(gs->ClientDataSet1->State(), dsBrowse);
    EXPECT_EQ(gs->ClientDataSet1->RecordCount(), 4);
    EXPECT_FALSE(gs->WaitPanel->Visible());
    EXPECT_TRUE(testlib::TakeEvents().empty());
}

TEST_F(GridTablesTest, HydrosizerPrintsPortraitWithTitleAndTheDayItShows) {
    REQUIRE_TEST_DB();
    FillHistory();
    auto* gs = NewForm<TFormTable_GS_work>(form);
    gs->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
    gs->Reload();
    testlib::WaitForStatements();
    gs->DateTimePicker1->SetDate(EncodeDate(2010, 3, 20));
    PrinterPreview()->SetOrientation(poLandscape);
    gs->PrintReport();
    const std::string pdf = PreviewToPdf("gs.pdf");
    EXPECT_FALSE(Landscape(pdf));
    const std::string text = testlib::SquashBlanks(testlib::PdfText(pdf));
    // The day the rows are of, not the one the picker shows by now.
    for (const char* s : {"Таблица показателей работы гидросайзера 15.03.2010", "Период", "Выход концентрата", "куб.м",
                          "тонн", "Смена 2", "2 579,00", "5 158,00"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

}  // namespace
