#include "gui/Dialogs.h"

#include "gui/Forms.h"
#include "gui/QtControlsInternal.h"
#include "gui/QtGraphicsInternal.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>

using namespace plantmon::gui;

namespace {
std::mutex g_sinkMutex;
TMessageBoxSink g_sink;
TCommonDialogHook g_dialogHook;

// The real box: a Qt message box in its own loop (timers keep firing while it is up).
int showQtBox(const TMessageBoxRequest& r) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(r.Caption.str()));
    box.setText(QString::fromStdString(r.Text.str()));
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (r.kind == TMessageBoxRequest::Kind::MessageDlg) {
        switch (r.DlgType) {
        case mtWarning: icon = QMessageBox::Warning; break;
        case mtError: icon = QMessageBox::Critical; break;
        case mtInformation: icon = QMessageBox::Information; break;
        case mtConfirmation: icon = QMessageBox::Question; break;
        default: break;
        }
    } else {
        switch (r.Flags & MB_ICONMASK) {
        case MB_ICONERROR: icon = QMessageBox::Critical; break;
        case MB_ICONQUESTION: icon = QMessageBox::Question; break;
        case MB_ICONWARNING: icon = QMessageBox::Warning; break;
        case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
        default: break;
        }
    }
    box.setIcon(icon);
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (int answer : r.Buttons) {
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (answer == IDCANCEL || answer == IDNO || answer == mrNoToAll) role = QMessageBox::RejectRole;
        QPushButton* b = box.addButton(QString::fromStdString(MsgDlgButtonCaption(answer).str()), role);
        buttons.emplace_back(b, answer);
        if (answer == r.DefaultButton) box.setDefaultButton(b);
        if (answer == r.CancelButton) box.setEscapeButton(b);
    }
    ModalFocusGuard focus;
    if (Application) Application->BeginModal();
    box.exec();
    if (Application) Application->EndModal();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [b, answer] : buttons)
        if (b == clicked) return answer;
    return r.CancelButton;
}

int callSink(const TMessageBoxRequest& r) {
    TMessageBoxSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) return sink(r);
    return showQtBox(r);
}

bool onGuiThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

std::vector<int> buttonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}
}  // namespace

TMessageBoxSink SetMessageBoxSink(TMessageBoxSink sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    TMessageBoxSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

int RunMessageBox(TMessageBoxRequest request) {
    if (onGuiThread()) return callSink(request);
    // A worker thread: the GUI thread shows the box; this thread waits for the answer. When the
    // application is going down, nobody will answer: the box counts as cancelled.
    request.FromWorkerThread = true;
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        int answer = 0;
    };
    auto shared = std::make_shared<Shared>();
    shared->answer = request.CancelButton;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, request] {
            int a = request.CancelButton;
            try {
                a = callSink(request);
            } catch (...) {
            }
            std::lock_guard<std::mutex> lock(shared->m);
            shared->answer = a;
            shared->done = true;
            shared->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(shared->m);
    while (!shared->done) {
        shared->cv.wait_for(lock, std::chrono::milliseconds(100));
        if (!shared->done && Application && Application->Terminated()) return request.CancelButton;
    }
    return shared->answer;
}

AnsiString MsgDlgTypeCaption(TMsgDlgType t) {
    switch (t) {
    case mtWarning: return "Предупреждение";
    case mtError: return "Ошибка";
    case mtInformation: return "Информация";
    case mtConfirmation: return "Подтверждение";
    default: return Application ? Application->Title() : AnsiString();
    }
}

AnsiString MsgDlgButtonCaption(int answer) {
    switch (answer) {
    case mrOk: return "OK";
    case mrCancel: return "Отмена";
    case mrAbort: return "&Прервать";
    case mrRetry: return "&Повтор";
    case mrIgnore: return "Пр&опустить";
    case mrYes: return "&Да";
    case mrNo: return "&Нет";
    case mrAll: return "&Все";
    case mrNoToAll: return "Н&ет для всех";
    case mrYesToAll: return "Да для &всех";
    case mrClose: return "&Закрыть";
    default: return "&Справка";
    }
}

