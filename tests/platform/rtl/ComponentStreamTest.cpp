// The component stream: a component with owned objects, a collection and properties of its own
// written and read back; what the reader refuses; skipping values; comparing collections.
#include "rtl/Filers.h"

#include "testlib/ChildHolder.h"
#include "testlib/NestedStreams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

enum TShade { shLight, shMedium, shDark };

class TSample;

class TSampleItem : public TCollectionItem {
    PLANTMON_CLASS(TSampleItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w; }
    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& c) { caption_ = c; }
    bool Shown() const { return shown_; }
    void SetShown(bool b) { shown_ = b; }
    TSample* Partner() const { return partner_; }
    void SetPartner(TSample* p) { partner_ = p; }

private:
    int width_ = 64;
    AnsiString caption_;
    bool shown_ = true;
    TSample* partner_ = nullptr;
};

// An owned object: its properties go under its property's name.
class TSampleFont : public TPersistent {
    PLANTMON_CLASS(TSampleFont, TPersistent)
public:
    AnsiString Name() const { return name_; }
    void SetName(const AnsiString& n) { name_ = n; }
    int Size() const { return size_; }
    void SetSize(int s) { size_ = s; }

private:
    AnsiString name_ = "Arial";
    int size_ = 8;
};

class TSample : public TComponent {
    PLANTMON_CLASS(TSample, TComponent)
public:
    explicit TSample(TComponent* owner) : TComponent(owner), items_(std::make_unique<TCollection>(CollectionItemClassOf<TSampleItem>())) {}
    TCollection* Items() const { return items_.get(); }
    TSampleFont* Font() const { return font_.get(); }
    double Ratio() const { return ratio_; }
    void SetRatio(double r) { ratio_ = r; }
    TShade Shade() const { return shade_; }
    void SetShade(TShade s) { shade_ = s; }
    long long Shades() const { return shades_; }
    void SetShades(long long s) { shades_ = s; }
    TComponent* Buddy() const { return buddy_; }
    void SetBuddy(TComponent* c) { buddy_ = c; }
    long long Big() const { return big_; }
    void SetBig(long long v) { big_ = v; }
    AnsiString note;          // streamed as the defined property "Note" when not empty
    std::string blob;         // streamed as the binary property "Blob" when not empty
    int loaded = 0;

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
    void Loaded() override {
        TComponent::Loaded();
        ++loaded;
    }

private:
    std::unique_ptr<TCollection> items_;
    std::unique_ptr<TSampleFont> font_ = std::make_unique<TSampleFont>();
    double ratio_ = 0;
    TShade shade_ = shLight;
    long long shades_ = 0;
    TComponent* buddy_ = nullptr;
    long long big_ = 0;
};

const TTypeInfo kShadeSet{tkSet, "TShades", nullptr, {"shLight", "shMedium", "shDark"}};

