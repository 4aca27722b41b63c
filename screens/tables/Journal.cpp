#include "screens/tables/Journal.h"

#include "core/EventLog.h"
#include "core/Global.h"
#include "core/MainView.h"
#include "gui/WinApi.h"
#include "screens/tables/PrintHeading.h"

#include <algorithm>
#include <cmath>

namespace {

// Moments compared to the millisecond: the period's ends are sums of doubles, the entries whole
// seconds, and an entry at exactly the stop time belongs to the period.
long long Millis(TDateTime t) { return std::llround(static_cast<double>(t) * 86400000.0); }

}  // namespace

AnsiString JournalLoadFailureText(const AnsiString& className) { return "Ошибка в " + className + "::LoadJournal()"; }

TJournalForm::TJournalForm(TComponent* owner, const AnsiString& name, const AnsiString& caption,
                           const AnsiString& title)
    : TForm(owner) {
    SetName(name);
    SetCaption(caption);
    SetBorderIcons(0);
    SetWindowState(wsMaximized);
    SetClientSize(800, 560);

    PanelTop = new TPanel(this);
    PanelTop->SetName("PanelTop");
    PanelTop->SetBounds(0, 0, 800, 41);
    PanelTop->SetAlign(alTop);
    PanelTop->SetBevelOuter(bvNone);
    PanelTop->SetParent(this);

    LabelTop2 = new TLabel(this);
    LabelTop2->SetName("LabelTop2");
    LabelTop2->SetBounds(8, 12, 420, 20);
    LabelTop2->Font()->SetSize(12);
    LabelTop2->Font()->SetStyle({fsBold});
    LabelTop2->SetCaption(title);
    LabelTop2->SetParent(PanelTop);

    DateTimePicker1 = new TDateTimePicker(this);
    DateTimePicker1->SetName("DateTimePicker1");
    DateTimePicker1->SetBounds(440, 8, 110, 24);
    DateTimePicker1->SetKind(dtkDate);
    DateTimePicker1->SetDateFormat(dfShort);
    DateTimePicker1->SetDateMode(dmComboBox);
    DateTimePicker1->SetParent(PanelTop);

    ComboBox1 = new TComboBox(this);
    ComboBox1->SetName("ComboBox1");
    ComboBox1->SetBounds(560, 8, 120, 24);
    ComboBox1->SetParent(PanelTop);
    ComboBox1->SetStyle(csDropDown);
    for (const char* item : {"Смена №1", "Смена №2", "Обе смены"}) ComboBox1->Items()->Add(item);
    ComboBox1->SetItemIndex(2);

    DateTimePicker1->OnKeyDown = TKeyEvent(this, &TJournalForm::DateTimePicker1KeyDown);
    ComboBox1->OnKeyDown = TKeyEvent(this, &TJournalForm::DateTimePicker1KeyDown);
    PanelTop->OnResize = TNotifyEvent(this, &TJournalForm::PanelTopResize);

    TimerAutoRefresh = new TTimer(this);
    TimerAutoRefresh->SetName("TimerAutoRefresh");
    TimerAutoRefresh->SetInterval(37000);
    TimerAutoRefresh->OnTimer = TNotifyEvent(this, &TJournalForm::TimerAutoRefreshTimer);

    OnCreate = TNotifyEvent(this, &TJournalForm::FormCreate);
    SetFormStyle(fsMDIChild);
}

TJournalForm::~TJournalForm() = default;

TJournalForm::TJournal& TJournalForm::AddJournal(const AnsiString& table, TWinControl* parent,
                                                 const AnsiString& dataSetName, const AnsiString& sourceName,
                                                 const AnsiString& gridName, const AnsiString& queryName,
                                                 const AnsiString& printName, bool persistentFields) {
    TJournal j;
    j.Table = table;
    j.DataSet = new TSQLClientDataSet(this);
    j.DataSet->SetName(dataSetName);
    j.DataSet->SetCommandType(ctQuery);
    if (MainView) j.DataSet->SetDBConnection(MainView->SQLConnection1);
    if (persistentFields) {
        auto* moment = new TSQLTimeStampField(this);
        moment->SetName(dataSetName + "PostMoment");
        moment->SetFieldName("PostMoment");
        moment->SetRequired(true);
        moment->SetDataSet(j.DataSet);
        auto* message = new TStringField(this);
        message->SetName(dataSetName + "Message");
        message->SetFieldName("Message");
        message->SetSize(255);
        message->SetDataSet(j.DataSet);
    }

    j.Source = new TDataSource(this);
    j.Source->SetName(sourceName);
    j.Source->SetAutoEdit(false);
    j.Source->SetDataSet(j.DataSet);

    j.Grid = new TDBGridGx(this);
    j.Grid->SetName(gridName);
    j.Grid->SetBounds(0, 41, 800, 500);
    j.Grid->SetAlign(alClient);
    j.Grid->SetParent(parent);
    j.Grid->SetReadOnly(true);
    j.Grid->SetFrozenCols(1);
    j.Grid->SetUseMultiTitle(true);
    j.Grid->SetDataSource(j.Source);
    TColumnGx* moment = j.Grid->Columns()->Add();
    moment->SetFieldName("PostMoment");
    moment->Title()->SetCaption("Дата, время");
    moment->SetAlignment(taCenter);
    moment->SetWidth(192);
    TColumnGx* message = j.Grid->Columns()->Add();
    message->SetFieldName("Message");
    message->Title()->SetCaption("Текст сообщения");
    message->SetWidth(500);
    // A message longer than its column ends in an ellipsis rather than being cut mid-word unseen.
    message->SetEndEllipsis(true);

    j.LastTimeQuery = new TSQLQuery(this);
    j.LastTimeQuery->SetName(queryName);
    if (MainView) j.LastTimeQuery->SetSQLConnection(MainView->SQLConnection1);
    j.LastTimeQuery->SQL()->SetText("select max(PostMoment) Rez from " + table);

    if (!printName.IsEmpty()) {
        j.Print = new TPrintDBGridGx(this);
        j.Print->SetName(printName);
        j.Print->SetDBGridGx(j.Grid);
        j.Print->SetOptions({pghFitGridToPageWidth});
        j.Print->SetUnits(MM);
        TPrintDBGridGx* print = j.Print;
        RecordAgainBetweenLoads(print, loads_, [this, print] {
            const AnsiString why = whyNotPrinted();
            if (why.IsEmpty()) NamePeriod(print);
            return why;
        });
    }
    journals_.push_back(j);
    return journals_.back();
}

