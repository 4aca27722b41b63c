/*
 * Builds the belt-scale table and fills it at each reload. The constructor stacks six rows: a
 * header, a throughput row, and four period rows whose value fields are named "OutField" +
 * RowSuffix + scale index. Before the periods, BeforePeriods stages the scales' current
 * throughput. Each period's load runs PeriodStatement over the whole-hour bounds and stages every
 * returned row's tonnes into the field that its Ix selects. The names built here must therefore
 * match the ones LoadPeriod builds from the same suffix.
 */
#include "screens/tables/TableBelt.h"

#include "links/BeltScale.h"

TFormTableBelt* FormTableBelt = nullptr;

namespace {
constexpr int BeltCaptionWidth = 260;
constexpr int BeltValueWidth = 170;
constexpr int BeltRowHeight = 50;
const char* const BeltRowCaptions[5] = {"Текущая производительность, тонн/час", "Смена 1", "Смена 2", "За сутки",
                                        "С начала\r\nмесяца"};
}  // namespace

TFormTableBelt::TFormTableBelt(TComponent* owner)
    : TTotalsTableForm(owner, "FormTableBelt", "Таблица показателей работы конвейеров за", "PrintTableBelt.html", 6) {
    // Caption column plus two scale columns: 260 + 2 × 170 = 600 pixels.
    PanelCenter->SetWidth(BeltCaptionWidth + 2 * BeltValueWidth);
    for (int r = 0; r < 6; ++r) {
        Panel_row[r] = MakeControl<TPanel>("Panel_row" + IntToStr(r), PanelCenter, 0, r * BeltRowHeight,
                                           BeltCaptionWidth + 2 * BeltValueWidth, BeltRowHeight);
        // With alTop the rows stack in creation order, so row r always sits below row r − 1
        // whatever their tops say.
        Panel_row[r]->SetAlign(alTop);
        Panel_row[r]->SetBevelOuter(bvNone);
    }

    // Header: the parameter column and one column per belt scale.
    OutField_00 = MakeControl<TOutField>("OutField_00", Panel_row[0], 0, 0, BeltCaptionWidth, BeltRowHeight);
    OutField_00->SetAlign(alLeft);
    OutField_00->Font()->SetSize(12);
    OutField_00->Font()->SetStyle({fsBold});
    OutField_00->SetCaption("Параметры:");
    const char* const headings[2] = {"Концентрат на склад, тонн\r\nПоз 386-2", "Концентрат со склада, тонн\r\nПоз. 401"};
    for (int i = 0; i < 2; ++i) {
        TPanel* cell = MakeCell("PanelHead" + IntToStr(i), Panel_row[0], BeltCaptionWidth + i * BeltValueWidth, 0,
                                BeltValueWidth, BeltRowHeight);
        cell->SetAlign(alLeft);
        MakeCellText("LabelHead" + IntToStr(i), cell, headings[i], true);
    }

    for (int r = 1; r <= 5; ++r) {
        TPanel* cell = MakeCell("PanelCaption" + IntToStr(r), Panel_row[r], 0, 0, BeltCaptionWidth, BeltRowHeight);
        cell->SetAlign(alLeft);
        MakeCellText("LabelCaption" + IntToStr(r), cell, BeltRowCaptions[r - 1], true);
        // Row 1 gives "OutField_TNK0/1". Row 2 gives RowSuffix(1) = "_D1_G", so
        // "OutField_D1_G0/1". Row 5 gives "OutField_M_G0/1".
        const AnsiString stem = r == 1 ? AnsiString("OutField_TNK") : "OutField" + RowSuffix(r - 1);
        for (int i = 0; i < 2; ++i) {
            TOutField* f = MakeValueField(stem + IntToStr(i), Panel_row[r], BeltCaptionWidth + i * BeltValueWidth, 0,
                                          BeltValueWidth, BeltRowHeight);
            f->SetAlign(alLeft);
            // Only the throughput fields are kept as members; the period fields are reached by
            // name.
            if (r == 1) (i == 0 ? OutField_TNK0 : OutField_TNK1) = f;
        }
    }
}

TFormTableBelt::~TFormTableBelt() {
    if (FormTableBelt == this) FormTableBelt = nullptr;
}

// Valid only for period 1..4, the index into PeriodSuffix; for example, 3 gives "_D_" + "G" =
// "_D_G".
AnsiString TFormTableBelt::RowSuffix(int period) const { return AnsiString(PeriodSuffix[period - 1]) + "G"; }

void TFormTableBelt::BeforePeriods() {
    // Values in memory, no query: the row changes only at a reload, with the others.
    StageValue("OutField_TNK0", ReadBeltScale(0).TNK);
    StageValue("OutField_TNK1", ReadBeltScale(1).TNK);
}

AnsiString TFormTableBelt::PeriodStatement(const AnsiString& start, const AnsiString& stop) {
    const AnsiString where = " where RecMoment >= '" + start + "' and RecMoment <= '" + stop + "'";
    // Ix tells the two scales apart, so the union keeps both rows even when their sums are equal.
    // A scale with no rows in the period sums to NULL.
    return "select 0 as Ix, Round( sum(G_1T1), 2 ) as G_T\n\rfrom belt_386_2\n\r" + where +
           " union select 1 as Ix, Round(sum(G_1T1), 2) as G_T\n\r from belt_401\n\r" + where + " order by Ix";
}

void TFormTableBelt::LoadPeriod(const AnsiString& suffix, TNext next) {
    OpenPeriodQuery(PeriodStatement(PeriodStartText(), PeriodStopText()), std::move(next), StepDo([this, suffix] {
                        for (SQLClientDataSet1->First(); !SQLClientDataSet1->Eof(); SQLClientDataSet1->Next()) {
                            // The field is chosen by the row's Ix rather than its position, so a
                            // missing scale row leaves that scale's field alone.
                            const int ix = SQLClientDataSet1->FieldByName("Ix")->AsInteger();
                            TField* g = SQLClientDataSet1->FieldByName("G_T");
                            // A NULL sum (no rows in the period) is staged as 0.
                            StageValue("OutField" + suffix + IntToStr(ix), g->IsNull() ? 0.0 : g->AsFloat());
                        }
                    }));
}
