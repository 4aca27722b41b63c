// What the flotation link holds when the operator confirms the exit is not lost without a word: the
// set-points the controller has not taken are named in the exit's one box, and the journal line whose
// row the exit gave up is stored once by the next run of the program on the same configuration.
#include "links/PufThread.h"

#include "links/FormInputNewSet.h"
#include "links/FormPUF_Link.h"
#include "PufStation.h"
#include "rtl/IniFiles.h"
#include "testlib/DataTestSupport.h"
#include "testlib/gui/GuiHarness.h"
#include "tools/pufsim/PufSimulator.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <future>
#include <memory>
#include <string>

using namespace puftest;
using pufsim::Fault;

namespace {

class PufExitTest : public ThreadStationTest {
protected:
    void SetUp() override {
        ThreadStationTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        OpenConsole();
    }
    void TearDown() override {
        console.reset();
        FormPUF_Link = nullptr;
        ThreadStationTest::TearDown();
    }
    // The link console of the station now running (it reaches the main window of its making).
    void OpenConsole() {
        console.reset(FormPUF_Link = new TFormPUF_Link(nullptr));
        console->TimerUpdate->SetEnabled(false);
    }
    // The exit as the operator confirms it, the question answered Yes; the window's going is left to the
    // event loop when a save is still on its way.
    void ConfirmExit() {
        boxes.Answer(IDYES);
        form->OnShow = nullptr;  // a window outside the start-up: no screens to create
        guitest::ShowForm(form);
        form->Close();
        ASSERT_GE(boxes.Count(), 1);
        ASSERT_EQ(boxes.Boxes()[0].Text, "Вы действительно хотите завершить работу с программой?");
    }
    // The INSERTs into table that sessions of the test's database are running (or waiting to run).
    long long InsertsOnTheirWay(const std::string& table) {
        return std::stoll(*db->Scalar("select count(*) from information_schema.PROCESSLIST where DB = '" + db->Name() +
                                      "' and INFO like 'INSERT INTO " + table + "%'"));
    }
    // The program started again on the same folder and controller: a main window reading the
    // configuration the last one left.
    void StartProgram() {
        form = NewMainWindow(db.get());
        form->PufComPort = sim.SlavePath().c_str();
        form->PufComSpeed = 38400;
        OpenConsole();
        boxes.Clear();
    }
    // The window freed as the program ends; its console first.
    void EndProgram() {
        console.reset();
        FormPUF_Link = nullptr;
        FreeMainWindow(form);
    }
    std::size_t QueueLength() {
        TCriticalSectionLock lock(form->PufCommandsLock);
        return static_cast<std::size_t>(form->PufCommands->Count());
    }
    // The link started, and the operator sets "Текущий расход собирателя" to 12,5 in the console and
    // "Удельный расход пенообразователя" to 3 from the main window's menu (its dialog given), the hourly
    // clock command queued behind them.
    void QueueSetpoints(TFormInputNewSet* dialog) {
        console->ButPuskClick(nullptr);
        console->ComboBoxSignalName->SetItemIndex(0);
        console->EditNewVal->SetText("12,5");
        console->ButSetCmdClick(nullptr);
        guitest::ModalDriver modal;
        modal.Then([&](TCustomForm* f) {
            dialog->EditInput->SetText("3");
            f->SetModalResult(mrOk);
        });
        form->ActionSetZRRP->Execute();
        QueuePufSetTime(form);
        ASSERT_EQ(QueueLength(), 3u);
    }

    datatest::RussianLocale locale;
    guitest::MessageBoxRecorder boxes;
    std::unique_ptr<TFormPUF_Link> console;
};

// The operator sets two set-points and the clock command is queued behind them (QueueSetpoints). What
// the controller has not taken when the exit is confirmed is named in the one "Выход" box, with a save
// that failed while the exit waited; the clock command is the program's own and is not named. Nothing
// is named once the controller has taken everything.
TEST_F(PufExitTest, SetpointsTheControllerHasNotTakenAreNamedInTheExitsOneBox) {
    auto dialog = std::unique_ptr<TFormInputNewSet>(FormInputNewSet = new TFormInputNewSet(nullptr));
    struct Case {
        const char* name;
        bool refused;  // the controller refuses the first set-point, so nothing behind it goes either
    };
    const Case cases[] = {{"the controller refuses the set-point", true}, {"the controller takes them", false}};
    bool first = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!first) StartProgram();
        first = false;
        // The controller refuses the first set-point while the three are queued, so the link thread cannot
        // take any of them before the queue is counted; where it takes them, it does so afterwards.
        sim.ClearFaults();
        sim.SetPersistentFault(Fault::Refuse, "SetTRRS");
        ASSERT_NO_FATAL_FAILURE(QueueSetpoints(dialog.get()));
        if (!k.refused) sim.ClearFaults();
        if (k.refused)
            ASSERT_TRUE(sim.WaitUntil([&] { return sim.FaultCount(Fault::Refuse) > 0; }, std::chrono::seconds(30)));
        else
            ASSERT_TRUE(WaitUntil([&] { return QueueLength() == 0; }, 30000));

