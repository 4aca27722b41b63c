/*
 * Stores chosen properties of an owner component and its children into a component stream, and
 * reads them back onto the same components. TPropWriterGx takes dotted paths such as "<P>.Caption"
 * or "Panel1.Edit1.<P>.Text": it writes the owner's values first, then nests a component record
 * for each named child. TPropReaderGx first walks the whole stored layout, then reads each record,
 * finds the child by name and follows the dotted names through subobjects and "__ItemN" collection
 * items. A property interceptor class, registered per target class in the unit's shared list, can
 * stand in for a target's properties. The target's interceptor gathers the values and applies them
 * in Readed once that component's properties are all read.
 */
#include "gridlib/editors/PropFilerGx.h"

#include "gridlib/editors/GridLibPlatform.h"
#include "rtl/MathUtils.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <utility>

// Consulted only by TPropReaderGx::Error. While false, every skippable read error is passed over.
// While true, the base reader's answer decides.
bool IsRaiseReadErrorGx = false;

namespace {

// Ends the component part of a stored path. What follows it is the property path, so "<P>.Caption"
// names the owner's Caption and "Panel1.<P>.Color" names Panel1's Color.
const char* const kOwnerMarker = "<P>";
// A path segment on a collection that stands for every item. "<ItemN>" stands for item N alone.
const char* const kAllItems = "<ForAllItems>";
// Written before an item's index in stored names, as in "Columns.__Item2.Width". The reader reads
// the digits from offset 6, the length of this prefix.
const char* const kItemPrefix = "__Item";

// Pairs a target class with its interceptor class. Registering again for the same class pointer
// replaces the pair, so each target appears at most once.
struct Registration {
    TClass target;
    TStoragePropertyInterceptorClass interceptor;
};

// State shared by the whole unit: how many startups are still unmatched by shutdowns, and the
// interceptor registrations.
struct UnitState {
    int starts = 0;
    std::vector<Registration> registrations;
};

// Built on first use, so the static initializers below can call startup before any other code in
// this unit has run.
UnitState& unit() {
    static UnitState u;
    return u;
}

bool isStringKind(TTypeKind k) { return k == tkString || k == tkLString || k == tkWString; }
// Gives tkUnknown for a null property or one without type data, so callers can test the kind
// without checking for null.
TTypeKind kindOf(PPropInfo p) { return p && p->PropType ? p->PropType->Kind : tkUnknown; }

// An event has no accessors here: it is read and written as nil, since no handler has a name.
bool canRead(PPropInfo p) {
    return kindOf(p) == tkMethod || p->GetOrd || p->GetFloat || p->GetStr || p->GetVariant || p->GetObject;
}
bool canWrite(PPropInfo p) {
    return kindOf(p) == tkMethod || p->SetOrd || p->SetFloat || p->SetStr || p->SetVariant || p->SetObject;
}

// Matched by type name, case-insensitively. A match makes the writer use WriteDate instead of
// WriteFloat.
bool isDateType(PTypeInfo t) {
    return t && (SameText(t->Name, "TDateTime") || SameText(t->Name, "TDate") || SameText(t->Name, "TTime"));
}

[[noreturn]] void invalidValue() { throw EReadError("Недопустимое значение свойства"); }

// Text after the first ".", empty when there is none.
AnsiString afterToken(const AnsiString& path) {
    // Pos is 1-based. For "Panel1.Font.Size" the dot is at 7, so SubString(8, 16 - 7) gives
    // "Font.Size".
    const int dot = path.Pos(".");
    return dot == 0 ? AnsiString() : path.SubString(dot + 1, path.Length() - dot);
}

bool startsWith(const AnsiString& s, const char* prefix) {
    const std::size_t n = std::char_traits<char>::length(prefix);
    return s.str().size() >= n && s.str().compare(0, n, prefix) == 0;
}

// The digits of "<Item12>" or "__Item12"; -1 when there are none.
int itemNumber(const AnsiString& s, std::size_t from) {
    const std::string& t = s.str();
    std::size_t i = from;
    long long n = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        n = n * 10 + (t[i] - '0');
        // Stops once the value passes one billion, so the cast below never overflows an int. An
        // eleven-digit index gives -1.
        if (n > 1000000000) return -1;
        ++i;
    }
    // i == from means no digit followed the prefix, as in "<Item>".
    return i == from ? -1 : static_cast<int>(n);
}

// The segments between the dots, in one pass: a stored name of many dots (a damaged one) costs
// the time of its length, not of its length times its dots.
std::vector<AnsiString> splitPath(const AnsiString& path) {
    std::vector<AnsiString> parts;
    const std::string& s = path.str();
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = s.find('.', from);
        if (dot == std::string::npos) {
            // A path with no dot gives one part: an empty path gives one empty part. "a..b" gives
            // an empty middle part, and a trailing dot gives an empty last one.
            parts.emplace_back(s.substr(from));
            return parts;
        }
        parts.emplace_back(s.substr(from, dot - from));
        from = dot + 1;
    }
}

void defineProperties(TObject* obj, TFiler* filer) {
    // Objects that are not TPersistent define nothing. The filer is passed on, so each
    // DefineProperty or DefineBinaryProperty call the object makes reaches the writer's or
    // reader's override below.
    if (auto* p = dynamic_cast<TPersistent*>(obj)) TRefGx<TFilerAccess>(new TFilerAccess(p))->DefineProperties(filer);
}

// readComponentBody uses these two to set the Owner and Parent under which a component's children
// are looked up.
TComponent* childOwnerOf(TComponent* c) { return TRefGx<TFilerAccess>(new TFilerAccess(c))->GetChildOwner(); }
TComponent* childParentOf(TComponent* c) { return TRefGx<TFilerAccess>(new TFilerAccess(c))->GetChildParent(); }

// The published property of that name of the interceptor class registered for obj's class.
PPropInfo interceptedProperty(TObject* obj, const AnsiString& name) {
    const TStoragePropertyInterceptorClass cls = GetInterceptorForTarget(obj->ClassType());
    // Empty when no interceptor is registered for the class or its ancestors. Otherwise the name
    // is looked up on the interceptor class, not on obj.
    return cls ? GetPropInfo(cls.Class, name) : nullptr;
}

