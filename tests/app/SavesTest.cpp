// What the operator saves in the settings dialog, and the tare dialog's journal lines, are never lost or
// reported wrongly: the confirmed exit finishes a save still on its way (or names it when it cannot, or
// when it failed, in one box), a save whose COMMIT went unanswered is settled against the database before
// anything is sent again, one apply sends a change once, and a save's results are taken whatever the
// dialog asked of its rows meanwhile.
#include "app/FormConfig.h"

#include "screens/graphs/GraphsTestSupport.h"

#include "gui/WinApi.h"
#include "links/BeltScale.h"
#include "links/FormTarControl.h"
#include "rtl/IniFiles.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/SilentHost.h"
#include "testlib/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <sys/stat.h>

namespace {

// A_CONST typed as 7, named as the constants' grid shows it: its description and value.
const char* const kConstantNamed = "Константы: «Первая» = 7";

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
    // 7 typed as A_CONST's value in the constants' grid, the row left in edit.
    void TypeAConstant() {
        TDBGridGx* grid = dialog->DBGridGxConstList;
        ASSERT_TRUE(dialog->ClientDataSetSetup->Locate("ConstName", Variant("A_CONST"), {}));
        grid->SetFocus();
        ASSERT_TRUE(guitest::WaitFor([grid] { return grid->Focused(); }));
        grid->SetSelectedIndex(1);
        guitest::Type("7", grid);
        ASSERT_TRUE(grid->EditorMode());
    }
    // The tare dialog on the first belt's page, its belt ready for a measurement to start.
    TFormTarControl* OpenTareDialog() {
        UpdateBeltScale(0, [](TBeltScaleRec& r) {
            r.BKK = 1;
            r.LLK = 0;
            r._LLK = 0;
        });
        auto* tare = NewForm<TFormTarControl>(nullptr);
        tare->BeltIndex = 0;
        Application->FormCreated(tare);
        guitest::ShowForm(tare);
        tare->PageControl1->SetActivePage(tare->TabSheet1);
        tare->RefreshPage1();
        return tare;
    }
    // The row left: the constant is posted, and its save handed over.
    void PostTheConstant() { guitest::Key(VK_DOWN, 0, dialog->DBGridGxConstList->InplaceEditor()); }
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
        ASSERT_NO_FATAL_FAILURE(TypeAConstant());

        Hold();
        FormMain->SQLConnection1->Run([this](TSQLSession&) { readRan = true; },
                                      [this](std::exception_ptr) { readBack = true; });
        // The constant's save waits behind the statement.
        PostTheConstant();
        ASSERT_EQ(FormMain->SQLConnection1->WritesOnTheirWay(), std::vector<AnsiString>{kConstantNamed});
        dialog->Hide();

        boxes.Answer(IDYES);
        FormMain->Close();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_FALSE(Application->Terminated()) << "the window went with the save on its way";
        ASSERT_NE(FormMain->PanelExitSaves, nullptr);
        EXPECT_TRUE(FormMain->PanelExitSaves->Visible());
        const std::string says = FormMain->LabelExitSaves->Caption().str();
        EXPECT_NE(says.find("ожидается ответ сервера на сохранение"), std::string::npos) << says;
        EXPECT_NE(says.find(kConstantNamed), std::string::npos) << says;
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

// While the window waits for the save its menu and dialogs are still the operator's. A setting accepted
// meanwhile (another server, on the settings dialog's first page) is in the station's file once the
// window goes, as one accepted before the exit would be; with nothing changed since the exit's save the
// file, which holds the settings already, is not written again, so a file locked meanwhile (made
// read-only) brings no box that says the settings were not saved.
class SettingsDuringExitTest : public ExitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SettingsDuringExitTest, AreInTheFileWhenTheWindowGoes) {
    const bool changed = GetParam();
    ASSERT_NO_FATAL_FAILURE(PostAConstantBehindAStatementAndExit());
    const std::string file = FormMain->IniFileName.str();
    const std::string saved = testlib::ReadFile(file);
    ASSERT_NE(saved.find("Comp="), std::string::npos) << "the exit's save wrote nothing";
    if (changed) {
        dialog->Show();
        dialog->FormShow(dialog);
        dialog->PageControl1->SetActivePage(dialog->TabSheetGeneral);
        guitest::ShowForm(dialog);
        dialog->EditMySQL_Host->SetText("db2.plant");
        guitest::Click(dialog->ButSaveGeneralPage);
        ASSERT_EQ(FormMain->HostName, "db2.plant");
        dialog->Hide();
    } else {
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    }
    EXPECT_FALSE(Application->Terminated());
    Release();
    ASSERT_TRUE(WindowGone());
    EXPECT_EQ(boxes.Count(), 1) << boxes.Last().Text.str();
    if (changed)
        EXPECT_EQ(TIniFile(FormMain->IniFileName).ReadString("MySQL", "Comp", "").str(), "db2.plant");
    else
        EXPECT_EQ(testlib::ReadFile(file), saved);
    ::chmod(file.c_str(), 0644);
}

