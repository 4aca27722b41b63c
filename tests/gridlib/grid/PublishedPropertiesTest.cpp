// Published properties of the grid, its columns, the editors, the check box, the calculator, the
// edit image and the grid printer as the property storage reaches them: each one written by its path
// from one form and read back into another, whether a form stream keeps it, and the paths a class
// does not publish; an edit mask that a form keeps only when the editor was given one; the printer
// and the calculator's buttons read back from a form stream; sizes a damaged stream holds.
#include "GridTestSupport.h"

#include "gridlib/editors/CalculatorGx.h"
#include "gridlib/editors/DBCtrlsGx.h"
#include "gridlib/editors/DBCtrlsGxDateTime.h"
#include "gridlib/editors/DBCtrlsGxNumber.h"
#include "gridlib/editors/PropFilerGx.h"
#include "gridlib/print/PrnDbggx.h"
#include "gui/ActnList.h"
#include "gui/ImgList.h"
#include "gui/Menus.h"
#include "gui/StdCtrls.h"
#include "rtl/Filers.h"
#include "testlib/DamagedSizes.h"
#include "testlib/PublishedProperties.h"

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// A form with a grid and an external scroll bar, the four editors, a data source and an image list.
struct StoredForm {
    // Each component below is made with the form as its owner, and the destructor frees only the
    // form.
    TForm* form;
    TDBGridGx* grid;
    // The target of the grid's HorzScrollBar.ExtScrollBar case, which is read back by its name.
    TScrollBar* bar;
    // It has no parent because it is not a control. The editors' DataSource cases point at it and
    // compare it by name through nameOf.
    TDataSource* source;
    // The image list that Edit1.Images and, in WholeForm, the edit image's Images point at.
    TImageList* images;
    // The four editors. The later path tests reach all of them through TCustomDBEditGx.
    TDBEditGx* edit;
    TDBComboBoxGx* combo;
    TDBDateTimeEditGx* date;
    TDBNumberEditGx* number;

    // Both forms of a test build the same components under the same names, so a path such as
    // "Grid1.<P>.Color" names one control in FormA and its counterpart in FormB; only the form's
    // own name differs.
    explicit StoredForm(const char* name) {
        // The application must exist before any form or control is made.
        guitest::EnsureApp();
        form = NewForm<TForm>(nullptr);
        form->SetName(name);
        // Controls go through place so that each gets its name and this form as parent; the data
        // source and image list below are no controls and are only named.
        grid = place(new TDBGridGx(form), "Grid1");
        bar = place(new TScrollBar(form), "Bar1");
        source = new TDataSource(form);
        source->SetName("Source1");
        images = new TImageList(form);
        images->SetName("Images1");
        edit = place(new TDBEditGx(form), "Edit1");
        combo = place(new TDBComboBoxGx(form), "Combo1");
        date = place(new TDBDateTimeEditGx(form), "Date1");
        number = place(new TDBNumberEditGx(form), "Number1");
    }
    // Freeing the form releases everything it owns, so no member is freed on its own.
    ~StoredForm() { form->Free(); }
    template <class C>
    C* place(C* control, const char* name) {
        control->SetName(name);
        control->SetParent(form);
        return control;
    }
};

// An unset reference reads as "(none)", which no component is named, so a reference case's default
// always differs from a set one.
AnsiString nameOf(TComponent* c) { return c ? c->Name() : AnsiString("(none)"); }
// These text overloads turn each kind of value into one AnsiString, so every case compares its get
// results with the same EXPECT_EQ.
AnsiString text(bool b) { return b ? "True" : "False"; }
AnsiString text(int i) { return IntToStr(i); }


// Each path is written from one form through the property storage and read into a second form,
// which still holds its defaults.
TEST(PublishedProperties, EachReachedByItsPathThroughThePropertyStorage) {
    using F = StoredForm;
    // One published value: its storage path, how to change it on a form, and how to read it back
    // as text.
    struct Case {
        const char* path;
        std::function<void(F&)> set;
        std::function<AnsiString(F&)> get;
    } cases[] = {
        {"Grid1.<P>.Color", [](F& f) { f.grid->SetColor(clYellow); }, [](F& f) { return text(f.grid->Color()); }},
        {"Grid1.<P>.FixedColor", [](F& f) { f.grid->SetFixedColor(clGray); },
         [](F& f) { return text(f.grid->FixedColor()); }},
        {"Grid1.<P>.DefaultDrawing", [](F& f) { f.grid->SetDefaultDrawing(false); },
         [](F& f) { return text(f.grid->DefaultDrawing()); }},
        {"Grid1.<P>.BorderStyle", [](F& f) { f.grid->SetBorderStyle(bsNone); },
         [](F& f) { return text(static_cast<int>(f.grid->BorderStyle())); }},
        {"Grid1.<P>.HorzScrollBar.ExtScrollBar", [](F& f) { f.grid->HorzScrollBar()->SetExtScrollBar(f.bar); },
         [](F& f) { return nameOf(f.grid->HorzScrollBar()->ExtScrollBar()); }},
        {"Grid1.<P>.HorzScrollBar.Tracking", [](F& f) { f.grid->HorzScrollBar()->SetTracking(true); },
         [](F& f) { return text(f.grid->HorzScrollBar()->Tracking()); }},
        {"Grid1.<P>.HorzScrollBar.Visible", [](F& f) { f.grid->HorzScrollBar()->SetVisible(false); },
         [](F& f) { return text(f.grid->HorzScrollBar()->Visible()); }},
        {"Grid1.<P>.VertScrollBar.VisibleMode", [](F& f) { f.grid->VertScrollBar()->SetVisibleMode(sbAlwaysShowGx); },
         [](F& f) { return text(static_cast<int>(f.grid->VertScrollBar()->VisibleMode())); }},
        {"Grid1.<P>.VertScrollBar.Tracking", [](F& f) { f.grid->VertScrollBar()->SetTracking(true); },
         [](F& f) { return text(f.grid->VertScrollBar()->Tracking()); }},
        {"Grid1.<P>.SumList.VirtualRecords", [](F& f) { f.grid->SumList()->SetVirtualRecords(true); },
         [](F& f) { return text(f.grid->SumList()->VirtualRecords()); }},
        {"Combo1.<P>.DataSource", [](F& f) { f.combo->SetDataSource(f.source); },
         [](F& f) { return nameOf(f.combo->GetDataSource()); }},
        {"Combo1.<P>.DataField", [](F& f) { f.combo->SetDataField("Name"); }, [](F& f) { return f.combo->GetDataField(); }},
        {"Combo1.<P>.DropDownBox.Rows", [](F& f) { f.combo->DropDownBox()->SetRows(12); },
         [](F& f) { return text(f.combo->DropDownBox()->Rows()); }},
        {"Combo1.<P>.Items", [](F& f) { f.combo->Items()->SetCommaText("Уголь,Порода"); },
         [](F& f) { return f.combo->Items()->CommaText(); }},
        {"Combo1.<P>.KeyItems", [](F& f) { f.combo->KeyItems()->SetCommaText("1,2"); },
         [](F& f) { return f.combo->KeyItems()->CommaText(); }},
        {"Combo1.<P>.EditButton.Width", [](F& f) { f.combo->EditButton()->SetWidth(21); },
         [](F& f) { return text(f.combo->EditButton()->Width()); }},
        {"Date1.<P>.DataSource", [](F& f) { f.date->SetDataSource(f.source); },
         [](F& f) { return nameOf(f.date->GetDataSource()); }},
        {"Date1.<P>.DataField", [](F& f) { f.date->SetDataField("Day"); }, [](F& f) { return f.date->GetDataField(); }},
        {"Number1.<P>.DataSource", [](F& f) { f.number->SetDataSource(f.source); },
         [](F& f) { return nameOf(f.number->GetDataSource()); }},
        {"Number1.<P>.DataField", [](F& f) { f.number->SetDataField("Amount"); },
         [](F& f) { return f.number->GetDataField(); }},
        {"Edit1.<P>.Images", [](F& f) { f.edit->SetImages(f.images); }, [](F& f) { return nameOf(f.edit->GetImages()); }},
        {"Edit1.<P>.EditMask", [](F& f) { f.edit->SetEditMask("000;1;_"); }, [](F& f) { return f.edit->EditMask(); }},
    };
    // Each case gets two fresh forms, so no earlier case's change can show up as the default of a
    // later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        StoredForm from("FormA");
        StoredForm to("FormB");
        c.set(from);
        // Without this guard, a set value equal to the default would make the round trip pass
        // without proving anything.
        ASSERT_NE(c.get(from), c.get(to)) << "the value differs from the default";
        // StoreAndRead takes the value that the path names from the first form and sets it on the
        // matching component of the second.
        ASSERT_NO_THROW(proptest::StoreAndRead(c.path, from.form, to.form));
        EXPECT_EQ(c.get(to), c.get(from));
    }
}

