// The set-point dialog and the flotation link console, off-screen.
#include "links/FormInputNewSet.h"
#include "links/FormPUF_Link.h"

#include "core/Global.h"
#include "PufStation.h"
#include "WholeTexts.h"
#include "testlib/Clock.h"
#include "testlib/gui/GuiHarness.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include <memory>

using namespace puftest;

namespace {

class PufFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFormat = FormatSettings();
        FormatSettings() = TFormatSettings::Russian();
        form = NewMainWindow(nullptr);
        FormInputNewSet = dialog = new TFormInputNewSet(nullptr);
        FormPUF_Link = console = new TFormPUF_Link(nullptr);
        console->TimerUpdate->SetEnabled(false);  // ticks are driven by the tests
    }
    void TearDown() override {
        delete console;
        delete dialog;
        FormInputNewSet = nullptr;
        FormPUF_Link = nullptr;
        FreeMainWindow(form);
        FormatSettings() = savedFormat;
    }
    // The main window and the console again, over the scratch database, its connection open.
    void OnDatabase(testdb::ScratchDatabase& db) {
        FreeMainWindow(form);
        form = NewMainWindow(&db);
        delete console;
        FormPUF_Link = console = new TFormPUF_Link(nullptr);
        console->TimerUpdate->SetEnabled(false);
        ASSERT_TRUE(testlib::OpenConnection(form->SQLConnectionUser));
    }
    std::vector<std::string> Queue() {
        TCriticalSectionLock lock(form->PufCommandsLock);
        std::vector<std::string> out;
        for (int i = 0; i < form->PufCommands->Count(); ++i) out.push_back(form->PufCommands->Strings(i).str());
        return out;
    }

    StationFolder folder;
    TFormatSettings savedFormat;
    TFormMain* form = nullptr;
    TFormInputNewSet* dialog = nullptr;
    TFormPUF_Link* console = nullptr;
};