// Runs during static initialization. It publishes the form interceptor's accessors under these
// names so that GetPropInfo finds them on the interceptor class.
const bool interceptorPropertiesRegistered = [] {
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    using I = TFormStoragePropertyInterceptor;
    RegisterPublishedProperties(
        I::StaticClass(),
        {MakeProperty<I>("ActiveControl", ClassTypeInfo(TWinControl::StaticClass()), &I::ActiveControl,
                         &I::SetActiveControl),
         MakeProperty<I>("Height", integer, &I::Height, &I::SetHeight),
         MakeProperty<I>("Left", integer, &I::Left, &I::SetLeft),
         MakeProperty<I>("PixelsPerInch", integer, &I::PixelsPerInch, &I::SetPixelsPerInch),
         MakeProperty<I>("Top", integer, &I::Top, &I::SetTop),
         MakeProperty<I>("Width", integer, &I::Width, &I::SetWidth),
         MakeProperty<I>("WindowState", EnumTypeInfo("TWindowState", {"wsNormal", "wsMinimized", "wsMaximized"}),
                         &I::WindowState, &I::SetWindowState)});
    return true;
}();

// The unit is started for the whole run when it is linked in.
const bool unitStarted = (PropFilerGxStartup(), true);

}  // namespace

// ---- Unit functions --------------------------------------------------------------------------------

void PropFilerGxStartup() {
    // Only the first call registers the form interceptor; later calls only count. After two
    // startups, one shutdown leaves the registrations in place.
    if (unit().starts++ > 0) return;
    RegisterReadPropertyInterceptor(TCustomForm::StaticClass(), InterceptorClassOf<TFormStoragePropertyInterceptor>());
}

void PropFilerGxShutdown() {
    // A shutdown with no startup left does nothing. The last one clears every registration,
    // including those made by other callers.
    if (unit().starts == 0 || --unit().starts > 0) return;
    unit().registrations.clear();
}

// The list is emptied even when ParentComp is null. Each child is added under its name with the
// component as its object. With CheckInline, the root is ParentComp itself when it is inline or is
// Root; otherwise it is ParentComp's owner.
void GetComponentChildListGx(TComponent* ParentComp, TComponent* Root, TStrings* ChildList, bool CheckInline) {
    if (!ChildList) return;
    ChildList->Clear();
    if (!ParentComp) return;
    TComponent* root = Root;
    if (CheckInline)
        root = (ParentComp->ComponentState() & csInline) || ParentComp == Root ? ParentComp : ParentComp->Owner();
    TRefGx<TFilerAccess>(new TFilerAccess(ParentComp))->GetChildren([ChildList](TComponent* child) {
        ChildList->AddObject(child->Name(), child);
    }, root);
}

TComponent* FindChildComponent(TComponent* ParentComp, TComponent* Root, const AnsiString& Name, bool CheckInline) {
    TStringList children;
    GetComponentChildListGx(ParentComp, Root, &children, CheckInline);
    // Takes the first child whose entry matches the name in the list built above, or gives null
    // when none does.
    const int i = children.IndexOf(Name);
    return i < 0 ? nullptr : static_cast<TComponent*>(children.Objects(i));
}

// "A.B.C" gives "A", "A" gives "A", and ".x" gives an empty token.
AnsiString GetNextPointSeparatedToken(const AnsiString& Path) {
    const int dot = Path.Pos(".");
    return dot == 0 ? Path : Path.SubString(1, dot - 1);
}

void RegisterReadPropertyInterceptor(TClass TargetClass, const TStoragePropertyInterceptorClass& InterceptorClass) {
    auto& regs = unit().registrations;
    // Any earlier pair for this class is dropped first, so the newest registration wins and moves
    // to the end of the list.
    regs.erase(std::remove_if(regs.begin(), regs.end(), [&](const Registration& r) { return r.target == TargetClass; }),
               regs.end());
    regs.push_back(Registration{TargetClass, InterceptorClass});
}

void UnregisterReadPropertyInterceptor(TClass TargetClass, const TStoragePropertyInterceptorClass& InterceptorClass) {
    auto& regs = unit().registrations;
    regs.erase(std::remove_if(regs.begin(), regs.end(),
                              [&](const Registration& r) {
                                  // Removes a pair only when both the target and the interceptor
                                  // class match.
                                  return r.target == TargetClass && r.interceptor.Class == InterceptorClass.Class;
                              }),
               regs.end());
}

// Picks the registration whose target is the nearest ancestor, with class names compared by text.
// For TForm1 with TForm and TCustomForm registered, TForm is found after 1 step and TCustomForm
// after 2, so TForm wins. On equal steps the earlier registration stays, since only a strictly
// smaller count replaces it.
TStoragePropertyInterceptorClass GetInterceptorForTarget(TClass TargetClass) {
    const Registration* best = nullptr;
    int bestSteps = 0;
    for (const Registration& r : unit().registrations) {
        if (!r.target) continue;
        int steps = 0;
        for (TClass c = TargetClass; c; c = c->Parent, ++steps) {
            if (!SameText(c->Name, r.target->Name)) continue;
            if (!best || steps < bestSteps) {
                best = &r;
                bestSteps = steps;
            }
            break;
        }
    }
    return best ? best->interceptor : TStoragePropertyInterceptorClass{};
}

// ---- TFormStoragePropertyInterceptor -------------------------------------------------------------------

TFormStoragePropertyInterceptor::TFormStoragePropertyInterceptor(TObject* ATarget)
    : TStoragePropertyInterceptor(ATarget) {
    // Starts from the form's current placement, so properties missing from the stream keep the
    // form's own values when Readed applies everything. Without a form the fields keep their
    // defaults.
    if (TCustomForm* f = form()) {
        const TRect r = f->NormalBounds();
        left_ = r.Left;
        top_ = r.Top;
        width_ = r.Width();
        height_ = r.Height();
        pixelsPerInch_ = f->PixelsPerInch();
        windowState_ = f->WindowState();
        activeControl_ = f->ActiveControl();
    }
}

// Null when the target is not a TCustomForm, and every member below then falls back to its own
// fields.
TCustomForm* TFormStoragePropertyInterceptor::form() const { return dynamic_cast<TCustomForm*>(target_); }

// The getters read the form's normal bounds, so the writer stores the restored placement even
// while the form is maximized.
int TFormStoragePropertyInterceptor::Left() const { return form() ? form()->NormalBounds().Left : left_; }
int TFormStoragePropertyInterceptor::Top() const { return form() ? form()->NormalBounds().Top : top_; }
int TFormStoragePropertyInterceptor::Width() const { return form() ? form()->NormalBounds().Width() : width_; }
int TFormStoragePropertyInterceptor::Height() const { return form() ? form()->NormalBounds().Height() : height_; }

