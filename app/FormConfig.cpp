#include "app/FormConfig.h"

#include "app/Config.h"
#include "app/Main.h"
#include "core/Global.h"
#include "core/StationSettings.h"
#include "gui/WinApi.h"
#include "rtl/Steps.h"
#include "screens/diagrams/Mnemo.h"
#include "screens/diagrams/MnemoReach.h"
#include "screens/graphs/FormGraph3Zoom.h"
#include "screens/graphs/FormGraphAir.h"
#include "screens/graphs/FormGraphBakLevel.h"
#include "screens/graphs/FormGraphBeltWork.h"
#include "screens/graphs/FormGraphTS.h"
#include "screens/graphs/FormGraphZola.h"
#include "widgets/ComponentTable.h"

#include <algorithm>
#include <memory>

TFormConfig* FormConfig = nullptr;

namespace {

// The material groups of the colour page, in the order of the main window's colour arrays.
struct ColorGroupRow {
    const char* caption;
    const char* running;  // field of the running-state colour
    const char* stopped;  // field of the stopped-state colour
};
const ColorGroupRow kColorGroups[8] = {
    {"Концентрат", "OutFieldK1", "OutFieldK0"},     {"Промпродукт", "OutFieldN1", "OutFieldN0"},
    {"Порода", "OutFieldW1", "OutFieldW0"},         {"Рядовой уголь", "OutFieldP1", "OutFieldP0"},
    {"Вода", "OutFieldR1", "OutFieldR0"},           {"Исходный шлам", "OutFieldS1", "OutFieldS0"},
    {"Слив", "OutFieldO1", "OutFieldO0"},           {"Питание ГС", "OutFieldE1", "OutFieldE0"},
};

const char* const kSignalNames[] = {"TPST_1", "TPST_2", "TPST_3", "ZPST_1", "ZPST_2", "ZPST_3", "TIN",
                                    "TOUT",   "TPAUSA", "KKP",    "TS_1",   "TS_2",   "TS_3 "};

void SetGridFonts(TDBGridGx* grid) {
    for (TFont* f : {grid->TitleFont(), grid->FooterFont()}) {
        f->SetName("Courier New");
        f->SetHeight(-15);
        f->SetStyle(TFontStyles{fsBold});
        f->SetColor(clNavy);
    }
}

TColumnGx* AddColumn(TDBGridGx* grid, const char* field, const char* title, int width, bool readOnly) {
    TColumnGx* c = grid->Columns()->Add();
    c->SetFieldName(field);
    c->Title()->SetCaption(title);
    if (width > 0) c->SetWidth(width);
    if (readOnly) c->SetReadOnly(true);
    return c;
}

}  // namespace

TFormConfig::TFormConfig(TComponent* owner) : TForm(owner) {
    SetName("FormConfig");
    SetCaption("Настройки");
    SetBorderStyle(bsDialog);
    SetBorderIcons(0);
    SetPosition(poScreenCenter);
    SetClientSize(585, 464);
    Font()->SetHeight(-15);

    BuildDataComponents();
    BuildComponents(this, {
        Row<TPanel>("PanelBottom", "", 0, 423, 585, 41, 0, [this](TPanel* p) {
            p->SetAlign(alBottom);
            p->SetCaption("");
            PanelBottom = p;
        }),
        Row<TButton>("ButClose", "PanelBottom", 480, 8, 95, 27, 0, [this](TButton* b) {
            b->SetCaption("Закрыть");
            b->SetModalResult(mrOk);
            ButClose = b;
        }),
        Row<TPageControl>("PageControl1", "", 0, 0, 585, 423, 0, [this](TPageControl* p) {
            p->SetAlign(alClient);
            PageControl1 = p;
        }),
    });
    BuildGeneralPage();
    BuildConstPage();
    BuildColorsPage();
    BuildKalibrPage();
    PageControl1->SetActivePage(TabSheetGeneral);
    // The pages come first in the tab order: the dialog opens with the keyboard on them, so Ctrl+Tab
    // turns them at once; Escape closes the dialog as "Закрыть" does.
    PageControl1->SetTabOrder(0);
    ButClose->SetCancel(true);

    OnShow = TNotifyEvent(this, &TFormConfig::FormShow);
    OnHide = TNotifyEvent(this, &TFormConfig::FormHide);
}

TFormConfig::~TFormConfig() {
    if (FormConfig == this) FormConfig = nullptr;
}

