// The database browser: the raw history rows of six tables (the two jig machines, the flotation
// records, the two belt scales, the hydrosizer) for a range chosen to the second, one tab and grid
// per table. Made the first time it is needed. A table that fails to load stops the load there; the
// message loop shows why, and the tables before it keep their new rows. One load runs at a time: a
// click while one is on its way loads after it (the range the pickers show then), the last one
// asked winning. The browser has no timer: after a failure the next click loads.
//
// A grid shows rows of the range the load asked for or none: a load of another range than the one
// shown empties every grid first, so no grid keeps rows of the earlier range under the pickers' new
// one while the load is on its way, or after it failed before reaching that grid.
#pragma once

#include "db/SqlClientDataSet.h"
#include "gridlib/grid/DBGridGx.h"
#include "gui/ComCtrls.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "rtl/LoadRequest.h"

class TFormBaseView : public TForm {
    PLANTMON_CLASS(TFormBaseView, TForm)
public:
    explicit TFormBaseView(TComponent* owner);
    ~TFormBaseView() override;

    TPanel* PanelTop = nullptr;
    TDateTimePicker* DateTimePicker1 = nullptr;  // from: date
    TDateTimePicker* DateTimePicker2 = nullptr;  // from: time (00:00:00)
    TDateTimePicker* DateTimePicker3 = nullptr;  // to: date
    TDateTimePicker* DateTimePicker4 = nullptr;  // to: time (23:59:59)
    TButton* ButLoad = nullptr;                  // "Загрузить", the default button
    TPageControl* PageControl1 = nullptr;

    // Tab by tab, in this order.
    static constexpr int TableCount = 6;
    static const char* const TableNames[TableCount];  // "pu1", "pu2", "puf_data", "belt_386_2", "belt_401", "pug"
    TTabSheet* TabSheets[TableCount] = {};
    TDBGridGx* Grids[TableCount] = {};             // DBGridGx1 … DBGridGx6
    TSQLClientDataSet* DataSets[TableCount] = {};  // SQLClientDataSetPU1, …PU2, …PufData, …386, …401, …Pug
    TDataSource* Sources[TableCount] = {};

    // Both date pickers show today.
    void FormCreate(TObject* Sender);
    // Loads the six tables for the chosen range, one after the other (another range than the one
    // shown empties the grids first; the same range again keeps each grid's rows until the new ones
    // are there). A failure stops the load and is shown in the message loop's box; a click while a
    // load runs loads after it.
    void ButLoadClick(TObject* Sender);
    bool Loading() const noexcept { return loading_; }

private:
    void load(TLoadRequest::TEnd end);

    bool loading_ = false;
    bool asked_ = false;
    // The range the grids hold rows of (set when a load of it starts: from then on a grid holds its
    // rows or none).
    bool shown_ = false;
    TDateTime shownFrom_ = 0, shownTo_ = 0;
    TLoadRequest loads_{asked_, loading_, [this](TLoadRequest::TEnd end) { load(std::move(end)); }};
};

extern TFormBaseView* FormBaseView;
