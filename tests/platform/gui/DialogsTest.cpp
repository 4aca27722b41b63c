// Message boxes, escaped exceptions, the login dialog and the standard dialogs.
#include "gui/DBLogDlg.h"
#include "gui/Dialogs.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "gui/WinApi.h"
#include "testlib/gui/GuiHarness.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(MessageBox, FlagsGiveButtonsDefaultAndEscape) {
    // With no answer set, the recorder makes every box return its default button; the loop checks
    // what each flag combination produces.
    guitest::MessageBoxRecorder boxes;
    struct Case {
        UINT flags;
        std::vector<int> buttons;
        int def;
        int esc;
    };
    // MB_DEFBUTTON2 and MB_DEFBUTTON3 choose the second or third button. Escape goes to Cancel
    // where there is one, to No in a Yes/No box, and to 0 for Abort/Retry/Ignore.
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, IDNO},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        int r = MessageBox(nullptr, "Вы действительно хотите завершить работу с программой?", "Выход", c.flags);
        EXPECT_EQ(r, c.def);  // unanswered: the default button
        const TMessageBoxRequest& b = boxes.Last();
        EXPECT_EQ(b.Buttons, c.buttons);
        EXPECT_EQ(b.DefaultButton, c.def);
        EXPECT_EQ(b.CancelButton, c.esc);
        EXPECT_EQ(b.Caption, "Выход");
    }
    // Once an answer is set, it overrides the default: a box that defaults to No returns IDYES.
    boxes.Answer(IDYES);
    EXPECT_EQ(Application->MessageBox("?", "Выход", MB_YESNO | MB_DEFBUTTON2), IDYES);
}

TEST(MessageBox, MessageDlgAndShowMessage) {
    guitest::MessageBoxRecorder boxes;
    Application->SetTitle("Plantmon");
    // The dialog type picks the caption, and the buttons come back as modal results. In the
    // Yes/No/All set below, Escape maps to mrNo.
    EXPECT_EQ(MessageDlg("Удалить запись?", mtConfirmation, mbOKCancel, 0), mrOk);
    EXPECT_EQ(boxes.Last().Caption, "Подтверждение");
    EXPECT_EQ(boxes.Last().Buttons, (std::vector<int>{mrOk, mrCancel}));
    EXPECT_EQ(boxes.Last().CancelButton, mrCancel);
    boxes.Answer(mrNo);
    EXPECT_EQ(MessageDlg("Сохранить?", mtWarning, TMsgDlgButtons() << mbYes << mbNo << mbAll, 0), mrNo);
    EXPECT_EQ(boxes.Last().CancelButton, mrNo);
    // ShowMessage uses the application title as its caption.
    ShowMessage("Готово");
    EXPECT_EQ(boxes.Last().Caption, "Plantmon");
    EXPECT_EQ(boxes.Last().kind, TMessageBoxRequest::Kind::ShowMessage);
}

TEST(MessageBox, AWorkerThreadsBoxIsShownByTheGuiThread) {
    guitest::MessageBoxRecorder boxes;
    std::thread::id shownOn;
    // The callback records the thread that shows the box; the last check expects this to be the
    // test's GUI thread, not the worker.
    boxes.OnBox = [&](const TMessageBoxRequest&) {
        shownOn = std::this_thread::get_id();
        return IDNO;
    };
    int answer = 0;
    std::thread worker([&] { answer = MessageBox(nullptr, "Нет связи", "Ошибка", MB_YESNO | MB_ICONERROR); });
    // The worker blocks inside MessageBox until the GUI side answers, so it is joined only after
    // the box has been seen.
    ASSERT_TRUE(guitest::WaitFor([&] { return boxes.Count() == 1; }));
    worker.join();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(shownOn, std::this_thread::get_id());
    EXPECT_TRUE(boxes.Last().FromWorkerThread);
}

TEST(MessageBox, TimersKeepFiringWhileARealBoxIsUp) {
    // The real box, closed by the test once the timer has ticked.
    TMessageBoxSink saved = SetMessageBoxSink(nullptr);
    auto* f = new TForm(nullptr);
    auto* t = new TTimer(f);
    t->SetInterval(5);
    int ticks = 0;
    t->OnTimer = [&](TObject*) {
        if (++ticks < 3) return;
        // On the third tick the active modal box is closed. The box has only OK, and the test
        // expects IDOK back.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->done(0);
    };
    int answer = MessageBox(nullptr, "Нет связи с контроллером", "Ошибка", MB_OK | MB_ICONERROR);
    // The saved sink is put back so later tests record their boxes again.
    SetMessageBoxSink(saved);
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(answer, IDOK);
    f->Free();
}