void TFormConfig::BuildDataComponents() {
    BuildComponents(this, {
        Item<TSQLConnection>("SQLConnectionTest", [this](TSQLConnection* c) {
            c->SetConnectionName("MySQLConnection");
            c->SetDriverName("MySQL");
            c->SetLibraryName("dbxopenmysql50.dll");
            c->SetVendorLib("libmySQL5.dll");
            c->SetGetDriverFunc("getSQLDriverMYSQL50");
            c->SetLoginPrompt(false);
            // The login test connects on a thread of its own: the dialog answers meanwhile.
            c->SetOwnThread(true);
            SQLConnectionTest = c;
        }),
        Item<TSQLDataSet>("SQLDataSetSetup", [this](TSQLDataSet* d) {
            d->SetCommandType(ctTable);
            d->SetCommandText("setup");
            d->SetSortFieldNames("ConstName");
            SQLDataSetSetup = d;
        }),
        Item<TDataSetProvider>("DataSetProviderSetup", [this](TDataSetProvider* p) {
            p->SetDataSet(SQLDataSetSetup);
            DataSetProviderSetup = p;
        }),
        Item<TClientDataSet>("ClientDataSetSetup", [this](TClientDataSet* d) {
            d->SetProvider(DataSetProviderSetup);
            d->SetChangesCaption("Константы");
            d->OnDescribeChange = TDescribeChangeEvent(this, &TFormConfig::ClientDataSetSetupDescribeChange);
            d->AfterPost = TDataSetNotifyEvent(this, &TFormConfig::ClientDataSetSetupAfterPost);
            ClientDataSetSetup = d;
        }),
        Item<TDataSource>("DataSourceConstList", [this](TDataSource* s) {
            s->SetDataSet(ClientDataSetSetup);
            DataSourceConstList = s;
        }),
        Item<TSQLDataSet>("SQLDataSetKalibr", [this](TSQLDataSet* d) {
            d->SetCommandText("select * from kalibr order by PultIndex,SignalName,AVal");
            SQLDataSetKalibr = d;
        }),
        Item<TDataSetProvider>("DataSetProviderKalibr", [this](TDataSetProvider* p) {
            p->SetDataSet(SQLDataSetKalibr);
            DataSetProviderKalibr = p;
        }),
        Item<TClientDataSet>("ClientDataSetKalibr", [this](TClientDataSet* d) {
            d->SetProvider(DataSetProviderKalibr);
            d->SetChangesCaption("Калибровки");
            d->OnDescribeChange = TDescribeChangeEvent(this, &TFormConfig::ClientDataSetKalibrDescribeChange);
            d->AfterPost = TDataSetNotifyEvent(this, &TFormConfig::ClientDataSetSetupAfterPost);
            d->BeforePost = TDataSetNotifyEvent(this, &TFormConfig::ClientDataSetKalibrBeforePost);
            ClientDataSetKalibr = d;
        }),
        Item<TDataSource>("DataSourceKalibr", [this](TDataSource* s) {
            s->SetDataSet(ClientDataSetKalibr);
            DataSourceKalibr = s;
        }),
        Item<TColorDialog>("ColorDialog1", [this](TColorDialog* d) { ColorDialog1 = d; }),
    });
    // Every statement runs on the main window's session; the login test has its own.
    if (FormMain) {
        SQLDataSetSetup->SetSQLConnection(FormMain->SQLConnection1);
        SQLDataSetKalibr->SetSQLConnection(FormMain->SQLConnection1);
        SQLConnectionTest->Params()->Assign(FormMain->SQLConnection1->Params());
    }
}

void TFormConfig::BuildGeneralPage() {
    BuildComponents(this, {
        Row<TTabSheet>("TabSheetGeneral", "", 0, 0, 0, 0, 0, [this](TTabSheet* t) {
            t->SetPageControl(PageControl1);
            t->SetCaption("Общие");
            t->OnShow = TNotifyEvent(this, &TFormConfig::TabSheetGeneralShow);
            TabSheetGeneral = t;
        }),
        Row<TGroupBox>("GroupBoxMySQL", "TabSheetGeneral", 8, 8, 561, 201, 0, [this](TGroupBox* g) {
            g->SetCaption("Связь с SQL сервером");
            GroupBoxMySQL = g;
        }),
        Row<TLabel>("LabelHost", "GroupBoxMySQL", 16, 32, 160, 18, 0, [this](TLabel* l) {
            l->SetCaption("Адрес сервера:");
            LabelHost = l;
        }),
        Row<TEdit>("EditMySQL_Host", "GroupBoxMySQL", 184, 28, 361, 24, 0, [this](TEdit* e) {
            EditMySQL_Host = e;
        }),
        Row<TLabel>("LabelLogin", "GroupBoxMySQL", 16, 64, 160, 18, 0, [this](TLabel* l) {
            l->SetCaption("Имя пользователя:");
            LabelLogin = l;
        }),
        Row<TEdit>("EditMySQL_Login", "GroupBoxMySQL", 184, 60, 361, 24, 0, [this](TEdit* e) {
            EditMySQL_Login = e;
        }),
        Row<TLabel>("LabelPassword", "GroupBoxMySQL", 16, 96, 160, 18, 0, [this](TLabel* l) {
            l->SetCaption("Пароль:");
            LabelPassword = l;
        }),
        Row<TEdit>("EditMySQL_Password", "GroupBoxMySQL", 184, 92, 361, 24, 0, [this](TEdit* e) {
            e->SetPasswordChar('$');
            e->SetEnabled(false);
            EditMySQL_Password = e;
        }),
        Row<TCheckBox>("CheckBoxSavePassword", "GroupBoxMySQL", 184, 124, 361, 20, 0, [this](TCheckBox* c) {
            c->SetCaption("Запоминать пароль");
            c->OnClick = TNotifyEvent(this, &TFormConfig::CheckBoxSavePasswordClick);
            CheckBoxSavePassword = c;
        }),
        Row<TButton>("ButMySQL_Test", "GroupBoxMySQL", 16, 156, 529, 29, 0, [this](TButton* b) {
            b->SetCaption("Протестировать параметры MySQL соединения");
            b->OnClick = TNotifyEvent(this, &TFormConfig::ButMySQL_TestClick);
            ButMySQL_Test = b;
        }),
        Row<TCheckBox>("CheckBoxShutdownOnExit", "TabSheetGeneral", 16, 224, 545, 20, 0, [this](TCheckBox* c) {
            c->SetCaption("Выключать компьютер при закрытии программы");
            CheckBoxShutdownOnExit = c;
        }),
        Row<TButton>("ButSaveGeneralPage", "TabSheetGeneral", 384, 340, 185, 29, 0, [this](TButton* b) {
            b->SetCaption("Принять настройки");
            b->SetDefault(true);
            b->OnClick = TNotifyEvent(this, &TFormConfig::ButSaveGeneralPageClick);
            ButSaveGeneralPage = b;
        }),
    });
}

