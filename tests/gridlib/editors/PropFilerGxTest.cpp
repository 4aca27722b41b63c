// Property storage: a small tree of components written by paths and read back into another tree,
// collection items by path with an interceptor of their own, a maximized form's normal bounds, the
// bounds scaled for another screen, names that no longer exist, the writer's refusals and the
// interceptor registry.
#include "gridlib/editors/PropFilerGx.h"

#include "gui/ExtCtrls.h"
#include "rtl/StoredFiles.h"
#include "testlib/NestedStreams.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

enum TShadeT { shLight, shMedium, shDark };

class TTestColumn : public TCollectionItem {
    PLANTMON_CLASS(TTestColumn, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w; }
    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& c) { caption_ = c; }
    // What a width read through the test interceptor sets instead of Width.
    int initialWidth = 0;

private:
    int width_ = 64;
    AnsiString caption_;
};

class TTestFont : public TPersistent {
    PLANTMON_CLASS(TTestFont, TPersistent)
public:
    AnsiString Name() const { return name_; }
    void SetName(const AnsiString& n) { name_ = n; }
    int Size() const { return size_; }
    void SetSize(int s) { size_ = s; }

private:
    AnsiString name_ = "Arial";
    int size_ = 8;
};

class TTestGrid : public TWinControl {
    PLANTMON_CLASS(TTestGrid, TWinControl)
public:
    explicit TTestGrid(TComponent* owner) : TWinControl(owner) {}
    TCollection* Columns() const { return columns_.get(); }
    TTestFont* Font() const { return font_.get(); }
    long long Colour() const { return color_; }
    void SetColour(long long c) { color_ = c; }
    TShadeT Shade() const { return shade_; }
    void SetShade(TShadeT s) { shade_ = s; }
    long long Options() const { return options_; }
    void SetOptions(long long o) { options_ = o; }
    double Ratio() const { return ratio_; }
    void SetRatio(double r) { ratio_ = r; }
    TComponent* Buddy() const { return buddy_; }
    void SetBuddy(TComponent* c) { buddy_ = c; }
    AnsiString note;  // a property the grid defines itself

protected:
    void DefineProperties(TFiler* filer) override {
        filer->DefineProperty(
            "Note", [this](TReader* r) { note = r->ReadString(); }, [this](TWriter* w) { w->WriteString(note); },
            !note.IsEmpty());
    }

private:
    std::unique_ptr<TCollection> columns_ = std::make_unique<TCollection>(CollectionItemClassOf<TTestColumn>());
    std::unique_ptr<TTestFont> font_ = std::make_unique<TTestFont>();
    long long color_ = 0;
    TShadeT shade_ = shLight;
    long long options_ = 0;
    double ratio_ = 0;
    TComponent* buddy_ = nullptr;
};

class TTestStore : public TComponent {
    PLANTMON_CLASS(TTestStore, TComponent)
public:
    using TComponent::TComponent;
    AnsiString Text() const { return text_; }
    void SetText(const AnsiString& t) { text_ = t; }
    int Count() const { return count_; }
    void SetCount(int c) { count_ = c; }

private:
    AnsiString text_;
    int count_ = 0;
};

// A store of another class, which has no Count: a stored Count names nothing there.
class TOtherStore : public TComponent {
    PLANTMON_CLASS(TOtherStore, TComponent)
public:
    using TComponent::TComponent;
    AnsiString Text() const { return text_; }
    void SetText(const AnsiString& t) { text_ = t; }

private:
    AnsiString text_;
};

// A store that keeps a buffer of Count bytes and reads Text itself into a buffer of its own: beyond a
// megabyte, and for any text, the system refuses the memory.
class TGreedyStore : public TComponent {
    PLANTMON_CLASS(TGreedyStore, TComponent)
public:
    using TComponent::TComponent;
    int Count() const { return static_cast<int>(buffer.size()); }
    void SetCount(int n) {
        if (n > (1 << 20)) throw std::bad_alloc();
        buffer.resize(static_cast<std::size_t>(n));
    }
    std::vector<char> buffer;

protected:
    void DefineProperties(TFiler* filer) override {
        filer->DefineProperty(
            "Text",
            [](TReader* r) {
                r->ReadString();
                throw std::bad_alloc();
            },
            nullptr, false);
    }
};