INSTANTIATE_TEST_SUITE_P(Saves, SettingsDuringExitTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AcceptedMeanwhile" : "NoneChangedFileLocked");
                         });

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
    EXPECT_NE(boxes.Last().Text.str().find(kConstantNamed), std::string::npos) << boxes.Last().Text.str();
    // The window and its connection go; what was not sent is never sent.
    FreeDialog();
    Application->FormDestroyed(FormMain);
    TFormMain* main = FormMain;
    testlib::MainWindowFixture::Close(main);
    Release();
    EXPECT_TRUE(testlib::WaitForConnectionThreads(threadsBefore));
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='A_CONST'"), "1.5");
}

// A save that fails outright while the exit waits for it (the server refuses it, its table renamed away;
// the session lost before the COMMIT; the connection down, so the save fails at once), or one that failed
// before the exit was asked: the window goes after the exit's one box, which names the change whichever
// way its save ended, as the dialog shows it, with no box of the save's own beside it; nothing of the
// change is stored.
struct FailedSave {
    const char* name;
    // A constant posted, a point of the machine given added (and posted) or its point of 100 deleted,
    // then "Сохранить".
    enum What { Constant, PointAdded, PointDeleted } what;
    int machine;  // the calibration page's machine: 1 coarse class, 2 fine class
    enum How { Refused, SessionLost, Down } how;
    bool beforeExit;  // the save came back failed (and said so) before the exit was asked
    const char* named;
};

void PrintTo(const FailedSave& k, std::ostream* os) { *os << k.name; }

class FailedSaveAtExitTest : public ExitTest, public ::testing::WithParamInterface<FailedSave> {};

