// Components and controls: ownership, parents, alignment, messages and the message queue.
#include "gui/Forms.h"
#include "gui/QtControlsInternal.h"
#include "gui/WinApi.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

// Counts its destructions; the log shows the order.
std::vector<std::string>* g_log = nullptr;

// Windowed control that records its tag only while a LogScope has set g_log, so destructors that
// run outside a scope record nothing.
class TLoggedPanel : public TCustomControl {
public:
    TLoggedPanel(TComponent* owner, const char* tag) : TCustomControl(owner), tag_(tag) {}
    ~TLoggedPanel() override {
        if (g_log) g_log->push_back(tag_);
    }
    std::string tag_;
};

// Non-windowed counterpart of TLoggedPanel, with the same rule: its tag is logged only while g_log
// is set.
class TLoggedGraphic : public TGraphicControl {
public:
    TLoggedGraphic(TComponent* owner, const char* tag) : TGraphicControl(owner), tag_(tag) {}
    ~TLoggedGraphic() override {
        if (g_log) g_log->push_back(tag_);
    }
    std::string tag_;
};

// Points g_log at its own vector for its lifetime and clears it on exit, so that controls
// destroyed later never write into a vector that no longer exists.
struct LogScope {
    std::vector<std::string> log;
    LogScope() { g_log = &log; }
    ~LogScope() { g_log = nullptr; }
};

// Each control is tied to the form in a different mix of owner and parent. The expected log holds
// each tag once, so a control freed twice or never would change the vector.
TEST(Ownership, OwnerAndParentFreeEachControlOnce) {
    LogScope scope;
    auto* form = new TForm(nullptr);
    auto* panel = new TLoggedPanel(form, "panel");
    panel->SetParent(form);
    // Owned by the form, placed on the panel: the panel frees it, and the form does not again.
    auto* inner = new TLoggedGraphic(form, "inner");
    inner->SetParent(panel);
    // Owned by the panel, placed on the form.
    auto* cross = new TLoggedGraphic(panel, "cross");
    cross->SetParent(form);
    // Owned only.
    auto* loose = new TLoggedPanel(form, "loose");
    // The form owns panel, inner and loose (cross is owned by the panel), which gives 3. Its
    // controls are only panel and cross, because inner sits on the panel and loose has no parent.
    EXPECT_EQ(form->ComponentCount(), 3);
    EXPECT_EQ(panel->ComponentCount(), 1);
    EXPECT_EQ(form->ControlCount(), 2);
    (void)loose;
    form->Free();
    // The log is sorted because the test checks which controls are destroyed, not whether the
    // owner or the parent tears them down first.
    std::sort(scope.log.begin(), scope.log.end());
    EXPECT_EQ(scope.log, (std::vector<std::string>{"cross", "inner", "loose", "panel"}));
}

// Deleting a control directly must remove it from its parent's control list, its owner's component
// list and name lookup, or the form would later free a dangling pointer.
TEST(Ownership, FreeingAChildLeavesParentAndOwnerLists) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    auto* a = new TLoggedPanel(form.get(), "a");
    a->SetParent(form.get());
    a->SetName("PanelA");
    // "panela" finds the component named "PanelA", so FindComponent compares names without regard
    // to case.
    EXPECT_EQ(form->FindComponent("panela"), a);
    delete a;
    EXPECT_EQ(form->ControlCount(), 0);
    EXPECT_EQ(form->ComponentCount(), 0);
    EXPECT_EQ(form->FindComponent("PanelA"), nullptr);
}

// SetParent must throw EInvalidOperation for any parent inside the control's own subtree, itself
// included, since a cycle would make the parent chain endless.
TEST(Ownership, ParentCannotBeADescendant) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    auto* outer = new TLoggedPanel(form.get(), "o");
    outer->SetParent(form.get());
    auto* inner = new TLoggedPanel(form.get(), "i");
    inner->SetParent(outer);
    EXPECT_THROW(outer->SetParent(inner), EInvalidOperation);
    EXPECT_THROW(outer->SetParent(outer), EInvalidOperation);
}