// A band of columns: a collection item that holds a collection of its own.
class TTestBand : public TCollectionItem {
    PLANTMON_CLASS(TTestBand, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    TCollection* Cells() const { return cells_.get(); }

private:
    std::unique_ptr<TCollection> cells_ = std::make_unique<TCollection>(CollectionItemClassOf<TTestColumn>());
};

class TBandStore : public TComponent {
    PLANTMON_CLASS(TBandStore, TComponent)
public:
    using TComponent::TComponent;
    TCollection* Bands() const { return bands_.get(); }

private:
    std::unique_ptr<TCollection> bands_ = std::make_unique<TCollection>(CollectionItemClassOf<TTestBand>());
};

// Reads a column's stored width into its initial width, as a grid that fits its columns needs.
class TColumnWidthInterceptor : public TStoragePropertyInterceptor {
    PLANTMON_CLASS(TColumnWidthInterceptor, TStoragePropertyInterceptor)
public:
    using TStoragePropertyInterceptor::TStoragePropertyInterceptor;
    void SetWidth(int w) { width_ = w; }
    void Readed() override {
        if (width_ >= 0) static_cast<TTestColumn*>(Target())->initialWidth = width_;
    }

private:
    int width_ = -1;
};

// Remembers the columns it applied its width to.
std::vector<TObject*> appliedTo;
class TRecordingWidthInterceptor : public TColumnWidthInterceptor {
    PLANTMON_CLASS(TRecordingWidthInterceptor, TColumnWidthInterceptor)
public:
    using TColumnWidthInterceptor::TColumnWidthInterceptor;
    void Readed() override {
        appliedTo.push_back(Target());
        TColumnWidthInterceptor::Readed();
    }
};

// Options is a set of the shades.
const TTypeInfo kShadeSet{tkSet, "TShadeSetT", nullptr, {"shLight", "shMedium", "shDark"}};

const bool registered = [] {
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    PTypeInfo text = TypeInfoOf(tkLString, "String");
    RegisterPublishedProperties(TTestColumn::StaticClass(),
                                {MakeProperty<TTestColumn>("Caption", text, &TTestColumn::Caption, &TTestColumn::SetCaption),
                                 MakeProperty<TTestColumn>("Width", integer, &TTestColumn::Width, &TTestColumn::SetWidth)});
    RegisterPublishedProperties(TTestFont::StaticClass(),
                                {MakeProperty<TTestFont>("Name", text, &TTestFont::Name, &TTestFont::SetName),
                                 MakeProperty<TTestFont>("Size", integer, &TTestFont::Size, &TTestFont::SetSize)});
    TPropInfo onClick;
    onClick.Name = "OnClick";
    onClick.PropType = TypeInfoOf(tkMethod, "TNotifyEvent");
    RegisterPublishedProperties(
        TTestGrid::StaticClass(),
        {MakeProperty<TTestGrid>("Columns", ClassTypeInfo(TCollection::StaticClass()), &TTestGrid::Columns),
         MakeProperty<TTestGrid>("Font", ClassTypeInfo(TTestFont::StaticClass()), &TTestGrid::Font),
         MakeProperty<TTestGrid>("Color", TypeInfoOf(tkInteger, "TColor"), &TTestGrid::Colour, &TTestGrid::SetColour),
         MakeProperty<TTestGrid>("Shade", EnumTypeInfo("TShadeT", {"shLight", "shMedium", "shDark"}), &TTestGrid::Shade,
                                 &TTestGrid::SetShade),
         MakeProperty<TTestGrid>("Options", &kShadeSet, &TTestGrid::Options, &TTestGrid::SetOptions),
         MakeProperty<TTestGrid>("Ratio", TypeInfoOf(tkFloat, "Double"), &TTestGrid::Ratio, &TTestGrid::SetRatio),
         MakeProperty<TTestGrid>("Buddy", ClassTypeInfo(TComponent::StaticClass()), &TTestGrid::Buddy,
                                 &TTestGrid::SetBuddy),
         onClick});
    RegisterPublishedProperties(TTestStore::StaticClass(),
                                {MakeProperty<TTestStore>("Text", text, &TTestStore::Text, &TTestStore::SetText),
                                 MakeProperty<TTestStore>("Count", integer, &TTestStore::Count, &TTestStore::SetCount)});
    RegisterPublishedProperties(TGreedyStore::StaticClass(),
                                {MakeProperty<TGreedyStore>("Count", integer, &TGreedyStore::Count, &TGreedyStore::SetCount)});
    RegisterPublishedProperties(
        TTestBand::StaticClass(),
        {MakeProperty<TTestBand>("Cells", ClassTypeInfo(TCollection::StaticClass()), &TTestBand::Cells)});
    RegisterPublishedProperties(
        TBandStore::StaticClass(),
        {MakeProperty<TBandStore>("Bands", ClassTypeInfo(TCollection::StaticClass()), &TBandStore::Bands)});
    RegisterPublishedProperties(TOtherStore::StaticClass(),
                                {MakeProperty<TOtherStore>("Text", text, &TOtherStore::Text, &TOtherStore::SetText)});
    TPropInfo width = MakeProperty<TColumnWidthInterceptor>("Width", integer, [](TColumnWidthInterceptor*) { return 0; },
                                                            &TColumnWidthInterceptor::SetWidth);
    width.GetOrd = nullptr;  // write only: the writer stores the column's own width
    RegisterPublishedProperties(TColumnWidthInterceptor::StaticClass(), {width});
    RegisterPublishedProperties(TRecordingWidthInterceptor::StaticClass(), {width});
    return true;
}();

std::unique_ptr<TStringList> paths(std::initializer_list<const char*> lines) {
    auto list = std::make_unique<TStringList>();
    for (const char* l : lines) list->Add(l);
    return list;
}

bool streamHas(TMemoryStream& s, const std::string& text) {
    const char* data = static_cast<const char*>(s.Memory());
    return std::string(data, static_cast<std::size_t>(s.Size())).find(text) != std::string::npos;
}

// A form with a panel holding a grid, a grid on the form and a non-visual store.
struct Tree {
    TForm* form = nullptr;
    TPanel* panel = nullptr;
    TTestGrid* grid = nullptr;  // on the panel
    TTestGrid* flat = nullptr;  // on the form
    TTestStore* store = nullptr;
    explicit Tree(const char* name) {
        guitest::EnsureApp();
        form = NewForm<TForm>(nullptr);
        form->SetName(name);
        panel = new TPanel(form);
        panel->SetName("Panel1");
        panel->SetParent(form);
        grid = new TTestGrid(form);
        grid->SetName("Grid1");
        grid->SetParent(panel);
        flat = new TTestGrid(form);
        flat->SetName("Grid2");
        flat->SetParent(form);
        store = new TTestStore(form);
        store->SetName("Store1");
        for (int i = 0; i < 3; ++i) {
            auto* c = static_cast<TTestColumn*>(grid->Columns()->Add());
            c->SetCaption("Колонка " + AnsiString(std::to_string(i)));
            c->SetWidth(50 + i);
        }
    }
    ~Tree() { form->Free(); }
    TTestColumn* column(TTestGrid* g, int i) const { return static_cast<TTestColumn*>(g->Columns()->Items(i)); }
};

void write(TComponent* owner, TStrings* list, TMemoryStream& out) {
    TPropWriterGx writer(&out);
    writer.WriteOwnerProperties(owner, list);
    out.SetPosition(0);
}

void read(TComponent* owner, TMemoryStream& in) {
    in.SetPosition(0);
    TPropReaderGx reader(&in);
    reader.ReadOwnerProperties(owner);
}

TEST(PropFiler, TheListedPropertiesOfATreeComeBackAndNothingElse) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    Tree other("OtherForm");
    a.form->SetTag(5);
    a.store->SetText("Смена 2");
    a.store->SetCount(17);
    a.grid->SetColour(clRed);
    a.grid->SetShade(shDark);
    a.grid->SetOptions((1 << shLight) | (1 << shDark));
    a.grid->SetRatio(2.5);
    a.grid->Font()->SetName("Courier New");
    a.grid->Font()->SetSize(11);
    a.grid->note = "заметка";
    a.grid->SetBuddy(other.store);  // on another form: "OtherForm.Store1"
    a.flat->SetBuddy(a.store);
    a.flat->SetRatio(7);
    a.panel->SetTag(3);  // listed after its child's paths
    auto list = paths({"<P>.Tag", "Store1.<P>.Text", "Store1.<P>.Count", "Panel1.Grid1.<P>.Color",
                       "Panel1.Grid1.<P>.Shade", "Panel1.Grid1.<P>.Options", "Panel1.Grid1.<P>.Font",
                       "Panel1.Grid1.<P>.Columns", "Panel1.Grid1.<P>.Note", "Panel1.Grid1.<P>.Buddy",
                       "Panel1.Grid1.<P>.OnClick", "Panel1.<P>.Tag", "Grid2.<P>.Buddy"});
    TMemoryStream stream;
    write(a.form, list.get(), stream);
    EXPECT_TRUE(streamHas(stream, "clRed"));           // a colour by its name
    EXPECT_TRUE(streamHas(stream, "OtherForm.Store1"));  // a component of another form

