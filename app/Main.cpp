#include "app/Main.h"

#include "app/Config.h"
#include "app/Startup.h"
#include "core/EventLog.h"
#include "core/Global.h"
#include "gui/Dialogs.h"
#include "gui/WinApi.h"
#include "rtl/FileUtils.h"
#include "rtl/MathUtils.h"
#include "sys/Host.h"
#include "sys/Process.h"

// ---- Units that join the main window as they are built ----------------------------------------------
// Each unit's header is included here when its piece lands, next to the lines it adds below.
#include "links/BeltScale.h"     // Vision link
#include "links/VisionLink.h"    // Vision link
#include "links/VisionThread.h"  // Vision link
#include "app/FormMainMenu.h"      // launcher
#include "links/PufProtocol.h"   // PUF link
#include "links/PufThread.h"     // PUF link
#include "screens/tables/TableFlot.h"  // flotation table (Ctrl+F4)
#include "screens/graphs/FormGraph3Zoom.h"  // jig-machine graph screens (Ctrl+F6)
#include "screens/graphs/FormGraphAir.h"    // jig-machine graph screens
#include "screens/graphs/FormGraphGS.h"     // hydrosizer graph screen
#include "screens/graphs/FormGraphTS.h"     // jig-machine graph screens
#include "screens/tables/PuState.h"         // machine state windows

#include <algorithm>
#include <cstdlib>
#include <utility>

const char* const ProductTitle = "Мониторинг обогатительной фабрики";

TFormMain* FormMain = nullptr;

