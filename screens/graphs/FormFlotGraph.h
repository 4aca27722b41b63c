// TFormFlotGraph: the flotation section's history from puf_data as five trend charts over a shift
// or a whole day: feed pulp flow, feed pulp density, solids load, collector flow and frother flow.
// The last two carry a second curve, the specific flow, drawn against a right-hand scale: its values
// are mapped onto the left scale by the grid lines that carry the right-hand labels (the chart's
// scales at load time), so that a value stands where its label reads it; below 0 it is drawn at 0.
#pragma once

#include "core/Global.h"
#include "screens/graphs/GraphScreen.h"

#include <vector>

class TFormGraphFLPoint;

class TFormFlotGraph : public TGraphScreen {
    PLANTMON_CLASS(TFormFlotGraph, TGraphScreen)
public:
    explicit TFormFlotGraph(TComponent* owner);
    ~TFormFlotGraph() override;

    TLevelGraph* LevelGraphRP = nullptr;  // RVF
    TLevelGraph* LevelGraphPP = nullptr;  // PLF
    TLevelGraph* LevelGraphWP = nullptr;  // RGF
    TLevelGraph* LevelGraphRS = nullptr;  // TRRS, ZRRS on the right scale
    TLevelGraph* LevelGraphRN = nullptr;  // TRRP, ZRRP on the right scale
    TLabel* LabelTitle1 = nullptr;
    TLabel* LabelTitle2 = nullptr;
    TLabel* LabelTitle3 = nullptr;
    TLabel* LabelTitle4 = nullptr;
    TLabel* LabelTitle5 = nullptr;
    TSpeedButton* SButLevelGraphRPZoom = nullptr;
    TSpeedButton* SButLevelGraphPPZoom = nullptr;
    TSpeedButton* SButLevelGraphWPZoom = nullptr;
    TSpeedButton* SButLevelGraphRSZoom = nullptr;
    TSpeedButton* SButLevelGraphRNZoom = nullptr;
    TLabel* LabelLegendRSLeft = nullptr;   // inside LevelGraphRS
    TLabel* LabelLegendRSRight = nullptr;
    TLabel* LabelLegendRPLeft = nullptr;   // inside LevelGraphRN
    TLabel* LabelLegendRPRight = nullptr;

    // IniFileName: "config/FormFlotGraph.INI" under the executable's folder.
    TFormGraphFLPoint* PointWindow = nullptr;
    TColor FormColor = 16768494;

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormResize(TObject* Sender);

    void ShowAllGraphs() override;
    void ArrangeCharts() override;
    void PrintReport();
    // The widget edit mode, taken at construction only: arrows, labels and output fields open their
    // property dialogs through ColorConfigClick; a right press on a chart opens its scale dialog (once
    // no load is on its way, the loads waiting while it is open) and reloads the period with the new
    // scales.
    void SetEditMode() override;
    void OnLevelGraphMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // This screen's own scale sections "<chart>Limits" in IniFileName.
    void SaveGraphScales() override;
    void LoadGraphScales() override;
    void SetGraphPens() override;
    void LevelGraphRPChange(TObject* Sender);
    void CmdShowSatelliteClick(TObject* Sender) override;

    // A specific flow as the chart stores it (on its left scale, never below 0), and a stored value read
    // back in the right scale's units (the value window).
    static double RightScaleValue(const TLevelGraph* g, double specific);
    static double SpecificValue(const TLevelGraph* g, double stored);

protected:
    void PrepareRows(TDataSet* rows, int query) override;
    void ReadRow(int query) override;
    void AddRowPoints(int query, TDateTime at) override;

private:
    // The report itself (PrintReport runs it between loads).
    void printReport();
    // The scale dialog of a right press on a chart, and what follows it (run between loads).
    void editScales(TObject* Sender);
    void buildCharts();
    // The specific-flow curve (curve 1) of a reagent chart read in the right-hand scale's units, slot by
    // slot, and placed again from such values on the chart's present scales.
    static std::vector<TLevelGraphSlot> specificFlows(const TLevelGraph* g);
    static void placeSpecificFlows(TLevelGraph* g, const std::vector<TLevelGraphSlot>& flows);
    // The fields a load reads (RVF, PLF, RGF, TRRS, ZRRS, TRRP, ZRRP) and the current row's values.
    TField* fields_[7] = {};
    double values_[7] = {};
    TLevelGraph* makeChart(const char* name, int graphCount, double yMax, double yLabelStep);
};

extern TFormFlotGraph* FormFlotGraph;
