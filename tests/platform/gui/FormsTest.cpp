// Forms and the application: creation order, MDI children, modal loops, closing, freeing.
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "gui/QtControlsInternal.h"
#include "gui/StdCtrls.h"
#include "gui/WinApi.h"
#include "testlib/gui/GuiHarness.h"

#include <QMdiArea>
#include <QTimer>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_events;

class TFormFirst;
TFormFirst* FormFirst = nullptr;

// Its constructor reaches its own global, as the main window's does.
class TFormFirst : public TForm {
public:
    explicit TFormFirst(TComponent* owner) : TForm(owner) {
        sawItself = FormFirst == this;
        OnCreate = TNotifyEvent(this, &TFormFirst::FormCreate);
        OnDestroy = TNotifyEvent(this, &TFormFirst::FormDestroy);
        g_events.push_back("ctor");
    }
    void FormCreate(TObject*) { g_events.push_back("create"); }
    void FormDestroy(TObject*) { g_events.push_back("destroy " + std::to_string(field)); }
    bool sawItself = false;
    int field = 7;  // still readable in OnDestroy
};

TEST(Application, CreateFormSetsTheGlobalBeforeTheConstructorAndRunsOnCreateAfterIt) {
    g_events.clear();
    auto* app = new TApplication(nullptr);
    app->CreateForm(FormFirst);
    ASSERT_NE(FormFirst, nullptr);
    EXPECT_TRUE(FormFirst->sawItself);
    EXPECT_EQ(app->MainForm(), FormFirst);
    EXPECT_EQ(g_events, (std::vector<std::string>{"ctor", "create"}));
    delete app;  // frees its forms, OnDestroy first
    EXPECT_EQ(g_events.back(), "destroy 7");
    FormFirst = nullptr;
}

class TFailing : public TForm {
public:
    explicit TFailing(TComponent* owner) : TForm(owner) { throw EConvertError("bad form"); }
};

TEST(Application, AFailedConstructorLeavesTheGlobalEmpty) {
    auto* app = new TApplication(nullptr);
    TFailing* ref = nullptr;
    EXPECT_THROW(app->CreateForm(ref), EConvertError);
    EXPECT_EQ(ref, nullptr);
    delete app;
}

// A scroll box shows a bar only for what its view cannot reach: a bar one way narrows the view the other
// way, and the other bar shows only where the content is out of reach of what is left. Content exactly as
// wide as the view beside a vertical bar (a picture sized to the room the bar leaves) scrolls only up and
// down.
TEST(ScrollBox, ABarShowsOnlyForWhatIsOutOfReach) {
    auto form = std::unique_ptr<TForm>(new TForm(nullptr));
    form->SetClientSize(400, 300);
    guitest::ShowForm(form.get());
    // A box of 300 x 200 whose content is width x height.
    auto boxFor = [&form](int width, int height) {
        auto* box = new TScrollBox(form.get());
        box->SetParent(form.get());
        box->SetBorderStyle(bsNone);
        auto* content = new TPanel(box);
        content->SetParent(box);
        content->SetBounds(0, 0, width, height);
        box->SetBounds(0, 0, 300, 200);
        guitest::Settle();
        return box;
    };
    int barW = 0, barH = 0;
    {
        std::unique_ptr<TScrollBox> box(boxFor(1, 1));
        auto* area = qobject_cast<QScrollArea*>(box->Widget());
        ASSERT_NE(area, nullptr);
        barW = area->verticalScrollBar()->sizeHint().width();
        barH = area->horizontalScrollBar()->sizeHint().height();
    }
    struct Case {
        int width, height;
        bool sideways, upDown;
    } cases[] = {
        {300, 200, false, false}, {250, 400, false, true},       {400, 150, true, false},
        {400, 400, true, true},   {300 - barW, 400, false, true}, {301 - barW, 400, true, true},
        {400, 200 - barH, true, false}, {400, 201 - barH, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.width) + " x " + std::to_string(k.height));
        std::unique_ptr<TScrollBox> box(boxFor(k.width, k.height));
        auto* area = qobject_cast<QScrollArea*>(box->Widget());
        QScrollBar* h = area->horizontalScrollBar();
        QScrollBar* v = area->verticalScrollBar();
        EXPECT_EQ(h->isVisible(), k.sideways);
        EXPECT_EQ(v->isVisible(), k.upDown);
        // Each bar reaches the content's edge and no further.
        EXPECT_EQ(h->maximum(), std::max(0, k.width - area->viewport()->width()));
        EXPECT_EQ(v->maximum(), std::max(0, k.height - area->viewport()->height()));
    }
}

