#include "screens/tables/SvodTable.h"

#include "core/EventLog.h"
#include "core/Global.h"
#include "core/MainView.h"
#include "db/SqlExpr.h"
#include "rtl/MathUtils.h"
#include "screens/graphs/FormWebPrint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

TFormSvodTable* FormSvodTable = nullptr;

namespace {
const char* const RowCaptions[8] = {
    "Общее время работы за первую смену",
    "Время работы под нагрузкой за первую смену",
    "Общее время работы за вторую смену",
    "Время работы под нагрузкой за вторую смену",
    "Общее время работы за сутки",
    "Время работы под нагрузкой за сутки",
    "Общее время работы с начала месяца",
    "Время работы под нагрузкой с начала месяца",
};
// Columns of the table block.
constexpr int CaptionWidth = 305;
constexpr int ValueWidth = 160;
constexpr int HeadRowHeight = 40;
constexpr int LineHeight = 45;
// The header and the eight lines: the block's frames end here, a little above its nominal height.
constexpr int RowsHeight = 2 * HeadRowHeight + 8 * LineHeight;
}  // namespace

TFormSvodTable::TFormSvodTable(TComponent* owner)
    : TShiftTableForm(owner, "FormSvodTable", "LabelTop", "Таблица учета работы отсадочных машин ") {
    SetCaption("Таблица сводных параметров процесса флотации");
    LabelTop = TitleLabel;
    PanelTop->OnResize = TNotifyEvent(this, &TFormSvodTable::PanelTopResize);
    PanelRight->SetAlign(alRight);
    PanelCenter->SetAlign(alClient);

    // The table: a two-row header, then one line per period and sum.
    TPanel* cell = MakeCell("PanelHeadParam", PanelCenter, 0, 0, CaptionWidth, 2 * HeadRowHeight);
    MakeCellText("LabelHeadParam", cell, "Параметр", true);
    cell = MakeCell("PanelHeadValue", PanelCenter, CaptionWidth, 0, 2 * ValueWidth, HeadRowHeight);
    MakeCellText("LabelHeadValue", cell, "Значение параметра", true);
    cell = MakeCell("PanelHeadVal1", PanelCenter, CaptionWidth, HeadRowHeight, ValueWidth, HeadRowHeight);
    MakeCellText("LabelHeadVal1", cell, "Для ОМ крупного класса", true);
    cell = MakeCell("PanelHeadVal2", PanelCenter, CaptionWidth + ValueWidth, HeadRowHeight, ValueWidth, HeadRowHeight);
    MakeCellText("LabelHeadVal2", cell, "Для ОМ мелкого класса", true);
    for (int row = 1; row <= 8; ++row) {
        const int top = 2 * HeadRowHeight + (row - 1) * LineHeight;
        const AnsiString line = "Line" + IntToStr(row);
        cell = MakeCell("Panel" + line, PanelCenter, 0, top, CaptionWidth, LineHeight);
        MakeCellText("Caption" + line, cell, RowCaptions[row - 1], false);
        for (int m = 1; m <= 2; ++m) {
            const AnsiString valName = line + "Val" + IntToStr(m);
            cell = MakeCell("Panel" + valName, PanelCenter, CaptionWidth + (m - 1) * ValueWidth, top, ValueWidth,
                            LineHeight);
            TLabel* value = MakeCellText("Label" + valName, cell, ".", true);
            value->SetTag(ValueTag);
        }
    }

    SQLQuery1 = new TSQLQuery(this);
    SQLQuery1->SetName("SQLQuery1");
    SQLQuery1->SetNoMetadata(true);
    if (MainView) SQLQuery1->SetSQLConnection(MainView->SQLConnection1);

    TimerResize = new TTimer(this);
    TimerResize->SetName("TimerResize");
    TimerResize->SetInterval(1000);
    TimerResize->OnTimer = TNotifyEvent(this, &TFormSvodTable::TimerResizeTimer);
}

TFormSvodTable::~TFormSvodTable() {
    if (FormSvodTable == this) FormSvodTable = nullptr;
}

TLabel* TFormSvodTable::ValueLabel(int row, int machine) const {
    return dynamic_cast<TLabel*>(FindComponent("LabelLine" + IntToStr(row) + "Val" + IntToStr(machine)));
}

AnsiString TFormSvodTable::MinutesText(double minutes) {
    const double days = minutes / MinsPerDay;
    // A sum no period can hold (a damaged row: more days than a date counts, or no number) shows as a
    // dash, rather than ending the reload and leaving the day's other cells unread.
    if (!std::isfinite(days) || std::fabs(days) >= kMostDays) return "—";
    // Whole milliseconds first, as the clock text rounds them: minute rows that hold fractions add up
    // a hair under a whole day, and that is the whole day with its count, not a day less over "00:00".
    const double shown = std::round(minutes * 60000.0) / MSecsPerDay;
    AnsiString text = FormatDateTime("hh:nn", shown);
    if (shown >= 1) text = IntToStr(static_cast<long long>(Trunc(shown))) + " суток " + text;
    return text;
}

