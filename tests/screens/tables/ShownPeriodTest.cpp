// What a screen names is what it shows: every screen that names a day or period (the shift tables,
// the journals, the database browser, the graph screens), against the private database, through the
// operator's own ways: Enter on its date picker, its timer's tick, and the main window's print
// actions, whose pages are read back (the report's page, or the grid preview's pages printed into a
// PDF). Before the first load a print loads first, or says why nothing is printed; a load of another
// day that fails (its history table away) leaves the earlier day named over its own figures, on the
// screen and on paper, and the screen shows that the day asked for is not there (the wait panel, or
// grids emptied); once the table is back, the screen's tick brings the day asked for, named.
#include "screens/graphs/FormFlotGraph.h"
#include "screens/graphs/FormGraph3Zoom.h"
#include "screens/graphs/FormGraphAir.h"
#include "screens/graphs/FormGraphBeltWork.h"
#include "screens/graphs/FormGraphGS.h"
#include "screens/graphs/FormGraphTS.h"
#include "screens/graphs/FormWebPrint.h"
#include "screens/tables/BaseView.h"
#include "screens/tables/BeltLog.h"
#include "screens/tables/LogView.h"
#include "screens/tables/PUF_Log.h"
#include "screens/tables/SvodTable.h"
#include "screens/tables/TableBelt.h"
#include "screens/tables/TableFlot.h"
#include "screens/tables/TableMain.h"
#include "screens/tables/Table_GS_work.h"

#include "TablesTestSupport.h"

#include "charts/LevelGraph.h"
#include "gridlib/print/PrViewGx.h"
#include "gridlib/print/PrvFrmGx.h"
#include "links/BeltScale.h"
#include "rtl/FileUtils.h"
#include "testlib/gui/Pdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using tablestest::TablesTest;

template <class T>
T* As(TForm* f) {
    return static_cast<T*>(f);
}

// How a screen's print reaches paper.
enum class TPrintKind {
    None,     // the screen prints nothing
    Report,   // an HTML report in the report window
    Preview,  // the grid printer's preview
};

// One screen that names a period, as the operator meets it.
struct Subject {
    const char* name;
    const char* table;  // a history table its load needs (renamed away to make the load fail)
    std::function<TForm*(TFormMain*)> make;  // also sets the global the main window's actions use
    TAction* TFormMain::*print;              // the main window's print action (TPrintKind::None: unused)
    TPrintKind kind;
    const char* whyNotLoaded;  // the box of a print that has nothing loaded to print
    std::function<void(TForm*, int)> pick;  // the date controls to that day of March 2010 (both shifts)
    std::function<TWinControl*(TForm*)> enterOn;
    std::function<void(TForm*)> tick;       // null: no timer (the next Enter loads)
    std::function<bool(TForm*)> showsWaiting;
    std::function<std::string(TForm*)> shown;  // what the screen shows of its rows
    bool emptiesOnFailure;  // a failed load of another period empties the grids (prints nothing)
};

// Slots holding a value on every chart of a graph screen, after the period it names.
std::string Curves(TForm* f) {
    auto* s = As<TGraphScreen>(f);
    int n = 0;
    for (int i = 0; i < TGraphScreen::MaxGraphs && s->GraphList[i]; ++i) {
        const TLevelGraph::TSlotTable& table = std::as_const(*s->GraphList[i]).Slots();
        for (const auto& graph : table)
            for (const TLevelGraphSlot& slot : graph) n += slot.HasMin ? 1 : 0;
    }
    return FormatDateTime("dd.mm.yyyy hh:nn", s->PeriodStart).str() + ", " + std::to_string(n) + " points";
}

std::string Messages(const std::vector<TDataSet*>& sets) {
    std::string out;
    for (TDataSet* ds : sets) {
        out += "[";
        if (ds->Active())
            for (ds->First(); !ds->Eof(); ds->Next()) out += ds->FieldByName("Message")->AsString().str() + ";";
        out += "]";
    }
    return out;
}

