/*
 * Builds the flotation table and fills it per period from puf_data. The constructor lays out a
 * two-tier header and four period rows, each with four value fields named "OutField" +
 * PeriodSuffix + ResultNames, for example "OutField_D1_VF". A period's load runs
 * MinuteRowsStatement over that period's whole-hour bounds. Each result column is then staged into
 * the field named "OutField" + suffix + column name, so the statement's result aliases must equal
 * ResultNames.
 */
#include "screens/tables/TableFlot.h"

TFormTableFlot* FormTableFlot = nullptr;

// Left-to-right order of the value columns, matching the headings and the aliases in
// PeriodStatement.
const char* const TFormTableFlot::ResultNames[4] = {"VF", "GF", "VRRS", "VRRP"};

namespace {
constexpr int FlotCaptionWidth = 150;
constexpr int FlotValueWidth = 130;
constexpr int FlotRowHeight = 50;
const char* const PeriodCaptions[4] = {"Смена 1", "Смена 2", "За сутки", "С начала\r\nмесяца"};
}  // namespace

TFormTableFlot::TFormTableFlot(TComponent* owner)
    : TTotalsTableForm(owner, "FormTableFlot", "Таблица сводных параметров процесса флотации за",
                       "PrintFlotTable.html", 5) {
    // Caption column plus four value columns: 150 + 4 × 130 = 670 pixels.
    PanelCenter->SetWidth(FlotCaptionWidth + 4 * FlotValueWidth);

    OutField_00 = MakeControl<TOutField>("OutField_00", PanelCenter, 0, 0, FlotCaptionWidth, FlotRowHeight);
    OutField_00->Font()->SetSize(12);
    OutField_00->Font()->SetStyle({fsBold});
    OutField_00->SetCaption("Параметры:");
    // Upper header cells span two columns at half the row height; the cells under them are one
    // column wide, also at half height.
    struct Heading {
        const char* name;
        int left, top, width, height;
        const char* text;
    } headings[] = {
        {"HeadPulp", FlotCaptionWidth, 0, 2 * FlotValueWidth, FlotRowHeight / 2, "Переработано исходной пульпы"},
        {"HeadVF", FlotCaptionWidth, FlotRowHeight / 2, FlotValueWidth, FlotRowHeight / 2, "м куб"},
        {"HeadGF", FlotCaptionWidth + FlotValueWidth, FlotRowHeight / 2, FlotValueWidth, FlotRowHeight / 2, "тонн"},
        {"HeadReagents", FlotCaptionWidth + 2 * FlotValueWidth, 0, 2 * FlotValueWidth, FlotRowHeight / 2,
         "Расход реагентов, л"},
        {"HeadVRRS", FlotCaptionWidth + 2 * FlotValueWidth, FlotRowHeight / 2, FlotValueWidth, FlotRowHeight / 2,
         "Соби- ратель"},
        {"HeadVRRP", FlotCaptionWidth + 3 * FlotValueWidth, FlotRowHeight / 2, FlotValueWidth, FlotRowHeight / 2,
         "Вспени- ватель"},
    };
    for (const Heading& h : headings) {
        TPanel* cell = MakeCell(AnsiString("Panel") + h.name, PanelCenter, h.left, h.top, h.width, h.height);
        MakeCellText(AnsiString("Label") + h.name, cell, h.text, true);
    }
    // Row p + 1 starts at 50 × (p + 1), so the month row (p = 3) starts at 200, below the 50-pixel
    // header.
    for (int p = 0; p < 4; ++p) {
        const int top = FlotRowHeight * (p + 1);
        TPanel* cell = MakeCell("PanelRow" + IntToStr(p + 1), PanelCenter, 0, top, FlotCaptionWidth, FlotRowHeight);
        MakeCellText("LabelRow" + IntToStr(p + 1), cell, PeriodCaptions[p], true);
        // For example, p = 3 and c = 3 give "OutField_M_VRRP".
        for (int c = 0; c < 4; ++c)
            MakeValueField(AnsiString("OutField") + PeriodSuffix[p] + ResultNames[c], PanelCenter,
                           FlotCaptionWidth + c * FlotValueWidth, top, FlotValueWidth, FlotRowHeight);
    }
}

TFormTableFlot::~TFormTableFlot() {
    if (FormTableFlot == this) FormTableFlot = nullptr;
}

AnsiString TFormTableFlot::PeriodStatement(const AnsiString& start, const AnsiString& stop) {
    // Each per-hour rate column is summed over the minute rows and divided by 60, aliased to the
    // result names so that LoadPeriod's field names resolve.
    return MinuteRowsStatement("puf_data", {{"RVF", "VF"}, {"RGF", "GF"}, {"TRRS", "VRRS"}, {"TRRP", "VRRP"}}, start,
                               stop);
}

void TFormTableFlot::LoadPeriod(const AnsiString& suffix, TNext next) {
    OpenPeriodQuery(PeriodStatement(PeriodStartText(), PeriodStopText()), std::move(next), StepDo([this, suffix] {
                        // The dataset stays open until the next period closes it.
                        TFields* fields = SQLClientDataSet1->Fields();
                        // Every column of the single result row is written, keyed by its name. A
                        // NULL sum is staged as 0.
                        for (int i = 0; i < fields->Count(); ++i) {
                            TField* f = fields->Fields(i);
                            StageValue("OutField" + suffix + f->FieldName(), f->IsNull() ? 0.0 : f->AsFloat());
                        }
                    }));
}
