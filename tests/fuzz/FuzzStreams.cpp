// Fuzz target: the component stream reader and the property storage reader, over a small tree of
// components with a collection whose items name a component, an owned object, an enumeration, a
// set, a reference and properties the component defines itself, and a speed button with a glyph (a
// picture kept as a BMP file); the property reader with an interceptor for the collection's items.
// Input: one byte choosing the reader, then the stream. A damaged stream must raise or be skipped,
// never leave a value outside its type, an interceptor or a reference waiting for a freed object, nor
// take memory out of proportion to it (scripts/fuzz runs with a memory limit per input); what was
// read must be writable again.
#include "gridlib/editors/CalculatorGx.h"
#include "gridlib/editors/PropFilerGx.h"
#include "gridlib/editors/ToolCtrlsGx.h"
#include "gui/Forms.h"
#include "rtl/Filers.h"
#include "tests/testlib/ChildHolder.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

enum TFzShade { fsLight, fsMedium, fsDark };

class TFzBox;

class TFzItem : public TCollectionItem {
    PLANTMON_CLASS(TFzItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w; }
    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& c) { caption_ = c; }
    TFzShade Shade() const { return shade_; }
    void SetShade(TFzShade s) { shade_ = s; }
    // A box only: a component of another class is refused.
    TFzBox* Partner() const { return partner_; }
    void SetPartner(TFzBox* b) { partner_ = b; }
    int initialWidth = 0;

private:
    int width_ = 64;
    AnsiString caption_;
    TFzShade shade_ = fsLight;
    TFzBox* partner_ = nullptr;
};

class TFzFont : public TPersistent {
    PLANTMON_CLASS(TFzFont, TPersistent)
public:
    AnsiString Name() const { return name_; }
    void SetName(const AnsiString& n) { name_ = n; }
    int Size() const { return size_; }
    void SetSize(int s) { size_ = s; }

private:
    AnsiString name_ = "Arial";
    int size_ = 8;
};

class TFzBox : public TComponent {
    PLANTMON_CLASS(TFzBox, TComponent)
public:
    explicit TFzBox(TComponent* owner) : TComponent(owner) {}
    TCollection* Items() const { return items_.get(); }
    TFzFont* Font() const { return font_.get(); }
    double Ratio() const { return ratio_; }
    void SetRatio(double r) { ratio_ = r; }
    TFzShade Shade() const { return shade_; }
    void SetShade(TFzShade s) { shade_ = s; }
    long long Shades() const { return shades_; }
    void SetShades(long long s) { shades_ = s; }
    bool Shown() const { return shown_; }
    void SetShown(bool b) { shown_ = b; }
    TComponent* Buddy() const { return buddy_; }
    void SetBuddy(TComponent* c) { buddy_ = c; }
    long long Big() const { return big_; }
    void SetBig(long long v) { big_ = v; }
    TDateTime Stamp() const { return stamp_; }
    void SetStamp(TDateTime t) { stamp_ = t; }
    Variant Value() const { return value_; }
    void SetValue(const Variant& v) { value_ = v; }
    AnsiString note;
    std::string blob;

protected:
    void DefineProperties(TFiler* filer) override {
        filer->DefineProperty(
            "Note", [this](TReader* r) { note = r->ReadString(); }, [this](TWriter* w) { w->WriteString(note); },
            !note.IsEmpty());
        filer->DefineBinaryProperty(
            "Blob",
            [this](TStream* s) {
                blob.resize(static_cast<std::size_t>(s->Size()));
                s->ReadBuffer(blob.data(), s->Size());
            },
            [this](TStream* s) { s->WriteBuffer(blob.data(), static_cast<long long>(blob.size())); }, !blob.empty());
    }

private:
    std::unique_ptr<TCollection> items_ = std::make_unique<TCollection>(CollectionItemClassOf<TFzItem>());
    std::unique_ptr<TFzFont> font_ = std::make_unique<TFzFont>();
    double ratio_ = 0;
    TFzShade shade_ = fsLight;
    long long shades_ = 0;
    bool shown_ = true;
    TComponent* buddy_ = nullptr;
    long long big_ = 0;
    TDateTime stamp_ = 0;
    Variant value_;
};