void TFormSvodTable::LoadTable(TLoadRequest::TEnd end) {
    static const char* const Columns[2] = {"RAB", "NRAB"};
    const TDateTime day = DateOf(DateTimePicker1->Date());
    // The table reloads its own day every minute without a word; another day is waited for visibly.
    if (PickedDayNotShown()) ShowWaitPanel(true);
    std::vector<TStep> steps;
    for (int p = 1; p <= 4; ++p) {
        for (int k = 1; k <= 2; ++k) {
            for (int m = 1; m <= 2; ++m) {
                steps.push_back([this, day, p, k, m](TNext next) {
                    ComputePeriod(day, p);
                    const AnsiString where =
                        " where PostMoment >= '" + PeriodStartText() + "' and PostMoment <= '" + PeriodStopText() + "'";
                    SQLQuery1->Close();
                    SQLQuery1->SQL()->SetText("select sum(" + AnsiString(Columns[k - 1]) + ") Rez from pu" +
                                              IntToStr(m) + "\n\r" + where);
                    SQLQuery1->FetchAsync(std::move(next));
                });
                steps.push_back(StepDo([this, p, k, m] {
                    // A period without rows sums to NULL, which reads as 0.
                    const AnsiString text = MinutesText(SQLQuery1->FieldByName("Rez")->AsFloat());
                    SQLQuery1->Close();
                    Stage([this, p, k, m, text] {
                        if (TLabel* cell = ValueLabel(2 * (p - 1) + k, m)) cell->SetCaption(text);
                    });
                }));
            }
        }
    }
    RunSteps(std::move(steps), [this, day, end = std::move(end)](std::exception_ptr error) {
        // The first failure ends the reload; the table keeps what it showed, and the log says why
        // it is not current.
        if (error) PostEvent("Ошибка в " + ClassName() + "::Reload()", 0);
        EndLoad(day, !error, end);
    });
}

void TFormSvodTable::PrintTable() {
    if (!FormWebPrint) return;
    auto names = std::make_unique<TStringList>();
    auto values = std::make_unique<TStringList>();
    // The day of the last reload, not what the picker shows now.
    names->Add("QRLabelDate");
    values->Add(FormatDateTime("dd.mm.yyyy", ShownDate));
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (c->Tag() != ValueTag || c->ClassName() != "TLabel" || c->Name().Length() <= 8) continue;
        // "LabelLine3Val2" is "Line3Val2" in the template.
        names->Add(c->Name().SubString(6, c->Name().Length() - 5));
        values->Add(static_cast<TLabel*>(c)->Caption());
    }
    FormWebPrint->LoadReportTemplate(PrintTemplatePrefix + "PrintWebTable.html", names.get(), values.get());
}

void TFormSvodTable::PanelTopResize(TObject*) {
    const int x = (ClientWidth() - LabelTop->Width() - DateTimePicker1->Width() - 10) / 2;
    LabelTop->SetLeft(x);
    DateTimePicker1->SetLeft(x + LabelTop->Width() + 5);
}

void TFormSvodTable::TimerResizeTimer(TObject*) { CentreTable(); }

void TFormSvodTable::CentreTable() {
    if (ClientWidth() <= TableWidth + 5) {
        // A window narrower than the block: it starts at the left edge and shows what the window
        // holds of it; the margins of a wider size would leave it no room at all.
        PanelLeft->SetWidth(0);
        PanelRight->SetWidth(0);
    } else if (std::abs(PanelCenter->Width() - TableWidth) > 10) {
        const int side = (ClientWidth() - TableWidth) / 2;
        PanelLeft->SetWidth(side);
        PanelRight->SetWidth(side);
    }
    const int client = ClientHeight();
    if (client < TableHeight + 2 * 40) {
        // A screen too low for the full top panel takes the difference from the bottom one; lower
        // still, the top panel gives up its margin down to what the title and the picker need, so
        // the table's last line keeps its frame where the window has the room for it.
        const int titleNeeds = DateTimePicker1->Top() + DateTimePicker1->Height() + 2;
        const int top = std::clamp(client - RowsHeight, std::min(titleNeeds, 40), 40);
        PanelTop->SetHeight(top);
        PanelDown->SetHeight(std::max(0, client - top - TableHeight));
    } else if (std::abs(PanelCenter->Height() - TableHeight) > 10) {
        const int h = (client - TableHeight) / 2;
        PanelTop->SetHeight(h);
        PanelDown->SetHeight(h);
    }
}
