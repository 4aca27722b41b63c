/*
 * Reads and writes components as a tagged binary stream. TWriter emits a signature and version,
 * then each component as a prefix byte, class name, name, a property list closed by a zero byte,
 * and a child list closed by another. Every property is a bare name string, dotted for owned
 * objects, followed by one tagged value, and collections, sets and binary blocks have their own
 * framing. TReader walks the same layout, creating unknown components through a class registry
 * keyed by upper-cased name. The reader carries state through its nested calls: nesting depth,
 * pending references resolved when the outermost ReadComponent ends, the components being loaded,
 * and a running count of collection items.
 */
#include "rtl/Filers.h"

#include "rtl/DateUtils.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <new>

namespace {

// Every root stream opens with these four bytes and then the version byte, and ReadSignature
// refuses a stream whose first four bytes differ.
constexpr char kSignature[4] = {'P', 'M', 'C', 'S'};
// Readers accept any version up to and including this one, so older streams still load, while a
// higher version raises EFilerError.
constexpr std::uint8_t kVersion = 1;
// The high half of a component's prefix byte; the low half holds its flags.
constexpr std::uint8_t kPrefixMarker = 0xF0;

// A registry entry: the class and the factory that ReadComponent calls with the reader's current
// owner when the stream names the class and no instance was passed in.
struct ClassEntry {
    TClass cls;
    TComponentFactory make;
};

// Function-local statics are built on first use, so registration from any other translation unit's
// start-up code finds the lock and map already constructed.
std::mutex& classLock() {
    static std::mutex m;
    return m;
}

// Keyed by the upper-cased class name, so lookups ignore case, and registering a name a second
// time replaces the earlier entry.
std::map<AnsiString, ClassEntry>& classes() {
    static std::map<AnsiString, ClassEntry> m;
    return m;
}

// Upper-cases the name before the lookup, so "tbutton" finds a class registered as "TButton"; an
// unknown name gives null.
const ClassEntry* findEntry(const AnsiString& name) {
    std::lock_guard<std::mutex> g(classLock());
    auto it = classes().find(UpperCase(name));
    return it == classes().end() ? nullptr : &it->second;
}

bool isStringKind(TTypeKind k) { return k == tkString || k == tkLString || k == tkWString; }
bool isOrdinalKind(TTypeKind k) { return k == tkInteger || k == tkChar || k == tkWChar || k == tkInt64; }
// Boolean is recognised by kind and type name, ignoring case; such properties travel as vaTrue or
// vaFalse rather than as an identifier.
bool isBooleanType(PTypeInfo t) { return t && t->Kind == tkEnumeration && SameText(t->Name, "Boolean"); }
// Float properties of these type names are written with the vaDate tag instead of vaExtended.
bool isDateType(PTypeInfo t) {
    return t && (SameText(t->Name, "TDateTime") || SameText(t->Name, "TDate") || SameText(t->Name, "TTime"));
}
// Currency floats are written as the 64-bit raw fixed-point value, so no rounding through double
// occurs on the stream.
bool isCurrencyType(PTypeInfo t) { return t && SameText(t->Name, "Currency"); }

// The streaming operations a component keeps to itself, opened to the filers.
struct Streaming : TComponent {
    // Streaming derives from TComponent only to name the protected members; the member pointer
    // obtained through it can be applied to any TPersistent or TComponent, where a direct call
    // through a base pointer would fail access checking.
    static void defineProperties(TPersistent* p, TFiler* f) { (p->*(&Streaming::DefineProperties))(f); }
    static void children(TComponent* c, TGetChildProc proc, TComponent* root) { (c->*(&Streaming::GetChildren))(proc, root); }
    static TComponent* childOwner(TComponent* c) { return (c->*(&Streaming::GetChildOwner))(); }
    static TComponent* childParent(TComponent* c) { return (c->*(&Streaming::GetChildParent))(); }
    static void updating(TComponent* c) { (c->*(&Streaming::Updating))(); }
    static void updated(TComponent* c) { (c->*(&Streaming::Updated))(); }
};

// Marked noreturn so that switches such as ReadInteger's may end in it without a return statement;
// every unrecognised tag or name ends in this EReadError.
[[noreturn]] void invalidValue() { throw EReadError("Неверное значение свойства в потоке компонентов"); }

}  // namespace

// ---- Classes ---------------------------------------------------------------------------------------

void RegisterComponentClass(TClass cls, TComponentFactory make) {
    // A null class is ignored rather than registered.
    if (!cls) return;
    std::lock_guard<std::mutex> g(classLock());
    classes()[UpperCase(AnsiString(cls->Name))] = ClassEntry{cls, std::move(make)};
}

TClass GetClass(const AnsiString& name) {
    const ClassEntry* e = findEntry(name);
    return e ? e->cls : nullptr;
}

// Same lookup as GetClass, but an unknown name raises EClassNotFound instead of giving null.
TClass FindClass(const AnsiString& name) {
    TClass c = GetClass(name);
    if (!c) throw EClassNotFound("Класс " + name + " не найден");
    return c;
}

// ---- TWriter ---------------------------------------------------------------------------------------

TWriter::TWriter(TStream* stream, int /*bufSize*/) : TFiler(stream) {}
TWriter::~TWriter() = default;

// All output passes through WriteBuffer; numbers are written as their raw in-memory bytes, so the
// stream holds them in the host's byte order.
void TWriter::writeBytes(const void* data, std::size_t n) { Stream()->WriteBuffer(data, static_cast<long long>(n)); }

void TWriter::WriteValue(TValueType value) {
    const auto b = static_cast<std::uint8_t>(value);
    writeBytes(&b, 1);
}

void TWriter::WriteSignature() {
    writeBytes(kSignature, sizeof kSignature);
    writeBytes(&kVersion, 1);
}

// A bare string: 32-bit length, then the bytes, with no tag. "Font" becomes the length 4 in four
// bytes followed by F, o, n, t. Names, set members and the bodies of tagged strings use it.
void TWriter::WriteStr(const AnsiString& value) {
    const auto n = static_cast<std::uint32_t>(value.str().size());
    writeBytes(&n, sizeof n);
    writeBytes(value.str().data(), n);
}

