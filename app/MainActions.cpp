// The main window's actions: every screen, print and dialog the user can reach, one action each,
// run alike from the main menu, the tool bar pages, the launcher's tiles and the keyboard.
#include "app/MainActions.h"

#include "app/FormAbout.h"
#include "app/FormConfig.h"
#include "app/FormMainMenu.h"
#include "app/Main.h"
#include "core/EventLog.h"
#include "gui/Dialogs.h"
#include "gui/WinApi.h"
#include "links/FormPUF_Link.h"
#include "links/FormTarControl.h"
#include "links/FormV120_Link.h"
#include "links/PufThread.h"
#include "rtl/FileUtils.h"
#include "screens/diagrams/Mnemo.h"
#include "screens/diagrams/MnemoGS.h"
#include "screens/diagrams/MnemoReach.h"
#include "screens/diagrams/TotalMnemo.h"
#include "screens/graphs/FormFlotGraph.h"
#include "screens/graphs/FormGraph3Zoom.h"
#include "screens/graphs/FormGraphAir.h"
#include "screens/graphs/FormGraphBakLevel.h"
#include "screens/graphs/FormGraphBeltWork.h"
#include "screens/graphs/FormGraphGS.h"
#include "screens/graphs/FormGraphTS.h"
#include "screens/graphs/FormGraphZola.h"
#include "screens/graphs/FormWebPrint.h"
#include "screens/tables/BaseView.h"
#include "screens/tables/BeltLog.h"
#include "screens/tables/LogView.h"
#include "screens/tables/PUF_Log.h"
#include "screens/tables/PuState.h"
#include "screens/tables/SvodTable.h"
#include "screens/tables/TableBelt.h"
#include "screens/tables/TableFlot.h"
#include "screens/tables/TableMain.h"
#include "screens/tables/Table_GS_work.h"
#include "sys/Host.h"
#include "widgets/Arrow.h"

#include <vector>