const bool registered = [] {
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    PTypeInfo text = TypeInfoOf(tkLString, "AnsiString");
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    RegisterPublishedProperties(TSampleItem::StaticClass(),
                                {MakeProperty<TSampleItem>("Width", integer, &TSampleItem::Width, &TSampleItem::SetWidth, 64),
                                 MakeProperty<TSampleItem>("Caption", text, &TSampleItem::Caption, &TSampleItem::SetCaption),
                                 MakeProperty<TSampleItem>("Shown", boolean, &TSampleItem::Shown, &TSampleItem::SetShown, 1),
                                 MakeProperty<TSampleItem>("Partner", ClassTypeInfo(TSample::StaticClass()),
                                                           &TSampleItem::Partner, &TSampleItem::SetPartner)});
    RegisterPublishedProperties(TSampleFont::StaticClass(),
                                {MakeProperty<TSampleFont>("Name", text, &TSampleFont::Name, &TSampleFont::SetName),
                                 MakeProperty<TSampleFont>("Size", integer, &TSampleFont::Size, &TSampleFont::SetSize, 8)});
    RegisterPublishedProperties(
        TSample::StaticClass(),
        {MakeProperty<TSample>("Items", ClassTypeInfo(TCollection::StaticClass()), &TSample::Items),
         MakeProperty<TSample>("Font", ClassTypeInfo(TSampleFont::StaticClass()), &TSample::Font),
         MakeProperty<TSample>("Ratio", TypeInfoOf(tkFloat, "Double"), &TSample::Ratio, &TSample::SetRatio),
         MakeProperty<TSample>("Shade", EnumTypeInfo("TShade", {"shLight", "shMedium", "shDark"}), &TSample::Shade,
                               &TSample::SetShade, 0),
         MakeProperty<TSample>("Shades", &kShadeSet, &TSample::Shades, &TSample::SetShades, 0),
         MakeProperty<TSample>("Buddy", ClassTypeInfo(TComponent::StaticClass()), &TSample::Buddy, &TSample::SetBuddy),
         MakeProperty<TSample>("Big", TypeInfoOf(tkInt64, "Int64"), &TSample::Big, &TSample::SetBig, 0)});
    RegisterClass<TSample>();
    return true;
}();

struct ComponentStreamTest : ::testing::Test {
    TComponent root{nullptr};
    TComponent copies{nullptr};  // owns what the reader makes
    TSample* sample = nullptr;
    TComponent* buddy = nullptr;
    void SetUp() override {
        ASSERT_TRUE(registered);
        root.SetName("Root");
        buddy = new TComponent(&root);
        buddy->SetName("Buddy1");
        sample = new TSample(&root);
        sample->SetName("Sample1");
        sample->SetTag(7);
        auto* a = static_cast<TSampleItem*>(sample->Items()->Add());
        a->SetCaption("Время");
        a->SetWidth(120);
        auto* b = static_cast<TSampleItem*>(sample->Items()->Add());
        b->SetShown(false);
        sample->Font()->SetSize(11);
        sample->SetRatio(2.5);
        sample->SetShade(shDark);
        sample->SetShades((1 << shLight) | (1 << shDark));
        sample->SetBuddy(buddy);
        sample->SetBig(1LL << 40);
        sample->note = "заметка";
        sample->blob = std::string("\0\1\2\377", 4);
    }
    // The sample written as the root of a stream, with its owner as the root for references.
    void write(TMemoryStream& s) {
        TWriter w(&s);
        w.SetRoot(&root);
        w.SetLookupRoot(&root);
        w.WriteSignature();
        w.WriteComponent(sample);
    }
    // A stream of one component "S" of the sample's class, its properties written by properties.
    static void writeOne(TMemoryStream& s, const std::function<void(TWriter&)>& properties) {
        TWriter w(&s);
        w.WriteSignature();
        TSample header(nullptr);
        header.SetName("S");
        w.WriteComponentHeader(&header);
        properties(w);
        w.WriteListEnd();
        w.WriteListEnd();
    }
    TSample* readInto(TMemoryStream& s, TSample* target) {
        s.SetPosition(0);
        TReader r(&s);
        r.SetRoot(&root);
        r.SetLookupRoot(&root);
        r.SetOwner(&copies);
        r.ReadSignature();
        return static_cast<TSample*>(r.ReadComponent(target));
    }
};

