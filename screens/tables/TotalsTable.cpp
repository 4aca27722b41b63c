/*
 * Base for total tables whose values sit in TOutField cells. It builds those cells with one format
 * and tag, and stages reloaded sums into them by name instead of writing them at once. It prints
 * by passing the shown day and each tagged cell's text to the web-print report template named by
 * templateName_. Resizing keeps the centre panel, the rows and the heading centred.
 */
#include "screens/tables/TotalsTable.h"

#include "core/EventLog.h"
#include "core/Global.h"
#include "core/MainView.h"
#include "db/SqlExpr.h"
#include "rtl/FileUtils.h"
#include "screens/graphs/FormWebPrint.h"

#include <algorithm>
#include <memory>

TTotalsTableForm::TTotalsTableForm(TComponent* owner, const AnsiString& name, const AnsiString& titleText,
                                   const AnsiString& templateName, int rowCount)
    : TShiftTableForm(owner, name, "LabelCaption", titleText), templateName_(templateName), rowCount_(rowCount) {
    SetCaption("Таблица сводных параметров процесса флотации");
    LabelCaption = TitleLabel;
    // The centre keeps the table's width; the right panel takes what is left.
    PanelCenter->SetAlign(alLeft);
    PanelRight->SetAlign(alClient);
    OnResize = TNotifyEvent(this, &TTotalsTableForm::FormResize);
    PanelTop->OnResize = TNotifyEvent(this, &TTotalsTableForm::PanelTopResize);

    SQLClientDataSet1 = new TSQLClientDataSet(this);
    SQLClientDataSet1->SetName("SQLClientDataSet1");
    SQLClientDataSet1->SetCommandType(ctQuery);
    // Without a main view the query dataset has no connection.
    if (MainView) SQLClientDataSet1->SetDBConnection(MainView->SQLConnection1);
}

TOutField* TTotalsTableForm::ValueField(const AnsiString& name) const {
    // Null where no component has that name or it is not a TOutField, so callers check the result.
    return dynamic_cast<TOutField*>(FindComponent(name));
}

TOutField* TTotalsTableForm::MakeValueField(const AnsiString& name, TWinControl* parent, int left, int top, int width,
                                            int height) {
    TOutField* f = MakeControl<TOutField>(name, parent, left, top, width, height);
    // The tag marks the cell for PrintTable, which collects only tagged TOutFields.
    f->SetTag(ValueTag);
    f->SetAlignment(taRightJustify);
    f->SetOutFormat(ValueFormat);
    f->Font()->SetSize(12);
    f->Font()->SetStyle({fsBold});
    // The text of the value the field holds (0), so an empty period looks like one from the start.
    f->SetCaption(FormatFloat(ValueFormat, 0));
    return f;
}

void TTotalsTableForm::StageValue(const AnsiString& name, double value) {
    Stage([this, name, value] {
        // The cell is looked up only when the stage runs; a name with no cell is skipped.
        if (TOutField* cell = ValueField(name)) cell->SetOutValue(value);
    });
}

void TTotalsTableForm::PrintTable() {
    if (!FormWebPrint) return;
    auto names = std::make_unique<TStringList>();
    auto values = std::make_unique<TStringList>();
    // The day of the last reload, not what the picker shows now.
    names->Add("QRLabelDate");
    values->Add(FormatDateTime("dd.mm.yyyy", ShownDate));
    // Each tagged TOutField named with more than nine characters goes in as its name and shown
    // caption, so the print carries the screen's formatted text.
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        if (c->Tag() != ValueTag || c->ClassName() != "TOutField" || c->Name().Length() <= 9) continue;
        names->Add(c->Name());
        values->Add(static_cast<TOutField*>(c)->Caption());
    }
    FormWebPrint->LoadReportTemplate(IncludeTrailingPathDelimiter(TemplateDir) + templateName_, names.get(),
                                     values.get());
}

void TTotalsTableForm::FormResize(TObject*) {
    PanelLeft->SetWidth(std::max(0, (Width() - PanelCenter->Width()) / 2));
    const int rowHeight = OutField_00 ? OutField_00->Height() : 0;
    // Equal space above and below the rows: ClientHeight 600 with four rows of 30 gives 240 each.
    const int h = std::max(0, (ClientHeight() - rowCount_ * rowHeight) / 2);
    PanelTop->SetHeight(h);
    PanelDown->SetHeight(h);
    for (int i = 0; i < rowCount_; ++i)
        if (auto* row = dynamic_cast<TPanel*>(FindComponent("Panel_row" + IntToStr(i)))) row->SetHeight(rowHeight);
}

void TTotalsTableForm::PanelTopResize(TObject*) {
    // Caption and picker centred as a pair 10 apart: width 800, label 300, picker 120 give x 185,
    // picker at 495.
    const int x = (PanelTop->Width() - LabelCaption->Width() - DateTimePicker1->Width() - 10) / 2;
    LabelCaption->SetLeft(x);
    DateTimePicker1->SetLeft(x + LabelCaption->Width() + 10);
}