// A list opens with vaList and closes with vaNull, the single zero byte that EndOfList looks for.
void TWriter::WriteListBegin() { WriteValue(vaList); }
void TWriter::WriteListEnd() { WriteValue(vaNull); }

// Picks the narrowest width that holds the value: 100 takes vaInt8 and one byte, -129 and 300 take
// vaInt16 and two, 70000 takes vaInt32 and four. ReadInteger sign-extends each width back to long
// long.
void TWriter::WriteInteger(long long value) {
    if (value >= std::numeric_limits<std::int8_t>::min() && value <= std::numeric_limits<std::int8_t>::max()) {
        WriteValue(vaInt8);
        const auto v = static_cast<std::int8_t>(value);
        writeBytes(&v, sizeof v);
    } else if (value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max()) {
        WriteValue(vaInt16);
        const auto v = static_cast<std::int16_t>(value);
        writeBytes(&v, sizeof v);
    } else if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        WriteValue(vaInt32);
        const auto v = static_cast<std::int32_t>(value);
        writeBytes(&v, sizeof v);
    } else {
        WriteValue(vaInt64);
        const auto v = static_cast<std::int64_t>(value);
        writeBytes(&v, sizeof v);
    }
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
// A character is stored as an integer, so 'A' (65) takes vaInt8 plus one byte, and ReadChar reads
// it back through ReadInteger.
void TWriter::WriteChar(char32_t value) { WriteInteger(static_cast<long long>(value)); }

// The tag is vaExtended but the payload is the 8-byte double; ReadFloat reads it back as a double.
void TWriter::WriteFloat(double value) {
    WriteValue(vaExtended);
    writeBytes(&value, sizeof value);
}

void TWriter::WriteCurrency(Currency value) {
    WriteValue(vaCurrency);
    const std::int64_t raw = value.Raw();
    writeBytes(&raw, sizeof raw);
}

void TWriter::WriteDate(TDateTime value) {
    WriteValue(vaDate);
    writeBytes(&value, sizeof value);
}

void TWriter::WriteString(const AnsiString& value) {
    WriteValue(vaUTF8String);
    WriteStr(value);
}

void TWriter::WriteIdent(const AnsiString& ident) {
    WriteValue(vaIdent);
    WriteStr(ident);
}

// Each variant type maps to its tag. Smallint, Integer and Int64 all go through WriteInteger, so
// the width follows the value: an Int64 variant holding 5 is written as vaInt8 and ReadVariant
// returns it as an int variant. Every type not listed goes as text through VarToStr.
void TWriter::WriteVariant(const Variant& value) {
    switch (value.Type()) {
    case varEmpty: WriteValue(vaNil); break;
    case varNull: WriteValue(vaVariantNull); break;
    case varBoolean: WriteBoolean(value.AsBoolean()); break;
    case varSmallint:
    case varInteger:
    case varInt64: WriteInteger(value.AsInt64()); break;
    case varCurrency: WriteCurrency(value.AsCurrency()); break;
    case varDate: WriteDate(value.AsDateTime()); break;
    case varSingle:
    case varDouble: WriteFloat(value.AsDouble()); break;
    default: WriteString(VarToStr(value)); break;
    }
}

// The name carries no tag; propPath_ prefixes it while an owned object is written, so Font's Name
// property goes out as "Font.Name".
void TWriter::WritePropName(const AnsiString& name) { WriteStr(propPath_ + name); }

// Spells a component reference the way findReference resolves it: "Owner" for the root, the bare
// name for the root's direct components, "OwnerName.Name" one level down, the bare name otherwise.
// An unnamed component gives "", and WriteProperty then writes nothing. Example: Button1 owned by
// Panel1 owned by the root gives "Panel1.Button1".
AnsiString TWriter::ReferenceName(TComponent* c) const {
    if (!c || c->Name().IsEmpty()) return AnsiString();
    TComponent* root = LookupRoot() ? LookupRoot() : Root();
    if (c == root) return "Owner";
    if (c->Owner() == root) return c->Name();
    if (c->Owner() && !c->Owner()->Name().IsEmpty()) return c->Owner()->Name() + "." + c->Name();
    return c->Name();
}

// True when the property can be left out. With an ancestor, the value is compared with the
// ancestor's, and only for ordinal, enumeration, set, string, float and variant kinds; any other
// kind is always written.
bool TWriter::sameAsAncestor(TPersistent* instance, PPropInfo p) const {
    TPersistent* ancestor = Ancestor();
    const TTypeKind k = p->PropType ? p->PropType->Kind : tkUnknown;
    if (!ancestor) {
        // Without an ancestor what the property has by default is left out: an ordinal's declared
        // default; a text or a number without a stored test when it is empty or 0. A stored test
        // speaks for those itself: a margin of 0 kept "only when not 2" must be written, or it
        // would come back as 2.
        if (isOrdinalKind(k) || k == tkEnumeration || k == tkSet)
            return p->Default != NoDefault && GetOrdProp(instance, p) == p->Default;
        // A stored test on a text or a float property always keeps it, so the empty and zero rules
        // below apply only to properties without one.
        if ((isStringKind(k) || k == tkFloat) && p->Stored) return false;
        if (isStringKind(k)) return GetStrProp(instance, p).IsEmpty();
        if (k == tkFloat) return GetFloatProp(instance, p) == 0.0;
        if (k == tkVariant) return GetVariantProp(instance, p).IsEmpty();
        return false;
    }
    // The ancestor must be of the class that declares the property, named by the declarer or,
    // without one, by the instance's own class; otherwise nothing is compared and the property is
    // written.
    if (!ancestor->InheritsFrom(p->Declarer ? AnsiString(p->Declarer->Name) : instance->ClassName())) return false;
    if (isOrdinalKind(k) || k == tkEnumeration || k == tkSet) return GetOrdProp(instance, p) == GetOrdProp(ancestor, p);
    if (isStringKind(k)) return GetStrProp(instance, p) == GetStrProp(ancestor, p);
    // Floats are compared exactly, so a value that differs from the ancestor only in its last bit
    // is still written.
    if (k == tkFloat) return GetFloatProp(instance, p) == GetFloatProp(ancestor, p);
    if (k == tkVariant) return GetVariantProp(instance, p) == GetVariantProp(ancestor, p);
    return false;
}