// Setting Left or Top marks that a position was read. Readed checks that mark before switching a
// centred form to its designed position.
void TFormStoragePropertyInterceptor::SetLeft(int v) {
    left_ = TControl::BoundPosition(v);
    posPresent_ = true;
}

void TFormStoragePropertyInterceptor::SetTop(int v) {
    top_ = TControl::BoundPosition(v);
    posPresent_ = true;
}

void TFormStoragePropertyInterceptor::Readed() {
    TCustomForm* f = form();
    if (!f) return;
    // Bounds stored for another screen are scaled to this one; a stored count of 0 or less says
    // nothing about the screen they were laid out for and would turn every bound into -1.
    // Scaled bounds keep within a control's too, so the normal placement's right and bottom edges
    // (a side added to a position) are numbers a maximized form can keep.
    if (pixelsPerInch_ > 0) {
        // With no Screen, 96 is used. A width of 800 stored at 120 and read at 96 becomes
        // MulDiv(800, 96, 120) = 640.
        const int ppi = Screen ? Screen->PixelsPerInch() : 96;
        height_ = TControl::BoundSide(MulDiv(height_, ppi, pixelsPerInch_));
        left_ = TControl::BoundPosition(MulDiv(left_, ppi, pixelsPerInch_));
        top_ = TControl::BoundPosition(MulDiv(top_, ppi, pixelsPerInch_));
        width_ = TControl::BoundSide(MulDiv(width_, ppi, pixelsPerInch_));
    }
    // The window state is set first, so the test below chooses between normal bounds and live
    // bounds by the state just restored.
    f->SetWindowState(windowState_);
    // A null active control is always applied. A non-null one is applied only when the form
    // contains it and it is not the form itself.
    if (!activeControl_ || (activeControl_ != f && f->ContainsControl(activeControl_)))
        f->SetActiveControl(activeControl_);
    // A minimized or maximized form keeps its current size; the stored rectangle becomes the
    // placement it returns to. Right and bottom are left + width and top + height.
    if (f->WindowState() != wsNormal) f->SetNormalBounds(TRect(left_, top_, left_ + width_, top_ + height_));
    else f->SetBounds(left_, top_, width_, height_);
    // A centred form would be centred again when shown; the restored position stays.
    if (posPresent_ && !(f->ComponentState() & csDesigning) &&
        (f->Position() == poScreenCenter || f->Position() == poDesktopCenter))
        f->SetPosition(poDesigned);
}

// ---- TPropWriterGx -------------------------------------------------------------------------------------

TPropWriterGx::TPropWriterGx(TStream* Stream, int BufSize) : TWriter(Stream, BufSize) {}
TPropWriterGx::~TPropWriterGx() = default;

// prefix_ holds the route into subobjects and items, so "Size" inside Font is stored as
// "Font.Size".
void TPropWriterGx::WritePropName(const AnsiString& Name) { WriteStr(prefix_ + Name); }

// Each object gets at most one interceptor per WriteOwnerProperties call, kept in interceptors_
// until Reset clears it. Null when no class is registered or the class has no factory.
TStoragePropertyInterceptor* TPropWriterGx::interceptorFor(TObject* obj) {
    for (auto& [target, icpt] : interceptors_)
        if (target == obj) return icpt.get();
    const TStoragePropertyInterceptorClass cls = GetInterceptorForTarget(obj->ClassType());
    if (!cls || !cls.Create) return nullptr;
    interceptors_.emplace_back(obj, std::unique_ptr<TStoragePropertyInterceptor>(cls.Create(obj)));
    return interceptors_.back().second.get();
}

// depth is the 1-based slot in open_. A deeper slot closes the parent's property list and opens a
// new record. Another name in an occupied slot closes that slot and everything deeper first. The
// same name means the record is already open and nothing is written.
void TPropWriterGx::openComponent(TComponent* c, std::size_t depth) {
    if (open_.size() < depth) {
        if (propsOpen_) WriteListEnd();
    } else if (!SameText(open_[depth - 1]->Name(), c->Name())) {
        closeDownTo(depth - 1);
    } else {
        return;
    }
    WriteComponentHeader(c);
    open_.push_back(c);
    propsOpen_ = true;
}

// A component record is its header, its properties, an end, its children and another end. Only the
// innermost record can still have its property list open, so each record after the first writes a
// single end.
void TPropWriterGx::closeDownTo(std::size_t depth) {
    while (open_.size() > depth) {
        if (propsOpen_) WriteListEnd();
        propsOpen_ = false;
        WriteListEnd();
        open_.pop_back();
    }
}

void TPropWriterGx::WriteOwnerProperties(TComponent* Owner, TStrings* PropList) {
    // Clears the writer's per-call state on every exit, exceptions included, so the same writer
    // can be used again.
    struct Reset {
        TPropWriterGx* w;
        ~Reset() {
            w->interceptors_.clear();
            w->open_.clear();
            w->propsOpen_ = false;
            w->prefix_ = AnsiString();
        }
    } reset{this};
    SetRoot(Owner);
    SetLookupRoot(Owner);
    SetAncestor(nullptr);
    WriteSignature();
    WriteComponentHeader(Owner);
    const int n = PropList ? PropList->Count() : 0;
    for (int i = 0; i < n; ++i) {
        const AnsiString path = PropList->Strings(i);
        // Every path needs at least one dot, so a bare "Caption" is refused before anything else
        // is stored.
        if (path.Pos(".") == 0) throw EFilerError("Не указано имя компонента");
        // "<P>.Font.Size" stores Font.Size of the owner itself, inside the owner's own property
        // list.
        if (GetNextPointSeparatedToken(path) == kOwnerMarker) SaveObjectProperyValue(Owner, afterToken(path));
    }
    if (OnWriteExtraOwnerProps) OnWriteExtraOwnerProps(this);
    WriteListEnd();

    // For "Panel1.Edit1.<P>.Text", the loop opens Panel1 at depth 1 and Edit1 at depth 2. It stops
    // at "<P>" and then stores Text on Edit1.
    for (int i = 0; i < n; ++i) {
        const AnsiString path = PropList->Strings(i);
        if (GetNextPointSeparatedToken(path) == kOwnerMarker) continue;
        TComponent* current = Owner;
        std::size_t depth = 0;
        AnsiString rest = path;
        bool found = true;
        for (;;) {
            const AnsiString name = GetNextPointSeparatedToken(rest);
            if (name == kOwnerMarker) break;
            if (name.IsEmpty()) throw EFilerError("Не указано имя компонента");
            // A segment is looked up as a child only when a dot follows it. A path without "<P>"
            // therefore ends at its last segment unfound and stores nothing.
            TComponent* child = rest.Pos(".") == 0 ? nullptr : FindChildComponent(current, Owner, name, true);
            if (!child) {
                found = false;
                break;
            }
            current = child;
            openComponent(child, ++depth);
            rest = afterToken(rest);
        }
        // A path through a component the owner does not hold stores nothing: its values would
        // land on another component.
        if (!found || open_.empty()) continue;
        // A component's path after those of its children opens it once more, so that its values
        // never land on the child still open.
        if (open_.size() > depth) {
            // After "Panel1.Edit1.<P>.Text", the path "Panel1.<P>.Color" leaves open_ as [Panel1,
            // Edit1] at depth 1. Both records are closed and a second Panel1 record is written,
            // which the reader finds by name again.
            closeDownTo(depth - 1);
            WriteComponentHeader(current);
            open_.push_back(current);
            propsOpen_ = true;
        }
        SaveObjectProperyValue(open_.back(), afterToken(rest));
    }

    // Closes the last property list, then one end per open record's children, and finally the end
    // of the owner's children.
    if (propsOpen_) WriteListEnd();
    propsOpen_ = false;
    for (std::size_t i = open_.size(); i > 0; --i) WriteListEnd();
    open_.clear();
    WriteListEnd();
    FlushBuffer();
}

