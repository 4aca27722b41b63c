// Sizes a damaged form file or damaged stored settings hold, and what reading them costs.
//
// TDamagedSizes stands in for a stored control: under the names the program's controls publish it
// keeps integers of any size (its own, those of the objects a control holds, such as Constraints
// or a font, and the Width of its first edit button) and writes only the values it was given, so a
// component stream or the property storage hands a real control what none of the program's setters
// would keep. ReadAndPaint reads such values into the controls of a shown form, paints the form and
// tells how much the heap was asked for meanwhile.
#pragma once

#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "rtl/Classes.h"
#include "rtl/Streams.h"
#include "rtl/TypInfo.h"

#include "testlib/AllocationWatch.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace damaged {

// Integers by name; a value is written only when it was set.
struct TValues {
    std::map<std::string, long long> values;
    // Publishes names on cls (a TValues-holding class reached through get).
    template <class C>
    static std::vector<TPropInfo> Properties(std::initializer_list<const char*> names, TValues& (*get)(TObject*)) {
        std::vector<TPropInfo> props;
        for (const char* name : names) {
            TPropInfo p;
            p.PropType = TypeInfoOf(tkInteger, "Integer");
            p.Name = name;
            p.Declarer = C::StaticClass();
            const std::string key = name;
            p.GetOrd = [get, key](TObject* o) {
                const auto& v = get(o).values;
                const auto it = v.find(key);
                return it == v.end() ? 0LL : it->second;
            };
            p.SetOrd = [get, key](TObject* o, long long v) { get(o).values[key] = v; };
            p.Stored = [get, key](TObject* o) { return get(o).values.count(key) > 0; };
            props.push_back(std::move(p));
        }
        return props;
    }
};

// An object a control holds: its constraints, a font, an edit button.
class TDamagedObject : public TPersistent {
    PLANTMON_CLASS(TDamagedObject, TPersistent)
public:
    TValues raw;
};

// The first edit button of a button collection.
class TDamagedItem : public TCollectionItem {
    PLANTMON_CLASS(TDamagedItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    TValues raw;
};

class TDamagedSizes : public TComponent {
    PLANTMON_CLASS(TDamagedSizes, TComponent)
public:
    using TComponent::TComponent;
    // The objects it can hold values for, under the names controls give them.
    static constexpr const char* ObjectNames[] = {"Constraints", "Font", "TitleFont", "ScaleFont", "ScaleXFont", "EditButton"};

    // path: a name ("Height"), an object's value ("Constraints.MinHeight") or the first edit
    // button's ("EditButtons.Width").
    void Set(const std::string& path, long long value) {
        const std::size_t dot = path.find('.');
        if (dot == std::string::npos) {
            raw.values[path] = value;
        } else if (path.substr(0, dot) == "EditButtons") {
            if (buttons_->Count() == 0) buttons_->Add();
            static_cast<TDamagedItem*>(buttons_->Items(0))->raw.values[path.substr(dot + 1)] = value;
        } else {
            objects_.at(path.substr(0, dot))->raw.values[path.substr(dot + 1)] = value;
        }
        paths_.push_back(path.substr(0, path.find('.')) == "EditButtons" ? "EditButtons" : path);
    }
    // The property storage's paths of what was set.
    std::vector<std::string> StoredPaths() const { return paths_; }