TEST(PublishedProperties, AnEditMaskIsKeptOnlyWhenGiven) {
    StoredForm f("FormA");
    // The component is written to memory and the raw bytes are searched for the property name. The
    // test relies on names being stored as text, as kept below also reads them with ReadStr.
    auto written = [&](TComponent* c) {
        TMemoryStream stream;
        stream.WriteComponent(c);
        const std::string bytes(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
        return bytes.find("EditMask") != std::string::npos;
    };
    // A new editor has no mask of its own, so nothing named EditMask may be written for it or for
    // the combo box.
    EXPECT_FALSE(written(f.edit)) << "an editor that follows its field keeps no mask";
    EXPECT_FALSE(written(f.combo));
    f.edit->SetEditMask("000;1;_");
    EXPECT_TRUE(written(f.edit));

    // Writing the edited editor and reading it into the second form shows that the kept mask also
    // comes back marked as given.
    TMemoryStream stream;
    stream.WriteComponent(f.edit);
    // Rewound, or ReadComponent would begin at the end of what was just written.
    stream.SetPosition(0);
    StoredForm g("FormB");
    stream.ReadComponent(g.edit);
    EXPECT_TRUE(g.edit->IsEditMaskAssigned());
    EXPECT_EQ(g.edit->EditMask(), "000;1;_");
}

// ---- What the controls show of their bases, and the classes beside them ------------------------------

// Holds the first form's editor image under a published name: no class of the library publishes
// the image itself (its editor reads and writes it through its own properties).
class TImageHolder : public TComponent {
    // Gives the class the StaticClass that the registration below needs.
    PLANTMON_CLASS(TImageHolder, TComponent)
public:
    // It keeps the editor, not the image, and asks the editor for its image on every read. The
    // editor belongs to the form, not to the holder.
    TImageHolder(TComponent* owner, TCustomDBEditGx* edit) : TComponent(owner), edit_(edit) {}
    TEditImageGx* Image() const { return edit_->EditImage(); }

private:
    TCustomDBEditGx* edit_;
};

// Runs once at static initialisation, before any test, because the lambda is called where it is
// defined. The bool exists only to give the call a place to run.
const bool holderRegistered = [] {
    // Publishes "Image" as an object property of class TEditImageGx, read through Image with no
    // setter. The storage then reaches the image's own properties through it, as in
    // "Holder1.<P>.Image.Width".
    RegisterPublishedProperties(TImageHolder::StaticClass(),
                                {MakeProperty<TImageHolder>("Image", ClassTypeInfo(TEditImageGx::StaticClass()),
                                                            &TImageHolder::Image)});
    return true;
}();

// The stored form with a check box, a calculator, a grid printer, a menu, an action, the image
// holder and one grid column.
struct WholeForm : StoredForm {
    // The further components whose inherited and own published properties the path tests store.
    TDBCheckBoxGx* check;
    TCalculatorGx* calc;
    TPrintDBGridGx* print;
    TPopupMenu* menu;
    TAction* action;
    TColumnGx* column;

    explicit WholeForm(const char* name) : StoredForm(name) {
        check = place(new TDBCheckBoxGx(form), "Check1");
        calc = place(new TCalculatorGx(form), "Calc1");
        // Printer, menu and action are no controls, so they are named but given no parent.
        print = new TPrintDBGridGx(form);
        print->SetName("Print1");
        menu = new TPopupMenu(form);
        menu->SetName("Menu1");
        action = new TAction(form);
        action->SetName("Action1");
        (new TImageHolder(form, edit))->SetName("Holder1");
        // One column, so that paths through "Columns.<Item0>" have an item to reach.
        column = grid->Columns()->Add();
    }
};

// Splits a path at every dot. For example, "Grid1.<P>.Columns.<Item0>.BiDiMode" gives {"Grid1",
// "<P>", "Columns", "<Item0>", "BiDiMode"}, and a path without a dot gives itself as the one part.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t dot = path.find('.', at);
        // The last part runs to the end of the string, and each earlier part runs up to its dot.
        parts.push_back(path.substr(at, dot == std::string::npos ? std::string::npos : dot - at));
        if (dot == std::string::npos) return parts;
        at = dot + 1;
    }
}

