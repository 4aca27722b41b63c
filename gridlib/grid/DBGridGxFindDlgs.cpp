// The find dialog and the hook through which the grid opens it.
#include "gridlib/grid/DBGridGxFindDlgs.h"

#include "gui/Dialogs.h"
#include "gui/WinApi.h"
#include "rtl/MathUtils.h"

// Constant-initialised: any reference to the hook links this unit with the hook already set.
TExecuteDBGridGxFindDialogProc ExecuteDBGridGxFindDialogProc = &ExecuteDBGridGxFindDialog;

// Shared dialog instance: created on first use and set back to null by the destructor of that
// instance.
TDBGridGxFindDlg* DBGridGxFindDlg = nullptr;

// Every call reuses the one dialog. Application owns it, so it lives until the application frees
// it or it is destroyed.
void ExecuteDBGridGxFindDialog(TCustomDBGridGx* grid, const AnsiString& text, const AnsiString& fieldName,
                               const TColumnFieldsArrGx& columnFields, bool modal) {
    if (!DBGridGxFindDlg) DBGridGxFindDlg = new TDBGridGxFindDlg(Application);
    DBGridGxFindDlg->Execute(grid, text, fieldName, columnFields, modal);
}

namespace {

// The form's coordinates are given at 120 pixels per inch.
int scaled(int v) { return MulDiv(v, Screen ? Screen->PixelsPerInch() : 96, 120); }

// Creates a control owned and parented by the form, with its bounds scaled from 120-dpi units. At
// 96 dpi a width of 120 becomes 96.
template <class T>
T* place(TDBGridGxFindDlg* form, const char* name, int left, int top, int width, int height) {
    auto* c = new T(form);
    c->SetName(name);
    c->SetParent(form);
    c->SetBounds(scaled(left), scaled(top), scaled(width), scaled(height));
    return c;
}

// Each text goes into both Items and KeyItems, so a displayed entry and its key share an index.
void fillFixedList(TDBComboBoxGx* box, std::initializer_list<const char*> texts) {
    for (const char* t : texts) {
        box->Items()->Add(t);
        box->KeyItems()->Add(t);
    }
}

}  // namespace