// A graphic control stays below a windowed sibling on the parent's client widget, whatever order
// they were added in.
TEST(Stacking, GraphicControlsLieBelowWindowedSiblings) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    auto* win = new TLoggedPanel(form.get(), "w");
    win->SetParent(form.get());
    auto* g = new TLoggedGraphic(form.get(), "g");
    g->SetParent(form.get());  // inserted later, still below the panel
    QWidget* client = form->ClientWidget();
    auto order = client->children();
    int iw = order.indexOf(win->Widget()), ig = order.indexOf(g->Widget());
    ASSERT_GE(iw, 0);
    ASSERT_GE(ig, 0);
    EXPECT_LT(ig, iw);  // children() runs from bottom to top
    // Bringing the graphic control to the front raises it only among graphic controls, so the next
    // check still finds it below the panel.
    g->BringToFront();
    order = client->children();
    EXPECT_LT(order.indexOf(g->Widget()), order.indexOf(win->Widget()));
}

TEST(Align, ControlsTakeTheirSidesInOrder) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    form->SetClientSize(400, 300);
    // Bounds are set before parenting and aligning. The expected rectangles show that alignment
    // keeps only the height of top and bottom controls and the width of left and right ones; for
    // example, top1 asks for a width of 10 and gets 400.
    auto make = [&](TAlign a, int w, int h, int l = 0, int t = 0) {
        auto* c = new TLoggedPanel(form.get(), "");
        c->SetBounds(l, t, w, h);
        c->SetParent(form.get());
        c->SetAlign(a);
        return c;
    };
    // top2's requested top of 50 is ignored, and it stacks under top1 in creation order.
    TControl* top1 = make(alTop, 10, 20, 0, 0);
    TControl* top2 = make(alTop, 10, 30, 0, 50);
    TControl* bottom = make(alBottom, 10, 40);
    TControl* left = make(alLeft, 50, 10);
    TControl* right = make(alRight, 60, 10);
    TControl* client = make(alClient, 1, 1);
    // In a 400x300 client, top1 takes 0-20 and top2 takes 20-50. The bottom control takes 260-300.
    // Left (50 wide) and right (60 wide) fill the band from 50 to 260, at 0-50 and 340-400. The
    // client control gets what is left: 50-340 by 50-260.
    EXPECT_EQ(top1->BoundsRect(), TRect(0, 0, 400, 20));
    EXPECT_EQ(top2->BoundsRect(), TRect(0, 20, 400, 50));
    EXPECT_EQ(bottom->BoundsRect(), TRect(0, 260, 400, 300));
    EXPECT_EQ(left->BoundsRect(), TRect(0, 50, 50, 260));
    EXPECT_EQ(right->BoundsRect(), TRect(340, 50, 400, 260));
    EXPECT_EQ(client->BoundsRect(), TRect(50, 50, 340, 260));
    // Resizing the parent lays them out again; hiding one gives its room to the others.
    form->SetClientSize(500, 300);
    EXPECT_EQ(right->BoundsRect(), TRect(440, 50, 500, 260));
    // Hiding top2 frees its 30 pixels, so the side controls now start at 20.
    top2->Hide();
    EXPECT_EQ(left->BoundsRect(), TRect(0, 20, 50, 260));
    // Too little room: sizes never go negative.
    form->SetClientSize(30, 30);
    EXPECT_GE(client->Width(), 0);
    EXPECT_GE(client->Height(), 0);
}