TEST_F(ComponentStreamTest, AComponentWithACollectionComesBackWhole) {
    TMemoryStream s;
    write(s);
    // Read back as a new component made from the stream's class.
    TSample* copy = readInto(s, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, sample);
    EXPECT_EQ(copy->Owner(), &copies);
    EXPECT_EQ(copy->Name(), "Sample1");
    EXPECT_EQ(copy->Tag(), 7);
    ASSERT_EQ(copy->Items()->Count(), 2);
    auto* a = static_cast<TSampleItem*>(copy->Items()->Items(0));
    auto* b = static_cast<TSampleItem*>(copy->Items()->Items(1));
    EXPECT_EQ(a->Caption(), "Время");
    EXPECT_EQ(a->Width(), 120);
    EXPECT_TRUE(a->Shown());
    EXPECT_EQ(b->Width(), 64);
    EXPECT_FALSE(b->Shown());
    EXPECT_EQ(copy->Font()->Size(), 11);
    EXPECT_EQ(copy->Font()->Name(), "Arial");
    EXPECT_DOUBLE_EQ(copy->Ratio(), 2.5);
    EXPECT_EQ(copy->Shade(), shDark);
    EXPECT_EQ(copy->Shades(), sample->Shades());
    EXPECT_EQ(copy->Buddy(), buddy) << "a reference to a component of the root";
    EXPECT_EQ(copy->Big(), 1LL << 40);
    EXPECT_EQ(copy->note, "заметка");
    EXPECT_EQ(copy->blob, sample->blob);
    EXPECT_EQ(copy->loaded, 1) << "told once everything was read";
    EXPECT_FALSE(copy->ComponentState() & csLoading);
    EXPECT_TRUE(CollectionsEqual(copy->Items(), sample->Items()));
    static_cast<TSampleItem*>(copy->Items()->Items(1))->SetWidth(65);
    EXPECT_FALSE(CollectionsEqual(copy->Items(), sample->Items()));

    // Read into an existing component: its collection is replaced, not added to; its name stays.
    auto* other = new TSample(&copies);
    other->SetName("Other");
    other->Items()->Add();
    other->Items()->Add();
    other->Items()->Add();
    readInto(s, other);
    EXPECT_EQ(other->Items()->Count(), 2);
    EXPECT_EQ(other->Name(), "Other");
    EXPECT_EQ(other->Tag(), 7);
}

TEST_F(ComponentStreamTest, AStreamWritesAndReadsItsRootComponent) {
    sample->SetBuddy(nullptr);
    TMemoryStream s;
    s.WriteComponent(sample);
    s.SetPosition(0);
    std::unique_ptr<TComponent> read(s.ReadComponent(nullptr));
    auto* copy = dynamic_cast<TSample*>(read.get());
    ASSERT_NE(copy, nullptr) << "made from the class the stream names";
    EXPECT_EQ(copy->Items()->Count(), 2);
    EXPECT_EQ(copy->Font()->Size(), 11);
    EXPECT_EQ(s.Position(), s.Size());
}

TEST_F(ComponentStreamTest, DefaultsAndEmptyDefinedPropertiesAreNotWritten) {
    sample->note = AnsiString();
    sample->blob.clear();
    sample->SetShade(shLight);  // the default
    TMemoryStream s;
    write(s);
    const std::string bytes(static_cast<const char*>(s.Memory()), static_cast<std::size_t>(s.Size()));
    EXPECT_EQ(bytes.find("Note"), std::string::npos);
    EXPECT_EQ(bytes.find("Blob"), std::string::npos);
    EXPECT_EQ(bytes.find("Shade\x0a"), std::string::npos);
    EXPECT_NE(bytes.find("Font.Size"), std::string::npos) << "an owned object's properties under its name";
}

TEST_F(ComponentStreamTest, ForeignNewerAndCutStreamsAreRefused) {
    TMemoryStream good;
    write(good);
    const std::string bytes(static_cast<const char*>(good.Memory()), static_cast<std::size_t>(good.Size()));
    auto readBytes = [&](const std::string& b) {
        TMemoryStream s;
        s.WriteBuffer(b.data(), static_cast<long long>(b.size()));
        s.SetPosition(0);
        TSample target(nullptr);
        TReader r(&s);
        r.SetRoot(&root);
        r.ReadSignature();
        r.ReadComponent(&target);
    };
    std::string foreign = bytes;
    foreign[0] = 'T';
    EXPECT_THROW(readBytes(foreign), EFilerError);
    std::string newer = bytes;
    newer[4] = static_cast<char>(newer[4] + 1);
    EXPECT_THROW(readBytes(newer), EFilerError);
    // Cut anywhere: an error, never a value made up.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_THROW(readBytes(bytes.substr(0, n)), Exception);
    }
    EXPECT_NO_THROW(readBytes(bytes));
}

