// What the operator saves in the settings dialog is never lost or reported wrongly: the confirmed exit
// finishes a save still on its way (or names it when it cannot), a save whose COMMIT went unanswered is
// settled against the database before anything is sent again, and a save's results are taken whatever
// the dialog asked of its rows meanwhile.
#include "app/FormConfig.h"

#include "screens/graphs/GraphsTestSupport.h"

#include "gui/WinApi.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/SilentHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>

namespace {

class SavesTest : public graphstest::GraphDbStation {
protected:
    void SetUp() override {
        GraphDbStation::SetUp();
        REQUIRE_TEST_DB();
        threadsBefore = TSQLConnection::RunningThreads();
        FormMain->OnShow = nullptr;
        db->Exec(
            "insert into setup (ConstName, ConstVal, Comment) values ('A_CONST', 1.5, 'Первая'), "
            "('B_CONST', 2.5, 'Вторая')");
        db->Exec(
            "insert into kalibr (PultIndex, SignalName, AVal, FVal) values (1, 'TPST_1', 0, 0), "
            "(1, 'TPST_1', 100, 50)");
        dialog = NewForm<TFormConfig>(nullptr);
        FormConfig = dialog;
    }
    void TearDown() override {
        FreeDialog();
        SetTickCountSource(nullptr);
        Release();
        GraphDbStation::TearDown();
        EXPECT_TRUE(testlib::WaitForConnectionThreads(threadsBefore));
    }
    void FreeDialog() {
        if (!dialog) return;
        Application->FormDestroyed(dialog);
        dialog->Free();
        dialog = nullptr;
    }
    // The dialog on screen with its rows, on the page given.
    void ShowDialog(TTabSheet* page) {
        Application->FormCreated(dialog);
        dialog->Show();
        dialog->FormShow(dialog);
        ASSERT_TRUE(testlib::WaitForStatements());
        dialog->PageControl1->SetActivePage(page);
        guitest::ShowForm(dialog);
    }
    // The general connection's thread held by a statement that waits on the server, until Release.
    void Hold() {
        std::shared_future<void> released = release.get_future().share();
        FormMain->SQLConnection1->Run([released](TSQLSession&) { released.wait(); }, nullptr);
        held = true;
    }
    void Release() {
        if (held) release.set_value();
        held = false;
    }
    // A calibration point of the selected signal, added as the operator adds one and posted.
    void AddPoint(double hardware, double physical) {
        guitest::Click(dialog->ButAddRecord);
        TClientDataSet* cds = dialog->ClientDataSetKalibr;
        ASSERT_EQ(cds->State(), dsInsert);
        cds->FieldByName("AVal")->SetAsFloat(hardware);
        cds->FieldByName("FVal")->SetAsFloat(physical);
        cds->Post();
    }
    std::string Value(const std::string& sql) { return db->Scalar(sql).value_or("NULL"); }

    TFormConfig* dialog = nullptr;
    int threadsBefore = 0;
    std::promise<void> release;
    bool held = false;
};

// The exit confirmed while a constant the operator posted waits behind a statement on the general
// connection, a screen's read waiting behind both: the window stays and says what it waits for, the
// read is dropped, and a second exit asks nothing. Returns once the exit has been asked for.
class ExitTest : public SavesTest {
protected:
    void PostAConstantBehindAStatementAndExit() {
        ASSERT_NO_FATAL_FAILURE(ShowDialog(dialog->TabSheetConstEditor));
        TDBGridGx* grid = dialog->DBGridGxConstList;
        ASSERT_TRUE(dialog->ClientDataSetSetup->Locate("ConstName", Variant("A_CONST"), {}));
        grid->SetFocus();
        ASSERT_TRUE(guitest::WaitFor([grid] { return grid->Focused(); }));
        grid->SetSelectedIndex(1);
        guitest::Type("7", grid);
        ASSERT_TRUE(grid->EditorMode());

        Hold();
        FormMain->SQLConnection1->Run([this](TSQLSession&) { readRan = true; },
                                      [this](std::exception_ptr) { readBack = true; });
        // The row left: the constant is posted, and its save waits behind the statement.
        guitest::Key(VK_DOWN, 0, grid->InplaceEditor());
        ASSERT_EQ(FormMain->SQLConnection1->WritesOnTheirWay(), std::vector<AnsiString>{"Константы: A_CONST"});
        dialog->Hide();

        boxes.Answer(IDYES);
        FormMain->Close();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_FALSE(Application->Terminated()) << "the window went with the save on its way";
        ASSERT_NE(FormMain->PanelExitSaves, nullptr);
        EXPECT_TRUE(FormMain->PanelExitSaves->Visible());
        const std::string says = FormMain->LabelExitSaves->Caption().str();
        EXPECT_NE(says.find("ожидается ответ сервера на сохранение"), std::string::npos) << says;
        EXPECT_NE(says.find("Константы: A_CONST"), std::string::npos) << says;
        FormMain->ActionExitExecute(FormMain);
        EXPECT_EQ(boxes.Count(), 1) << "the exit asked again";
    }
    static bool WindowGone() {
        return testlib::WaitUntil(
            [] {
                Application->ProcessMessages();
                return Application->Terminated();
            },
            30000);
    }