namespace {

using THandler = void (TFormMain::*)(TObject*);

// One action of ActionList1, in list order. A handler that is null belongs to a screen or dialog
// that is not part of the program yet: the action is listed, shown and reachable, and does nothing.
struct TActionRow {
    // Pointer to the TFormMain member that BuildActions fills with the created action; the menu
    // and tool bar code reads each action back through these members.
    TAction* TFormMain::*field;
    const char* name;
    const char* category;
    const char* caption;
    // Key text in the form TextToShortCut reads, such as "Alt+F5"; it is also the label drawn on
    // the action's picture, and an empty text gives the action no shortcut.
    const char* shortcut;
    // Number that ExecuteActionByTag looks actions up by; rows without a key of their own carry 0,
    // so many rows share 0.
    int tag;
    THandler handler;
    // Kind of glyph drawn for the action's image; None gives the action no image at all.
    TActionPicture picture;
};

// Returns the table of all actions, built on the first call as a function-local static and kept
// for the program's life. Its order becomes the order of ActionList1, which decides which action
// ExecuteActionByTag finds first when tags repeat.
const std::vector<TActionRow>& actionRows() {
    using P = TActionPicture;
    static const std::vector<TActionRow> rows = {
        // Screens.
        {&TFormMain::ActionMainMenu, "ActionMainMenu", "Главное", "Главное меню", "F1", 0,
         &TFormMain::ActionMainMenuExecute, P::Menu},
        {&TFormMain::ActionMainMnemo, "ActionMainMnemo", "Мнемосхемы", "Общая мнемосхема", "F2", 2,
         &TFormMain::ActionMainMnemoExecute, P::Mnemo},
        {&TFormMain::ActionMnemoReach, "ActionMnemoReach", "Мнемосхемы", "Обогащения методом отсадки", "F3", 3,
         &TFormMain::ActionMnemoReachExecute, P::Mnemo},
        {&TFormMain::ActionMnemoFlot, "ActionMnemoFlot", "Мнемосхемы", "Обогащение методом флотации", "F4", 4,
         &TFormMain::ActionMnemoFlotExecute, P::Mnemo},
        {&TFormMain::ActionMnemoGS, "ActionMnemoGS", "Мнемосхемы", "Мнемосхема обогащения шламов на гидросайзере", "F5",
         5, &TFormMain::ActionMnemoGSExecute, P::Mnemo},
        {&TFormMain::ActionGraphPBigOM, "ActionGraphPBigOM", "Графики",
         "Высота постели в отсадочной машине крупного класса", "F6", 6, &TFormMain::ActionGraphPBigOMExecute,
         P::Graph},
        {&TFormMain::ActionGraphPSmallOM, "ActionGraphPSmallOM", "Графики",
         "Высота постели в отсадочной машине мелкого класса", "F7", 7, &TFormMain::ActionGraphPSmallOMExecute,
         P::Graph},
        {&TFormMain::ActionGraphRBigOM, "ActionGraphRBigOM", "Графики",
         "Работа разгрузчиков отсадочной машины крупного класса", "F8", 8, &TFormMain::ActionGraphRBigOMExecute,
         P::Graph},
        {&TFormMain::ActionGraphRSmallOM, "ActionGraphRSmallOM", "Графики",
         "Работа разгрузчиков отсадочной машины мелкого класса", "F9", 9, &TFormMain::ActionGraphRSmallOMExecute,
         P::Graph},
        {&TFormMain::ActionAWModeBigOM, "ActionAWModeBigOM", "Графики",
         "Параметры водовоздушного режима машины крупного класса", "F10", 10, &TFormMain::ActionAWModeBigOMExecute,
         P::Graph},
        {&TFormMain::ActionAWModeSmallOM, "ActionAWModeSmallOM", "Графики",
         "Параметры водовоздушного режима машины мелкого класса", "F11", 11, &TFormMain::ActionAWModeSmallOMExecute,
         P::Graph},
        {&TFormMain::ActionGraphFlotParam, "ActionGraphFlotParam", "Графики", "Графики параметров  процесса флотации",
         "F12", 12, &TFormMain::ActionGraphFlotParamExecute, P::Graph},
        {&TFormMain::ActionGraphFlotOut, "ActionGraphFlotOut", "Графики", "График зольности отходов флотации",
         "Alt+F1", 101, &TFormMain::ActionGraphFlotOutExecute, P::Graph},
        {&TFormMain::ActionGraphBakLevel, "ActionGraphBakLevel", "Графики",
         "Графики  изменения уровней  в баках реагентов", "Alt+F2", 102, &TFormMain::ActionGraphBakLevelExecute, P::Graph},
        {&TFormMain::ActionGraphBelt, "ActionGraphBelt", "Графики", "График изменения нагрузки на конвейерах",
         "Alt+F3", 103, &TFormMain::ActionGraphBeltExecute, P::Graph},
        {&TFormMain::ActionGraphGS, "ActionGraphGS", "Графики", "Графики параметров работы гидросайзера.", "Alt+F4",
         104, &TFormMain::ActionGraphGSExecute, P::Graph},
        {&TFormMain::ActionMainTable, "ActionMainTable", "Таблицы", "Обобщенная таблица показателей  работы...",
         "Alt+F5", 105, &TFormMain::ActionMainTableExecute, P::Table},
        {&TFormMain::ActionTableTime, "ActionTableTime", "Таблицы", "Таблица учета работы отсадочных машин", "Alt+F6",
         106, &TFormMain::ActionTableTimeExecute, P::Table},
        {&TFormMain::ActionTableFlot, "ActionTableFlot", "Таблицы", "Таблица учета работы флотации", "Alt+F7", 107,
         &TFormMain::ActionTableFlotExecute, P::Table},
        {&TFormMain::ActionTableBelt, "ActionTableBelt", "Таблицы", "Таблица показателей работы конвейеров", "Alt+F8",
         108, &TFormMain::ActionTableBeltExecute, P::Table},
        {&TFormMain::ActionTableGS, "ActionTableGS", "Таблицы", "Таблица  показателей  работы  гидросайзера", "Alt+F9",
         109, &TFormMain::ActionTableGSExecute, P::Table},
        {&TFormMain::ActionOM_Log, "ActionOM_Log", "Журналы", "Журнал регистрации работы ОМ", "Alt+F10", 110,
         &TFormMain::ActionOM_LogExecute, P::Log},
        {&TFormMain::ActionFlotLog, "ActionFlotLog", "Журналы", "Журнал регистрации управления флотацией", "Alt+F11",
         111, &TFormMain::ActionFlotLogExecute, P::Log},
        {&TFormMain::ActionWSensLog, "ActionWSensLog", "Журналы", "Журнал регистрации работы весов", "Ctrl+F9", 21,
         &TFormMain::ActionWSensLogExecute, P::Log},
        {&TFormMain::ActionShowBase, "ActionShowBase", "Специальные", "Просмотр базы данных", "", 0,
         &TFormMain::ActionShowBaseExecute, P::None},
        // Dialogs and commands.
        {&TFormMain::ActionExit, "ActionExit", "Главное", "Вы&xод", "Ctrl+Q", 0, &TFormMain::ActionExitExecute,
         P::None},
        {&TFormMain::ActionAbout, "ActionAbout", "Справка", "О программе", "Ctrl+F1", 0, &TFormMain::ActionAboutExecute,
         P::None},
        {&TFormMain::ActionShowConfig, "ActionShowConfig", "Специальные", "Конфигурация", "Ctrl+Alt+C", 0,
         &TFormMain::ActionShowConfigExecute, P::None},
        {&TFormMain::ActionShowDriver1, "ActionShowDriver1", "Специальные", "ПУ №1", "", 0,
         &TFormMain::ActionShowDriver1Execute, P::None},
        {&TFormMain::ActionShowDriver2, "ActionShowDriver2", "Специальные", "ПУ №2", "", 0,
         &TFormMain::ActionShowDriver2Execute, P::None},
        {&TFormMain::ActionShowPUFDriver, "ActionShowPUFDriver", "Специальные", "Пульт управления флотацией", "", 0,
         &TFormMain::ActionShowPUFDriverExecute, P::None},
        {&TFormMain::ActionShowDriverV120, "ActionShowDriverV120", "Специальные", "Конвейеры весов и гидросайзер", "", 0,
         &TFormMain::ActionShowDriverV120Execute, P::None},
        {&TFormMain::ActionTarControl386, "ActionTarControl386", "Специальные", "Конвейер 386-2", "", 0,
         &TFormMain::ActionTarControl386Execute, P::None},
        {&TFormMain::ActionTarControl401, "ActionTarControl401", "Специальные", "Конвейер 401", "", 0,
         &TFormMain::ActionTarControl401Execute, P::None},
        {&TFormMain::ActionSetZRRS, "ActionSetZRRS", "", "Удельный расход собирателя", "", 0,
         &TFormMain::ActionSetZRRSExecute, P::None},
        {&TFormMain::ActionSetZRRP, "ActionSetZRRP", "", "Удельный расход пенообразователя", "", 0,
         &TFormMain::ActionSetZRRPExecute, P::None},
        {&TFormMain::ActionSetTRRS, "ActionSetTRRS", "", "Текущий расход собирателя", "", 0,
         &TFormMain::ActionSetTRRSExecute, P::None},
        {&TFormMain::ActionSetTRRP, "ActionSetTRRP", "", "Текущий расход пенообразователя", "", 0,
         &TFormMain::ActionSetTRRPExecute, P::None},
        {&TFormMain::ActionRunFAR, "ActionRunFAR", "Специальные", "Запустить FAR", "Ctrl+Alt+F", 0,
         &TFormMain::ActionRunFARExecute, P::None},
        // Prints.
        {&TFormMain::ActionPrintWPK, "ActionPrintWPK", "Печать", "Графики высоты постели машины крупного класса", "", 0,
         &TFormMain::ActionPrintWPKExecute, P::None},
        {&TFormMain::ActionPrintWPM, "ActionPrintWPM", "Печать", "Графики высоты постели машины мелкого класса", "", 0,
         &TFormMain::ActionPrintWPMExecute, P::None},
        {&TFormMain::ActionPrintTSK, "ActionPrintTSK", "Печать", "Графики скорости разгрузчиков машины крупного класса",
         "", 0, &TFormMain::ActionPrintTSKExecute, P::None},
        {&TFormMain::ActionPrintTSM, "ActionPrintTSM", "Печать", "Графики скорости разгрузчиков машины мелкого класса",
         "", 0, &TFormMain::ActionPrintTSMExecute, P::None},
        {&TFormMain::ActionPrintAirK, "ActionPrintAirK", "Печать",
         "Графики параметров водовоздушного цикла машины крупного класса", "", 0, &TFormMain::ActionPrintAirKExecute,
         P::None},
        {&TFormMain::ActionPrintAirM, "ActionPrintAirM", "Печать",
         "Графики параметров водовоздушного цикла машины мелкого класса", "", 0, &TFormMain::ActionPrintAirMExecute,
         P::None},
        {&TFormMain::ActionPrintFlotGraph, "ActionPrintFlotGraph", "Печать", "Графики параметров  процесса флотации", "",
         0, &TFormMain::ActionPrintFlotGraphExecute, P::None},
        {&TFormMain::ActionPrintGraphZola, "ActionPrintGraphZola", "Печать", "График зольности отходов флотации", "", 0,
         &TFormMain::ActionPrintGraphZolaExecute, P::None},
        {&TFormMain::ActionPrintGraphBakLevel, "ActionPrintGraphBakLevel", "Печать",
         "Графики  изменения уровней  в баках суточных запасов  реагентов", "", 0,
         &TFormMain::ActionPrintGraphBakLevelExecute, P::None},
        {&TFormMain::ActionPrintGraphBeltWork, "ActionPrintGraphBeltWork", "Печать",
         "График изменения нагрузки на конвейеры", "", 0, &TFormMain::ActionPrintGraphBeltWorkExecute,
         P::None},
        {&TFormMain::ActionPrintGraphGS, "ActionPrintGraphGS", "Печать", "Графики работы гидросайзера", "", 0,
         &TFormMain::ActionPrintGraphGSExecute, P::None},
        {&TFormMain::ActionPrintTable, "ActionPrintTable", "Печать", "Учета работы отсадочных машин", "", 0,
         &TFormMain::ActionPrintTableExecute, P::None},
        {&TFormMain::ActionPrintTableFlot, "ActionPrintTableFlot", "Печать", "Показателей работы процесса флотации", "",
         0, &TFormMain::ActionPrintTableFlotExecute, P::None},
        {&TFormMain::ActionPrintTableBelt, "ActionPrintTableBelt", "Печать", "Показателей работы конвейеров", "", 0,
         &TFormMain::ActionPrintTableBeltExecute, P::None},
        {&TFormMain::ActionPrintTableMain, "ActionPrintTableMain", "Печать", "Обобщающая таблица показателей работы", "",
         0, &TFormMain::ActionPrintTableMainExecute, P::None},
        {&TFormMain::ActionPrintTableGS, "ActionPrintTableGS", "Печать", "Таблица работы гидросайзера", "", 0,
         &TFormMain::ActionPrintTableGSExecute, P::None},
        {&TFormMain::ActionPrintLogPU1, "ActionPrintLogPU1", "Печать", "Журнал работы отсадочной машины крупного класса",
         "", 0, &TFormMain::ActionPrintLogPU1Execute, P::None},
        {&TFormMain::ActionPrintLogPU2, "ActionPrintLogPU2", "Печать", "Журнал работы отсадочной машины мелкого класса",
         "", 0, &TFormMain::ActionPrintLogPU2Execute, P::None},
        {&TFormMain::ActionPrintFlotLog, "ActionPrintFlotLog", "Печать",
         "Журнал регистрации  событий  по управлению флотацией", "", 0,
         &TFormMain::ActionPrintFlotLogExecute, P::None},
    };
    return rows;
}

// The first runs of two graph actions also lay their screen out.
bool FirstFlotGraphShow = true;
// Set together with FirstFlotGraphShow: each stays true until the first run of its graph action
// that finds the screen created, after which ShowAllGraphs is not called again from that action.
bool FirstGraphGSShow = true;

}  // namespace