    Tree b("FormB");
    b.grid->Columns()->Clear();
    b.grid->Columns()->Add();
    read(b.form, stream);
    EXPECT_EQ(b.form->Tag(), 5);
    EXPECT_EQ(b.store->Text(), "Смена 2");
    EXPECT_EQ(b.store->Count(), 17);
    EXPECT_EQ(b.grid->Colour(), clRed);
    EXPECT_EQ(b.grid->Shade(), shDark);
    EXPECT_EQ(b.grid->Options(), (1 << shLight) | (1 << shDark));
    EXPECT_EQ(b.grid->Font()->Name(), "Courier New");
    EXPECT_EQ(b.grid->Font()->Size(), 11);
    EXPECT_EQ(b.grid->note, "заметка");
    EXPECT_EQ(b.grid->Buddy(), other.store);
    EXPECT_EQ(b.flat->Buddy(), b.store);  // the reading form's own store
    EXPECT_EQ(b.panel->Tag(), 3);
    EXPECT_EQ(b.grid->Tag(), 0);
    ASSERT_EQ(b.grid->Columns()->Count(), 3);
    EXPECT_EQ(b.column(b.grid, 1)->Caption(), "Колонка 1");
    EXPECT_EQ(b.column(b.grid, 2)->Width(), 52);
    // Not listed: not stored.
    EXPECT_EQ(b.grid->Ratio(), 0);
    EXPECT_EQ(b.flat->Ratio(), 0);
}