// The first segment decides the route: collection items, an interceptor property, a published
// property, or a name the object defines itself. A null object stores nothing, but an empty path
// is an error.
void TPropWriterGx::SaveObjectProperyValue(TObject* AObject, const AnsiString& PropPath) {
    if (PropPath.IsEmpty()) throw EFilerError("Не указано имя свойства");
    if (!AObject) return;
    const AnsiString s = GetNextPointSeparatedToken(PropPath);
    const AnsiString rest = afterToken(PropPath);

    // "<ForAllItems>.Caption" stores Caption of every item; "<Item2>" on its own stores every
    // property of item 2.
    if (s == kAllItems || startsWith(s, "<Item")) {
        auto* collection = dynamic_cast<TCollection*>(AObject);
        if (!collection) throw EFilerError("Компонент не является коллекцией");
        auto saveItem = [&](int index, TStrings* props) {
            TCollectionItem* item = collection->Items(index);
            const AnsiString saved = prefix_;
            // With prefix "Columns." and index 2, the item's values are stored as
            // "Columns.__Item2.Width". The old prefix comes back on both the normal path and the
            // error path.
            prefix_ = prefix_ + kItemPrefix + AnsiString(std::to_string(index)) + ".";
            try {
                if (!rest.IsEmpty()) SaveObjectProperyValue(item, rest);
                else
                    for (int j = 0; j < props->Count(); ++j) SaveObjectProperyValue(item, props->Strings(j));
            } catch (...) {
                prefix_ = saved;
                throw;
            }
            prefix_ = saved;
        };
        TStringList props;
        if (s == kAllItems) {
            // The list is built from item 0 and used for every item. An empty collection stores
            // nothing.
            if (rest.IsEmpty() && collection->Count() > 0) BuildPropsList(collection->Items(0), &props);
            for (int i = 0; i < collection->Count(); ++i) saveItem(i, &props);
        } else {
            // Offset 5 skips "<Item", so "<Item12>" gives 12. A segment with no digits is refused.
            const int index = itemNumber(s, 5);
            if (index < 0) throw EFilerError("Недопустимое имя свойства: " + s);
            if (rest.IsEmpty()) BuildPropsList(collection->Items(index), &props);
            saveItem(index, &props);
        }
        return;
    }

    TObject* target = AObject;
    PPropInfo prop = nullptr;
    // The interceptor is made only for a property it has: one made in vain would apply its values.
    if (PPropInfo p = interceptedProperty(AObject, s); p && canRead(p))
        if (TStoragePropertyInterceptor* icpt = interceptorFor(AObject); icpt && icpt->NeedIntercept()) {
            target = icpt;
            prop = p;
        }
    // When no interceptor takes the property, the object's own published property is used.
    if (!prop) prop = GetPropInfo(AObject, s);
    if (!prop) {
        // Names the object defines itself are matched case-insensitively, data definitions before
        // binary ones. Binary data is gathered in a memory stream and then written as one block.
        DefineObjectProperties(AObject);
        for (const Defined& d : defined_)
            if (SameText(d.name, s)) {
                WritePropName(d.name);
                d.write(this);
                return;
            }
        for (const Defined& d : definedStreams_)
            if (SameText(d.name, s)) {
                TMemoryStream data;
                d.writeStream(&data);
                WritePropName(d.name);
                WriteBinary(data.Memory(), data.Size());
                return;
            }
        throw EFilerError("Недопустимое имя свойства: " + s);
    }
    writePublished(target, prop, rest);
}

