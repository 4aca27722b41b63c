// The station's settings dialog "Настройки": the database login values and the shutdown switch of the
// main window, a login test on a connection of its own, the plant constants (table setup), the
// sixteen group colours, the screens' widget edit mode and the calibration points (table kalibr).
//
// Created at start-up and kept for the whole run; shown modally by ActionShowConfig. The constants
// grid writes each posted row to the database at once; calibration changes stay pending in their
// client dataset (also across closing and reopening the dialog) until "Сохранить" or "Отменить". A save
// whose answer the server never gave is told to the operator, and settled against the database before
// the next save sends anything.
#pragma once

#include "data/DBClient.h"
#include "db/Provider.h"
#include "db/SqlExpr.h"
#include "gridlib/grid/DBGridGx.h"
#include "gui/ComCtrls.h"
#include "gui/Dialogs.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "widgets/OutField.h"

#include <vector>

class TFormConfig : public TForm {
    PLANTMON_CLASS(TFormConfig, TForm)
public:
    explicit TFormConfig(TComponent* owner);
    ~TFormConfig() override;

    TPageControl* PageControl1 = nullptr;
    TPanel* PanelBottom = nullptr;
    TButton* ButClose = nullptr;

    // "Общие"
    TTabSheet* TabSheetGeneral = nullptr;
    TGroupBox* GroupBoxMySQL = nullptr;
    TLabel* LabelHost = nullptr;
    TLabel* LabelLogin = nullptr;
    TLabel* LabelPassword = nullptr;
    TEdit* EditMySQL_Host = nullptr;
    TEdit* EditMySQL_Login = nullptr;
    TEdit* EditMySQL_Password = nullptr;
    TCheckBox* CheckBoxSavePassword = nullptr;
    TButton* ButMySQL_Test = nullptr;
    TCheckBox* CheckBoxShutdownOnExit = nullptr;
    TButton* ButSaveGeneralPage = nullptr;

    // "Константы"
    TTabSheet* TabSheetConstEditor = nullptr;
    TDBGridGx* DBGridGxConstList = nullptr;

    // "Оформление"
    TTabSheet* TabSheetColors = nullptr;
    TOutField* OutFieldK1 = nullptr;
    TOutField* OutFieldK0 = nullptr;
    TOutField* OutFieldN1 = nullptr;
    TOutField* OutFieldN0 = nullptr;
    TOutField* OutFieldW1 = nullptr;
    TOutField* OutFieldW0 = nullptr;
    TOutField* OutFieldP1 = nullptr;
    TOutField* OutFieldP0 = nullptr;
    TOutField* OutFieldR1 = nullptr;
    TOutField* OutFieldR0 = nullptr;
    TOutField* OutFieldS1 = nullptr;
    TOutField* OutFieldS0 = nullptr;
    TOutField* OutFieldO1 = nullptr;
    TOutField* OutFieldO0 = nullptr;
    TOutField* OutFieldE1 = nullptr;
    TOutField* OutFieldE0 = nullptr;
    TGroupBox* GroupBoxEditMode = nullptr;
    TButton* ButColorConfigOn = nullptr;
    TButton* ButColorConfigOff = nullptr;

    // "Калибровки "
    TTabSheet* TabSheetKalibrEdits = nullptr;
    TComboBox* ComboBoxPultIndex = nullptr;
    TComboBox* ComboBoxSignalName = nullptr;
    TDBGridGx* DBGridGxKalibr = nullptr;
    TButton* ButAddRecord = nullptr;
    TButton* ButDelRecord = nullptr;
    TButton* ButSave = nullptr;
    TButton* ButCancel = nullptr;

    // Database
    TSQLConnection* SQLConnectionTest = nullptr;
    TSQLDataSet* SQLDataSetSetup = nullptr;
    TDataSetProvider* DataSetProviderSetup = nullptr;
    TClientDataSet* ClientDataSetSetup = nullptr;
    TDataSource* DataSourceConstList = nullptr;
    TSQLDataSet* SQLDataSetKalibr = nullptr;
    TDataSetProvider* DataSetProviderKalibr = nullptr;
    TClientDataSet* ClientDataSetKalibr = nullptr;
    TDataSource* DataSourceKalibr = nullptr;
    TColorDialog* ColorDialog1 = nullptr;

