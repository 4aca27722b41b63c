/*
 * Keeps one registry of type descriptions and of each class's own property list, guarded by one
 * mutex, and answers property lookups by walking from a class up through its Parent chain. The
 * Register functions append TPropInfo entries in order. InheritedProperty entries are
 * placeholders, filled on first lookup from the nearest ancestor that has a property of that name,
 * keeping the descendant's own default and Stored test. Type descriptions are made once per kind
 * and name, or once per class, and stay for the run, so callers may keep the pointers. The
 * Get/Set*Prop functions call the accessors held in a TPropInfo and raise EPropertyError when the
 * object, the property or the needed accessor is missing.
 */
#include "rtl/TypInfo.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// One mutex guards every map; each public function takes it for its whole lookup or change.
struct Registry {
    std::mutex lock;
    // Type descriptions by (kind, name) and by class; kept (and their addresses stable) for the run.
    std::map<std::pair<int, std::string>, std::unique_ptr<TTypeInfo>> types;
    std::map<TClass, std::unique_ptr<TTypeInfo>> classTypes;
    // Each class's own properties, in registration order (held by pointer: their addresses stay).
    struct Entry {
        std::unique_ptr<TPropInfo> info;
        // Declared without being published: found only through a descendant's InheritedProperty.
        bool declaredOnly = false;
        // An InheritedProperty entry not yet filled from the ancestor's.
        bool pending = false;
    };
    // Per class, only the properties that class registered itself; ancestors' lists are reached
    // through Parent.
    std::map<TClass, std::vector<Entry>> props;
    // Value names of integer types, by the type's name.
    std::map<std::string, std::pair<TIdentToInt, TIntToIdent>> integerConsts;
};

Registry& registry() {
    // Built on first use, so registration from other files' static initialisers finds it ready.
    static Registry r;
    return r;
}

[[noreturn]] void cannot(const char* what, PPropInfo prop) {
    // The message names the property, or a placeholder when prop is null, and the refused
    // operation.
    throw EPropertyError(AnsiString("Свойство ") + (prop ? prop->Name : AnsiString("(nil)")) + " нельзя " + what);
}

// Fills an InheritedProperty entry of cls from the nearest ancestor that has the property (under
// the registry's lock). The entry keeps its place, so the class's list keeps its order.
void resolve(Registry& r, TClass cls, Registry::Entry& e) {
    // Filled entries return at once, so each placeholder is resolved only once. The recursive call
    // fills an ancestor's own placeholder first, so placeholders can chain. Ancestor entries are
    // searched whether published or only declared.
    if (!e.pending) return;
    for (TClass c = cls->Parent; c; c = c->Parent) {
        auto it = r.props.find(c);
        if (it == r.props.end()) continue;
        for (Registry::Entry& a : it->second) {
            if (!SameText(a.info->Name, e.info->Name)) continue;
            resolve(r, c, a);
            // The ancestor's description is copied with this class as Declarer; the placeholder's
            // default replaces the copied one unless it is NoDefault, and its Stored test replaces
            // the copied one only when set.
            TPropInfo p = *a.info;
            p.Declarer = cls;
            if (e.info->Default != NoDefault) p.Default = e.info->Default;
            if (e.info->Stored) p.Stored = e.info->Stored;
            *e.info = std::move(p);
            e.pending = false;
            return;
        }
    }
    throw EPropertyError("Свойство " + e.info->Name + " класса " + cls->Name + " не объявлено ни одним предком");
}

// A null class is ignored. Entries are moved out of props and appended in order; registering the
// same name twice adds a second entry.
void add(TClass cls, std::vector<TPropInfo>& props, bool declaredOnly) {
    if (!cls) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto& own = r.props[cls];
    for (TPropInfo& p : props) {
        p.Declarer = cls;
        const bool pending = p.Inherited;
        own.push_back(Registry::Entry{std::make_unique<TPropInfo>(std::move(p)), declaredOnly, pending});
    }
}

// The type of that kind and name, made with these names (of values or set members) the first time.
PTypeInfo namedType(TTypeKind kind, const AnsiString& name, std::vector<AnsiString> names) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    // The key is the kind with the exact name string. Names given on later calls for an existing
    // type are ignored, so the first call decides the value names.
    auto& slot = r.types[{static_cast<int>(kind), name.str()}];
    if (!slot) {
        slot = std::make_unique<TTypeInfo>();
        slot->Kind = kind;
        slot->Name = name;
        slot->EnumNames = std::move(names);
    }
    return slot.get();
}

}  // namespace

