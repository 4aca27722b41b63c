// The data-aware edit control off screen: its own value without a dataset, writing back with and
// without OnUpdateData, Escape, the field's length and texts, a field name without a source,
// leaving with an incomplete mask or a value the field refuses, keys (a character the field refuses
// after OnKeyPress had it), and the in-place mode.
#include "gridlib/editors/DBCtrlsGx.h"
#include "gridlib/editors/DBCtrlsGxDateTime.h"

#include "gui/WinApi.h"
#include "testlib/DataTestSupport.h"
#include "testlib/gui/GuiHarness.h"

#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

struct EditFixture : ::testing::Test {
    datatest::RussianLocale locale;
    TForm* form = nullptr;
    TDBEditGx* edit = nullptr;
    TEdit* other = nullptr;
    TClientDataSet ds{nullptr};
    TDataSource src{nullptr};

    void SetUp() override {
        guitest::EnsureApp();
        ds.FieldDefs()->Add("ID", ftInteger, 0, true);
        ds.FieldDefs()->Add("Name", ftString, 20);
        ds.FieldDefs()->Add("Short", ftString, 10);
        ds.FieldDefs()->Add("Amount", ftFloat);
        ds.CreateDataSet();
        ds.AppendRecord({Variant(1), Variant("one"), Variant("s"), Variant(1.5)});
        ds.MergeChangeLog();
        ds.First();
        src.SetDataSet(&ds);
        form = new TForm(nullptr);
        form->SetClientSize(300, 120);
        edit = new TDBEditGx(form);
        edit->SetParent(form);
        edit->SetBounds(10, 10, 150, 21);
        other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(10, 60, 100, 21);
        guitest::ShowForm(form);
    }
    void TearDown() override {
        form->Free();
        guitest::FlushDeletes();
    }
    void bind(const char* field) {
        edit->SetDataSource(&src);
        edit->SetDataField(field);
    }
    void focusEdit() {
        edit->SetFocus();
        guitest::Pump();
        ASSERT_TRUE(edit->Focused());
    }
    void leave() {
        other->SetFocus();
        guitest::Pump();
    }
};

TEST_F(EditFixture, ADataIndependentEditorKeepsItsOwnValue) {
    EXPECT_TRUE(edit->DataIndepended());
    EXPECT_FALSE(edit->IsTextStored());
    focusEdit();
    guitest::Type("abc", edit);
    EXPECT_EQ(edit->Text(), "abc");
    leave();
    EXPECT_EQ(edit->FieldDataLink()->LocalValue, Variant("abc"));
    EXPECT_FALSE(edit->FieldDataLink()->Editing());
    EXPECT_TRUE(edit->IsTextStored());
    edit->SetValue(Variant(42));
    EXPECT_EQ(edit->Text(), "42");
    EXPECT_EQ(edit->FieldDataLink()->LocalValue, Variant("42"));
    edit->Clear();
    EXPECT_EQ(edit->Text(), "");
    EXPECT_FALSE(edit->IsTextStored());
}

TEST_F(EditFixture, OnUpdateDataThatHandlesLeavesTheFieldButClearsModifiedAndFeedsTheMRUList) {
    bind("Name");
    edit->MRUList()->SetActive(true);
    int calls = 0;
    edit->OnUpdateData = [&](TObject*, bool& handled) {
        ++calls;
        handled = true;
    };
    focusEdit();
    edit->SelectAll();
    guitest::Type("zz", edit);
    leave();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "one");
    EXPECT_FALSE(edit->Modified());
    ASSERT_EQ(edit->MRUList()->Items()->Count(), 1);
    EXPECT_EQ(edit->MRUList()->Items()->Get(0), "zz");

    // Without a handler the text reaches the field.
    edit->OnUpdateData = TUpdateDataEventGx();
    focusEdit();
    edit->SelectAll();
    guitest::Type("two", edit);
    leave();
    EXPECT_EQ(ds.FieldByName("Name")->AsString(), "two");
}

