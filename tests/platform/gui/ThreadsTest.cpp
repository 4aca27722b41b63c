// Calls worker threads make into the GUI layer: beeps, message boxes, posted messages, and texts
// measured in one font by several threads at once.
#include "gui/Dialogs.h"
#include "gui/Forms.h"
#include "gui/Graphics.h"
#include "gui/WinApi.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WorkerThreads, BeepsAreCountedFromManyThreadsAtOnce) {
    ResetBeepCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 25; ++i) MessageBeep(static_cast<UINT>(-1));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(BeepCount(), 100);
    guitest::Pump();
}

TEST(WorkerThreads, BoxesFromSeveralThreadsAreAnsweredOneByOne) {
    guitest::MessageBoxRecorder boxes;
    boxes.OnBox = [](const TMessageBoxRequest& r) { return r.Text == "2" ? IDNO : IDYES; };
    std::atomic<int> yes{0}, no{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            int a = MessageBox(nullptr, AnsiString(IntToStr(t)), "Вопрос", MB_YESNO);
            (a == IDYES ? yes : no)++;
        });
    ASSERT_TRUE(guitest::WaitFor([&] { return boxes.Count() == 3; }));
    for (auto& t : threads) t.join();
    EXPECT_EQ(yes.load(), 2);
    EXPECT_EQ(no.load(), 1);
}

// Records the private messages it gets.
class TTarget : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::vector<WPARAM> got;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == WM_USER + 7) {
            got.push_back(m.WParam);
            return;
        }
        TCustomControl::Dispatch(m);
    }
};

TEST(WorkerThreads, PostedMessagesArriveOnTheGuiThreadInOrder) {
    auto* f = new TForm(nullptr);
    auto* t = new TTarget(f);
    t->SetParent(f);
    std::thread worker([t] {
        for (WPARAM i = 0; i < 50; ++i) PostMessage(t, WM_USER + 7, i, 0);
    });
    worker.join();
    ASSERT_TRUE(guitest::WaitFor([&] { return t->got.size() == 50; }));
    for (WPARAM i = 0; i < 50; ++i) EXPECT_EQ(t->got[i], i);
    f->Free();
}

// Threads measure texts in the same font at once (as worker threads lay out pages while the screen
// draws): texts with combining marks, which go through the font's full layout, the same texts in
// every thread, none measured before, and each thread gets the same widths.
TEST(WorkerThreads, ThreadsMeasureTextsInOneFontAtOnce) {
    std::vector<AnsiString> texts;
    for (int i = 0; i < 60; ++i) texts.push_back(AnsiString("Уда\u0301рный е\u0308ж и\u0306 №" + std::to_string(i)));
    constexpr int Threads = 3;
    std::vector<std::vector<int>> measured(Threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            TBitmap bmp(10, 10);
            bmp.Canvas()->Font()->SetName("Arial");
            bmp.Canvas()->Font()->SetHeight(-15);
            ++ready;
            while (ready.load() < Threads) std::this_thread::yield();
            for (const AnsiString& text : texts) measured[static_cast<std::size_t>(t)].push_back(bmp.Canvas()->TextWidth(text));
        });
    for (auto& t : threads) t.join();
    for (int w : measured[0]) EXPECT_GT(w, 100);
    for (int t = 1; t < Threads; ++t) EXPECT_EQ(measured[static_cast<std::size_t>(t)], measured[0]) << t;
}

}  // namespace