    TValues raw;
    TDamagedObject* Object(const std::string& name) const { return objects_.at(name).get(); }
    TCollection* Buttons() const { return buttons_.get(); }

private:
    std::map<std::string, std::unique_ptr<TDamagedObject>> objects_ = [] {
        std::map<std::string, std::unique_ptr<TDamagedObject>> m;
        for (const char* n : ObjectNames) m[n] = std::make_unique<TDamagedObject>();
        return m;
    }();
    std::unique_ptr<TCollection> buttons_ = std::make_unique<TCollection>(CollectionItemClassOf<TDamagedItem>());
    std::vector<std::string> paths_;
};

inline const bool Registered = [] {
    RegisterPublishedProperties(
        TDamagedObject::StaticClass(),
        TValues::Properties<TDamagedObject>({"Height", "Width", "MinWidth", "MinHeight", "MaxWidth", "MaxHeight"},
                                            [](TObject* o) -> TValues& { return static_cast<TDamagedObject*>(o)->raw; }));
    RegisterPublishedProperties(
        TDamagedItem::StaticClass(),
        TValues::Properties<TDamagedItem>({"Width"},
                                          [](TObject* o) -> TValues& { return static_cast<TDamagedItem*>(o)->raw; }));
    std::vector<TPropInfo> props = TValues::Properties<TDamagedSizes>(
        {"Left", "Top", "Width", "Height", "ClientWidth", "ClientHeight"},
        [](TObject* o) -> TValues& { return static_cast<TDamagedSizes*>(o)->raw; });
    for (const char* name : TDamagedSizes::ObjectNames) {
        const std::string key = name;
        props.push_back(MakeProperty<TDamagedSizes>(name, ClassTypeInfo(TDamagedObject::StaticClass()),
                                                    [key](TDamagedSizes* d) { return d->Object(key); }));
    }
    TPropInfo buttons = MakeProperty<TDamagedSizes>("EditButtons", ClassTypeInfo(TCollection::StaticClass()),
                                                    &TDamagedSizes::Buttons);
    buttons.Stored = [](TObject* o) { return static_cast<TDamagedSizes*>(o)->Buttons()->Count() > 0; };
    props.push_back(std::move(buttons));
    RegisterPublishedProperties(TDamagedSizes::StaticClass(), std::move(props));
    return true;
}();

// The integer a path names inside root ("Height", "Constraints.MinHeight", "EditButtons.Width" for
// the first edit button).
inline long long ValueAt(TObject* root, const std::string& path) {
    TObject* o = root;
    std::string rest = path;
    for (std::size_t dot = rest.find('.'); dot != std::string::npos; dot = rest.find('.')) {
        PPropInfo holder = GetPropInfo(o, rest.substr(0, dot).c_str());
        TObject* inner = holder ? GetObjectProp(o, holder) : nullptr;
        if (auto* c = dynamic_cast<TCollection*>(inner)) inner = c->Count() > 0 ? c->Items(0) : nullptr;
        if (!inner) throw EPropertyError(("nothing at " + path).c_str());
        o = inner;
        rest = rest.substr(dot + 1);
    }
    PPropInfo p = GetPropInfo(o, rest.c_str());
    if (!p) throw EPropertyError(("no property " + path).c_str());
    return GetOrdProp(o, p);
}

// One value a damaged stream holds, and the value the control is to keep of it (at path, or at
// keptAt when the value sets another: a client width the width).
struct Value {
    const char* path;
    long long stored;
    long long kept;
    const char* keptAt = nullptr;
};

// What reading and painting cost: the largest block asked for, how far the heap rose, and the
// paints skipped for a picture that could not be made.
struct Cost {
    std::size_t biggest = 0;
    std::size_t rise = 0;
    int skippedPaints = 0;
};

// Runs read, then paints form (shown already) whole and lets every event it caused be handled.
inline Cost ReadAndPaint(TForm* form, const std::function<void()>& read) {
    const int skipped = BeepCount("paint");
    testlib::AllocationWatch watch;
    read();
    form->Repaint();
    guitest::Settle();
    return Cost{watch.Biggest(), watch.Rise(), BeepCount("paint") - skipped};
}

// Through the property storage: writes the paths of from's components and reads them into to's.
using StoreAndRead = std::function<void(const std::vector<AnsiString>& paths, TComponent* from, TComponent* to)>;

// Reads values into a control that make creates (named "Comp1", 100 x 60 on a shown 400 x 300
// form) from a component stream and, when store is given, through the property storage, then
// paints it. The control keeps the values as the table says; painting costs no more than a few
// pictures of the size it then has (a picture holds 4 bytes a pixel; a graphic control paints on
// its parent's), and a window it paints itself, larger than a picture may be, has none: its paints
// are skipped, with the paint guard's beep.
inline void CheckReadAndPainted(const std::function<TControl*(TComponent*)>& make, const std::vector<Value>& values,
                                const StoreAndRead& store = nullptr) {
    guitest::EnsureApp();
    for (const bool storage : {false, true}) {
        if (storage && !store) continue;
        SCOPED_TRACE(storage ? "through the property storage" : "from a component stream");
        TForm* from = new TForm(nullptr);
        TForm* to = new TForm(nullptr);
        struct Free {
            TForm* a;
            TForm* b;
            ~Free() {
                a->Free();
                b->Free();
                guitest::FlushDeletes();
            }
        } free{from, to};
        auto* source = new TDamagedSizes(from);
        source->SetName("Comp1");
        std::vector<AnsiString> paths;
        for (const Value& v : values) source->Set(v.path, v.stored);
        for (const std::string& p : source->StoredPaths()) paths.push_back(("Comp1.<P>." + p).c_str());
        TControl* control = make(to);
        control->SetName("Comp1");
        control->SetParent(to);
        control->SetBounds(0, 0, 100, 60);
        to->SetBounds(0, 0, 400, 300);
        guitest::ShowForm(to);
        const Cost cost = ReadAndPaint(to, [&] {
            if (storage) {
                store(paths, from, to);
            } else {
                TMemoryStream stream;
                stream.WriteComponent(source);
                stream.SetPosition(0);
                stream.ReadComponent(control);
            }
        });
        for (const Value& v : values) EXPECT_EQ(ValueAt(control, v.keptAt ? v.keptAt : v.path), v.kept) << v.path;
        // A window it paints itself keeps pictures of its size; a graphic control paints on its
        // parent's.
        const long long pixels = static_cast<long long>(control->Width()) * control->Height();
        const bool window = control->PaintMode() == TControl::PaintKind::Kept || control->PaintsOverNative();
        const bool shown = !window || pixels <= MaxPicturePixels;
        const std::size_t picture = window && shown ? static_cast<std::size_t>(pixels) * 4 : 0;
        if (testlib::AllocationWatch::Available()) {
            EXPECT_LE(cost.biggest, picture + (1u << 20)) << "no block larger than a picture of the control";
            EXPECT_LE(cost.rise, 3 * picture + (8u << 20)) << "a few pictures of the control and little else";
        }
        if (shown) EXPECT_EQ(cost.skippedPaints, 0);
        else EXPECT_GE(cost.skippedPaints, 1) << "larger than a picture may be: its paint is skipped";
    }
}

}  // namespace damaged