int MessageBox(HWND, const AnsiString& text, const AnsiString& caption, UINT flags) {
    TMessageBoxRequest r;
    r.kind = TMessageBoxRequest::Kind::MessageBox;
    r.Text = text;
    r.Caption = caption;
    r.Flags = flags;
    r.Buttons = buttonsOf(flags);
    std::size_t def = (flags & MB_DEFMASK) >> 8;
    r.DefaultButton = r.Buttons[def < r.Buttons.size() ? def : 0];
    // Escape gives Cancel when there is one, else the only button of an OK box, else nothing.
    r.CancelButton = 0;
    for (int b : r.Buttons)
        if (b == IDCANCEL) r.CancelButton = IDCANCEL;
    if (r.CancelButton == 0 && r.Buttons.size() == 1) r.CancelButton = r.Buttons[0];
    if (r.CancelButton == 0 && (flags & MB_TYPEMASK) == MB_YESNO) r.CancelButton = IDNO;
    return RunMessageBox(r);
}

static int messageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int defaultAnswer) {
    TMessageBoxRequest r;
    r.kind = TMessageBoxRequest::Kind::MessageDlg;
    r.Text = msg;
    r.Caption = MsgDlgTypeCaption(type);
    r.DlgType = type;
    static const std::pair<TMsgDlgBtn, int> order[] = {
        {mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},           {mbCancel, mrCancel},
        {mbAbort, mrAbort}, {mbRetry, mrRetry},   {mbIgnore, mrIgnore},   {mbAll, mrAll},
        {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}, {mbHelp, 0}};
    for (auto [b, answer] : order)
        if (buttons.Contains(b) && b != mbHelp) r.Buttons.push_back(answer);
    if (r.Buttons.empty()) r.Buttons.push_back(mrOk);
    // The default is OK or Yes when present, else the first button; Escape gives Cancel, No or OK.
    r.DefaultButton = r.Buttons[0];
    for (int a : r.Buttons)
        if (a == mrOk || a == mrYes) {
            r.DefaultButton = a;
            break;
        }
    if (defaultAnswer != 0)
        for (int a : r.Buttons)
            if (a == defaultAnswer) r.DefaultButton = a;
    r.CancelButton = mrCancel;
    bool hasCancel = false;
    for (int a : r.Buttons) hasCancel |= a == mrCancel;
    if (!hasCancel) {
        r.CancelButton = mrNone;
        for (int a : r.Buttons)
            if (a == mrNo || a == mrOk) r.CancelButton = a;
    }
    return RunMessageBox(r);
}

int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    return messageDlg(msg, type, buttons, 0);
}

int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int, TMsgDlgBtn defaultButton) {
    static const int answers[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll, mrYesToAll, 0};
    return messageDlg(msg, type, buttons, answers[defaultButton]);
}

void ShowMessage(const AnsiString& msg) {
    TMessageBoxRequest r;
    r.kind = TMessageBoxRequest::Kind::ShowMessage;
    r.Text = msg;
    r.Caption = Application ? Application->Title() : AnsiString();
    r.Buttons = {mrOk};
    r.DefaultButton = mrOk;
    r.CancelButton = mrOk;
    RunMessageBox(r);
}

// ---- Standard dialogs ----------------------------------------------------------------------------

TCommonDialogHook SetCommonDialogHook(TCommonDialogHook hook) {
    TCommonDialogHook old = std::move(g_dialogHook);
    g_dialogHook = std::move(hook);
    return old;
}

bool TCommonDialog::Execute() {
    OnShow(this);
    bool r = false;
    if (g_dialogHook) {
        r = g_dialogHook(this);
    } else {
        ModalFocusGuard focus;
        if (Application) Application->BeginModal();
        try {
            r = DoExecute();
        } catch (...) {
            if (Application) Application->EndModal();
            throw;
        }
        if (Application) Application->EndModal();
    }
    OnClose(this);
    return r;
}

bool TColorDialog::DoExecute() {
    QColorDialog dlg;
    dlg.setCurrentColor(ToQColor(color_));
    if (dlg.exec() != QDialog::Accepted) return false;
    color_ = FromQColor(dlg.currentColor());
    return true;
}

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