        // A save of the operator's on the general connection, held behind a statement there, fails once
        // the exit waits for it.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        if (k.refused) {
            form->SQLConnection1->Run([released](TSQLSession&) { released.wait(); }, nullptr);
            form->SQLConnection1->RunWrite(
                "Константы: «Первая» = 7", [](TSQLSession&) { throw Exception("отказано"); }, nullptr);
        }
        ASSERT_NO_FATAL_FAILURE(ConfirmExit());
        if (k.refused) {
            release.set_value();
            ASSERT_TRUE(WaitUntil([&] {
                Application->ProcessMessages();
                return boxes.Count() > 1;
            }, 30000));
            ASSERT_EQ(boxes.Count(), 2);
            EXPECT_EQ(boxes.Last().Caption, "Выход");
            EXPECT_EQ(boxes.Last().Text,
                      "Эти изменения не сохранены в базе данных, или сервер не подтвердил их сохранение:\n"
                      "Константы: «Первая» = 7\n\n"
                      "Эти задания не переданы в ПУФ, или ПУФ не подтвердил их приём:\n"
                      "Текущий расход собирателя: 12,5\n"
                      "Удельный расход пенообразователя: 3");
        } else {
            EXPECT_EQ(boxes.Count(), 1) << boxes.Last().Text;
        }
        EndProgram();
    }
    FormInputNewSet = nullptr;
}

// The settings file cannot be written (a folder stands in its place) when the operator confirms the exit
// with the window's close button: the failure is shown, and the window stays on the screen with the link
// running on, the set-points still waiting for the controller, which refuses the first. The next close
// goes without asking, and the link thread has been told to stop before the exit's one box names what the
// controller has not taken: it ends on its own while the box shows, so nothing the box names goes out
// after all.
TEST_F(PufExitTest, TheLinkIsToldToStopBeforeTheBoxNamesTheSetpointsWhenTheSettingsCouldNotBeWritten) {
    auto dialog = std::unique_ptr<TFormInputNewSet>(FormInputNewSet = new TFormInputNewSet(nullptr));
    sim.SetPersistentFault(Fault::Refuse, "SetTRRS");
    ASSERT_NO_FATAL_FAILURE(QueueSetpoints(dialog.get()));
    ASSERT_TRUE(sim.WaitUntil([&] { return sim.FaultCount(Fault::Refuse) > 0; }, std::chrono::seconds(30)));
    const std::filesystem::path ini = form->IniFileName.str();
    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);

    boxes.Answer(IDYES);
    form->OnShow = nullptr;  // a window outside the start-up: no screens to create
    guitest::ShowForm(form);
    form->Widget()->close();
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Boxes()[0].Text, "Вы действительно хотите завершить работу с программой?");
    // A folder in the file's place is neither read nor replaced: the box names the file and says so.
    EXPECT_NE(boxes.Last().Text.str().find("plantmon.INI\": это папка, а не файл. Файл не перезаписан."),
              std::string::npos)
        << boxes.Last().Text;
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(form->Widget()->isVisible());
    EXPECT_TRUE(form->PufThreadActive.load()) << "the link stopped while the window stays";
    const int refusals = sim.FaultCount(Fault::Refuse);
    ASSERT_TRUE(sim.WaitUntil([&] { return sim.FaultCount(Fault::Refuse) > refusals; }, std::chrono::seconds(30)))
        << "the link no longer offers the set-point";

    bool threadEndedWhileTheBoxShowed = false;
    boxes.OnBox = [&](const TMessageBoxRequest&) {
        threadEndedWhileTheBoxShowed = WaitUntil([&] { return !form->PufThreadActive.load(); }, 30000);
        return 0;
    };
    form->Widget()->close();
    ASSERT_EQ(boxes.Count(), 3);
    EXPECT_EQ(boxes.Last().Caption, "Выход");
    // The settings, tried once more as the window goes, still cannot be written: the same box says so.
    const std::string says = boxes.Last().Text.str();
    EXPECT_EQ(says.rfind("Эти задания не переданы в ПУФ, или ПУФ не подтвердил их приём:\n"
                         "Текущий расход собирателя: 12,5\n"
                         "Удельный расход пенообразователя: 3\n\n"
                         "Настройки программы не сохранены в файле:\n",
                         0),
              0u)
        << says;
    EXPECT_NE(says.find("plantmon.INI\": это папка, а не файл. Файл не перезаписан"), std::string::npos) << says;
    EXPECT_TRUE(threadEndedWhileTheBoxShowed) << "the link thread was not told to stop before the box";
    boxes.OnBox = nullptr;
    EXPECT_EQ(QueueLength(), 3u);
    EndProgram();
    FormInputNewSet = nullptr;
}