// Whether a form stream keeps the value a path names: the properties of the path's component (or
// of the collection item the path passes through) are written as the form writes them, and one of
// them is that value or lies inside it.
bool kept(TForm* form, const std::string& path) {
    // parts[0] is the component's name and parts[1] is "<P>". What follows is the property chain,
    // perhaps passing through collection items.
    const std::vector<std::string> parts = splitPath(path);
    TPersistent* obj = form->FindComponent(parts[0].c_str());
    std::size_t first = 2;  // after "<P>"
    // Stops before the last part, since an item marker is always followed by the property it
    // holds.
    for (std::size_t i = first; i + 1 < parts.size(); ++i)
        if (parts[i + 1].rfind("<Item", 0) == 0) {
            auto* items = dynamic_cast<TCollection*>(GetObjectProp(obj, GetPropInfo(obj, parts[i].c_str())));
            // substr(5) drops "<Item" and stoi reads the digits up to the closing ">", so
            // "<Item0>" selects item 0.
            obj = items->Items(std::stoi(parts[i + 1].substr(5)));
            // The property name to look for begins after the item marker. For
            // "Grid1.<P>.Columns.<Item0>.ImeName" it is "ImeName", searched among the column's
            // properties.
            first = i + 2;
            ++i;
        }
    std::string name;
    // Joins the remaining parts with dots. "Print1.<P>.Page.TopMargin" becomes "Page.TopMargin",
    // and a path without items becomes everything after "<P>".
    for (std::size_t i = first; i < parts.size(); ++i) name += (name.empty() ? "" : ".") + parts[i];
    TMemoryStream stream;
    // The form is root and lookup root, as when the form itself is written, so the writer decides
    // as a form stream would.
    TWriter writer(&stream);
    writer.SetRoot(form);
    writer.SetLookupRoot(form);
    writer.WriteProperties(obj);
    // Rewound so the reader walks the properties that were just written.
    stream.SetPosition(0);
    TReader reader(&stream);
    // Each written property is a name followed by a value. The name is compared and the value is
    // skipped, until the stream ends.
    while (stream.Position() < stream.Size()) {
        const std::string written = reader.ReadStr().str();
        // Matches the property itself, or a nested value under it: "Page" would match a written
        // "Page.TopMargin".
        if (written == name || written.rfind(name + ".", 0) == 0) return true;
        reader.SkipValue();
    }
    return false;
}

AnsiString text(TCustomImageList* images) { return nameOf(images); }
// Compares the currency by its raw integer, so margins such as 3.25 compare exactly and not
// through a floating conversion.
AnsiString text(Currency c) { return IntToStr(static_cast<int>(c.Raw())); }
// Lists, as digits, the index of each option the set contains, from pghFitGridToPageWidth up to
// pghOptimalColWidths. An empty set gives "".
AnsiString text(TPrintDBGridGxOptions o) {
    AnsiString s;
    for (int i = pghFitGridToPageWidth; i <= pghOptimalColWidths; ++i)
        if (o.Contains(static_cast<TPrintDBGridGxOption>(i))) s += IntToStr(i);
    return s;
}

// When a form stream writes the value: once it differs from the new control's, never, or always.
enum class Kept { WhenChanged, Never, Always };

// A path case for the whole form. kept says when a form stream writes the value, and it defaults
// to writing only a changed value.
struct PathCase {
    std::string path;
    std::function<void(WholeForm&)> set;
    std::function<AnsiString(WholeForm&)> get;
    Kept kept = Kept::WhenChanged;
};