TEST_F(PufFormsTest, TypingReplacesThePrefilledValueAndEscapeCancels) {
    EXPECT_EQ(dialog->Caption(), "Новое задание");
    EXPECT_EQ(dialog->LabelParName->Caption(), "Наименование параметра:");
    guitest::ModalDriver modal;
    dialog->EditInput->SetText("35,5");
    AnsiString typed;
    modal.Then([&](TCustomForm*) {
        guitest::Type("7");
        typed = dialog->EditInput->Text();
        guitest::Click(dialog->BitBtn1);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(typed, "7");
    modal.Then([&](TCustomForm*) { guitest::Key(VK_ESCAPE); });
    EXPECT_NE(dialog->ShowModal(), mrOk);
    EXPECT_EQ(modal.Unexpected(), 0);
}

TEST_F(PufFormsTest, TheSetpointRequestQueuesOnlyACheckedNumber) {
    guitest::MessageBoxRecorder boxes;
    guitest::ModalDriver modal;
    struct Case {
        const char* name;
        const char* input;
        TModalResult result;
        const char* queued;  // nullptr: nothing
        bool box;
    };
    const Case cases[] = {
        {"a comma locale's number goes with a point", "12,5", mrOk, "SetTRRS:12.5", false},
        {"blanks around it", " 3 ", mrOk, "SetTRRS:3", false},
        {"cancelled", "12,5", mrCancel, nullptr, false},
        {"nothing typed", "  ", mrOk, nullptr, false},
        {"no number", "abc", mrOk, nullptr, true},
    };
    for (const Case& c : cases) {
        modal.Then([&](TCustomForm* f) {
            dialog->EditInput->SetText(c.input);
            f->SetModalResult(c.result);
        });
        {
            TCriticalSectionLock lock(form->PufCommandsLock);
            form->PufCommands->Clear();
        }
        boxes.Clear();
        QueuePufSetpoint(form, "Текущий расход собирателя", "TRRS");
        EXPECT_EQ(Queue(), c.queued ? std::vector<std::string>{c.queued} : std::vector<std::string>{}) << c.name;
        ASSERT_EQ(boxes.Count(), c.box ? 1 : 0) << c.name;
        if (c.box) {
            EXPECT_EQ(boxes.Last().Text, "Новое значение указано неверно.");
            EXPECT_EQ(boxes.Last().Caption, "Ошибка");
            EXPECT_EQ(boxes.Last().Flags & MB_ICONERROR, MB_ICONERROR);
        }
    }
    // Without the console's dataset the dialog comes empty.
    modal.Then([&](TCustomForm* f) {
        EXPECT_EQ(dialog->EditInput->Text(), "");
        f->SetModalResult(mrCancel);
    });
    QueuePufSetpoint(form, "x", "ZRRP");
}

TEST(PufConsoleText, UptimeInDaysHoursAndMinutes) {
    const TDateTime minute = 1.0 / 1440;
    struct Case {
        TDateTime uptime;
        const char* text;
    };
    const Case cases[] = {
        {0, " 00 минут."},
        {61 * minute, "1 час  01 минут."},
        {2 + 12.0 / 24 + 25 * minute, "2 дня 12 часов  25 минут."},
        {1 + 3.0 / 24, "1 день 3 часа  00 минут."},
        {5 + 21.0 / 24 + 59 * minute, "5 дней 21 часов  59 минут."},
        {21, "21 дней  00 минут."},
        // The clock set back since the thread's start.
        {-30 * minute, " 00 минут."},
        {-1.5, " 00 минут."},
    };
    for (const Case& c : cases) EXPECT_EQ(PufUptimeText(c.uptime), c.text) << c.uptime;
}

TEST_F(PufFormsTest, TheLabelsFollowTheThreadAndItsCounters) {
    console->TimerUpdateTimer(nullptr);
    EXPECT_EQ(console->LabelLinkState->Caption(), "Остановлен");
    EXPECT_EQ(console->LabelLinkState->Font()->Color(), clRed);
    EXPECT_EQ(console->Label_link_name->Caption(), "RS-485");
    EXPECT_EQ(console->LabelWorkTime->Caption(), "");
    EXPECT_EQ(console->LabelQueryCount->Caption(), "0");

    // What a running thread has written, an hour and a minute and a half ago on a held clock.
    testlib::TestClock clock;
    form->PufThreadActive = true;
    form->PufOverTcp = true;
    form->PufStartTime = clock.Get() - 61.5 / 1440;
    form->PufQueryCount = 1234;
    form->PufErrorCount = 7;
    console->TimerUpdateTimer(nullptr);
    EXPECT_EQ(console->LabelLinkState->Caption(), "Активен");
    EXPECT_EQ(console->LabelLinkState->Font()->Color(), clGreen);
    EXPECT_EQ(console->Label_link_name->Caption(), "TCP/IP");
    EXPECT_EQ(console->LabelWorkTime->Caption(), "1 час  01 минут.");
    EXPECT_EQ(console->LabelQueryCount->Caption(), "1234");
    EXPECT_EQ(console->LabelErrorCount->Caption(), "7");
    form->PufThreadActive = false;
}

// The link runs for months and years on a station that is never switched off: the uptime with a day
// count of three or four digits reads whole inside its group, beside its caption and not over it.
TEST_F(PufFormsTest, ALongUptimeReadsWhole) {
    testlib::TestClock clock;
    form->PufThreadActive = true;
    guitest::ShowForm(console);
    const auto textRight = [](TLabel* l) {
        QWidget* w = l->Widget();
        return w->x() + QFontMetrics(w->font()).horizontalAdvance(QString::fromStdString(l->Caption().str()));
    };
    auto* caption = dynamic_cast<TLabel*>(console->FindComponent("Label6"));
    ASSERT_NE(caption, nullptr);
    const TDateTime halfDay = 12.0 / 24 + 25.0 / 1440;
    for (TDateTime uptime : {21 + halfDay, 100 + halfDay, 1000 + halfDay}) {
        form->PufStartTime = clock.Get() - uptime;
        console->TimerUpdateTimer(nullptr);
        guitest::Settle();
        TLabel* label = console->LabelWorkTime;
        SCOPED_TRACE(label->Caption().str());
        EXPECT_LE(textRight(label), console->GroupBox2->Widget()->contentsRect().right());
        EXPECT_LT(textRight(caption), label->Widget()->x());
    }
    form->PufThreadActive = false;
}

TEST_F(PufFormsTest, LinkSettingsAreStoredOnlyWithAValidSpeed) {
    guitest::MessageBoxRecorder boxes;
    form->PufComPort = "COM1";
    form->PufComSpeed = 38400;
    form->PufIP = "192.168.3.1";
    console->FormShow(nullptr);
    EXPECT_EQ(console->EditPortName->Text(), "COM1");
    EXPECT_EQ(console->ComboBoxLinkSpeed->Text(), "38400");
    EXPECT_FALSE(console->CheckBoxLanLink->Checked());
    EXPECT_EQ(console->Edit_PUF_IP->Text(), "192.168.3.1");

    console->EditPortName->SetText("/dev/ttyUSB0");
    console->CheckBoxLanLink->SetChecked(true);
    console->Edit_PUF_IP->SetText("10.0.0.5");
    console->ComboBoxLinkSpeed->SetText("abc");
    console->ButSetLinkParamClick(nullptr);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Скорость обмена указана неверно.");
    EXPECT_EQ(boxes.Last().Caption, "Ошибка");
    EXPECT_EQ(form->PufComPort, "COM1");
    EXPECT_EQ(form->PufComSpeed, 38400);
    EXPECT_FALSE(form->PufLanEnabled);
    EXPECT_EQ(form->PufIP, "192.168.3.1");

    // A port or address the station's file could not keep as typed is refused, with the reason, and
    // nothing is taken.
    console->ComboBoxLinkSpeed->SetText("12345");
    struct Refused {
        TEdit* edit;
        const char* text;
        const char* box;
    } refused[] = {
        {console->EditPortName, "/dev/ttyUSB0\n[main]",
         "Порт содержит перевод строки или другой управляющий знак, а такой текст не сохранится в файле настроек."},
        {console->Edit_PUF_IP, " 10.0.0.5",
         "IP адрес ПУФ начинается или кончается пробелом, а такой текст не сохранится в файле настроек."},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.text);
        guitest::MessageBoxRecorder refusal;
        const AnsiString was = r.edit->Text();
        r.edit->SetText(r.text);
        console->ButSetLinkParamClick(nullptr);
        r.edit->SetText(was);
        ASSERT_EQ(refusal.Count(), 1);
        EXPECT_EQ(refusal.Last().Text, r.box);
        EXPECT_EQ(form->PufComPort, "COM1");
        EXPECT_EQ(form->PufComSpeed, 38400);
        EXPECT_EQ(form->PufIP, "192.168.3.1");
    }

    // A speed the serial link does not know is stored all the same; the next start refuses it.
    console->CheckBoxLanLink->SetChecked(false);
    console->ButSetLinkParamClick(nullptr);
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(form->PufComPort, "/dev/ttyUSB0");
    EXPECT_EQ(form->PufComSpeed, 12345);
    EXPECT_EQ(form->PufIP, "10.0.0.5");
    TakeEvents();
    // The station's database is out of reach: a box once the connect is back, and the thread goes on.
    // (The window's log timer, which the wait lets run, must leave the thread's event to the test.)
    form->TimerGetLog->SetEnabled(false);
    console->ButPuskClick(nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        Application->ProcessMessages();
        return form->PufThreadHandle && form->PufThreadHandle->Finished() && boxes.Count() == 2;
    }, 10000));
    EXPECT_EQ(boxes.Last().Text.Pos("не могу подключиться к MySQL серверу.\n"), 1) << boxes.Last().Text;
    EXPECT_EQ(form->ICPLinkPUF->Status(), "Попытка соединения с неправильной скоростью!");
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"Поток связи c ПУФ: Не могу подключить порт /dev/ttyUSB0"});
    console->ButStopClick(nullptr);
    EXPECT_EQ(form->PufThreadHandle, nullptr);
}

