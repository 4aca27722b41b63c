#include "screens/tables/ShiftTable.h"

#include "core/EventLog.h"
#include "core/Global.h"
#include "core/MainView.h"
#include "db/SqlClientDataSet.h"
#include "db/SqlExpr.h"
#include "gui/WinApi.h"
#include "screens/graphs/FormWebPrint.h"

const char* const TShiftTableForm::PeriodSuffix[4] = {"_D1_", "_D2_", "_D_", "_M_"};

AnsiString TShiftTableForm::MinuteRowsStatement(const AnsiString& table, std::initializer_list<RateSum> sums,
                                                const AnsiString& start, const AnsiString& stop) {
    AnsiString sql = "select ";
    bool first = true;
    for (const RateSum& s : sums) {
        sql += AnsiString(first ? "" : ", ") + "sum(" + s.column + ")/60 as " + s.result;
        first = false;
    }
    return sql + " from " + table + " where RecMoment >= '" + start + "' and RecMoment <= '" + stop + "'";
}

TShiftTableForm::TShiftTableForm(TComponent* owner, const AnsiString& name, const AnsiString& titleName,
                                 const AnsiString& titleText)
    : TForm(owner) {
    LastLoadTime = Now();
    SetName(name);
    SetBorderIcons(0);
    SetWindowState(wsMaximized);
    SetClientSize(800, 560);

    PanelTop = MakeControl<TPanel>("PanelTop", this, 0, 0, 800, 40);
    PanelTop->SetAlign(alTop);
    PanelTop->SetBevelOuter(bvNone);
    PanelDown = MakeControl<TPanel>("PanelDown", this, 0, 520, 800, 40);
    PanelDown->SetAlign(alBottom);
    PanelDown->SetBevelOuter(bvNone);
    PanelLeft = MakeControl<TPanel>("PanelLeft", this, 0, 40, 80, 480);
    PanelLeft->SetAlign(alLeft);
    PanelLeft->SetBevelOuter(bvNone);
    PanelCenter = MakeControl<TPanel>("PanelCenter", this, 80, 40, 640, 480);
    PanelCenter->SetBevelOuter(bvNone);
    PanelRight = MakeControl<TPanel>("PanelRight", this, 720, 40, 80, 480);
    PanelRight->SetBevelOuter(bvNone);

    TitleLabel = MakeControl<TLabel>(titleName, PanelTop, 120, 10, 400, 20);
    TitleLabel->Font()->SetSize(12);
    TitleLabel->Font()->SetStyle({fsBold});
    TitleLabel->SetCaption(titleText);

    DateTimePicker1 = MakeControl<TDateTimePicker>("DateTimePicker1", PanelTop, 530, 8, 110, 24);
    DateTimePicker1->SetKind(dtkDate);
    DateTimePicker1->SetDateFormat(dfShort);
    DateTimePicker1->SetDateMode(dmComboBox);

    // Off screen: it is there only to be the default button, so Enter anywhere reloads.
    ButReload = MakeControl<TButton>("ButReload", PanelTop, -100, 8, 75, 25);
    ButReload->SetCaption("Обновить");
    ButReload->SetDefault(true);
    ButReload->OnClick = TNotifyEvent(this, &TShiftTableForm::ButReloadClick);

    WaitPanel = MakeControl<TPanel>("WaitPanel", this, 250, 250, 300, 60);
    WaitPanel->SetCaption("Дождитесь загрузки данных");
    WaitPanel->SetCursor(crSQLWait);
    WaitPanel->Font()->SetSize(12);
    WaitPanel->Font()->SetStyle({fsBold});
    WaitPanel->SetBevelInner(bvLowered);
    // Up until the first load has filled the table: the day the picker names is not shown yet.
    WaitPanel->SetVisible(true);

    TimerUpdate = new TTimer(this);
    TimerUpdate->SetName("TimerUpdate");
    TimerUpdate->SetInterval(27000);
    TimerUpdate->OnTimer = TNotifyEvent(this, &TShiftTableForm::TimerUpdateTimer);

    OnCreate = TNotifyEvent(this, &TShiftTableForm::FormCreate);
    DateTimePicker1->SetDate(Now());
    SetFormStyle(fsMDIChild);
}

TShiftTableForm::~TShiftTableForm() = default;