// Builds the cases: the grid's, the check box's, the calculator's, the edit image's and the
// printer's listed ones, then a generated set for each editor.
std::vector<PathCase> inheritedAndFurtherPaths() {
    using W = WholeForm;
    using K = Kept;
    // The K::Always entries are written even at their defaults, and the calculator's K::Never
    // entries are not written even when changed.
    std::vector<PathCase> cases = {
        // The grid: what it shows of its bases, and its columns.
        {"Grid1.<P>.Align", [](W& f) { f.grid->SetAlign(alTop); }, [](W& f) { return text(int(f.grid->Align())); }},
        {"Grid1.<P>.Anchors", [](W& f) { f.grid->SetAnchors(akLeft | akTop | akRight); },
         [](W& f) { return text(int(f.grid->Anchors())); }},
        {"Grid1.<P>.BiDiMode", [](W& f) { f.grid->SetBiDiMode(bdRightToLeft); },
         [](W& f) { return text(int(f.grid->BiDiMode())); }},
        {"Grid1.<P>.Constraints.MinWidth", [](W& f) { f.grid->Constraints()->SetMinWidth(50); },
         [](W& f) { return text(f.grid->Constraints()->MinWidth()); }},
        {"Grid1.<P>.Ctl3D", [](W& f) { f.grid->SetCtl3D(false); }, [](W& f) { return text(f.grid->Ctl3D()); }},
        {"Grid1.<P>.Cursor", [](W& f) { f.grid->SetCursor(crHandPoint); }, [](W& f) { return text(f.grid->Cursor()); }},
        {"Grid1.<P>.DragCursor", [](W& f) { f.grid->SetDragCursor(crHandPoint); },
         [](W& f) { return text(f.grid->DragCursor()); }},
        {"Grid1.<P>.DragKind", [](W& f) { f.grid->SetDragKind(dkDock); }, [](W& f) { return text(int(f.grid->DragKind())); }},
        {"Grid1.<P>.DragMode", [](W& f) { f.grid->SetDragMode(dmAutomatic); },
         [](W& f) { return text(int(f.grid->DragMode())); }},
        {"Grid1.<P>.Enabled", [](W& f) { f.grid->SetEnabled(false); }, [](W& f) { return text(f.grid->Enabled()); }},
        {"Grid1.<P>.Font.Height", [](W& f) { f.grid->Font()->SetHeight(-19); },
         [](W& f) { return text(f.grid->Font()->Height()); }},
        {"Grid1.<P>.Height", [](W& f) { f.grid->SetHeight(177); }, [](W& f) { return text(f.grid->Height()); }, K::Always},
        {"Grid1.<P>.Hint", [](W& f) { f.grid->SetHint("Журнал смены"); }, [](W& f) { return f.grid->Hint(); }},
        {"Grid1.<P>.ImeMode", [](W& f) { f.grid->SetImeMode(imDisable); }, [](W& f) { return text(int(f.grid->ImeMode())); }},
        {"Grid1.<P>.ImeName", [](W& f) { f.grid->SetImeName("Русская"); }, [](W& f) { return f.grid->ImeName(); }},
        {"Grid1.<P>.Left", [](W& f) { f.grid->SetLeft(17); }, [](W& f) { return text(f.grid->Left()); }, K::Always},
        {"Grid1.<P>.ParentBiDiMode", [](W& f) { f.grid->SetParentBiDiMode(false); },
         [](W& f) { return text(f.grid->ParentBiDiMode()); }},
        {"Grid1.<P>.ParentColor", [](W& f) { f.grid->SetParentColor(true); },
         [](W& f) { return text(f.grid->ParentColor()); }},
        {"Grid1.<P>.ParentCtl3D", [](W& f) { f.grid->SetParentCtl3D(false); },
         [](W& f) { return text(f.grid->ParentCtl3D()); }},
        {"Grid1.<P>.ParentFont", [](W& f) { f.grid->SetParentFont(false); }, [](W& f) { return text(f.grid->ParentFont()); }},
        {"Grid1.<P>.ParentShowHint", [](W& f) { f.grid->SetParentShowHint(false); },
         [](W& f) { return text(f.grid->ParentShowHint()); }},
        {"Grid1.<P>.PopupMenu", [](W& f) { f.grid->SetPopupMenu(f.menu); }, [](W& f) { return nameOf(f.grid->PopupMenu()); }},
        {"Grid1.<P>.ShowHint", [](W& f) { f.grid->SetShowHint(true); }, [](W& f) { return text(f.grid->ShowHint()); }},
        {"Grid1.<P>.TabOrder", [](W& f) { f.grid->SetTabOrder(2); }, [](W& f) { return text(f.grid->TabOrder()); },
         K::Always},
        {"Grid1.<P>.TabStop", [](W& f) { f.grid->SetTabStop(false); }, [](W& f) { return text(f.grid->TabStop()); }},
        {"Grid1.<P>.Top", [](W& f) { f.grid->SetTop(23); }, [](W& f) { return text(f.grid->Top()); }, K::Always},
        {"Grid1.<P>.Visible", [](W& f) { f.grid->SetVisible(false); }, [](W& f) { return text(f.grid->Visible()); }},
        {"Grid1.<P>.Width", [](W& f) { f.grid->SetWidth(333); }, [](W& f) { return text(f.grid->Width()); }, K::Always},
        {"Grid1.<P>.Columns.<Item0>.BiDiMode", [](W& f) { f.column->SetBiDiMode(bdRightToLeft); },
         [](W& f) { return text(int(f.column->BiDiMode())); }},
        {"Grid1.<P>.Columns.<Item0>.ImeMode", [](W& f) { f.column->SetImeMode(imDisable); },
         [](W& f) { return text(int(f.column->ImeMode())); }},
        {"Grid1.<P>.Columns.<Item0>.ImeName", [](W& f) { f.column->SetImeName("Русская"); },
         [](W& f) { return f.column->ImeName(); }},
        // The check box.
        {"Check1.<P>.Action", [](W& f) { f.check->SetAction(f.action); }, [](W& f) { return nameOf(f.check->Action()); }},
        {"Check1.<P>.Caption", [](W& f) { f.check->SetCaption("Готово"); }, [](W& f) { return f.check->Caption(); }},
        {"Check1.<P>.Color", [](W& f) { f.check->SetColor(clYellow); }, [](W& f) { return text(int(f.check->Color())); }},
        {"Check1.<P>.DragCursor", [](W& f) { f.check->SetDragCursor(crHandPoint); },
         [](W& f) { return text(f.check->DragCursor()); }},
        {"Check1.<P>.DragKind", [](W& f) { f.check->SetDragKind(dkDock); },
         [](W& f) { return text(int(f.check->DragKind())); }},
        {"Check1.<P>.DragMode", [](W& f) { f.check->SetDragMode(dmAutomatic); },
         [](W& f) { return text(int(f.check->DragMode())); }},
        {"Check1.<P>.Enabled", [](W& f) { f.check->SetEnabled(false); }, [](W& f) { return text(f.check->Enabled()); }},
        {"Check1.<P>.Font.Height", [](W& f) { f.check->Font()->SetHeight(-19); },
         [](W& f) { return text(f.check->Font()->Height()); }},
        {"Check1.<P>.ParentColor", [](W& f) { f.check->SetParentColor(true); },
         [](W& f) { return text(f.check->ParentColor()); }},
        {"Check1.<P>.ParentCtl3D", [](W& f) { f.check->SetParentCtl3D(false); },
         [](W& f) { return text(f.check->ParentCtl3D()); }},
        {"Check1.<P>.ParentFont", [](W& f) { f.check->SetParentFont(false); },
         [](W& f) { return text(f.check->ParentFont()); }},
        {"Check1.<P>.ParentShowHint", [](W& f) { f.check->SetParentShowHint(false); },
         [](W& f) { return text(f.check->ParentShowHint()); }},
        {"Check1.<P>.ShowHint", [](W& f) { f.check->SetShowHint(true); }, [](W& f) { return text(f.check->ShowHint()); }},
        {"Check1.<P>.TabOrder", [](W& f) { f.check->SetTabOrder(0); }, [](W& f) { return text(f.check->TabOrder()); },
         K::Always},
        {"Check1.<P>.TabStop", [](W& f) { f.check->SetTabStop(false); }, [](W& f) { return text(f.check->TabStop()); }},
        {"Check1.<P>.Visible", [](W& f) { f.check->SetVisible(false); }, [](W& f) { return text(f.check->Visible()); }},
        // The calculator: its layout's colour and font are always its own.
        {"Calc1.<P>.BorderStyle", [](W& f) { f.calc->SetBorderStyle(bsSingle); },
         [](W& f) { return text(int(f.calc->BorderStyle())); }},
        {"Calc1.<P>.ClientHeight", [](W& f) { f.calc->SetClientHeight(200); },
         [](W& f) { return text(f.calc->ClientHeight()); }, K::Never},
        {"Calc1.<P>.ClientWidth", [](W& f) { f.calc->SetClientWidth(250); }, [](W& f) { return text(f.calc->ClientWidth()); },
         K::Never},
        {"Calc1.<P>.Color", [](W& f) { f.calc->SetColor(clYellow); }, [](W& f) { return text(int(f.calc->Color())); },
         K::Always},
        {"Calc1.<P>.Font.Height", [](W& f) { f.calc->Font()->SetHeight(-19); },
         [](W& f) { return text(f.calc->Font()->Height()); }, K::Always},
        {"Calc1.<P>.OldCreateOrder", [](W& f) { f.calc->SetOldCreateOrder(true); },
         [](W& f) { return text(f.calc->OldCreateOrder()); }},
        {"Calc1.<P>.PixelsPerInch", [](W& f) { f.calc->SetPixelsPerInch(120); },
         [](W& f) { return text(f.calc->PixelsPerInch()); }, K::Never},
        // The edit image.
        {"Holder1.<P>.Image.Images", [](W& f) { f.edit->EditImage()->SetImages(f.images); },
         [](W& f) { return text(f.edit->EditImage()->Images()); }},
        {"Holder1.<P>.Image.ImageIndex", [](W& f) { f.edit->EditImage()->SetImageIndex(3); },
         [](W& f) { return text(f.edit->EditImage()->ImageIndex()); }},
        {"Holder1.<P>.Image.Visible", [](W& f) { f.edit->EditImage()->SetVisible(true); },
         [](W& f) { return text(f.edit->EditImage()->Visible()); }},
        {"Holder1.<P>.Image.Width", [](W& f) { f.edit->EditImage()->SetWidth(20); },
         [](W& f) { return text(f.edit->EditImage()->Width()); }},
        {"Holder1.<P>.Image.UseImageHeight", [](W& f) { f.edit->EditImage()->SetUseImageHeight(false); },
         [](W& f) { return text(f.edit->EditImage()->UseImageHeight()); }},
        // The grid printer; a margin of 0 is a margin too.
        {"Print1.<P>.DBGridGx", [](W& f) { f.print->SetDBGridGx(f.grid); }, [](W& f) { return nameOf(f.print->DBGridGx()); }},
        {"Print1.<P>.Options", [](W& f) { f.print->SetOptions({pghFitGridToPageWidth, pghColored}); },
         [](W& f) { return text(f.print->Options()); }},
        {"Print1.<P>.Units", [](W& f) { f.print->SetUnits(Inches); }, [](W& f) { return text(int(f.print->Units())); }},
        {"Print1.<P>.Page.TopMargin", [](W& f) { f.print->Page()->TopMargin = Currency(1.5); },
         [](W& f) { return text(f.print->Page()->TopMargin); }},
        {"Print1.<P>.Page.BottomMargin", [](W& f) { f.print->Page()->BottomMargin = Currency(0); },
         [](W& f) { return text(f.print->Page()->BottomMargin); }},
        {"Print1.<P>.Page.LeftMargin", [](W& f) { f.print->Page()->LeftMargin = Currency(2.5); },
         [](W& f) { return text(f.print->Page()->LeftMargin); }},
        {"Print1.<P>.Page.RightMargin", [](W& f) { f.print->Page()->RightMargin = Currency(3.25); },
         [](W& f) { return text(f.print->Page()->RightMargin); }},
        {"Print1.<P>.PageHeader.LeftText", [](W& f) { f.print->PageHeader()->LeftText()->Add("Участок флотации"); },
         [](W& f) { return f.print->PageHeader()->LeftText()->Text(); }},
        {"Print1.<P>.PageHeader.CenterText", [](W& f) { f.print->PageHeader()->CenterText()->Add("Журнал"); },
         [](W& f) { return f.print->PageHeader()->CenterText()->Text(); }},
        {"Print1.<P>.PageHeader.RightText", [](W& f) { f.print->PageHeader()->RightText()->Add("Стр. &[Page]"); },
         [](W& f) { return f.print->PageHeader()->RightText()->Text(); }},
        {"Print1.<P>.PageHeader.Font.Height", [](W& f) { f.print->PageHeader()->Font()->SetHeight(-19); },
         [](W& f) { return text(f.print->PageHeader()->Font()->Height()); }, K::Always},
        {"Print1.<P>.PageHeader.LineType", [](W& f) { f.print->PageHeader()->LineType = pcltDoubleLine; },
         [](W& f) { return text(int(f.print->PageHeader()->LineType)); }},
        {"Print1.<P>.PageFooter.CenterText", [](W& f) { f.print->PageFooter()->CenterText()->Add("&[Date] &[Time]"); },
         [](W& f) { return f.print->PageFooter()->CenterText()->Text(); }},
        {"Print1.<P>.PageFooter.LineType", [](W& f) { f.print->PageFooter()->LineType = pcltSingleLine; },
         [](W& f) { return text(int(f.print->PageFooter()->LineType)); }},
        {"Print1.<P>.PrintFontName", [](W& f) { f.print->SetPrintFontName("Arial"); },
         [](W& f) { return f.print->PrintFontName(); }},
        {"Print1.<P>.Title", [](W& f) { f.print->Title()->Add("Журнал работы"); }, [](W& f) { return f.print->Title()->Text(); }},
    };

    // The editors: what every one shows of its bases, then what only some show.
    struct EditorPath {
        // Function pointers, so the captureless lambdas in the tables below convert to them and
        // one editor's pointer serves every path.
        const char* prop;
        void (*set)(TCustomDBEditGx*, W&);
        AnsiString (*get)(TCustomDBEditGx*);
    };
    // The properties every editor publishes.
    const EditorPath common[] = {
        {"AutoSelect", [](TCustomDBEditGx* e, W&) { e->SetAutoSelect(false); },
         [](TCustomDBEditGx* e) { return text(e->AutoSelect()); }},
        {"AutoSize", [](TCustomDBEditGx* e, W&) { e->SetAutoSize(false); },
         [](TCustomDBEditGx* e) { return text(e->AutoSize()); }},
        {"BorderStyle", [](TCustomDBEditGx* e, W&) { e->SetBorderStyle(bsNone); },
         [](TCustomDBEditGx* e) { return text(int(e->BorderStyle())); }},
        {"Color", [](TCustomDBEditGx* e, W&) { e->SetColor(clYellow); },
         [](TCustomDBEditGx* e) { return text(int(e->Color())); }},
        {"Font.Height", [](TCustomDBEditGx* e, W&) { e->Font()->SetHeight(-19); },
         [](TCustomDBEditGx* e) { return text(e->Font()->Height()); }},
        {"ImeMode", [](TCustomDBEditGx* e, W&) { e->SetImeMode(imDisable); },
         [](TCustomDBEditGx* e) { return text(int(e->ImeMode())); }},
        {"ImeName", [](TCustomDBEditGx* e, W&) { e->SetImeName("Русская"); }, [](TCustomDBEditGx* e) { return e->ImeName(); }},
        {"ParentFont", [](TCustomDBEditGx* e, W&) { e->SetParentFont(false); },
         [](TCustomDBEditGx* e) { return text(e->ParentFont()); }},
        {"PopupMenu", [](TCustomDBEditGx* e, W& f) { e->SetPopupMenu(f.menu); },
         [](TCustomDBEditGx* e) { return nameOf(e->PopupMenu()); }},
        {"TabStop", [](TCustomDBEditGx* e, W&) { e->SetTabStop(false); }, [](TCustomDBEditGx* e) { return text(e->TabStop()); }},
        {"Visible", [](TCustomDBEditGx* e, W&) { e->SetVisible(false); },
         [](TCustomDBEditGx* e) { return text(e->GetVisible()); }},
    };
    // CharCase, MaxLength and PasswordChar are published by only some editors. Each editor's own
    // list in editors names them, and the refused-path test expects the ones left out to be
    // refused.
    const EditorPath charCase = {"CharCase", [](TCustomDBEditGx* e, W&) { e->SetCharCase(ecUpperCase); },
                                 [](TCustomDBEditGx* e) { return text(int(e->CharCase())); }};
    const EditorPath maxLength = {"MaxLength", [](TCustomDBEditGx* e, W&) { e->SetMaxLength(12); },
                                  [](TCustomDBEditGx* e) { return text(e->MaxLength()); }};
    const EditorPath passwordChar = {"PasswordChar", [](TCustomDBEditGx* e, W&) { e->SetPasswordChar('*'); },
                                     [](TCustomDBEditGx* e) { return text(int(e->PasswordChar())); }};
    // An editor's name in the form, how to reach it, and the paths it adds to the common ones.
    struct Editor {
        const char* name;
        TCustomDBEditGx* (*of)(W&);
        std::vector<EditorPath> own;
    };
    // Date1 adds nothing, Number1 adds only PasswordChar, and Combo1 lacks PasswordChar.
    const Editor editors[] = {
        {"Edit1", [](W& f) -> TCustomDBEditGx* { return f.edit; }, {charCase, maxLength, passwordChar}},
        {"Combo1", [](W& f) -> TCustomDBEditGx* { return f.combo; }, {charCase, maxLength}},
        {"Date1", [](W& f) -> TCustomDBEditGx* { return f.date; }, {}},
        {"Number1", [](W& f) -> TCustomDBEditGx* { return f.number; }, {passwordChar}},
    };
    for (const Editor& e : editors) {
        // The common paths come first, then the editor's own, all under "<name>.<P>.".
        std::vector<EditorPath> paths(std::begin(common), std::end(common));
        paths.insert(paths.end(), e.own.begin(), e.own.end());
        for (const EditorPath& p : paths)
            cases.push_back({std::string(e.name) + ".<P>." + p.prop, [of = e.of, set = p.set](W& f) { set(of(f), f); },
                             [of = e.of, get = p.get](W& f) { return get(of(f)); }});
    }
    return cases;
}

