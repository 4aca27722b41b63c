#include "screens/tables/TableMain.h"

#include "core/MainView.h"
#include "db/SqlConnection.h"
#include "gridlib/print/PrViewGx.h"
#include "screens/tables/PrintHeading.h"
#include "screens/tables/TableBelt.h"
#include "screens/tables/TableFlot.h"

#include <algorithm>
#include <utility>
#include <vector>

TFormTableMain* FormTableMain = nullptr;

const char* const TFormTableMain::PeriodNames[4] = {"Смена 1", "Смена 2", "За сутки", "С начала месяца"};

namespace {

struct ValueColumn {
    const char* field;
    const char* title;
    int width;
};
const ValueColumn ValueColumns[] = {
    {"OtsWorkTime", "Отсадка|Время работы, час|Общее", 120},
    {"OtsNagrTime", "Отсадка|Время работы, час|Под нагрузкой", 120},
    {"FlotMKub", "Флотация|Переработка|м3", 110},
    {"FlotTonn", "Флотация|Переработка|тонн", 110},
    {"FlotRS", "Флотация|Расход реагентов, л|Собиратель", 110},
    {"FlotRP", "Флотация|Расход реагентов, л|Вспениватель", 110},
    {"G386", "Весы концентрата|На склад, тонн|п. 386-2", 110},
    {"G401", "Весы концентрата|Со склада, тонн|п. 401", 110},
};
constexpr int ParamWidth = 217;
constexpr int MainRowHeight = 90;

double FloatOrZero(TField* f) { return f->IsNull() ? 0.0 : f->AsFloat(); }

}  // namespace

TFormTableMain::TFormTableMain(TComponent* owner)
    : TShiftTableForm(owner, "FormTableMain", "LabelCaption", "Обобщенная таблица") {
    SetCaption("Таблица сводных параметров процесса флотации");
    TimerUpdate->SetInterval(31000);

    PanelTop->SetHeight(80);
    LabelCaption = TitleLabel;
    LabelCaption->SetAutoSize(false);
    LabelCaption->SetAlignment(taCenter);
    LabelCaption->SetBounds(0, 4, 800, 22);
    LabelCaption->SetAlign(alTop);
    Label1 = MakeControl<TLabel>("Label1", PanelTop, 0, 26, 800, 22);
    // Sized to the panel's font while it still sized itself: its line needs the height back.
    Label1->SetAutoSize(false);
    Label1->SetHeight(22);
    Label1->SetAlignment(taCenter);
    Label1->Font()->SetSize(12);
    Label1->Font()->SetStyle({fsBold});
    Label1->SetCaption("показателей  работы  отсадки, флотации и весов концентрата");
    Label1->SetAlign(alTop);
    DateTimePicker1->SetTop(50);

    // The centre keeps the grid's width; the right panel takes what is left.
    PanelCenter->SetAlign(alLeft);
    PanelRight->SetAlign(alClient);

    ClientDataSetMainTable = new TClientDataSet(this);
    ClientDataSetMainTable->SetName("ClientDataSetMainTable");
    // The rows are made anew by FormCreate; the file keeps the last sums shown when the table closes.
    ClientDataSetMainTable->SetFileName("main_table");
    DataSourceMainTable = new TDataSource(this);
    DataSourceMainTable->SetName("DataSourceMainTable");
    DataSourceMainTable->SetDataSet(ClientDataSetMainTable);

    // A fixed height: the panels above and below centre it (FormResize).
    DBGridGxMainTable = MakeControl<TDBGridGx>("DBGridGxMainTable", PanelCenter, 0, 0, 1130, 440);
    DBGridGxMainTable->SetUseMultiTitle(true);
    DBGridGxMainTable->SetFrozenCols(1);
    DBGridGxMainTable->SetRowHeight(MainRowHeight);
    // Read-only like the other tables: an editing grid would append a fifth row on Down.
    DBGridGxMainTable->SetReadOnly(true);
    DBGridGxMainTable->SetDataSource(DataSourceMainTable);
    TColumnGx* param = DBGridGxMainTable->Columns()->Add();
    param->SetFieldName("ParamName");
    param->Title()->SetCaption("Параметр");
    param->SetAlignment(taCenter);
    param->SetColor(clSilver);
    param->Font()->SetName("Times New Roman");
    param->Font()->SetHeight(-19);
    param->Font()->SetStyle({fsBold});
    param->SetLayout(tlCenter);
    param->SetWidth(ParamWidth);
    int width = ParamWidth;
    for (const ValueColumn& v : ValueColumns) {
        TColumnGx* c = DBGridGxMainTable->Columns()->Add();
        c->SetFieldName(v.field);
        c->Title()->SetCaption(v.title);
        c->Font()->SetName("Times New Roman");
        c->Font()->SetHeight(-16);
        c->Font()->SetStyle({fsBold});
        c->SetLayout(tlCenter);
        c->SetWidth(v.width);
        width += v.width;
    }
    DBGridGxMainTable->SetWidth(width + 20);
    PanelCenter->SetWidth(width + 20);
    // The grid is as tall as its titles and four rows where the window has the room (FitGridToRows):
    // there is nothing to scroll down to.
    DBGridGxMainTable->VertScrollBar()->SetVisible(false);

    SQLClientDataSet1 = new TSQLClientDataSet(this);
    SQLClientDataSet1->SetName("SQLClientDataSet1");
    SQLClientDataSet1->SetCommandType(ctQuery);
    if (MainView) SQLClientDataSet1->SetDBConnection(MainView->SQLConnection1);

    PrintDBGridGx = new TPrintDBGridGx(this);
    PrintDBGridGx->SetName("PrintDBGridGx");
    PrintDBGridGx->SetDBGridGx(DBGridGxMainTable);
    PrintDBGridGx->SetOptions({pghFitGridToPageWidth});
    PrintDBGridGx->SetUnits(MM);
    PrintDBGridGx->Page()->LeftMargin = Currency(1);
    PrintDBGridGx->Page()->RightMargin = Currency(1);
    SetPrintHeading(PrintDBGridGx->BeforeGridText(),
                    {{"", 16},
                     {"Обобщенная таблица", 16},
                     {"показателей работы отсадки, флотации и весов концентрата", 16},
                     {"за [Date]", 16},
                     {"", 8}});
    // A failed load keeps the day shown with its rows: there is always something to record.
    RecordAgainBetweenLoads(PrintDBGridGx, Reloads(), [this] {
        nameDay();
        return AnsiString();
    });

    OnCreate = TNotifyEvent(this, &TFormTableMain::FormCreate);
    OnResize = TNotifyEvent(this, &TFormTableMain::FormResize);
    PanelTop->OnResize = TNotifyEvent(this, &TFormTableMain::PanelTopResize);
}