// Skips properties that are not stored. Class-typed properties branch on the object they hold: a
// non-empty collection, a named component reference, or another persistent written inline under a
// dotted path. All other kinds need a setter of some sort and must differ from their default or
// ancestor value.
void TWriter::WriteProperty(TPersistent* instance, PPropInfo p) {
    if (!p || !p->PropType || !IsStoredProp(instance, p)) return;
    const TTypeKind k = p->PropType->Kind;
    if (k == tkClass) {
        TObject* value = p->GetObject ? p->GetObject(instance) : nullptr;
        if (!value) return;
        if (auto* col = dynamic_cast<TCollection*>(value)) {
            // An empty collection is omitted, and on reading the collection then keeps whatever
            // items its owner created.
            if (col->Count() == 0) return;
            WritePropName(p->Name);
            WriteCollection(col);
        } else if (auto* comp = dynamic_cast<TComponent*>(value)) {
            AnsiString ref = ReferenceName(comp);
            // Without a setter the reference is not written, since ReadPropValue raises
            // EPropertyError for a read-only reference.
            if (ref.IsEmpty() || !p->SetObject) return;
            WritePropName(p->Name);
            WriteIdent(ref);
        } else if (auto* nested = dynamic_cast<TPersistent*>(value)) {
            // An owned object writes its properties under its name ("Font.Name").
            const AnsiString saved = propPath_;
            propPath_ = propPath_ + p->Name + ".";
            // The owned object is written without the ancestor, so its properties are judged by
            // their defaults; the path and ancestor are restored on both the normal and the
            // throwing path, leaving the writer usable.
            TPersistent* savedAncestor = Ancestor();
            SetAncestor(nullptr);
            try {
                WriteProperties(nested);
            } catch (...) {
                propPath_ = saved;
                SetAncestor(savedAncestor);
                throw;
            }
            propPath_ = saved;
            SetAncestor(savedAncestor);
        }
        return;
    }
    // What cannot be set again is not written.
    const bool writable = p->SetOrd || p->SetFloat || p->SetStr || p->SetVariant;
    if (!writable || sameAsAncestor(instance, p)) return;
    if (isOrdinalKind(k)) {
        WritePropName(p->Name);
        WriteInteger(GetOrdProp(instance, p));
    } else if (k == tkEnumeration) {
        const long long v = GetOrdProp(instance, p);
        WritePropName(p->Name);
        // Booleans go as a tag; other enumerations as the value's name when it is in range,
        // otherwise as a raw integer. With EnumNames {"A","B"}, the value 1 is written as the
        // identifier "B". ReadPropValue accepts both spellings.
        if (isBooleanType(p->PropType)) WriteBoolean(v != 0);
        else if (v >= 0 && v < static_cast<long long>(p->PropType->EnumNames.size()))
            WriteIdent(p->PropType->EnumNames[static_cast<std::size_t>(v)]);
        else WriteInteger(v);
    } else if (k == tkSet) {
        // A set is vaSet, then each member's name as a bare string, closed by an empty string.
        // With names {X,Y,Z} and bits 5 (binary 101), the stream holds "X", "Z", "". Only the
        // first 63 members can be written, matching ReadSet's limit.
        const long long bits = GetOrdProp(instance, p);
        WritePropName(p->Name);
        WriteValue(vaSet);
        const auto& names = p->PropType->EnumNames;
        for (std::size_t i = 0; i < names.size() && i < 63; ++i)
            if (bits & (1LL << i)) WriteStr(names[i]);
        WriteStr(AnsiString());
    } else if (k == tkFloat) {
        // The type name chooses the tag: date types take vaDate, Currency takes vaCurrency through
        // a Currency conversion, and all others take vaExtended.
        const double v = GetFloatProp(instance, p);
        WritePropName(p->Name);
        if (isDateType(p->PropType)) WriteDate(v);
        else if (isCurrencyType(p->PropType)) WriteCurrency(Currency(v));
        else WriteFloat(v);
    } else if (isStringKind(k)) {
        WritePropName(p->Name);
        WriteString(GetStrProp(instance, p));
    } else if (k == tkVariant) {
        WritePropName(p->Name);
        WriteVariant(GetVariantProp(instance, p));
    }
}

// Writes the published properties in GetPropList order, then lets the object add its own entries
// through DefineProperty and DefineBinaryProperty. The closing end marker is left to the caller.
void TWriter::WriteProperties(TPersistent* instance) {
    if (!instance) return;
    for (PPropInfo p : GetPropList(ClassTypeInfo(instance->ClassType()))) WriteProperty(instance, p);
    Streaming::defineProperties(instance, this);
}

// vaBinary, a 32-bit length, then the bytes; a zero length writes no payload.
void TWriter::WriteBinary(const void* data, long long size) {
    WriteValue(vaBinary);
    const auto n = static_cast<std::uint32_t>(size);
    writeBytes(&n, sizeof n);
    if (n > 0) writeBytes(data, n);
}

// The header has no tag. The low half of the prefix byte is 0 here, so ReadPrefix expects no child
// position after it.
void TWriter::WriteComponentHeader(TComponent* c) {
    // The prefix byte carries its marker in the high bits, so that a component never reads as the
    // end of the list it stands in.
    const std::uint8_t flags = kPrefixMarker;
    writeBytes(&flags, 1);
    WriteStr(c->ClassName());
    WriteStr(c->Name());
}

// Layout: header, properties, end marker, children (each a complete component of this same form),
// end marker. With IgnoreChildren the child list is left empty but still closed. csWriting is set
// for the duration, and the previous state is restored even when writing throws.
void TWriter::WriteComponent(TComponent* c) {
    if (!c) return;
    const TComponentState state = c->ComponentState();
    c->SetComponentState(state | csWriting);
    try {
        WriteComponentHeader(c);
        WriteProperties(c);
        WriteListEnd();
        if (!IgnoreChildren()) Streaming::children(c, [this](TComponent* child) { WriteComponent(child); }, Root());
        WriteListEnd();
    } catch (...) {
        c->SetComponentState(state);
        throw;
    }
    c->SetComponentState(state);
}