void TPropWriterGx::writePublished(TObject* obj, PPropInfo p, const AnsiString& rest) {
    const TTypeKind kind = kindOf(p);
    // A class property can go on along the rest of the path. Every other kind must be the path's
    // last segment.
    if (kind == tkClass) {
        writeObjectProperty(obj, p, rest);
        return;
    }
    if (!rest.IsEmpty()) throw EFilerError("Недопустимое имя свойства: " + GetNextPointSeparatedToken(rest));
    // A property lacking a getter or a setter is passed over without error. Events always pass
    // this test, because canRead and canWrite accept tkMethod.
    if (!canRead(p) || !canWrite(p)) return;
    switch (kind) {
    case tkInteger: {
        const long long v = GetOrdProp(obj, p);
        AnsiString ident;
        WritePropName(p->Name);
        // An integer is stored as an identifier when its type has a mapping that knows the value,
        // and as a number otherwise.
        if (TIntToIdent toIdent = FindIntToIdent(p->PropType); toIdent && toIdent(v, ident)) WriteIdent(ident);
        else WriteInteger(v);
        break;
    }
    case tkChar:
    case tkWChar:
        WritePropName(p->Name);
        WriteChar(static_cast<char32_t>(GetOrdProp(obj, p)));
        break;
    case tkEnumeration: {
        const long long v = GetOrdProp(obj, p);
        const auto& names = p->PropType->EnumNames;
        WritePropName(p->Name);
        // A type named Boolean is stored as true or false. An ordinal inside the name list is
        // stored as its name, and any other ordinal as a number.
        if (SameText(p->PropType->Name, "Boolean")) WriteBoolean(v != 0);
        else if (v >= 0 && v < static_cast<long long>(names.size())) WriteIdent(names[static_cast<std::size_t>(v)]);
        else WriteInteger(v);
        break;
    }
    case tkSet: {
        const long long bits = GetOrdProp(obj, p);
        const auto& names = p->PropType->EnumNames;
        WritePropName(p->Name);
        // Stored as vaSet, then the names of the set members, then an empty name that ends the
        // list; ReadSet stops at that empty name. Stopping below 63 keeps each shift inside a
        // signed 64-bit value.
        WriteValue(vaSet);
        for (std::size_t i = 0; i < names.size() && i < 63; ++i)
            if (bits & (1LL << i)) WriteStr(names[i]);
        WriteStr(AnsiString());
        break;
    }
    case tkFloat:
        WritePropName(p->Name);
        if (isDateType(p->PropType)) WriteDate(GetFloatProp(obj, p));
        else WriteFloat(GetFloatProp(obj, p));
        break;
    case tkInt64:
        WritePropName(p->Name);
        WriteInteger(GetOrdProp(obj, p));
        break;
    case tkVariant:
        WritePropName(p->Name);
        WriteVariant(GetVariantProp(obj, p));
        break;
    case tkMethod:
        WritePropName(p->Name);
        WriteValue(vaNil);
        break;
    case tkInterface: {
        // A null interface is stored as nil and a component as its reference name. Other objects
        // store nothing.
        TObject* v = p->GetObject ? p->GetObject(obj) : nullptr;
        if (!v) {
            WritePropName(p->Name);
            WriteValue(vaNil);
        } else if (auto* c = dynamic_cast<TComponent*>(v)) {
            const AnsiString ref = referenceName(c);
            if (ref.IsEmpty()) throw EFilerError("Не указано имя компонента, на который ссылается свойство");
            WritePropName(p->Name);
            WriteIdent(ref);
        }
        break;
    }
    default:
        // Every string kind is stored wide. Kinds not handled above store nothing.
        if (isStringKind(kind)) {
            WritePropName(p->Name);
            WriteWideString(GetStrProp(obj, p));
        }
        break;
    }
}

void TPropWriterGx::writeObjectProperty(TObject* obj, PPropInfo p, const AnsiString& rest) {
    if (!canRead(p)) return;
    TObject* value = GetObjectProp(obj, p);
    auto* component = dynamic_cast<TComponent*>(value);
    // Three cases follow. A null value is stored as nil when the property can be set. A held
    // object that is not a component, or is a subcomponent, is entered with the property name
    // added to the prefix. Any other component is stored as a reference when the property can be
    // set.
    const bool subComponent = component && (component->ComponentStyle() & csSubComponent);
    if (!value) {
        if (!canWrite(p)) return;
        WritePropName(p->Name);
        WriteValue(vaNil);
        return;
    }
    auto* persistent = dynamic_cast<TPersistent*>(value);
    if (persistent && (!component || subComponent)) {
        // An object the property holds is entered through its getter; nothing replaces it, so it
        // needs no setter.
        const AnsiString saved = prefix_;
        prefix_ = prefix_ + p->Name + ".";
        try {
            if (!rest.IsEmpty()) SaveObjectProperyValue(persistent, rest);
            else WriteAllProperties(persistent);
        } catch (...) {
            prefix_ = saved;
            throw;
        }
        prefix_ = saved;
        // A collection stores its own properties under the prefix first. The collection itself
        // follows as one vaCollection value under the property's name.
        if (rest.IsEmpty())
            if (auto* collection = dynamic_cast<TCollection*>(value)) {
                WritePropName(p->Name);
                WriteCollection(collection);
            }
        return;
    }
    if (component && canWrite(p)) {
        const AnsiString ref = referenceName(component);
        // A component with no name it can be reached by is passed over here, whereas an interface
        // property holding one is an error.
        if (ref.IsEmpty()) return;
        WritePropName(p->Name);
        WriteIdent(ref);
    }
}

// Returns "Owner" for the root and the bare name for a component the root owns. Deeper components
// the root still owns get a path through their owners, such as "Frame1.Edit1". A named component
// under an unrelated named owner gives "OtherForm.Edit1". The result is empty when no name can be
// formed.
AnsiString TPropWriterGx::referenceName(TComponent* c) const {
    TComponent* root = Root();
    if (!c) return AnsiString();
    if (c == root) return "Owner";
    if (c->Owner() == root && root) return c->Name();
    TComponent* owner = c->Owner();
    if (owner && !owner->Name().IsEmpty() && !c->Name().IsEmpty()) {
        bool rootOwns = false;
        for (TComponent* o = owner; o; o = o->Owner())
            if (o == root) rootOwns = true;
        if (rootOwns) {
            const AnsiString up = referenceName(owner);
            return up.IsEmpty() ? AnsiString() : up + "." + c->Name();
        }
        return owner->Name() + "." + c->Name();
    }
    if (!c->Name().IsEmpty()) return c->Name() + ".Owner";
    return AnsiString();
}

// Flattens an object into paths. Simple properties give their name. Held objects that are not
// components give "Font.Size"-style names, and a collection also gives its own name so its items
// get written. Component-valued properties are left out. The object's defined names come last.
void TPropWriterGx::BuildPropsList(TObject* AObject, TStrings* List) {
    if (!AObject || !List) return;
    for (PPropInfo p : GetPropList(ClassTypeInfo(AObject->ClassType()), tkProperties)) {
        if (kindOf(p) != tkClass) {
            List->Add(p->Name);
            continue;
        }
        TObject* value = p->GetObject ? p->GetObject(AObject) : nullptr;
        if (!value || dynamic_cast<TComponent*>(value)) continue;
        TStringList inner;
        BuildPropsList(value, &inner);
        for (int i = 0; i < inner.Count(); ++i) List->Add(p->Name + "." + inner.Strings(i));
        if (dynamic_cast<TCollection*>(value)) List->Add(p->Name);
    }
    // Called after the recursion above, because each call replaces defined_ and definedStreams_
    // with the definitions of one object.
    DefineObjectProperties(AObject);
    for (const Defined& d : defined_) List->Add(d.name);
    for (const Defined& d : definedStreams_) List->Add(d.name);
}