void TJournalForm::SetJournalHeading(TPrintDBGridGx* print, const char* line1, const char* line2, const char* line3) {
    if (line3)
        SetPrintHeading(print->BeforeGridText(), {{"", 8}, {line1, 16}, {line2, 16}, {line3, 16}, {"", 8}});
    else
        SetPrintHeading(print->BeforeGridText(), {{"", 8}, {line1, 16}, {line2, 16}, {"", 8}});
}

void TJournalForm::FormCreate(TObject*) { DateTimePicker1->SetDate(Now()); }

void TJournalForm::DateTimePicker1KeyDown(TObject*, WORD& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    // The operator asked: a load that fails or waits for the connection says so, or its empty grids
    // would pass for a journal without entries. The tick that tries it again only logs.
    const bool down = !GeneralConnectionUp();
    LoadJournalThen(WhileAlive([](std::exception_ptr error) {
        if (error) RaiseLoadFailure(error);
    }));
    if (down) MessageBox(nullptr, NoConnectionLoadText, "Ошибка", MB_OK | MB_ICONERROR);
}

void TJournalForm::RaiseLoadFailure(std::exception_ptr error) {
    const AnsiString why = FailureText(error);
    // On up to the message loop, whose box shows it once the load has ended.
    throw Exception(why.IsEmpty() ? AnsiString(LoadFailedText) : AnsiString(LoadFailedText) + "\n" + why);
}

bool TJournalForm::Printing() const {
    for (const TJournal& j : journals_)
        if (j.Print && j.Print->Printing()) return true;
    return false;
}

void TJournalForm::LoadForPrint(std::function<void(const AnsiString& why)> then) {
    // What a load left shows without the connection too.
    auto print = [this, then = std::move(then)] { then(whyNotPrinted()); };
    // Nothing loaded yet (never asked for, or the loads asked for failed): the load comes first.
    if (ShiftNumber < 0 && !LoadBusy) {
        LoadJournalThen([this, print = std::move(print)](std::exception_ptr) { loads_.BetweenLoads(print); });
        return;
    }
    loads_.BetweenLoads(std::move(print));
}

AnsiString TJournalForm::whyNotPrinted() const {
    for (const TJournal& j : journals_)
        if (!j.DataSet->Active()) return GeneralConnectionUp() ? NotLoadedText : NoConnectionText;
    return "";
}

void TJournalForm::NamePeriod(TPrintDBGridGx* print) const {
    print->SetSubstitutes({"[StartTime]", FormatDateTime("dd.mm.yyyy hh:nn", StartTime), "[StopTime]",
                           FormatDateTime("dd.mm.yyyy hh:nn", StopTime)});
}

void TJournalForm::LoadJournal() {
    LoadJournalThen([](std::exception_ptr) {});
}

void TJournalForm::letGoUnlessPickedShown() {
    try {
        TDateTime day = 0, start = 0, stop = 0;
        int shift = 0;
        pickedPeriod(day, shift, start, stop);
        if (!shown(start, stop)) letGo();
    } catch (...) {
        // A period the shift rule refuses: its load says so when it runs.
    }
}

void TJournalForm::LoadJournalThen(TNext done) {
    if (!GeneralConnectionUp()) {
        // It stays asked for: the first tick with the connection there loads. Until then nothing of
        // another period stands under the one asked for.
        LoadRequested = true;
        // A print drawing the grids' rows keeps them until it is done: taken away under it, they
        // would end the print half drawn.
        loads_.WhenNotHeld([this] {
            if (LoadRequested) letGoUnlessPickedShown();
        });
        done(nullptr);
        return;
    }
    loads_.Ask(std::move(done));
}