TDBGridGxFindDlg::TDBGridGxFindDlg(TComponent* owner) : TForm(owner) {
    SetName("DBGridGxFindDlg");
    SetCaption("Поиск");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
    // KeyPreview lets FormKeyDown see Enter and Escape before the focused control does.
    OnKeyDown = TKeyEvent(this, &TDBGridGxFindDlg::FormKeyDown);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(scaled(-13));
    SetColor(clBtnFace);
    SetClientSize(scaled(622), scaled(153));

    Label1 = place<TLabel>(this, "Label1", 12, 15, 61, 16);
    Label1->SetCaption("&Образец:");
    Label2 = place<TLabel>(this, "Label2", 12, 43, 55, 16);
    Label2->SetCaption("&Поиск в:");
    // cbMatchType is a TLabel captioning the combo box cbMatchinType.
    cbMatchType = place<TLabel>(this, "cbMatchType", 12, 71, 86, 16);
    cbMatchType->SetCaption("&Совпадение:");
    Label3 = place<TLabel>(this, "Label3", 12, 101, 72, 16);
    Label3->SetCaption("Прос&мотр:");

    cbText = place<TDBComboBoxGx>(this, "cbText", 108, 11, 389, 24);
    cbText->DropDownBox()->SetRows(17);
    cbText->DropDownBox()->SetSizable(true);
    cbText->OnChange = TNotifyEvent(this, &TDBGridGxFindDlg::cbTextChange);
    cbFindIn = place<TDBComboBoxGx>(this, "cbFindIn", 108, 39, 237, 24);
    cbFindIn->DropDownBox()->SetRows(17);
    cbFindIn->DropDownBox()->SetSizable(true);
    cbFindIn->OnChange = TNotifyEvent(this, &TDBGridGxFindDlg::cbFindInChange);
    cbMatchinType = place<TDBComboBoxGx>(this, "cbMatchinType", 108, 68, 178, 24);
    // The order of these entries matters: matches treats index 1 as whole-field, index 2 as
    // start-of-field and any other index as a substring search.
    fillFixedList(cbMatchinType, {"С любой части поля", "Поля целиком", "С начала поля"});
    cbMatchinType->SetItemIndex(0);
    cbFindDirection = place<TDBComboBoxGx>(this, "cbFindDirection", 108, 97, 178, 24);
    // Index 0 searches backwards. Index 2, the default, rewinds to the first record when a search
    // is new.
    fillFixedList(cbFindDirection, {"Вверх", "Вниз", "Все"});
    cbFindDirection->SetItemIndex(2);
    // Changing direction resets the search like editing the pattern, so currentPos_ restarts at
    // the end of the record that the new direction begins from.
    cbFindDirection->OnChange = TNotifyEvent(this, &TDBGridGxFindDlg::cbTextChange);
    cbCharCase = place<TDBCheckBoxGx>(this, "cbCharCase", 108, 129, 178, 17);
    cbCharCase->SetCaption("С учетом ре&гистра");
    cbCharCase->SetChecked(false);
    cbUseFormat = place<TDBCheckBoxGx>(this, "cbUseFormat", 320, 129, 177, 17);
    cbUseFormat->SetCaption("С у&четом формата");
    cbUseFormat->SetChecked(true);
    bFind = place<TButton>(this, "bFind", 508, 11, 101, 28);
    bFind->SetCaption("На&йти далее");
    bFind->OnClick = TNotifyEvent(this, &TDBGridGxFindDlg::bFindClick);
    bCancel = place<TButton>(this, "bCancel", 508, 46, 101, 27);
    bCancel->SetCaption("Закрыть");
    // The cancel button closes a modal run through its modal result.
    bCancel->SetCancel(true);
    bCancel->SetModalResult(mrCancel);
    bCancel->OnClick = TNotifyEvent(this, &TDBGridGxFindDlg::bCancelClick);

    // Tab order follows this list, from the pattern box to the close button.
    int order = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{cbText, cbFindIn, cbMatchinType, cbFindDirection,
                                                              cbCharCase, cbUseFormat, bFind, bCancel})
        c->SetTabOrder(order++);
}

// Dropping the grid's free notification first means the grid never calls back into a freed form.
// The global is cleared only when it points at this instance.
TDBGridGxFindDlg::~TDBGridGxFindDlg() {
    setGrid(nullptr);
    if (DBGridGxFindDlg == this) DBGridGxFindDlg = nullptr;
}

// The dialog keeps no grid that is gone: a grid freed since the opening leaves it without one.
void TDBGridGxFindDlg::setGrid(TCustomDBGridGx* grid) {
    // For the same grid nothing is done, so repeated Execute calls on one grid register only one
    // notification.
    if (grid == grid_) return;
    if (grid_) grid_->RemoveFreeNotification(this);
    grid_ = grid;
    if (grid_) grid_->FreeNotification(this);
}

void TDBGridGxFindDlg::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    // Only the removal of the watched grid matters. Every pointer into it is then cleared: grid_,
    // the caller's column list, the Objects of the cbFindIn entries and searchColumns_. The
    // captions stay listed.
    if (operation != opRemove || !grid_ || component != static_cast<TComponent*>(grid_)) return;
    grid_ = nullptr;
    // Its columns went with it.
    columnFields_.clear();
    if (cbFindIn) {
        // OnChange is muted so that clearing the objects cannot rebuild the search list from
        // half-cleared entries.
        const TNotifyEvent saved = cbFindIn->OnChange;
        cbFindIn->OnChange = TNotifyEvent();
        for (int i = 0; i < cbFindIn->Items()->Count(); ++i) cbFindIn->Items()->PutObject(i, nullptr);
        cbFindIn->OnChange = saved;
    }
    if (searchColumns_) searchColumns_->Clear();
}