void TPropWriterGx::WriteAllProperties(TObject* AObject) {
    TStringList props;
    BuildPropsList(AObject, &props);
    for (int i = 0; i < props.Count(); ++i) SaveObjectProperyValue(AObject, props.Strings(i));
}

// Stored as vaCollection, then a list per item, then an end. Ancestor and prefix are cleared so
// item names are relative to the item, and both are restored on every exit.
void TPropWriterGx::WriteCollection(TCollection* Collection) {
    WriteValue(vaCollection);
    TPersistent* savedAncestor = Ancestor();
    const AnsiString savedPrefix = prefix_;
    SetAncestor(nullptr);
    prefix_ = AnsiString();
    try {
        for (int i = 0; Collection && i < Collection->Count(); ++i) {
            WriteListBegin();
            WriteAllProperties(Collection->Items(i));
            WriteListEnd();
        }
        WriteListEnd();
    } catch (...) {
        SetAncestor(savedAncestor);
        prefix_ = savedPrefix;
        throw;
    }
    SetAncestor(savedAncestor);
    prefix_ = savedPrefix;
}

void TPropWriterGx::DefineObjectProperties(TObject* AObject) {
    // Cleared first, so the lists hold only the definitions of the object just asked.
    defined_.clear();
    definedStreams_.clear();
    defineProperties(AObject, this);
}

void TPropWriterGx::DefineProperty(const AnsiString& name, TReaderProc, TWriterProc writeData, bool) {
    // Only the write procedures matter to the writer. A definition without one cannot be stored
    // and is not listed.
    if (writeData) defined_.push_back(Defined{name, writeData, nullptr});
}

void TPropWriterGx::DefineBinaryProperty(const AnsiString& name, TStreamProc, TStreamProc writeData, bool) {
    if (writeData) definedStreams_.push_back(Defined{name, nullptr, writeData});
}

// ---- TPropReaderGx -------------------------------------------------------------------------------------

TPropReaderGx::TPropReaderGx(TStream* Stream, int BufSize) : TReader(Stream, BufSize) {}
TPropReaderGx::~TPropReaderGx() = default;

void TPropReaderGx::ReadOwnerProperties(TComponent* Owner) {
    ReadSignature();
    // Storage cut short (a file written only in part) or broken in its layout is refused before
    // any of its values is applied: a form restored in part would be neither as it was nor as it
    // was stored.
    const long long start = Stream()->Position();
    checkComponentLayout();
    Stream()->Seek(start, soBeginning);
    SetRoot(Owner);
    SetLookupRoot(Owner);
    SetOwner(Owner);
    SetParent(Owner);
    // The owner is passed in directly; every child record is then found by its stored name.
    ReadComponent(Owner);
}

// Follows the writer's layout without applying anything: prefix, class name, component name, name
// and value pairs up to an end, then child records up to an end. A truncated or malformed stream
// throws here.
void TPropReaderGx::checkComponentLayout() {
    const TNestingLevel level(*this);
    unsigned flags = 0;
    int childPos = 0;
    ReadPrefix(flags, childPos);
    ReadStr();  // the class name
    ReadStr();  // the component name
    while (!EndOfList()) {
        ReadStr();  // the stored name
        SkipValue();
    }
    ReadListEnd();
    while (!EndOfList()) checkComponentLayout();
    ReadListEnd();
}

// Records within_ as it is now, so the interceptor can be dropped if an enclosing collection is
// read again.
TStoragePropertyInterceptor* TPropReaderGx::interceptorFor(TObject* obj) {
    for (HeldInterceptor& h : interceptors_)
        if (h.target == obj) return h.interceptor.get();
    const TStoragePropertyInterceptorClass cls = GetInterceptorForTarget(obj->ClassType());
    if (!cls || !cls.Create) return nullptr;
    interceptors_.push_back(HeldInterceptor{obj, std::unique_ptr<TStoragePropertyInterceptor>(cls.Create(obj)), within_});
    return interceptors_.back().interceptor.get();
}