    guitest::MessageBoxRecorder boxes;
    std::atomic<bool> readRan{false};
    bool readBack = false;
};

TEST_F(ExitTest, ASaveOnItsWayIsFinishedBeforeTheWindowGoes) {
    ASSERT_NO_FATAL_FAILURE(PostAConstantBehindAStatementAndExit());
    Release();
    ASSERT_TRUE(WindowGone());
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='A_CONST'"), "7");
    EXPECT_EQ(boxes.Count(), 1) << boxes.Last().Text.str();
    EXPECT_FALSE(readRan.load());
    EXPECT_FALSE(readBack);
}

// Nothing comes back for as long as the connection's time-outs allow (on a clock the test moves): the
// window goes, and the operator is told which change was not saved.
TEST_F(ExitTest, ASaveThatCannotBeFinishedIsNamedBeforeTheWindowGoes) {
    std::atomic<std::uint32_t> ticks{1000};
    SetTickCountSource([&ticks] { return ticks.load(); });
    ASSERT_NO_FATAL_FAILURE(PostAConstantBehindAStatementAndExit());
    // Not yet: the time-outs still allow it.
    ticks += static_cast<std::uint32_t>(FormMain->SQLConnection1->NetworkWaitLimitMs());
    guitest::Pump(300);
    EXPECT_FALSE(Application->Terminated());
    ticks += 1;
    ASSERT_TRUE(WindowGone());
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Caption, "Выход");
    EXPECT_NE(boxes.Last().Text.str().find("Константы: A_CONST"), std::string::npos) << boxes.Last().Text.str();
    // The window and its connection go; what was not sent is never sent.
    FreeDialog();
    Application->FormDestroyed(FormMain);
    TFormMain* main = FormMain;
    testlib::MainWindowFixture::Close(main);
    Release();
    EXPECT_TRUE(testlib::WaitForConnectionThreads(threadsBefore));
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='A_CONST'"), "1.5");
}