// ---- Building ------------------------------------------------------------------------------------------

void TFormMain::BuildActions() {
    // Each row becomes one TAction owned by the form and placed in ActionList1 in row order, so
    // the list's order is the table's order.
    for (const TActionRow& r : actionRows()) {
        auto* a = new TAction(this);
        a->SetName(r.name);
        a->SetCaption(r.caption);
        // The hint is the caption passed through StripHotkey; among the rows only the exit caption
        // "Вы&xод" carries an '&'.
        a->SetHint(StripHotkey(r.caption));
        a->SetCategory(r.category);
        // Rows whose shortcut text is empty, such as the drivers, the setpoints and every print,
        // are left without a key.
        if (*r.shortcut) a->SetShortCut(TextToShortCut(r.shortcut));
        a->SetTag(r.tag);
        // Only rows with a picture get an image, drawn with the shortcut text as its label, so
        // ImageList2 gains one entry per such row, in row order.
        if (r.picture != TActionPicture::None) a->SetImageIndex(AddActionPicture(ImageList2, r.picture, r.shortcut));
        // A row without a handler leaves OnExecute unset.
        if (r.handler) a->OnExecute = TNotifyEvent(this, r.handler);
        a->SetActionList(ActionList1);
        // Stores the new action in the form member named by the row; the menu and tool bar code
        // below reads these members, so this loop has to run before them.
        this->*(r.field) = a;
    }

    // ---- Main menu ----
    TMenu* menu = MainMenu1;
    // Adds a top-level item to MainMenu1 and returns it so add or sub can hang items under it.
    auto top = [&](const char* caption) {
        auto* m = new TMenuItem(menu);
        m->SetCaption(caption);
        menu->Items()->Add(m);
        return m;
    };
    // Adds a submenu under parent and returns it; like every item here it is owned by the menu.
    auto sub = [&](TMenuItem* parent, const char* caption) {
        auto* m = new TMenuItem(menu);
        m->SetCaption(caption);
        parent->Add(m);
        return m;
    };
    // Adds one item per action under parent, bound through SetAction so it shows that action; a
    // null entry becomes a "-" separator instead.
    auto add = [&](TMenuItem* parent, std::initializer_list<TAction*> actions) {
        for (TAction* a : actions) {
            auto* m = new TMenuItem(menu);
            if (a) m->SetAction(a);
            else m->SetCaption("-");
            parent->Add(m);
        }
    };
    // Named null used in the lists below to mark where a separator goes.
    constexpr TAction* line = nullptr;
    add(top("Главное"), {ActionMainMenu, line, ActionExit});
    add(top("Мнемосхемы"), {ActionMnemoReach, ActionMnemoFlot, ActionMnemoGS, line, ActionMainMnemo});
    add(top("Графики"), {ActionGraphPBigOM, ActionGraphPSmallOM, line, ActionGraphRBigOM, ActionGraphRSmallOM, line,
                         ActionAWModeBigOM, ActionAWModeSmallOM, line, ActionGraphFlotParam, ActionGraphFlotOut,
                         ActionGraphBakLevel, line, ActionGraphBelt, line, ActionGraphGS});
    add(top("Таблицы"), {ActionMainTable, line, ActionTableTime, ActionTableFlot, ActionTableBelt, ActionTableGS});
    // Order here differs from the row table: TRRP and TRRS come first, then ZRRP and ZRRS, with a
    // separator between the pairs.
    add(top("Задание"), {ActionSetTRRP, ActionSetTRRS, line, ActionSetZRRP, ActionSetZRRS});
    add(top("Журналы"), {ActionOM_Log, ActionFlotLog});
    // Печать holds a Графики submenu with two submenus of its own plus two items placed directly
    // in it, then the table and journal submenus.
    TMenuItem* print = top("Печать");
    TMenuItem* printGraphs = sub(print, "Графики");
    add(sub(printGraphs, "Отсадка"), {ActionPrintWPK, ActionPrintWPM, line, ActionPrintTSK, ActionPrintTSM, line,
                                       ActionPrintAirK, ActionPrintAirM});
    add(sub(printGraphs, "Флотация"), {ActionPrintFlotGraph, ActionPrintGraphZola, ActionPrintGraphBakLevel});
    add(printGraphs, {ActionPrintGraphBeltWork, ActionPrintGraphGS});
    add(sub(print, "Таблицы"), {ActionPrintTableMain, line, ActionPrintTable, ActionPrintTableFlot,
                                 ActionPrintTableBelt, ActionPrintTableGS});
    add(sub(print, "Журналы"), {ActionPrintLogPU1, ActionPrintLogPU2, ActionPrintFlotLog});
    // Сервис gathers the link dialogs, the tare dialogs, the database view and the configuration
    // dialog.
    TMenuItem* service = top("Сервис");
    add(sub(service, "Драйвер обмена"), {ActionShowDriver1, ActionShowDriver2, line, ActionShowPUFDriver, line,
                                         ActionShowDriverV120});
    // The tare dialogs have no place of their own elsewhere; they sit with the other link tools.
    add(sub(service, "Тарировка весов"), {ActionTarControl386, ActionTarControl401});
    add(service, {ActionShowBase, ActionShowConfig});
    add(top("Справка"), {ActionAbout});

    // ---- Tool bar: the launcher's button, then four pages of screen buttons ----
    ToolButtonMainMenu->SetAction(ActionMainMenu);
    // One tool bar page: its tab caption and its buttons from left to right.
    struct Page {
        const char* caption;
        std::vector<TAction*> actions;
    } pages[] = {
        {"Мнемосхемы", {ActionMainMnemo, ActionMnemoReach, ActionMnemoFlot, ActionMnemoGS}},
        {"Графики", {ActionGraphPBigOM, ActionGraphPSmallOM, ActionGraphRBigOM, ActionGraphRSmallOM, ActionAWModeBigOM,
                     ActionAWModeSmallOM, ActionGraphFlotParam, ActionGraphFlotOut, ActionGraphBakLevel,
                     ActionGraphBelt, ActionGraphGS}},
        {"Таблицы", {ActionTableTime, ActionTableFlot, ActionTableBelt, ActionMainTable, ActionTableGS}},
        {"Журналы", {ActionOM_Log, ActionFlotLog}},
    };
    // Counts pages from 1 so each sheet and its bar get distinct names, TabSheet1 with
    // ToolBarPage1 up to TabSheet4 with ToolBarPage4.
    int pageNo = 0;
    for (Page& p : pages) {
        auto* sheet = new TTabSheet(this);
        sheet->SetName("TabSheet" + IntToStr(++pageNo));
        sheet->SetPageControl(PageControl1);
        sheet->SetCaption(p.caption);
        auto* bar = new TToolBar(this);
        bar->SetName("ToolBarPage" + IntToStr(pageNo));
        bar->SetParent(sheet);
        bar->SetAlign(alClient);
        // Buttons of 71 by 38 hold the 64 by 32 pictures that AddActionPicture draws into
        // ImageList2.
        bar->SetButtonWidth(71);
        bar->SetButtonHeight(38);
        bar->SetImages(ImageList2);
        bar->SetFlat(true);
        bar->SetShowHint(true);
        // An 8-pixel separator goes between buttons but not before the first, so the two-button
        // Журналы page gets exactly one gap.
        bool first = true;
        for (TAction* a : p.actions) {
            if (!first) {
                auto* gap = new TToolButton(this);
                static_cast<TControl*>(gap)->SetParent(bar);
                gap->SetStyle(tbsSeparator);
                gap->SetWidth(8);
            }
            first = false;
            auto* b = new TToolButton(this);
            static_cast<TControl*>(b)->SetParent(bar);
            b->SetAction(a);
            b->SetShowHint(true);
        }
    }
    // The launcher opens on the first page, the mnemonic diagrams.
    PageControl1->SetActivePageIndex(0);
}