std::string Number(const Variant& v) { return VarIsNull(v) ? "null" : std::to_string(v.AsDouble()); }

Subject ShiftTable(const char* name, const char* table, std::function<TForm*(TFormMain*)> make,
                   TAction* TFormMain::*print, TPrintKind kind, std::function<std::string(TForm*)> shown) {
    return {name,
            table,
            std::move(make),
            print,
            kind,
            TShiftTableForm::NotLoadedPrintText,
            [](TForm* f, int day) { As<TShiftTableForm>(f)->DateTimePicker1->SetDate(EncodeDate(2010, 3, day)); },
            [](TForm* f) -> TWinControl* { return As<TShiftTableForm>(f)->DateTimePicker1; },
            [](TForm* f) {
                auto* t = As<TShiftTableForm>(f);
                // No rule of the timer's own asks: the tick carries out what stands.
                t->TickCount = 10;
                t->LastLoadTime = Now();
                t->TimerUpdateTimer(t->TimerUpdate);
            },
            [](TForm* f) { return As<TShiftTableForm>(f)->WaitPanel->Visible(); },
            std::move(shown),
            false};
}

Subject Journal(const char* name, const char* table, std::function<TForm*(TFormMain*)> make,
                TAction* TFormMain::*print) {
    return {name,
            table,
            std::move(make),
            print,
            print ? TPrintKind::Preview : TPrintKind::None,
            TJournalForm::NotLoadedText,
            [](TForm* f, int day) {
                As<TJournalForm>(f)->DateTimePicker1->SetDate(EncodeDate(2010, 3, day));
                As<TJournalForm>(f)->ComboBox1->SetItemIndex(2);
            },
            [](TForm* f) -> TWinControl* { return As<TJournalForm>(f)->DateTimePicker1; },
            [](TForm* f) { As<TJournalForm>(f)->TimerAutoRefreshTimer(As<TJournalForm>(f)->TimerAutoRefresh); },
            [](TForm* f) {
                for (const TJournalForm::TJournal& j : As<TJournalForm>(f)->Journals())
                    if (j.DataSet->Active()) return false;
                return true;
            },
            [](TForm* f) {
                std::vector<TDataSet*> sets;
                for (const TJournalForm::TJournal& j : As<TJournalForm>(f)->Journals()) sets.push_back(j.DataSet);
                return Messages(sets);
            },
            true};
}

Subject Graph(const char* name, const char* table, std::function<TForm*(TFormMain*)> make,
              TAction* TFormMain::*print) {
    return {name,
            table,
            std::move(make),
            print,
            TPrintKind::Report,
            TGraphScreen::NotLoadedPrintText,
            [](TForm* f, int day) {
                As<TGraphScreen>(f)->DateTimePicker1->SetDate(EncodeDate(2010, 3, day));
                As<TGraphScreen>(f)->ComboBox1->SetItemIndex(2);
            },
            [](TForm* f) -> TWinControl* { return As<TGraphScreen>(f)->DateTimePicker1; },
            [](TForm* f) { As<TGraphScreen>(f)->TimerUpdateTimer(As<TGraphScreen>(f)->TimerUpdate); },
            [](TForm* f) { return As<TGraphScreen>(f)->WaitPanel->Visible(); },
            Curves,
            false};
}

AnsiString ProgramDir() { return IncludeTrailingPathDelimiter(ExtractFilePath(ProgramFileName())); }

