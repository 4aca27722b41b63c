/*
 * Builds the database login form entirely in code and runs it as a modal dialog. LoginDialogEx
 * fills the form from the caller's strings and shows it. It copies the two edits back into the
 * caller's strings only when OK closes the form. A scope guard frees the form on every exit,
 * including an exception thrown from ShowModal.
 */
#include "gui/DBLogDlg.h"

#include "gui/ExtCtrls.h"

// The child controls are owned by the form and freed with it. OK and Cancel end ShowModal through
// their modal results; the Default and Cancel flags make Enter and Escape press them.
TLoginDialog::TLoginDialog(TComponent* owner) : TForm(owner) {
    SetName("LoginDialog");
    SetCaption("Вход в базу данных");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientSize(282, 147);

    auto* frame = new TBevel(this);
    frame->SetParent(this);
    frame->SetBounds(8, 8, 266, 97);
    frame->SetShape(bsFrame);

    auto* dbLabel = new TLabel(this);
    dbLabel->SetParent(this);
    dbLabel->SetCaption("База данных:");
    dbLabel->SetBounds(20, 18, 88, 13);
    DatabaseName = new TLabel(this);
    DatabaseName->SetParent(this);
    DatabaseName->SetName("DatabaseName");
    DatabaseName->SetBounds(112, 18, 154, 13);

    auto* userLabel = new TLabel(this);
    userLabel->SetParent(this);
    userLabel->SetCaption("&Пользователь:");
    userLabel->SetBounds(20, 48, 88, 13);
    UserName = new TEdit(this);
    UserName->SetParent(this);
    UserName->SetName("UserName");
    UserName->SetBounds(112, 44, 149, 21);
    // Both edits accept at most 31 characters, so a longer name or password passed in is cut to
    // that length when it is shown.
    UserName->SetMaxLength(31);
    // The underlined letter in each label's caption moves the focus to the edit it labels.
    userLabel->SetFocusControl(UserName);

    auto* passLabel = new TLabel(this);
    passLabel->SetParent(this);
    passLabel->SetCaption("&Пароль:");
    passLabel->SetBounds(20, 76, 88, 13);
    Password = new TEdit(this);
    Password->SetParent(this);
    Password->SetName("Password");
    Password->SetBounds(112, 72, 149, 21);
    Password->SetMaxLength(31);
    Password->SetPasswordChar('*');
    passLabel->SetFocusControl(Password);

    OKButton = new TButton(this);
    OKButton->SetParent(this);
    OKButton->SetName("OKButton");
    OKButton->SetCaption("OK");
    OKButton->SetBounds(109, 114, 75, 25);
    OKButton->SetDefault(true);
    OKButton->SetModalResult(mrOk);

    CancelButton = new TButton(this);
    CancelButton->SetParent(this);
    CancelButton->SetName("CancelButton");
    CancelButton->SetCaption("Отмена");
    CancelButton->SetBounds(199, 114, 75, 25);
    CancelButton->SetCancel(true);
    CancelButton->SetModalResult(mrCancel);

    // The handler runs on each showing, so the focus is chosen anew from the texts that
    // LoginDialogEx has just put in.
    OnShow = TNotifyEvent(this, &TLoginDialog::formShow);
}

void TLoginDialog::formShow(TObject*) {
    // Traces: name "admin" and enabled gives the password box; an empty name that is enabled gives
    // the name box; a disabled name box gives the password box. A read-only name box is still
    // enabled, so it takes the focus when it is empty.
    if (UserName->Text().IsEmpty() || !UserName->Enabled()) SetActiveControl(UserName->Enabled() ? UserName : Password);
    else SetActiveControl(Password);
}

bool LoginDialogEx(const AnsiString& databaseName, AnsiString& userName, AnsiString& password, bool nameReadOnly) {
    auto* dlg = NewForm<TLoginDialog>(nullptr);
    struct Free {
        TLoginDialog* d;
        ~Free() { d->Free(); }
    } guard{dlg};
    dlg->DatabaseName->SetCaption(databaseName);
    dlg->UserName->SetText(userName);
    dlg->UserName->SetReadOnly(nameReadOnly);
    dlg->Password->SetText(password);
    // Any result other than OK, Escape included, returns false and leaves userName and password as
    // the caller passed them.
    if (dlg->ShowModal() != mrOk) return false;
    userName = dlg->UserName->Text();
    password = dlg->Password->Text();
    return true;
}

bool LoginDialog(const AnsiString& databaseName, AnsiString& userName, AnsiString& password) {
    return LoginDialogEx(databaseName, userName, password, false);
}