// Runs the first action in ActionList1 whose tag matches and returns true, or returns false when
// none matches. Tag 105 runs ActionMainTable; tag 0 runs ActionMainMenu, the first row, because
// every untagged row shares 0 and the search stops at the first hit.
bool TFormMain::ExecuteActionByTag(int tag) {
    for (int i = 0; i < ActionList1->ActionCount(); ++i) {
        TContainedAction* a = ActionList1->Actions(i);
        if (a->Tag() == tag) {
            a->Execute();
            return true;
        }
    }
    return false;
}

// ---- Screens ---------------------------------------------------------------------------------------------

void TFormMain::ActionMainMenuExecute(TObject*) { ShowFormMaximized(FormMainMenu); }

// Each screen action hands its form to ShowFormMaximized and does nothing else.
void TFormMain::ActionMnemoFlotExecute(TObject*) { ShowFormMaximized(FormMnemo); }

void TFormMain::ActionMnemoGSExecute(TObject*) { ShowFormMaximized(FormMnemoGS); }
void TFormMain::ActionMainMnemoExecute(TObject*) { ShowFormMaximized(FormTotalMnemo); }

void TFormMain::ActionMnemoReachExecute(TObject*) { ShowFormMaximized(FormMnemoReach); }
// Large-class and small-class screens are two instances of one screen kind: the ...1 form serves
// the large machine and the ...2 form the small one, matching the row captions.
void TFormMain::ActionGraphPBigOMExecute(TObject*) { ShowFormMaximized(FormGraph3Zoom1); }