PTypeInfo TypeInfoOf(TTypeKind kind, const AnsiString& name) { return namedType(kind, name, {}); }

PTypeInfo EnumTypeInfo(const AnsiString& name, std::vector<AnsiString> valueNames) {
    return namedType(tkEnumeration, name, std::move(valueNames));
}

PTypeInfo SetTypeInfo(const AnsiString& name, std::vector<AnsiString> memberNames) {
    return namedType(tkSet, name, std::move(memberNames));
}

// One description per class, made on first request; a null class gives nullptr.
PTypeInfo ClassTypeInfo(TClass cls) {
    if (!cls) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto& slot = r.classTypes[cls];
    if (!slot) {
        slot = std::make_unique<TTypeInfo>();
        slot->Kind = tkClass;
        slot->Name = cls->Name;
        slot->ClassType = cls;
    }
    return slot.get();
}

void RegisterPublishedProperties(TClass cls, std::vector<TPropInfo> props) { add(cls, props, false); }

void RegisterDeclaredProperties(TClass cls, std::vector<TPropInfo> props) {
    // Declared-only entries are never placeholders themselves.
    for (TPropInfo& p : props) p.Inherited = false;
    add(cls, props, true);
}

TPropInfo InheritedProperty(const AnsiString& name, long long defaultValue) {
    // A placeholder filled on first lookup; when defaultValue is NoDefault, the ancestor's default
    // is kept.
    TPropInfo p;
    p.Name = name;
    p.Default = defaultValue;
    p.Inherited = true;
    return p;
}

std::vector<TPropInfo> InheritedProperties(std::initializer_list<const char*> names) {
    std::vector<TPropInfo> out;
    for (const char* n : names) out.push_back(InheritedProperty(n));
    return out;
}

TPropInfo EventProperty(const AnsiString& name, const AnsiString& typeName) {
    TPropInfo p;
    p.Name = name;
    // An event property has a method type named typeName and no accessors here.
    p.PropType = TypeInfoOf(tkMethod, typeName);
    return p;
}

// The nearest class with a published entry of that name (compared case-insensitively) wins, and
// its placeholder is resolved before returning; nullptr when no class in the chain has one.
PPropInfo GetPropInfo(TClass cls, const AnsiString& name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    for (TClass c = cls; c; c = c->Parent) {
        auto it = r.props.find(c);
        if (it == r.props.end()) continue;
        for (Registry::Entry& e : it->second)
            if (!e.declaredOnly && SameText(e.info->Name, name)) {
                resolve(r, c, e);
                return e.info.get();
            }
    }
    return nullptr;
}

PPropInfo GetPropInfo(PTypeInfo classType, const AnsiString& name) {
    return classType && classType->Kind == tkClass ? GetPropInfo(classType->ClassType, name) : nullptr;
}

PPropInfo GetPropInfo(const TObject* obj, const AnsiString& name) {
    return obj ? GetPropInfo(obj->ClassType(), name) : nullptr;
}

std::vector<PPropInfo> GetPropList(PTypeInfo classType, TTypeKinds kinds) {
    std::vector<PPropInfo> out;
    if (!classType || classType->Kind != tkClass) return out;
    std::vector<TClass> chain;
    // The chain is collected before the lock, since walking Parent pointers does not touch the
    // registry.
    for (TClass c = classType->ClassType; c; c = c->Parent) chain.push_back(c);
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    std::vector<PPropInfo> all;
    // Ancestors come first. A name registered again further down takes the earlier entry's place:
    // base A,B and a child with B,C give A, the child's B, C.
    for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
        auto it = r.props.find(*c);
        if (it == r.props.end()) continue;
        for (Registry::Entry& e : it->second) {
            if (e.declaredOnly) continue;
            resolve(r, *c, e);
            const TPropInfo* p = e.info.get();
            // A property a descendant declares again (with another default) takes the ancestor's place.
            auto same = std::find_if(all.begin(), all.end(), [&](PPropInfo q) { return SameText(q->Name, p->Name); });
            if (same != all.end()) *same = p;
            else all.push_back(p);
        }
    }
    for (PPropInfo p : all) {
        // A property without a type counts as tkUnknown for the kinds filter.
        TTypeKind k = p->PropType ? p->PropType->Kind : tkUnknown;
        if (kinds & TypeKindBit(k)) out.push_back(p);
    }
    return out;
}