void TFormConfig::BuildConstPage() {
    BuildComponents(this, {
        Row<TTabSheet>("TabSheetConstEditor", "", 0, 0, 0, 0, 0, [this](TTabSheet* t) {
            t->SetPageControl(PageControl1);
            t->SetCaption("Константы");
            TabSheetConstEditor = t;
        }),
        Row<TDBGridGx>("DBGridGxConstList", "TabSheetConstEditor", 0, 0, 577, 390, 0, [this](TDBGridGx* g) {
            g->SetAlign(alClient);
            g->SetDataSource(DataSourceConstList);
            // Captions centred, each wrapped within its column; the title row is as high as the
            // longest caption needs (one line while every caption fits), so the rows keep the room.
            g->SetUseMultiTitle(true);
            SetGridFonts(g);
            g->SetAllowedOperations(alopUpdateGx);
            // A description longer than its column goes on in more lines; the rows are as tall as the
            // longest needs (FitConstRowsToText, when the dialog opens).
            AddColumn(g, "Comment", "Описание константы", 400, true)->SetWordWrap(true);
            AddColumn(g, "ConstVal", "Значение", 0, false);
            g->SetRowLines(2);
            g->OnKeyPress = TKeyPressEvent(this, &TFormConfig::GridKeyPress);
            DBGridGxConstList = g;
        }),
    });
}

void TFormConfig::BuildColorsPage() {
    std::vector<TComponentRow> rows = {
        Row<TTabSheet>("TabSheetColors", "", 0, 0, 0, 0, 0, [this](TTabSheet* t) {
            t->SetPageControl(PageControl1);
            t->SetCaption("Оформление");
            t->OnShow = TNotifyEvent(this, &TFormConfig::TabSheetColorsShow);
            TabSheetColors = t;
        }),
        Row<TLabel>("LabelGroupHeading", "TabSheetColors", 16, 12, 180, 36, 0,
                    [](TLabel* l) { l->SetCaption("Группа компонентов"); }),
        Row<TLabel>("LabelRunning", "TabSheetColors", 200, 12, 170, 36, 0, [](TLabel* l) {
            // Placed with the form's font while still empty, it had sized itself to one blank.
            l->SetWordWrap(true);
            l->SetWidth(170);
            l->SetCaption("Цвет в активном режиме");
        }),
        Row<TLabel>("LabelStopped", "TabSheetColors", 380, 12, 180, 36, 0, [](TLabel* l) {
            // Placed with the form's font while still empty, it had sized itself to one blank.
            l->SetWordWrap(true);
            l->SetWidth(180);
            l->SetCaption("Цвет в режиме выключено");
        }),
    };
    TOutField** slots[16] = {&OutFieldK1, &OutFieldK0, &OutFieldN1, &OutFieldN0, &OutFieldW1, &OutFieldW0,
                             &OutFieldP1, &OutFieldP0, &OutFieldR1, &OutFieldR0, &OutFieldS1, &OutFieldS0,
                             &OutFieldO1, &OutFieldO0, &OutFieldE1, &OutFieldE0};
    for (int g = 0; g < 8; ++g) {
        const int top = 52 + g * 30;
        rows.push_back(Row<TLabel>(AnsiString("LabelGroup") + AnsiString(g + 1), "TabSheetColors", 16, top + 4, 180,
                                   20, 0, [g](TLabel* l) { l->SetCaption(kColorGroups[g].caption); }));
        for (int state = 0; state < 2; ++state) {
            const int index = g * 2 + state;
            const long tag = 10L * (g + 1) + state;
            rows.push_back(Row<TOutField>(state == 0 ? kColorGroups[g].running : kColorGroups[g].stopped,
                                          "TabSheetColors", state == 0 ? 200 : 380, top, 120, 26, tag,
                                          [this, index, slots](TOutField* f) {
                                              f->SetHint("Выбрать другой цвет...");
                                              f->SetShowHint(true);
                                              f->SetCursor(crHandPoint);
                                              f->SetOutFormat(" ");  // a colour swatch: no number
                                              f->OnClick = TNotifyEvent(this, &TFormConfig::OutFieldK1Click);
                                              *slots[index] = f;
                                              colorFields_[index] = f;
                                          }));
        }
    }
    rows.push_back(Row<TGroupBox>("GroupBoxEditMode", "TabSheetColors", 8, 300, 561, 73, 0, [this](TGroupBox* g) {
        g->SetCaption("Режим интерактивной настройки других компонентов");
        GroupBoxEditMode = g;
    }));
    rows.push_back(Row<TButton>("ButColorConfigOn", "GroupBoxEditMode", 16, 28, 160, 29, 0, [this](TButton* b) {
        b->SetCaption("Включить");
        b->OnClick = TNotifyEvent(this, &TFormConfig::ButColorConfigOnClick);
        ButColorConfigOn = b;
    }));
    rows.push_back(Row<TButton>("ButColorConfigOff", "GroupBoxEditMode", 192, 28, 160, 29, 0, [this](TButton* b) {
        b->SetCaption("Выключить");
        b->OnClick = TNotifyEvent(this, &TFormConfig::ButColorConfigOffClick);
        ButColorConfigOff = b;
    }));
    BuildComponents(this, rows);
}