TEST_P(FailedSaveAtExitTest, TheExitsOneBoxNamesTheChange) {
    const FailedSave& k = GetParam();
    TSQLConnection* conn = FormMain->SQLConnection1;
    long long session = 0;
    conn->Run([&session](TSQLSession& s) { session = s.Execute("select connection_id()", {}).Result->Int(0, 0); },
              nullptr);
    ASSERT_TRUE(testlib::WaitForStatements());
    ASSERT_NE(session, 0);
    const bool calibration = k.what != FailedSave::Constant;
    const std::string table = calibration ? "kalibr" : "setup";
    const std::string named = k.named;
    ASSERT_NO_FATAL_FAILURE(ShowDialog(calibration ? dialog->TabSheetKalibrEdits : dialog->TabSheetConstEditor));
    if (calibration) {
        dialog->ComboBoxPultIndex->SetItemIndex(k.machine - 1);
        dialog->OnKalibrSelect(dialog->ComboBoxPultIndex);
    } else {
        ASSERT_NO_FATAL_FAILURE(TypeAConstant());
    }
    auto fail = [&] {
        db->Exec(k.how == FailedSave::Refused ? "rename table " + table + " to " + table + "_away"
                                              : "KILL CONNECTION " + std::to_string(session));
    };
    auto save = [&] {
        if (!calibration) return PostTheConstant();
        if (k.what == FailedSave::PointAdded) {
            ASSERT_NO_FATAL_FAILURE(AddPoint(300, 30));
        } else {
            ASSERT_TRUE(dialog->ClientDataSetKalibr->Locate("AVal", Variant(100.0), {}));
            guitest::Click(dialog->ButDelRecord);
        }
        guitest::Click(dialog->ButSave);
    };
    if (k.how == FailedSave::Down) {
        // A statement met the lost session: the connection's statements fail at once from now on.
        fail();
        EXPECT_FALSE(testlib::ExecuteOn(conn, "select 1"));
        ASSERT_TRUE(conn->Down());
    }
    if (k.beforeExit) {
        if (k.how != FailedSave::Down) fail();
        ASSERT_NO_FATAL_FAILURE(save());
        ASSERT_TRUE(testlib::WaitForStatements());
        ASSERT_EQ(boxes.Count(), 1) << "the failed save was not told when it failed";
        // In Russian, naming the change, and why (the server's or the connection's words, without the
        // dataset's own name).
        const std::string told = boxes.Last().Text.str();
        EXPECT_EQ(boxes.Last().Caption, "Ошибка");
        EXPECT_EQ(told.rfind("Изменения не сохранены в базе данных:\n", 0), 0u) << told;
        EXPECT_NE(told.find(named), std::string::npos) << told;
        EXPECT_EQ(told.find("ClientDataSet"), std::string::npos) << told;
        EXPECT_GT(told.size(), told.find(named) + named.size() + 1) << "no reason: " << told;
    } else {
        Hold();
        ASSERT_NO_FATAL_FAILURE(save());
        ASSERT_EQ(conn->WritesOnTheirWay(), std::vector<AnsiString>{AnsiString(named.c_str())});
    }
    dialog->Hide();
    const int before = boxes.Count();
    boxes.Answer(IDYES);
    FormMain->Close();
    if (!k.beforeExit) {
        EXPECT_FALSE(Application->Terminated()) << "the window went with the save on its way";
        if (k.how != FailedSave::Down) fail();
        Release();
    }
    ASSERT_TRUE(WindowGone());
    ASSERT_EQ(boxes.Count(), before + 2) << boxes.Last().Text.str();
    EXPECT_EQ(boxes.Boxes()[before].Caption, "Выход");
    EXPECT_EQ(boxes.Last().Caption, "Выход");
    const std::string says = boxes.Last().Text.str();
    EXPECT_NE(says.find(named), std::string::npos) << says;
    EXPECT_EQ(says.find(named), says.rfind(named)) << "named twice: " << says;
    const std::string stored = k.how == FailedSave::Refused ? table + "_away" : table;
    if (k.what == FailedSave::PointAdded)
        EXPECT_EQ(Value("select count(*) from " + stored + " where AVal = 300"), "0");
    else if (k.what == FailedSave::PointDeleted)
        EXPECT_EQ(Value("select count(*) from " + stored + " where AVal = 100"), "1");
    else
        EXPECT_EQ(Value("select ConstVal from " + stored + " where ConstName='A_CONST'"), "1.5");
}

const char* const kPointNamed =
    "Калибровки: отсадочная машина крупного класса, сигнал TPST_1, аппаратное значение 300, физическое 30";
const FailedSave kFailedSaves[] = {
    {"PointRefused", FailedSave::PointAdded, 1, FailedSave::Refused, false, kPointNamed},
    {"PointsSessionLost", FailedSave::PointAdded, 1, FailedSave::SessionLost, false, kPointNamed},
    {"PointOnAConnectionDown", FailedSave::PointAdded, 1, FailedSave::Down, false, kPointNamed},
    {"FineClassPointRefusedBeforeTheExit", FailedSave::PointAdded, 2, FailedSave::Refused, true,
     "Калибровки: отсадочная машина мелкого класса, сигнал TPST_1, аппаратное значение 300, физическое 30"},
    {"PointDeletionRefused", FailedSave::PointDeleted, 1, FailedSave::Refused, false,
     "Калибровки: отсадочная машина крупного класса, сигнал TPST_1, аппаратное значение 100, физическое 50 "
     "(точка удалена)"},
    {"ConstantRefused", FailedSave::Constant, 0, FailedSave::Refused, false, kConstantNamed},
};

INSTANTIATE_TEST_SUITE_P(Saves, FailedSaveAtExitTest, ::testing::ValuesIn(kFailedSaves),
                         [](const ::testing::TestParamInfo<FailedSave>& info) { return std::string(info.param.name); });