// The root: its own components are its streaming children. It keeps a class name of its own, which the
// kept inputs name.
class TFzRoot : public testlib::THolder {
    PLANTMON_CLASS(TFzRoot, testlib::THolder)
public:
    using testlib::THolder::THolder;
};

// Holds a stored width for its item until the item's component is read, then applies it.
class TFzWidthInterceptor : public TStoragePropertyInterceptor {
    PLANTMON_CLASS(TFzWidthInterceptor, TStoragePropertyInterceptor)
public:
    using TStoragePropertyInterceptor::TStoragePropertyInterceptor;
    void SetWidth(int w) { width_ = w; }
    void Readed() override { static_cast<TFzItem*>(Target())->initialWidth = width_; }

private:
    int width_ = 0;
};

const TTypeInfo kShadeSet{tkSet, "TFzShades", nullptr, {"fsLight", "fsMedium", "fsDark"}};

const bool registered = [] {
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    PTypeInfo text = TypeInfoOf(tkLString, "AnsiString");
    PTypeInfo shade = EnumTypeInfo("TFzShade", {"fsLight", "fsMedium", "fsDark"});
    RegisterPublishedProperties(TFzItem::StaticClass(),
                                {MakeProperty<TFzItem>("Width", integer, &TFzItem::Width, &TFzItem::SetWidth, 64),
                                 MakeProperty<TFzItem>("Caption", text, &TFzItem::Caption, &TFzItem::SetCaption),
                                 MakeProperty<TFzItem>("Shade", shade, &TFzItem::Shade, &TFzItem::SetShade, 0),
                                 MakeProperty<TFzItem>("Partner", ClassTypeInfo(TFzBox::StaticClass()), &TFzItem::Partner,
                                                       &TFzItem::SetPartner)});
    RegisterPublishedProperties(TFzFont::StaticClass(),
                                {MakeProperty<TFzFont>("Name", text, &TFzFont::Name, &TFzFont::SetName),
                                 MakeProperty<TFzFont>("Size", integer, &TFzFont::Size, &TFzFont::SetSize, 8)});
    RegisterPublishedProperties(
        TFzBox::StaticClass(),
        {MakeProperty<TFzBox>("Items", ClassTypeInfo(TCollection::StaticClass()), &TFzBox::Items),
         MakeProperty<TFzBox>("Font", ClassTypeInfo(TFzFont::StaticClass()), &TFzBox::Font),
         MakeProperty<TFzBox>("Ratio", TypeInfoOf(tkFloat, "Double"), &TFzBox::Ratio, &TFzBox::SetRatio),
         MakeProperty<TFzBox>("Shade", shade, &TFzBox::Shade, &TFzBox::SetShade, 0),
         MakeProperty<TFzBox>("Shades", &kShadeSet, &TFzBox::Shades, &TFzBox::SetShades, 0),
         MakeProperty<TFzBox>("Shown", EnumTypeInfo("Boolean", {"False", "True"}), &TFzBox::Shown, &TFzBox::SetShown, 1),
         MakeProperty<TFzBox>("Buddy", ClassTypeInfo(TComponent::StaticClass()), &TFzBox::Buddy, &TFzBox::SetBuddy),
         MakeProperty<TFzBox>("Big", TypeInfoOf(tkInt64, "Int64"), &TFzBox::Big, &TFzBox::SetBig, 0),
         MakeProperty<TFzBox>("Stamp", TypeInfoOf(tkFloat, "TDateTime"), &TFzBox::Stamp, &TFzBox::SetStamp),
         MakeProperty<TFzBox>("Value", TypeInfoOf(tkVariant, "Variant"), &TFzBox::Value, &TFzBox::SetValue)});
    RegisterClass<TFzBox>();
    RegisterClass<TFzRoot>();  // a component an item's partner cannot be
    TPropInfo width = MakeProperty<TFzWidthInterceptor>("Width", integer, [](TFzWidthInterceptor*) { return 0; },
                                                        &TFzWidthInterceptor::SetWidth);
    width.GetOrd = nullptr;  // write only: the writer stores the item's own width
    RegisterPublishedProperties(TFzWidthInterceptor::StaticClass(), {width});
    return true;
}();