// Root and LookupRoot are set before anything is written, because ReferenceName spells references
// relative to them.
void TWriter::WriteDescendent(TComponent* root, TComponent* ancestor) {
    SetRoot(root);
    SetLookupRoot(root);
    SetAncestor(ancestor);
    WriteSignature();
    WriteComponent(root);
}

void TWriter::WriteRootComponent(TComponent* root) { WriteDescendent(root, nullptr); }

// vaCollection, then each item as a vaList-opened property list closed by vaNull, then a final
// vaNull. No order numbers are written, though the reader accepts them. Item properties are
// written without the ancestor and without the owning property's dotted path, and a null
// collection writes an empty one.
void TWriter::WriteCollection(TCollection* collection) {
    WriteValue(vaCollection);
    TPersistent* savedAncestor = Ancestor();
    const AnsiString savedPath = propPath_;
    SetAncestor(nullptr);
    propPath_ = AnsiString();
    try {
        if (collection) {
            for (int i = 0; i < collection->Count(); ++i) {
                WriteListBegin();
                WriteProperties(collection->Items(i));
                WriteListEnd();
            }
        }
        WriteListEnd();
    } catch (...) {
        SetAncestor(savedAncestor);
        propPath_ = savedPath;
        throw;
    }
    SetAncestor(savedAncestor);
    propPath_ = savedPath;
}

// The name is written only when there is data and a writer procedure; whatever writeData emits
// follows. On reading, SkipValue steps over exactly one value when such an entry fails, so the
// procedure's output is read back as one value.
void TWriter::DefineProperty(const AnsiString& name, TReaderProc, TWriterProc writeData, bool hasData) {
    if (!hasData || !writeData) return;
    WritePropName(name);
    writeData(this);
}

// The data is gathered in memory first, so its length is known before the tag and length are
// written.
void TWriter::DefineBinaryProperty(const AnsiString& name, TStreamProc, TStreamProc writeData, bool hasData) {
    if (!hasData || !writeData) return;
    TMemoryStream data;
    writeData(&data);
    WritePropName(name);
    WriteBinary(data.Memory(), data.Size());
}

// ---- TReader ---------------------------------------------------------------------------------------

TReader::TReader(TStream* stream, int /*bufSize*/) : TFiler(stream) {}
TReader::~TReader() = default;

void TReader::readBytes(void* data, std::size_t n) {
    // A stream cut short raises EReadError here.
    Stream()->ReadBuffer(data, static_cast<long long>(n));
}

// Reads the raw bytes in host layout, mirroring how the writer stored them.
template <class T>
T TReader::readNumber() {
    T v{};
    readBytes(&v, sizeof v);
    return v;
}

// Each nested list, collection and component takes one level; a stream nested deeper than
// MaxNesting raises EReadError before any further recursion.
TReader::TNestingLevel::TNestingLevel(TReader& reader) : reader_(reader) {
    if (reader_.depth_ >= MaxNesting)
        throw EReadError("Поток компонентов вложен глубже " + std::to_string(MaxNesting) + " уровней");
    ++reader_.depth_;
}

void TReader::ReadSignature() {
    char sig[sizeof kSignature];
    readBytes(sig, sizeof sig);
    // The signature must match byte for byte before the version is even looked at.
    if (std::memcmp(sig, kSignature, sizeof sig) != 0) throw EFilerError("Поток не является потоком компонентов");
    const auto version = readNumber<std::uint8_t>();
    if (version > kVersion)
        throw EFilerError("Поток компонентов версии " + std::to_string(version) + " новее, чем читает программа (" +
                          std::to_string(kVersion) + ")");
}

// Tags above vaVariantNull are refused, so a component's prefix byte read as a value fails here.
TValueType TReader::ReadValue() {
    const auto b = readNumber<std::uint8_t>();
    if (b > vaVariantNull) invalidValue();
    return static_cast<TValueType>(b);
}

// Peeks by reading the tag and stepping back one byte; the tag is still validated, so peeking at a
// bad byte throws.
TValueType TReader::NextValue() {
    const TValueType v = ReadValue();
    Stream()->Seek(-1, soCurrent);
    return v;
}

// The end marker is one zero byte; anything else starts the next entry, which need not be a value
// (a property name's length comes first, and may be any byte; a component's prefix byte, which no
// value tag has, may come next too). Peeked raw for that reason.
bool TReader::EndOfList() {
    // Reads the byte raw, since ReadValue would refuse a component's prefix byte or a name length
    // above the last tag.
    const auto b = readNumber<std::uint8_t>();
    Stream()->Seek(-1, soCurrent);
    return b == vaNull;
}

// On a mismatch the stream steps back to the offending tag. ReadProperty relies on this: when
// nothing of the value has been consumed, the position still equals valueAt, so OnError may handle
// the failure and SkipValue can step over the value.
void TReader::CheckValue(TValueType value) {
    if (ReadValue() != value) {
        Stream()->Seek(-1, soCurrent);
        invalidValue();
    }
}

void TReader::ReadListBegin() { CheckValue(vaList); }
void TReader::ReadListEnd() { CheckValue(vaNull); }

AnsiString TReader::ReadStr() {
    const auto n = readNumber<std::uint32_t>();
    // A length beyond what is left is a cut stream, not a reason to allocate it.
    if (static_cast<long long>(n) > Stream()->Size() - Stream()->Position()) throw EReadError("Поток компонентов оборван");
    // Example: with 10 bytes left, a length of 1000 raises EReadError before the 1000-byte string
    // is allocated.
    std::string s(n, '\0');
    if (n > 0) readBytes(s.data(), n);
    return AnsiString(std::move(s));
}