TEST(Forms, OwnedFormsSayOnDestroyWhileWhole) {
    g_events.clear();
    auto* owner = new TForm(nullptr);
    auto* child = NewForm<TFormFirst>(owner);
    child->field = 9;
    owner->Free();
    EXPECT_EQ(g_events.back(), "destroy 9");
}

TEST(Forms, ReleaseFreesTheFormFromTheLoop) {
    g_events.clear();
    auto* f = NewForm<TFormFirst>(nullptr);
    auto* b = new TButton(f);
    b->SetParent(f);
    guitest::ShowForm(f);
    // The form frees itself from its own button's handler.
    b->OnClick = [f](TObject*) { f->Release(); };
    guitest::Click(b);
    EXPECT_EQ(g_events.back(), "destroy 7");
    guitest::FlushDeletes();
}

TEST(Forms, ShowModalEndsWithTheButtonsModalResult) {
    guitest::ModalDriver driver;
    auto* f = new TForm(nullptr);
    auto* ok = new TButton(f);
    ok->SetParent(f);
    ok->SetModalResult(mrOk);
    driver.Then([ok](TCustomForm*) { guitest::Click(ok); });
    EXPECT_EQ(f->ShowModal(), mrOk);
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(Application->ModalLevel(), 0);
    // Closing a modal form gives mrCancel; OnCloseQuery may refuse, and the dialog stays up.
    int asked = 0;
    f->OnCloseQuery = [&](TObject*, bool& can) {
        can = ++asked > 1;
        if (!can) QTimer::singleShot(0, [f] { f->Close(); });
    };
    driver.Then([](TCustomForm* form) { form->Close(); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_EQ(asked, 2);
    f->Free();
}

TEST(Forms, TimerKeepsFiringWhileAModalDialogIsOpen) {
    guitest::ModalDriver driver;
    auto* host = new TForm(nullptr);
    auto* timer = new TTimer(host);
    timer->SetInterval(10);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) { ++ticks; };
    auto* dlg = new TForm(nullptr);
    // The dialog stays up until the timer has ticked a few times.
    driver.Then([&](TCustomForm* form) {
        auto* watch = new TTimer(form);
        watch->SetInterval(5);
        watch->OnTimer = [&, form](TObject*) {
            if (ticks >= 3) form->SetModalResult(mrOk);
        };
    });
    EXPECT_EQ(dlg->ShowModal(), mrOk);
    EXPECT_GE(ticks, 3);
    dlg->Free();
    host->Free();
}

TEST(Forms, CloseHidesAndCanBeRefused) {
    auto* f = new TForm(nullptr);
    guitest::ShowForm(f);
    std::vector<std::string> seen;
    bool allow = false;
    f->OnCloseQuery = [&](TObject*, bool& can) {
        seen.push_back("query");
        can = allow;
    };
    f->OnClose = [&](TObject*, TCloseAction&) { seen.push_back("close"); };
    f->OnHide = [&](TObject*) { seen.push_back("hide"); };
    f->Close();
    EXPECT_TRUE(f->Visible());
    allow = true;
    f->Close();
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(seen, (std::vector<std::string>{"query", "query", "close", "hide"}));
    f->Free();
}

// The window's close button whose query fails: the failure is shown and the window stays, in the toolkit
// too, so the next press reaches the form and closes it.
TEST(Forms, AFailedCloseFromTheWindowsButtonLeavesItShown) {
    guitest::MessageBoxRecorder boxes;
    auto* f = new TForm(nullptr);
    guitest::ShowForm(f);
    int queries = 0;
    f->OnCloseQuery = [&](TObject*, bool& can) {
        if (++queries == 1) throw Exception("Не удается записать в файл");
        can = true;
    };
    f->Widget()->close();
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Не удается записать в файл.");
    EXPECT_TRUE(f->Visible());
    EXPECT_TRUE(f->Widget()->isVisible());
    f->Widget()->close();
    EXPECT_EQ(queries, 2);
    EXPECT_FALSE(f->Visible());
    f->Free();
}

struct MdiFixture : ::testing::Test {
    TApplication* app = nullptr;
    TForm* frame = nullptr;
    void SetUp() override {
        // The MDI frame must be the application's main form.
        frame = new TForm(Application);
        Application->FormCreated(frame);
        frame->SetFormStyle(fsMDIForm);
        frame->SetClientSize(800, 600);
        guitest::ShowForm(frame);
    }
    void TearDown() override {
        Application->FormDestroyed(frame);
        frame->Free();
    }
    TForm* child(const char* name) {
        auto* c = new TForm(Application);
        c->SetName(name);
        c->SetFormStyle(fsMDIChild);
        c->AfterConstruction();
        return c;
    }
};

TEST_F(MdiFixture, ChildrenAreVisibleFromCreationInsideTheFrame) {
    TForm* a = child("A");
    TForm* b = child("B");
    guitest::Pump();
    EXPECT_TRUE(a->Visible());
    EXPECT_TRUE(a->SubWindow()->isVisible());
    EXPECT_EQ(a->SubWindow()->mdiArea(), frame->MDIArea());
    EXPECT_EQ(frame->MDIChildCount(), 2);
    b->SetWindowState(wsMaximized);
    guitest::Pump();
    EXPECT_EQ(b->WindowState(), wsMaximized);
    // A maximized child fills the area: its client grows with the frame.
    int before = b->ClientWidth();
    frame->SetClientSize(900, 600);
    guitest::Pump();
    EXPECT_GT(b->ClientWidth(), before);
    a->Free();
    b->Free();
    EXPECT_EQ(frame->MDIChildCount(), 0);
}

TEST_F(MdiFixture, AlignedControlsLeaveTheRestToTheArea) {
    auto* top = new TPanel(frame);
    top->SetParent(frame);
    top->SetHeight(76);
    top->SetAlign(alTop);
    guitest::Pump();
    QRect area = frame->MDIArea()->geometry();
    EXPECT_EQ(area.top(), 76);
    EXPECT_EQ(area.height(), frame->ClientHeight() - 76);
}

// A form sets its border before it becomes an MDI child (as a form's constructor does) or after:
// either way its sub-window shows only the buttons the border asks for.
TEST_F(MdiFixture, SubWindowShowsTheButtonsOfTheFormsBorder) {
    struct Case {
        const char* name;
        TBorderStyle style;
        TBorderIcons icons;
        bool close, minimize, maximize;
    } cases[] = {
        {"system menu only", bsSizeable, biSystemMenu, true, false, false},
        {"no icons", bsSizeable, 0, false, false, false},
        {"all icons", bsSizeable, biSystemMenu | biMinimize | biMaximize, true, true, true},
        {"min/max without system menu", bsSingle, biMinimize | biMaximize, false, false, false},
        {"dialog border", bsDialog, biSystemMenu | biMinimize | biMaximize, true, false, false},
        {"tool window", bsToolWindow, biSystemMenu | biMaximize, true, false, false},
    };
    for (const Case& c : cases) {
        for (bool borderFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (borderFirst ? ", border set first" : ", border set after"));
            auto* f = new TForm(Application);
            if (borderFirst) {
                f->SetBorderStyle(c.style);
                f->SetBorderIcons(c.icons);
            }
            f->SetFormStyle(fsMDIChild);
            f->AfterConstruction();
            if (!borderFirst) {
                f->SetBorderStyle(c.style);
                f->SetBorderIcons(c.icons);
            }
            guitest::Pump();
            ASSERT_NE(f->SubWindow(), nullptr);
            EXPECT_TRUE(f->SubWindow()->isVisible());
            const Qt::WindowFlags flags = f->SubWindow()->windowFlags();
            EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close);
            EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimize);
            EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), c.maximize);
            f->Free();
        }
    }
}