// Besides the round trip, checks by kept whether a form stream writes each value before and after
// the change, against the case's Kept.
TEST(PublishedProperties, InheritedAndFurtherPathsReachedThroughThePropertyStorage) {
    for (const PathCase& c : inheritedAndFurtherPaths()) {
        SCOPED_TRACE(c.path);
        WholeForm from("FormA");
        WholeForm to("FormB");
        // Measured on the untouched form, before the change.
        const bool keptNew = kept(from.form, c.path);
        c.set(from);
        // As in the first test, a value equal to the default would prove nothing.
        ASSERT_NE(c.get(from), c.get(to)) << "the value differs from the default";
        ASSERT_NO_THROW(proptest::StoreAndRead(c.path.c_str(), from.form, to.form));
        EXPECT_EQ(c.get(to), c.get(from));
        const bool keptChanged = kept(from.form, c.path);
        // At the default, only K::Always values are written.
        EXPECT_EQ(keptNew, c.kept == Kept::Always) << "a form keeps a new control's value";
        // Once changed, every value except a K::Never one is written.
        EXPECT_EQ(keptChanged, c.kept != Kept::Never) << "a form keeps the changed value";
    }
}

// A class publishes only what it shows: a path to a base's property it does not show is refused.
TEST(PublishedProperties, APropertyAClassDoesNotPublishIsNoPath) {
    // Paths to properties a base class has but the named class does not publish. Date1 has none of
    // the three extra editor properties, Number1 has only PasswordChar, and Combo1 lacks
    // PasswordChar.
    const char* paths[] = {"Date1.<P>.CharCase",     "Date1.<P>.MaxLength",   "Date1.<P>.PasswordChar",
                           "Number1.<P>.CharCase",   "Number1.<P>.MaxLength", "Combo1.<P>.PasswordChar",
                           "Check1.<P>.Align",       "Check1.<P>.ImeMode",    "Calc1.<P>.TabStop",
                           "Calc1.<P>.Visible",      "Grid1.<P>.AutoSelect",  "Grid1.<P>.Caption"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        WholeForm from("FormA");
        WholeForm to("FormB");
        // StoreAndRead must throw an EFilerError for every such path.
        try {
            proptest::StoreAndRead(path, from.form, to.form);
            // ADD_FAILURE records the failure without leaving the test, so the remaining paths are
            // still tried.
            ADD_FAILURE() << "the path was stored";
        } catch (const EFilerError& e) {
            // Pos returns 1 only when the message begins with the expected text.
            EXPECT_EQ(e.Message().Pos("Недопустимое имя свойства"), 1) << e.Message().str();
        }
    }
}