const std::vector<Subject>& Subjects() {
    static const std::vector<Subject> subjects = {
        // The work-time table's second statement of each period fails: the first one's sums must not show.
        ShiftTable("work-time table", "pu2",
                   [](TFormMain* m) -> TForm* { return FormSvodTable = NewForm<TFormSvodTable>(m); },
                   &TFormMain::ActionPrintTable, TPrintKind::Report,
                   [](TForm* f) { return As<TFormSvodTable>(f)->ValueLabel(5, 1)->Caption().str(); }),
        ShiftTable("flotation table", "puf_data",
                   [](TFormMain* m) -> TForm* { return FormTableFlot = NewForm<TFormTableFlot>(m); },
                   &TFormMain::ActionPrintTableFlot, TPrintKind::Report,
                   [](TForm* f) { return Number(As<TFormTableFlot>(f)->ValueField("OutField_D_VF")->OutValue()); }),
        ShiftTable("belt table", "belt_401",
                   [](TFormMain* m) -> TForm* { return FormTableBelt = NewForm<TFormTableBelt>(m); },
                   &TFormMain::ActionPrintTableBelt, TPrintKind::Report,
                   [](TForm* f) { return Number(As<TFormTableBelt>(f)->ValueField("OutField_D_G0")->OutValue()); }),
        // The general table's flotation statement comes last in each period.
        ShiftTable("general table", "puf_data",
                   [](TFormMain* m) -> TForm* { return FormTableMain = NewForm<TFormTableMain>(m); },
                   &TFormMain::ActionPrintTableMain, TPrintKind::Preview,
                   [](TForm* f) {
                       TClientDataSet* rows = As<TFormTableMain>(f)->ClientDataSetMainTable;
                       return Number(rows->Lookup("ParamName", "За сутки", "OtsWorkTime")) + " " +
                              Number(rows->Lookup("ParamName", "За сутки", "FlotMKub"));
                   }),
        ShiftTable("hydrosizer table", "pug",
                   [](TFormMain* m) -> TForm* { return FormTable_GS_work = NewForm<TFormTable_GS_work>(m); },
                   &TFormMain::ActionPrintTableGS, TPrintKind::Preview,
                   [](TForm* f) {
                       TClientDataSet* rows = As<TFormTable_GS_work>(f)->ClientDataSet1;
                       return rows->Active() ? Number(rows->Lookup("NPP", 3, "Out_RV")) : std::string();
                   }),
        // The jig machines' journal loads machine 2's table second.
        Journal("jig machines' journal", "pu2_log",
                [](TFormMain* m) -> TForm* { return FormLogView = NewForm<TFormLogView>(m); },
                &TFormMain::ActionPrintLogPU1),
        Journal("flotation journal", "puf_log",
                [](TFormMain* m) -> TForm* { return FormPUF_Log = NewForm<TFormPUF_Log>(m); },
                &TFormMain::ActionPrintFlotLog),
        Journal("weighing journal", "belt_log",
                [](TFormMain* m) -> TForm* { return FormBeltLog = NewForm<TFormBeltLog>(m); }, nullptr),
        {"database browser", "pug", [](TFormMain* m) -> TForm* { return FormBaseView = NewForm<TFormBaseView>(m); },
         nullptr, TPrintKind::None, "",
         [](TForm* f, int day) {
             As<TFormBaseView>(f)->DateTimePicker1->SetDate(EncodeDate(2010, 3, day));
             As<TFormBaseView>(f)->DateTimePicker3->SetDate(EncodeDate(2010, 3, day));
         },
         [](TForm* f) -> TWinControl* { return As<TFormBaseView>(f)->DateTimePicker1; }, nullptr,
         [](TForm* f) {
             // The table that failed shows nothing of the range before.
             return !As<TFormBaseView>(f)->DataSets[TFormBaseView::TableCount - 1]->Active();
         },
         [](TForm* f) {
             std::string out;
             for (TDataSet* ds : As<TFormBaseView>(f)->DataSets)
                 out += (ds->Active() ? std::to_string(ds->RecordCount()) : std::string("-")) + " ";
             return out;
         },
         true},
        Graph("bed heights", "pu1",
              [](TFormMain* m) -> TForm* {
                  return FormGraph3Zoom1 = NewForm<TFormGraph3Zoom>(m, 1, ProgramDir() + "Graph3ZoomK.INI");
              },
              &TFormMain::ActionPrintWPK),
        Graph("unloader speeds", "pu1",
              [](TFormMain* m) -> TForm* {
                  return FormGraphTS_1 = NewForm<TFormGraphTS>(m, 1, ProgramDir() + "GraphTS_K.INI");
              },
              &TFormMain::ActionPrintTSK),
        Graph("water-air cycle", "pu1",
              [](TFormMain* m) -> TForm* {
                  return FormGraphAir_1 = NewForm<TFormGraphAir>(m, 1, ProgramDir() + "GraphAir_K.INI");
              },
              &TFormMain::ActionPrintAirK),
        Graph("flotation graphs", "puf_data",
              [](TFormMain* m) -> TForm* { return FormFlotGraph = NewForm<TFormFlotGraph>(m); },
              &TFormMain::ActionPrintFlotGraph),
        // Two queries: belt 401's comes second.
        Graph("belt loads", "belt_401",
              [](TFormMain* m) -> TForm* { return FormGraphBeltWork = NewForm<TFormGraphBeltWork>(m); },
              &TFormMain::ActionPrintGraphBeltWork),
        Graph("hydrosizer graphs", "pug",
              [](TFormMain* m) -> TForm* {
                  FormGraphGS = NewForm<TFormGraphGS>(m, ProgramDir() + "GraphGS.INI");
                  FormGraphGS->ShowAllGraphs();
                  return FormGraphGS;
              },
              &TFormMain::ActionPrintGraphGS),
    };
    return subjects;
}

class ShownPeriodTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        At(2010, 3, 15);
        ClearBeltScales();
        if (!db) return;
        // The templates where each print looks for its own: the template folder or the program's.
        std::filesystem::create_directories(AnsiString(TemplateDir).str());
        for (const auto& e : std::filesystem::directory_iterator(testdb::SourcePath("templates")))
            for (const std::filesystem::path& to : {std::filesystem::path(AnsiString(TemplateDir).str()),
                                                   std::filesystem::path(dir.Path())})
                std::filesystem::copy_file(e.path(), to / e.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        // Every history table the screens read: rows on the 15th and on the 1st, each period with
        // figures of its own.
        const auto weight = [](int w) { return std::to_string(w); };
        for (const char* jig : {"pu1", "pu2"})
            InsertBoundaryRows(jig, "PostMoment, RAB, NRAB, TPST_1, TS_1, TIN", [&](int w) {
                return weight(w) + ", " + weight(w) + ", " + weight(w) + ", " + weight(w) + ", " + weight(w);
            });
        InsertBoundaryRows("puf_data", "RecMoment, RVF, RGF, SOF, URP",
                           [&](int w) { return weight(60 * w) + ", " + weight(w) + ", " + weight(w) + ", " + weight(w); });
        for (const char* belt : {"belt_386_2", "belt_401"})
            InsertBoundaryRows(belt, "RecMoment, G_1T1, TNK", [&](int w) { return weight(w) + ", " + weight(w); });
        InsertBoundaryRows("pug", "RecMoment, RV2_GS, RG2_GS", [&](int w) { return weight(60 * w) + ", " + weight(w); });
        for (const char* log : {"pu1_log", "pu2_log", "puf_log", "belt_log"})
            InsertBoundaryRows(log, "PostMoment, Message", [](int w) { return "'Запись " + std::to_string(w) + "'"; });
        FormWebPrint = NewForm<TFormWebPrint>(form);
        // The frame the screens are shown in, without the screens its own showing makes.
        form->OnShow = nullptr;
        guitest::ShowForm(form);
    }
    void TearDown() override {
        if (PreviewFormGx) PreviewFormGx->Hide();
        if (screen) screen->Free();
        ClearBeltScales();
        TablesTest::TearDown();
        FormWebPrint = nullptr;
    }
    // The screen made and in front, its timers still (the test ticks them), its first showing done.
    void Open(const Subject& s) {
        if (PreviewFormGx) PreviewFormGx->Hide();
        if (screen) screen->Free();
        screen = s.make(form);
        for (int i = 0; i < screen->ComponentCount(); ++i)
            if (auto* t = dynamic_cast<TTimer*>(screen->Components(i))) t->SetEnabled(false);
        guitest::MessageBoxRecorder boxes;
        form->ShowFormMaximized(screen);
        guitest::Pump();
        ASSERT_TRUE(testlib::WaitForStatements());
    }
    // Enter on the screen with its date controls on that day, and what its statements bring back.
    void Ask(const Subject& s, int day) {
        guitest::MessageBoxRecorder boxes;  // the screens whose failure reaches the message loop's box
        s.pick(screen, day);
        TWinControl* target = s.enterOn(screen);
        target->SetFocus();
        guitest::Key(VK_RETURN, 0, target);
        ASSERT_TRUE(testlib::WaitForStatements());
    }
    void Tick(const Subject& s) {
        guitest::MessageBoxRecorder boxes;
        if (s.tick) s.tick(screen);
        else Ask(s, 1);
        ASSERT_TRUE(testlib::WaitForStatements());
    }
    void Away(const Subject& s) { db->Exec(std::string("rename table ") + s.table + " to away"); }
    void Back(const Subject& s) { db->Exec(std::string("rename table away to ") + s.table); }

    // The main window's print action: the page's text, or the boxes shown instead.
    struct Printed {
        std::string text;
        std::vector<std::string> boxes;
    };
    Printed Print(const Subject& s) {
        Printed out;
        guitest::MessageBoxRecorder boxes;
        guitest::ModalDriver modal;
        modal.Then([&](TCustomForm* f) {
            out.text = testlib::SquashBlanks(FormWebPrint->CppWebBrowser1->PlainText().str());
            f->SetModalResult(mrCancel);
        });
        if (PreviewFormGx) PreviewFormGx->Hide();
        (form->*s.print)->Execute();
        EXPECT_TRUE(testlib::WaitForStatements());
        if (s.kind == TPrintKind::Preview && PreviewFormGx && PreviewFormGx->Visible()) {
            const std::string pdf = dir / (std::string("page") + std::to_string(++pages) + ".pdf");
            testlib::PrintDialogs dialogs(pdf);
            PreviewFormGx->PreviewGx1->PrintDialog();
            out.text = testlib::SquashBlanks(testlib::PdfText(pdf));
            PreviewFormGx->Hide();
        }
        EXPECT_LE(modal.Shown(), 1);
        for (const TMessageBoxRequest& b : boxes.Boxes()) out.boxes.push_back(b.Text.str());
        return out;
    }

    // The pages the open grid preview holds, printed into a PDF; the preview stays open.
    std::string PreviewPages() {
        const std::string pdf = dir / (std::string("page") + std::to_string(++pages) + ".pdf");
        testlib::PrintDialogs dialogs(pdf);
        PreviewFormGx->PreviewGx1->PrintDialog();
        return testlib::SquashBlanks(testlib::PdfText(pdf));
    }

    TForm* screen = nullptr;
    int pages = 0;
};