// A journal line of the tare dialog on its way when the exit is confirmed (the Vision link's connection
// held): the window waits for it and says so. Stored, its request takes effect and the window goes
// without a word; refused (the journal's table renamed away), the window goes after one box that names
// the line, and the request never takes effect.
class TareLineAtExitTest : public ExitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TareLineAtExitTest, IsStoredOrNamedBeforeTheWindowGoes) {
    const bool refused = GetParam();
    TSQLConnection* vision = FormMain->SQLConnectionV120_Link;
    testlib::ConnectToScratch(FormMain, *db, vision);
    ASSERT_TRUE(testlib::OpenConnection(vision));
    auto* tare = OpenTareDialog();
    ASSERT_TRUE(tare->ButLLK_Start->Enabled());
    const std::string line = "Журнал весов: Начало измерения веса ленты.";
    {
        testlib::HeldThread held(vision);
        guitest::Click(tare->ButLLK_Start);
        ASSERT_EQ(vision->WritesOnTheirWay(), std::vector<AnsiString>{AnsiString(line.c_str())});
        guitest::Click(tare->ButClose);
        boxes.Answer(IDYES);
        FormMain->Close();
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_FALSE(Application->Terminated()) << "the window went with the journal line on its way";
        ASSERT_NE(FormMain->LabelExitSaves, nullptr);
        EXPECT_NE(FormMain->LabelExitSaves->Caption().str().find(line), std::string::npos)
            << FormMain->LabelExitSaves->Caption().str();
        if (refused) db->Exec("rename table belt_log to belt_log_away");
    }
    ASSERT_TRUE(WindowGone());
    const std::string rows = Value(std::string("select count(*) from ") + (refused ? "belt_log_away" : "belt_log"));
    if (refused) {
        ASSERT_EQ(boxes.Count(), 2);
        EXPECT_EQ(boxes.Last().Caption, "Выход");
        const std::string says = boxes.Last().Text.str();
        EXPECT_NE(says.find(line), std::string::npos) << says;
        EXPECT_EQ(says.find(line), says.rfind(line)) << "named twice: " << says;
        EXPECT_EQ(rows, "0");
        EXPECT_EQ(ReadBeltScale(0)._LLK, 0);
    } else {
        EXPECT_EQ(boxes.Count(), 1) << boxes.Last().Text.str();
        EXPECT_EQ(rows, "1");
        EXPECT_EQ(ReadBeltScale(0)._LLK, 1);
    }
    Application->FormDestroyed(tare);
    tare->Free();
}

INSTANTIATE_TEST_SUITE_P(Saves, TareLineAtExitTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Refused" : "Stored");
                         });

// Several long names on their way at 800x600: the waiting line names those its label has room for and
// counts the rest, rather than running out of the tool bar's height; the window still goes once they
// are back.
TEST_F(ExitTest, TheWaitingLineNamesWhatItsLabelHoldsAndCountsTheRest) {
    FormMain->SetBounds(0, 0, 800, 600);
    guitest::Pump();
    std::vector<AnsiString> names;
    for (int i = 1; i <= 4; ++i)
        names.push_back(AnsiString(("Калибровки: отсадочная машина мелкого класса, сигнал TPST_" + std::to_string(i) +
                                    ", аппаратное значение 4095, физическое значение 100")
                                       .c_str()));
    Hold();
    std::atomic<int> stored{0};
    for (const AnsiString& n : names)
        FormMain->SQLConnection1->RunWrite(
            n, [&stored](TSQLSession&) { ++stored; }, nullptr);
    boxes.Answer(IDYES);
    FormMain->Close();
    ASSERT_EQ(boxes.Count(), 1);
    ASSERT_FALSE(Application->Terminated());
    TLabel* label = FormMain->LabelExitSaves;
    ASSERT_NE(label, nullptr);
    ASSERT_GT(label->Width(), 0);
    const AnsiString says = label->Caption();
    const TRect needs = CalcTextRect(label->Font(), says, TRect(0, 0, label->Width(), 0), DT_EXPANDTABS | DT_WORDBREAK);
    EXPECT_LE(needs.Height(), label->Height()) << says.str();
    EXPECT_NE(says.str().find("ожидается ответ сервера на сохранение"), std::string::npos) << says.str();
    EXPECT_NE(says.str().find(names[0].str()), std::string::npos) << says.str();
    EXPECT_EQ(says.str().find(names[3].str()), std::string::npos) << says.str();
    EXPECT_NE(says.str().find("и ещё "), std::string::npos) << says.str();
    Release();
    ASSERT_TRUE(WindowGone());
    EXPECT_EQ(stored.load(), 4);
    EXPECT_EQ(boxes.Count(), 1) << boxes.Last().Text.str();
}