TEST(Exceptions, AnExceptionInAClickShowsABoxAndTheNextEventIsHandled) {
    guitest::MessageBoxRecorder boxes;
    Application->SetTitle("Plantmon");
    auto* f = new TForm(nullptr);
    auto* b = new TButton(f);
    b->SetParent(f);
    int clicks = 0;
    // Only the first click throws. The second click proves the loop keeps dispatching after an
    // escaped exception.
    b->OnClick = [&](TObject*) {
        if (++clicks == 1) throw EConvertError("'abc' is not a valid integer value");
    };
    auto* silent = new TButton(f);
    silent->SetParent(f);
    silent->SetTop(40);
    silent->OnClick = [](TObject*) { Abort(); };
    guitest::ShowForm(f);
    guitest::Click(b);
    ASSERT_EQ(boxes.Count(), 1);
    // The box shows the exception text with a full stop added, under the application title, with
    // the stop icon.
    EXPECT_EQ(boxes.Last().Text, "'abc' is not a valid integer value.");
    EXPECT_EQ(boxes.Last().Caption, "Plantmon");
    EXPECT_EQ(boxes.Last().Flags & MB_ICONMASK, MB_ICONSTOP);
    guitest::Click(b);
    EXPECT_EQ(clicks, 2);
    // Abort() raises EAbort, which produces no box.
    guitest::Click(silent);  // EAbort: no box
    EXPECT_EQ(boxes.Count(), 1);
    f->Free();
}

TEST(Exceptions, OnExceptionReplacesTheBox) {
    guitest::MessageBoxRecorder boxes;
    AnsiString seen;
    Application->OnException = [&](TObject*, Exception* e) { seen = e->Message(); };
    auto* f = new TForm(nullptr);
    auto* t = new TTimer(f);
    t->SetInterval(1);
    // The timer disables itself before throwing, so the exception is raised only once.
    t->OnTimer = [&](TObject*) {
        t->SetEnabled(false);
        throw std::runtime_error("std failure");
    };
    EXPECT_TRUE(guitest::WaitFor([&] { return !seen.IsEmpty(); }));
    // The hook is cleared because it refers to a local string.
    Application->OnException = nullptr;
    // The std::runtime_error text comes after a fixed Russian prefix, and the box count stays zero
    // because OnException took the place of the box.
    EXPECT_EQ(seen, "Внутренняя ошибка программы: std failure");
    EXPECT_EQ(boxes.Count(), 0);
    f->Free();
}

// What escapes to the message loop without being one of the program's own exceptions is still told in
// the station's words, never as an empty box or the library's English alone.
TEST(Exceptions, AFailureNotOfTheProgramsOwnKindIsToldInRussian) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* box;
    } const cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "Программе не хватило памяти."},
        {"the library's", [] { throw std::out_of_range("vector"); }, "Внутренняя ошибка программы: vector."},
        {"anything else", [] { throw 5; }, "Неизвестная ошибка программы."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case makes Count()==1 refer to that case alone.
        guitest::MessageBoxRecorder boxes;
        try {
            c.raise();
        } catch (...) {
            // HandleException(nullptr) inside catch(...) works on the exception currently in
            // flight: bad_alloc gets a fixed memory text, a std exception gets its what() after a
            // prefix, and anything else gets a fixed unknown-error text.
            Application->HandleException(nullptr);
        }
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text, c.box);
    }
}

// A control whose paint fails.
class TBadPaint : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;

protected:
    // Every paint throws, so each repaint ends in an exception.
    void Paint() override { throw EZeroDivide("деление на ноль"); }
};

TEST(Exceptions, AnExceptionInAPaintBeeps) {
    guitest::MessageBoxRecorder boxes;
    auto* f = new TForm(nullptr);
    auto* p = new TBadPaint(f);
    p->SetParent(f);
    p->SetBounds(10, 10, 50, 20);
    guitest::ShowForm(f);
    // The count is reset after the form is shown, so only the beeps from the explicit Repaint are
    // counted.
    ResetBeepCount();
    p->Repaint();
    EXPECT_GE(BeepCount(), 1);
    EXPECT_EQ(boxes.Count(), 0);
    // The failure beeps rather than showing a box, and the paint itself was still attempted.
    EXPECT_GE(p->PaintCount(), 1);
    f->Free();
}