void TFormMain::ActionGraphPSmallOMExecute(TObject*) { ShowFormMaximized(FormGraph3Zoom2); }

void TFormMain::ActionGraphRBigOMExecute(TObject*) { ShowFormMaximized(FormGraphTS_1); }

void TFormMain::ActionGraphRSmallOMExecute(TObject*) { ShowFormMaximized(FormGraphTS_2); }

void TFormMain::ActionAWModeBigOMExecute(TObject*) { ShowFormMaximized(FormGraphAir_1); }

void TFormMain::ActionAWModeSmallOMExecute(TObject*) { ShowFormMaximized(FormGraphAir_2); }

// Shows the screen, then on the first run that finds FormFlotGraph created calls ShowAllGraphs
// once; while the form is null the flag stays true, so a later run tries again.
void TFormMain::ActionGraphFlotParamExecute(TObject*) {
    ShowFormMaximized(FormFlotGraph);
    if (FirstFlotGraphShow && FormFlotGraph) {
        FirstFlotGraphShow = false;
        FormFlotGraph->ShowAllGraphs();
    }
}

void TFormMain::ActionGraphFlotOutExecute(TObject*) { ShowFormMaximized(FormGraphZola); }

void TFormMain::ActionGraphBakLevelExecute(TObject*) { ShowFormMaximized(FormGraphBakLevel); }