void TFormConfig::BuildKalibrPage() {
    BuildComponents(this, {
        Row<TTabSheet>("TabSheetKalibrEdits", "", 0, 0, 0, 0, 0, [this](TTabSheet* t) {
            t->SetPageControl(PageControl1);
            t->SetCaption("Калибровки ");
            t->OnShow = TNotifyEvent(this, &TFormConfig::TabSheetKalibrEditsShow);
            TabSheetKalibrEdits = t;
        }),
        Row<TLabel>("LabelPultIndex", "TabSheetKalibrEdits", 16, 16, 170, 20, 0,
                    [](TLabel* l) { l->SetCaption("Отсадочная машина:"); }),
        Row<TComboBox>("ComboBoxPultIndex", "TabSheetKalibrEdits", 192, 12, 200, 24, 0, [this](TComboBox* c) {
            c->SetStyle(csDropDownList);
            c->Items()->Add("крупного класса");
            c->Items()->Add("мелкого класса");
            // The machine field starts at 1: the list shows it, so a filter applies from the start.
            c->SetItemIndex(0);
            c->OnSelect = TNotifyEvent(this, &TFormConfig::OnKalibrSelect);
            ComboBoxPultIndex = c;
        }),
        Row<TLabel>("LabelSignalName", "TabSheetKalibrEdits", 16, 48, 170, 20, 0,
                    [](TLabel* l) { l->SetCaption("Название сигнала:"); }),
        Row<TComboBox>("ComboBoxSignalName", "TabSheetKalibrEdits", 192, 44, 200, 24, 0, [this](TComboBox* c) {
            c->SetStyle(csDropDownList);
            for (const char* name : kSignalNames) c->Items()->Add(name);
            c->SetItemIndex(0);
            signalName_ = c->Text();
            c->OnSelect = TNotifyEvent(this, &TFormConfig::OnKalibrSelect);
            ComboBoxSignalName = c;
        }),
        Row<TDBGridGx>("DBGridGxKalibr", "TabSheetKalibrEdits", 16, 80, 300, 300, 0, [this](TDBGridGx* g) {
            g->SetDataSource(DataSourceKalibr);
            g->SetUseMultiTitle(true);
            SetGridFonts(g);
            g->SetAllowedOperations(alopUpdateGx);
            AddColumn(g, "AVal", "Значение|Аппаратное", 130, false);
            AddColumn(g, "FVal", "Значение|Физическое", 130, false);
            g->OnKeyPress = TKeyPressEvent(this, &TFormConfig::GridKeyPress);
            DBGridGxKalibr = g;
        }),
        Row<TButton>("ButAddRecord", "TabSheetKalibrEdits", 336, 80, 120, 29, 0, [this](TButton* b) {
            b->SetCaption("Добавить");
            b->OnClick = TNotifyEvent(this, &TFormConfig::ButAddRecordClick);
            ButAddRecord = b;
        }),
        Row<TButton>("ButDelRecord", "TabSheetKalibrEdits", 336, 116, 120, 29, 0, [this](TButton* b) {
            b->SetCaption("Удалить");
            b->OnClick = TNotifyEvent(this, &TFormConfig::ButDelRecordClick);
            ButDelRecord = b;
        }),
        Row<TButton>("ButSave", "TabSheetKalibrEdits", 336, 316, 120, 29, 0, [this](TButton* b) {
            b->SetCaption("Сохранить");
            b->OnClick = TNotifyEvent(this, &TFormConfig::ButSaveClick);
            ButSave = b;
        }),
        Row<TButton>("ButCancel", "TabSheetKalibrEdits", 336, 352, 120, 29, 0, [this](TButton* b) {
            b->SetCaption("Отменить");
            b->OnClick = TNotifyEvent(this, &TFormConfig::ButCancelClick);
            ButCancel = b;
        }),
    });
}