// The journal line's INSERT is held in the server (a session of the test's keeps its table locked for
// reading) when the operator confirms the exit. The program ends, the lock is let go (the INSERT then
// runs, or was interrupted), and the program is started again on the same configuration folder and the
// same controller, which still offers the line since its deletion was never confirmed: the line is in
// puf_log exactly once, the controller's copy deleted, and the configuration keeps nothing of it after
// that run's own exit. Whatever the controller's text holds (a line feed, which the serial link passes,
// followed by what would read as a section and key of the file, control bytes, a byte Windows-1251
// has no letter for, and a blank at its end; a moment no reader takes, which goes into the row's
// text), it comes back from the file as it was, and the file keeps its own shape.
TEST_F(PufExitTest, AJournalLineGivenUpAtTheExitIsStoredOnceByTheNextRun) {
    TestSession locker(*db);
    ASSERT_TRUE(locker.Connected());
    auto run = [&](const std::string& sql) { locker.Run(sql); };
    auto inserting = [&] { return InsertingLogLine(); };
    struct Case {
        const char* name;
        bool insertRuns;  // the INSERT given up by the exit runs once the lock goes
        bool reshaping;   // the controller's text would reshape the file, its moment reads as none
    };
    const Case cases[] = {{"its INSERT ran after the exit", true, false},
                          {"its INSERT never ran", false, false},
                          {"its INSERT ran, its text reshaping the file", true, true}};
    int minute = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Blanks, quotes and a tab: the configuration gives the controller's text back as it was.
        std::string message = " \"line\t" + std::to_string(++minute) + "\"";
        std::string moment = "2024-05-01 08:0" + std::to_string(minute) + ":00";
        std::string text = message;
        if (k.reshaping) {
            // Control bytes, and a byte Windows-1251 has no letter for: the link takes it as U+FFFD.
            message += " Насос = [стоп]\x01\x7F\x98\n[main]\nFirstChangeStart=23\n ";
            moment = "08:0" + std::to_string(minute) + " [утро]";
            text = moment + " " + message;
            text.replace(text.find('\x98'), 1, "\xEF\xBF\xBD");
        }
        const std::string rows = "Message = '" + text + "'";
        run("LOCK TABLES puf_log READ");
        console->ButPuskClick(nullptr);
        const int id = sim.AddLogEntry(message, moment);
        ASSERT_TRUE(WaitUntil([&] { return !inserting().empty(); }, 30000)) << "the INSERT did not come";

        ASSERT_NO_FATAL_FAILURE(ConfirmExit());
        EXPECT_EQ(boxes.Count(), 1) << boxes.Last().Text;
        EndProgram();
        {
            TIniFile ini(AnsiString(folder / "plantmon.INI"));
            EXPECT_EQ(ini.ReadString("main", "FirstChangeStart", ""), "7");
            EXPECT_TRUE(ini.SectionExists("PUF_log_in_hand"));
        }
        if (!k.insertRuns) run("KILL QUERY " + inserting());
        run("UNLOCK TABLES");
        ASSERT_TRUE(WaitUntil([&] { return inserting().empty(); }, 30000));
        ASSERT_EQ(Rows("puf_log", rows), k.insertRuns ? 1 : 0);
        ASSERT_EQ(sim.LogEntries().size(), 1u) << "the controller still has the line";

        // The next run of the program.
        StartProgram();
        console->ButPuskClick(nullptr);
        ASSERT_TRUE(sim.WaitUntil([&] { return sim.LogEntries().empty(); }, std::chrono::seconds(30)));
        EXPECT_EQ(Rows("puf_log", rows), 1);
        EXPECT_EQ(sim.DeletedLogIds().back(), id);

        // Its own exit: the line is stored, the configuration keeps nothing of it.
        ASSERT_NO_FATAL_FAILURE(ConfirmExit());
        EndProgram();
        TStringList sections;
        TIniFile(AnsiString(folder / "plantmon.INI")).ReadSections(&sections);
        EXPECT_EQ(sections.IndexOf("PUF_log_in_hand"), -1);
        StartProgram();
    }
}

}  // namespace