void TFormMain::ActionGraphBeltExecute(TObject*) { ShowFormMaximized(FormGraphBeltWork); }

// Same first-run pattern as the flotation graphs, with its own flag, so running one graph action
// does not affect the other.
void TFormMain::ActionGraphGSExecute(TObject*) {
    ShowFormMaximized(FormGraphGS);
    if (FirstGraphGSShow && FormGraphGS) {
        FirstGraphGSShow = false;
        FormGraphGS->ShowAllGraphs();
    }
}

void TFormMain::ActionTableTimeExecute(TObject*) { ShowFormMaximized(FormSvodTable); }

void TFormMain::ActionTableFlotExecute(TObject*) { ShowFormMaximized(FormTableFlot); }

void TFormMain::ActionTableBeltExecute(TObject*) { ShowFormMaximized(FormTableBelt); }

void TFormMain::ActionMainTableExecute(TObject*) { ShowFormMaximized(FormTableMain); }

void TFormMain::ActionTableGSExecute(TObject*) { ShowFormMaximized(FormTable_GS_work); }

void TFormMain::ActionOM_LogExecute(TObject*) {
    // Made on first use (its first showing loads the journal); NewForm runs its OnCreate.
    if (!FormLogView) FormLogView = NewForm<TFormLogView>(this);
    // The same FormLogView also serves both jig-log prints, so whichever of these actions runs
    // first creates it and the others reuse it.
    ShowFormMaximized(FormLogView);
}

void TFormMain::ActionFlotLogExecute(TObject*) { ShowFormMaximized(FormPUF_Log); }

void TFormMain::ActionWSensLogExecute(TObject*) { ShowFormMaximized(FormBeltLog); }

// Created on first use, like the journal view, and kept for later runs.
void TFormMain::ActionShowBaseExecute(TObject*) {
    if (!FormBaseView) FormBaseView = NewForm<TFormBaseView>(this);
    ShowFormMaximized(FormBaseView);
}

// ---- Dialogs and commands -------------------------------------------------------------------------------

void TFormMain::ActionAboutExecute(TObject*) {
    // Dialogs open modally and only when their form exists; with a null form the action does
    // nothing.
    if (FormAbout) FormAbout->ShowModal();
}

void TFormMain::ActionShowConfigExecute(TObject*) {
    if (FormConfig) FormConfig->ShowModal();
}

void TFormMain::ActionShowPUFDriverExecute(TObject*) {
    if (FormPUF_Link) FormPUF_Link->ShowModal();
}

void TFormMain::ActionShowDriver1Execute(TObject*) {
    if (FormPu1State) FormPu1State->ShowModal();
}

void TFormMain::ActionShowDriver2Execute(TObject*) {
    if (FormPu2State) FormPu2State->ShowModal();
}

void TFormMain::ActionShowDriverV120Execute(TObject*) {
    if (FormV120_Link) FormV120_Link->ShowModal();
}

// Both tare actions share FormTarControl and tell it which belt to work on through BeltIndex
// before showing it: 0 for conveyor 386-2, 1 for conveyor 401.
void TFormMain::ActionTarControl386Execute(TObject*) {
    if (!FormTarControl) return;
    FormTarControl->BeltIndex = 0;
    FormTarControl->ShowModal();
}

void TFormMain::ActionTarControl401Execute(TObject*) {
    if (!FormTarControl) return;
    FormTarControl->BeltIndex = 1;
    FormTarControl->ShowModal();
}

// Each setpoint action passes QueuePufSetpoint its own caption and a four-letter code naming the
// value to set.
void TFormMain::ActionSetZRRSExecute(TObject*) { QueuePufSetpoint(this, ActionSetZRRS->Caption(), "ZRRS"); }

void TFormMain::ActionSetZRRPExecute(TObject*) { QueuePufSetpoint(this, ActionSetZRRP->Caption(), "ZRRP"); }

void TFormMain::ActionSetTRRSExecute(TObject*) { QueuePufSetpoint(this, ActionSetTRRS->Caption(), "TRRS"); }

void TFormMain::ActionSetTRRPExecute(TObject*) { QueuePufSetpoint(this, ActionSetTRRP->Caption(), "TRRP"); }