TFormTableMain::~TFormTableMain() {
    if (FormTableMain == this) FormTableMain = nullptr;
}

void TFormTableMain::FormCreate(TObject* Sender) {
    TFieldDefs* defs = ClientDataSetMainTable->FieldDefs();
    defs->Clear();
    defs->Add("ParamName", ftString, 50);
    for (const ValueColumn& v : ValueColumns) defs->Add(v.field, ftFloat);
    ClientDataSetMainTable->CreateDataSet();
    for (const ValueColumn& v : ValueColumns)
        if (auto* f = dynamic_cast<TNumericField*>(ClientDataSetMainTable->FieldByName(v.field)))
            f->SetDisplayFormat(ValueFormat);
    for (const char* name : PeriodNames) {
        ClientDataSetMainTable->Append();
        ClientDataSetMainTable->FieldByName("ParamName")->SetAsString(name);
        ClientDataSetMainTable->Post();
    }
    ClientDataSetMainTable->MergeChangeLog();
    ClientDataSetMainTable->First();
    TShiftTableForm::FormCreate(Sender);
}

// The rows take sums that nothing applies anywhere: a change log kept would grow with every reload.
void TFormTableMain::AfterPeriods() { ClientDataSetMainTable->MergeChangeLog(); }

void TFormTableMain::openPeriodQuery(const AnsiString& sql, TNext next, TStep then) {
    OpenPeriodQuery(SQLClientDataSet1, sql, LoadFailureText, std::move(next), std::move(then));
}

AnsiString TFormTableMain::JigStatement(const AnsiString& start, const AnsiString& stop) {
    const AnsiString where = " where PostMoment >= '" + start + "' and PostMoment <= '" + stop + "'";
    // The rows count minutes; the table shows hours.
    return "select 1 as Ix, round(sum(RAB)/60,2) as RAB, round(sum(NRAB)/60,2) as NRAB from pu1" + where +
           " union all select 2 as Ix, round(sum(RAB)/60,2) as RAB, round(sum(NRAB)/60,2) as NRAB from pu2" + where;
}