void TPropReaderGx::dropInterceptorsWithin(TCollection* collection) {
    // Their targets are the collection's items or objects those items hold: all freed when the
    // collection is read anew, and the values held for them belong to items that are gone.
    std::erase_if(interceptors_, [collection](const HeldInterceptor& h) {
        return std::find(h.within.begin(), h.within.end(), collection) != h.within.end();
    });
    // A collection an item holds, put into update by a path through it, ends its update now, while
    // it still exists: at the component's end it would be gone with its item.
    for (std::size_t i = updating_.size(); i > 0; --i) {
        // Copied before the erase, which would otherwise leave the loop holding a reference to a
        // removed element.
        const UpdatingCollection u = updating_[i - 1];
        if (std::find(u.within.begin(), u.within.end(), collection) == u.within.end()) continue;
        updating_.erase(updating_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        u.collection->EndUpdate();
    }
}

void TPropReaderGx::ReadComponent(TComponent* Component) {
    // Children nest as deep as the stream says: a damaged one stops at the stream's bound.
    const TNestingLevel level(*this);
    // Only the outermost read ends the loading, so the Loaded calls for every component run once,
    // after everything is read.
    const bool outermost = !InsideRead();
    unsigned flags = 0;
    int childPos = 0;
    ReadPrefix(flags, childPos);
    ReadStr();  // the class name: the component is found by its name
    const AnsiString name = ReadStr();
    // The owner comes in as Component. Each child comes in as null and is found by name among
    // Parent's children under Root.
    TComponent* target = Component ? Component : FindChildComponent(Parent(), Root(), name, true);
    std::unique_ptr<TComponent> temporary;
    if (!target) {
        // Values of a component the owner no longer holds are read and dropped.
        temporary = std::make_unique<TComponent>(nullptr);
        temporary->SetName(name);
        target = temporary.get();
    }
    // Loading as in a component stream: a property that acts waits until the whole component is
    // read, and its Loaded applies it.
    BeginLoading(target);
    try {
        readComponentBody(target);
    } catch (...) {
        // The temporary is removed from the loading before unique_ptr frees it, and the outermost
        // read gives up the whole load.
        if (temporary) ForgetLoading(temporary.get());
        if (outermost) AbandonLoading();
        throw;
    }
    if (outermost) EndLoading();
    else if (temporary) ForgetLoading(temporary.get());
}

void TPropReaderGx::readComponentBody(TComponent* target) {
    // Interceptors and collections in update belong to this component's properties only.
    std::vector<UpdatingCollection> outerUpdating;
    std::vector<HeldInterceptor> outerInterceptors;
    // The outer component's lists are set aside and this component starts with empty ones.
    outerUpdating.swap(updating_);
    outerInterceptors.swap(interceptors_);
    // The outer lists are restored before any EndUpdate or Readed runs. Interceptors then run
    // Readed in the reverse order of their creation and are freed. After an error, apply is false
    // and they are only freed.
    auto finishProperties = [&](bool apply) {
        std::vector<UpdatingCollection> updating;
        updating.swap(updating_);
        auto interceptors = std::move(interceptors_);
        interceptors_.clear();
        updating_.swap(outerUpdating);
        interceptors_.swap(outerInterceptors);
        for (const UpdatingCollection& u : updating) u.collection->EndUpdate();
        for (auto it = interceptors.rbegin(); it != interceptors.rend(); ++it) {
            if (apply) it->interceptor->Readed();
            it->interceptor.reset();
        }
    };
    try {
        while (!EndOfList()) ReadProperty(target);
        ReadListEnd();
    } catch (...) {
        finishProperties(false);
        throw;
    }
    finishProperties(true);

    TComponent* savedOwner = Owner();
    TComponent* savedParent = Parent();
    TComponent* childOwner = childOwnerOf(target);
    // Children are found and owned under the target's child owner, falling back to Root, and under
    // its child parent. Both values are restored afterwards, also on error.
    SetOwner(childOwner ? childOwner : Root());
    SetParent(childParentOf(target));
    try {
        while (!EndOfList()) ReadComponent(nullptr);
        ReadListEnd();
    } catch (...) {
        SetOwner(savedOwner);
        SetParent(savedParent);
        throw;
    }
    SetOwner(savedOwner);
    SetParent(savedParent);
}

void TPropReaderGx::ReadProperty(TPersistent* AInstance) {
    const AnsiString path = ReadStr();
    // The start of the value, so a value that failed part-way can be skipped as a whole.
    const long long valueAt = Stream()->Position();
    // The collections whose items the path passes through, for this property only.
    struct WithinScope {
        std::vector<TCollection*>& within;
        std::size_t size;
        ~WithinScope() { within.resize(size); }
    } withinScope{within_, within_.size()};
    // A value that could not be read: skipped when the error is handled and the value can be passed
    // over, else the read error.
    auto failed = [&](const AnsiString& why, bool skippable) {
        auto* component = dynamic_cast<TComponent*>(AInstance);
        const AnsiString owner = component && !component->Name().IsEmpty() ? component->Name() : AInstance->ClassName();
        const AnsiString message = "Ошибка чтения " + owner + "." + path + ": " + why;
        if (!skippable || !Error(message)) throw EReadError(message);
        // Skipped: the whole value is passed over from its start, however much of it was read.
        Stream()->Seek(valueAt, soBeginning);
        SkipValue();
    };
    try {
        const std::vector<AnsiString> parts = splitPath(path);
        TPersistent* obj = AInstance;
        // Walks every segment but the last. For "Columns.__Item2.Title.Caption": Columns gives the
        // collection, __Item2 gives item 2, and Title gives its subobject. Caption is then read on
        // that subobject.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const AnsiString& part = parts[i];
            if (auto* collection = dynamic_cast<TCollection*>(obj); collection && startsWith(part, kItemPrefix)) {
                const int index = itemNumber(part, 6);
                // An index outside the collection falls through and is looked up as a property
                // name instead.
                if (index >= 0 && index < collection->Count()) {
                    if (std::none_of(updating_.begin(), updating_.end(), [collection](const UpdatingCollection& u) {
                            return u.collection == collection;
                        })) {
                        collection->BeginUpdate();
                        // The update keeps within_ as it was, so rereading an enclosing collection
                        // ends the update while the collection still exists.
                        updating_.push_back(UpdatingCollection{collection, within_});
                    }
                    obj = collection->Items(index);
                    within_.push_back(collection);
                    continue;
                }
            }
            PPropInfo p = GetPropInfo(obj, part);
            if (!p) PropertyError(part);
            // An inner segment must name a class property holding a TPersistent. Otherwise the
            // value is skipped and a read error goes to the handler below.
            auto* inner = kindOf(p) == tkClass && p->GetObject ? dynamic_cast<TPersistent*>(GetObjectProp(obj, p)) : nullptr;
            if (!inner) {
                SkipValue();
                throw EReadError("Недопустимый путь свойства");
            }
            obj = inner;
        }
        const AnsiString& last = parts.back();
        // Tried in order: the interceptor, then the custom owner hook (only when no segment led
        // into a subobject), then the published property, then a name the object defines.
        if (PPropInfo p = interceptedProperty(obj, last); p && canWrite(p))
            if (TStoragePropertyInterceptor* icpt = interceptorFor(obj); icpt && icpt->NeedIntercept()) {
                ReadPropValue(icpt, p);
                return;
            }
        if (obj == AInstance && OnCustomOwnerProp) {
            bool processed = false;
            OnCustomOwnerProp(this, path, processed);
            if (processed) return;
        }
        if (PPropInfo p = GetPropInfo(obj, last)) {
            ReadPropValue(obj, p);
            return;
        }
        // definedName_ tells DefineProperty and DefineBinaryProperty which definition to read.
        // Both fields are reset afterwards so later definitions are ignored.
        definedName_ = last;
        definedHandled_ = false;
        defineProperties(obj, this);
        const bool handled = definedHandled_;
        definedName_ = AnsiString();
        definedHandled_ = false;
        if (!handled) PropertyError(last);
    } catch (const Exception& e) {
        // A failure inside the object's own reader is rethrown as it is and never skipped.
        if (definedFailed_) {
            definedFailed_ = false;
            throw;
        }
        failed(e.Message(), true);
    } catch (const std::bad_alloc&) {
        // A value that asks for more memory than there is (a size no stream of this program holds)
        // is refused as any other value is: the caller hears of it as a read error.
        const bool skippable = !definedFailed_;
        definedFailed_ = false;
        failed("Недостаточно памяти", skippable);
    }
}