// Traced cases: from 96, the values 120 and 36 are taken, while 35, 1 and -5 leave 96 and 0 is
// taken. From 0, 72 is taken outside loading. While loading, 120 replaces 96 but leaves 0 as it
// was.
TEST(PublishedProperties, TheCalculatorTakesZeroOrMoreThan35PixelsPerInchAndWhileReadOnlyOnceItHasOne) {
    struct {
        int start;
        bool loading;
        int value;
        int expected;
    } cases[] = {
        {96, false, 120, 120}, {96, false, 36, 36}, {96, false, 35, 96},  {96, false, 1, 96},  {96, false, -5, 96},
        {96, false, 0, 0},     {0, false, 72, 72},  {96, true, 120, 120}, {0, true, 120, 0},
    };
    WholeForm f("FormA");
    // The calculator starts at 96, the value its layout is scaled from.
    EXPECT_EQ(f.calc->PixelsPerInch(), 96) << "the screen's, which the layout was scaled to";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.loading ? " loading " : " ") << c.value);
        // The start value is set outside loading, and the assertion makes sure it took before the
        // case goes on.
        f.calc->SetPixelsPerInch(c.start);
        ASSERT_EQ(f.calc->PixelsPerInch(), c.start);
        // Setting csLoading makes the next write look like one made while a form is read.
        if (c.loading) f.calc->SetComponentState(f.calc->ComponentState() | csLoading);
        f.calc->SetPixelsPerInch(c.value);
        // Cleared after every case, so the next one starts outside loading.
        f.calc->SetComponentState(f.calc->ComponentState() & ~csLoading);
        EXPECT_EQ(f.calc->PixelsPerInch(), c.expected);
    }
}