TEST_F(ShownPeriodTest, EachScreenNamesTheDayItShowsOnScreenAndOnPaper) {
    REQUIRE_TEST_DB();
    for (const Subject& s : Subjects()) {
        SCOPED_TRACE(s.name);
        const bool prints = s.kind != TPrintKind::None;

        // Before its first load, with its history table away: nothing is shown, nothing printed, and
        // the print says why.
        Away(s);
        Open(s);
        EXPECT_TRUE(s.showsWaiting(screen));
        if (prints) {
            const Printed none = Print(s);
            EXPECT_EQ(none.text, "");
            EXPECT_EQ(none.boxes, std::vector<std::string>{s.whyNotLoaded});
            EXPECT_TRUE(s.showsWaiting(screen));
        }
        Back(s);

        // A print before the first load loads the day first (today, the 15th) and prints it; the
        // screens that print nothing load it on Enter.
        Printed fifteenth;
        if (prints) {
            fifteenth = Print(s);
            EXPECT_TRUE(fifteenth.boxes.empty()) << fifteenth.boxes.front();
            EXPECT_NE(fifteenth.text.find("15.03.2010"), std::string::npos) << fifteenth.text;
            EXPECT_EQ(fifteenth.text.find("30.12.1899"), std::string::npos) << fifteenth.text;
        } else {
            Ask(s, 15);
        }
        EXPECT_FALSE(s.showsWaiting(screen));
        const std::string shown15 = s.shown(screen);

        // The 1st asked for with the table away: the screen keeps the 15th named over the 15th's
        // figures (or, a journal and the browser, shows nothing of it) and shows that it waits; so
        // does its print. Its tick tries again while the table is away, with the same outcome.
        Away(s);
        Ask(s, 1);
        for (int attempt = 0; attempt < 2; ++attempt) {
            SCOPED_TRACE(attempt ? "after a tick" : "after Enter");
            EXPECT_TRUE(s.showsWaiting(screen));
            if (s.emptiesOnFailure) {
                EXPECT_NE(s.shown(screen), shown15);
            } else {
                EXPECT_EQ(s.shown(screen), shown15);
            }
            if (attempt == 1) break;
            if (prints) {
                const Printed kept = Print(s);
                if (s.emptiesOnFailure) {
                    EXPECT_EQ(kept.text, "");
                    EXPECT_EQ(kept.boxes, std::vector<std::string>{s.whyNotLoaded});
                } else {
                    EXPECT_EQ(kept.text, fifteenth.text);
                    EXPECT_TRUE(kept.boxes.empty()) << kept.boxes.front();
                }
            }
            Tick(s);
        }

        // The table back, the screen's tick (the browser: the next Enter) brings the 1st, named.
        Back(s);
        Tick(s);
        EXPECT_FALSE(s.showsWaiting(screen));
        EXPECT_NE(s.shown(screen), shown15);
        if (prints) {
            const Printed first = Print(s);
            EXPECT_TRUE(first.boxes.empty()) << first.boxes.front();
            EXPECT_NE(first.text.find("01.03.2010"), std::string::npos) << first.text;
            EXPECT_EQ(first.text.find("15.03.2010"), std::string::npos) << first.text;
        }
        testlib::TakeEvents();
    }
}

