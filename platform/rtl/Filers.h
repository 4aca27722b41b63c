// The component stream: components, their published properties (rtl/TypInfo.h), the properties they
// define themselves (DefineProperties) and their collections, written to a TStream and read back.
//
// The layout is the program's own: a signature and a version, then one component. A component is
// its class name and name, its properties (each a name and a tagged value) up to an end-of-list
// marker, and its children up to another. Values carry a tag (TValueType); numbers are
// little-endian, texts UTF-8 with their length in bytes in front. A collection is a collection value
// holding one list of properties per item. Nothing from elsewhere is read and nothing else reads
// it; a stream with another signature, of a newer version or cut short raises.
#pragma once

#include "rtl/Classes.h"
#include "rtl/Currency.h"
#include "rtl/Streams.h"
#include "rtl/TypInfo.h"
#include "rtl/Variant.h"

#include <cstdint>
#include <functional>
#include <vector>

// The tag in front of each value.
enum TValueType : std::uint8_t {
    vaNull = 0,  // the end of a list
    vaList,
    vaInt8,
    vaInt16,
    vaInt32,
    vaInt64,
    vaExtended,  // a double
    vaCurrency,
    vaDate,
    vaUTF8String,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,  // member names up to an empty one
    vaNil,
    vaCollection,
    vaVariantNull,  // a Null Variant
};

// What TReader::ReadComponent makes for a class name it finds in the stream.
using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
// Makes a class known to readers by its name.
void RegisterComponentClass(TClass cls, TComponentFactory make);
template <class T>
void RegisterClass() {
    RegisterComponentClass(T::StaticClass(), [](TComponent* owner) -> TComponent* { return new T(owner); });
}
// The registered class of that name (case-insensitive); FindClass raises EClassNotFound.
TClass GetClass(const AnsiString& name);
TClass FindClass(const AnsiString& name);
PLANTMON_EXCEPTION(EClassNotFound, EFilerError);

class TWriter : public TFiler {
    PLANTMON_CLASS(TWriter, TFiler)
public:
    // bufSize is accepted for the callers' sake: the writer writes through to the stream.
    explicit TWriter(TStream* stream, int bufSize = 4096);
    ~TWriter() override;

    // The signature and the version.
    void WriteSignature();
    // The root component (and its children), signature first.
    void WriteRootComponent(TComponent* root);
    // Writes root as it differs from ancestor (nullptr: everything).
    void WriteDescendent(TComponent* root, TComponent* ancestor);
    // One component: header, properties, children.
    void WriteComponent(TComponent* component);
    // The published and defined properties of instance, without an end marker.
    void WriteProperties(TPersistent* instance);
    void WriteCollection(TCollection* collection);

    void WriteListBegin();
    void WriteListEnd();
    void WriteInteger(long long value);
    void WriteBoolean(bool value);
    void WriteChar(char32_t value);
    void WriteFloat(double value);
    void WriteCurrency(Currency value);
    void WriteDate(TDateTime value);
    void WriteString(const AnsiString& value);
    void WriteWideString(const AnsiString& value) { WriteString(value); }
    void WriteIdent(const AnsiString& ident);
    void WriteVariant(const Variant& value);
    // An untagged text (component headers, property names).
    void WriteStr(const AnsiString& value);
    void WriteValue(TValueType value);
    // A block of bytes (the value of a binary property).
    void WriteBinary(const void* data, long long size);
    // What ReadComponent reads before a component's properties: its flags, class name and name.
    void WriteComponentHeader(TComponent* component);

    void DefineProperty(const AnsiString& name, TReaderProc readData, TWriterProc writeData, bool hasData) override;
    void DefineBinaryProperty(const AnsiString& name, TStreamProc readData, TStreamProc writeData,
                              bool hasData) override;
    void FlushBuffer() override {}
    long long Position() const { return Stream()->Position(); }

protected:
    // The name of the property about to be written (the path prefix of nested objects in front).
    virtual void WritePropName(const AnsiString& name);
    virtual void WriteProperty(TPersistent* instance, PPropInfo prop);
    // The name a component reference is written as (empty: none can be given).
    AnsiString ReferenceName(TComponent* component) const;
    const AnsiString& PropPath() const { return propPath_; }

private:
    void writeBytes(const void* data, std::size_t n);
    bool sameAsAncestor(TPersistent* instance, PPropInfo prop) const;
    AnsiString propPath_;
};

class TReader : public TFiler {
    PLANTMON_CLASS(TReader, TFiler)
public:
    // The deepest a stream nests: each component inside its parent, each collection, and each list
    // or collection inside a value skipped is one level. A form nests a few dozen levels at most;
    // a stream nesting deeper is damaged, and reading (or skipping) it raises EReadError instead of
    // going as deep as the stream is long.
    static constexpr int MaxNesting = 256;
    // The most collection items one reader makes, all its collections together (a collection read
    // again counts again). An item costs what its class holds (a grid column: its font, drop-down
    // and lists) however few bytes it took: an empty item is two bytes of a stream. A form keeps a
    // few hundred items at most (a grid of a hundred columns with their buttons and footers); a
    // collection that would take the reader past this is damaged, and reading it raises EReadError
    // before any of its items is made, the collection left as it was.
    static constexpr int MaxCollectionItems = 4096;