// What is read back is written again byte for byte: every kind of value (a negative number, the
// least integer, a colour, an enumeration, a set, a fraction that has no exact binary form, a huge
// number, texts with quotes, line breaks and Russian letters, an empty text, references within and
// outside the form, a collection and an object entered whole), so storage saved again after a
// restore is the storage it was.
TEST(PropFiler, WhatIsReadBackIsWrittenAgainByteForByte) {
    Tree other("OtherForm");
    auto list =
        paths({"<P>.Tag", "Store1.<P>.Text", "Store1.<P>.Count", "Panel1.Grid1.<P>.Color", "Panel1.Grid1.<P>.Shade",
               "Panel1.Grid1.<P>.Options", "Panel1.Grid1.<P>.Font", "Panel1.Grid1.<P>.Columns", "Panel1.Grid1.<P>.Note",
               "Panel1.Grid1.<P>.Buddy", "Panel1.Grid1.<P>.Ratio", "Panel1.Grid1.<P>.OnClick", "Panel1.<P>.Tag",
               "Grid2.<P>.Buddy", "Grid2.<P>.Ratio"});
    TMemoryStream first, again;
    {
        Tree a("FormA");
        a.form->SetTag(-5);
        a.store->SetText("Смена 2\n\t'x' \"y\"");
        a.store->SetCount(-2147483647 - 1);
        a.grid->SetColour(0x7FFFFFFF);
        a.grid->SetShade(shDark);
        a.grid->SetOptions((1 << shLight) | (1 << shDark));
        a.grid->SetRatio(0.1);
        a.grid->Font()->SetName("");
        a.grid->SetBuddy(other.store);
        a.flat->SetBuddy(a.store);
        a.flat->SetRatio(1e300);
        write(a.form, list.get(), first);
    }
    Tree b("FormA");
    read(b.form, first);
    write(b.form, list.get(), again);
    ASSERT_EQ(again.Size(), first.Size());
    EXPECT_EQ(std::memcmp(again.Memory(), first.Memory(), static_cast<std::size_t>(first.Size())), 0);
}

TEST(PropFiler, ItemsByPathAndAnInterceptorOfTheirClass) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    TMemoryStream all, one;
    write(a.form, paths({"Panel1.Grid1.<P>.Columns.<ForAllItems>.Width"}).get(), all);
    write(a.form, paths({"Panel1.Grid1.<P>.Columns.<Item1>"}).get(), one);
    for (const char* name : {"Columns.__Item0.Width", "Columns.__Item1.Width", "Columns.__Item2.Width"})
        EXPECT_TRUE(streamHas(all, name)) << name;
    EXPECT_TRUE(streamHas(one, "Columns.__Item1.Caption"));
    EXPECT_FALSE(streamHas(one, "Columns.__Item0."));

    Tree b("FormB");
    for (int i = 0; i < 3; ++i) b.column(b.grid, i)->SetWidth(10);
    b.column(b.grid, 1)->SetCaption("x");
    read(b.form, all);
    read(b.form, one);
    EXPECT_EQ(b.column(b.grid, 0)->Width(), 50);
    EXPECT_EQ(b.column(b.grid, 2)->Width(), 52);
    EXPECT_EQ(b.column(b.grid, 1)->Caption(), "Колонка 1");
    EXPECT_EQ(b.grid->Columns()->Count(), 3);  // items are filled, not replaced

    // With an interceptor for the columns, the stored widths become their initial widths.
    RegisterReadPropertyInterceptor(TTestColumn::StaticClass(), InterceptorClassOf<TColumnWidthInterceptor>());
    Tree c("FormC");
    read(c.form, all);
    UnregisterReadPropertyInterceptor(TTestColumn::StaticClass(), InterceptorClassOf<TColumnWidthInterceptor>());
    EXPECT_EQ(c.column(c.grid, 0)->initialWidth, 50);
    EXPECT_EQ(c.column(c.grid, 2)->initialWidth, 52);
    EXPECT_EQ(c.column(c.grid, 2)->Width(), 52);  // the column's own width untouched (the writer's were equal)
    Tree d("FormD");
    for (int i = 0; i < 3; ++i) d.column(d.grid, i)->SetWidth(10);
    read(d.form, all);
    EXPECT_EQ(d.column(d.grid, 0)->initialWidth, 0);  // unregistered again
}

// A stream naming the columns twice (items by path, then the whole collection): reading the
// collection again frees the items the first values were held for, and no interceptor is left
// holding one of them.
TEST(PropFiler, ACollectionReadAgainLeavesNoInterceptorWithItsOldItems) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    TMemoryStream stream;
    write(a.form, paths({"Panel1.Grid1.<P>.Columns.<ForAllItems>.Width", "Panel1.Grid1.<P>.Columns"}).get(), stream);
    RegisterReadPropertyInterceptor(TTestColumn::StaticClass(), InterceptorClassOf<TRecordingWidthInterceptor>());
    appliedTo.clear();
    Tree b("FormB");
    read(b.form, stream);
    UnregisterReadPropertyInterceptor(TTestColumn::StaticClass(), InterceptorClassOf<TRecordingWidthInterceptor>());
    ASSERT_EQ(b.grid->Columns()->Count(), 3);
    ASSERT_EQ(appliedTo.size(), 3u) << "one interceptor for each column read last";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(appliedTo[static_cast<std::size_t>(2 - i)], b.column(b.grid, i)) << "applied in reverse order";
        EXPECT_EQ(b.column(b.grid, i)->initialWidth, 50 + i);
        EXPECT_EQ(b.column(b.grid, i)->Caption(), "Колонка " + AnsiString(std::to_string(i)));
    }
}