// Sign-extends each width to long long. On any other tag it steps back first, like CheckValue, so
// the value stays whole for ReadProperty's recovery.
long long TReader::ReadInteger() {
    switch (ReadValue()) {
    case vaInt8: return readNumber<std::int8_t>();
    case vaInt16: return readNumber<std::int16_t>();
    case vaInt32: return readNumber<std::int32_t>();
    case vaInt64: return readNumber<std::int64_t>();
    default: Stream()->Seek(-1, soCurrent); invalidValue();
    }
}

bool TReader::ReadBoolean() {
    const TValueType v = ReadValue();
    if (v == vaTrue) return true;
    if (v == vaFalse) return false;
    Stream()->Seek(-1, soCurrent);
    invalidValue();
}

char32_t TReader::ReadChar() { return static_cast<char32_t>(ReadInteger()); }

// Accepts float, date, currency and integer tags, so an integer-coded value can fill a float
// property. Every other tag reaches ReadInteger, which refuses it.
double TReader::ReadFloat() {
    switch (NextValue()) {
    case vaExtended:
    case vaDate:
        ReadValue();
        return readNumber<double>();
    case vaCurrency: return ReadCurrency().ToDouble();
    default: return static_cast<double>(ReadInteger());
    }
}

// A currency tag is read exactly from its raw value; any other numeric tag goes through ReadFloat
// and a double.
Currency TReader::ReadCurrency() {
    if (NextValue() == vaCurrency) {
        ReadValue();
        return Currency::FromRaw(readNumber<std::int64_t>());
    }
    return Currency(ReadFloat());
}

// A date is read as any float, so every numeric tag ReadFloat accepts is taken.
TDateTime TReader::ReadDate() { return ReadFloat(); }

AnsiString TReader::ReadString() {
    CheckValue(vaUTF8String);
    return ReadStr();
}

// The boolean, nil and null tags stand for their spelled names, so identifier readers accept them
// as well as vaIdent.
AnsiString TReader::ReadIdent() {
    switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return "False";
    case vaTrue: return "True";
    case vaNil: return "nil";
    case vaVariantNull: return "Null";
    default: Stream()->Seek(-1, soCurrent); invalidValue();
    }
}

// The 8, 16 and 32-bit tags give an int variant, and only vaInt64 gives a 64-bit one. Identifiers,
// lists, sets, binary blocks and collections are refused, with the stream left on the tag by
// NextValue.
Variant TReader::ReadVariant() {
    switch (NextValue()) {
    case vaNil: ReadValue(); return Variant();
    case vaVariantNull: ReadValue(); return Variant::Null();
    case vaFalse:
    case vaTrue: return Variant(ReadBoolean());
    case vaInt8:
    case vaInt16:
    case vaInt32: return Variant(static_cast<int>(ReadInteger()));
    case vaInt64: return Variant(ReadInteger());
    case vaCurrency: return Variant(ReadCurrency());
    case vaDate: return Variant::FromDateTime(ReadDate());
    case vaExtended: return Variant(ReadFloat());
    case vaUTF8String: return Variant(ReadString());
    default: invalidValue();
    }
}

// Reads member names until the empty string that closes the set.
void TReader::SkipSetBody() {
    while (!ReadStr().IsEmpty()) {
    }
}

void TReader::SkipValue() { skipValue(nullptr); }

// Steps over exactly one value of any tag, recursing into lists and collections. When items is
// given, every collection item met at any depth adds one, which ReadCollection uses for counting.
// A binary length is checked against the remaining bytes before seeking past it.
void TReader::skipValue(long long* items) {
    switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
    case vaVariantNull: break;
    case vaList: {
        const TNestingLevel level(*this);
        while (!EndOfList()) skipValue(items);
        ReadListEnd();
        break;
    }
    case vaInt8: readNumber<std::int8_t>(); break;
    case vaInt16: readNumber<std::int16_t>(); break;
    case vaInt32: readNumber<std::int32_t>(); break;
    case vaInt64:
    case vaCurrency: readNumber<std::int64_t>(); break;
    case vaExtended:
    case vaDate: readNumber<double>(); break;
    case vaUTF8String:
    case vaIdent: ReadStr(); break;
    case vaBinary: {
        const auto n = readNumber<std::uint32_t>();
        if (static_cast<long long>(n) > Stream()->Size() - Stream()->Position()) throw EReadError("Поток компонентов оборван");
        Stream()->Seek(n, soCurrent);
        break;
    }
    case vaSet: SkipSetBody(); break;
    case vaCollection: skipCollectionBody(items); break;
    }
}

// Mirrors ReadCollection's layout without creating anything: an optional integer order number,
// then a name/value list per item, then the closing marker.
void TReader::skipCollectionBody(long long* items) {
    const TNestingLevel level(*this);
    // Items: an optional order number, then a list of named properties.
    while (!EndOfList()) {
        const TValueType t = NextValue();
        if (t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64) ReadInteger();
        if (items) ++*items;
        ReadListBegin();
        while (!EndOfList()) {
            ReadStr();
            skipValue(items);
        }
        ReadListEnd();
    }
    ReadListEnd();
}

// The high half must be the marker. Low-half flag 2 means a child position follows as an integer:
// 0xF2 reads one, while 0xF0 gives flags 0 and position 0.
void TReader::ReadPrefix(unsigned& flags, int& childPos) {
    const auto prefix = readNumber<std::uint8_t>();
    if ((prefix & 0xF0) != kPrefixMarker) invalidValue();
    flags = prefix & 0x0F;
    childPos = 0;
    if (flags & 2) childPos = static_cast<int>(ReadInteger());
}

// Lets OnError decide. Handled means the caller skips the failed value and goes on; no handler, or
// handled left false, means the caller throws.
bool TReader::Error(const AnsiString& message) {
    bool handled = false;
    if (OnError) OnError(this, message, handled);
    return handled;
}

void TReader::PropertyError(const AnsiString& name) { throw EReadError("Свойство " + name + " не существует"); }