void TDBGridGxFindDlg::Execute(TCustomDBGridGx* grid, const AnsiString& text, const AnsiString&,
                               const TColumnFieldsArrGx& columnFields, bool modal) {
    // Order: the pattern, columns and grid are taken, cbFindIn is rebuilt, the grid's selected
    // column is preselected by its title caption, and then the search list is built. An unmatched
    // caption gives -1, which FillFindColumnsList turns into the final entry.
    currentPos_ = -1;
    cbText->SetText(text);
    columnFields_ = columnFields;
    setGrid(grid);
    FillColumnsList();
    int index = -1;
    if (grid_) {
        const int selected = grid_->SelectedIndex();
        if (selected >= 0 && selected < grid_->Columns()->Count())
            index = cbFindIn->Items()->IndexOf(grid_->Columns()->Items(selected)->Title()->Caption());
    }
    cbFindIn->SetItemIndex(index);
    newSearch_ = true;
    // The form is hidden first, so an already open dialog is shown again in the requested mode.
    Close();
    SetActiveControl(cbText);
    // This also resets currentPos_ and newSearch_ through cbTextChange.
    FillFindColumnsList();
    if (modal) {
        SetFormStyle(fsNormal);
        ShowModal();
    } else {
        SetFormStyle(fsStayOnTop);
        Show();
        SetFocus();
    }
}

void TDBGridGxFindDlg::FillColumnsList() {
    // The rebuild runs with OnChange muted. The handler is restored on both the normal and the
    // exception path.
    cbFindIn->OnChange = TNotifyEvent();
    try {
        cbFindIn->Items()->Clear();
        // Caller-given entries take precedence over the grid's visible columns. Each entry carries
        // its column as its Object.
        if (!columnFields_.empty()) {
            for (const TColumnFieldItemGx& item : columnFields_) cbFindIn->Items()->AddObject(item.Caption, item.Column);
        } else if (grid_) {
            TColumnsGxList* visible = grid_->VisibleColumns();
            for (int i = 0; i < visible->Count(); ++i) {
                TColumnGx* c = visible->GetColumn(i);
                cbFindIn->Items()->AddObject(c->Title()->Caption(), c);
            }
        }
        // The final entry has no object. FillFindColumnsList and followRemadeColumns read the last
        // index as meaning all columns.
        cbFindIn->Items()->Add("<All>");
        cbFindIn->KeyItems()->Clear();
        for (int i = 0; i < cbFindIn->Items()->Count(); ++i) cbFindIn->KeyItems()->Add(cbFindIn->Items()->Strings(i));
    } catch (...) {
        cbFindIn->OnChange = TNotifyEvent(this, &TDBGridGxFindDlg::cbFindInChange);
        throw;
    }
    cbFindIn->OnChange = TNotifyEvent(this, &TDBGridGxFindDlg::cbFindInChange);
}

// Builds the columns bFindClick walks. Example: three columns plus the final entry gives last = 3.
// Index 3 adds all three columns, and index 1 adds one. Entries whose object is null add nothing,
// so the list can end empty and no search runs.
void TDBGridGxFindDlg::FillFindColumnsList() {
    if (!searchColumns_) searchColumns_ = std::make_unique<TColumnsGxList>();
    searchColumns_->Clear();
    TStrings* items = cbFindIn->Items();
    const int last = items->Count() - 1;
    if (cbFindIn->ItemIndex() < 0) {
        // Chosen here, not by the user: the choice itself must not fill the list a second time.
        const TNotifyEvent saved = cbFindIn->OnChange;
        cbFindIn->OnChange = TNotifyEvent();
        cbFindIn->SetItemIndex(last);
        cbFindIn->OnChange = saved;
    }
    // The final entry takes every column before it.
    if (cbFindIn->ItemIndex() == last) {
        for (int i = 0; i < last; ++i)
            if (auto* c = static_cast<TColumnGx*>(items->Objects(i))) searchColumns_->Add(c);
    } else if (auto* c = static_cast<TColumnGx*>(items->Objects(cbFindIn->ItemIndex()))) {
        searchColumns_->Add(c);
    }
    cbTextChange(this);
}