// The same with the items' own collections named by path first: the collections inside the items
// read again are freed with them, and the update their paths began ends while they still exist.
TEST(PropFiler, ACollectionReadAgainEndsTheUpdateOfTheCollectionsItsItemsHeld) {
    ASSERT_TRUE(registered);
    auto bandedForm = [](const char* name) {
        TForm* form = NewForm<TForm>(nullptr);
        form->SetName(name);
        auto* store = new TBandStore(form);
        store->SetName("Bands1");
        auto* band = store->Bands()->Add();
        for (int i = 0; i < 2; ++i)
            static_cast<TTestColumn*>(static_cast<TTestBand*>(band)->Cells()->Add())->SetWidth(30 + i);
        return std::make_pair(form, store);
    };
    auto [a, aStore] = bandedForm("FormA");
    TMemoryStream stream;
    write(a, paths({"Bands1.<P>.Bands.<ForAllItems>.Cells.<ForAllItems>.Width", "Bands1.<P>.Bands"}).get(), stream);
    a->Free();
    auto [b, bStore] = bandedForm("FormB");
    static_cast<TTestColumn*>(static_cast<TTestBand*>(bStore->Bands()->Items(0))->Cells()->Items(1))->SetWidth(5);
    read(b, stream);
    ASSERT_EQ(bStore->Bands()->Count(), 1);
    TCollection* cells = static_cast<TTestBand*>(bStore->Bands()->Items(0))->Cells();
    ASSERT_EQ(cells->Count(), 2);
    EXPECT_EQ(static_cast<TTestColumn*>(cells->Items(1))->Width(), 31);
    EXPECT_EQ(cells->UpdateCount(), 0);
    EXPECT_EQ(bStore->Bands()->UpdateCount(), 0);
    b->Free();
}

// A number stored for an enumeration outside its values is a damaged value: skipped, or raised.
TEST(PropFiler, AnEnumerationNumberOutsideItsValuesIsRefused) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    a.grid->SetShade(static_cast<TShadeT>(3));  // written as the number: it has no name
    TMemoryStream stream;
    write(a.form, paths({"Panel1.Grid1.<P>.Shade"}).get(), stream);
    Tree b("FormB");
    b.grid->SetShade(shMedium);
    read(b.form, stream);
    EXPECT_EQ(b.grid->Shade(), shMedium);
    IsRaiseReadErrorGx = true;
    EXPECT_THROW(read(b.form, stream), EReadError);
    IsRaiseReadErrorGx = false;
    EXPECT_EQ(b.grid->Shade(), shMedium);
}

// The bounds of a form placed at (40, 30) with size 300 x 200.
const char* const kPlacement[] = {"<P>.Left", "<P>.Top", "<P>.Width", "<P>.Height", "<P>.WindowState",
                                   "<P>.PixelsPerInch"};

std::unique_ptr<TStringList> placementPaths() {
    auto list = std::make_unique<TStringList>();
    for (const char* p : kPlacement) list->Add(p);
    return list;
}

TEST(PropFiler, AMaximizedFormStoresAndGetsBackItsNormalBounds) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    a.form->SetBounds(40, 30, 300, 200);
    guitest::ShowForm(a.form);
    a.form->SetWindowState(wsMaximized);
    ASSERT_TRUE(guitest::WaitFor([&] { return a.form->WindowState() == wsMaximized; }));
    EXPECT_EQ(a.form->NormalBounds(), TRect(40, 30, 340, 230));
    TMemoryStream stream;
    write(a.form, placementPaths().get(), stream);

    Tree b("FormB");
    b.form->SetBounds(5, 5, 100, 100);
    guitest::ShowForm(b.form);
    read(b.form, stream);
    ASSERT_TRUE(guitest::WaitFor([&] { return b.form->WindowState() == wsMaximized; }));
    EXPECT_EQ(b.form->NormalBounds(), TRect(40, 30, 340, 230));
    b.form->SetWindowState(wsNormal);
    ASSERT_TRUE(guitest::WaitFor([&] { return b.form->BoundsRect() == TRect(40, 30, 340, 230); }))
        << b.form->Left() << "," << b.form->Top() << " " << b.form->Width() << "x" << b.form->Height();
}

// A maximized form's placement stored beyond what a control takes (a damaged value, or one scaled
// from a screen of 1 dpi): the position and size keep within a control's bounds as stored and again
// as scaled, so the normal placement's right and bottom edges are numbers a form can keep.
TEST(PropFiler, AMaximizedFormsPlacementBeyondAControlsBoundsKeepsWithinThem) {
    ASSERT_TRUE(registered);
    const struct {
        int position, side, storedPpi, screenPpi;
    } cases[] = {
        {2000000000, 2000000000, 0, 96},
        {2000000000, 2000000000, 96, 96},
        {3570000, 32767, 1, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " at " + std::to_string(c.storedPpi) + " dpi");
        Tree b("FormB");
        b.form->SetBounds(5, 5, 100, 100);
        guitest::ShowForm(b.form);
        TMemoryStream stream;
        TWriter w(&stream);
        w.WriteSignature();
        w.WriteComponentHeader(b.form);
        for (const char* name : {"Left", "Top"}) {
            w.WriteStr(name);
            w.WriteInteger(c.position);
        }
        for (const char* name : {"Width", "Height"}) {
            w.WriteStr(name);
            w.WriteInteger(c.side);
        }
        w.WriteStr("PixelsPerInch");
        w.WriteInteger(c.storedPpi);
        w.WriteStr("WindowState");
        w.WriteIdent("wsMaximized");
        w.WriteListEnd();
        w.WriteListEnd();
        Screen->SetPixelsPerInch(c.screenPpi);
        read(b.form, stream);
        Screen->SetPixelsPerInch(96);
        ASSERT_TRUE(guitest::WaitFor([&] { return b.form->WindowState() == wsMaximized; }));
        const int p = MaxControlPosition, side = MaxControlSide;
        EXPECT_EQ(b.form->NormalBounds(), TRect(p, p, p + side, p + side));
    }
}