// No window shows the toolkit's logo: an MDI sub-window and a top-level form carry the program's
// own (blank) icon.
TEST_F(MdiFixture, WindowsDoNotShowTheToolkitsLogo) {
    TForm* c = child("WithIcon");
    guitest::Pump();
    const QPixmap logo = c->SubWindow()->style()->standardIcon(QStyle::SP_TitleBarMenuButton).pixmap(16, 16);
    for (QWidget* w : {static_cast<QWidget*>(c->SubWindow()), frame->Widget()}) {
        SCOPED_TRACE(w == frame->Widget() ? "top-level form" : "MDI sub-window");
        const QIcon icon = w->windowIcon();
        ASSERT_FALSE(icon.isNull());
        EXPECT_NE(icon.pixmap(16, 16).toImage(), logo.toImage());
    }
    c->Free();
}

// Paints its colour; midPaint, when set, runs in the middle of a paint.
class TSpot : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::function<void()> midPaint;

protected:
    void Paint() override {
        Canvas()->Brush()->SetColor(clLime);
        Canvas()->FillRect(ClientRect());
        if (midPaint) midPaint();
    }
};

// The windows of a form that keep a picture of what they painted.
int keptPictures(TCustomForm* f) {
    int n = 0;
    auto count = [&n](QWidget* w) {
        if (auto* h = dynamic_cast<plantmon::gui::ControlHost*>(w); h && !h->backing.isNull()) ++n;
    };
    count(f->Widget());
    for (QWidget* w : f->Widget()->findChildren<QWidget*>()) count(w);
    return n;
}