// A handler the align pass sets off (a control inside an aligned panel told of its new size) may resize or
// hide an aligned control the pass has placed already: the controls after it then stand where the old
// bounds put them unless the pass runs again. A centring margin, as the screens keep one, and a bar that
// shows only while the panel is low.
TEST(Align, WhatAHandlerChangesDuringThePassIsLaidOutAgain) {
    enum class Change { Width, Visible };
    // The same layout is checked with two handlers: one changes a width and one changes
    // visibility.
    for (Change change : {Change::Width, Change::Visible}) {
        SCOPED_TRACE(change == Change::Width ? "a margin resized" : "a bar shown and hidden");
        auto form = std::unique_ptr<TForm>(new TForm(nullptr));
        form->SetClientSize(400, 300);
        auto make = [&](TWinControl* parent, TAlign a, int w, int h) {
            auto* c = new TLoggedPanel(form.get(), "");
            c->SetBounds(0, 0, w, h);
            c->SetParent(parent);
            c->SetAlign(a);
            return c;
        };
        TControl* bar = make(form.get(), alTop, 10, 20);
        bar->SetVisible(false);
        TControl* margin = make(form.get(), alLeft, 10, 10);
        auto* centre = make(form.get(), alLeft, 200, 10);
        TControl* inside = make(centre, alClient, 1, 1);
        // This handler fires when the align pass resizes centre and inside follows it. In the
        // width case, a height of 300 gives a 600-wide client and sets the margin to (600-200)/2 =
        // 200, after the margin was already placed.
        inside->OnResize = [&](TObject*) {
            if (change == Change::Width) margin->SetWidth((form->ClientWidth() - centre->Width()) / 2);
            else bar->SetVisible(inside->Height() < 250);
        };
        // The heights go up and down in turn, so the handler's change is tested when the panel
        // both grows and shrinks.
        for (int height : {200, 300, 220, 400}) {
            SCOPED_TRACE(height);
            form->SetClientSize(change == Change::Width ? height * 2 : 400, height);
            // The bar's presence is read after the pass. At a height of 220 the bar shows, and
            // inside gets 220-20 = 200, which is under 250. At 300 and 400 it stays hidden.
            const int top = bar->Visible() ? bar->Height() : 0;
            if (change == Change::Width) EXPECT_EQ(margin->Width(), (form->ClientWidth() - 200) / 2);
            else EXPECT_EQ(bar->Visible(), height - top < 250);
            // Margin and centre must both start below the bar, and centre must sit right after the
            // margin's final width, which holds only if the pass ran again after the handler.
            EXPECT_EQ(margin->BoundsRect(), TRect(0, top, margin->Width(), height));
            EXPECT_EQ(centre->BoundsRect(), TRect(margin->Width(), top, margin->Width() + 200, height));
        }
    }
}

// c keeps its 20-pixel gap to the right edge, so at a width of 400 it moves to 300-380. s is
// anchored on both sides, so it keeps both 10-pixel gaps and stretches to 10-390.
TEST(Align, AnchoredRightKeepsItsDistance) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    form->SetClientSize(300, 200);
    auto* c = new TLoggedGraphic(form.get(), "");
    c->SetParent(form.get());
    c->SetBounds(200, 10, 80, 20);
    c->SetAnchors(akTop | akRight);
    auto* s = new TLoggedGraphic(form.get(), "");
    s->SetParent(form.get());
    s->SetBounds(10, 40, 280, 20);
    s->SetAnchors(akLeft | akTop | akRight);
    form->SetClientSize(400, 200);
    EXPECT_EQ(c->BoundsRect(), TRect(300, 10, 380, 30));
    EXPECT_EQ(s->BoundsRect(), TRect(10, 40, 390, 60));
}

// A 10x10 SetBounds is raised to the minimums of 50x30.
TEST(Constraints, MinimumSizeHolds) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    auto* c = new TLoggedPanel(form.get(), "");
    c->SetParent(form.get());
    c->Constraints()->SetMinWidth(50);
    c->Constraints()->SetMinHeight(30);
    c->SetBounds(0, 0, 10, 10);
    EXPECT_EQ(c->Width(), 50);
    EXPECT_EQ(c->Height(), 30);
}

// A control that records the messages it gets and can consume some.
class TProbe : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    // Only numbers from WM_USER up to, but not including, WM_APP are recorded, so the toolkit's
    // own messages do not show up in the lists the tests compare.
    std::vector<UINT> seen;
    UINT consume = 0;
    void WndProc(TMessage& m) override {
        if (m.Msg >= WM_USER && m.Msg < WM_APP) seen.push_back(m.Msg);
        // The message chosen to be consumed gets Result 42 and never reaches the base WndProc.
        if (m.Msg == consume) {
            m.Result = 42;
            return;
        }
        TCustomControl::WndProc(m);
    }
};