// ---- General page ------------------------------------------------------------------------------------

void TFormConfig::FillGeneralPage() {
    if (!FormMain) return;
    EditMySQL_Host->SetText(FormMain->HostName);
    EditMySQL_Login->SetText(FormMain->UserName);
    // Setting the box by code runs its click handler, which enables or disables the password edit.
    CheckBoxSavePassword->SetChecked(FormMain->SavePassword);
    CheckBoxSavePasswordClick(CheckBoxSavePassword);
    CheckBoxShutdownOnExit->SetChecked(ShutdownOnExit);
}

void TFormConfig::FormShow(TObject*) {
    FillGeneralPage();
    // The constants' rows fit their texts, and the page shown first fills itself too (its OnShow
    // comes only with a change of page).
    auto fit = [this] {
        FitConstRowsToText();
        if (PageControl1->ActivePage() == TabSheetColors) TabSheetColorsShow(TabSheetColors);
        if (PageControl1->ActivePage() == TabSheetKalibrEdits) TabSheetKalibrEditsShow(TabSheetKalibrEdits);
    };
    if (!FormMain || !FormMain->SQLConnection1->Connected()) {
        fit();
        return;
    }
    // The rows an earlier showing asked for are still on their way (a slow server, the dialog closed and
    // opened again meanwhile): they fill the pages when they come. Asked for again, they would come a
    // second time as a refresh, which a value the operator has begun typing by then refuses with a box.
    if (rowsOnTheirWay_) return;
    rowsOnTheirWay_ = true;
    // The rows come on the general connection's thread; the pages fit themselves once they are there.
    // Each table is read whatever became of the other (a database made without one of them still has
    // the other's page), and the first failure is shown in the message loop's box.
    auto failure = std::make_shared<std::exception_ptr>();
    auto open = [failure](TClientDataSet* ds) -> TStep {
        return [ds, failure](TNext next) {
            if (ds->Active()) {
                next(nullptr);
                return;
            }
            ds->FetchAsync([failure, next = std::move(next)](std::exception_ptr error) {
                if (error && !*failure) *failure = error;
                next(nullptr);
            });
        };
    };
    RunSteps({open(ClientDataSetSetup), open(ClientDataSetKalibr), StepDo(fit)},
             [this, failure](std::exception_ptr error) {
                 rowsOnTheirWay_ = false;
                 if (!error) error = *failure;
                 if (error) std::rethrow_exception(error);
             });
}

void TFormConfig::FormHide(TObject*) {
    DropRowsLeftInEdit();
    SQLDataSetSetup->Close();
}