    explicit TReader(TStream* stream, int bufSize = 4096);
    ~TReader() override;

    // Raises EFilerError for another signature or a newer version.
    void ReadSignature();
    // Signature, then the root component into root (made from the stream's class when null).
    TComponent* ReadRootComponent(TComponent* root);
    // One component: into component, else a child of Owner made from the stream's class name.
    TComponent* ReadComponent(TComponent* component);
    void ReadCollection(TCollection* collection);

    TValueType ReadValue();
    TValueType NextValue();
    void SkipValue();
    bool EndOfList();
    void ReadListBegin();
    void ReadListEnd();
    void CheckValue(TValueType value);
    long long ReadInteger();
    long long ReadInt64() { return ReadInteger(); }
    bool ReadBoolean();
    char32_t ReadChar();
    double ReadFloat();
    Currency ReadCurrency();
    TDateTime ReadDate();
    AnsiString ReadString();
    AnsiString ReadWideString() { return ReadString(); }
    AnsiString ReadIdent();
    Variant ReadVariant();
    AnsiString ReadStr();
    // A block of bytes written by WriteBinary, into data (replacing its content, position 0).
    void ReadBinary(TMemoryStream& data);
    // The flags and position in front of a component.
    void ReadPrefix(unsigned& flags, int& childPos);

    TComponent* Owner() const noexcept { return owner_; }
    void SetOwner(TComponent* owner) { owner_ = owner; }
    TComponent* Parent() const noexcept { return parent_; }
    void SetParent(TComponent* parent) { parent_ = parent; }

    void DefineProperty(const AnsiString& name, TReaderProc readData, TWriterProc writeData, bool hasData) override;
    void DefineBinaryProperty(const AnsiString& name, TStreamProc readData, TStreamProc writeData,
                              bool hasData) override;
    void FlushBuffer() override {}

    // A property that could not be read: true lets the reader skip it, false (the default, unless
    // OnError says otherwise) raises.
    std::function<void(TReader* reader, const AnsiString& message, bool& handled)> OnError;

protected:
    virtual bool Error(const AnsiString& message);
    virtual void ReadProperty(TPersistent* instance);
    virtual void ReadPropValue(TPersistent* instance, PPropInfo prop);
    // Reads the set members and gives their bits (member i is bit i).
    long long ReadSet(PTypeInfo type);
    void SkipSetBody();
    void PropertyError(const AnsiString& name);
    // The property being read (what DefineProperty matches).
    const AnsiString& PropName() const { return propName_; }

    // What every reader of this kind does around the components it reads into. BeginLoading marks
    // a component loading (csLoading, csReading) while its properties are read, so a property that
    // acts (a server's Active) only remembers its value. The outermost component read whole,
    // EndLoading clears the marks and runs each component's Loaded in the order read; a Loaded that
    // raises fails the read, and then the components already loaded stop what their Loaded started
    // and the rest forget what they remembered (LoadFailed), before the error passes on. Once every
    // Loaded has run, each component is told the read succeeded (ReadSucceeded), in the same order.
    // A read that fails before calls AbandonLoading: each component read is told (LoadFailed)
    // instead. So whatever fails, a component read is left loaded or with nothing pending.
    bool InsideRead() const noexcept { return !loaded_.empty(); }
    void BeginLoading(TComponent* component);
    void EndLoading();
    void AbandonLoading() noexcept;
    // A component freed while the read goes on: it, and what it owns, are not told anything.
    void ForgetLoading(TComponent* component);

    // One level deeper into the stream for as long as it lives (MaxNesting).
    class TNestingLevel {
    public:
        explicit TNestingLevel(TReader& reader);
        ~TNestingLevel() { --reader_.depth_; }
        TNestingLevel(const TNestingLevel&) = delete;
        TNestingLevel& operator=(const TNestingLevel&) = delete;

    private:
        TReader& reader_;
    };

private:
    void readBytes(void* data, std::size_t n);
    // Skips a value, or the items of a collection after its vaCollection; items, when given, counts
    // the collection items passed over, nested ones too.
    void skipValue(long long* items);
    void skipCollectionBody(long long* items);
    template <class T>
    T readNumber();
    TComponent* findReference(const AnsiString& name) const;
    TComponent* owner_ = nullptr;
    TComponent* parent_ = nullptr;
    AnsiString propName_;
    bool propHandled_ = false;
    int depth_ = 0;
    int itemsMade_ = 0;
    std::vector<TComponent*> loaded_;
    // References to components not read yet (a printer written before the grid it prints), set
    // when the outermost component is read.
    struct Fixup {
        TPersistent* instance;
        PPropInfo prop;
        AnsiString name;
        // The collections being read when the reference was: instance is an item of the last one
        // or an object such an item holds.
        std::vector<TCollection*> within;
    };
    std::vector<Fixup> fixups_;
    // The collections being read, outermost first.
    std::vector<TCollection*> collections_;
    void resolveFixups();
    void dropFixupsWithin(TCollection* collection);
};

// Whether two collections stream alike (the same items with the same stored properties).
bool CollectionsEqual(TCollection* c1, TCollection* c2, TComponent* owner1 = nullptr, TComponent* owner2 = nullptr);
