// The cell editor's drop-downs: opening the list of the edit style under the editor, the keys that
// open, close and steer it, the pointer dragged from the main button into it, closing it with the
// write-back of the choice, and the most-recently-used list.
#include "gridlib/grid/DBGridGx.h"

#include "gui/WinApi.h"

#include <algorithm>
#include <cmath>

int PickListTextIndex(const TStrings* list, const AnsiString& text);

// ---- Opening ---------------------------------------------------------------------------------------------

void TDBGridInplaceEdit::DropDown() {
    // Nothing happens while a list is already shown or when the editor has no active list.
    // activeList_ decides which list is shown, and each branch below prepares one kind. Every list
    // then goes through the same placement and showing steps.
    if (listVisible_ || !activeList_) return;
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    if (!g || !c) return;
    TField* f = c->Field();
    // The list starts as wide as the editor. The pick-list branch may widen it later but never
    // narrows it.
    activeList_->SetWidth(Width());
    if (activeList_ == dataList_) {
        // The lookup list fills itself from the column's lookup dataset (none: nothing opens).
        if (!c->UsedLookupDataSet()) return;
        // CloseUp detaches lookupSource_ again, so the lookup dataset stays bound only while a
        // list is open.
        lookupSource_->SetDataSet(c->UsedLookupDataSet());
        DataListDropDown(dataList_);
        listColumnsMoved_ = false;
    } else if (activeList_ == calendar_) {
        calendar_->SetColor(Color());
        calendar_->Font()->Assign(Font());
        // An empty editor text opens the calendar on today. A field date of exactly zero counts as
        // no date in the fallback below.
        TDateTime d = Date();
        if (!Text().IsEmpty()) {
            try {
                d = StrToDate(Text());
            } catch (const Exception&) {
                // A text that is no date opens on the field's date, else today.
                d = f && f->AsDateTime() != 0 ? f->AsDateTime() : Date();
            }
        }
        calendar_->SetDate(d);
        // The calendar takes the smallest size it needs. Its position is replaced when the list is
        // placed further down.
        const TRect r = calendar_->MinReqRect();
        calendar_->SetBounds(calendar_->Left(), calendar_->Top(), r.Width(), r.Height());
    } else if (activeList_ == calculator_) {
        CalculatorDropDown(calculator_);
        // The caret stays hidden while the calculator is open, and CloseUp shows it again. The
        // selection is dropped so typing goes to the calculator's value, not to selected text.
        HideCaret(Handle());
        SetSelLength(0);
    } else if (activeList_ == pickList_) {
        pickList_->SetColor(Color());
        pickList_->Font()->Assign(Font());
        pickList_->SetItemHeight(pickList_->GetTextHeight());
        TStrings* picks = c->PickList();
        const TStrings* keys = c->KeyListIfAny();
        // With a non-empty key list, each pick entry pairs with the key at the same index.
        const bool keyed = keys && keys->Count() > 0;
        TStrings* items = pickList_->Items();
        items->BeginUpdate();
        items->Clear();
        if (keyed) {
            // Only picks that have a key are shown. For example, 5 picks and 3 keys give 3
            // entries.
            const int n = std::min(keys->Count(), picks->Count());
            for (int i = 0; i < n; ++i) items->AddObject(picks->Strings(i), picks->Objects(i));
        } else {
            items->Assign(picks);
        }
        items->EndUpdate();
        const int ih = pickList_->ItemHeight();
        const int rows = static_cast<int>(c->DropDownRows());
        const int count = items->Count();
        // The list shows all items if there are fewer than DropDownRows, else DropDownRows rows.
        // With an item height of 16 and 8 rows: 3 items give 3*16+4 = 52, and 20 items give 16*8+4
        // = 132.
        pickList_->SetHeight(count < rows ? count * ih + 4 : ih * rows + 4);
        // A null field leaves no entry selected. Otherwise the editor text is searched; for a
        // keyed list this is done in picks, whose first n indices match the copied items. Text
        // that is not found gives -1.
        if (f && f->IsNull()) pickList_->SetItemIndex(-1);
        else pickList_->SetItemIndex(keyed ? picks->IndexOf(Text()) : items->IndexOf(Text()));
        canvas_->Font()->Assign(pickList_->Font());
        int widest = 0;
        // Each item is measured on the editor's canvas in the list's font. The client width grows
        // to the widest text plus 4, and never shrinks below its current width.
        for (int i = 0; i < count; ++i) widest = std::max(widest, canvas_->TextWidth(items->Strings(i)));
        pickList_->SetClientWidth(std::max(pickList_->ClientWidth(), widest) + 4);
    }
    // An open most-recently-used list is closed without taking its entry, so the two drop-downs
    // never show together.
    if (MRUDroppedDown()) MRUList()->CloseUp(false);
    // Only the position is computed here. The width and height prepared above are kept.
    const TPoint p = AlignDropDownWindow(this, activeList_, c->DropDownBox()->Align());
    activeList_->SetBounds(p.x, p.y, activeList_->Width(), activeList_->Height());
    activeList_->SetVisible(true);
    // SW_SHOWNOACTIVATE shows the list without taking the focus from the editor, so keys still
    // reach ProcessDropDownKey.
    ShowWindow(activeList_->Handle(), SW_SHOWNOACTIVATE);
    if (activeList_ == dataList_) DataListShown(dataList_);
    if (activeList_ == pickList_) {
        if (pickList_->SizeGrip()) pickList_->SizeGrip()->SetVisible(c->DropDownSizing());
        // The flag starts clear on each opening, so CloseUp saves a size only when the user
        // dragged the grip during this opening.
        pickList_->SetResizedBySizeGrip(false);
    }
    listVisible_ = true;
    Invalidate();
    // The editor takes the focus only from its own parent, never from some other focused control.
    if (CanFocus() && !Focused() && Parent() && Parent()->Focused()) SetFocus();
    // The main button stays pressed while the list is open; CloseUp releases it.
    if (!buttons_.empty()) buttons_[0].EditButtonControl->SetAlwaysDown(true);
    droppedDown_ = true;
}