void TFormTableMain::LoadPeriod(int period, TNext next) {
    TClientDataSet* rows = ClientDataSetMainTable;
    const AnsiString start = PeriodStartText(), stop = PeriodStopText();
    // Each statement's sums go into the period's row once the whole reload is back; a failing one
    // skips the rest of the period.
    auto flotation = StepDo([this, rows, period] {
        const double mKub = FloatOrZero(SQLClientDataSet1->FieldByName("VF"));
        const double tonn = FloatOrZero(SQLClientDataSet1->FieldByName("GF"));
        const double rs = FloatOrZero(SQLClientDataSet1->FieldByName("VRRS"));
        const double rp = FloatOrZero(SQLClientDataSet1->FieldByName("VRRP"));
        SQLClientDataSet1->Close();
        Stage([rows, period, mKub, tonn, rs, rp] {
            WritePeriodRow(rows, period, [rows, mKub, tonn, rs, rp] {
                rows->FieldByName("FlotMKub")->SetAsFloat(mKub);
                rows->FieldByName("FlotTonn")->SetAsFloat(tonn);
                rows->FieldByName("FlotRS")->SetAsFloat(rs);
                rows->FieldByName("FlotRP")->SetAsFloat(rp);
            });
        });
    });
    auto jigs = [this, rows, period, start, stop, flotation](TNext next) {
        // Each machine's sums come as a row of their own and are added here, so equal sums both count.
        double work = 0, load = 0;
        for (SQLClientDataSet1->First(); !SQLClientDataSet1->Eof(); SQLClientDataSet1->Next()) {
            work += FloatOrZero(SQLClientDataSet1->FieldByName("RAB"));
            load += FloatOrZero(SQLClientDataSet1->FieldByName("NRAB"));
        }
        SQLClientDataSet1->Close();
        Stage([rows, period, work, load] {
            WritePeriodRow(rows, period, [rows, work, load] {
                rows->FieldByName("OtsWorkTime")->SetAsFloat(work);
                rows->FieldByName("OtsNagrTime")->SetAsFloat(load);
            });
        });
        openPeriodQuery(TFormTableFlot::PeriodStatement(start, stop), std::move(next), flotation);
    };
    auto belts = [this, rows, period, start, stop, jigs](TNext next) {
        std::vector<std::pair<const char*, double>> weights;
        for (SQLClientDataSet1->First(); !SQLClientDataSet1->Eof(); SQLClientDataSet1->Next()) {
            const int ix = SQLClientDataSet1->FieldByName("Ix")->AsInteger();
            weights.emplace_back(ix != 0 ? "G401" : "G386", FloatOrZero(SQLClientDataSet1->FieldByName("G_T")));
        }
        SQLClientDataSet1->Close();
        Stage([rows, period, weights] {
            WritePeriodRow(rows, period, [rows, &weights] {
                for (const auto& [field, value] : weights) rows->FieldByName(field)->SetAsFloat(value);
            });
        });
        openPeriodQuery(JigStatement(start, stop), std::move(next), jigs);
    };
    openPeriodQuery(TFormTableBelt::PeriodStatement(start, stop), std::move(next), belts);
}

void TFormTableMain::nameDay() {
    PrintDBGridGx->SetSubstitutes({"[Date]", FormatDateTime("dd.mm.yyyy", ShownDate), "[StopTime]",
                                   FormatDateTime("dd.mm.yyyy hh:nn", StopTime)});
}

void TFormTableMain::PrintTable() {
    nameDay();
    PrinterPreview()->SetOrientation(poLandscape);
    PrintDBGridGx->Preview();
}

void TFormTableMain::FitGridToRows() {
    TDBGridGx* g = DBGridGxMainTable;
    const int lines = g->GridLineWidth();
    // The titles' height follows their fonts and levels; below them the four rows whole (and the
    // bar of the columns when they scroll).
    const int rows = g->RowHeights(0) + lines + 4 * (g->DefaultRowHeight() + lines);
    // Under the heading and the date picker, which stay whole, the four rows where the window has the
    // room; else as many as it has, and the rows scroll with a bar of their own.
    const int room = std::max(0, ClientHeight() - HeadingHeight() - 10);
    for (int pass = 0; pass < 2; ++pass) {
        // As wide as its columns (the indicator and every line included) where the window has the room,
        // else as wide as the window, and the columns scroll.
        int columns = 0;
        for (int i = 0; i < g->ColCount(); ++i)
            if (g->ColWidths(i) > 0) columns += g->ColWidths(i) + lines;
        // Centred by the panel on the left ((Width - width) / 2, the window's frame counted, and the
        // panels' edges beside the grid): its right edge stays inside the window.
        const int edges = ScreenToClient(PanelCenter->ClientToScreen(TPoint(g->Left(), 0))).x - PanelLeft->Width();
        const int width =
            std::min(g->Width() - g->ClientWidth() + columns, std::max(0, 2 * (ClientWidth() - edges) - Width()));
        if (width != g->Width()) {
            g->SetWidth(width);
            PanelCenter->SetWidth(width);
        }
        const int whole = g->Height() - g->ClientHeight() + rows;
        const bool scrolls = whole > room;
        // The bar takes room from the columns: the width is found once more with it.
        if (scrolls == g->VertScrollBar()->Visible() || pass == 1) {
            // At the least the titles and one row.
            const int least = g->Height() - g->ClientHeight() + g->RowHeights(0) + lines + g->DefaultRowHeight() + lines;
            g->SetHeight(scrolls ? std::max(least, room) : whole);
            break;
        }
        g->VertScrollBar()->SetVisible(scrolls);
    }
}

int TFormTableMain::HeadingHeight() const {
    return DateTimePicker1->Top() + DateTimePicker1->Height() + 6;
}

void TFormTableMain::FormResize(TObject*) {
    FitGridToRows();
    PanelLeft->SetWidth(std::max(0, (Width() - PanelCenter->Width()) / 2));
    // Centred in the height, with the heading never under the grid.
    const int h = std::max(0, (ClientHeight() - (DBGridGxMainTable->Height() + 10)) / 2);
    PanelTop->SetHeight(std::max(h, HeadingHeight()));
    PanelDown->SetHeight(std::max(0, std::min(h, ClientHeight() - PanelTop->Height() - DBGridGxMainTable->Height())));
}

void TFormTableMain::PanelTopResize(TObject*) {
    DateTimePicker1->SetLeft((PanelTop->Width() - DateTimePicker1->Width()) / 2);
}