void TFormConfig::DropRowsLeftInEdit() {
    for (TClientDataSet* ds : {ClientDataSetSetup, ClientDataSetKalibr})
        if (ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Cancel();
}

void TFormConfig::FitConstRowsToText() {
    TDBGridGx* grid = DBGridGxConstList;
    TColumnGx* comment = grid->Columns()->Items(0);
    TClientDataSet* ds = ClientDataSetSetup;
    // Measuring walks the rows, and a move posts a row left in edit: a value the operator never
    // confirmed would reach the table. Such a row stays as it is, and the rows keep their heights.
    if (ds->Active() && ds->State() != dsBrowse) return;
    // What the cell leaves its text: two pixels on each side, one more below.
    const int textWidth = std::max(1, comment->Width() - 4);
    const int lineHeight = std::max(1, CalcTextRect(comment->Font(), "Wg", TRect(0, 0, 0, 0), 0).Height());
    int lines = 2;
    if (ds->Active()) {
        const int at = ds->RecNo();
        ds->DisableControls();
        try {
            for (ds->First(); !ds->Eof(); ds->Next()) {
                const AnsiString text = ds->FieldByName("Comment")->AsString();
                const int height =
                    CalcTextRect(comment->Font(), text, TRect(0, 0, textWidth, 0), DT_WORDBREAK).Height();
                lines = std::max(lines, (height + lineHeight - 1) / lineHeight);
            }
            if (at > 0) ds->SetRecNo(at);
        } catch (...) {
            // The grid follows its rows again whatever stopped the walk.
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    }
    grid->SetRowLines(lines);
    grid->SetRowHeight(4);
}

void TFormConfig::TabSheetGeneralShow(TObject*) { FillGeneralPage(); }

void TFormConfig::CheckBoxSavePasswordClick(TObject*) {
    EditMySQL_Password->SetEnabled(CheckBoxSavePassword->Checked());
}

void TFormConfig::ButSaveGeneralPageClick(TObject*) {
    if (!FormMain) return;
    // The server and the user name go into the station's file at the exit as they are: a text the file
    // could not keep as typed is refused here, at its field, and nothing of the page is taken. The one
    // the window already has (the file's own, one it keeps in quotes too) is taken as it is: the save
    // keeps its line.
    for (TEdit* edit : {EditMySQL_Host, EditMySQL_Login}) {
        const bool host = edit == EditMySQL_Host;
        if (edit->Text() == (host ? FormMain->HostName : FormMain->UserName)) continue;
        const AnsiString fault = StationTextFault(host ? "Адрес сервера" : "Имя пользователя", edit->Text());
        if (fault.IsEmpty()) continue;
        if (edit->CanFocus()) edit->SetFocus();
        MessageBox(nullptr, fault, "Ошибка", MB_OK | MB_ICONERROR);
        return;
    }
    FormMain->HostName = EditMySQL_Host->Text();
    FormMain->UserName = EditMySQL_Login->Text();
    FormMain->SavePassword = CheckBoxSavePassword->Checked();
    ShutdownOnExit = CheckBoxShutdownOnExit->Checked();
    if (FormMain->SavePassword) FormMain->Password = EditMySQL_Password->Text();
}

void TFormConfig::ButMySQL_TestClick(TObject*) {
    // One test at a time: a click while one connects does nothing.
    if (testingLogin_) return;
    SQLConnectionTest->SetConnected(false);
    // The database and the other keys are the station's own; the page gives the login.
    if (FormMain) SQLConnectionTest->Params()->Assign(FormMain->SQLConnection1->Params());
    SetConnectionParam(FormMain, "HostName", EditMySQL_Host->Text(), SQLConnectionTest);
    SetConnectionParam(FormMain, "User_Name", EditMySQL_Login->Text(), SQLConnectionTest);
    SetConnectionParam(FormMain, "Password", EditMySQL_Password->Text(), SQLConnectionTest);
    testingLogin_ = true;
    SQLConnectionTest->OpenAsync(
        [this](std::exception_ptr error) {
            testingLogin_ = false;
            if (error) {
                // What the server or the client library answered says why (a wrong password, no server).
                Application->MessageBox("Не удалось подключиться к MySQL серверу.\n" + FailureText(error), "Ошибка",
                                        MB_OK | MB_ICONERROR);
                return;
            }
            Application->MessageBox("Подключение к серверу успешно установлено.", "Тест подключения",
                                    MB_OK | MB_ICONINFORMATION);
            SQLConnectionTest->SetConnected(false);
        },
        Alive());
}

// ---- Colours -------------------------------------------------------------------------------------------

TColor* TFormConfig::ColorOfTag(long tag) const {
    if (!FormMain) return nullptr;
    if (tag % 2 != 0) {
        const long index = (tag - 1) / 10 - 1;
        return index >= 0 && index < 8 ? &FormMain->OffColors[index] : nullptr;
    }
    const long index = tag / 10 - 1;
    return index >= 0 && index < 8 ? &FormMain->OnColors[index] : nullptr;
}

void TFormConfig::TabSheetColorsShow(TObject*) {
    for (TOutField* f : colorFields_) {
        if (TColor* c = ColorOfTag(f->Tag())) f->Brush()->SetColor(*c);
        f->Invalidate();
    }
}

void TFormConfig::OutFieldK1Click(TObject* Sender) {
    auto* field = dynamic_cast<TOutField*>(Sender);
    if (!field) return;
    ColorDialog1->SetColor(field->Brush()->Color());
    if (!ColorDialog1->Execute()) return;
    if (TColor* c = ColorOfTag(field->Tag())) *c = ColorDialog1->Color();
    field->Brush()->SetColor(ColorDialog1->Color());
    field->Invalidate();
}

void TFormConfig::ButColorConfigOnClick(TObject*) {
    WidgetEditMode = true;
    ApplyWidgetEditMode();
}

void TFormConfig::ButColorConfigOffClick(TObject*) {
    WidgetEditMode = false;
    ApplyWidgetEditMode();
}

void ApplyWidgetEditMode() {
    // The flotation and hydrosizer screens take the mode only when they are made.
    if (FormGraphTS_1) FormGraphTS_1->SetEditMode();
    if (FormGraphTS_2) FormGraphTS_2->SetEditMode();
    if (FormGraphAir_1) FormGraphAir_1->SetEditMode();
    if (FormGraphAir_2) FormGraphAir_2->SetEditMode();
    if (FormGraph3Zoom1) FormGraph3Zoom1->SetEditMode();
    if (FormGraph3Zoom2) FormGraph3Zoom2->SetEditMode();
    if (FormMnemoReach) FormMnemoReach->SetEditMode();
    if (FormMnemo) FormMnemo->SetEditMode();
    if (FormGraphBakLevel) FormGraphBakLevel->SetEditMode();
    if (FormGraphBeltWork) FormGraphBeltWork->SetEditMode();
    if (FormGraphZola) FormGraphZola->SetEditMode();
}

// ---- Calibration ---------------------------------------------------------------------------------------

void TFormConfig::TabSheetKalibrEditsShow(TObject* Sender) { OnKalibrSelect(Sender); }

void TFormConfig::OnKalibrSelect(TObject*) {
    if (!ClientDataSetKalibr->Active() || ComboBoxPultIndex->ItemIndex() < 0) return;
    // A point left in edit belongs to the machine and signal it was typed for (the post stamps the
    // selected ones): it is posted under them before another is selected. One the post refuses stays in
    // edit, and the lists show its machine and signal again.
    const int pult = ComboBoxPultIndex->ItemIndex() + 1;
    const AnsiString signal = ComboBoxSignalName->Text();
    if (pult != pultIndex_ || signal != signalName_) {
        try {
            ClientDataSetKalibr->CheckBrowseMode();
        } catch (...) {
            ComboBoxPultIndex->SetItemIndex(pultIndex_ - 1);
            ComboBoxSignalName->SetItemIndex(ComboBoxSignalName->Items()->IndexOf(signalName_));
            throw;
        }
    }
    pultIndex_ = pult;
    signalName_ = signal;
    ClientDataSetKalibr->SetFilter("PultIndex=" + AnsiString(pultIndex_) + " and SignalName='" + signalName_ + "'");
    ClientDataSetKalibr->SetFiltered(true);
}

void TFormConfig::ButAddRecordClick(TObject*) {
    ClientDataSetKalibr->Append();
    ClientDataSetKalibr->FieldByName("PultIndex")->SetAsInteger(pultIndex_);
    ClientDataSetKalibr->FieldByName("SignalName")->SetAsString(ComboBoxSignalName->Text());
}

void TFormConfig::ButDelRecordClick(TObject*) { ClientDataSetKalibr->Delete(); }

namespace {

// A failure that comes back goes to the message loop's box.
void ShowFailure(std::exception_ptr error) {
    if (error) std::rethrow_exception(error);
}

// What follows a save (then, when given, runs first). Changes an earlier save sent, whose answer the
// server never gave, and which the database turned out to hold, were not sent again: the operator hears
// so. A save whose answer is lost leaves its changes pending, checked against the database before the
// next save sends anything; any other failure is told in a box that names the changes not saved and
// gives the server's reason (without the dataset's own name), the changes pending. Once
// the exit waits for the saves (the connection takes no more reads), a failure is left to the exit's
// one box, which names every change the database does not hold.
TDataDone SaveDone(TClientDataSet* ds, TSQLConnection* conn, std::function<void()> then = nullptr) {
    return [ds, conn, then = std::move(then)](std::exception_ptr error) {
        if (then) then();
        if (!ds->SettledChanges().IsEmpty())
            Application->MessageBox(
                "Сервер не подтвердил прежнее сохранение этих изменений, но они уже есть в "
                "базе данных и повторно не отправлялись:\n" +
                    ds->SettledChanges(),
                "Сохранение", MB_OK | MB_ICONINFORMATION);
        if (!error || (conn && conn->ReadsDropped())) return;
        try {
            std::rethrow_exception(error);
        } catch (const EUpdatesInDoubt&) {
            Application->MessageBox("Сервер не ответил на сохранение изменений:\n" + ds->DescribeChanges(true) +
                                        "\nСохранены ли они, неизвестно: перед следующим сохранением они будут "
                                        "сверены с базой данных.",
                                    "Ошибка", MB_OK | MB_ICONWARNING);
        } catch (const Exception& e) {
            AnsiString why = e.Message();
            const AnsiString own = ds->Name() + ": ";
            if (!ds->Name().IsEmpty() && why.Pos(own) == 1) why = why.SubString(own.Length() + 1, why.Length());
            Application->MessageBox("Изменения не сохранены в базе данных:\n" + ds->DescribeChanges() + "\n" + why,
                                    "Ошибка", MB_OK | MB_ICONERROR);
        }
    };
}

}  // namespace

void TFormConfig::ButSaveClick(TObject*) {
    // One failing row rolls the whole apply back: every change stays pending and the error is shown.
    // The apply runs on the general connection's thread; the rows cannot change until it is back,
    // and a second click meanwhile applies nothing. The points pending are confirmed from now on,
    // until a save leaves none pending or "Отменить" drops them.
    kalibrConfirmed_ = true;
    ClientDataSetKalibr->ApplyUpdatesAsync(0, SaveDone(ClientDataSetKalibr, SQLDataSetKalibr->SQLConnection(), [this] {
                                               if (ClientDataSetKalibr->ChangeCount() == 0) kalibrConfirmed_ = false;
                                           }));
}

void TFormConfig::ButCancelClick(TObject*) {
    // Not while an apply is on its way: its outcome decides what stays. The operator hears so, since the
    // points the click was to drop may well be stored.
    if (ClientDataSetKalibr->Applying()) {
        Application->MessageBox("Изменения сохраняются в базе данных, и отменить их сейчас нельзя.", "Сохранение",
                                MB_OK | MB_ICONWARNING);
        return;
    }
    kalibrConfirmed_ = false;
    ClientDataSetKalibr->CancelUpdates();
    ClientDataSetKalibr->FetchAsync(ShowFailure);
}

void TFormConfig::ClientDataSetSetupAfterPost(TDataSet*) {
    // Constants go to the database at once; a failing row leaves every change pending. A calibration
    // point's post comes here too: with the constants never read (their table missing, the read
    // failed), none can be pending, and there is nothing to write or to report.
    if (!ClientDataSetSetup->Active()) return;
    ClientDataSetSetup->ApplyUpdatesAsync(0, SaveDone(ClientDataSetSetup, SQLDataSetSetup->SQLConnection()));
}

std::vector<AnsiString> TFormConfig::UnsavedChanges() const {
    std::vector<AnsiString> unsaved;
    auto add = [&unsaved](const AnsiString& text) {
        if (!text.IsEmpty()) unsaved.push_back(text);
    };
    // Every posted constant is one the operator confirmed.
    if (ClientDataSetSetup->Active() && ClientDataSetSetup->ChangeCount() > 0)
        add(ClientDataSetSetup->DescribeChanges());
    // Calibration points are confirmed by "Сохранить": whether their save is on its way, its answer was
    // lost, or it failed (refused, the session lost, the connection down), they are pending still.
    if (ClientDataSetKalibr->Active() && kalibrConfirmed_ && ClientDataSetKalibr->ChangeCount() > 0)
        add(ClientDataSetKalibr->DescribeChanges());
    return unsaved;
}

void TFormConfig::GridKeyPress(TObject* Sender, WideChar& Key) {
    // Characters only (the backspace among them): the keys that move or close the editor stay the grid's.
    if (Key < 32 && Key != 8) return;
    auto* grid = dynamic_cast<TDBGridGx*>(Sender);
    if (!grid) return;
    TClientDataSet* ds = grid == DBGridGxConstList ? ClientDataSetSetup : ClientDataSetKalibr;
    if (!ds->Applying()) return;
    // A column that is never edited (the descriptions) takes no value to refuse.
    const int index = grid->SelectedIndex();
    if (index < 0 || index >= grid->Columns()->Count() || grid->Columns()->Items(index)->ReadOnly()) return;
    Key = 0;
    Application->MessageBox(
        "Изменения сохраняются в базе данных. Значение можно будет ввести, когда сохранение закончится.", "Сохранение",
        MB_OK | MB_ICONWARNING);
}

void TFormConfig::ClientDataSetKalibrBeforePost(TDataSet*) {
    ClientDataSetKalibr->FieldByName("PultIndex")->SetAsInteger(pultIndex_);
    ClientDataSetKalibr->FieldByName("SignalName")->SetAsString(signalName_);
}

void TFormConfig::ClientDataSetSetupDescribeChange(TDataSet* DataSet, TUpdateKind, AnsiString& Name) {
    // The description column's text; a constant without one is known by its key alone.
    AnsiString what = DataSet->FieldByName("Comment")->DisplayText().Trim();
    if (what.IsEmpty()) what = DataSet->FieldByName("ConstName")->DisplayText();
    const AnsiString value = DataSet->FieldByName("ConstVal")->DisplayText();
    Name = "«" + what + "» = " + (value.IsEmpty() ? AnsiString("пусто") : value);
}

void TFormConfig::ClientDataSetKalibrDescribeChange(TDataSet* DataSet, TUpdateKind Kind, AnsiString& Name) {
    // The machine as the page's list names it (the list's first item is machine 1).
    const int machine = DataSet->FieldByName("PultIndex")->AsInteger();
    TStrings* machines = ComboBoxPultIndex->Items();
    const AnsiString machineName =
        machine >= 1 && machine <= machines->Count() ? machines->Strings(machine - 1) : IntToStr(machine);
    Name = "отсадочная машина " + machineName + ", сигнал " + DataSet->FieldByName("SignalName")->DisplayText().Trim() +
           ", аппаратное значение " + DataSet->FieldByName("AVal")->DisplayText() + ", физическое " +
           DataSet->FieldByName("FVal")->DisplayText() + (Kind == ukDelete ? " (точка удалена)" : "");
}