TEST_F(EditFixture, EscapeRestoresTheFieldAndStaysWithTheEditor) {
    bind("Name");
    auto* cancel = new TButton(form);
    cancel->SetParent(form);
    cancel->SetBounds(200, 60, 60, 25);
    cancel->SetCancel(true);
    int cancelled = 0;
    cancel->OnClick = [&](TObject*) { ++cancelled; };
    focusEdit();
    edit->SelectAll();
    guitest::Type("xyz", edit);
    ASSERT_TRUE(edit->Modified());
    guitest::Key(VK_ESCAPE);
    EXPECT_EQ(edit->Text(), "one");
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(edit->SelLength(), 3);
}

TEST_F(EditFixture, MaxLengthComesFromTheStringFieldAndGoesWithIt) {
    bind("Name");
    EXPECT_EQ(edit->MaxLength(), 20);
    edit->SetDataField("Short");
    EXPECT_EQ(edit->MaxLength(), 10);
    edit->SetDataField("Amount");
    EXPECT_EQ(edit->MaxLength(), 0);
}

// A length taken from a string field follows the field also when another data source, or another
// dataset behind the same source, brings a field of that name: a wider one takes typing up to its
// whole length, one that is no string limits nothing. A length given to the editor stays.
TEST_F(EditFixture, MaxLengthFollowsTheFieldOfAnotherSourceOrDataset) {
    TClientDataSet wide(nullptr), number(nullptr);
    wide.FieldDefs()->Add("Name", ftString, 40);
    wide.CreateDataSet();
    wide.AppendRecord({Variant("a")});
    number.FieldDefs()->Add("Name", ftInteger);
    number.CreateDataSet();
    number.AppendRecord({Variant(7)});
    TDataSource wideSrc(nullptr), numberSrc(nullptr);
    wideSrc.SetDataSet(&wide);
    numberSrc.SetDataSet(&number);
    bind("Name");
    ASSERT_EQ(edit->MaxLength(), 20);
    edit->SetDataSource(&wideSrc);
    focusEdit();
    edit->SelectAll();
    guitest::Type(AnsiString(std::string(30, 'x')));
    leave();
    EXPECT_EQ(wide.FieldByName("Name")->AsString(), AnsiString(std::string(30, 'x')));

    edit->SetDataSource(&numberSrc);
    EXPECT_EQ(edit->MaxLength(), 0);
    edit->SetDataSource(&src);
    EXPECT_EQ(edit->MaxLength(), 20);
    // Another dataset behind the same source: no limit below the new field's length.
    src.SetDataSet(&wide);
    EXPECT_TRUE(edit->MaxLength() == 0 || edit->MaxLength() == 40) << edit->MaxLength();
    src.SetDataSet(&ds);

    edit->SetDataSource(nullptr);
    edit->SetMaxLength(8);
    bind("Name");
    edit->SetDataSource(&wideSrc);
    EXPECT_EQ(edit->MaxLength(), 8);
    edit->SetDataSource(nullptr);
}

TEST_F(EditFixture, FocusedShowsTheEditTextUnfocusedTheDisplayText) {
    static_cast<TFloatField*>(ds.FieldByName("Amount"))->SetDisplayFormat("0.000");
    static_cast<TFloatField*>(ds.FieldByName("Amount"))->SetEditFormat("0.##");
    bind("Amount");
    leave();
    EXPECT_EQ(edit->Text(), "1,500");
    focusEdit();
    EXPECT_EQ(edit->Text(), "1,5");
    leave();
    EXPECT_EQ(edit->Text(), "1,500");
}

TEST_F(EditFixture, AFieldNameWithoutASourceEditsNothing) {
    edit->SetDataField("Name");
    EXPECT_FALSE(edit->DataIndepended());
    edit->SetText("x");
    edit->SetValue(Variant(5));
    edit->Clear();
    edit->Undo();
    EXPECT_EQ(edit->Text(), "");
    // The same with a closed dataset.
    bind("Name");
    ds.Close();
    edit->SetText("x");
    EXPECT_EQ(edit->Text(), "");
}