// Names are matched ignoring case, and an unknown name or one at index 63 or above is refused.
// With names {X,Y,Z}, the stream "z", "x", "" gives bits 5. A null type has no names, so any
// member is refused.
long long TReader::ReadSet(PTypeInfo type) {
    CheckValue(vaSet);
    long long bits = 0;
    try {
        for (;;) {
            const AnsiString name = ReadStr();
            if (name.IsEmpty()) break;
            std::size_t i = 0;
            const auto& names = type ? type->EnumNames : std::vector<AnsiString>();
            while (i < names.size() && !SameText(names[i], name)) ++i;
            if (i >= names.size() || i >= 63) invalidValue();
            bits |= 1LL << i;
        }
    } catch (...) {
        // The rest of the set goes before the error does.
        try {
            SkipSetBody();
        } catch (...) {
        }
        throw;
    }
    return bits;
}

// "Owner" gives the root. Otherwise each dotted part is looked up with FindComponent in the
// previous result, starting at the lookup root, so "Panel1.Button1" finds Panel1 on the root and
// Button1 on Panel1. A missing step gives null.
TComponent* TReader::findReference(const AnsiString& name) const {
    TComponent* root = LookupRoot() ? LookupRoot() : Root();
    if (!root) return nullptr;
    if (SameText(name, "Owner")) return root;
    TComponent* c = root;
    int pos = 1;
    AnsiString rest = name;
    while (c && !rest.IsEmpty()) {
        pos = rest.Pos(".");
        AnsiString part = pos == 0 ? rest : rest.SubString(1, pos - 1);
        rest = pos == 0 ? AnsiString() : rest.SubString(pos + 1, rest.Length() - pos);
        c = c->FindComponent(part);
    }
    return c;
}

// Class properties accept only nil, a collection body or an identifier reference. All other kinds
// need a setter, then read their value by kind; unknown kinds are refused.
void TReader::ReadPropValue(TPersistent* instance, PPropInfo p) {
    const PTypeInfo type = p->PropType;
    const TTypeKind k = type ? type->Kind : tkUnknown;
    if (k == tkClass) {
        switch (NextValue()) {
        case vaNil:
            ReadValue();
            if (!p->SetObject) throw EPropertyError("Свойство " + p->Name + " только для чтения");
            SetObjectProp(instance, p, nullptr);
            return;
        case vaCollection: {
            ReadValue();
            auto* col = dynamic_cast<TCollection*>(p->GetObject ? p->GetObject(instance) : nullptr);
            if (!col) invalidValue();
            ReadCollection(col);
            return;
        }
        case vaIdent: {
            const AnsiString ref = ReadIdent();
            if (!p->SetObject) throw EPropertyError("Свойство " + p->Name + " только для чтения");
            TComponent* c = findReference(ref);
            if (!c && InsideRead()) {
                // It may come later in the stream: looked for again once everything is read.
                fixups_.push_back(Fixup{instance, p, ref, collections_});
                return;
            }
            if (!c) throw EReadError("Компонент " + ref + " не найден");
            SetObjectProp(instance, p, c);
            return;
        }
        default: invalidValue();
        }
    }
    const bool writable = p->SetOrd || p->SetFloat || p->SetStr || p->SetVariant;
    if (!writable) throw EPropertyError("Свойство " + p->Name + " только для чтения");
    if (isOrdinalKind(k)) {
        SetOrdProp(instance, p, ReadInteger());
    } else if (k == tkEnumeration) {
        // An enumeration is read as a boolean tag, an identifier matched ignoring case, or an
        // integer.
        if (isBooleanType(type)) {
            SetOrdProp(instance, p, ReadBoolean() ? 1 : 0);
        } else if (NextValue() == vaIdent) {
            const AnsiString name = ReadIdent();
            const auto& names = type->EnumNames;
            std::size_t i = 0;
            while (i < names.size() && !SameText(names[i], name)) ++i;
            if (i >= names.size()) invalidValue();
            SetOrdProp(instance, p, static_cast<long long>(i));
        } else {
            // A number stored for an enumeration names one of its values or none.
            const long long v = ReadInteger();
            if (!type->EnumNames.empty() && (v < 0 || v >= static_cast<long long>(type->EnumNames.size())))
                invalidValue();
            SetOrdProp(instance, p, v);
        }
    } else if (k == tkSet) {
        SetOrdProp(instance, p, ReadSet(type));
    } else if (k == tkFloat) {
        SetFloatProp(instance, p, ReadFloat());
    } else if (isStringKind(k)) {
        SetStrProp(instance, p, ReadString());
    } else if (k == tkVariant) {
        SetVariantProp(instance, p, ReadVariant());
    } else {
        invalidValue();
    }
}

// Reads the name, then walks each dotted part through class-typed properties to the object that
// owns the last part. There it reads either a published property or an entry that DefineProperties
// claims by name. "Font.Size" resolves the Font object, then reads Size on it. Every failure goes
// through failed.
void TReader::ReadProperty(TPersistent* instance) {
    const AnsiString path = ReadStr();
    // The position right after the name; failed compares against it to tell an untouched value
    // from one read in part.
    const long long valueAt = Stream()->Position();
    auto failed = [&](const AnsiString& why) {
        const AnsiString owner = dynamic_cast<TComponent*>(instance) ? static_cast<TComponent*>(instance)->Name() : AnsiString();
        const AnsiString message = "Ошибка чтения " + (owner.IsEmpty() ? instance->ClassName() : owner) + "." + path + ": " + why;
        // A value not yet read is skipped; one read in part leaves the stream where it cannot go on.
        if (Stream()->Position() != valueAt || !Error(message)) throw EReadError(message);
        SkipValue();
    };
    try {
        // Owned objects' properties come as "Object.Property".
        TPersistent* obj = instance;
        AnsiString rest = path;
        for (int dot = rest.Pos("."); dot > 0; dot = rest.Pos(".")) {
            const AnsiString part = rest.SubString(1, dot - 1);
            rest = rest.SubString(dot + 1, rest.Length() - dot);
            PPropInfo p = GetPropInfo(obj, part);
            if (!p) PropertyError(part);
            obj = p->PropType && p->PropType->Kind == tkClass ? dynamic_cast<TPersistent*>(GetObjectProp(obj, p)) : nullptr;
            if (!obj) throw EReadError("Неверный путь свойства " + path);
        }
        if (PPropInfo p = GetPropInfo(obj, rest)) {
            ReadPropValue(obj, p);
            return;
        }
        // These are set before DefineProperties runs, so the first matching DefineProperty or
        // DefineBinaryProperty reads the value; if none matches, PropertyError raises.
        propName_ = rest;
        propHandled_ = false;
        Streaming::defineProperties(obj, this);
        if (!propHandled_) PropertyError(rest);
    } catch (const Exception& e) {
        failed(e.Message());
    } catch (const std::bad_alloc&) {
        // A value that asks for more memory than there is (a size no stream of this program holds)
        // is refused as any other value is: the caller hears of it as a read error.
        failed("Недостаточно памяти");
    }
}