// Perform and SendMessage both run WndProc before they return: each gives back the consumed result
// and is recorded at once.
TEST(Messages, PerformAndSendCallWndProcAtOnce) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    auto* p = new TProbe(form.get());
    p->SetParent(form.get());
    p->consume = WM_USER + 5;
    EXPECT_EQ(p->Perform(WM_USER + 5, 1, 2), 42);
    EXPECT_EQ(SendMessage(p, WM_USER + 5, 0, 0), 42);
    EXPECT_EQ(p->seen.size(), 2u);
}

TEST(Messages, PostedMessagesArriveLaterAndCanBeTakenBack) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    auto* p = new TProbe(form.get());
    p->SetParent(form.get());
    auto* other = new TProbe(form.get());
    other->SetParent(form.get());
    const UINT deferLayout = 0x464, closeUp = 0x465, ignoreDown = 0x466;
    ASSERT_TRUE(PostMessage(p, deferLayout, 0, 0));
    ASSERT_TRUE(PostMessage(p, ignoreDown, 7, 0));
    ASSERT_TRUE(PostMessage(other, closeUp, 0, 0));
    // Posting only queues, so nothing is delivered before the pump.
    EXPECT_TRUE(p->seen.empty());
    TMsg msg;
    // Looking does not remove; the window and number range select.
    EXPECT_TRUE(PeekMessage(&msg, p, ignoreDown, ignoreDown, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    // closeUp was posted to the other control, so a filter on p does not match it.
    EXPECT_FALSE(PeekMessage(&msg, p, closeUp, closeUp, PM_NOREMOVE));
    // PM_REMOVE takes deferLayout out of the queue, so the pump later delivers only ignoreDown to
    // p.
    EXPECT_TRUE(PeekMessage(&msg, p, deferLayout, deferLayout, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, p, deferLayout, deferLayout, PM_NOREMOVE));
    guitest::Pump();
    EXPECT_EQ(p->seen, std::vector<UINT>{ignoreDown});
    EXPECT_EQ(other->seen, std::vector<UINT>{closeUp});
    EXPECT_EQ(QueuedMessageCount(), 0);
}

// Deleting the control must purge its queued messages; the queue is already empty before the pump
// runs.
TEST(Messages, PostedMessageForAFreedWindowIsDropped) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    auto* p = new TProbe(form.get());
    p->SetParent(form.get());
    PostMessage(p, WM_USER + 1, 0, 0);
    delete p;
    EXPECT_EQ(QueuedMessageCount(), 0);
    guitest::Pump();  // nothing may reach the freed control
}

TEST(Messages, HookSeesPostedMessagesFirst) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    auto* p = new TProbe(form.get());
    p->SetParent(form.get());
    std::vector<UINT> hooked;
    // The hook sees each posted message before dispatch. Setting handled for WM_USER+2 keeps it
    // from reaching WndProc, while WM_USER+1 passes through.
    Application->OnMessage = [&](TMsg& m, bool& handled) {
        hooked.push_back(m.message);
        handled = m.message == WM_USER + 2;
    };
    PostMessage(p, WM_USER + 1, 0, 0);
    PostMessage(p, WM_USER + 2, 0, 0);
    guitest::Pump();
    // The hook is cleared because its lambda refers to locals of this test.
    Application->OnMessage = nullptr;
    EXPECT_EQ(hooked, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(p->seen, std::vector<UINT>{WM_USER + 1});
}

TEST(Beep, CountsBeepsFromEveryThread) {
    ResetBeepCount();
    // One MessageBeep here plus ten Beep calls on the worker must total 11, so beeps from any
    // thread go into a single count.
    MessageBeep(static_cast<UINT>(-1));
    std::thread t([] {
        for (int i = 0; i < 10; ++i) Beep();
    });
    t.join();
    EXPECT_EQ(BeepCount(), 11);
    guitest::Pump();
}

}  // namespace