// A constant typed and left in edit, the page turned, and a calibration point posted (whose AfterPost
// saves the constants): the posting of the constant's row starts its save, and the apply that posted it
// sends nothing more; the constant goes to the server once and is stored without a failure.
TEST_F(SavesTest, OneApplySendsAChangeOnce) {
    ASSERT_NO_FATAL_FAILURE(ShowDialog(dialog->TabSheetConstEditor));
    ASSERT_NO_FATAL_FAILURE(TypeAConstant());
    dialog->PageControl1->SetActivePage(dialog->TabSheetKalibrEdits);
    ASSERT_EQ(dialog->ClientDataSetSetup->State(), dsEdit);
    guitest::MessageBoxRecorder boxes;
    Hold();
    ASSERT_NO_FATAL_FAILURE(AddPoint(300, 30));
    EXPECT_EQ(FormMain->SQLConnection1->WritesOnTheirWay(), std::vector<AnsiString>{kConstantNamed});
    Release();
    ASSERT_TRUE(testlib::WaitForStatements());
    EXPECT_EQ(boxes.Count(), 0) << boxes.Last().Text.str();
    EXPECT_EQ(dialog->ClientDataSetSetup->ChangeCount(), 0);
    EXPECT_EQ(Value("select ConstVal from setup where ConstName='A_CONST'"), "7");
    // The point waits for "Сохранить".
    EXPECT_EQ(dialog->ClientDataSetKalibr->ChangeCount(), 1);
    dialog->Hide();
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
        const std::string named = "Калибровки: отсадочная машина крупного класса, сигнал TPST_1, аппаратное значение " +
                                  point + ", физическое " + std::to_string(static_cast<int>(k.point / 10));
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

// A tare dialog's journal line whose INSERT reached the server and whose answer was lost with the session
// (the host falls silent once the line has gone through): asked again, the request finds its line
// stored and takes effect without a second line.
TEST_F(SavesTest, ATareLineWhoseAnswerWasLostIsNotStoredTwiceWhenAskedAgain) {
    testlib::SilentHost host(db->Server().host, db->Server().port);
    ASSERT_NE(host.Port(), 0u);
    TSQLConnection* vision = FormMain->SQLConnectionV120_Link;
    testlib::ConnectToScratch(FormMain, *db, vision);
    SetConnectionParam(FormMain, "HostName", host.HostName().c_str(), vision);
    ASSERT_TRUE(testlib::OpenConnection(vision));
    auto* tare = OpenTareDialog();
    ASSERT_TRUE(tare->ButLLK_Start->Enabled());
    const std::string count = "select count(*) from belt_log where Message = 'Начало измерения веса ленты.'";

    guitest::MessageBoxRecorder boxes;
    // The line's text goes first in the count of its lines, then in its INSERT.
    host.SilenceAt("Начало измерения веса ленты.", true, 1);
    guitest::Click(tare->ButLLK_Start);
    ASSERT_TRUE(testlib::WaitUntil([&] {
        Application->ProcessMessages();
        return host.SilencedAtMarker() > 0 && Value(count) == "1";
    }));
    host.Speak();
    ASSERT_TRUE(testlib::WaitUntil([&] {
        Application->ProcessMessages();
        return vision->WritesOnTheirWay().empty();
    }));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_NE(boxes.Last().Text.str().find("строка могла быть записана"), std::string::npos) << boxes.Last().Text.str();
    EXPECT_EQ(ReadBeltScale(0)._LLK, 0);

    // The connection comes back, and the operator asks again.
    ASSERT_TRUE(testlib::OpenConnection(vision));
    boxes.Clear();
    guitest::Click(tare->ButLLK_Start);
    ASSERT_TRUE(testlib::WaitUntil([&] {
        Application->ProcessMessages();
        return vision->WritesOnTheirWay().empty();
    }));
    EXPECT_EQ(boxes.Count(), 0) << boxes.Last().Text.str();
    EXPECT_EQ(Value(count), "1");
    EXPECT_EQ(ReadBeltScale(0)._LLK, 1);
    Application->FormDestroyed(tare);
    tare->Free();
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