namespace {

// The colours a font takes in the font dialog: the sixteen the system's own font dialog lists.
struct TFontColourChoice {
    TColor colour;
    const char* name;
};
const TFontColourChoice FontColourChoices[] = {
    {clBlack, "Черный"},       {clMaroon, "Бордовый"},   {clGreen, "Зеленый"},     {clOlive, "Оливковый"},
    {clNavy, "Темно-синий"},   {clPurple, "Фиолетовый"}, {clTeal, "Сине-зеленый"}, {clGray, "Серый"},
    {clSilver, "Серебристый"}, {clRed, "Красный"},       {clLime, "Ярко-зеленый"}, {clYellow, "Желтый"},
    {clBlue, "Синий"},         {clFuchsia, "Фуксия"},    {clAqua, "Бирюзовый"},    {clWhite, "Белый"},
};

QIcon colourSwatch(TColor c) {
    QPixmap p(24, 12);
    p.fill(ToQColor(c));
    return QIcon(p);
}

// A box of the font colours in the dialog, showing colour; a colour of the font's own (one its screen
// chose, or a system colour) is listed after the sixteen and stays unless another is chosen.
QComboBox* addColourChoice(QFontDialog& dlg, TColor colour) {
    auto* box = new QComboBox(&dlg);
    box->setObjectName("ColorBox");
    for (const TFontColourChoice& c : FontColourChoices)
        box->addItem(colourSwatch(c.colour), QString::fromUtf8(c.name), QVariant(static_cast<int>(c.colour)));
    int index = box->findData(QVariant(static_cast<int>(colour)));
    if (index < 0) {
        box->addItem(colourSwatch(colour), QString::fromUtf8("Текущий"), QVariant(static_cast<int>(colour)));
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
    auto* label = new QLabel(QString::fromUtf8("&Цвет:"), &dlg);
    label->setBuddy(box);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(box, 1);
    // With the underline and the strike-out, as the system's dialog places it; under the panel where
    // the toolkit lays its dialog out otherwise.
    for (QGroupBox* group : dlg.findChildren<QGroupBox*>()) {
        auto* effects = qobject_cast<QBoxLayout*>(group->layout());
        if (effects && group->findChild<QCheckBox*>()) {
            effects->addLayout(row);
            return box;
        }
    }
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
        grid->addLayout(row, grid->rowCount(), 0, 1, grid->columnCount());
    else
        dlg.layout()->addItem(row);
    return box;
}

// The face's own name of the font's style ("Regular", "Bold", "Oblique" ...), among the styles of the
// face that stands for the font on this computer; empty when it lists none.
QString faceStyleOf(const QFont& f) {
    const QString family = QFontInfo(f).family();
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style) != f.italic()) continue;
        const int distance = std::abs(QFontDatabase::weight(family, style) - static_cast<int>(f.weight()));
        if (distance < bestDistance) {
            best = style;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

bool TFontDialog::DoExecute() {
    // A font has a colour too (a label's lettering): it is chosen in the same dialog as the face, the size
    // and the style, as the system's font dialog offers them together. The toolkit's own dialog, so the
    // colour is there on every desktop.
    QFontDialog dlg;
    dlg.setOptions(QFontDialog::DontUseNativeDialog);
    // The dialog looks the font's style up by a name in the user's language ("Обычный") among the face's
    // own names ("Regular") and, finding none, preselects the face's first style, often "Bold Italic":
    // the font only confirmed came back bold and italic. It is given the face's own name instead.
    QFont current = ToQFont(*font_);
    if (const QString style = faceStyleOf(current); !style.isEmpty()) current.setStyleName(style);
    dlg.setCurrentFont(current);
    QComboBox* colours = addColourChoice(dlg, font_->Color());
    if (dlg.exec() != QDialog::Accepted) return false;
    font_->SetColor(static_cast<TColor>(colours->currentData().toInt()));
    QFont f = dlg.currentFont();
    font_->SetName(AnsiString(f.family().toStdString()));
    if (f.pixelSize() > 0) font_->SetHeight(-f.pixelSize());
    else font_->SetSize(static_cast<int>(f.pointSizeF() + 0.5));
    TFontStyles st;
    if (f.bold()) st.Include(fsBold);
    if (f.italic()) st.Include(fsItalic);
    if (f.underline()) st.Include(fsUnderline);
    if (f.strikeOut()) st.Include(fsStrikeOut);
    font_->SetStyle(st);
    return true;
}
