#include "screens/tables/Table_GS_work.h"

#include "core/MainView.h"
#include "db/SqlConnection.h"
#include "gridlib/print/PrViewGx.h"
#include "gui/WinApi.h"
#include "screens/tables/PrintHeading.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

TFormTable_GS_work* FormTable_GS_work = nullptr;

namespace {
// The grid's width without a vertical bar: its columns, their lines and its border.
constexpr int GridWidth = 670;
}  // namespace

TFormTable_GS_work::TFormTable_GS_work(TComponent* owner)
    : TShiftTableForm(owner, "FormTable_GS_work", "LabelCaption", "Таблица показателей работы гидросайзера") {
    SetCaption("Таблица показателей работы гидросайзера");
    LabelCaption = TitleLabel;
    // The centre keeps the grid's width; the right panel takes what is left.
    PanelCenter->SetAlign(alLeft);
    PanelRight->SetAlign(alClient);

    ClientDataSet1 = new TClientDataSet(this);
    ClientDataSet1->SetName("ClientDataSet1");
    ClientDataSet1->SetFileName(RowsFileName);
    ClientDataSet1->SetIndexFieldNames("NPP");
    ClientDataSet1->BeforeClose = TDataSetNotifyEvent(this, &TFormTable_GS_work::ClientDataSet1BeforeClose);
    DataSource1 = new TDataSource(this);
    DataSource1->SetName("DataSource1");
    DataSource1->SetDataSet(ClientDataSet1);

    DBGridGx1 = MakeControl<TDBGridGx>("DBGridGx1", PanelCenter, 0, 0, GridWidth, 480);
    DBGridGx1->SetAlign(alClient);
    DBGridGx1->SetReadOnly(true);
    DBGridGx1->Font()->SetName("Times New Roman");
    DBGridGx1->Font()->SetHeight(-21);
    DBGridGx1->Font()->SetStyle({fsBold});
    DBGridGx1->TitleFont()->SetName("Times New Roman");
    DBGridGx1->TitleFont()->SetHeight(-27);
    DBGridGx1->TitleFont()->SetStyle({fsBold});
    DBGridGx1->SetRowLines(4);
    DBGridGx1->SetFrozenCols(1);
    DBGridGx1->SetScrollBars(ssHorizontal);
    // The grid's own bar would show the current record among the four: it shows only where the window
    // cannot hold them (GridResize).
    DBGridGx1->VertScrollBar()->SetVisible(false);
    DBGridGx1->OnResize = TNotifyEvent(this, &TFormTable_GS_work::GridResize);
    DBGridGx1->SetOptions(dgTitles | dgColumnResize | dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                          dgCancelOnExit);
    DBGridGx1->SetOptionsGx(dghFixed3D | dghFrozen3D | dghClearSelection | dghDialogFind);
    DBGridGx1->SetUseMultiTitle(true);
    DBGridGx1->SetDataSource(DataSource1);
    TColumnGx* interval = DBGridGx1->Columns()->Add();
    interval->SetFieldName("Interval");
    interval->Title()->SetCaption("Период");
    interval->SetWidth(250);
    interval->SetAlignment(taCenter);
    interval->SetColor(clScrollBar);
    interval->SetHideDuplicates(true);
    for (const char* name : {"Out_RV", "Out_GS"}) {
        TColumnGx* c = DBGridGx1->Columns()->Add();
        c->SetFieldName(name);
        c->Title()->SetCaption(AnsiString("Выход концентрата|") + (name[4] == 'R' ? "куб.м" : "тонн"));
        c->SetWidth(200);
    }
    PanelCenter->SetWidth(GridWidth);

    SQLClientDataSet1 = new TSQLClientDataSet(this);
    SQLClientDataSet1->SetName("SQLClientDataSet1");
    SQLClientDataSet1->SetCommandType(ctQuery);
    if (MainView) SQLClientDataSet1->SetDBConnection(MainView->SQLConnection1);

    PrintDBGridGx = new TPrintDBGridGx(this);
    PrintDBGridGx->SetName("PrintDBGridGx");
    PrintDBGridGx->SetDBGridGx(DBGridGx1);
    PrintDBGridGx->SetOptions({pghFitGridToPageWidth});
    PrintDBGridGx->SetUnits(MM);
    SetPrintHeading(PrintDBGridGx->BeforeGridText(),
                    {{"", 14}, {"", 18}, {"[CAPTION]", 18}, {"", 14}, {"", 8}});
    // A failed load keeps the day shown with its rows: there is always something to record.
    RecordAgainBetweenLoads(PrintDBGridGx, Reloads(), [this] {
        nameDay();
        return AnsiString();
    });

    OnResize = TNotifyEvent(this, &TFormTable_GS_work::FormResize);
}