// ---- Closing ------------------------------------------------------------------------------------------------

void TDBGridInplaceEdit::CloseUp(bool accept) {
    // The value stays Null unless the lookup list or pick list provides one. For the pick list,
    // Null means nothing usable was chosen.
    Variant value = Null();
    // Focus inside the list is moved back to the editor before anything else, including when the
    // list turns out not to be shown.
    if (activeList_ && (activeList_->Focused() || activeList_->ContainsControl(FindControl(GetFocus()))) &&
        CanFocus())
        SetFocus();
    if (!listVisible_) return;
    if (!buttons_.empty()) buttons_[0].EditButtonControl->SetAlwaysDown(false);
    // With LockCloseList set, the list stays open, but the main button is already released.
    if (LockCloseList) return;
    // Any control still holding the mouse gets a cancel, so a press dragged into the list ends
    // before the list goes away.
    if (TControl* cap = Mouse->Capture()) cap->Perform(WM_CANCELMODE);
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    TWinControl* list = activeList_;
    if (list == dataList_) {
        value = DataListKeyValue(list);
    } else if (list == pickList_) {
        const int i = pickList_->ItemIndex();
        if (i >= 0 && c) {
            const TStrings* keys = c->KeyListIfAny();
            // A selected row beyond the key list gives Null, which the pick-list branch at the end
            // treats as refused.
            value = keys && keys->Count() > 0 ? (i < keys->Count() ? Variant(keys->Strings(i)) : Null())
                                              : Variant(pickList_->Items()->Strings(i));
        }
        if (pickList_->ResizedBySizeGrip() && c) {
            // The size the user gave the list is the column's from now on (the rows its items
            // fill inside the border).
            c->SetDropDownRows(static_cast<unsigned>(pickList_->RowCount()));
            c->SetDropDownWidth(pickList_->Width());
        }
    }
    // The window is hidden and the control marked invisible before the flags clear, so the
    // drop-down is gone whatever follows, throws included.
    ShowWindow(list->Handle(), SW_HIDE);
    list->SetVisible(false);
    droppedDown_ = false;
    listVisible_ = false;
    if (list == dataList_) DataListCloseUp(list);
    // The lookup source is detached for every kind of list, matching its binding in DropDown.
    lookupSource_->SetDataSet(nullptr);
    Invalidate();
    ShowCaret(Handle());
    // Without a grid or column, the list only closes and nothing is written back.
    if (!g || !c) return;
    if (!accept) {
        // A lookup list or pick list closed without accepting puts the grid's edit text back into
        // the editor. Calendar and calculator leave the editor text as it was.
        if (list == dataList_ || list == pickList_) setCodeText(g->EditText());
        return;
    }
    TField* f = c->Field();
    // A choice the cell cannot take leaves the editor showing the cell's own text, as a list closed
    // without accepting does, not the entry the list stood on as if it had been written.
    const auto refused = [&] { setCodeText(g->EditText()); };
    if (list == dataList_) {
        std::vector<TField*> keys;
        // All the key fields of the lookup field must be modifiable. For example, KeyFields "A;B"
        // yields two fields, and one read-only field refuses the choice.
        if (f && f->DataSet()) f->DataSet()->GetFieldList(keys, f->KeyFields());
        if (!f || keys.empty() || !AllFieldsCanModify(keys)) {
            refused();
            return;
        }
        const AnsiString chosen = DataListSelectedText(list);
        bool mayModify = false;
        try {
            // Asking whether the cell may change already puts the dataset into edit state.
            mayModify = g->CanEditModifyText() && c->CanModify(true);
            if (mayModify) {
                // Edit is called again before writing, and the key and text are written only if
                // the data link really is editing. This marks the link modified first.
                f->DataSet()->Edit();
                if (g->DataLink()->Editing()) {
                    g->DataLink()->Modified();
                    g->SetEditKeyValue(value);
                    g->SetEditTextValue(chosen);
                }
            }
        } catch (const Exception&) {
            // The blank marks the text as one the field did not take.
            setCodeText(f->Text() + " ");
            // The exception still propagates after the editor text has been marked.
            throw;
        }
        if (!mayModify) {
            refused();
            return;
        }
        setCodeText(chosen);
        // After a successful choice the editor shows the chosen text, selected as a whole.
        SelectAll();
    } else if (list == calendar_) {
        if (c->CanModify(true) && g->CanEditModifyText()) {
            TDateTime d = calendar_->Date();
            AnsiString text = DateToStr(d);
            // The calendar chooses the day; a cell that holds a moment keeps its time of day.
            if (f->DataType() != ftDate && !f->IsNull()) {
                const TDateTime time = TimeOf(f->AsDateTime());
                if (time != 0) {
                    // A field holding 10:30 gives a time of 0.4375 days, and 0.4375*86400000 =
                    // 37,800,000 ms are added to the chosen day. The milliseconds are rounded so
                    // the double does not lose one.
                    d = IncMilliSecond(DateOf(d), std::llround(static_cast<double>(time) * MSecsPerDay));
                    text = DateTimeToStr(d);
                }
            }
            // The dataset goes into edit state before the column writes both the text and the date
            // value.
            f->DataSet()->Edit();
            c->UpdateDataValues(text, Variant(d), false);
        }
    } else if (list == calculator_) {
        Variant v;
        if (c->CanModify(true) && g->CanEditModifyText() && CalculatorValue(list, v)) {
            const TVarType t = v.Type();
            // Only the numeric Variant types from varSmallint to varCurrency are written. A value
            // of any other type leaves the editor unchanged.
            if (t >= varSmallint && t <= varCurrency) {
                const AnsiString text = FloatToStr(v.AsDouble());
                // The calculator writes only the editor text and the grid's edit text; the field
                // is not written here.
                setCodeText(text);
                g->SetEditTextValue(text);
                SelectAll();
            }
        }
    } else if (!VarIsNull(value) && g->CanEditModifyText()) {
        const TStrings* keys = c->KeyListIfAny();
        if (keys && keys->Count() > 0 && pickList_ && pickList_->ItemIndex() >= 0) {
            // For a keyed list the value is a key, so the editor shows the entry's text instead of
            // the key.
            setCodeText(pickList_->Items()->Strings(pickList_->ItemIndex()));
        } else {
            setCodeText(VarToStr(value));
        }
        g->SetEditTextValue(Text());
        // The image index is updated from the new text after the grid has taken it.
        UpdateImageIndex();
    } else if (list == pickList_) {
        // A pick list closed on no entry, or on an entry without a key, or in a grid that refuses
        // the text, falls back to the cell's own text.
        refused();
    }
}