TEST_F(EditFixture, LeavingWithAnIncompleteMaskOrARefusedValueKeepsTheFocus) {
    guitest::MessageBoxRecorder boxes;
    edit->SetEditMask("00-00;1;_");
    focusEdit();
    edit->SetSelStart(0);
    guitest::Type("12", edit);
    leave();
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(boxes.Count(), 1);
    guitest::Type("34", edit);
    leave();
    EXPECT_TRUE(other->Focused());
    EXPECT_EQ(edit->FieldDataLink()->LocalValue, Variant("12-34"));

    // A value the integer field refuses.
    boxes.Clear();
    edit->SetEditMask("");
    bind("ID");
    focusEdit();
    edit->SelectAll();
    guitest::Type("x99999999999", edit);  // a letter is refused at once, the number when written
    EXPECT_EQ(edit->Text(), "99999999999");
    leave();
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(edit->SelLength(), CharCount(edit->Text()));
}

// A text longer than its string field ("Short" keeps 10 characters) is refused with the field
// named, whichever way it reaches the field, and the field keeps its value; one that fits (also in
// two-byte letters) is written whole.
TEST_F(EditFixture, ATextLongerThanItsStringFieldIsRefusedAndTheFieldKept) {
    auto* combo = new TDBComboBoxGx(form);
    combo->SetParent(form);
    combo->SetBounds(170, 10, 100, 21);
    combo->Items()->SetCommaText("abcdefghijk,Щебень_угл");
    combo->SetDataSource(&src);
    combo->SetDataField("Short");
    bind("Short");
    const char* const refused = "Текст не умещается в поле 'Short': в нём 11 симв., а поле вмещает не более 10";
    const struct {
        const char* name;
        std::function<void()> write;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"the edit's text given by code", [&] { edit->SetText("abcdefghijk"); }, nullptr},
        {"the edit's value given by code", [&] { edit->SetValue(Variant(1234567.125)); }, nullptr},
        {"a combo box item chosen", [&] { combo->SetItemIndex(0); }, nullptr},
        {"a text that fits", [&] { edit->SetText("abcdefghij"); }, "abcdefghij"},
        {"a combo box item that fits in two-byte letters", [&] { combo->SetItemIndex(1); }, "Щебень_угл"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.write();
            EXPECT_NE(c.stored, nullptr) << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(c.stored, nullptr) << e.Message();
            EXPECT_EQ(e.Message(), refused);
        }
        EXPECT_EQ(ds.FieldByName("Short")->AsString(), c.stored ? c.stored : "s");
        EXPECT_EQ(edit->Text(), c.stored ? c.stored : "s");
        ds.Cancel();
    }

    // Leaving with a completed item too long for the field keeps the operator in the combo box,
    // told why, and the field as it was.
    guitest::MessageBoxRecorder boxes;
    combo->SetFocus();
    guitest::Pump();
    combo->SelectAll();
    guitest::Type("ab", combo);
    ASSERT_EQ(combo->Text(), "abcdefghijk");
    leave();
    EXPECT_TRUE(combo->Focused());
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, AnsiString(refused) + ".");
    EXPECT_EQ(ds.FieldByName("Short")->AsString(), "s");
    guitest::Key(VK_ESCAPE);
    EXPECT_EQ(combo->Text(), "s");
    ds.Cancel();
}