// Only the first definition whose name matches, ignoring case, and that has a reader procedure
// reads the value; later definitions of the same name are passed over through propHandled_.
void TReader::DefineProperty(const AnsiString& name, TReaderProc readData, TWriterProc, bool) {
    if (propHandled_ || !readData || !SameText(name, propName_)) return;
    propHandled_ = true;
    readData(this);
}

// The block is loaded into memory and positioned at 0 before the procedure sees it.
void TReader::DefineBinaryProperty(const AnsiString& name, TStreamProc readData, TStreamProc, bool) {
    if (propHandled_ || !readData || !SameText(name, propName_)) return;
    propHandled_ = true;
    TMemoryStream data;
    ReadBinary(data);
    readData(&data);
}

// The length is checked against the bytes left before SetSize, so a damaged length cannot allocate
// more than the stream holds.
void TReader::ReadBinary(TMemoryStream& data) {
    CheckValue(vaBinary);
    const auto n = readNumber<std::uint32_t>();
    if (static_cast<long long>(n) > Stream()->Size() - Stream()->Position()) throw EReadError("Поток компонентов оборван");
    data.SetSize(n);
    if (n > 0) readBytes(data.Memory(), n);
    data.SetPosition(0);
}

void TReader::ReadCollection(TCollection* collection) {
    // The items of a collection, and of the collections inside them, are counted before any is made:
    // a collection that would take the reader past MaxCollectionItems is refused as it stands.
    if (collections_.empty()) {
        const long long at = Stream()->Position();
        long long items = 0;
        skipCollectionBody(&items);
        // The counting pass moved the stream; the position is returned to the collection's first
        // item before reading.
        Stream()->SetPosition(at);
        if (items > MaxCollectionItems - itemsMade_)
            throw EReadError("Поток компонентов содержит больше " + std::to_string(MaxCollectionItems) +
                             " элементов коллекций");
        itemsMade_ += static_cast<int>(items);
    }
    // The stream's items replace the collection's, an empty list as well. References still pending
    // from an earlier reading of the same collection (a damaged stream giving it twice, or a
    // caller's Clear before reading) belong to items freed here.
    const TNestingLevel level(*this);
    // Stale fixups are dropped before Clear frees the items they point into. The collection is
    // then pushed, so fixups recorded inside its items carry it. It is popped again, with
    // EndUpdate, on both the normal and the throwing path.
    dropFixupsWithin(collection);
    collection->BeginUpdate();
    collections_.push_back(collection);
    try {
        collection->Clear();
        while (!EndOfList()) {
            const TValueType t = NextValue();
            // An order number, if present, is read and discarded; items are added in stream order.
            if (t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64) ReadInteger();
            TCollectionItem* item = collection->Add();
            ReadListBegin();
            while (!EndOfList()) ReadProperty(item);
            ReadListEnd();
        }
        ReadListEnd();
    } catch (...) {
        collections_.pop_back();
        collection->EndUpdate();
        throw;
    }
    collections_.pop_back();
    collection->EndUpdate();
}

// Removes every fixup recorded while this collection was on the stack, at any depth of nesting.
void TReader::dropFixupsWithin(TCollection* collection) {
    std::erase_if(fixups_, [collection](const Fixup& f) {
        return std::find(f.within.begin(), f.within.end(), collection) != f.within.end();
    });
}

// A passed component is reused and named only if it has no name; otherwise the class is looked up
// and created with owner_. The first component read becomes Root. Properties come first, then
// children, owned by GetChildOwner's result or this component and parented by GetChildParent's
// result. Only the outermost call resolves fixups and ends loading.
TComponent* TReader::ReadComponent(TComponent* component) {
    const TNestingLevel level(*this);
    // Decided before this component joins the load, so nested calls leave fixups and the loaded
    // list to the outermost one, by which point every component the stream names exists.
    const bool outermost = !InsideRead();
    unsigned flags = 0;
    int childPos = 0;
    ReadPrefix(flags, childPos);
    const AnsiString className = ReadStr();
    const AnsiString name = ReadStr();
    TComponent* c = component;
    bool made = false;
    if (!c) {
        const ClassEntry* e = findEntry(className);
        if (!e) throw EClassNotFound("Класс " + className + " не найден");
        c = e->make(owner_);
        made = true;
    }
    if (!Root()) SetRoot(c);
    BeginLoading(c);
    TComponent* savedOwner = owner_;
    TComponent* savedParent = parent_;
    // Records whether Updating was called, so the clean-up calls Updated only for a component that
    // was told it was being updated.
    bool updating = false;
    try {
        if (!name.IsEmpty() && (made || c->Name().IsEmpty())) c->SetName(name);
        Streaming::updating(c);
        updating = true;
        while (!EndOfList()) ReadProperty(c);
        ReadListEnd();
        TComponent* childOwner = Streaming::childOwner(c);
        owner_ = childOwner ? childOwner : c;
        parent_ = Streaming::childParent(c);
        while (!EndOfList()) ReadComponent(nullptr);
        ReadListEnd();
        owner_ = savedOwner;
        parent_ = savedParent;
        // References are resolved before Updated and before any component's Loaded runs.
        if (outermost) resolveFixups();
        updating = false;
        Streaming::updated(c);
    } catch (...) {
        // The clean-up runs whole: a component's Updated acts on what was read (the calculator
        // scales its form) and may fail as well, but the component made is freed and the others
        // are told all the same, and the read's own failure is what passes on.
        if (outermost) fixups_.clear();
        owner_ = savedOwner;
        parent_ = savedParent;
        if (updating) {
            try {
                Streaming::updated(c);
            } catch (...) {
            }
        }
        if (made) {
            // Whatever this component made is freed with it.
            ForgetLoading(c);
            delete c;
        }
        if (outermost) AbandonLoading();
        throw;
    }
    if (outermost) {
        try {
            // Nested components are finished here too, since every component read sits in loaded_.
            EndLoading();
        } catch (...) {
            // The caller never sees a component of a failed read.
            if (made) delete c;
            throw;
        }
    }
    return c;
}