// The calculator's unit registers the speed button's class (its buttons are read by class name):
// linked here as the program links it, so a stream may name the class.
[[gnu::used]] const auto linkCalculatorUnit = &TCalculatorGx::ButtonOfKey;

// The speed button is a control: the application comes first, once.
void ensureApplication() {
    static const bool ready = [] {
        Application->Initialize();
        // Freed at exit, before the leak checker looks, and what the toolkit holds with it.
        std::atexit([] { delete QCoreApplication::instance(); });
        if (!GetClass("TSpeedButtonGx")) {
            std::fprintf(stderr, "the speed button's class is not registered\n");
            std::abort();
        }
        return true;
    }();
    (void)ready;
}

// A root with two boxes, the first with three items and everything set, and a speed button with a
// glyph.
struct Tree {
    TFzRoot root{nullptr};
    TComponent made{nullptr};  // owns what the reader makes from the stream's class
    TFzBox* box = nullptr;
    TFzBox* other = nullptr;
    TSpeedButtonGx* button = nullptr;
    Tree() {
        ensureApplication();
        root.SetName("Root");
        box = new TFzBox(&root);
        box->SetName("Box1");
        other = new TFzBox(&root);
        other->SetName("Box2");
        button = new TSpeedButtonGx(&root);
        button->SetName("Button1");
    }
    void fill() {
        TBitmap* glyph = button->Glyph();
        glyph->SetSize(5, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) glyph->Canvas()->SetPixels(x, y, static_cast<TColor>(RGB(x * 50, y * 90, 7)));
        for (int i = 0; i < 3; ++i) {
            auto* item = static_cast<TFzItem*>(box->Items()->Add());
            item->SetWidth(50 + i);
            item->SetCaption("Колонка " + IntToStr(i));
            item->SetShade(static_cast<TFzShade>(i));
        }
        static_cast<TFzItem*>(box->Items()->Items(1))->SetPartner(other);
        box->Font()->SetSize(11);
        box->SetRatio(2.5);
        box->SetShade(fsDark);
        box->SetShades(5);
        box->SetShown(false);
        box->SetBuddy(other);
        box->SetBig(1LL << 40);
        box->SetStamp(40315.5);
        box->SetValue(Variant("значение"));
        box->note = "заметка";
        box->blob = std::string("\0\1\2\377", 4);
    }
};

enum Reader : std::uint8_t { IntoComponent, NewComponent, Properties, PropertiesRaising, IntoButton, ReaderCount };

// Everything read is written again: a value outside its type shows here if nowhere else.
void writeBack(TComponent* c) {
    TMemoryStream out;
    TWriter w(&out);
    w.SetRoot(c->Owner());
    w.WriteSignature();
    w.WriteComponent(c);
}

void run(Reader reader, const std::uint8_t* data, std::size_t size) {
    Tree t;
    t.fill();  // items for the stored paths to name
    TMemoryStream in;
    in.WriteBuffer(data, static_cast<long long>(size));
    in.SetPosition(0);
    switch (reader) {
    case IntoComponent:
    case NewComponent:
    case IntoButton: {
        TReader r(&in);
        r.SetRoot(&t.root);
        r.SetLookupRoot(&t.root);
        r.SetOwner(reader == NewComponent ? &t.made : &t.root);
        r.ReadSignature();
        TComponent* into = nullptr;
        if (reader == IntoComponent) into = t.box;
        else if (reader == IntoButton) into = t.button;
        TComponent* c = r.ReadComponent(into);
        if (c) writeBack(c);
        break;
    }
    default: {
        IsRaiseReadErrorGx = reader == PropertiesRaising;
        RegisterReadPropertyInterceptor(TFzItem::StaticClass(), InterceptorClassOf<TFzWidthInterceptor>());
        struct Restore {
            ~Restore() {
                UnregisterReadPropertyInterceptor(TFzItem::StaticClass(), InterceptorClassOf<TFzWidthInterceptor>());
                IsRaiseReadErrorGx = false;
            }
        } restore;
        TPropReaderGx r(&in);
        r.ReadOwnerProperties(&t.root);
        writeBack(t.box);
        writeBack(t.other);
        writeBack(t.button);
        break;
    }
    }
}