namespace {

// The journal line's INSERT given up at the exit still waits on the server (a backup keeps the table
// locked) when the program is started again: the server runs it once the lock goes, whatever became of
// the program that sent it. The next run must not count the rows before that INSERT has ended and send
// a second one, which would run too.
TEST_F(PufExitTest, AJournalLineWhoseInsertStillWaitsOnTheServerAtTheNextStartIsStoredOnce) {
    TestSession locker(*db);
    ASSERT_TRUE(locker.Connected());
    auto pending = [&] { return InsertsOnTheirWay("puf_log"); };
    locker.Run("LOCK TABLES puf_log READ");
    console->ButPuskClick(nullptr);
    const int id = sim.AddLogEntry("Бак собирателя заправлен", "2024-05-01 08:01:00");
    ASSERT_TRUE(WaitUntil([&] { return pending() == 1; }, 30000)) << "the INSERT did not come";
    ASSERT_NO_FATAL_FAILURE(ConfirmExit());
    EndProgram();

    // The next run, while the first run's INSERT still waits for the table: its journal step comes
    // round twice, or it sends an INSERT of its own.
    StartProgram();
    const int asked = sim.Count("GetLogRec");
    console->ButPuskClick(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return pending() == 2 || sim.Count("GetLogRec") >= asked + 2; }, 30000));
    ASSERT_EQ(sim.LogEntries().size(), 1u) << "the controller still has the line";
    locker.Run("UNLOCK TABLES");
    ASSERT_TRUE(sim.WaitUntil([&] { return sim.LogEntries().empty(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(WaitUntil([&] { return pending() == 0; }, 30000));
    EXPECT_EQ(Rows("puf_log", "Message = 'Бак собирателя заправлен'"), 1);
    EXPECT_EQ(sim.DeletedLogIds().back(), id);
}

}  // namespace

namespace {

// The same for a data record: its INSERT given up at the exit still waits on the server when the program
// is started again, and the controller, never told the record was saved, offers it again. The next run
// must not look for its row before that INSERT has ended and insert a second one.
TEST_F(PufExitTest, ADataRecordWhoseInsertStillWaitsOnTheServerAtTheNextStartIsStoredOnce) {
    TestSession locker(*db);
    ASSERT_TRUE(locker.Connected());
    auto pending = [&] { return InsertsOnTheirWay("puf_data"); };
    locker.Run("LOCK TABLES puf_data READ");
    console->ButPuskClick(nullptr);
    const std::string key = sim.AddRecord("2024-05-01 08:01:00");
    ASSERT_TRUE(WaitUntil([&] { return pending() == 1; }, 30000)) << "the INSERT did not come";
    ASSERT_NO_FATAL_FAILURE(ConfirmExit());
    EndProgram();

    StartProgram();
    const int asked = sim.Count("GetUnsavedRecord");
    console->ButPuskClick(nullptr);
    ASSERT_TRUE(WaitUntil([&] { return pending() == 2 || sim.Count("GetUnsavedRecord") >= asked + 2; }, 30000));
    ASSERT_EQ(sim.UnsavedRecords().size(), 1u) << "the controller still has the record";
    locker.Run("UNLOCK TABLES");
    ASSERT_TRUE(sim.WaitForAcknowledged(1, std::chrono::seconds(30)));
    ASSERT_TRUE(WaitUntil([&] { return pending() == 0; }, 30000));
    EXPECT_EQ(Rows("puf_data", "RecMoment = '" + key + "'"), 1);
    EXPECT_EQ(sim.AcknowledgedKeys(), std::vector<std::string>{key});
}

}  // namespace