void TShiftTableForm::FormCreate(TObject*) {
    ShownDate = Now();
    try {
        GetShiftPeriod(ShownDate, 3, StartTime, StopTime);
    } catch (...) {
        // A first-shift hour out of the day in the configuration file: the screen is made at start-up
        // all the same (the program would end there otherwise), with no period for its timer's rule;
        // its loads fail on the same hour and are logged until the hour is put right.
        PostEvent("Ошибка в " + ClassName() + "::FormCreate", 0);
    }
    DateTimePicker1->SetDate(Now());
}

void TShiftTableForm::TimerUpdateTimer(TObject*) {
    if (!GeneralConnectionUp() || TimerBusy) return;
    if (PrintBusy()) return;
    TimerBusy = 1;
    try {
        ++TickCount;
        if (TickCount == 2) ReloadRequested = true;
        const TDateTime now = Now();
        // While the shown period is still running, new rows keep arriving: once a minute is enough.
        if (now > StartTime && now < StopTime && MilliSecondsBetweenRounded(LastLoadTime, now) > 60000)
            ReloadRequested = true;
    } catch (...) {
        PostEvent("Ошибка в " + ClassName() + "::TimerUpdateTimer", 0);
        TimerBusy = 0;
        return;
    }
    // A reload on its way (asked for by Enter): the tick starts none, and what it asked for stays
    // asked for until the next tick.
    if (!ReloadRequested || ReloadBusy) {
        TimerBusy = 0;
        return;
    }
    LastLoadTime = Now();
    // The ticks that come while the reload's sums are on their way do nothing.
    ReloadThen([this](std::exception_ptr error) {
        if (error) PostEvent("Ошибка в " + ClassName() + "::TimerUpdateTimer", 0);
        TimerBusy = 0;
    });
}

void TShiftTableForm::Reload() {
    ReloadThen([](std::exception_ptr error) {
        if (error) std::rethrow_exception(error);
    });
}

void TShiftTableForm::ReloadThen(TNext done) {
    if (TestsConnection() && !GeneralConnectionUp()) {
        // It stays asked for: the first tick with the connection there reloads. Until then the
        // screen shows that it waits, when it shows another day.
        ReloadRequested = true;
        if (PickedDayNotShown()) ShowWaitPanel(true);
        done(nullptr);
        return;
    }
    reloads_.Ask(std::move(done));
}

void TShiftTableForm::PrintReport() {
    if (Loaded) {
        reloads_.BetweenLoads([this] { printUnlessReportShown(); });
        return;
    }
    // Nothing to print yet: the first load comes first, and the print after it.
    auto print = WhileAlive([this] {
        if (Loaded) {
            printUnlessReportShown();
            return;
        }
        MessageBox(nullptr, GeneralConnectionUp() ? NotLoadedPrintText : NoConnectionPrintText, "Ошибка",
                   MB_OK | MB_ICONERROR);
    });
    if (ReloadBusy) {
        reloads_.BetweenLoads(std::move(print));
        return;
    }
    ReloadThen([this, print = std::move(print)](std::exception_ptr) { reloads_.BetweenLoads(print); });
}

void TShiftTableForm::printUnlessReportShown() {
    // A print held back by a load may come while the operator reads another report: it waits until
    // that one is closed (and then for a load on its way), never taking over the report window.
    if (!TFormWebPrint::HoldWhileReportShown(WhileAlive([this] { PrintReport(); }))) PrintTable();
}

void TShiftTableForm::ButReloadClick(TObject*) { Reload(); }

void TShiftTableForm::PeriodOf(TDateTime day, int period, TDateTime& start, TDateTime& stop) {
    if (period <= 3) {
        GetShiftPeriod(day, period, start, stop);
        return;
    }
    // The month: from the start of the first day's period to the end of the day's.
    int y = 0, m = 0, d = 0;
    DecodeDate(day, y, m, d);
    TDateTime unused = 0;
    GetShiftPeriod(day, 3, unused, stop);
    GetShiftPeriod(EncodeDate(y, m, 1), 3, start, unused);
}

void TShiftTableForm::ComputePeriod(TDateTime day, int period) { PeriodOf(day, period, LoadStart, LoadStop); }

AnsiString TShiftTableForm::PeriodStartText() const {
    return FormatDateTime("yyyy-mm-dd hh:00:00", LoadStart, TFormatSettings::Invariant());
}

AnsiString TShiftTableForm::PeriodStopText() const {
    return FormatDateTime("yyyy-mm-dd hh:59:59", LoadStop, TFormatSettings::Invariant());
}

TPanel* TShiftTableForm::MakeCell(const AnsiString& name, TWinControl* parent, int left, int top, int width,
                                  int height) {
    TPanel* cell = MakeControl<TPanel>(name, parent, left, top, width, height);
    cell->SetBevelOuter(bvNone);
    cell->SetBorderStyle(bsSingle);
    cell->SetColor(clWhite);
    return cell;
}