// ---- Keys while a list is open ---------------------------------------------------------------------------

void TDBGridInplaceEdit::ProcessDropDownKey(WORD& key, TShiftState shift) {
    if (key == VK_RETURN || key == VK_ESCAPE) {
        // Enter accepts and Escape cancels. Alt with either key is passed on, and the open
        // calculator receives both keys itself. Clearing key swallows it.
        if (listVisible_ && !(shift & ssAlt) && !(calculator_ && activeList_ == calculator_)) {
            CloseUp(key == VK_RETURN);
            key = 0;
        } else if (!listVisible_ && key == VK_RETURN && (shift & (ssShift | ssCtrl | ssAlt)) == ssCtrl) {
            DropDown();
            key = 0;
        }
        return;
    }
    if ((key == VK_UP || key == VK_DOWN) && (shift & ssAlt)) {
        // Alt+Up and Alt+Down toggle the list, and closing it this way accepts the selection.
        if (listVisible_) CloseUp(true);
        else DropDown();
        key = 0;
    }
}

// ---- Pointer ---------------------------------------------------------------------------------------------------

void TDBGridInplaceEdit::ListMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbLeft || !pickList_) return;
    // The release point is in list coordinates. A release inside the client area accepts, and one
    // outside cancels.
    CloseUp(PtInRect(pickList_->ClientRect(), TPoint(x, y)));
}