    // The jig machine the calibration page shows: 1 coarse class, 2 fine class.
    int PultIndex() const { return pultIndex_; }

    // Handlers.
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void TabSheetGeneralShow(TObject* Sender);
    void CheckBoxSavePasswordClick(TObject* Sender);
    void ButSaveGeneralPageClick(TObject* Sender);
    void ButMySQL_TestClick(TObject* Sender);
    void TabSheetColorsShow(TObject* Sender);
    void OutFieldK1Click(TObject* Sender);
    void ButColorConfigOnClick(TObject* Sender);
    void ButColorConfigOffClick(TObject* Sender);
    void TabSheetKalibrEditsShow(TObject* Sender);
    void OnKalibrSelect(TObject* Sender);
    void ButAddRecordClick(TObject* Sender);
    void ButDelRecordClick(TObject* Sender);
    void ButSaveClick(TObject* Sender);
    void ButCancelClick(TObject* Sender);
    void ClientDataSetSetupAfterPost(TDataSet* DataSet);
    void ClientDataSetKalibrBeforePost(TDataSet* DataSet);
    // A character typed into either grid while its changes are on their way to the database cannot be
    // taken (its rows cannot change until the save is back): it is refused with a word, not dropped
    // unseen, which let the characters typed after it go in without it ("2,5" stored for "12,5").
    void GridKeyPress(TObject* Sender, WideChar& Key);
    // A changed row named as the dialog shows it, wherever the change is named (the exit's panel and
    // box, the boxes of a save whose answer was lost): a constant by its description and value, a
    // calibration point by its machine, signal and values.
    void ClientDataSetSetupDescribeChange(TDataSet* DataSet, TUpdateKind Kind, AnsiString& Name);
    void ClientDataSetKalibrDescribeChange(TDataSet* DataSet, TUpdateKind Kind, AnsiString& Name);

    // The sixteen colour fields in tag order (10, 11, 20, 21, ... 80, 81).
    TOutField* ColorField(int index) const { return colorFields_[index]; }

    // The changes the operator confirmed that the database does not hold (or has not confirmed it
    // holds), one text per grid, for the exit to name: posted constants still pending, and the
    // calibration points pending once "Сохранить" was asked for them, however their save ended.
    std::vector<AnsiString> UnsavedChanges() const;

private:
    void BuildGeneralPage();
    void BuildConstPage();
    void BuildColorsPage();
    void BuildKalibrPage();
    void BuildDataComponents();
    void FillGeneralPage();
    // A value typed into either grid is confirmed by leaving its row; closing the dialog, whichever
    // way, is no such confirmation. The row left in edit gets its stored values back (a calibration
    // row added and never posted goes), so the next opening cannot post it when the operator moves
    // on. Posted calibration rows stay pending as they are.
    void DropRowsLeftInEdit();
    // The constants' rows as tall as the longest description wraps to in its column, the cell's
    // margins included.
    void FitConstRowsToText();
    // The array entry a colour field's tag names (odd tag: stopped state, even: running state), or
    // null for a tag outside the sixteen.
    TColor* ColorOfTag(long tag) const;

    // The machine and signal the calibration grid shows, which a posted point is stamped with.
    int pultIndex_ = 1;
    AnsiString signalName_;
    bool testingLogin_ = false;  // the login test connects
    // The rows of the two tables a showing asked for have not all come back yet.
    bool rowsOnTheirWay_ = false;
    // "Сохранить" was asked, and no save has left the calibration points without pending changes since
    // (nor "Отменить" dropped them).
    bool kalibrConfirmed_ = false;
    TOutField* colorFields_[16] = {};
};

extern TFormConfig* FormConfig;

// Switches every running screen that takes the widget edit mode to the global WidgetEditMode.
void ApplyWidgetEditMode();