TEST(PropFiler, BoundsStoredForAnotherScreenAreScaled) {
    ASSERT_TRUE(registered);
    struct Case {
        int storedPpi;
        int screenPpi;
        TRect expected;
    };
    // 40, 30, 301, 201 at 96 on a 120 screen: 50, 37.5 -> 38, 376.25 -> 376, 251.25 -> 251.
    const Case cases[] = {
        {96, 120, TRect(50, 38, 50 + 376, 38 + 251)},
        {120, 120, TRect(40, 30, 341, 231)},
        {0, 120, TRect(40, 30, 341, 231)},   // no screen stored: taken as it is
        {-96, 120, TRect(40, 30, 341, 231)},
    };
    for (const Case& c : cases) {
        Tree a("FormA");
        a.form->SetBounds(40, 30, 301, 201);
        a.form->SetPixelsPerInch(c.storedPpi);
        TMemoryStream stream;
        write(a.form, placementPaths().get(), stream);
        Tree b("FormB");
        Screen->SetPixelsPerInch(c.screenPpi);
        read(b.form, stream);
        Screen->SetPixelsPerInch(96);
        EXPECT_EQ(b.form->BoundsRect(), c.expected) << "stored at " << c.storedPpi;
    }
}

TEST(PropFiler, ACentredFormKeepsTheRestoredPosition) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    a.form->SetBounds(40, 30, 300, 200);
    TMemoryStream withPos, sizeOnly;
    write(a.form, placementPaths().get(), withPos);
    write(a.form, paths({"<P>.Width", "<P>.Height"}).get(), sizeOnly);
    Tree b("FormB");
    b.form->SetPosition(poScreenCenter);
    read(b.form, sizeOnly);
    EXPECT_EQ(b.form->Position(), poScreenCenter);
    read(b.form, withPos);
    EXPECT_EQ(b.form->Position(), poDesigned);
}

TEST(PropFiler, NamesThatNoLongerExistAreSkippedUnlessErrorsAreRaised) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    a.store->SetText("текст");
    a.store->SetCount(3);
    a.grid->SetColour(clBlue);
    a.grid->Font()->SetSize(14);
    auto list = paths({"Store1.<P>.Count", "Store1.<P>.Text", "Panel1.Grid1.<P>.OnClick", "Panel1.Grid1.<P>.Color",
                       "Panel1.Grid1.<P>.Font.Size", "Grid2.<P>.Color"});
    TMemoryStream stream;
    write(a.form, list.get(), stream);

    // Store1 is of a class without Count, Grid2 is gone, OnClick cannot be read: the rest arrives.
    Tree b("FormB");
    delete b.store;
    auto* other = new TOtherStore(b.form);
    other->SetName("Store1");
    delete b.flat;
    std::vector<std::string> errors;
    {
        stream.SetPosition(0);
        TPropReaderGx reader(&stream);
        reader.OnError = [&](TReader*, const AnsiString& message, bool&) { errors.push_back(message.str()); };
        reader.ReadOwnerProperties(b.form);
    }
    EXPECT_EQ(other->Text(), "текст");
    EXPECT_EQ(b.grid->Colour(), clBlue);
    EXPECT_EQ(b.grid->Font()->Size(), 14);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].rfind("Ошибка чтения Store1.Count: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "Ошибка чтения Grid1.OnClick: Свойство-событие не читается из файла");
    EXPECT_EQ(errors[2].rfind("Ошибка чтения Grid2.Color: ", 0), 0u) << errors[2];  // read into a stand-in

    IsRaiseReadErrorGx = true;
    Tree c("FormC");
    delete c.store;
    (new TOtherStore(c.form))->SetName("Store1");
    try {
        read(c.form, stream);
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message().str().rfind("Ошибка чтения Store1.Count: ", 0), 0u) << e.Message().str();
    }
    IsRaiseReadErrorGx = false;
}

// A reader's callers catch its exceptions, never the standard library's: a value whose memory is
// refused is a value that cannot be read, skipped or raised as any other; one the component reads
// itself is always raised.
TEST(PropFiler, AValueWhoseMemoryIsRefusedIsAReadError) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    a.store->SetCount(1 << 30);
    a.store->SetText("текст");
    a.grid->SetColour(clBlue);
    TMemoryStream counted, texted;
    write(a.form, paths({"Store1.<P>.Count", "Panel1.Grid1.<P>.Color"}).get(), counted);
    write(a.form, paths({"Store1.<P>.Text"}).get(), texted);

    Tree b("FormB");
    delete b.store;
    auto* greedy = new TGreedyStore(b.form);
    greedy->SetName("Store1");
    read(b.form, counted);
    EXPECT_EQ(greedy->Count(), 0);
    EXPECT_EQ(b.grid->Colour(), clBlue) << "the values after the refused one arrive";
    const struct {
        TMemoryStream* stream;
        bool raising;
        const char* message;
    } raised[] = {{&counted, true, "Ошибка чтения Store1.Count: Недостаточно памяти"},
                  {&texted, false, "Ошибка чтения Store1.Text: Недостаточно памяти"},
                  {&texted, true, "Ошибка чтения Store1.Text: Недостаточно памяти"}};
    for (const auto& r : raised) {
        SCOPED_TRACE(r.message);
        IsRaiseReadErrorGx = r.raising;
        try {
            read(b.form, *r.stream);
            ADD_FAILURE() << "read";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), r.message);
        }
        IsRaiseReadErrorGx = false;
    }
    EXPECT_EQ(greedy->Count(), 0);
}