void TDBGridInplaceEdit::ListMouseCloseUp(TObject*, bool accept) { CloseUp(accept); }

bool TDBGridInplaceEdit::TraceMouseMoveForPopupListbox(TObject* sender, TShiftState, int x, int y) {
    auto* b = dynamic_cast<TControl*>(sender);
    // This acts only while a list is shown and the sender is the control holding mouse capture.
    // Any other move returns false and is left to the sender.
    if (!listVisible_ || !activeList_ || !b || Mouse->Capture() != b) return false;
    // The point is taken from the button's coordinates to the screen and then into the list's
    // client coordinates.
    const TPoint lp = activeList_->ScreenToClient(b->ClientToScreen(TPoint(x, y)));
    // Over the data list only its rows choose (its titles and scroll bar do not).
    const TRect area = activeList_ == dataList_ ? DataListDataRect(dataList_) : activeList_->ClientRect();
    if (!PtInRect(area, lp)) return false;
    // A press on the button dragged into the list starts choosing there.
    b->Perform(WM_CANCELMODE);
    activeList_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(lp.x, lp.y));
    // True tells the caller the press now belongs to the list.
    return true;
}

// ---- MRU list ---------------------------------------------------------------------------------------------------

TMRUListboxGx* TDBGridInplaceEdit::CreateMRUListControl() {
    // The MRU list is owned by the editor and starts hidden. Sorted shows its entries
    // alphabetically.
    auto* l = new TMRUListboxGx(this);
    l->SetVisible(false);
    l->SetCtl3D(false);
    l->SetParentCtl3D(false);
    l->SetSorted(true);
    // A left release over the list ends it through MRUListControlMouseUp.
    l->OnMouseUp = TMouseEvent(this, &TDBGridInplaceEdit::MRUListControlMouseUp);
    return l;
}

TMRUListboxGx* TDBGridInplaceEdit::GetMRUListControl() {
    // The control is made on first use, then parented to the editor with its window hidden at
    // once.
    if (!mruListControl_) {
        mruListControl_ = CreateMRUListControl();
        mruListControl_->SetParent(this);
        ShowWindow(mruListControl_->Handle(), SW_HIDE);
    }
    return mruListControl_;
}