TEST_F(PufFormsTest, ASetpointCommandNeedsAParameterAndANumber) {
    guitest::MessageBoxRecorder boxes;
    struct Case {
        const char* name;
        int index;
        const char* value;
        const char* box;     // nullptr: none
        const char* queued;  // nullptr: nothing
    };
    const Case cases[] = {
        {"no parameter", -1, "1", "Выберите изменяемый параметр.", nullptr},
        {"no number", 0, "x1", "Новое значение указано неверно.", nullptr},
        {"collector flow", 0, "35", nullptr, "SetTRRS:35"},
        {"frother flow", 1, "11,9", nullptr, "SetTRRP:11.9"},
        {"a comma and blanks", 2, " 7,5 ", nullptr, "SetZRRS:7.5"},
        {"frother set-point", 3, "-0,25", nullptr, "SetZRRP:-0.25"},
    };
    for (const Case& c : cases) {
        {
            TCriticalSectionLock lock(form->PufCommandsLock);
            form->PufCommands->Clear();
        }
        boxes.Clear();
        console->ComboBoxSignalName->SetItemIndex(c.index);
        console->EditNewVal->SetText(c.value);
        console->ButSetCmdClick(nullptr);
        EXPECT_EQ(Queue(), c.queued ? std::vector<std::string>{c.queued} : std::vector<std::string>{}) << c.name;
        ASSERT_EQ(boxes.Count(), c.box ? 1 : 0) << c.name;
        if (c.box) {
            EXPECT_EQ(boxes.Last().Text, c.box) << c.name;
        }
    }
}