void TJournalForm::pickedPeriod(TDateTime& day, int& shift, TDateTime& start, TDateTime& stop) const {
    day = DateOf(DateTimePicker1->Date());
    shift = ComboBox1->ItemIndex() + 1;
    GetShiftPeriod(day, shift, start, stop);
}

bool TJournalForm::shown(TDateTime start, TDateTime stop) const {
    return ShiftNumber >= 0 && Millis(start) == Millis(StartTime) && Millis(stop) == Millis(StopTime);
}

void TJournalForm::letGo() {
    for (TJournal& j : journals_) j.DataSet->Close();
}

void TJournalForm::load(TLoadRequest::TEnd end) {
    std::vector<TStep> steps;
    TDateTime day = 0, start = 0, stop = 0;
    int shift = 0;
    try {
        pickedPeriod(day, shift, start, stop);
        // Another period than the one shown: the grids let go of their rows at once, so none of them
        // shows rows of one period under another while the new rows are on their way, or after they
        // failed to come. The same period again (a refresh): each grid keeps its rows until the new
        // ones are there, and takes them in one step.
        if (!shown(start, stop)) letGo();
        for (std::size_t i = 0; i < journals_.size(); ++i)
            steps.push_back([this, i, start, stop](TNext next) {
                TJournal& j = journals_[i];
                j.DataSet->SetCommandText("select * from " + j.Table + "\r\n" +
                                          MakeTimeRangeWhere(start, stop, false) + " order by PostMoment");
                j.DataSet->FetchAsync(std::move(next), true);
            });
        // The period the grids show, named once all of them show it.
        steps.push_back(StepDo([this, day, shift, start, stop] {
            ShownDate = day;
            ShiftNumber = shift;
            StartTime = start;
            StopTime = stop;
        }));
    } catch (...) {
        steps = {[error = std::current_exception()](TNext next) { next(error); }};
    }
    RunSteps(std::move(steps), [this, start, stop, end = std::move(end)](std::exception_ptr error) {
        if (error) {
            PostEvent(JournalLoadFailureText(ClassName()), 0);
            // Part of another period may have come: the grids show none of it.
            if (!shown(start, stop)) letGo();
        }
        if (LoadRequested) {
            // A period asked for while the connection was down during this load stands, whether the
            // load came back whole or not: the grids show no rows of another period meanwhile (the
            // rows of a statement taken after that request let go of the grids included).
            letGoUnlessPickedShown();
        }
        // The failure goes to the request's caller: Enter's shows it, the others' have logged it.
        end(!error, error);
    });
}

void TJournalForm::TimerAutoRefreshTimer(TObject*) {
    if (LoadBusy || TickBoxOpen || TickBusy || !GeneralConnectionUp() || Printing()) return;
    // A load asked for and not done (it failed, or the connection was down) comes first.
    if (LoadRequested) {
        LoadJournal();
        return;
    }
    if (ShiftNumber < 1) return;
    TickBusy = 1;
    auto newest = std::make_shared<std::vector<TDateTime>>();
    std::vector<TStep> steps;
    for (std::size_t i = 0; i < journals_.size(); ++i) {
        steps.push_back([this, i](TNext next) { journals_[i].LastTimeQuery->FetchAsync(std::move(next)); });
        steps.push_back(StepDo([this, i, newest] {
            TField* rez = journals_[i].LastTimeQuery->FieldByName("Rez");
            newest->push_back(rez->IsNull() ? TDateTime(0) : rez->AsDateTime());
        }));
    }
    steps.push_back(StepDo([this, newest] {
        for (std::size_t i = 0; i < journals_.size(); ++i) {
            TJournal& j = journals_[i];
            const long long t = Millis((*newest)[i]);
            if (t >= Millis(StartTime) && t <= Millis(StopTime) && t > Millis(j.LastMaxTime)) {
                j.LastMaxTime = (*newest)[i];
                // One table per tick: a newer entry of the next table is taken at a later tick.
                LoadJournal();
                break;
            }
        }
    }));
    RunSteps(std::move(steps), [this](std::exception_ptr error) {
        TickBusy = 0;
        if (!error) return;
        // The message loop's box, one at a time: ticks that come while it is open return at once.
        try {
            std::rethrow_exception(error);
        } catch (...) {
            TickBoxOpen = 1;
            Application->HandleException(this);
            TickBoxOpen = 0;
        }
    });
}

void TJournalForm::PanelTopResize(TObject*) {
    const int x =
        (PanelTop->Width() - LabelTop2->Width() - DateTimePicker1->Width() - ComboBox1->Width() - 30) / 2;
    LabelTop2->SetLeft(x);
    DateTimePicker1->SetLeft(x + LabelTop2->Width() + 5);
    ComboBox1->SetLeft(DateTimePicker1->Left() + DateTimePicker1->Width() + 5);
}

void TJournalForm::FitMessageColumn(TDBGridGx* grid, int width) {
    if (grid->Columns()->Count() < 2) return;
    // A panel not laid out yet (narrower than the time column) must not hide the messages: a
    // width of -1 would.
    const int w = width - grid->Columns()->Items(0)->Width() - 45;
    if (w > 0) grid->Columns()->Items(1)->SetWidth(w);
}