// The calculator's unit makes its buttons known by class name, so a form that holds one reads back.
TEST(PublishedProperties, ASpeedButtonIsMadeByItsClassWhenAFormIsRead) {
    guitest::EnsureApp();
    // A form holding one button, written and read into a second, empty form.
    TForm* form = NewForm<TForm>(nullptr);
    form->SetName("Keys");
    auto* seven = new TSpeedButtonGx(form);
    seven->SetName("SpeedButton1");
    seven->SetParent(form);
    // Left 6, top 29, width 27, height 22, so the bounds read back must be (6, 29, 33, 51): 6 + 27
    // = 33 and 29 + 22 = 51.
    seven->SetBounds(6, 29, 27, 22);
    seven->SetTag(1);
    seven->SetActive(true);
    TMemoryStream stream;
    stream.WriteComponent(form);
    stream.SetPosition(0);
    TForm* copy = NewForm<TForm>(nullptr);
    // Reading has to create the button from the class name in the stream, so it throws if that
    // class was never made known.
    ASSERT_NO_THROW(stream.ReadComponent(copy));
    // The cast fails, and the next assertion with it, if a component of another class came back
    // under that name.
    auto* back = dynamic_cast<TSpeedButtonGx*>(copy->FindComponent("SpeedButton1"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Tag(), 1);
    EXPECT_EQ(back->BoundsRect(), TRect(6, 29, 33, 51));
    EXPECT_TRUE(back->Active());
    // The copy and the original are separate forms with separate owners, and each is freed on its
    // own.
    copy->Free();
    form->Free();
}

// A journal's grid printer written with its form comes back with everything set, its grid found
// although the form writes the printer before the grid.
TEST(PublishedProperties, AGridPrinterComesBackWholeFromAFormStream) {
    guitest::EnsureApp();
    TForm* form = NewForm<TForm>(nullptr);
    form->SetName("Journal");
    auto* grid = new TDBGridGx(form);
    grid->SetName("Grid1");
    grid->SetParent(form);
    // The printer's grid is a reference stored by name, and must come back as the copy's grid.
    auto* print = new TPrintDBGridGx(form);
    print->SetName("Print1");
    print->SetDBGridGx(grid);
    print->SetOptions({pghFitGridToPageWidth, pghOptimalColWidths});
    print->SetUnits(Inches);
    // A zero margin must survive the round trip like any other.
    print->Page()->TopMargin = Currency(0);
    print->Page()->BottomMargin = Currency(1.25);
    print->Page()->LeftMargin = Currency(2);
    print->Page()->RightMargin = Currency(0.5);
    print->PageHeader()->LeftText()->Add("Участок флотации");
    print->PageHeader()->CenterText()->Add("Журнал");
    // The texts hold "&[...]" fields and brackets, which must come back as written.
    print->PageHeader()->RightText()->Add("Стр. &[Page] из &[Pages]");
    print->PageHeader()->Font()->SetHeight(-16);
    print->PageHeader()->LineType = pcltDoubleLine;
    print->PageFooter()->CenterText()->Add("&[Date] &[Time]");
    print->PageFooter()->LineType = pcltSingleLine;
    print->SetPrintFontName("Arial");
    print->Title()->Add("Журнал работы отсадочной машины");
    print->BeforeGridText()->Add("Смена [Shift]");

    TMemoryStream stream;
    stream.WriteComponent(form);
    stream.SetPosition(0);
    TForm* copy = NewForm<TForm>(nullptr);
    ASSERT_NO_THROW(stream.ReadComponent(copy));
    auto* back = dynamic_cast<TPrintDBGridGx*>(copy->FindComponent("Print1"));
    ASSERT_NE(back, nullptr);
    // Must be the copy's own Grid1, not the original's grid and not null.
    EXPECT_EQ(back->DBGridGx(), copy->FindComponent("Grid1"));
    // Option sets are compared through text, as digits of their members.
    EXPECT_EQ(text(back->Options()), text(print->Options()));
    EXPECT_EQ(back->Units(), Inches);
    EXPECT_EQ(back->Page()->TopMargin, Currency(0));
    EXPECT_EQ(back->Page()->BottomMargin, Currency(1.25));
    EXPECT_EQ(back->Page()->LeftMargin, Currency(2));
    EXPECT_EQ(back->Page()->RightMargin, Currency(0.5));
    // Pointers to the two member functions let one loop compare header and footer alike.
    for (auto side : {&TPrintDBGridGx::PageHeader, &TPrintDBGridGx::PageFooter}) {
        // The same side of the original and of the copy, compared part by part below.
        TPageColontitle* was = (print->*side)();
        TPageColontitle* is = (back->*side)();
        EXPECT_EQ(is->LeftText()->Text(), was->LeftText()->Text());
        EXPECT_EQ(is->CenterText()->Text(), was->CenterText()->Text());
        EXPECT_EQ(is->RightText()->Text(), was->RightText()->Text());
        EXPECT_EQ(is->Font()->Height(), was->Font()->Height());
        EXPECT_EQ(is->LineType, was->LineType);
    }
    EXPECT_EQ(back->PrintFontName(), "Arial");
    EXPECT_EQ(back->Title()->Text(), print->Title()->Text());
    EXPECT_EQ(back->BeforeGridText()->Text(), print->BeforeGridText()->Text());
    copy->Free();
    form->Free();
}

// Makes a C owned by the given component, for the cases' make functions.
template <class C>
TControl* control(TComponent* owner) {
    return new C(owner);
}

// Each item of a stored collection makes a whole column (its font, drop-down, lists) or button from
// two bytes: a column set asking for more items than any form keeps (the reader's bound, the
// buttons inside the columns counted with them) is refused before one is made, and the grid keeps
// its columns. A component stream fails there; the property storage passes the value over and
// reads on.
TEST(PublishedProperties, AColumnSetOfMoreItemsThanAnyFormKeepsIsRefusedBeforeOneIsMade) {
    // Each case gives the number of columns written, the edit buttons written in each, and whether
    // a component stream reads it without error.
    const struct {
        const char* what;
        int columns, buttons;
        bool read;
    } cases[] = {
        {"a hundred columns of three buttons", 100, 3, true},
        {"columns one past the bound", TReader::MaxCollectionItems + 1, 0, false},
        {"64 columns of 64 buttons", 64, 64, false},
    };
    guitest::EnsureApp();
    for (const auto& c : cases) {
        // Every case is read once by the component stream and once by the property storage.
        for (const bool storage : {false, true}) {
            SCOPED_TRACE(std::string(c.what) +
                         (storage ? " through the property storage" : " from a component stream"));
            StoredForm f("Form1");
            // Two named columns, A and B, show afterwards whether a refused set left the grid's
            // own columns untouched.
            for (const char* name : {"A", "B"}) f.grid->Columns()->Add()->SetFieldName(name);
            TMemoryStream stream;
            {
                // The block ends the writer before the stream is rewound and read.
                TWriter w(&stream);
                w.WriteSignature();
                // For the property storage, the stream first holds the owner form's entry, here
                // with no properties.
                if (storage) {
                    w.WriteComponentHeader(f.form);
                    w.WriteListEnd();
                }
                w.WriteComponentHeader(f.grid);
                // The Columns value is a collection, and each item is a list of its properties.
                w.WriteStr("Columns");
                w.WriteValue(vaCollection);
                for (int i = 0; i < c.columns; ++i) {
                    w.WriteListBegin();
                    // Within each column, an EditButtons collection of empty items.
                    if (c.buttons > 0) {
                        w.WriteStr("EditButtons");
                        w.WriteValue(vaCollection);
                        for (int b = 0; b < c.buttons; ++b) {
                            w.WriteListBegin();
                            w.WriteListEnd();
                        }
                        w.WriteListEnd();
                    }
                    w.WriteListEnd();
                }
                w.WriteListEnd();
                // Tag follows the column set, so the storage case can show that reading went on
                // past a set it passed over.
                w.WriteStr("Tag");
                w.WriteInteger(5);
                // The first end closes the grid's properties and the second closes its list of
                // child components.
                w.WriteListEnd();
                w.WriteListEnd();
                // For the storage stream, this also closes the owner's entry.
                if (storage) w.WriteListEnd();
            }
            stream.SetPosition(0);
            if (storage) {
                // The property storage reader does not throw on a refused set. It passes the value
                // over and reads on.
                TPropReaderGx reader(&stream);
                ASSERT_NO_THROW(reader.ReadOwnerProperties(f.form));
                // Reaching 5 proves that the reader went on after the column set.
                EXPECT_EQ(f.grid->Tag(), 5) << "the value after the column set";
            } else if (c.read) {
                ASSERT_NO_THROW(stream.ReadComponent(f.grid));
            } else {
                // A component stream stops at the refused set with EReadError.
                EXPECT_THROW(stream.ReadComponent(f.grid), EReadError);
            }
            if (c.read) {
                // A read set replaces the two columns, and its last column has every button
                // written.
                ASSERT_EQ(f.grid->Columns()->Count(), c.columns);
                EXPECT_EQ(f.grid->Columns()->Items(c.columns - 1)->EditButtons()->Count(), c.buttons);
            } else {
                // A refused set leaves the grid's two columns as they were, B still the second.
                ASSERT_EQ(f.grid->Columns()->Count(), 2);
                EXPECT_EQ(f.grid->Columns()->Items(1)->FieldName(), "B");
            }
        }
    }
}

// The grid's and the editors' sides, fonts and edit buttons as a damaged stream gives them: a side
// (a button's width too) keeps within MaxControlSide and a font within MaxFontHeight, so painting
// costs pictures of what can show (a button's glyph larger than the cache keeps is drawn straight
// onto its editor), and a window larger than a picture may be skips its paint, whichever reader
// meets the values.
TEST(PublishedProperties, SidesFontsAndButtonsFromADamagedStreamCostPicturesOfWhatCanShow) {
    // The damaged-size helpers must have registered what they need before any case runs.
    ASSERT_TRUE(damaged::Registered);
    using damaged::Value;
    const struct {
        const char* name;
        // Each case names a control, how to make one with an owner, and the values a damaged
        // stream gives it.
        std::function<TControl*(TComponent*)> make;
        // Each value gives the property written, the value put in the stream, and the value
        // expected back. For example, a width of INT_MAX comes back as MaxControlSide, and a title
        // font height of INT_MIN comes back as -MaxFontHeight.
        std::vector<Value> values;
    } cases[] = {
        {"edit, its first edit button", control<TDBEditGx>,
         {{"EditButtons.Width", 4194304, MaxControlSide}}},
        {"combo box, its button", control<TDBComboBoxGx>,
         {{"EditButton.Width", 1 << 30, MaxControlSide}, {"Height", 200, 200}}},
        {"number editor, its width and height", control<TDBNumberEditGx>,
         {{"Width", INT_MAX, MaxControlSide}, {"Height", INT_MAX, MaxControlSide}}},
        {"speed button, its least height", control<TSpeedButtonGx>,
         {{"Constraints.MinHeight", 4194304, MaxControlSide}, {"Width", 300, 300}}},
        {"speed button, its width and height", control<TSpeedButtonGx>,
         {{"Width", INT_MAX, MaxControlSide}, {"Height", 1 << 30, MaxControlSide}}},
        {"calculator, its client area", control<TCalculatorGx>,
         {{"ClientWidth", INT_MAX, MaxControlSide, "Width"}, {"ClientHeight", INT_MIN, 0, "Height"}}},
        {"grid, its least height", control<TDBGridGx>,
         {{"Constraints.MinHeight", 1 << 30, MaxControlSide}}},
        {"grid, its width and height", control<TDBGridGx>,
         {{"Width", INT_MAX, MaxControlSide}, {"Height", INT_MAX, MaxControlSide}}},
        {"grid, its title font", control<TDBGridGx>,
         {{"TitleFont.Height", INT_MIN, -MaxFontHeight}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks each case's values as read by both a component stream and the property storage,
        // and checks that the control then paints.
        damaged::CheckReadAndPainted(c.make, c.values, proptest::StoreAndReadPaths);
    }
}

}  // namespace