// The preview of the 15th stays open while a load of the 1st fails (its history table away); the
// preview's setup accepted then records its pages anew once nothing is on its way: a shift table,
// which still shows the 15th, records the 15th again; a journal, whose grids let go of the 15th's rows
// for the 1st's, records nothing and says why, the preview keeping the 15th's pages.
TEST_F(ShownPeriodTest, APreviewRecordedAgainAfterAFailedLoadOfAnotherDaySaysWhyItKeepsItsPages) {
    REQUIRE_TEST_DB();
    for (const Subject& s : Subjects()) {
        if (s.kind != TPrintKind::Preview) continue;
        SCOPED_TRACE(s.name);
        Open(s);
        {
            guitest::MessageBoxRecorder boxes;
            (form->*s.print)->Execute();
            ASSERT_TRUE(testlib::WaitForStatements());
            ASSERT_EQ(boxes.Count(), 0);
        }
        ASSERT_TRUE(PreviewFormGx && PreviewFormGx->Visible());
        const std::string fifteenth = PreviewPages();
        ASSERT_NE(fifteenth.find("15.03.2010"), std::string::npos) << fifteenth;

        Away(s);
        Ask(s, 1);
        ASSERT_TRUE(s.showsWaiting(screen));
        guitest::MessageBoxRecorder boxes;
        guitest::ModalDriver modal;
        modal.Then([](TCustomForm* f) { f->SetModalResult(mrOk); });
        PreviewFormGx->tbtPrinterSetupDialog->Click();
        ASSERT_TRUE(testlib::WaitForStatements());
        EXPECT_EQ(modal.Shown(), 1);
        std::vector<std::string> said;
        for (const TMessageBoxRequest& b : boxes.Boxes()) said.push_back(b.Text.str());
        EXPECT_EQ(said, s.emptiesOnFailure ? std::vector<std::string>{s.whyNotLoaded} : std::vector<std::string>{});
        EXPECT_TRUE(PreviewFormGx->Visible());
        EXPECT_EQ(PreviewPages(), fifteenth);
        Back(s);
        testlib::TakeEvents();
    }
}

}  // namespace