// "Сохранить" whose COMMIT reaches the server, or not, and whose answer is lost with the session (the
// host falls silent at the COMMIT and lets go once the server has it): the operator is told the outcome
// is not known and the point stays pending; the next "Сохранить" first looks what the table holds, sends
// the point only when it is not there (no duplicate key), tells the operator when it was, and later
// saves go through.
TEST_F(SavesTest, ASaveWhoseAnswerIsLostIsSettledAtTheNextSaveAndTheOperatorIsTold) {
    testlib::SilentHost host(db->Server().host, db->Server().port);
    ASSERT_NE(host.Port(), 0u);
    TSQLConnection* conn = FormMain->SQLConnection1;
    testlib::CloseConnection(conn);
    SetConnectionParam(FormMain, "HostName", host.HostName().c_str(), conn);
    ASSERT_TRUE(testlib::OpenConnection(conn));
    ASSERT_NO_FATAL_FAILURE(ShowDialog(dialog->TabSheetKalibrEdits));
    TClientDataSet* cds = dialog->ClientDataSetKalibr;
    ASSERT_EQ(cds->Filter(), "PultIndex=1 and SignalName='TPST_1'");

    struct Case {
        bool committed;
        double point;
    } cases[] = {{true, 300}, {false, 310}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.committed ? "committed" : "never committed");
        const std::string point = std::to_string(static_cast<int>(k.point));
        const std::string count = "select count(*) from kalibr where AVal = " + point;
        const std::string named = "Калибровки: 1, TPST_1, " + point;
        ASSERT_NO_FATAL_FAILURE(AddPoint(k.point, k.point / 10));
        host.SilenceAt("COMMIT", k.committed);
        const int silenced = host.SilencedAtMarker();
        guitest::MessageBoxRecorder boxes;
        guitest::Click(dialog->ButSave);
        ASSERT_TRUE(testlib::WaitUntil([&] {
            Application->ProcessMessages();
            return host.SilencedAtMarker() > silenced && (!k.committed || Value(count) == "1");
        }));
        host.Speak();
        ASSERT_TRUE(testlib::WaitForStatements());
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Caption, "Ошибка");
        EXPECT_NE(boxes.Last().Text.str().find("Сервер не ответил на сохранение изменений"), std::string::npos)
            << boxes.Last().Text.str();
        EXPECT_NE(boxes.Last().Text.str().find(named), std::string::npos) << boxes.Last().Text.str();
        EXPECT_EQ(cds->ChangeCount(), 1);
        EXPECT_EQ(cds->InDoubtCount(), 1);

        // The connection comes back (the state timer's background connect), and the operator saves again.
        ASSERT_TRUE(testlib::OpenConnection(conn));
        boxes.Clear();
        guitest::Click(dialog->ButSave);
        ASSERT_TRUE(testlib::WaitForStatements());
        EXPECT_EQ(cds->ChangeCount(), 0);
        EXPECT_EQ(cds->InDoubtCount(), 0);
        EXPECT_EQ(Value(count), "1");
        if (k.committed) {
            ASSERT_EQ(boxes.Count(), 1);
            EXPECT_EQ(boxes.Last().Caption, "Сохранение");
            EXPECT_NE(boxes.Last().Text.str().find("уже есть в базе данных"), std::string::npos)
                << boxes.Last().Text.str();
            EXPECT_NE(boxes.Last().Text.str().find(named), std::string::npos) << boxes.Last().Text.str();
        } else {
            EXPECT_EQ(boxes.Count(), 0) << boxes.Last().Text.str();
        }
    }
    // Later saves go through.
    guitest::MessageBoxRecorder boxes;
    ASSERT_NO_FATAL_FAILURE(AddPoint(400, 40));
    guitest::Click(dialog->ButSave);
    ASSERT_TRUE(testlib::WaitForStatements());
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(Value("select count(*) from kalibr"), "5");
    dialog->Hide();
}

// "Отменить", then a point added and "Сохранить" before the rows came back: the rows are refused (the
// change is pending when they come) and the save's results are kept: the point is stored and not pending,
// so the next save sends nothing again; a save with a point another station deleted meanwhile is
// reported as failed and keeps every change pending.
TEST_F(SavesTest, ASaveAfterARefusedRefreshKeepsItsResults) {
    ASSERT_NO_FATAL_FAILURE(ShowDialog(dialog->TabSheetKalibrEdits));
    TClientDataSet* cds = dialog->ClientDataSetKalibr;
    struct Case {
        const char* name;
        double point;
        bool deletedMeanwhile;  // the point of 100 changed here and deleted by another station
    } cases[] = {{"the save applies", 300, false}, {"a change fails", 310, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        guitest::MessageBoxRecorder boxes;
        Hold();
        guitest::Click(dialog->ButCancel);
        ASSERT_NO_FATAL_FAILURE(AddPoint(k.point, 1));
        if (k.deletedMeanwhile) {
            ASSERT_TRUE(cds->Locate("AVal", Variant(100.0), {}));
            cds->Edit();
            cds->FieldByName("FVal")->SetAsFloat(51);
            cds->Post();
            db->Exec("delete from kalibr where AVal = 100");
        }
        const int changes = cds->ChangeCount();
        guitest::Click(dialog->ButSave);
        Release();
        release = std::promise<void>();
        ASSERT_TRUE(testlib::WaitForStatements());
        const std::string stored =
            Value("select count(*) from kalibr where AVal = " + std::to_string(static_cast<int>(k.point)));
        // The refused rows, and the failed save when a change failed.
        EXPECT_EQ(boxes.Count(), k.deletedMeanwhile ? 2 : 1);
        if (k.deletedMeanwhile) {
            EXPECT_EQ(cds->ChangeCount(), changes);
            EXPECT_EQ(stored, "0");
        } else {
            EXPECT_EQ(cds->ChangeCount(), 0);
            EXPECT_EQ(stored, "1");
            // Saved again: nothing is sent twice.
            guitest::Click(dialog->ButSave);
            ASSERT_TRUE(testlib::WaitForStatements());
            EXPECT_EQ(boxes.Count(), 1) << boxes.Last().Text.str();
        }
    }
    dialog->Hide();
}

}  // namespace