// A stored value the owner no longer has is skipped, however it nests, until it nests deeper than
// any form does: then, as for components nested that deep, the read stops with the stream's read
// error instead of running the stack out.
TEST(PropFiler, NestingBeyondTheBoundIsAReadErrorAlsoWhereValuesAreSkipped) {
    ASSERT_TRUE(registered);
    Tree b("FormB");
    // The owner holds none of the components inside it: each is read into a stand-in.
    TComponent gone(nullptr);
    gone.SetName("Gone");
    for (const testlib::TNesting& c : testlib::NestingAroundTheBound()) {
        SCOPED_TRACE(c.name);
        b.form->SetTag(0);
        TMemoryStream s;
        testlib::WriteNesting(s, c, b.form, &gone);
        if (c.read) {
            read(b.form, s);
            if (c.components == 1) {
                EXPECT_EQ(b.form->Tag(), 5) << "the value after the skipped one is read";
            }
        } else {
            EXPECT_THROW(read(b.form, s), EReadError);
        }
        EXPECT_EQ(b.form->ComponentState() & csLoading, 0u);
    }
}

// Storage cut short (a file written only in part) is refused as a whole: at whatever byte it ends,
// the read raises and no value of it reaches the form, whether errors are raised or skipped.
TEST(PropFiler, StorageCutShortIsRefusedWithNothingApplied) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    a.form->SetTag(5);
    a.store->SetText("Смена 2");
    a.store->SetCount(17);
    a.grid->SetColour(clRed);
    a.grid->Font()->SetSize(11);
    TMemoryStream whole;
    write(a.form,
          paths({"<P>.Tag", "Store1.<P>.Text", "Store1.<P>.Count", "Panel1.Grid1.<P>.Color",
                 "Panel1.Grid1.<P>.Font.Size", "Panel1.Grid1.<P>.Columns.<ForAllItems>.Width"})
              .get(),
          whole);
    const auto* bytes = static_cast<const char*>(whole.Memory());
    Tree b("FormB");
    for (int i = 0; i < 3; ++i) b.column(b.grid, i)->SetWidth(10);
    for (bool raising : {false, true}) {
        IsRaiseReadErrorGx = raising;
        for (long long size = 0; size < whole.Size(); ++size) {
            SCOPED_TRACE(testing::Message()
                         << "raising " << raising << ", " << size << " of " << whole.Size() << " bytes");
            const bool failedBefore = HasFailure();
            TMemoryStream cut;
            cut.WriteBuffer(bytes, size);
            EXPECT_THROW(read(b.form, cut), EStreamError);
            EXPECT_EQ(b.form->Tag(), 0);
            EXPECT_EQ(b.store->Text(), "");
            EXPECT_EQ(b.store->Count(), 0);
            EXPECT_EQ(b.grid->Colour(), 0);
            EXPECT_EQ(b.grid->Font()->Size(), 8);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(b.column(b.grid, i)->Width(), 10);
            EXPECT_EQ(b.form->ComponentState() & csLoading, 0u);
            if (HasFailure() && !failedBefore) break;  // one cut of each kind tells enough
        }
    }
    IsRaiseReadErrorGx = false;
    read(b.form, whole);
    EXPECT_EQ(b.form->Tag(), 5);
    EXPECT_EQ(b.store->Count(), 17);
    EXPECT_EQ(b.column(b.grid, 2)->Width(), 52);
}

// A stored name is walked in a time that grows with its length, however many dots a damaged one
// holds: a name as long as a stored file may be, all dots, is skipped as any other unknown name
// and the values after it arrive, as does a reference of as many dots.
TEST(PropFiler, ANameOfManyDotsIsSkippedAsAnyUnknownName) {
    ASSERT_TRUE(registered);
    std::string dots;  // a length that is no multiple of 256: its first byte is no list's end
    while (dots.size() + 2 < static_cast<std::size_t>(MaxStoredFileSize)) dots += "x.";
    Tree a("FormA");
    a.form->SetTag(5);
    a.store->SetCount(17);
    a.grid->SetColour(clRed);
    TMemoryStream stream;
    {
        TPropWriterGx writer(&stream);
        writer.OnWriteExtraOwnerProps = [&](TPropWriterGx* w) {
            w->WriteStr(AnsiString(dots));  // the stored name
            w->WriteInteger(1);
        };
        writer.WriteOwnerProperties(a.form, paths({"<P>.Tag", "Store1.<P>.Count"}).get());
    }
    TMemoryStream reference;
    {
        TPropWriterGx writer(&reference);
        writer.OnWriteExtraOwnerProps = [&](TPropWriterGx* w) {
            w->WriteStr("ActiveControl");
            w->WriteIdent(AnsiString(dots));
        };
        writer.WriteOwnerProperties(a.form, paths({"Panel1.Grid1.<P>.Color"}).get());
    }
    Tree b("FormB");
    read(b.form, stream);
    read(b.form, reference);
    EXPECT_EQ(b.form->Tag(), 5);
    EXPECT_EQ(b.store->Count(), 17);
    EXPECT_EQ(b.grid->Colour(), clRed);
}