TEST(LoginDialog, OkTakesTheTextsAndCancelKeepsThem) {
    guitest::ModalDriver driver;
    AnsiString user = "root", pass = "52806";
    // The queued step runs against the next modal form that opens, here the login dialog.
    driver.Then([](TCustomForm* f) {
        auto* d = static_cast<TLoginDialog*>(f);
        // The operator reads it in Russian, each label whole before the box it names.
        EXPECT_EQ(f->Caption(), "Вход в базу данных");
        std::vector<std::string> labels;
        for (int i = 0; i < f->ComponentCount(); ++i)
            if (auto* l = dynamic_cast<TLabel*>(f->Components(i)); l && l != d->DatabaseName) {
                labels.push_back(l->Caption().str());
                EXPECT_LE(l->Left() + l->Width(), d->UserName->Left()) << l->Caption();
            }
        EXPECT_EQ(labels, (std::vector<std::string>{"База данных:", "&Пользователь:", "&Пароль:"}));
        EXPECT_EQ(d->OKButton->Caption(), "OK");
        EXPECT_EQ(d->CancelButton->Caption(), "Отмена");
        EXPECT_EQ(d->DatabaseName->Caption(), "Vestra");
        // With a user name the focus starts in the password box.
        EXPECT_EQ(f->ActiveControl(), d->Password);
        EXPECT_EQ(d->Password->PasswordChar(), '*');
        // The typed text replaces the selected old password, but the box takes only 31 of its 39
        // characters.
        guitest::Type("operator-with-a-very-long-password-text");
        d->UserName->SetText("oper");
        // Enter acts as OK: LoginDialog returns true and writes both edits back.
        guitest::Key(VK_RETURN);
    });
    ASSERT_TRUE(LoginDialog("Vestra", user, pass));
    EXPECT_EQ(user, "oper");
    // At most 31 characters are taken, typed after the selected old password.
    EXPECT_EQ(pass.Length(), 31);
    EXPECT_EQ(pass, AnsiString("operator-with-a-very-long-passw"));
    driver.Then([](TCustomForm* f) {
        auto* d = static_cast<TLoginDialog*>(f);
        d->UserName->SetText("other");
        // Escape cancels, so the "other" typed into the edit does not reach user.
        guitest::Key(VK_ESCAPE);
    });
    EXPECT_FALSE(LoginDialog("Vestra", user, pass));
    EXPECT_EQ(user, "oper");
    // An empty user name: the focus starts there.
    AnsiString none;
    driver.Then([](TCustomForm* f) {
        auto* d = static_cast<TLoginDialog*>(f);
        EXPECT_EQ(f->ActiveControl(), d->UserName);
        // Setting the modal result closes the dialog without any key being sent.
        f->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(LoginDialog("Vestra", none, pass));
    EXPECT_EQ(driver.Unexpected(), 0);
}

// The dialogs the toolkit draws itself (print, page set-up, preview, files, the standard buttons)
// speak the program's language.
TEST(StandardDialogs, TheToolkitsOwnTextsAreRussian) {
    const struct {
        const char* context;
        const char* text;
    } cases[] = {
        {"QPrintPreviewDialog", "Print Preview"},
        {"QPrintDialog", "Print"},
        {"QPageSetupWidget", "Portrait"},
        {"QPlatformTheme", "Cancel"},
    };
    for (const auto& c : cases) {
        // Each text is looked up in the toolkit's own translation context. It must differ from the
        // English source and contain Cyrillic, which fails if the Russian translations for these
        // contexts are not loaded.
        const QString shown = QCoreApplication::translate(c.context, c.text);
        EXPECT_NE(shown, QString(c.text)) << c.context;
        EXPECT_TRUE(shown.contains(QRegularExpression("[А-Яа-я]"))) << c.context << ": " << shown.toStdString();
    }
}

TEST(StandardDialogs, ColourAndFontDialogsReturnTheChoice) {
    guitest::DialogDriver dialogs;
    auto* f = new TForm(nullptr);
    auto* cd = new TColorDialog(f);
    cd->SetColor(clRed);
    // Accept runs the callback on the open dialog and then confirms it, so Execute returns true
    // with clTeal.
    dialogs.Accept([](TCommonDialog* d) { static_cast<TColorDialog*>(d)->SetColor(clTeal); });
    EXPECT_TRUE(cd->Execute());
    EXPECT_EQ(cd->Color(), clTeal);
    dialogs.Cancel();
    EXPECT_FALSE(cd->Execute());
    auto* fd = new TFontDialog(f);
    dialogs.Accept([](TCommonDialog* d) { static_cast<TFontDialog*>(d)->Font()->SetName("Times New Roman"); });
    EXPECT_TRUE(fd->Execute());
    EXPECT_EQ(fd->Font()->Name(), "Times New Roman");
    // Three dialogs were shown: the accepted colour, the cancelled colour and the accepted font.
    EXPECT_EQ(dialogs.DialogsShown(), 3);
    f->Free();
}

}  // namespace