TEST_F(PufFormsTest, AValueTypedBeforeAParameterIsChosenGoesNowhere) {
    // The console opens with no parameter chosen: the operator picks which set-point a value is for,
    // it is never the first one by default.
    guitest::MessageBoxRecorder boxes;
    guitest::ShowForm(console);
    EXPECT_EQ(console->ComboBoxSignalName->ItemIndex(), -1);
    EXPECT_EQ(console->ComboBoxSignalName->Text(), "");
    console->EditNewVal->SetText("35");
    guitest::Click(console->ButSetCmd);
    EXPECT_EQ(Queue(), std::vector<std::string>{});
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Выберите изменяемый параметр.");
    // Once chosen, the same value goes to that set-point.
    console->ComboBoxSignalName->SetItemIndex(1);
    guitest::Click(console->ButSetCmd);
    EXPECT_EQ(Queue(), std::vector<std::string>{"SetTRRP:35"});
}

// The console stays whole on an 800 x 600 screen, with its title bar and frame, and so does each of
// its pages. Every caption, value and set-point name on them reads whole: the four names differ only
// at their ends, so a name cut short can be taken for another.
TEST_F(PufFormsTest, TheConsoleShowsEveryTextWhole) {
    form->PufComPort = "/dev/ttyUSB0";
    form->PufIP = "192.168.100.200";
    console->FormShow(nullptr);
    console->TimerUpdateTimer(nullptr);
    guitest::ShowForm(console);
    QStyle* style = QApplication::style();
    EXPECT_LE(console->Height() + style->pixelMetric(QStyle::PM_TitleBarHeight) +
                  2 * style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth),
              600);
    for (TGroupBox* group : {console->GroupBox1, console->GroupBox2, console->GroupBox3})
        EXPECT_LE(group->Top() + group->Height(), console->TabSheet2->ClientHeight()) << group->Caption();
    for (int page = 0; page < console->PageControl1->PageCount(); ++page) {
        console->PageControl1->SetActivePageIndex(page);
        guitest::Settle();
        EXPECT_EQ(linkstest::CutTexts(console), std::vector<std::string>{}) << page;
    }
}