// A new search starts at the first column for the forward directions and at the last column for
// index 0. With four search columns and direction 0, currentPos_ becomes 3. With no list it
// becomes 0.
void TDBGridGxFindDlg::cbTextChange(TObject*) {
    newSearch_ = true;
    const int last = searchColumns_ ? searchColumns_->Count() - 1 : 0;
    currentPos_ = cbFindDirection->ItemIndex() != 0 ? 0 : last;
}

void TDBGridGxFindDlg::cbFindInChange(TObject*) { FillFindColumnsList(); }

// A grid makes its own columns anew when its dataset is opened again (a refresh while the dialog
// stands open): the columns listed at the opening are gone then. The lists are made again from the
// grid's columns, the chosen entry kept by its caption, and the search starts anew; caller-given
// entries whose columns are gone are dropped.
void TDBGridGxFindDlg::followRemadeColumns() {
    if (!grid_) return;
    TDBGridColumnsGx* columns = grid_->Columns();
    // Columns are recognised by pointer identity within the grid's current Columns collection.
    auto live = [columns](const TObject* o) {
        for (int i = 0; i < columns->Count(); ++i)
            if (static_cast<const TObject*>(columns->Items(i)) == o) return true;
        return false;
    };
    bool gone = false;
    TStrings* items = cbFindIn->Items();
    // The condition i + 1 < Count skips the final entry. Entries with a null object do not count
    // as gone.
    for (int i = 0; i + 1 < items->Count() && !gone; ++i) gone = items->Objects(i) && !live(items->Objects(i));
    for (int i = 0; searchColumns_ && i < searchColumns_->Count() && !gone; ++i)
        gone = !live(searchColumns_->GetColumn(i));
    if (!gone) return;
    // Caller entries whose column is null or no longer in the grid are removed before the rebuild.
    std::erase_if(columnFields_, [&](const TColumnFieldItemGx& item) { return !item.Column || !live(item.Column); });
    const int chosen = cbFindIn->ItemIndex();
    // An empty caption results when nothing or the final entry is chosen. That ends as index -1,
    // which FillFindColumnsList maps back to the final entry.
    const AnsiString caption = chosen >= 0 && chosen + 1 < items->Count() ? items->Strings(chosen) : AnsiString();
    FillColumnsList();
    const TNotifyEvent saved = cbFindIn->OnChange;
    cbFindIn->OnChange = TNotifyEvent();
    // Muted so that the search list is rebuilt once, by the call below.
    cbFindIn->SetItemIndex(caption.IsEmpty() ? -1 : items->IndexOf(caption));
    cbFindIn->OnChange = saved;
    FillFindColumnsList();
}

void TDBGridGxFindDlg::bCancelClick(TObject*) { Close(); }

AnsiString TDBGridGxFindDlg::ColText(TColumnGx* column) {
    // With formatting on, the column's display text is used. Otherwise the field's raw string is
    // used, or empty text for a column without a field.
    if (cbUseFormat->Checked()) return column->DisplayText();
    TField* f = column->Field();
    return f ? f->AsString() : AnsiString();
}

bool TDBGridGxFindDlg::matches(const AnsiString& cellText, const AnsiString& patternText) const {
    AnsiString cell = cellText, pattern = patternText;
    // A case-insensitive compare works on upper-cased copies of both strings.
    if (!cbCharCase->Checked()) {
        cell = AnsiUpperCase(cell);
        pattern = AnsiUpperCase(pattern);
    }
    switch (cbMatchinType->ItemIndex()) {
    case 1: return cell.str() == pattern.str();
    // Prefix test: "ab" against "abc" compares two characters and matches. An empty pattern
    // matches every cell here.
    case 2: return cell.str().compare(0, pattern.str().size(), pattern.str()) == 0;
    // A substring match needs both strings to be non-empty. For example, "ab" in "xaby" gives
    // position 2.
    default: return !pattern.IsEmpty() && !cell.IsEmpty() && AnsiPos(pattern, cell) > 0;
    }
}

