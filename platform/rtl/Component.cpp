#include "rtl/Classes.h"

#include "rtl/TypInfo.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {
// Name is published but streamed apart from the other properties (it names the component).
const bool componentPropertiesRegistered = [] {
    TPropInfo name = MakeProperty<TComponent>("Name", TypeInfoOf(tkLString, "TComponentName"), &TComponent::Name,
                                              &TComponent::SetName);
    name.Stored = [](TObject*) { return false; };
    RegisterPublishedProperties(TComponent::StaticClass(),
                                {name, MakeProperty<TComponent>("Tag", TypeInfoOf(tkInteger, "Integer"), &TComponent::Tag,
                                                                &TComponent::SetTag, 0)});
    return true;
}();
}  // namespace

// ---- Global component lookup -------------------------------------------------------------------

namespace {
struct GlobalLookup {
    std::mutex lock;
    int nextKey = 1;
    std::vector<std::pair<int, TFindGlobalComponent>> procs;
};
GlobalLookup& globalLookup() {
    static GlobalLookup g;
    return g;
}
}  // namespace

int RegisterFindGlobalComponentProc(TFindGlobalComponent proc) {
    GlobalLookup& g = globalLookup();
    std::lock_guard<std::mutex> lock(g.lock);
    const int key = g.nextKey++;
    g.procs.emplace_back(key, std::move(proc));
    return key;
}

void UnregisterFindGlobalComponentProc(int key) {
    GlobalLookup& g = globalLookup();
    std::lock_guard<std::mutex> lock(g.lock);
    g.procs.erase(std::remove_if(g.procs.begin(), g.procs.end(), [key](const auto& p) { return p.first == key; }),
                  g.procs.end());
}

TComponent* FindGlobalComponent(const AnsiString& name) {
    std::vector<TFindGlobalComponent> procs;
    {
        GlobalLookup& g = globalLookup();
        std::lock_guard<std::mutex> lock(g.lock);
        for (const auto& p : g.procs) procs.push_back(p.second);
    }
    // Asked outside the lock: a procedure may look further names up itself.
    for (const auto& proc : procs)
        if (TComponent* c = proc ? proc(name) : nullptr) return c;
    return nullptr;
}

// ---- TPersistent ---------------------------------------------------------------------------------

void TPersistent::Assign(TPersistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) {
    AnsiString from = "nil";
    (void)dest;
    from = ClassName();
    throw EConvertError("Объект " + from + " нельзя присвоить объекту " + (dest ? dest->ClassName() : AnsiString("nil")));
}

// ---- TComponent ----------------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    alive_.reset();
    Destroying_();
    // Tell everyone who asked that this component goes away, once each. The owner and its other
    // components hear it when this one leaves the owner (below), unless the owner goes away itself.
    const TComponent* owner = owner_ && !(owner_->state_ & csDestroying) ? owner_ : nullptr;
    tellFreeNotifies([owner](const TComponent* c) { return !owner || (c != owner && c->owner_ != owner); });
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
    // Those the owner could not tell (they were being destroyed themselves) hear it now.
    tellFreeNotifies([](const TComponent*) { return true; });
}

void TComponent::tellFreeNotifies(const std::function<bool(const TComponent*)>& now) {
    // Taken one at a time from the live list: a handler may free another component of it.
    for (;;) {
        auto it = std::find_if(freeNotifies_.begin(), freeNotifies_.end(), now);
        if (it == freeNotifies_.end()) return;
        TComponent* c = *it;
        RemoveFreeNotification(c);
        c->Notification(this, opRemove);
    }
}

std::weak_ptr<const void> TComponent::Alive() const {
    if (!alive_) alive_ = std::make_shared<const int>(0);
    return alive_;
}

void TComponent::SetAncestor(bool value) {
    if (value) state_ |= csAncestor;
    else state_ &= ~csAncestor;
    for (TComponent* c : components_) c->SetAncestor(value);
}

TComponent* TComponent::Components(int i) const {
    if (i < 0 || i >= ComponentCount())
        throw EListError("Индекс списка вне диапазона (" + std::to_string(i) + ")");
    return components_[static_cast<std::size_t>(i)];
}

int TComponent::ComponentIndex() const {
    if (!owner_) return -1;
    auto& v = owner_->components_;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TComponent::SetName(const AnsiString& name) {
    if (name == name_) return;
    if (owner_ && !name.IsEmpty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError("Компонент с именем " + name + " уже существует");
    }
    name_ = name;
}

TComponent* TComponent::FindComponent(const AnsiString& name) const {
    if (name.IsEmpty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->owner_ == this) return;
    if (c->owner_) c->owner_->RemoveComponent(c);
    components_.push_back(c);
    c->owner_ = this;
    Notification(c, opInsert);
}

void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it == components_.end()) return;
    if (!(state_ & csDestroying)) Notification(c, opRemove);
    components_.erase(std::find(components_.begin(), components_.end(), c));
    c->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
    // Newest first; each destructor removes itself from the list.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        components_.pop_back();
        c->owner_ = nullptr;
        delete c;
    }
}

void TComponent::Destroying_() {
    if (state_ & csDestroying) return;
    state_ |= csDestroying;
    for (TComponent* c : components_) c->Destroying_();
}

void TComponent::FreeNotification(TComponent* c) {
    if (!c || c == this) return;
    freeNotifies_.insert(c);
    c->freeNotifies_.insert(this);
}

void TComponent::RemoveFreeNotification(TComponent* c) {
    if (!c) return;
    freeNotifies_.erase(c);
    c->freeNotifies_.erase(this);
}

void TComponent::Loaded() { state_ &= ~csLoading; }
void TComponent::LoadFailed(bool) { state_ &= ~(csLoading | csReading); }

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation != opRemove || !component) return;
    // Whoever hears of a removal lets its reference go, and with it the request to hear of it (kept by
    // both sides).
    if (freeNotifies_.erase(component)) component->freeNotifies_.erase(this);
    // The removal reaches every component this one owns, and through each of them what it owns,
    // so that a reference between two components of one owner is let go as well. Walked from the
    // newest by index: a handler may free components of the list. A component being destroyed
    // itself is not told (what asked for a free notification hears through its own list).
    for (std::size_t i = components_.size(); i-- > 0;) {
        if (i >= components_.size()) continue;
        TComponent* c = components_[i];
        if (c == component || (c->state_ & csDestroying)) continue;
        c->Notification(component, operation);
    }
}