// The controller has not sent its state yet: the table has no row (a station whose thread never ran),
// or the row the thread made with its time alone. The grid names the parameters and shows no value
// for them, not a date of 1899 and zeros the controller never sent.
TEST_F(PufFormsTest, TheStateGridShowsNoValueTheControllerHasNotSent) {
    REQUIRE_TEST_DB();
    testdb::ScratchDatabase db;
    ASSERT_NO_FATAL_FAILURE(OnDatabase(db));
    const TStringGrid* g = console->StringGridCurState;
    struct Step {
        const char* what;
        const char* sql;
        const char* moment;
    } steps[] = {
        {"no row", nullptr, ""},
        {"the row with its time alone", "insert into puf_state (RecMoment) values ('2024-05-01 10:20:30')",
         "01.05.2024 10:20:30"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.sql) db.Exec(s.sql);
        TFormPUF_Link::RefreshTicks = 0;
        for (int i = 0; i < 5; ++i) console->TimerUpdateTimer(nullptr);
        EXPECT_TRUE(testlib::WaitForStatements(form));
        ASSERT_EQ(g->RowCount(), 20);
        EXPECT_EQ(g->Cells(0, 1), "Дата, время");
        EXPECT_EQ(g->Cells(1, 1), s.moment);
        EXPECT_EQ(g->Cells(0, 2), "PLF");
        EXPECT_EQ(g->Cells(0, 19), "ALARMS");
        for (int row = 2; row < g->RowCount(); ++row) EXPECT_EQ(g->Cells(1, row), "") << g->Cells(0, row);
    }
}

TEST_F(PufFormsTest, TheStateGridShowsEveryColumnOfTheStateRow) {
    REQUIRE_TEST_DB();
    testdb::ScratchDatabase db;
    db.Exec("insert into puf_state (RecMoment, PLF, RVF, ALARMS) values ('2024-05-01 10:20:30', 1234.5, 0.25, 1)");
    ASSERT_NO_FATAL_FAILURE(OnDatabase(db));
    TFormPUF_Link::RefreshTicks = 0;
    for (int i = 0; i < 4; ++i) console->TimerUpdateTimer(nullptr);
    EXPECT_TRUE(testlib::WaitForStatements(form));
    EXPECT_EQ(console->StringGridCurState->Cells(0, 0), "") << "only every fifth tick reads the row";
    console->TimerUpdateTimer(nullptr);
    // The row comes on the status connection's thread; the grid takes it when it is there.
    EXPECT_TRUE(testlib::WaitForStatements(form));
    const TStringGrid* g = console->StringGridCurState;
    EXPECT_EQ(g->RowCount(), 20);  // the header, the time stamp and 18 values
    EXPECT_EQ(g->Cells(0, 0), "Параметр");
    EXPECT_EQ(g->Cells(1, 0), "Значение");
    EXPECT_EQ(g->Cells(0, 1), "Дата, время");
    EXPECT_EQ(g->Cells(1, 1), "01.05.2024 10:20:30");
    EXPECT_EQ(g->Cells(0, 2), "PLF");
    EXPECT_EQ(g->Cells(1, 2), FormatFloat("### ##0.###", 1234.5));
    EXPECT_EQ(g->Cells(0, 3), "RVF");
    EXPECT_EQ(g->Cells(1, 3), FormatFloat("### ##0.###", 0.25));
    EXPECT_EQ(g->Cells(0, 19), "ALARMS");
    EXPECT_EQ(g->Cells(1, 19), FormatFloat("### ##0.###", 1));
    EXPECT_TRUE(console->SQLClientDataSetCurState->Active());
    // Every row is on the page, the last alarm flags too.
    guitest::ShowForm(console);
    console->PageControl1->SetActivePage(console->TabSheet1);
    const TRect client = g->ClientRect();
    for (int row = 0; row < g->RowCount(); ++row) {
        const TRect cell = g->CellRect(1, row);
        EXPECT_FALSE(cell.IsEmpty()) << row;
        EXPECT_LE(cell.Bottom, client.Bottom) << row << " " << g->Height();
        EXPECT_LE(cell.Right, client.Right) << row;
    }
}

}  // namespace