// One cell on: the search columns of a record in order (backwards in reverse), then the next (or
// prior) record. No wrapping at either end of the dataset.
void TDBGridGxFindDlg::advance(bool forward, TDataSet* ds) {
    // Example with three columns: moving forward from 2 calls Next and sets 0, and moving backward
    // from 0 calls Prior and sets 2. Stepping past either end sets Eof or Bof, which ends the loop
    // in bFindClick.
    const int last = searchColumns_->Count() - 1;
    if (forward) {
        if (currentPos_ >= last) {
            ds->Next();
            currentPos_ = 0;
        } else {
            ++currentPos_;
        }
    } else if (currentPos_ <= 0) {
        ds->Prior();
        currentPos_ = last;
    } else {
        --currentPos_;
    }
}

void TDBGridGxFindDlg::bFindClick(TObject*) {
    // Holding Ctrl reverses the chosen direction for this click only.
    const bool reversed = GetKeyState(VK_CONTROL) < 0;
    const AnsiString pattern = cbText->Text();
    // Each distinct pattern joins the history once.
    if (cbText->Items()->IndexOf(pattern) < 0) cbText->Items()->Add(pattern);
    // Runs before the columns are read, since a refresh may have remade them.
    followRemadeColumns();
    bool found = false;
    TDataSet* ds = grid_ && grid_->DataSource() ? grid_->DataSource()->DataSet() : nullptr;
    if (ds && ds->Active() && searchColumns_ && searchColumns_->Count() > 0) {
        // The record moves stay hidden during the scan. Controls are re-enabled on both paths.
        ds->DisableControls();
        try {
            // The bookmark restores the starting record when nothing is found.
            grid_->SaveBookmark();
            const int direction = cbFindDirection->ItemIndex();
            // Direction 0 searches backwards. With Ctrl held it searches forwards instead.
            const bool forward = (direction != 0) != reversed;
            const int last = searchColumns_->Count() - 1;
            // A position left over from a longer column list is moved back to the start.
            if (currentPos_ < 0 || currentPos_ > last) currentPos_ = forward ? 0 : last;
            // Only a new search in the final direction rewinds. The other directions start from
            // the current record.
            if (direction == 2 && newSearch_) ds->First();
            // A continued search steps one cell past the last match, so that match is not found
            // again.
            if (!newSearch_) advance(forward, ds);
            while (!(forward ? ds->Eof() : ds->Bof())) {
                TColumnGx* column = searchColumns_->GetColumn(currentPos_);
                if (matches(ColText(column), pattern)) {
                    found = true;
                    // The dataset stays on the matching record, and newSearch_ = false makes the
                    // next click continue from it.
                    grid_->SetSelectedIndex(column->Index());
                    newSearch_ = false;
                    break;
                }
                advance(forward, ds);
            }
            if (!found) grid_->RestoreBookmark();
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
    }
    // The message also appears when nothing could be searched: no dataset, an inactive dataset or
    // no columns.
    if (!found) ShowMessage(Format(LoadResString(&SFindDialogStringNotFoundMessageGx), pattern));
}

void TDBGridGxFindDlg::FormKeyDown(TObject*, WORD& key, TShiftState) {
    // Enter runs a find. Escape closes the form only when it is not modal.
    if (key != VK_RETURN && key != VK_ESCAPE) return;
    // A control that wants the key itself (a combo box with its list open) keeps it.
    if (TWinControl* active = ActiveControl(); active && active->Perform(CM_WANTSPECIALKEY, key, 0) != 0) return;
    if (key == VK_ESCAPE) {
        if (!Modal()) Close();
    } else {
        bFindClick(this);
    }
    cbText->SetModified(false);
}