void TPropReaderGx::ReadPropValue(TPersistent* Instance, PPropInfo PropInfo) {
    PPropInfo p = PropInfo;
    const TTypeKind kind = kindOf(p);
    const PTypeInfo type = p->PropType;
    // Events are never read, matching the writer's nil for them.
    if (kind == tkMethod) throw EReadError("Свойство-событие не читается из файла");
    if (kind == tkClass) {
        // A collection is read into the object the property holds; only replacing the object
        // needs the setter.
        switch (NextValue()) {
        case vaNil:
            ReadValue();
            if (!p->SetObject) throw EPropertyError("Свойство только для чтения");
            SetObjectProp(Instance, p, nullptr);
            return;
        case vaCollection: {
            ReadValue();
            auto* collection = p->GetObject ? dynamic_cast<TCollection*>(GetObjectProp(Instance, p)) : nullptr;
            if (!collection) invalidValue();
            // A collection read again (a damaged or edited stream naming it twice) frees its items.
            dropInterceptorsWithin(collection);
            // Interceptors made for the items while they are read record this collection in their
            // within list.
            within_.push_back(collection);
            try {
                ReadCollection(collection);
            } catch (...) {
                within_.pop_back();
                throw;
            }
            within_.pop_back();
            return;
        }
        case vaIdent: {
            const AnsiString ref = ReadIdent();
            if (!p->SetObject) throw EPropertyError("Свойство только для чтения");
            TComponent* c = findReference(ref);
            if (!c) invalidValue();
            SetObjectProp(Instance, p, c);
            return;
        }
        default: invalidValue();
        }
    }
    if (!canWrite(p)) throw EPropertyError("Свойство только для чтения");
    switch (kind) {
    case tkInteger:
        // An identifier is turned back into a number through the type's mapping. An identifier the
        // mapping does not know is refused.
        if (NextValue() == vaIdent) {
            const AnsiString ident = ReadIdent();
            long long v = 0;
            TIdentToInt toInt = FindIdentToInt(type);
            if (!toInt || !toInt(ident, v)) invalidValue();
            SetOrdProp(Instance, p, v);
        } else {
            SetOrdProp(Instance, p, ReadInteger());
        }
        break;
    case tkChar:
    case tkWChar: SetOrdProp(Instance, p, static_cast<long long>(ReadChar())); break;
    case tkEnumeration: {
        const TValueType next = NextValue();
        // True and false come in as identifiers too. The name found in EnumNames gives the
        // ordinal, so with the names wsNormal, wsMinimized and wsMaximized, "wsMaximized" sets 2.
        if (next == vaIdent || next == vaTrue || next == vaFalse) {
            const AnsiString ident = ReadIdent();
            const auto& names = type->EnumNames;
            std::size_t i = 0;
            while (i < names.size() && !SameText(names[i], ident)) ++i;
            if (i >= names.size()) invalidValue();
            SetOrdProp(Instance, p, static_cast<long long>(i));
        } else {
            // A number stored for an enumeration names one of its values or none.
            const long long v = ReadInteger();
            // Checked only when the names are known: with three names, 3 or -1 is refused.
            if (!type->EnumNames.empty() && (v < 0 || v >= static_cast<long long>(type->EnumNames.size())))
                invalidValue();
            SetOrdProp(Instance, p, v);
        }
        break;
    }
    case tkFloat: SetFloatProp(Instance, p, ReadFloat()); break;
    case tkSet: SetOrdProp(Instance, p, ReadSet(type)); break;
    case tkVariant: SetVariantProp(Instance, p, ReadVariant()); break;
    case tkInt64: SetOrdProp(Instance, p, ReadInteger()); break;
    case tkInterface:
        // Only nil is accepted, which clears the interface.
        if (NextValue() != vaNil) invalidValue();
        ReadValue();
        SetObjectProp(Instance, p, nullptr);
        break;
    default:
        if (!isStringKind(kind)) invalidValue();
        SetStrProp(Instance, p, ReadWideString());
        break;
    }
}

// Each name sets the bit at its position in EnumNames. With names {a, b, c}, reading "a", "c" and
// then "" gives 5.
long long TPropReaderGx::ReadSet(PTypeInfo TypeInfo) {
    if (NextValue() != vaSet) invalidValue();
    ReadValue();
    long long bits = 0;
    try {
        for (;;) {
            const AnsiString name = ReadStr();
            if (name.IsEmpty()) break;
            const auto& names = TypeInfo ? TypeInfo->EnumNames : std::vector<AnsiString>();
            std::size_t i = 0;
            while (i < names.size() && !SameText(names[i], name)) ++i;
            if (i >= names.size() || i >= 63) invalidValue();
            bits |= 1LL << i;
        }
    } catch (...) {
        try {
            // The rest of the set is consumed so the stream stays in step. A failure while doing
            // so is dropped and the first error goes on.
            SkipSetBody();
        } catch (...) {
        }
        throw;
    }
    return bits;
}

TComponent* TPropReaderGx::findReference(const AnsiString& name) const {
    TComponent* root = Root();
    if (!root) return nullptr;
    // "Owner" gives the root. Otherwise the first segment is looked for in the root, then globally
    // when the name has more segments, and each later segment is looked for in the component found
    // before it.
    if (SameText(name, "Owner")) return root;
    const std::vector<AnsiString> parts = splitPath(name);
    TComponent* c = root->FindComponent(parts[0]);
    if (!c && parts.size() > 1) c = FindGlobalComponent(parts[0]);
    for (std::size_t i = 1; c && i < parts.size(); ++i) c = c->FindComponent(parts[i]);
    return c;
}

bool TPropReaderGx::Error(const AnsiString& Message) {
    const bool handled = TReader::Error(Message);
    // While IsRaiseReadErrorGx is false, every skippable error is reported as handled and its
    // value is passed over.
    return IsRaiseReadErrorGx ? handled : true;
}

void TPropReaderGx::DefineProperty(const AnsiString& name, TReaderProc readData, TWriterProc, bool) {
    // Only the first definition with a read procedure whose name matches acts, and it is marked
    // before reading, so a repeated name is ignored.
    if (definedHandled_ || !readData || definedName_.IsEmpty() || !SameText(name, definedName_)) return;
    definedHandled_ = true;
    try {
        readData(this);
    } catch (...) {
        // The object's own reading failed: that is never a value to skip.
        definedFailed_ = true;
        throw;
    }
}

void TPropReaderGx::DefineBinaryProperty(const AnsiString& name, TStreamProc readData, TStreamProc, bool) {
    if (definedHandled_ || !readData || definedName_.IsEmpty() || !SameText(name, definedName_)) return;
    definedHandled_ = true;
    // The value must be binary. The data is gathered in a memory stream and then handed to the
    // object. A failure here does not set definedFailed_, so it can still be skipped.
    if (NextValue() != vaBinary) invalidValue();
    TMemoryStream data;
    ReadBinary(data);
    readData(&data);
}