TFormTable_GS_work::~TFormTable_GS_work() {
    if (FormTable_GS_work == this) FormTable_GS_work = nullptr;
    try {
        ClientDataSet1->Close();
    } catch (...) {
        // At exit a file that cannot be written keeps its former rows.
    }
}

void TFormTable_GS_work::BeforePeriods() {
    if (ClientDataSet1->Active()) return;
    // The first time: the rows come from the file, with the sums of whatever day was shown last, so
    // they show up together with the first load's sums.
    Stage([this] {
        if (ClientDataSet1->Active()) return;
        ClientDataSet1->Open();
        for (const char* name : {"In_RV", "In_GS", "Out_RV", "Out_GS"})
            if (auto* f = dynamic_cast<TNumericField*>(ClientDataSet1->FindField(name)))
                f->SetDisplayFormat(ValueFormat);
    });
}

void TFormTable_GS_work::AfterPeriods() {
    ClientDataSet1->MergeChangeLog();
    GridResize(DBGridGx1);
}

void TFormTable_GS_work::LoadPeriod(int period, const AnsiString& table, TNext next) {
    // The rows hold m³/h and t/h once a minute; the table shows m³ and tonnes.
    const AnsiString sql = MinuteRowsStatement(
        table, {{"RV1_GS", "In_RV"}, {"RG1_GS", "In_GS"}, {"RV2_GS", "Out_RV"}, {"RG2_GS", "Out_GS"}},
        PeriodStartText(), PeriodStopText());
    OpenPeriodQuery(SQLClientDataSet1, sql, LoadFailureText, std::move(next), StepDo([this, period] {
                        // The sums by field name; an empty one clears its field.
                        std::vector<std::pair<AnsiString, std::optional<double>>> sums;
                        TFields* fields = SQLClientDataSet1->Fields();
                        for (int i = 0; i < fields->Count(); ++i) {
                            TField* f = fields->Fields(i);
                            sums.emplace_back(f->FieldName(),
                                              f->IsNull() ? std::nullopt : std::optional<double>(f->AsFloat()));
                        }
                        // The row takes the sums in one edit once the whole reload is back.
                        Stage([this, period, sums] {
                            WritePeriodRow(ClientDataSet1, period, [this, &sums] {
                                for (const auto& [name, value] : sums) {
                                    TField* target = ClientDataSet1->FindField(name);
                                    if (!target) continue;
                                    if (value) target->SetAsFloat(*value);
                                    else target->Clear();
                                }
                            });
                        });
                    }));
}

void TFormTable_GS_work::nameDay() {
    // The day the rows are of, whatever the picker shows by now.
    PrintDBGridGx->SetSubstitutes(
        {"[CAPTION]", LabelCaption->Caption() + " " + FormatDateTime("dd.mm.yyyy", ShownDate)});
}

void TFormTable_GS_work::PrintTable() {
    nameDay();
    PrinterPreview()->SetOrientation(poPortrait);
    PrintDBGridGx->Preview();
}

void TFormTable_GS_work::ClientDataSet1BeforeClose(TDataSet*) { ClientDataSet1->MergeChangeLog(); }

void TFormTable_GS_work::FormResize(TObject*) {
    PanelLeft->SetWidth(std::max(0, (Width() - PanelCenter->Width()) / 2));
}

void TFormTable_GS_work::GridResize(TObject*) {
    TDBGridGx* g = DBGridGx1;
    const int lines = g->GridLineWidth();
    const int rows = ClientDataSet1->Active() ? ClientDataSet1->RecordCount() : 0;
    const int whole = g->RowHeights(0) + lines + std::max(rows, 1) * (g->DefaultRowHeight() + lines);
    const bool scrolls = whole > g->ClientHeight();
    if (scrolls == g->VertScrollBar()->Visible()) return;
    g->VertScrollBar()->SetVisible(scrolls);
    // The bar takes its width beside the columns, not from them: they keep needing no sideways scroll.
    PanelCenter->SetWidth(GridWidth + (scrolls ? GetSystemMetrics(SM_CXVSCROLL) : 0));
    // Aligned to the panel later, but the grid's own resize is still running: its width at once.
    g->SetWidth(PanelCenter->ClientWidth());
    FormResize(this);
}