TEST(PropFiler, TheWriterRefusesPathsItCannotFollow) {
    ASSERT_TRUE(registered);
    Tree a("FormA");
    const std::pair<const char*, const char*> cases[] = {
        {"Grid2", "Не указано имя компонента"},
        {"Panel1..<P>.Color", "Не указано имя компонента"},
        {"<P>.", "Не указано имя свойства"},
        {"Grid2.<P>.Font.<Item0>", "Компонент не является коллекцией"},
        {"Grid2.<P>.Colour", "Недопустимое имя свойства: Colour"},
    };
    for (const auto& [path, message] : cases) {
        TMemoryStream stream;
        try {
            write(a.form, paths({path}).get(), stream);
            ADD_FAILURE() << path << ": no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message) << path;
        }
    }
    // A component the owner does not hold stores nothing, and the paths after it still work.
    a.store->SetCount(9);
    TMemoryStream stream;
    write(a.form, paths({"Panel1.Missing.<P>.Color", "Store1.<P>.Count"}).get(), stream);
    Tree b("FormB");
    read(b.form, stream);
    EXPECT_EQ(b.store->Count(), 9);
}

TEST(PropFiler, StreamingChildrenOfFormsAndControls) {
    Tree a("FormA");
    TStringList list;
    GetComponentChildListGx(a.form, a.form, &list, true);
    // Components that are no controls, then the form's own controls; the grid on the panel is the
    // panel's child.
    EXPECT_EQ(list.CommaText(), "Store1,Panel1,Grid2");
    GetComponentChildListGx(a.panel, a.form, &list, true);
    EXPECT_EQ(list.CommaText(), "Grid1");
    EXPECT_EQ(FindChildComponent(a.panel, a.form, "GRID1", true), a.grid);
    EXPECT_EQ(FindChildComponent(a.form, a.form, "Grid1", true), nullptr);
    EXPECT_EQ(FindGlobalComponent("forma"), a.form);
    EXPECT_EQ(GetNextPointSeparatedToken("Panel1.Grid1.<P>"), "Panel1");
    EXPECT_EQ(GetNextPointSeparatedToken("Width"), "Width");
}

// Interceptor classes for the registry: nothing of them is called.
class TICA : public TStoragePropertyInterceptor {
    PLANTMON_CLASS(TICA, TStoragePropertyInterceptor)
public:
    using TStoragePropertyInterceptor::TStoragePropertyInterceptor;
};
class TICB : public TStoragePropertyInterceptor {
    PLANTMON_CLASS(TICB, TStoragePropertyInterceptor)
public:
    using TStoragePropertyInterceptor::TStoragePropertyInterceptor;
};
class TBase1 : public TPersistent {
    PLANTMON_CLASS(TBase1, TPersistent)
};
class TMid1 : public TBase1 {
    PLANTMON_CLASS(TMid1, TBase1)
};
class TLeaf1 : public TMid1 {
    PLANTMON_CLASS(TLeaf1, TMid1)
};

TEST(PropFiler, TheNearestRegisteredClassGivesTheInterceptor) {
    EXPECT_EQ(GetInterceptorForTarget(TForm::StaticClass()).Class, TFormStoragePropertyInterceptor::StaticClass());
    EXPECT_FALSE(GetInterceptorForTarget(TLeaf1::StaticClass()));
    RegisterReadPropertyInterceptor(TBase1::StaticClass(), InterceptorClassOf<TICA>());
    EXPECT_EQ(GetInterceptorForTarget(TLeaf1::StaticClass()).Class, TICA::StaticClass());  // two steps down
    RegisterReadPropertyInterceptor(TMid1::StaticClass(), InterceptorClassOf<TICB>());
    EXPECT_EQ(GetInterceptorForTarget(TLeaf1::StaticClass()).Class, TICB::StaticClass());  // the parent wins
    EXPECT_EQ(GetInterceptorForTarget(TBase1::StaticClass()).Class, TICA::StaticClass());
    RegisterReadPropertyInterceptor(TBase1::StaticClass(), InterceptorClassOf<TICB>());  // replaces TICA
    EXPECT_EQ(GetInterceptorForTarget(TBase1::StaticClass()).Class, TICB::StaticClass());
    UnregisterReadPropertyInterceptor(TMid1::StaticClass(), InterceptorClassOf<TICA>());  // no such pair
    EXPECT_EQ(GetInterceptorForTarget(TMid1::StaticClass()).Class, TICB::StaticClass());
    UnregisterReadPropertyInterceptor(TMid1::StaticClass(), InterceptorClassOf<TICB>());
    UnregisterReadPropertyInterceptor(TBase1::StaticClass(), InterceptorClassOf<TICB>());
    EXPECT_FALSE(GetInterceptorForTarget(TLeaf1::StaticClass()));
}

}  // namespace