namespace {

// The start-up's failure boxes in their order: the connects' box first (answered), then the PUF link's,
// whichever connect gives up first. A link failure that waited for the answer is shown only while the
// link's connection is still not there: the thread asks for its connect every cycle, and the server
// may have let it in while the connects' box was up.
struct TLinkBoxAfterConnects {
    explicit TLinkBoxAfterConnects(TSQLConnection* link) : link(link) {}
    TSQLConnection* link;
    bool connectsDone = false;
    std::exception_ptr linkFailure;  // the link's failure that waits for the connects' box
    void ConnectsDone() {
        connectsDone = true;
        if (!linkFailure) return;
        const std::exception_ptr failure = std::exchange(linkFailure, nullptr);
        if (!link->Connected()) ShowPufConnectFailure(failure);
    }
    void LinkBack(std::exception_ptr error) {
        if (!error) return;
        if (connectsDone)
            ShowPufConnectFailure(error);
        else
            linkFailure = error;
    }
};

// A line straight into the daily file, for the moments when the log timer no longer runs.
void LogDirectly(const AnsiString& text) {
    const int lineNo = FormMain ? ++FormMain->LogLineCount : 0;
    AppendDailyLog(FormatLogLine(lineNo, GetTickCount64() / 1000, Now(), text));
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------------

TFormMain::TFormMain(TComponent* owner) : TForm(owner) {
    // The links and the screens reach the window through their faces from here on.
    MainWindow = this;
    MainView = this;
    MainPufLink = this;
    MainVisionLink = this;
    SetName("FormMain");
    SetCaption(ProductTitle);
    SetFormStyle(fsMDIForm);
    SetBorderIcons(biSystemMenu);
    SetBounds(0, 0, 1024, 740);
    Font()->SetName("Times New Roman");
    Font()->SetStyle(TFontStyles{fsBold});
    Font()->SetColor(clNavy);

    PufCommands = new TStringList();
    BuildComponents();

    OnCreate = TNotifyEvent(this, &TFormMain::FormCreate);
    OnShow = TNotifyEvent(this, &TFormMain::FormShow);
    OnCloseQuery = TCloseQueryEvent(this, &TFormMain::FormCloseQuery);
    OnResize = TNotifyEvent(this, &TFormMain::FormResize);
    OnDestroy = TNotifyEvent(this, &TFormMain::FormDestroy);

    // ==== Link components (links/): each unit creates and sets up its component here ===============
    // ---- PUF link ----
    CreatePufLinkComponents(this, this);
    // ---- Vision link ----
    VisionLink = new TVisionLink(this);
    VisionLink->SetName("VisionLink");
    VisionLink->SetUnitID(1);
    VisionLink->SetSpeed(57600);
    // The thread's stop ends the exchange at hand: a silent controller never holds it.
    VisionLink->SetStopFlag(&V120ThreadStop);

    // ==== State timer (app/MainState.cpp) ============================================================
    TimerRefreshState->OnTimer = TNotifyEvent(this, &TFormMain::TimerRefreshStateTimer);

    // ==== Actions, main menu and tool bar pages (app/MainActions.cpp) ================================
    BuildActions();

    IniFileName = ChangeFileExt(ProgramFileName(), ".INI");
    StartDir = GetCurrentDir();
    WorkDir = IncludeTrailingPathDelimiter(StartDir);
    TemplateDir = WorkDir + "Template";
    TempDir = WorkDir + "Temp";
    ForceDirectories(TempDir);

    BaseCaption = Caption();
    ShutdownOnExit = false;

    // ==== Belt-scale records (links/): both cleared here ==============================================
    // =================================================================================================
    ClearBeltScales();

    LoadSettings(this);
    // From here on the connections hold the configured server and login, not the built-in ones the
    // timer would have met while the login dialog was open.
    settingsLoaded_ = true;
}

TFormMain::~TFormMain() {
    // Normally FormDestroy has done this already; a window freed some other way must not free what
    // a running link thread still uses either.
    JoinLinkThreads();
    delete PufCommands;
    PufCommands = nullptr;
    if (FormMain == this) FormMain = nullptr;
    if (MainView == this) MainView = nullptr;
    if (MainPufLink == this) MainPufLink = nullptr;
    if (MainVisionLink == this) MainVisionLink = nullptr;
}

void TFormMain::BuildComponents() {
    auto connection = [this](const char* name, const char* library) {
        auto* c = new TSQLConnection(this);
        c->SetName(name);
        c->SetConnectionName("MySQLConnection");
        c->SetDriverName("MySQL");
        c->SetLibraryName(library);
        c->SetVendorLib("libmySQL5.dll");
        c->SetGetDriverFunc("getSQLDriverMYSQL50");
        c->SetLoginPrompt(false);
        return c;
    };
    SQLConnection1 = connection("SQLConnection1", "dbxopenmysql50.dll");
    {
        TStrings* p = SQLConnection1->Params();
        p->Add("DriverName=MySQL");
        p->Add("HostName=127.0.0.1");
        p->Add("Database=vestra");
        p->Add("User_Name=root");
        p->Add("Password=");
        p->Add("BlobSize=-1");
        p->Add("ErrorResourceFile=");
        p->Add("LocaleCode=0000");
    }
    // The other three take a copy of SQLConnection1's parameters when the settings are loaded.
    SQLConnectionUser = connection("SQLConnectionUser", "openmysql_user.dll");
    SQLConnectionPUF_Link = connection("SQLConnectionPUF_Link", "openmysql_puf.dll");
    SQLConnectionV120_Link = connection("SQLConnectionV120_Link", "openmysql_v120.dll");
    for (TSQLConnection* c : {SQLConnectionUser, SQLConnectionPUF_Link, SQLConnectionV120_Link})
        c->Params()->Assign(SQLConnection1->Params());
    // Every connection runs its statements and connects on a thread of its own: the window hands them
    // over and never waits on the network, and a link thread waits for its statements only until it is
    // told to stop (links/LinkDatabase.h), so the window can end it at once whatever the host does.
    for (TSQLConnection* c : {SQLConnection1, SQLConnectionUser, SQLConnectionPUF_Link, SQLConnectionV120_Link})
        c->SetOwnThread(true);

    BuildStatusQueries();

    TimerRefreshState = new TTimer(this);
    TimerRefreshState->SetName("TimerRefreshState");
    TimerRefreshState->SetInterval(1000);
    TimerGetLog = new TTimer(this);
    TimerGetLog->SetName("TimerGetLog");
    TimerGetLog->SetInterval(1000);
    TimerGetLog->OnTimer = TNotifyEvent(this, &TFormMain::TimerGetLogTimer);

    ActionList1 = new TActionList(this);
    ActionList1->SetName("ActionList1");
    ImageList2 = new TImageList(this);
    ImageList2->SetName("ImageList2");
    ImageList2->SetWidth(64);
    ImageList2->SetHeight(32);
    ActionList1->SetImages(ImageList2);
    MainMenu1 = new TMainMenu(this);
    MainMenu1->SetName("MainMenu1");
    SetMenu(MainMenu1);

    ToolBar1 = new TToolBar(this);
    ToolBar1->SetName("ToolBar1");
    ToolBar1->SetParent(this);
    ToolBar1->SetAlign(alTop);
    ToolBar1->SetHeight(76);
    ToolBar1->SetButtonWidth(71);
    ToolBar1->SetButtonHeight(71);
    ToolBar1->SetImages(ImageList2);
    ToolBar1->SetWrapable(false);

    ToolButtonMainMenu = new TToolButton(this);
    ToolButtonMainMenu->SetName("ToolButtonMainMenu");
    static_cast<TControl*>(ToolButtonMainMenu)->SetParent(ToolBar1);
    ToolButtonMainMenu->SetWidth(71);

    PageControl1 = new TPageControl(this);
    PageControl1->SetName("PageControl1");
    PageControl1->SetParent(ToolBar1);
    PageControl1->SetBounds(71, 0, 600, 76);

    PanelInfo = new TPanel(this);
    PanelInfo->SetName("PanelInfo");
    PanelInfo->SetParent(ToolBar1);
    PanelInfo->SetAlign(alRight);
    PanelInfo->SetWidth(262);
    PanelInfo->SetCaption("");
    PanelInfo->SetBevelOuter(bvLowered);

    LabelClock = new TLabel(this);
    LabelClock->SetName("LabelClock");
    LabelClock->SetParent(PanelInfo);
    LabelClock->SetAutoSize(false);
    LabelClock->SetAlignment(taCenter);
    LabelClock->SetBounds(4, 4, 254, 28);
    LabelClock->SetColor(clBlack);
    LabelClock->SetParentFont(false);
    LabelClock->Font()->SetName("Times New Roman");
    LabelClock->Font()->SetHeight(-24);
    LabelClock->Font()->SetStyle(TFontStyles{fsBold});
    LabelClock->Font()->SetColor(clLime);
    LabelClock->SetCaption("00:00:00");

    // The five link lamps in a row under the clock, each with its label beneath.
    struct Lamp {
        TShape** shape;
        TLabel** label;
        const char* shapeName;
        const char* labelName;
        const char* caption;
    };
    const Lamp lamps[] = {
        {&ShapeLinkPU1, &LabelLinkPU1, "ShapeLinkPU1", "LabelLinkPU1", "ПУ №1"},
        {&ShapeLinkPU2, &LabelLinkPU2, "ShapeLinkPU2", "LabelLinkPU2", "ПУ №2"},
        {&ShapeLinkPuf, &LabelLinkPuf, "ShapeLinkPuf", "LabelLinkPuf", "ПУФ"},
        {&ShapeLinkV120, &LabelLinkV120, "ShapeLinkV120", "LabelLinkV120", "ВЕСЫ"},
        {&ShapeLinkGS, &LabelLinkGS, "ShapeLinkGS", "LabelLinkGS", "ГИДРОСАЙЗЕР"},
    };
    const int columnLeft[] = {6, 48, 90, 128, 170};
    const int columnWidth[] = {42, 42, 38, 42, 88};
    for (int i = 0; i < 5; ++i) {
        auto* shape = new TShape(this);
        shape->SetName(lamps[i].shapeName);
        shape->SetParent(PanelInfo);
        shape->SetShape(stCircle);
        shape->SetBounds(columnLeft[i] + (columnWidth[i] - 15) / 2, 38, 15, 15);
        shape->Brush()->SetColor(clSilver);
        *lamps[i].shape = shape;

        auto* label = new TLabel(this);
        label->SetName(lamps[i].labelName);
        label->SetParent(PanelInfo);
        label->SetAutoSize(false);
        label->SetAlignment(taCenter);
        label->SetBounds(columnLeft[i], 56, columnWidth[i], 14);
        label->SetParentFont(false);
        label->Font()->SetName("Arial");
        label->Font()->SetHeight(-10);
        label->Font()->SetStyle(TFontStyles{fsBold});
        label->Font()->SetColor(clNavy);
        label->SetCaption(lamps[i].caption);
        *lamps[i].label = label;
    }
}

void TFormMain::BuildStatusQueries() {
    auto query = [this](const char* name, TSQLConnection* conn, const AnsiString& sql) {
        auto* q = new TSQLQuery(this);
        q->SetName(name);
        q->SetSQLConnection(conn);
        if (!sql.IsEmpty()) q->SQL()->SetText(sql);
        return q;
    };
    SQLQueryPu1State = query("SQLQueryPu1State", SQLConnectionUser, "select * from pu1_state");
    SQLQueryPu2State = query("SQLQueryPu2State", SQLConnectionUser, "select * from pu2_state");
    SQLQueryMaxTimePu1 = query("SQLQueryMaxTimePu1", SQLConnectionUser, "select max(PostMoment) MaxTime from pu1");
    SQLQueryMaxTimePu2 = query("SQLQueryMaxTimePu2", SQLConnectionUser, "select max(PostMoment) MaxTime from pu2");
    SQLQueryLastPu1 = query("SQLQueryLastPu1", SQLConnectionUser, "select * from pu1\nwhere PostMoment= :MaxTime");
    SQLQueryLastPu2 = query("SQLQueryLastPu2", SQLConnectionUser, "select * from pu2\nwhere PostMoment= :MaxTime");
    SQLQueryPufState = query("SQLQueryPufState", SQLConnectionUser, "select * from puf_state");
    SQLQueryMaxTimePuf = query("SQLQueryMaxTimePuf", SQLConnectionUser, "select max(RecMoment) MaxTime from puf_data");
    SQLQueryLastPuf = query("SQLQueryLastPuf", SQLConnectionUser, "select * from puf_data\nwhere RecMoment= :MaxTime");
    SQLQueryPugState = query("SQLQueryPugState", SQLConnectionUser, "select * from pug_state");
    SQLQueryMaxTimeBelt = query("SQLQueryMaxTimeBelt", SQLConnectionUser, "");
    SQLQueryLastBelt = query("SQLQueryLastBelt", SQLConnectionUser, "");
    SQLQuerySysWork = query("SQLQuerySysWork", SQLConnectionUser, "");
    SQLQueryPUF_Link = query("SQLQueryPUF_Link", SQLConnectionPUF_Link, "");
    SQLQueryV120 = query("SQLQueryV120", SQLConnectionV120_Link, "");
    SQLQueryWS_Log = query("SQLQueryWS_Log", SQLConnectionV120_Link, "");
    for (TSQLQuery* q : {SQLQueryLastPu1, SQLQueryLastPu2, SQLQueryLastPuf}) q->ParamByName("MaxTime")->SetDataType(ftString);

    // The newest row of each jig machine carries persistent fields with the display formats the
    // diagrams and state windows show.
    struct FieldDef {
        const char* name;
        const char* format;
    };
    const FieldDef pufields[] = {
        {"TPST_1", "##0"},      {"TPST_2", "##0"},      {"TPST_3", "##0"},      {"ZPST_1", "##0"},
        {"ZPST_2", "##0"},      {"ZPST_3", "##0"},      {"TIN", "# ##0.0 %"},   {"TOUT", "# ##0.0 %"},
        {"TPAUSA", "# ##0.0 %"}, {"KKP", "##0"},        {"TS_1", "##0%"},       {"TS_2", "##0%"},
        {"TS_3", "##0%"},       {"RAB", ""},            {"NRAB", ""},
    };
    for (TSQLQuery* q : {SQLQueryLastPu1, SQLQueryLastPu2}) {
        auto* moment = new TSQLTimeStampField(this);
        moment->SetName(q->Name() + "PostMoment");
        moment->SetFieldName("PostMoment");
        moment->SetRequired(true);
        moment->SetDataSet(q);
        for (const FieldDef& d : pufields) {
            auto* f = new TFloatField(this);
            f->SetName(q->Name() + d.name);
            f->SetFieldName(d.name);
            if (*d.format) f->SetDisplayFormat(d.format);
            f->SetDataSet(q);
        }
    }
}

// ---- Start-up ---------------------------------------------------------------------------------------

void TFormMain::FormCreate(TObject*) {
    FormResize(this);
    SetCaption(BaseCaption);
    SetConnectionParam(this, "HostName", HostName);
    SetConnectionParam(this, "User_Name", UserName);
    SetConnectionParam(this, "Password", Password);
    // The connects run on the connections' threads; the clock is set from the server once the status
    // connection is there. The program runs on without the database meanwhile: the lamps stay as they
    // are and each link thread reports its own connection failure. A failure shows when it comes: the
    // box names the server tried, and why it failed. The PUF link's connect runs beside these on its own
    // connection's thread; its box comes after theirs whichever gives up first.
    auto linkBox = std::make_shared<TLinkBoxAfterConnects>(SQLConnectionPUF_Link);
    RunSteps({[this](TNext next) { SQLConnection1->OpenAsync(std::move(next), Alive()); },
              [this](TNext next) { SQLConnectionUser->OpenAsync(std::move(next), Alive()); },
              [this](TNext next) { SetClockFromServer([next](bool) { next(nullptr); }); }},
             [this, linkBox](std::exception_ptr error) {
                 if (error) {
                     AnsiString why;
                     try {
                         std::rethrow_exception(error);
                     } catch (const std::exception& e) {
                         why = e.what();
                     }
                     Application->MessageBox("Не удается подключиться к MySQL серверу " + HostName + ".\n" + why,
                                             "Ошибка", MB_OK | MB_ICONERROR);
                 }
                 linkBox->ConnectsDone();
             });

    if (!LanClientMode) {
        // ==== Link threads (links/), in this order ====================================================
        //   StartPufThread(this);
        //   StartVisionThread(this);
        // ==============================================================================================
        StartPufThread(this, [linkBox](std::exception_ptr error) { linkBox->LinkBack(error); });
        StartVisionThread(this);
    }

    Application->OnMessage = TMessageEvent(this, &TFormMain::AppMessageHook);
}

void TFormMain::SetClockFromServer(std::function<void(bool)> done) {
    if (!SQLConnectionUser->Connected()) {
        done(false);
        return;
    }
    SQLQuerySysWork->Close();
    SQLQuerySysWork->SQL()->SetText("select Now() as CurTime");
    SQLQuerySysWork->FetchAsync([this, done = std::move(done)](std::exception_ptr error) {
        bool set = false;
        // Any failure leaves the clock alone, without a word.
        if (!error) {
            try {
                set = setClockTo(SQLQuerySysWork->FieldByName("CurTime")->AsDateTime());
            } catch (...) {
            }
        }
        try {
            SQLQuerySysWork->Close();
        } catch (...) {
        }
        done(set);
    });
}

bool TFormMain::setClockTo(TDateTime serverTime) {
    // A server whose own clock is plainly unset is no reference.
    if (serverTime <= EncodeDate(2008, 6, 10)) return false;
    // Whole seconds counted on whole milliseconds: the difference of the two day counts times the
    // seconds of a day comes out a hair short of a whole number at many moments, and cut off there it
    // would take a clock 11 s off for 10 s off.
    const long long seconds = SecondsBetween(serverTime, Now());
    if (seconds <= 10) return false;
    if (SystemHost().SetLocalTime(serverTime)) {
        // The flotation controller takes its clock from this one, once an hour while its link is alive,
        // and the link runs before the server has answered: the controller may have the wrong time
        // already. It gets the right one at the next tick, not an hour later.
        LastSetTimeSent = 0;
        return true;
    }
    PostEvent("Время компьютера не установлено по серверу (нет права на установку часов): " +
                  FormatDateTime("dd.mm.yyyy hh:nn:ss", serverTime),
              0);
    return false;
}

void TFormMain::FormShow(TObject*) {
    // The window may be shown again (restored from minimized); the screens are made once.
    if (shown_) return;
    shown_ = true;
    SetWindowState(wsMaximized);

    // ==== Screens owned by the main window, in this order; each joins here when built =================
    // (configuration files beside the executable: ExtractFilePath(ProgramFileName()) + name)
    const AnsiString dir = IncludeTrailingPathDelimiter(ExtractFilePath(ProgramFileName()));
    FormGraph3Zoom1 = NewForm<TFormGraph3Zoom>(this, 1, dir + "Graph3ZoomK.INI");
    FormGraph3Zoom2 = NewForm<TFormGraph3Zoom>(this, 2, dir + "Graph3ZoomM.INI");
    FormGraphTS_1 = NewForm<TFormGraphTS>(this, 1, dir + "GraphTS_K.INI");
    FormGraphTS_2 = NewForm<TFormGraphTS>(this, 2, dir + "GraphTS_M.INI");
    FormGraphAir_1 = NewForm<TFormGraphAir>(this, 1, dir + "GraphAir_K.INI");
    FormGraphAir_2 = NewForm<TFormGraphAir>(this, 2, dir + "GraphAir_M.INI");
    FormPu1State = NewForm<TFormPuState>(this, 1);
    FormPu2State = NewForm<TFormPuState>(this, 2);
    FormGraphGS = NewForm<TFormGraphGS>(this, dir + "GraphGS.INI");
    FormGraphGS->ShowAllGraphs();
    // ==== The launcher in front (app/FormMainMenu) =====================================================
    //   ShowFormMaximized(FormMainMenu);
    // =================================================================================================
    ShowFormMaximized(FormMainMenu);
}

void TFormMain::FormResize(TObject*) {
    if (!PageControl1) return;
    PageControl1->SetWidth(std::max(0, Width() - ToolButtonMainMenu->Width() - PanelInfo->Width() - 10));
}

void TFormMain::ShowFormMaximized(TForm* form) {
    if (!form) return;
    CurrentForm = form;
    form->SetWindowState(wsMaximized);
    form->Show();
    form->BringToFront();
}

void TFormMain::AppMessageHook(TMsg& Msg, bool& Handled) {
    if (Msg.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0) return;
    // These keys are taken before the MDI frame would close (Ctrl+F4) or cycle (Ctrl+F6) its screens.
    switch (Msg.wParam) {
    case VK_F4:
        ShowFormMaximized(FormTableFlot);
        Handled = true;
        break;
    case VK_F6:
        ShowFormMaximized(FormGraph3Zoom2);
        Handled = true;
        break;
    default:
        break;
    }
}

// ---- Exit -------------------------------------------------------------------------------------------

void TFormMain::ActionExitExecute(TObject*) {
    // Confirmed already: the window goes once the saves on their way are back.
    if (exitSaves_ == ExitSaves::Waiting) return;
    // Confirmed before, and the settings could not be written then (the box said so): the exit goes on
    // without asking, as the window's close does, instead of asking and failing the same way for as long
    // as the file cannot be written. The save is tried once more as the window goes, and a failure
    // named in the exit's box (SavesFinishedForExit).
    if (StateFlags[0]) {
        Close();
        return;
    }
    if (Application->MessageBox("Вы действительно хотите завершить работу с программой?", "Выход",
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    StateFlags[0] = true;
    // A failure to save escapes to the message loop; the window then stays open, the links run on, and
    // the next close goes through without asking.
    settingsUnsaved_ = true;
    const TStationSettings saving = StationSettingsOf(this);
    SaveSettings(this);
    settingsUnsaved_ = false;
    exitSettingsSaved_ = saving;
    // The close tells the link threads to stop (SavesFinishedForExit) and the window goes once the saves
    // on their way are back; FormDestroy sees the threads end.
    Close();
}

void TFormMain::FormCloseQuery(TObject*, bool& CanClose) {
    if (StateFlags[0]) {
        // Nothing the operator confirmed is dropped with the window: the saves on their way come first.
        CanClose = SavesFinishedForExit();
    } else {
        CanClose = false;
        ActionExitExecute(this);
    }
}

void TFormMain::FormDestroy(TObject*) {
    // The window goes first: nothing below is the operator's to wait for.
    if (Visible()) Hide();
    V120ThreadStop = true;
    StopLinkThreads();
    // The flotation journal's record in hand goes into the configuration before another copy may read
    // it: told to stop, the link thread sends no row for it any more, so nothing waits for the thread.
    // The confirmed exit wrote the file moments ago; should this write fail all the same, there is no
    // window left to say so, and the thread must still be waited for below.
    if (StateFlags[0]) {
        try {
            SavePufLogInHand(this);
        } catch (const Exception&) {
        }
    }
    // The window is going: the station is free for another copy, whatever a link thread still finishes.
    ReleaseInstanceLock();
    // Nothing a link thread uses (the command queue, the link components, the connections, this
    // window's fields) is freed before that thread has ended, so it is waited for here. A statement on
    // its way holds it no longer than the stop request (it is given up, and ends on its connection's
    // thread, which keeps only what is its own); what remains is the exchange with its controller at
    // hand, bounded by the link time-outs.
    JoinLinkThreads();
    // The log timer writes ten entries a second and ticks no more: what the queue still holds (the link
    // threads' last entries among it) goes into the daily file now, after what the timer wrote and in
    // posting order, rather than being lost with the process. No notice window is shown any more.
    writeEventsLeft();
    if (ShutdownOnExit) ShutdownWindows();
}

void TFormMain::StopLinkThreads() {
    PufThreadStop = true;
    V120ThreadStop = true;
}

void TFormMain::JoinLinkThreads() {
    if (PufThreadHandle) {
        PufThreadStop = true;
        PufThreadHandle->Join();
        delete PufThreadHandle;
        PufThreadHandle = nullptr;
    }
    if (V120ThreadHandle) {
        V120ThreadStop = true;
        V120ThreadHandle->Join();
        delete V120ThreadHandle;
        V120ThreadHandle = nullptr;
    }
}

// ---- Station ----------------------------------------------------------------------------------------

int CountRunningCopies(const AnsiString& exePath) {
    return CountProcessesOfExecutable(exePath);
}

bool ShutdownWindows() {
    if (SystemHost().PowerOff()) return true;
    LogDirectly("Выключение компьютера не выполнено: система отклонила запрос");
    return false;
}