// Asks first; MB_DEFBUTTON2 makes No the default, so pressing Enter alone does not launch
// anything.
void TFormMain::ActionRunFARExecute(TObject*) {
    if (Application->MessageBox("Запустить файловый менеджер?", "Выполнить команду",
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // The desktop's file manager opens the program's folder; a failure goes to the event log.
    const AnsiString folder = ProgramFolder();
    // The folder is both the file opened and the working directory; SW_SHOWMAXIMIZED becomes a
    // maximize request inside RunShellExecute.
    const int result = RunShellExecute(folder, "", folder, "open", SW_SHOWMAXIMIZED);
    // A result of 32 or less counts as failure, as with ShellExecute, and that number is written
    // into the logged message.
    if (result <= 32)
        PostEvent("Не удалось открыть папку программы " + folder + " в файловом менеджере (код " + IntToStr(result) + ")", 0);
}

// ---- Prints -------------------------------------------------------------------------------------------------

void TFormMain::ActionPrintWPKExecute(TObject*) {
    // Print actions delegate to the screen's PrintReport and do nothing when the screen is null.
    if (FormGraph3Zoom1) FormGraph3Zoom1->PrintReport();
}

void TFormMain::ActionPrintWPMExecute(TObject*) {
    if (FormGraph3Zoom2) FormGraph3Zoom2->PrintReport();
}

namespace {

// The unloader speeds as the one-chart report: the legend's names and colours, the rpm column named,
// the date of the period the chart shows (whatever the picker asks for meanwhile); once the screen's
// load on its way, if any, is back, and before its first load once that has come.
void printUnloaderGraph(TFormGraphTS* screen) {
    // Both the screen and the report form have to exist to start; the callback checks FormWebPrint
    // again because it may run only after a pending load has finished.
    if (!screen || !FormWebPrint) return;
    screen->PrintBetweenLoads([screen] {
        if (!FormWebPrint) return;
        // The legend has three series, each named by a LabelTS caption and coloured by the
        // matching ArrowTS; the fourth slot is left empty in white.
        FormWebPrint->MakeGraphReport(screen->LevelGraphN, screen->LabelTop2->Caption(),
                                      screen->PeriodDate, true, "", "об/мин", "",
                                      screen->LabelTS_1->Caption(), screen->ArrowTS_1->Color(),
                                      screen->LabelTS_2->Caption(), screen->ArrowTS_2->Color(),
                                      screen->LabelTS_3->Caption(), screen->ArrowTS_3->Color(), "", clWhite);
    });
}

}  // namespace

// The large-class and small-class unloader prints differ only in the screen they pass.
void TFormMain::ActionPrintTSKExecute(TObject*) { printUnloaderGraph(FormGraphTS_1); }

void TFormMain::ActionPrintTSMExecute(TObject*) { printUnloaderGraph(FormGraphTS_2); }

void TFormMain::ActionPrintAirKExecute(TObject*) {
    if (FormGraphAir_1) FormGraphAir_1->PrintReport();
}

void TFormMain::ActionPrintAirMExecute(TObject*) {
    if (FormGraphAir_2) FormGraphAir_2->PrintReport();
}

void TFormMain::ActionPrintFlotGraphExecute(TObject*) {
    if (FormFlotGraph) FormFlotGraph->PrintReport();
}

void TFormMain::ActionPrintGraphZolaExecute(TObject*) {
    if (FormGraphZola) FormGraphZola->PrintReport();
}

void TFormMain::ActionPrintGraphBakLevelExecute(TObject*) {
    if (FormGraphBakLevel) FormGraphBakLevel->PrintReport();
}

void TFormMain::ActionPrintGraphBeltWorkExecute(TObject*) {
    if (FormGraphBeltWork) FormGraphBeltWork->PrintReport();
}

void TFormMain::ActionPrintGraphGSExecute(TObject*) {
    if (FormGraphGS) FormGraphGS->PrintReport();
}

void TFormMain::ActionPrintTableExecute(TObject*) {
    if (FormSvodTable) FormSvodTable->PrintReport();
}

void TFormMain::ActionPrintTableFlotExecute(TObject*) {
    if (FormTableFlot) FormTableFlot->PrintReport();
}

void TFormMain::ActionPrintTableBeltExecute(TObject*) {
    if (FormTableBelt) FormTableBelt->PrintReport();
}

void TFormMain::ActionPrintTableMainExecute(TObject*) {
    if (FormTableMain) FormTableMain->PrintReport();
}

void TFormMain::ActionPrintTableGSExecute(TObject*) {
    if (FormTable_GS_work) FormTable_GS_work->PrintReport();
}

namespace {

// A journal's grid printed into the preview with the period its screen shows, loaded first when the
// screen has loaded nothing yet (the print follows once the rows are there); the operator is told
// when there is nothing to print.
void printJournal(TJournalForm* screen, TPrintDBGridGx* print) {
    // LoadForPrint is given a callback wrapped by WhileAlive and calls it with a reason text; a
    // non-empty reason is shown in an error box and no preview opens.
    screen->LoadForPrint(screen->WhileAlive([screen, print](const AnsiString& why) {
        if (!why.IsEmpty()) {
            MessageBox(nullptr, why, "Ошибка", MB_OK | MB_ICONERROR);
            return;
        }
        // Writes the screen's period onto the grid print before previewing, so the preview names
        // the same period the screen shows.
        screen->NamePeriod(print);
        print->Preview();
    }));
}

}  // namespace

// The PU1 and PU2 journals are two grids of the one FormLogView, PrintDBGridGx1 and
// PrintDBGridGx2, and the form is created here if no screen action has made it yet.
void TFormMain::ActionPrintLogPU1Execute(TObject*) {
    if (!FormLogView) FormLogView = NewForm<TFormLogView>(this);
    printJournal(FormLogView, FormLogView->PrintDBGridGx1);
}

void TFormMain::ActionPrintLogPU2Execute(TObject*) {
    if (!FormLogView) FormLogView = NewForm<TFormLogView>(this);
    printJournal(FormLogView, FormLogView->PrintDBGridGx2);
}

void TFormMain::ActionPrintFlotLogExecute(TObject*) {
    // The flotation journal follows the same pattern: created on demand and then printed from its
    // first grid.
    if (!FormPUF_Log) FormPUF_Log = NewForm<TFormPUF_Log>(this);
    printJournal(FormPUF_Log, FormPUF_Log->PrintDBGridGx1);
}

// ---- Helpers -------------------------------------------------------------------------------------------------

int RunShellExecute(const AnsiString& file, const AnsiString& params, const AnsiString& dir, const AnsiString& verb,
                    int showCommand) {
    (void)verb;
    // The host receives a maximize flag in place of the show command, true only for
    // SW_SHOWMAXIMIZED or SW_MAXIMIZE.
    return SystemHost().ShellExecute(file, params, dir, showCommand == SW_SHOWMAXIMIZED || showCommand == SW_MAXIMIZE);
}

// Folder of the running program without its trailing slash: "/opt/app/" becomes "/opt/app", while
// "/" stays "/" because the length check keeps a lone root.
AnsiString ProgramFolder() {
    AnsiString folder = ExtractFilePath(ProgramFileName());
    if (folder.Length() > 1 && folder[folder.Length()] == '/') folder.SetLength(folder.Length() - 1);
    return folder;
}

// Draws a 64 by 32 picture for one action and adds it to images, returning the index that Add
// gives. The left half holds a glyph chosen by kind over a background tint chosen by kind, and the
// right edge holds the key text.
int AddActionPicture(TCustomImageList* images, TActionPicture kind, const AnsiString& key) {
    TBitmap pic(64, 32);
    TCanvas* c = pic.Canvas();
    // Tint per kind; Menu and None both fall through to light grey.
    TColor back = kind == TActionPicture::Mnemo   ? RGB(206, 236, 255)
                  : kind == TActionPicture::Graph ? RGB(255, 250, 215)
                  : kind == TActionPicture::Table ? RGB(222, 250, 222)
                  : kind == TActionPicture::Log   ? RGB(250, 228, 228)
                                                  : RGB(236, 236, 236);
    c->Brush()->SetColor(back);
    c->Pen()->SetColor(clGray);
    // Grey frame around the whole picture, filled with the tint by the current brush.
    c->Rectangle(0, 0, 64, 32);
    c->Pen()->SetColor(clNavy);
    c->Pen()->SetWidth(2);
    switch (kind) {
    case TActionPicture::Mnemo:  // a tank with a pipe
        c->Brush()->SetColor(clAqua);
        c->Rectangle(5, 8, 19, 27);
        c->MoveTo(19, 12);
        c->LineTo(30, 12);
        break;
    case TActionPicture::Graph:  // a trend over a grid line
        c->MoveTo(4, 26);
        c->LineTo(10, 18);
        c->LineTo(16, 22);
        c->LineTo(22, 8);
        c->LineTo(30, 14);
        break;
    case TActionPicture::Table:  // a small grid
        c->Pen()->SetWidth(1);
        // Vertical lines at x 4, 12, 20 and 28 and horizontal ones at y 6, 13, 20 and 27 make a
        // three by three grid.
        for (int x = 4; x <= 28; x += 8) {
            c->MoveTo(x, 6);
            c->LineTo(x, 27);
        }
        for (int y = 6; y <= 27; y += 7) {
            c->MoveTo(4, y);
            c->LineTo(29, y);
        }
        break;
    case TActionPicture::Log:  // lines of a page
        c->Pen()->SetWidth(1);
        c->Brush()->SetColor(clWhite);
        c->Rectangle(6, 4, 26, 29);
        // Four text lines at y 9, 14, 19 and 24 inside the white page.
        for (int y = 9; y <= 24; y += 5) {
            c->MoveTo(9, y);
            c->LineTo(23, y);
        }
        break;
    case TActionPicture::Menu:  // three menu bars
        // Bars at y 9, 16 and 23.
        for (int y = 9; y <= 23; y += 7) {
            c->MoveTo(6, y);
            c->LineTo(28, y);
        }
        break;
    case TActionPicture::None:
        break;
    }
    c->Font()->SetName("Arial");
    // A negative height sets the character height, here 11 pixels, by the VCL font convention.
    c->Font()->SetHeight(-11);
    c->Font()->SetStyle(TFontStyles{fsBold});
    c->Font()->SetColor(clNavy);
    // A clear brush draws the text over the tint without filling a box behind it.
    c->Brush()->SetStyle(bsClear);
    // "Alt+F7": the modifier above the key, both right of the glyph.
    int plus = key.Pos("+");
    if (plus > 0) {
        // Pos is 1-based: for "Alt+F7" plus is 4, so mod is "Alt" and k is "F7"; each is
        // right-aligned to end at x 62, at y 3 and y 17.
        AnsiString mod = key.SubString(1, plus - 1), k = key.SubString(plus + 1, key.Length());
        c->TextOut(62 - c->TextWidth(mod), 3, mod);
        c->TextOut(62 - c->TextWidth(k), 17, k);
    } else {
        // Without a "+", a key such as "F2" is drawn once, right-aligned at y 10, midway between
        // the two rows used above.
        c->TextOut(62 - c->TextWidth(key), 10, key);
    }
    // The returned index is what BuildActions stores with SetImageIndex, and the tool bar buttons
    // show it through ImageList2.
    return images->Add(&pic, nullptr);
}