TLabel* TShiftTableForm::MakeCellText(const AnsiString& name, TPanel* cell, const AnsiString& text, bool bold) {
    TLabel* l = MakeControl<TLabel>(name, cell, 2, 2, cell->Width() - 4, cell->Height() - 4);
    l->SetAutoSize(false);
    l->SetWordWrap(true);
    l->SetAlignment(taCenter);
    l->SetLayout(tlCenter);
    l->SetAlign(alClient);
    if (bold) l->Font()->SetStyle({fsBold});
    l->SetCaption(text);
    return l;
}

void TShiftTableForm::ShowWaitPanel(bool show) {
    if (show) {
        WaitPanel->SetBounds((ClientWidth() - WaitPanel->Width()) / 2, (ClientHeight() - WaitPanel->Height()) / 2,
                             WaitPanel->Width(), WaitPanel->Height());
        WaitPanel->BringToFront();
    }
    WaitPanel->SetVisible(show);
}

void TShiftTableForm::Resize() {
    TForm::Resize();
    if (WaitPanel && WaitPanel->Visible()) ShowWaitPanel(true);
}

bool TShiftTableForm::PickedDayNotShown() const {
    return !Loaded || DateOf(DateTimePicker1->Date()) != DateOf(ShownDate);
}

void TShiftTableForm::Stage(std::function<void()> write) { staged_.push_back(std::move(write)); }

void TShiftTableForm::EndLoad(TDateTime day, bool ok, const TLoadRequest::TEnd& end) {
    std::vector<std::function<void()>> writes;
    writes.swap(staged_);
    if (ok) {
        try {
            for (const auto& write : writes) write();
            AfterPeriods();
            ShownDate = day;
            PeriodOf(day, 4, StartTime, StopTime);
            Loaded = true;
        } catch (...) {
            PostEvent("Ошибка в " + ClassName() + "::Reload()", 0);
            ok = false;
        }
    }
    // A failed load leaves its request standing; so does one asked for while the connection was down
    // during a load that came back whole. The panel stays up while the day it asks for is not the one
    // shown.
    ShowWaitPanel((!ok || ReloadRequested) && PickedDayNotShown());
    end(ok, nullptr);
}

void TShiftTableForm::LoadPeriods(TLoadRequest::TEnd end) {
    loadFailed_ = false;
    staged_.clear();
    ShowWaitPanel(true);
    const TDateTime day = DateOf(DateTimePicker1->Date());
    std::vector<TStep> steps;
    steps.push_back(StepDo([this] { BeforePeriods(); }));
    for (int p = 1; p <= 4; ++p)
        steps.push_back([this, day, p](TNext next) {
            ComputePeriod(day, p);
            LoadPeriodAt(p, std::move(next));
        });
    RunSteps(std::move(steps), [this, day, end = std::move(end)](std::exception_ptr error) {
        if (error) PostEvent("Ошибка в " + ClassName() + "::Reload()", 0);
        EndLoad(day, !error && !loadFailed_, end);
    });
}

void TShiftTableForm::OpenPeriodQuery(TSQLClientDataSet* dataSet, const AnsiString& sql, const AnsiString& failureText,
                                      TNext next, TStep then) {
    dataSet->Close();
    dataSet->SetCommandText(sql);
    dataSet->FetchAsync([this, failureText, next = std::move(next), then = std::move(then)](std::exception_ptr error) {
        if (error) {
            PostEvent(failureText, 0);
            loadFailed_ = true;
            next(nullptr);
            return;
        }
        RunSteps({then}, next);
    });
}

void TShiftTableForm::WritePeriodRow(TDataSet* rows, int period, const std::function<void()>& write) {
    if (!rows->Active() || period < 1 || period > rows->RecordCount()) return;
    // The grid hears of nothing until the cursor is back: it never shows the period's row as current.
    rows->DisableControls();
    const TBookmark at = rows->Bookmark();
    auto back = [rows, &at] {
        if (!at.IsEmpty() && rows->BookmarkValid(at)) rows->GotoBookmark(at);
    };
    try {
        rows->SetRecNo(period);
        rows->Edit();
        write();
        rows->Post();
        back();
    } catch (...) {
        if (rows->State() == dsEdit) rows->Cancel();
        try {
            back();
        } catch (...) {
            // The row stays where the failure left it; the failure says why.
        }
        rows->EnableControls();
        throw;
    }
    rows->EnableControls();
}