void RegisterIntegerConsts(PTypeInfo integerType, TIdentToInt identToInt, TIntToIdent intToIdent) {
    if (!integerType) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    // Keyed by the uppercased type name, so lookups ignore case; registering again replaces the
    // pair.
    r.integerConsts[UpperCase(integerType->Name).str()] = {std::move(identToInt), std::move(intToIdent)};
}

TIntToIdent FindIntToIdent(PTypeInfo integerType) {
    if (!integerType) return {};
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.integerConsts.find(UpperCase(integerType->Name).str());
    return it == r.integerConsts.end() ? TIntToIdent() : it->second.second;
}

TIdentToInt FindIdentToInt(PTypeInfo integerType) {
    if (!integerType) return {};
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.integerConsts.find(UpperCase(integerType->Name).str());
    return it == r.integerConsts.end() ? TIdentToInt() : it->second.first;
}

long long GetOrdProp(TObject* obj, PPropInfo prop) {
    // Raises EPropertyError when the object, the property or this accessor is missing.
    if (!obj || !prop || !prop->GetOrd) cannot("прочитать как целое", prop);
    return prop->GetOrd(obj);
}

void SetOrdProp(TObject* obj, PPropInfo prop, long long value) {
    if (!obj || !prop || !prop->SetOrd) cannot("записать как целое", prop);
    prop->SetOrd(obj, value);
}

double GetFloatProp(TObject* obj, PPropInfo prop) {
    if (!obj || !prop || !prop->GetFloat) cannot("прочитать как число", prop);
    return prop->GetFloat(obj);
}

void SetFloatProp(TObject* obj, PPropInfo prop, double value) {
    if (!obj || !prop || !prop->SetFloat) cannot("записать как число", prop);
    prop->SetFloat(obj, value);
}

AnsiString GetStrProp(TObject* obj, PPropInfo prop) {
    if (!obj || !prop || !prop->GetStr) cannot("прочитать как текст", prop);
    return prop->GetStr(obj);
}

void SetStrProp(TObject* obj, PPropInfo prop, const AnsiString& value) {
    if (!obj || !prop || !prop->SetStr) cannot("записать как текст", prop);
    prop->SetStr(obj, value);
}

Variant GetVariantProp(TObject* obj, PPropInfo prop) {
    if (!obj || !prop) cannot("прочитать", prop);
    // Tries the accessors in a fixed order: Variant, then integer, float and text, each result
    // wrapped in a Variant.
    if (prop->GetVariant) return prop->GetVariant(obj);
    if (prop->GetOrd) return Variant(prop->GetOrd(obj));
    if (prop->GetFloat) return Variant(prop->GetFloat(obj));
    if (prop->GetStr) return Variant(prop->GetStr(obj));
    cannot("прочитать как Variant", prop);
}

void SetVariantProp(TObject* obj, PPropInfo prop, const Variant& value) {
    if (!obj || !prop) cannot("записать", prop);
    // Same order as reading, converting the value with AsInt64, AsDouble or VarToStr for the
    // accessor found.
    if (prop->SetVariant) prop->SetVariant(obj, value);
    else if (prop->SetOrd) prop->SetOrd(obj, value.AsInt64());
    else if (prop->SetFloat) prop->SetFloat(obj, value.AsDouble());
    else if (prop->SetStr) prop->SetStr(obj, VarToStr(value));
    else cannot("записать как Variant", prop);
}

TObject* GetObjectProp(TObject* obj, PPropInfo prop) {
    if (!obj || !prop || !prop->GetObject) cannot("прочитать как объект", prop);
    return prop->GetObject(obj);
}

void SetObjectProp(TObject* obj, PPropInfo prop, TObject* value) {
    if (!obj || !prop || !prop->SetObject) cannot("записать как объект", prop);
    prop->SetObject(obj, value);
}

bool IsStoredProp(TObject* obj, PPropInfo prop) {
    // A missing object or property is not stored; without a Stored test the property always is.
    if (!obj || !prop) return false;
    return prop->Stored ? prop->Stored(obj) : true;
}