TEST_F(ComponentStreamTest, UnknownPropertiesRaiseUnlessTheErrorIsHandled) {
    // A stream written by a component with a property the reader's class lacks.
    TMemoryStream s;
    writeOne(s, [&](TWriter& w) {
        w.WriteStr("Vanished");
        w.WriteCollection(sample->Items());
        w.WriteStr("Ratio");
        w.WriteFloat(4.25);
    });
    TSample target(nullptr);
    auto read = [&](bool handle) {
        s.SetPosition(0);
        TReader r(&s);
        r.OnError = [&](TReader*, const AnsiString&, bool& handled) { handled = handle; };
        r.ReadSignature();
        r.ReadComponent(&target);
    };
    EXPECT_THROW(read(false), EReadError);
    read(true);
    EXPECT_DOUBLE_EQ(target.Ratio(), 4.25) << "the unknown value skipped whole, the next one read";
}

// A damaged stream may hold any number where an enumeration's value belongs: only its values pass.
TEST_F(ComponentStreamTest, ANumberOutsideAnEnumerationIsRefused) {
    const struct {
        long long value;
        bool taken;
    } cases[] = {{1, true}, {3, false}, {-1, false}, {1LL << 40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TMemoryStream s;
        writeOne(s, [&](TWriter& w) {
            w.WriteStr("Shade");
            w.WriteInteger(c.value);
        });
        TSample target(nullptr);
        target.SetShade(shDark);
        s.SetPosition(0);
        TReader r(&s);
        r.ReadSignature();
        if (c.taken) {
            r.ReadComponent(&target);
            EXPECT_EQ(target.Shade(), shMedium);
        } else {
            EXPECT_THROW(r.ReadComponent(&target), EReadError);
            EXPECT_EQ(target.Shade(), shDark);
        }
    }
}

// Keeps a buffer of Reserve bytes; beyond a megabyte the system refuses the memory, as it refuses a
// size that a damaged stream makes up.
class TGreedy : public TComponent {
    PLANTMON_CLASS(TGreedy, TComponent)
public:
    using TComponent::TComponent;
    long long Reserve() const { return static_cast<long long>(buffer.size()); }
    void SetReserve(long long n) {
        if (n > (1 << 20)) throw std::bad_alloc();
        buffer.resize(static_cast<std::size_t>(n));
    }
    std::vector<char> buffer;
};

// A reader's callers catch its exceptions, never the standard library's: a value whose memory is
// refused is a read error that names it.
TEST_F(ComponentStreamTest, AValueWhoseMemoryIsRefusedIsAReadError) {
    static const bool greedyRegistered = [] {
        RegisterPublishedProperties(TGreedy::StaticClass(),
                                    {MakeProperty<TGreedy>("Reserve", TypeInfoOf(tkInt64, "Int64"), &TGreedy::Reserve,
                                                           &TGreedy::SetReserve)});
        return true;
    }();
    ASSERT_TRUE(greedyRegistered);
    for (const long long reserve : {1000LL, 1LL << 40}) {
        SCOPED_TRACE(reserve);
        TMemoryStream s;
        writeOne(s, [&](TWriter& w) {
            w.WriteStr("Reserve");
            w.WriteInteger(reserve);
        });
        TGreedy target(nullptr);
        s.SetPosition(0);
        TReader r(&s);
        r.ReadSignature();
        if (reserve <= (1 << 20)) {
            r.ReadComponent(&target);
            EXPECT_EQ(target.Reserve(), reserve);
            continue;
        }
        try {
            r.ReadComponent(&target);
            ADD_FAILURE() << "read";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), "Ошибка чтения S.Reserve: Недостаточно памяти");
        }
        EXPECT_EQ(target.Reserve(), 0);
    }
}