TEST_F(EditFixture, OnKeyPressChangesACharacterBeforeTheFieldJudgesIt) {
    bind("ID");
    edit->OnKeyPress = [](TObject*, WideChar& key) {
        if (key == 'x') key = '5';
    };
    focusEdit();
    struct Case {
        const char* typed;
        const char* text;
        int beeps;
    } cases[] = {{"x", "5", 0}, {"a", "1", 1}, {"7", "7", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->SetText("1");
        edit->SelectAll();
        ResetBeepCount();
        guitest::Type(c.typed, edit);
        EXPECT_EQ(edit->Text(), c.text);
        EXPECT_EQ(BeepCount(), c.beeps);
    }
}

// A masked editor puts its field in edit when a key is about to change its text, and only then: a
// key OnKeyPress or OnKeyDown takes leaves the dataset browsing; a typed character or a Backspace
// still puts it in edit and changes the text; a read-only field, dataset or editor refuses the key
// and leaves the dataset browsing.
TEST_F(EditFixture, AMaskedEditorPutsTheFieldInEditOnlyWhenAKeyChangesItsText) {
    bind("Name");
    edit->SetEditMask("LLL;0;_");
    focusEdit();
    enum ReadOnly { none, field, dataset, editor };
    const struct {
        const char* name;
        WORD key;  // VK_BACK at the end, or the letter typed at the start
        bool taken;  // OnKeyDown (Backspace) or OnKeyPress (a letter) clears the key
        ReadOnly readOnly;
        const char* text;
        TDataSetState state;
    } cases[] = {
        {"a letter", 'x', false, none, "xne", dsEdit},
        {"a letter OnKeyPress takes", 'x', true, none, "one", dsBrowse},
        {"Backspace", VK_BACK, false, none, "on_", dsEdit},
        {"Backspace OnKeyDown takes", VK_BACK, true, none, "one", dsBrowse},
        {"a letter, the field read-only", 'x', false, field, "one", dsBrowse},
        {"a letter, the dataset read-only", 'x', false, dataset, "one", dsBrowse},
        {"a letter, the editor read-only", 'x', false, editor, "one", dsBrowse},
        {"Backspace, the field read-only", VK_BACK, false, field, "one", dsBrowse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ds.FieldByName("Name")->SetReadOnly(c.readOnly == field);
        ds.SetReadOnly(c.readOnly == dataset);
        edit->SetReadOnly(c.readOnly == editor);
        edit->OnKeyPress = [&](TObject*, WideChar& key) {
            if (c.taken) key = 0;
        };
        edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
            if (c.taken && key == VK_BACK) key = 0;
        };
        ASSERT_EQ(ds.State(), dsBrowse);
        ASSERT_EQ(edit->EditText(), "one");
        if (c.key == VK_BACK) {
            edit->SetSelStart(3);
            guitest::Key(VK_BACK, 0, edit);
        } else {
            edit->SetSelStart(0);
            guitest::Type(AnsiString(std::string(1, static_cast<char>(c.key))), edit);
        }
        EXPECT_EQ(edit->EditText(), c.text);
        EXPECT_EQ(ds.State(), c.state);
        ds.Cancel();
    }
}

TEST_F(EditFixture, CtrlASelectsAllOnlyWithCtrlAlone) {
    edit->SetText("hello");
    focusEdit();
    edit->SetSelStart(2);
    guitest::Key('A', ssCtrl | ssShift);
    EXPECT_EQ(edit->SelLength(), 0);
    guitest::Key('A', ssCtrl);
    EXPECT_EQ(edit->SelLength(), 5);
}

TEST_F(EditFixture, ReturnAndTabReachTheTextOnlyWhenWanted) {
    focusEdit();
    edit->Perform(WM_CHAR, '\r', 0);
    edit->Perform(WM_CHAR, '\t', 0);
    edit->Perform(WM_CHAR, '\n', 0);
    guitest::Pump();
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(edit->Perform(WM_GETDLGCODE) & (DLGC_WANTTAB | DLGC_WANTALLKEYS), 0);
    edit->SetWantTabs(true);
    edit->SetWantReturns(true);
    EXPECT_EQ(edit->Perform(WM_GETDLGCODE) & (DLGC_WANTTAB | DLGC_WANTALLKEYS), DLGC_WANTTAB | DLGC_WANTALLKEYS);
}

TEST_F(EditFixture, WordWrapBreaksLinesAtReturnOnlyWhenReturnsAreWanted) {
    edit->SetAutoSize(false);
    edit->SetHeight(60);
    edit->EditButton()->SetVisible(true);
    edit->SetWordWrap(true);
    EXPECT_TRUE(edit->MultiLine());
    // The buttons stay on the edit.
    EXPECT_EQ(edit->EditButtonControls()[0].EditButtonControl->Parent(), edit);
    EXPECT_TRUE(edit->EditButtonControls()[0].EditButtonControl->Widget()->isVisible());
    focusEdit();
    guitest::Type("ab", edit);
    guitest::Key(VK_RETURN);
    guitest::Type("c", edit);
    EXPECT_EQ(edit->Text(), "abc");
    edit->SetWantReturns(true);
    guitest::Key(VK_RETURN);
    guitest::Type("d", edit);
    EXPECT_EQ(edit->Text(), "abc\r\nd");
    leave();
    EXPECT_EQ(edit->FieldDataLink()->LocalValue, Variant("abc\r\nd"));
    edit->SetWordWrap(false);
    EXPECT_FALSE(edit->MultiLine());
}

// Showing the field's value again is no edit. An editor whose lists, mask or kind the program changes
// while it has the focus (its list filled only as it drops down) shows the field's value again; left
// without a key typed, it writes nothing: the dataset stays browsing and the operator moves on
// without an error box.
TEST_F(EditFixture, AValueShownAgainWhileFocusedLeavesNothingToWrite) {
    TClientDataSet days(nullptr);
    days.FieldDefs()->Add("Name", ftString, 20);
    days.FieldDefs()->Add("Day", ftDate);
    days.CreateDataSet();
    days.AppendRecord({Variant("one"), VarFromDateTime(EncodeDate(2026, 3, 15))});
    days.MergeChangeLog();
    TDataSource daysSrc(nullptr);
    daysSrc.SetDataSet(&days);
    auto lists = [](TCustomDBEditGx* e) -> TDBComboBoxGx& { return *static_cast<TDBComboBoxGx*>(e); };
    struct Case {
        const char* what;
        const char* field;
        std::function<TCustomDBEditGx*(TForm*)> make;
        std::function<void(TCustomDBEditGx*)> refresh;
    } cases[] = {
        {"a key list's texts renamed", "Name",
         [](TForm* f) {
             auto* c = new TDBComboBoxGx(f);
             c->Items()->SetCommaText("One,Two");
             c->KeyItems()->SetCommaText("one,two");
             return c;
         },
         [&](TCustomDBEditGx* e) { lists(e).Items()->Put(0, "Uno"); }},
        {"both lists filled as the list drops down and closed unchosen", "Name",
         [&](TForm* f) {
             auto* c = new TDBComboBoxGx(f);
             c->OnDropDown = [c](TObject*) {
                 c->Items()->SetCommaText("One,Two");
                 c->KeyItems()->SetCommaText("one,two");
             };
             return c;
         },
         [&](TCustomDBEditGx* e) {
             lists(e).DropDown();
             guitest::Pump();
             lists(e).CloseUp(false);
         }},
        {"an edit mask given", "Name", [](TForm* f) { return new TDBEditGx(f); },
         [](TCustomDBEditGx* e) { static_cast<TDBEditGx*>(e)->SetEditMask("cccccccccc;1;_"); }},
        {"a date editor made one of date and time", "Day", [](TForm* f) { return new TDBDateTimeEditGx(f); },
         [](TCustomDBEditGx* e) { static_cast<TDBDateTimeEditGx*>(e)->SetKind(dtkDateTimeGx); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guitest::MessageBoxRecorder boxes;
        TForm* f = new TForm(nullptr);
        f->SetClientSize(300, 120);
        TCustomDBEditGx* e = c.make(f);
        e->SetParent(f);
        e->SetBounds(10, 10, 150, 21);
        auto* away = new TEdit(f);
        away->SetParent(f);
        away->SetBounds(10, 60, 100, 21);
        e->SetDataSource(&daysSrc);
        e->SetDataField(c.field);
        guitest::ShowForm(f);
        e->SetFocus();
        guitest::Pump();
        ASSERT_TRUE(e->Focused());
        c.refresh(e);
        guitest::Pump();
        away->SetFocus();
        guitest::Pump();
        EXPECT_EQ(boxes.Count(), 0) << (boxes.Count() ? boxes.Last().Text.str() : "");
        EXPECT_TRUE(away->Focused());
        EXPECT_EQ(days.State(), dsBrowse);
        EXPECT_EQ(days.FieldByName("Name")->AsString(), "one");
        days.Cancel();
        e->SetDataSource(nullptr);
        f->Free();
        guitest::FlushDeletes();
    }
}

// ---- In-place mode ----------------------------------------------------------------------------------

class FakeHolder : public TPanel, public IInplaceEditHolderGx {
public:
    explicit FakeHolder(TComponent* owner) : TPanel(owner) {}
    bool canModify = true;
    std::vector<UINT> seen;
    WORD swallowKey = 0;
    bool InplaceEditCanModify(TControl*) override { return canModify; }
    void GetMouseDownInfo(TPoint& pos, DWORD& time) override {
        pos = TPoint(-100, -100);
        time = 0;
    }
    void InplaceEditWndProc(TControl*, TMessage& m) override {
        if (m.Msg == WM_KEYDOWN || m.Msg == CM_CANCELMODE) seen.push_back(m.Msg);
    }
    void InplaceEditKeyDown(TControl*, WORD& key, TShiftState) override {
        if (key == swallowKey) key = 0;
    }
    void InplaceEditKeyPress(TControl*, WideChar&) override {}
    void InplaceEditKeyUp(TControl*, WORD&, TShiftState) override {}
};

TEST_F(EditFixture, InPlaceModeNeedsAHolderAndHidesTheWindowOnly) {
    auto* plain = new TPanel(form);
    try {
        edit->SetInplaceEditHolder(plain);
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Владелец редактора в ячейке должен поддерживать интерфейс IInplaceEditHolderGx");
    }
    EXPECT_FALSE(edit->InplaceMode());

    auto* holder = new FakeHolder(form);
    holder->SetParent(form);
    holder->SetBounds(170, 10, 120, 40);
    IInplaceEditGx* intf = edit;
    intf->SetInplaceEditHolder(holder);
    EXPECT_TRUE(edit->InplaceMode());
    intf->SetColor(clYellow);
    EXPECT_EQ(edit->Color(), clYellow);

    edit->SetVisible(false);
    EXPECT_TRUE(edit->Visible());
    EXPECT_FALSE(edit->GetVisible());
    edit->Move(TRect(20, 20, 120, 41));
    EXPECT_TRUE(edit->GetVisible());
    EXPECT_EQ(edit->BoundsRect(), TRect(20, 20, 120, 41));
    EXPECT_NE(std::find(holder->seen.begin(), holder->seen.end(), CM_CANCELMODE), holder->seen.end());
    edit->Move(TRect());
    EXPECT_FALSE(edit->GetVisible());
    EXPECT_TRUE(edit->Visible());

    // The holder sees the keys first and may take them; it decides whether the text may change.
    edit->Move(TRect(20, 20, 120, 41));
    holder->swallowKey = VK_DELETE;
    edit->SetText("abc");
    edit->Perform(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_FALSE(edit->FieldDataLink()->Editing());
    holder->canModify = false;
    edit->FieldDataLink()->Edit();
    EXPECT_TRUE(edit->FieldDataLink()->Editing());
    // Editing, but the holder refuses changes: the native edit stays read-only.
    EXPECT_TRUE(static_cast<TCustomEdit*>(edit)->ReadOnly());
    holder->canModify = true;
    edit->SetReadOnly(true);
    edit->SetReadOnly(false);
    EXPECT_FALSE(static_cast<TCustomEdit*>(edit)->ReadOnly());
    intf->SetInplaceEditHolder(nullptr);
    EXPECT_FALSE(edit->InplaceMode());
}

}  // namespace