// Two children side by side, neither covering the other, both painted and keeping their pictures:
// the lower one holds a spot at its top left.
struct SideBySide {
    TForm* under;
    TSpot* spot;
    TForm* over;
};
SideBySide sideBySide(MdiFixture& f) {
    TForm* under = f.child("Under");
    under->SetBounds(0, 0, 300, 200);
    auto* spot = new TSpot(under);
    spot->SetParent(under);
    spot->SetBounds(0, 0, 60, 40);
    TForm* over = f.child("Over");
    over->SetBounds(400, 300, 100, 100);
    guitest::Settle();
    return {under, spot, over};
}

// A child nobody can see keeps no picture of its windows, as a covered window on the desktop keeps
// none: brought to the front again it is painted whole, and what was drawn outside a paint before
// (or while it was out of sight) is gone. A child still partly in sight keeps its pictures.
TEST_F(MdiFixture, AChildNobodyCanSeeKeepsNoPicturesAndIsPaintedWholeWhenItShowsAgain) {
    struct Case {
        const char* name;
        void (*hide)(TForm* under, TForm* over);
        bool unseen;
    } cases[] = {
        {"a maximized child above it", [](TForm*, TForm* over) { over->SetWindowState(wsMaximized); }, true},
        {"a child above it that holds all of it",
         [](TForm* under, TForm* over) {
             under->SetBounds(20, 20, 200, 150);
             over->SetBounds(0, 0, 400, 300);
         },
         true},
        {"hidden", [](TForm* under, TForm*) { under->Hide(); }, true},
        {"a child above part of it",
         [](TForm* under, TForm* over) {
             under->SetBounds(0, 0, 300, 200);
             over->SetBounds(150, 100, 300, 200);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [under, spot, over] = sideBySide(*this);
        ASSERT_GT(keptPictures(under), 0);
        // Drawn outside a paint: in the kept picture only.
        spot->Canvas()->Pen()->SetColor(clRed);
        spot->Canvas()->MoveTo(0, 10);
        spot->Canvas()->LineTo(60, 10);
        c.hide(under, over);
        guitest::Settle();
        EXPECT_EQ(keptPictures(under) == 0, c.unseen);
        EXPECT_GT(keptPictures(over), 0);
        // Drawn while nobody sees it (a covered window on the desktop drops that too): first on a
        // window canvas, which takes a picture of the window's size, then on the control's canvas.
        HDC dc = GetWindowDC(spot);
        ASSERT_NE(dc, nullptr);
        dc->Brush()->SetColor(clFuchsia);
        dc->FillRect(TRect(0, 32, 60, 36));
        ReleaseDC(spot, dc);
        spot->Canvas()->Pen()->SetColor(clYellow);
        spot->Canvas()->MoveTo(0, 30);
        spot->Canvas()->LineTo(60, 30);
        under->Show();
        guitest::Settle();
        const QImage shown = guitest::Grab(spot);
        EXPECT_EQ(guitest::PixelOf(shown, 30, 10), c.unseen ? clLime : clRed);
        EXPECT_EQ(guitest::PixelOf(shown, 30, 30), c.unseen ? clLime : clYellow);
        EXPECT_EQ(guitest::PixelOf(shown, 30, 34), c.unseen ? clLime : clFuchsia);
        EXPECT_EQ(guitest::PixelOf(shown, 30, 2), clLime);
        // The canvas draws on the new picture.
        spot->Canvas()->Pen()->SetColor(clBlue);
        spot->Canvas()->MoveTo(0, 20);
        spot->Canvas()->LineTo(60, 20);
        EXPECT_EQ(guitest::PixelOf(guitest::Grab(spot), 30, 20), clBlue);
        over->Free();
        under->Free();
        guitest::Settle();
    }
}

// A picture in use stays when its child goes out of sight in the middle of the use, and what the
// use draws after that lands in it: a paint of the window (whose handler covers the child) and a
// window canvas (GetWindowDC) held meanwhile. Once the use has ended, the child let go of its
// picture, and shown again it is painted whole.
TEST_F(MdiFixture, APictureInUseStaysUntilTheUseEnds) {
    for (const bool inPaint : {true, false}) {
        SCOPED_TRACE(inPaint ? "a paint of its window" : "a window canvas");
        auto [under, spot, over] = sideBySide(*this);
        ASSERT_GT(keptPictures(under), 0);
        // Covers the child, draws on, and reads the picture back.
        std::vector<TColor> inPicture;
        auto coverAndDraw = [&](TCanvas* canvas) {
            over->SetWindowState(wsMaximized);
            canvas->Brush()->SetColor(clRed);
            canvas->FillRect(TRect(40, 0, 60, 20));
            const QImage& picture = spot->PaintHost()->backing;
            ASSERT_FALSE(picture.isNull());
            for (QPoint at : {QPoint(50, 10), QPoint(5, 30)}) inPicture.push_back(guitest::PixelOf(picture, at.x(), at.y()));
        };
        if (inPaint) {
            bool covered = false;
            spot->midPaint = [&] {
                if (covered) return;
                covered = true;
                coverAndDraw(spot->Canvas());
            };
            spot->Invalidate();
            ASSERT_TRUE(guitest::WaitFor([&] { return covered; }));
            spot->midPaint = nullptr;
        } else {
            HDC dc = GetWindowDC(spot);
            ASSERT_NE(dc, nullptr);
            coverAndDraw(dc);
            guitest::Settle();
            dc->Brush()->SetColor(clYellow);
            dc->FillRect(TRect(0, 20, 10, 40));
            EXPECT_EQ(guitest::PixelOf(spot->PaintHost()->backing, 5, 30), clYellow);
            ReleaseDC(spot, dc);
        }
        EXPECT_EQ(inPicture, (std::vector<TColor>{clRed, clLime}));
        // The use is over: the child out of sight lets go, and is painted whole when it shows.
        under->Hide();
        guitest::Settle();
        EXPECT_EQ(keptPictures(under), 0);
        over->SetWindowState(wsNormal);
        under->Show();
        guitest::Settle();
        const QImage shown = guitest::Grab(spot);
        EXPECT_EQ(guitest::PixelOf(shown, 50, 10), clLime);
        EXPECT_EQ(guitest::PixelOf(shown, 5, 30), clLime);
        over->Free();
        under->Free();
        guitest::Settle();
    }
}

TEST_F(MdiFixture, FreeingTheFrameLeavesChildFormsIntact) {
    auto* f2 = new TForm(nullptr);
    Application->FormDestroyed(frame);
    Application->FormCreated(f2);
    f2->SetFormStyle(fsMDIForm);
    TForm* c = new TForm(Application);
    c->SetFormStyle(fsMDIChild);
    c->AfterConstruction();
    auto* panel = new TPanel(c);
    panel->SetParent(c);
    QPointer<QWidget> window = c->Widget(), inner = panel->Widget();
    f2->Free();  // the child's window leaves the frame first
    guitest::Pump();
    // The child is a window of its own now, with its controls in it.
    EXPECT_EQ(c->SubWindow(), nullptr);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->parentWidget(), nullptr);
    ASSERT_FALSE(inner.isNull());
    EXPECT_TRUE(window->isAncestorOf(inner));
    c->SetCaption("после рамки");
    EXPECT_EQ(c->Caption(), "после рамки");
    c->Free();
    Application->FormCreated(frame);
}

}  // namespace