using testlib::THolder;

TEST_F(ComponentStreamTest, ChildrenComeBackWithTheirParent) {
    RegisterClass<THolder>();
    THolder holder(nullptr);
    holder.SetName("Holder");
    for (int i = 0; i < 2; ++i) {
        auto* child = new TSample(&holder);
        child->SetName("Child" + AnsiString(std::to_string(i)));
        child->SetTag(10 + i);
    }
    TMemoryStream s;
    s.WriteComponent(&holder);
    s.SetPosition(0);
    std::unique_ptr<TComponent> read(s.ReadComponent(nullptr));
    ASSERT_EQ(read->ComponentCount(), 2);
    EXPECT_EQ(read->Components(1)->Name(), "Child1");
    EXPECT_EQ(read->Components(1)->Tag(), 11);
    EXPECT_EQ(s.Position(), s.Size());
}

// An item naming a component read after it waits for the end of the stream. A stream giving the
// collection again (damaged, or crafted) frees the item first, and what waited for it goes with it;
// so does a stored empty list, which leaves the collection empty. A component the waiting
// reference's setter refuses is a property error, which the reader's handler may skip.
TEST_F(ComponentStreamTest, ReferencesWaitingInACollectionGoWithItsItems) {
    RegisterClass<THolder>();
    // Items given by lists, each item naming its partner (nullptr: none); then the partner
    // candidates as children of the component: "Later" a sample, "Stranger" another class.
    using Lists = std::vector<std::vector<const char*>>;
    auto stream = [](TMemoryStream& s, const Lists& lists) {
        TWriter w(&s);
        w.WriteSignature();
        TSample header(nullptr);
        header.SetName("Sample1");
        w.WriteComponentHeader(&header);
        for (const auto& list : lists) {
            w.WriteStr("Items");
            w.WriteValue(vaCollection);
            for (const char* partner : list) {
                w.WriteListBegin();
                if (partner) {
                    w.WriteStr("Partner");
                    w.WriteIdent(partner);
                }
                w.WriteListEnd();
            }
            w.WriteListEnd();
        }
        w.WriteStr("Ratio");
        w.WriteFloat(4.25);
        w.WriteListEnd();
        TSample later(nullptr);
        later.SetName("Later");
        w.WriteComponent(&later);
        THolder stranger(nullptr);
        stranger.SetName("Stranger");
        w.WriteComponent(&stranger);
        w.WriteListEnd();
    };
    const struct Case {
        const char* name;
        Lists lists;
        int items;
        bool partnered;  // the first item's partner is "Later"
    } cases[] = {
        {"one list", {{"Sample1.Later", nullptr}}, 2, true},
        {"given again", {{"Sample1.Later", nullptr}, {nullptr}}, 1, false},
        {"given again, empty", {{"Sample1.Later"}, {}}, 0, false},
        {"given again, waiting again", {{nullptr, "Sample1.Later"}, {"Sample1.Later"}}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        stream(s, c.lists);
        while (sample->ComponentCount() > 0) delete sample->Components(0);
        sample->SetRatio(0);
        readInto(s, sample);
        ASSERT_EQ(sample->Items()->Count(), c.items);
        EXPECT_DOUBLE_EQ(sample->Ratio(), 4.25);
        if (c.items > 0) {
            EXPECT_EQ(static_cast<TSampleItem*>(sample->Items()->Items(0))->Partner(),
                      c.partnered ? sample->FindComponent("Later") : nullptr);
        }
    }

    // A partner of another class: the setter refuses it at the end of the stream.
    for (bool handle : {false, true}) {
        SCOPED_TRACE(handle ? "handled" : "not handled");
        TMemoryStream s;
        stream(s, Lists{{"Sample1.Stranger"}});
        while (sample->ComponentCount() > 0) delete sample->Components(0);
        s.SetPosition(0);
        TReader r(&s);
        r.SetRoot(&root);
        r.SetLookupRoot(&root);
        AnsiString said;
        r.OnError = [&](TReader*, const AnsiString& message, bool& handled) {
            said = message;
            handled = handle;
        };
        r.ReadSignature();
        if (handle) {
            r.ReadComponent(sample);
            ASSERT_EQ(sample->Items()->Count(), 1);
            EXPECT_EQ(static_cast<TSampleItem*>(sample->Items()->Items(0))->Partner(), nullptr);
            EXPECT_NE(sample->FindComponent("Stranger"), nullptr) << "the rest of the stream was read";
        } else {
            EXPECT_THROW(r.ReadComponent(sample), EReadError);
        }
        EXPECT_EQ(said, "Ошибка чтения TSampleItem.Partner: Недопустимое значение свойства Partner");
    }
}

// Tells a log what the reader tells it: each Loaded, LoadFailed and ReadSucceeded, and its end.
std::vector<std::string>* witnessLog = nullptr;

// A holder whose Updated may fail, as one that acts on what it read does (the calculator scales its
// form there).
class TFussyHolder : public THolder {
    PLANTMON_CLASS(TFussyHolder, THolder)
public:
    using THolder::THolder;
    bool FailsUpdated() const { return failsUpdated_; }
    void SetFailsUpdated(bool b) { failsUpdated_ = b; }

protected:
    void Updated() override {
        THolder::Updated();
        if (failsUpdated_) throw EComponentError("cannot update " + Name());
    }

private:
    bool failsUpdated_ = false;
};

class TWitness : public TComponent {
    PLANTMON_CLASS(TWitness, TComponent)
public:
    using TComponent::TComponent;
    ~TWitness() override { say("freed"); }
    bool FailsToLoad() const { return failsToLoad_; }
    void SetFailsToLoad(bool b) { failsToLoad_ = b; }
    void Loaded() override {
        TComponent::Loaded();
        say("loaded");
        if (failsToLoad_) throw EComponentError("cannot load " + Name());
    }
    void LoadFailed(bool afterLoaded) override {
        TComponent::LoadFailed(afterLoaded);
        say(afterLoaded ? "stopped" : "forgotten");
    }
    void ReadSucceeded() override { say("read"); }

private:
    void say(const char* what) const {
        if (witnessLog && !Name().IsEmpty()) witnessLog->push_back(Name().str() + " " + what);
    }
    bool failsToLoad_ = false;
};

// Whatever fails, each component read is either loaded or told the read failed: one that fails
// before the read is whole is told instead of being loaded; one loaded before a later Loaded fails
// is told to stop what it started, and those after it are told instead. A component the read made
// goes with the failure, and none is left marked loading, also when the holder's Updated fails on
// the way (its failure, or the read's own, passes on). Only a read that succeeds tells each one so,
// once every one is loaded.
TEST_F(ComponentStreamTest, AFailedReadLeavesEachComponentLoadedOrWithNothingPending) {
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    RegisterPublishedProperties(TWitness::StaticClass(), {MakeProperty<TWitness>("FailsToLoad", boolean, &TWitness::FailsToLoad,
                                                                                 &TWitness::SetFailsToLoad, 0)});
    RegisterClass<TWitness>();
    RegisterPublishedProperties(TFussyHolder::StaticClass(),
                                {MakeProperty<TFussyHolder>("FailsUpdated", boolean, &TFussyHolder::FailsUpdated,
                                                            &TFussyHolder::SetFailsUpdated, 0)});
    RegisterClass<TFussyHolder>();
    struct Child {
        const char* name;
        bool failsToLoad = false;
        bool unreadable = false;  // holds a property its class does not have
    };
    // A holder "Holder" whose children are witnesses.
    auto stream = [](TMemoryStream& s, bool holderFailsUpdated, const std::vector<Child>& children) {
        TWriter w(&s);
        w.WriteSignature();
        TFussyHolder holder(nullptr);
        holder.SetName("Holder");
        w.WriteComponentHeader(&holder);
        if (holderFailsUpdated) {
            w.WriteStr("FailsUpdated");
            w.WriteBoolean(true);
        }
        w.WriteListEnd();
        for (const Child& c : children) {
            TWitness header(nullptr);
            header.SetName(c.name);
            w.WriteComponentHeader(&header);
            if (c.failsToLoad) {
                w.WriteStr("FailsToLoad");
                w.WriteBoolean(true);
            }
            if (c.unreadable) {
                w.WriteStr("Vanished");
                w.WriteInteger(1);
            }
            w.WriteListEnd();
            w.WriteListEnd();
        }
        w.WriteListEnd();
    };
    using Log = std::vector<std::string>;
    const struct Case {
        const char* name;
        std::vector<Child> children;
        bool intoNew;  // the holder is made by the read, else read into one given
        const char* raises;  // what the read raises (nullptr: nothing)
        Log log;
        int left;  // the children the given holder keeps
        bool holderFailsUpdated = false;
    } cases[] = {
        {"nothing fails", {{"W1"}, {"W2"}}, false, nullptr, {"W1 loaded", "W2 loaded", "W1 read", "W2 read"}, 2},
        {"a property cannot be read",
         {{"W1"}, {"W2", false, true}, {"W3"}},
         false,
         "EReadError",
         {"W2 freed", "W1 forgotten"},
         1},
        {"a Loaded fails",
         {{"W1"}, {"W2", true}, {"W3"}},
         false,
         "EComponentError",
         {"W1 loaded", "W2 loaded", "W3 forgotten", "W2 stopped", "W1 stopped"},
         3},
        {"a Loaded fails in a holder the read made",
         {{"W1"}, {"W2", true}, {"W3"}},
         true,
         "EComponentError",
         {"W1 loaded", "W2 loaded", "W3 forgotten", "W2 stopped", "W1 stopped", "W3 freed", "W2 freed", "W1 freed"},
         0},
        {"the holder's Updated fails", {{"W1"}, {"W2"}}, false, "EComponentError", {"W2 forgotten", "W1 forgotten"}, 2, true},
        {"the holder's Updated fails in a holder the read made",
         {{"W1"}, {"W2"}},
         true,
         "EComponentError",
         {"W2 freed", "W1 freed"},
         0,
         true},
        {"a property cannot be read and the holder's Updated fails",
         {{"W1"}, {"W2", false, true}, {"W3"}},
         false,
         "EReadError",
         {"W2 freed", "W1 forgotten"},
         1,
         true},
        {"a property cannot be read and the holder's Updated fails, in a holder the read made",
         {{"W1"}, {"W2", false, true}, {"W3"}},
         true,
         "EReadError",
         {"W2 freed", "W1 freed"},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        stream(s, c.holderFailsUpdated, c.children);
        TFussyHolder given(nullptr);
        given.SetName("Holder");
        Log log;
        witnessLog = &log;
        s.SetPosition(0);
        TReader r(&s);
        r.SetOwner(&copies);
        r.ReadSignature();
        TComponent* read = nullptr;
        if (c.raises) {
            try {
                r.ReadComponent(c.intoNew ? nullptr : &given);
                ADD_FAILURE() << "read";
            } catch (const Exception& e) {
                EXPECT_EQ(e.ClassName(), c.raises) << e.Message();
            }
        } else {
            read = r.ReadComponent(&given);
        }
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(given.ComponentCount(), c.left);
        EXPECT_EQ(copies.ComponentCount(), 0) << "a holder the read made is freed";
        EXPECT_EQ(given.ComponentState() & (csLoading | csReading | csUpdating), 0u);
        for (TComponent* x : {static_cast<TComponent*>(&given), read})
            for (int i = 0; x && i < x->ComponentCount(); ++i)
                EXPECT_EQ(x->Components(i)->ComponentState() & (csLoading | csReading | csUpdating), 0u)
                    << x->Components(i)->Name();
        witnessLog = nullptr;
    }
}

// A stream nesting deeper than any form does (damaged, or made to run the reader's stack out) is the
// stream's read error wherever it nests: components inside components, lists inside a value the
// handler lets the reader skip, the two together. As deep as the bound, it is read; what the failed
// read made is freed.
TEST_F(ComponentStreamTest, NestingBeyondTheBoundIsAReadError) {
    RegisterClass<THolder>();
    THolder outer(nullptr), inner(nullptr);
    outer.SetName("Outer");
    inner.SetName("Inner");
    for (const testlib::TNesting& c : testlib::NestingAroundTheBound()) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        testlib::WriteNesting(s, c, &outer, &inner);
        s.SetPosition(0);
        TReader r(&s);
        r.SetOwner(&copies);
        r.OnError = [](TReader*, const AnsiString&, bool& handled) { handled = true; };
        r.ReadSignature();
        if (!c.read) {
            EXPECT_THROW(r.ReadComponent(nullptr), EReadError);
            EXPECT_EQ(copies.ComponentCount(), 0);
            continue;
        }
        std::unique_ptr<TComponent> read(r.ReadComponent(nullptr));
        TComponent* innermost = read.get();
        int depth = 1;
        for (; innermost->ComponentCount() > 0; ++depth) innermost = innermost->Components(0);
        EXPECT_EQ(depth, c.components);
        EXPECT_EQ(innermost->Tag(), 5) << "the value after the skipped one is read";
        EXPECT_EQ(s.Position(), s.Size());
    }
}

// A collection item costs what its class holds however few bytes it takes (an empty one takes two):
// a reader makes at most MaxCollectionItems of them, all its collections together, a collection read
// again counting again. A collection that would take it past them is a read error before any of its
// items is made: the collection keeps the items it had.
TEST_F(ComponentStreamTest, CollectionItemsBeyondTheReadersBoundAreRefusedBeforeAnyIsMade) {
    constexpr int bound = TReader::MaxCollectionItems;
    struct Case {
        const char* what;
        std::vector<int> reads;  // the items of each time the collection is given
        bool read;
        int kept;
    } cases[] = {
        {"as many items as the bound", {bound}, true, bound},
        {"one item more", {bound + 1}, false, 2},
        {"given twice, the second time past the bound", {bound / 2 + 1, bound / 2}, false, bound / 2 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream s;
        writeOne(s, [&](TWriter& w) {
            for (int items : c.reads) {
                w.WriteStr("Items");
                w.WriteValue(vaCollection);
                for (int i = 0; i < items; ++i) {
                    w.WriteListBegin();
                    w.WriteListEnd();
                }
                w.WriteListEnd();
            }
        });
        ASSERT_EQ(sample->Items()->Count(), 2);
        if (c.read) {
            readInto(s, sample);
        } else {
            EXPECT_THROW(readInto(s, sample), EReadError);
        }
        EXPECT_EQ(sample->Items()->Count(), c.kept);
        while (sample->Items()->Count() > 2) sample->Items()->Delete(sample->Items()->Count() - 1);
    }
}

TEST_F(ComponentStreamTest, ValuesAreSkippedWhole) {
    TMemoryStream s;
    TWriter w(&s);
    w.WriteCollection(sample->Items());
    w.WriteListBegin();
    w.WriteInteger(70000);
    w.WriteString("текст");
    w.WriteVariant(Variant::Null());
    w.WriteListEnd();
    w.WriteInteger(-5);
    s.SetPosition(0);
    TReader r(&s);
    EXPECT_EQ(r.NextValue(), vaCollection);
    r.SkipValue();
    EXPECT_EQ(r.NextValue(), vaList);
    r.SkipValue();
    EXPECT_EQ(r.ReadInteger(), -5);
    EXPECT_EQ(s.Position(), s.Size());
}

}  // namespace
