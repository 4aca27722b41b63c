// Published properties checked the way a stored component uses them: each property found by name
// with its default, given a value, and that value read back into a new component from a component
// stream and, by its path, through the property storage. Values are compared as texts: numbers in
// decimal, a string list as its comma text, an owned object as "Name=value" pairs of the nested
// properties the expected text names.
#pragma once

#include "gridlib/editors/PropFilerGx.h"
#include "gui/Forms.h"
#include "rtl/Classes.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace proptest {

struct Row {
    const char* name;
    // The value a new component has; nullptr: not compared (a time of today, a platform font).
    const char* initial;
    // The value set and expected back; nullptr: the property is read-only or acts when set (opens a
    // port, writes a record), so only its default is checked.
    const char* set;
    // The default a stream leaves out, when it is not the initial value.
    const char* streamDefault = nullptr;
};

inline std::vector<std::string> pairs(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find(';', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

inline bool isText(PPropInfo p) {
    const TTypeKind k = p->PropType->Kind;
    return k == tkString || k == tkLString || k == tkWString;
}

inline AnsiString ValueText(TObject* obj, PPropInfo p, const std::string& like) {
    switch (p->PropType->Kind) {
    case tkFloat: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", GetFloatProp(obj, p));
        return buf;
    }
    case tkClass: {
        TObject* inner = GetObjectProp(obj, p);
        if (auto* strings = dynamic_cast<TStrings*>(inner)) return strings->CommaText();
        std::string out;
        for (const std::string& pair : pairs(like)) {
            const std::string key = pair.substr(0, pair.find('='));
            PPropInfo q = GetPropInfo(inner, key.c_str());
            if (!q) return ("no property " + key).c_str();
            out += (out.empty() ? "" : ";") + key + "=" + ValueText(inner, q, "").str();
        }
        return out.c_str();
    }
    default:
        return isText(p) ? GetStrProp(obj, p) : IntToStr(GetOrdProp(obj, p));
    }
}

inline void SetFromText(TObject* obj, PPropInfo p, const std::string& text) {
    switch (p->PropType->Kind) {
    case tkFloat: SetFloatProp(obj, p, std::stod(text)); break;
    case tkClass: {
        TObject* inner = GetObjectProp(obj, p);
        if (auto* strings = dynamic_cast<TStrings*>(inner)) {
            strings->SetCommaText(text.c_str());
            break;
        }
        for (const std::string& pair : pairs(text)) {
            const std::size_t eq = pair.find('=');
            SetFromText(inner, GetPropInfo(inner, pair.substr(0, eq).c_str()), pair.substr(eq + 1));
        }
        break;
    }
    default:
        if (isText(p)) SetStrProp(obj, p, text.c_str());
        else SetOrdProp(obj, p, std::stoll(text));
    }
}

// The names a class publishes itself (events too), in order.
inline std::vector<std::string> OwnNames(TClass cls) {
    std::vector<std::string> out;
    for (PPropInfo p : GetPropList(ClassTypeInfo(cls), tkAny))
        if (p->Declarer == cls) out.push_back(p->Name.str());
    return out;
}

// Writes paths of owner's components through the property storage, in the order given, and reads
// them into another owner.
inline void StoreAndReadPaths(const std::vector<AnsiString>& paths, TComponent* from, TComponent* to) {
    TStringList list;
    for (const AnsiString& path : paths) list.Add(path);
    TMemoryStream stream;
    TPropWriterGx writer(&stream);
    writer.WriteOwnerProperties(from, &list);
    stream.SetPosition(0);
    TPropReaderGx reader(&stream);
    reader.ReadOwnerProperties(to);
}
inline void StoreAndRead(const AnsiString& path, TComponent* from, TComponent* to) {
    StoreAndReadPaths(std::vector<AnsiString>{path}, from, to);
}

// A form that owns the components a row is checked on (the property storage finds a form's
// components by name).
struct Owner {
    TForm* form;
    Owner() : form(new TForm(nullptr)) {}
    ~Owner() { form->Free(); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
};

// Checks every row on components that make creates for an owner (named "Comp1" in it).
inline void CheckRows(const std::function<TComponent*(TComponent* owner)>& make, const std::vector<Row>& rows) {
    guitest::EnsureApp();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Owner ownerA, ownerB, ownerC;
        TComponent* a = make(ownerA.form);
        TComponent* b = make(ownerB.form);
        TComponent* c = make(ownerC.form);
        for (TComponent* x : {a, b, c}) x->SetName("Comp1");
        // A control stands on its form, as a form keeps it.
        for (auto [x, owner] : {std::pair{a, &ownerA}, std::pair{b, &ownerB}, std::pair{c, &ownerC}})
            if (auto* control = dynamic_cast<TControl*>(x); control && !control->Parent()) control->SetParent(owner->form);
        PPropInfo p = GetPropInfo(a, row.name);
        ASSERT_NE(p, nullptr) << "published";
        const std::string like = row.set ? row.set : row.initial ? row.initial : "";
        if (row.initial) {
            EXPECT_EQ(ValueText(a, p, like).str(), row.initial);
        }
        const TTypeKind k = p->PropType->Kind;
        // A stream writes no read-only property, so only a writable one needs its default.
        if ((k == tkInteger || k == tkEnumeration || k == tkChar) && p->SetOrd) {
            const char* declared = row.streamDefault ? row.streamDefault : row.initial;
            if (declared) {
                EXPECT_EQ(IntToStr(p->Default).str(), declared) << "the default a stream leaves out";
            }
        }
        if (!row.set) continue;
        SetFromText(a, p, row.set);
        ASSERT_EQ(ValueText(a, p, like).str(), row.set);

        TMemoryStream stream;
        stream.WriteComponent(a);
        stream.SetPosition(0);
        stream.ReadComponent(c);
        EXPECT_EQ(ValueText(c, p, like).str(), row.set) << "read back from a component stream";

        ASSERT_NO_THROW(StoreAndRead(AnsiString("Comp1.<P>.") + row.name, ownerA.form, ownerB.form));
        EXPECT_EQ(ValueText(b, p, like).str(), row.set) << "read back through the property storage";
    }
}

}  // namespace proptest
