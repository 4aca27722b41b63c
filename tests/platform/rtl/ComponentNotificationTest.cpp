// Who hears that a component goes: the components that asked, and the owner's other components (and
// what they own) while the owner stays; each once, and none once it was freed itself (the address
// sanitizer stops a removal told to a freed component).
#include "rtl/Classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// "listener:removed", for every removal a watcher hears of.
std::vector<std::string> g_heard;

// Keeps a reference to another component and lets it go when told of its removal.
class TWatcher : public TComponent {
public:
    TWatcher(TComponent* owner, const char* name) : TComponent(owner) { SetName(name); }
    void Keep(TComponent* c, bool ask) {
        ref = c;
        if (ask) c->FreeNotification(this);
    }
    TComponent* ref = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation != opRemove) return;
        g_heard.push_back(Name().str() + ":" + component->Name().str());
        if (component == ref) ref = nullptr;
    }
};

struct Env {
    std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
    std::unique_ptr<TComponent> other = std::make_unique<TComponent>(nullptr);
};

TEST(ComponentNotification, ARemovalReachesWhoAskedAndWhileTheOwnerStaysItsOtherComponentsOnce) {
    struct Case {
        const char* name;
        // Makes the components and removes B.
        std::function<void(Env&)> run;
        std::vector<std::string> heard;
    } cases[] = {
        {"B of A's owner, A did not ask",
         [](Env& e) {
             auto* a = new TWatcher(e.owner.get(), "A");
             auto* b = new TWatcher(e.owner.get(), "B");
             a->Keep(b, false);
             delete b;
             EXPECT_EQ(a->ref, nullptr);
         },
         {"A:B"}},
        {"B of A's owner, A asked",
         [](Env& e) {
             auto* a = new TWatcher(e.owner.get(), "A");
             auto* b = new TWatcher(e.owner.get(), "B");
             a->Keep(b, true);
             delete b;
             EXPECT_EQ(a->ref, nullptr);
         },
         {"A:B"}},
        {"B of another owner, A asked",
         [](Env& e) {
             auto* a = new TWatcher(e.owner.get(), "A");
             auto* b = new TWatcher(e.other.get(), "B");
             a->Keep(b, true);
             delete b;
             EXPECT_EQ(a->ref, nullptr);
         },
         {"A:B"}},
        {"B of another owner, A did not ask",
         [](Env& e) {
             auto* a = new TWatcher(e.owner.get(), "A");
             auto* b = new TWatcher(e.other.get(), "B");
             a->Keep(b, false);
             delete b;
             a->ref = nullptr;
         },
         {}},
        {"A owned by a component of B's owner",
         [](Env& e) {
             auto* holder = new TWatcher(e.owner.get(), "Holder");
             auto* a = new TWatcher(holder, "A");
             auto* b = new TWatcher(e.owner.get(), "B");
             a->Keep(b, false);
             delete b;
             EXPECT_EQ(a->ref, nullptr);
         },
         {"A:B", "Holder:B"}},
        {"B's owner asked",
         [](Env& e) {
             auto* holder = new TWatcher(e.owner.get(), "Holder");
             auto* b = new TWatcher(holder, "B");
             holder->Keep(b, true);
             delete b;
             EXPECT_EQ(holder->ref, nullptr);
         },
         {"Holder:B"}},
        {"B taken out of its owner, then freed",
         [](Env& e) {
             auto* a = new TWatcher(e.owner.get(), "A");
             auto* b = new TWatcher(e.owner.get(), "B");
             a->Keep(b, true);
             e.owner->RemoveComponent(b);
             EXPECT_EQ(a->ref, nullptr);
             delete b;
         },
         {"A:B"}},
        {"A freed first: B, which it asked of, hears of A",
         [](Env& e) {
             auto* a = new TWatcher(e.owner.get(), "A");
             auto* b = new TWatcher(e.other.get(), "B");
             a->Keep(b, true);
             delete a;
             delete b;
         },
         {"B:A"}},
        {"the owner freed: only who asked hears, of what goes before it",
         [](Env& e) {
             // Freed newest first: D, then B (A asked of it), then C (did not ask), then A.
             auto* a = new TWatcher(e.owner.get(), "A");
             auto* c = new TWatcher(e.owner.get(), "C");
             auto* b = new TWatcher(e.owner.get(), "B");
             auto* d = new TWatcher(e.owner.get(), "D");
             a->Keep(b, true);
             c->Keep(b, false);
             b->Keep(d, true);
             e.owner.reset();
         },
         {"A:B", "B:D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        g_heard.clear();
        c.run(env);
        std::vector<std::string> heard = g_heard;
        std::sort(heard.begin(), heard.end());
        EXPECT_EQ(heard, c.heard);
    }
}

}  // namespace