void TDBGridInplaceEdit::MRUListDropDown(TObject*) {
    TMRUListGx* mru = MRUList();
    if (!mru) return;
    TMRUListboxGx* list = GetMRUListControl();
    // The list is refilled with the entries FilterMRUItem accepts for the current text. A false
    // result closes the MRU list without taking an entry.
    if (!mru->FilterItemsTo(list->Items(), EditText())) mru->CloseUp(false);
    const int count = list->Items()->Count();
    // The list shows the match count, capped by the configured rows. For example, 12 matches with
    // 8 rows give 8, and 3 matches give 3.
    const int rows = count < mru->Rows() ? count : mru->Rows();
    const TRect fr = formatRect();
    const TPoint tl = ClientToScreen(TPoint(fr.Left, 0));
    // The list is aligned under a rectangle in screen coordinates. It starts at the left of the
    // text area, is as wide as that area and as tall as the editor.
    const TRect master(tl.x, tl.y, tl.x + fr.Width(), tl.y + Height());
    // While the list is already open, typing only refits it. The list closes when nothing matches,
    // otherwise its row count and place are updated.
    if (mru->IsDroppedDown) {
        if (count == 0) {
            mru->CloseUp(false);
            return;
        }
        // The grip-resize flag is read before the rows change and put back afterwards, so a
        // refresh keeps a drag the user made.
        const bool resized = list->ResizedBySizeGrip();
        list->SetRowCount(rows);
        const TPoint p = AlignDropDownWindowRect(master, list, daLeft);
        list->SetBounds(p.x, p.y, list->Width(), list->Height());
        ShowWindow(list->Handle(), SW_SHOWNOACTIVATE);
        list->SetResizedBySizeGrip(resized);
        return;
    }
    // A closed list with no matches does not open.
    if (count == 0) return;
    list->SetColor(Color());
    list->Font()->Assign(Font());
    list->SetItemHeight(list->GetTextHeight());
    // Nothing is preselected, so closing without choosing writes no entry (see MRUListCloseUp).
    list->SetItemIndex(-1);
    list->SetRowCount(std::min(rows, count));
    // The saved width is used only if it is wider than the text area. For an area of 150: a saved
    // width of 120 gives 150, and 200 gives 200.
    list->SetWidth(mru->DropDownWidth > 0 && mru->DropDownWidth > fr.Width() ? mru->DropDownWidth : fr.Width());
    const TPoint p = AlignDropDownWindowRect(master, list, daLeft);
    list->SetBounds(p.x, p.y, list->Width(), list->Height());
    list->SetVisible(true);
    ShowWindow(list->Handle(), SW_SHOWNOACTIVATE);
    if (list->SizeGrip()) list->SizeGrip()->SetVisible(true);
    list->UpdateScrollBar();
    // IsDroppedDown is set only after the list is shown, and MRUListCloseUp does nothing while it
    // is false.
    mru->IsDroppedDown = true;
    list->SetResizedBySizeGrip(false);
    if (list->SizeGrip())
        list->SizeGrip()->OnParentResized = TNotifyEvent(this, &TDBGridInplaceEdit::MRUListControlResized);
}

void TDBGridInplaceEdit::MRUListCloseUp(TObject*, bool accept) {
    TMRUListGx* mru = MRUList();
    if (!mru || !mru->IsDroppedDown || !mruListControl_) return;
    if (TControl* cap = Mouse->Capture()) cap->Perform(WM_CANCELMODE);
    // Focus is read before hiding, because hiding the list takes the focus away. The editor takes
    // it back only if the list had it.
    const bool hadFocus = mruListControl_->Focused();
    ShowWindow(mruListControl_->Handle(), SW_HIDE);
    mruListControl_->SetVisible(false);
    if (hadFocus && CanFocus()) SetFocus();
    mru->IsDroppedDown = false;
    TCustomDBGridGx* g = DBGrid();
    // Nothing is written when the close is not accepted, the editor is read-only, there is no
    // grid, or the data link cannot go into edit.
    if (!accept || ReadOnly() || !g || !g->DataLink()->Edit()) return;
    const int i = mruListControl_->ItemIndex();
    // With no entry chosen, nothing is written, but a focused editor still selects its text.
    if (i >= 0) {
        setCodeText(mruListControl_->Items()->Strings(i));
        g->SetEditTextValue(Text());
    }
    if (Focused()) SelectAll();
}

void TDBGridInplaceEdit::MRUListControlMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbLeft || !mruListControl_ || !MRUList()) return;
    MRUList()->CloseUp(PtInRect(mruListControl_->ClientRect(), TPoint(x, y)));
}

void TDBGridInplaceEdit::MRUListControlResized(TObject*) {
    TMRUListGx* mru = MRUList();
    if (!mru || !mru->IsDroppedDown || !mruListControl_) return;
    // The dragged size becomes the MRU list's rows and width for later openings.
    mru->SetRows(mruListControl_->RowCount());
    mru->DropDownWidth = mruListControl_->Width();
}

void TDBGridInplaceEdit::FilterMRUItem(const AnsiString& text, bool& accept) {
    TMRUListGx* mru = MRUList();
    const AnsiString own = Text();
    const int n = CharCount(own);
    const bool cs = mru && mru->CaseSensitive();
    // An entry matches when it starts with the editor's whole text, counted in characters. With
    // "ab": "Abc" matches unless case-sensitive, and "a" never does. Without an MRU list, matching
    // ignores case.
    accept = CharCount(text) >= n && (cs ? AnsiStrLComp(text, own, n) == 0 : AnsiStrLIComp(text, own, n) == 0);
    // The handler gets the preliminary result and may change it.
    if (mru && mru->OnFilterMRUItem) mru->OnFilterMRUItem(Column(), accept);
}