void writeFile(const std::string& path, Reader reader, TMemoryStream& s) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const char kind = static_cast<char>(reader);
    out.write(&kind, 1);
    out.write(static_cast<const char*>(s.Memory()), static_cast<std::streamsize>(s.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || !registered) return 0;
    try {
        run(static_cast<Reader>(data[0] % ReaderCount), data + 1, size - 1);
    } catch (const Exception&) {
        // A damaged stream raises; nothing else may come of it.
    }
    return 0;
}

// A glyph's Data whose BMP header states 8192 x 4095 pixels of 32 bits and holds 68 bytes of them:
// read as it states, it asks for 128 MB and shows what the memory held.
std::string lyingGlyphData() {
    std::string file(122, '\0');
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, 122, 4);    // the file's size
    put(10, 54, 4);    // the pixels' offset
    put(14, 40, 4);    // the header's size
    put(18, 8192, 4);  // width
    put(22, 4095, 4);  // height
    put(26, 1, 2);     // planes
    put(28, 32, 2);    // bits per pixel
    std::string data(4, '\0');
    for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>(file.size() >> (8 * i));
    return data + file;
}

// The kept inputs: a whole component, property paths naming the collection twice, an enumeration
// stored as a number outside its values, components whose items name a component read after them:
// with the collection given again (which frees the item the reference waits for), and naming one of
// a class the item refuses; a speed button with its glyph, and one whose glyph's header lies; and
// streams nesting far deeper than an input of the run's usual length can (children inside children,
// lists inside a value the property storage skips), which the readers' bound stops; and a collection
// of more empty items than the readers make, which their bound refuses.
extern "C" void PlantmonFuzzWriteSeeds(const char* dir) {
    const std::string d(dir);
    {
        Tree t;
        TMemoryStream s;
        TWriter w(&s);
        w.WriteSignature();
        w.WriteComponentHeader(&t.root);
        w.WriteStr("Vanished");
        constexpr int lists = 8192;
        for (int i = 0; i < lists; ++i) w.WriteListBegin();
        for (int i = 0; i < lists; ++i) w.WriteListEnd();
        w.WriteListEnd();
        w.WriteListEnd();
        writeFile(d + "/deep-lists-properties", Properties, s);
    }
    {
        Tree t;
        TMemoryStream s;
        TWriter w(&s);
        w.WriteSignature();
        w.WriteComponentHeader(t.box);
        w.WriteListEnd();
        constexpr int children = 1024;
        TFzBox child(nullptr);
        for (int i = 0; i < children; ++i) {
            child.SetName("B" + IntToStr(i));
            w.WriteComponentHeader(&child);
            w.WriteListEnd();
        }
        for (int i = 0; i <= children; ++i) w.WriteListEnd();
        writeFile(d + "/deep-children", IntoComponent, s);
        writeFile(d + "/deep-children-properties", Properties, s);
    }
    auto referring = [&](const char* name, const char* partnerClass, int lists) {
        Tree t;
        TMemoryStream s;
        TWriter w(&s);
        w.SetRoot(&t.root);
        w.SetLookupRoot(&t.root);
        w.WriteSignature();
        w.WriteComponentHeader(t.box);
        for (int i = 0; i < lists; ++i) {
            w.WriteStr("Items");
            w.WriteValue(vaCollection);
            w.WriteListBegin();
            w.WriteStr(i == 0 ? "Partner" : "Width");
            if (i == 0) w.WriteIdent("Box1.Later");
            else w.WriteInteger(5);
            w.WriteListEnd();
            w.WriteListEnd();
        }
        w.WriteListEnd();
        // The child the first list's item names, read after the box's properties.
        std::unique_ptr<TComponent> later;
        if (std::string(partnerClass) == "TFzBox") later = std::make_unique<TFzBox>(nullptr);
        else later = std::make_unique<TFzRoot>(nullptr);
        later->SetName("Later");
        w.WriteComponent(later.get());
        w.WriteListEnd();
        writeFile(d + "/" + name, IntoComponent, s);
    };
    referring("reference-in-collection-read-twice", "TFzBox", 2);
    referring("reference-refused", "TFzRoot", 1);
    // A whole component of the filled tree: read into the tree's own, and made anew by its class name.
    auto whole = [&](const char* into, const char* made, Reader reader) {
        Tree t;
        t.fill();
        TMemoryStream s;
        TWriter w(&s);
        w.SetRoot(&t.root);
        w.SetLookupRoot(&t.root);
        w.WriteSignature();
        w.WriteComponent(reader == IntoButton ? static_cast<TComponent*>(t.button) : t.box);
        writeFile(d + "/" + into, reader, s);
        writeFile(d + "/" + made, NewComponent, s);
    };
    whole("component", "new-component", IntoComponent);
    whole("glyph", "new-button", IntoButton);
    {
        Tree t;
        t.fill();
        t.box->SetShade(static_cast<TFzShade>(3));
        TMemoryStream s;
        TWriter w(&s);
        w.SetRoot(&t.root);
        w.WriteSignature();
        w.WriteComponent(t.box);
        writeFile(d + "/enum-out-of-range", IntoComponent, s);
    }
    auto props = [&](const char* name, std::initializer_list<const char*> paths, bool outOfRange) {
        Tree t;
        t.fill();
        if (outOfRange) t.box->SetShade(static_cast<TFzShade>(3));
        TStringList list;
        for (const char* p : paths) list.Add(p);
        TMemoryStream s;
        TPropWriterGx w(&s);
        w.WriteOwnerProperties(&t.root, &list);
        writeFile(d + "/" + name, Properties, s);
        writeFile(d + "/" + name + "-raising", PropertiesRaising, s);
    };
    props("properties", {"<P>.Tag", "Box1.<P>.Font", "Box1.<P>.Shades", "Box1.<P>.Buddy", "Box1.<P>.Note",
                         "Box1.<P>.Items.<Item1>", "Box2.<P>.Ratio"}, false);
    props("collection-twice", {"Box1.<P>.Items.<ForAllItems>.Width", "Box1.<P>.Items"}, false);
    props("properties-enum-out-of-range", {"Box1.<P>.Shade"}, true);
    props("glyph-properties", {"Button1.<P>.Glyph"}, false);
    for (const bool storage : {false, true}) {
        Tree t;
        TMemoryStream s;
        TWriter w(&s);
        w.WriteSignature();
        if (storage) {
            w.WriteComponentHeader(&t.root);
            w.WriteListEnd();
        }
        w.WriteComponentHeader(t.box);
        w.WriteStr("Items");
        w.WriteValue(vaCollection);
        for (int i = 0; i <= TReader::MaxCollectionItems; ++i) {
            w.WriteListBegin();
            w.WriteListEnd();
        }
        w.WriteListEnd();
        w.WriteStr("Tag");
        w.WriteInteger(5);
        w.WriteListEnd();
        w.WriteListEnd();
        if (storage) w.WriteListEnd();
        writeFile(d + (storage ? "/collection-items-beyond-bound-properties" : "/collection-items-beyond-bound"),
                  storage ? Properties : IntoComponent, s);
    }
    {
        Tree t;
        TMemoryStream s;
        TWriter w(&s);
        w.WriteSignature();
        w.WriteComponentHeader(t.button);
        w.WriteStr("Glyph.Data");
        const std::string data = lyingGlyphData();
        w.WriteBinary(data.data(), static_cast<long long>(data.size()));
        w.WriteListEnd();
        w.WriteListEnd();
        writeFile(d + "/glyph-lying-header", IntoButton, s);
    }
}