// Marks the component csLoading and csReading until EndLoading or AbandonLoading clears both
// flags.
void TReader::BeginLoading(TComponent* component) {
    // A component a damaged stream names twice is still loaded once.
    if (std::find(loaded_.begin(), loaded_.end(), component) == loaded_.end()) loaded_.push_back(component);
    component->SetComponentState(component->ComponentState() | csLoading | csReading);
}

// Drops every entry whose Owner chain reaches the component, the component itself included.
void TReader::ForgetLoading(TComponent* component) {
    std::erase_if(loaded_, [component](TComponent* x) {
        for (TComponent* o = x; o; o = o->Owner())
            if (o == component) return true;
        return false;
    });
}

namespace {

// Any exception from LoadFailed is swallowed, so every component is told and the original failure
// stays the one that propagates.
void tellLoadFailed(TComponent* c, bool afterLoaded) noexcept {
    // The read has failed already: what goes wrong while undoing it does not change that.
    try {
        c->LoadFailed(afterLoaded);
    } catch (...) {
    }
}

}  // namespace

// Swapping empties loaded_ before any callback runs. Both flags are cleared on all components,
// then Loaded runs in read order. If Loaded at index i throws, LoadFailed goes out newest first,
// true for indices up to i. With three components and the second failing: LoadFailed(false) for
// the third, then true for the second and the first.
void TReader::EndLoading() {
    // Everything read learns it is complete, in the order it was read.
    std::vector<TComponent*> done;
    done.swap(loaded_);
    for (TComponent* x : done) x->SetComponentState(x->ComponentState() & ~(csLoading | csReading));
    std::size_t i = 0;
    try {
        for (; i < done.size(); ++i) done[i]->Loaded();
    } catch (...) {
        for (std::size_t j = done.size(); j-- > 0;) tellLoadFailed(done[j], j <= i);
        throw;
    }
    // The read has succeeded: each component does what waited for that, in the order read. One that
    // raises keeps none of the others from theirs; the first error passes on once all are through.
    std::exception_ptr failure;
    for (TComponent* x : done) {
        try {
            x->ReadSucceeded();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

// Clears both flags on everything read, then tells each component LoadFailed(false), newest first.
void TReader::AbandonLoading() noexcept {
    std::vector<TComponent*> read;
    read.swap(loaded_);
    for (TComponent* x : read) x->SetComponentState(x->ComponentState() & ~(csLoading | csReading));
    for (auto it = read.rbegin(); it != read.rend(); ++it) tellLoadFailed(*it, false);
}

// The pending list is taken out first, so fixups_ is empty whatever happens. A missing component
// or a refusing setter becomes a message for Error. If it is handled, the next fixup is tried; if
// not, EReadError leaves the remaining fixups unresolved.
void TReader::resolveFixups() {
    std::vector<Fixup> pending;
    pending.swap(fixups_);
    for (const Fixup& f : pending) {
        AnsiString error;
        if (TComponent* c = findReference(f.name)) {
            // A setter that refuses the component is a property error like any other.
            try {
                SetObjectProp(f.instance, f.prop, c);
                continue;
            } catch (const Exception& e) {
                error = e.Message();
            }
        } else {
            error = "Компонент " + f.name + " не найден";
        }
        auto* component = dynamic_cast<TComponent*>(f.instance);
        const AnsiString owner = component && !component->Name().IsEmpty() ? component->Name() : f.instance->ClassName();
        const AnsiString message = "Ошибка чтения " + owner + "." + f.prop->Name + ": " + error;
        if (!Error(message)) throw EReadError(message);
    }
}

// A given root becomes Root and LookupRoot before reading, so references resolve against it; with
// null, ReadComponent makes the first component Root. Afterwards the lookup root is the component
// returned.
TComponent* TReader::ReadRootComponent(TComponent* root) {
    ReadSignature();
    if (root) {
        SetRoot(root);
        SetLookupRoot(root);
    }
    TComponent* r = ReadComponent(root);
    SetLookupRoot(r);
    return r;
}

// ---- Collections compared ----------------------------------------------------------------------------

bool CollectionsEqual(TCollection* c1, TCollection* c2, TComponent* owner1, TComponent* owner2) {
    // The same object is equal to itself, and null or a different count is unequal without
    // streaming.
    if (c1 == c2) return true;
    if (!c1 || !c2 || c1->Count() != c2->Count()) return false;
    // Each collection is streamed with its own owner as root, so references are spelled relative
    // to that owner and equal values give equal bytes; defaults are left out on both sides alike.
    auto streamOf = [](TCollection* c, TComponent* owner, TMemoryStream& out) {
        TWriter w(&out);
        w.SetRoot(owner);
        w.SetLookupRoot(owner);
        w.WriteCollection(c);
    };
    TMemoryStream a, b;
    streamOf(c1, owner1, a);
    streamOf(c2, owner2, b);
    return a.Size() == b.Size() && std::memcmp(a.Memory(), b.Memory(), static_cast<std::size_t>(a.Size())) == 0;
}

// ---- Streams -----------------------------------------------------------------------------------------

void TStream::WriteComponent(TComponent* instance) { WriteDescendent(instance, nullptr); }

// A writer built for this one call writes a root-level stream, signature first.
void TStream::WriteDescendent(TComponent* instance, TComponent* ancestor) {
    TWriter writer(this);
    writer.WriteDescendent(instance, ancestor);
}

// A reader built for this one call reads the signature and one root component.
TComponent* TStream::ReadComponent(TComponent* instance) {
    TReader reader(this);
    return reader.ReadRootComponent(instance);
}
