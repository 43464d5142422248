// The scrolling text window: stepping through whole passes in both directions, a window's own rhythm
// on an injected clock, the worker started by a text, paused and resumed, texts changed while it
// runs, texts that fit, and teardown.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/EMarquee.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"

namespace {

using wmtest::PumpUntil;
using Clock = std::chrono::steady_clock;

constexpr RECT kRect{100, 100, 300, 130};  // a 200 x 30 marquee
const char16_t* kLong = u"\uC7AC\uC0DD \uC911\uC778 \uD30C\uC77C - a title far too long for the window.mp3";
const char16_t* kLonger = u"Another title, longer still, so that the strip changes width when it is set.mp3";

uint16_t Px(const CEDC& s, int x, int y) {
    const BITMAP& bm = s.m_pEDC->m_bm;
    auto* row = static_cast<const uint8_t*>(s.GetBits()) + (bm.bmHeight - 1 - y) * bm.bmWidthBytes;
    return reinterpret_cast<const uint16_t*>(row)[x];
}

// The view shows the strip from `offset` on, and the background where the strip has ended.
::testing::AssertionResult ViewShowsStripAt(const CEMarquee& m, int offset) {
    for (int y = 0; y < m.m_edcView.Height(); ++y)
        for (int x = 0; x < m.m_edcView.Width(); ++x) {
            int sx = offset + x;
            uint16_t want = sx >= 0 && sx < m.m_edcStrip.Width() ? Px(m.m_edcStrip, sx, y) : Px(m.m_edcBack, x, y);
            if (Px(m.m_edcView, x, y) != want)
                return ::testing::AssertionFailure() << "offset " << offset << ": view differs at " << x << "," << y;
        }
    return ::testing::AssertionSuccess();
}

long Ms(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class Marquee : public wmtest::ServerSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(demo.CreateEx(0, nullptr, u"marquee-demo", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr,
                                  nullptr));
        ASSERT_TRUE(back.CreateEDC(nullptr, 800, 480, 16));
        // Vertical bands, so that a copy from the wrong place shows.
        for (int x = 0; x < 800; x += 10) {
            RECT band{x, 0, x + 10, 480};
            back.FillSolidRect(&band, RGB((x * 3) & 0xFF, 0x40, (x / 4) & 0xFF));
        }
    }
    void TearDown() override { demo.DestroyWindow(); }

    void Make(CEMarquee& m, int direction) {
        MARQUEEINFO info{RGB(255, 255, 255), DT_VCENTER | DT_SINGLELINE, direction};
        m.SetMarqueeInfo(&info);
        LOGFONT lf{};
        lf.lfHeight = -18;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = HANGUL_CHARSET;
        std::u16string face = hu::ui::kFaceName;
        face.copy(lf.lfFaceName, face.size());
        m.SetMarqueeFont(&lf);
        ASSERT_TRUE(m.Create(u"Marquee", WS_CHILD | WS_VISIBLE, &kRect, &demo, 13003, back.m_hDC));
    }

    uint16_t ScreenAt(int x, int y) {
        std::vector<uint16_t> px;
        if (!wce::wm::ReadScreen(false, &px) || px.size() < 800 * 480) return 0;
        return px[y * 800 + x];
    }

    CWnd demo;
    CEDC back;
};

TEST_F(Marquee, BackgroundIsTheParentsPixelsUnderTheWindow) {
    CEMarquee m;
    Make(m, 0);
    ASSERT_TRUE(m.m_edcBack.IsValid());
    EXPECT_EQ(m.m_rcWnd.left, 100);
    EXPECT_EQ(m.m_edcBack.Width(), 200);
    EXPECT_EQ(m.m_edcBack.Height(), 30);
    for (int x : {0, 9, 10, 150, 199}) EXPECT_EQ(Px(m.m_edcBack, x, 5), Px(back, 100 + x, 105)) << x;
    EXPECT_TRUE(ViewShowsStripAt(m, 1 << 20));  // the view starts as the background
    EXPECT_EQ(::GetThreadPriority(m.m_hThread), THREAD_PRIORITY_IDLE);
    EXPECT_FALSE(m.m_bScrolling);
    EXPECT_FALSE(m.SetBackground(nullptr, &kRect));
}

// Steps one whole pass and the start of the next by hand, with the worker never started.
TEST_F(Marquee, StepsThroughAPassAndStartsOver) {
    struct Case {
        int direction;
        long firstHoldMs;  // after the first step of a pass
        long wrapHoldMs;   // before the pass starts over
    } cases[] = {{0, 1000, 500}, {1, 500, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        CEMarquee m;
        Make(m, c.direction);
        m.SetMarqueeText(kLong, 0);  // mode 0 and never resumed: the worker stays paused
        ASSERT_TRUE(m.m_edcStrip.IsValid());
        const int W = m.Overflow();
        ASSERT_GT(W, 20);
        EXPECT_EQ(m.m_edcStrip.BitsPixel(), 16);
        EXPECT_EQ(m.m_edcStrip.Height(), 30);
        const int start = c.direction == 0 ? 0 : W, step = c.direction == 0 ? 2 : -2;
        EXPECT_EQ(m.m_nPos, start);

        auto t0 = Clock::now();
        m.ScrollStep();
        EXPECT_GE(Ms(t0), c.firstHoldMs);
        EXPECT_TRUE(ViewShowsStripAt(m, start));
        EXPECT_EQ(m.m_nPos, start + step);

        // Plain steps until the position runs 4 pixels past the end.
        int steps = 1;
        auto beyond = [&](int p) { return c.direction == 0 ? p - 4 > W : p + 4 < 0; };
        while (!beyond(m.m_nPos) && steps < 1000) {
            int drawn = m.m_nPos;
            m.ScrollStep();
            ASSERT_EQ(m.m_nPos, drawn + step);
            ASSERT_TRUE(ViewShowsStripAt(m, drawn));
            ++steps;
        }
        EXPECT_EQ(steps, (W + 4) / 2 + 1);
        // Held at the end, then back to the start and held again after its first step.
        t0 = Clock::now();
        m.ScrollStep();
        EXPECT_GE(Ms(t0), c.firstHoldMs + c.wrapHoldMs);
        EXPECT_TRUE(ViewShowsStripAt(m, start));
        EXPECT_EQ(m.m_nPos, start + step);
        m.DestroyWindow();
    }
}

// A window's own rhythm (1 pixel every 100 ms here) on an injected clock: every step costs 15 ms of
// drawing, which is taken off its 100 ms; the holds come after the first step of a pass and before
// the pass starts over, and the step after a hold waits no further.
namespace fakeclock {
DWORD now = 0;
std::vector<DWORD> sleeps;
DWORD Tick() { return now += 15; }
void Sleep(DWORD ms) {
    sleeps.push_back(ms);
    now += ms;
}
}  // namespace fakeclock

TEST_F(Marquee, OwnRhythmOnAnInjectedClock) {
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        CEMarquee m;
        m.m_nStepPx = 1;
        m.m_dwStepMs = 100;
        m.m_clock = {&fakeclock::Tick, &fakeclock::Sleep};
        Make(m, direction);
        m.SetMarqueeText(kLong, 0);  // the worker is never resumed: the test turns the steps
        const int W = m.Overflow();
        ASSERT_GT(W, 20);
        fakeclock::sleeps.clear();
        const int start = direction == 0 ? 0 : W, step = direction == 0 ? 1 : -1;
        // One pass to its end (W + 4 pixels and one more step), and the first step of the next.
        const int turns = W + 4 + 2 + 1;
        std::vector<int> drawnAt;
        for (int i = 0; i < turns; ++i) {
            drawnAt.push_back(m.m_nPos);
            m.RunStep();
        }
        std::vector<DWORD> want;
        const DWORD firstHold = direction == 0 ? 1000 : 500, wrapHold = direction == 0 ? 500 : 1000;
        want.push_back(firstHold);
        want.push_back(0);  // the hold is part of the step's time
        for (int i = 1; i < W + 5; ++i) want.push_back(85);
        want.push_back(wrapHold);
        want.push_back(firstHold);
        want.push_back(0);
        want.push_back(85);
        EXPECT_EQ(fakeclock::sleeps, want);
        EXPECT_EQ(drawnAt[1], start + step);
        EXPECT_EQ(drawnAt[W + 5], start + step * (W + 5));  // 5 past the end: the pass starts over
        EXPECT_EQ(m.m_nPos, start + 2 * step);
        m.DestroyWindow();
    }
}

TEST_F(Marquee, TextStartsTheWorkerWhichPausesAndResumes) {
    CEMarquee m;
    Make(m, 0);
    m.SetMarqueeText(kLong, 1);
    // Mode 1 starts the scrolling from a timer of the window's thread: nothing moves before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(m.m_nPos, 0);
    EXPECT_FALSE(m.m_bScrolling);
    ASSERT_TRUE(PumpUntil([&] { return m.m_nPos >= 6; }, 10000));
    EXPECT_TRUE(m.m_bScrolling);

    ASSERT_TRUE(m.PauseMarquee());
    EXPECT_FALSE(m.PauseMarquee());
    const int held = m.m_nPos;
    EXPECT_TRUE(ViewShowsStripAt(m, held - 2));
    // What the worker drew last reaches the screen.
    EXPECT_TRUE(wmtest::WaitUntil([&] {
        for (int x : {0, 37, 120, 199})
            for (int y : {3, 15, 27})
                if (ScreenAt(100 + x, 100 + y) != Px(m.m_edcView, x, y)) return false;
        return true;
    }));
    PumpUntil([] { return false; }, 600);
    EXPECT_EQ(m.m_nPos, held);

    ASSERT_TRUE(m.ResumeMarquee());
    EXPECT_FALSE(m.ResumeMarquee());
    EXPECT_TRUE(PumpUntil([&] { return m.m_nPos >= held + 4; }, 10000));
}

TEST_F(Marquee, NewTextWhileScrollingStartsOver) {
    CEMarquee m;
    Make(m, 0);
    m.SetMarqueeText(kLong, 1);
    ASSERT_TRUE(PumpUntil([&] { return m.m_nPos >= 6; }, 10000));
    const int oldWidth = m.m_edcStrip.Width();

    // Any mode but 1: from the start at once, still running.
    m.SetMarqueeText(kLonger, 0);
    EXPECT_EQ(m.m_nPos, 0);
    EXPECT_NE(m.m_edcStrip.Width(), oldWidth);
    EXPECT_TRUE(m.m_bScrolling);
    ASSERT_TRUE(PumpUntil([&] { return m.m_nPos >= 4; }, 10000));

    // Mode 1: from the start, and the first step waits for the timer.
    m.SetMarqueeText(kLong, 1);
    EXPECT_EQ(m.m_nPos, 0);
    EXPECT_FALSE(m.m_bScrolling);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(m.m_nPos, 0);
    EXPECT_TRUE(PumpUntil([&] { return m.m_nPos >= 2; }, 10000));
    EXPECT_EQ(m.m_edcStrip.Width(), oldWidth);
}

TEST_F(Marquee, TextThatFitsIsDrawnOnceInPlace) {
    CEMarquee m, fresh;
    Make(m, 0);
    Make(fresh, 0);
    m.m_rcText.SetRect(0, 0, 200, 30);
    fresh.m_rcText.SetRect(0, 0, 200, 30);

    m.SetMarqueeText(u"WWWWWW", 1);
    EXPECT_FALSE(m.m_edcStrip.IsValid());
    bool drawn = false;
    for (int x = 0; x < 200 && !drawn; ++x) drawn = Px(m.m_edcView, x, 15) != Px(m.m_edcBack, x, 15);
    EXPECT_TRUE(drawn);

    // A second short text replaces the first rather than being drawn over it.
    m.SetMarqueeText(u"ii", 1);
    fresh.SetMarqueeText(u"ii", 1);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(Px(m.m_edcView, x, y), Px(fresh.m_edcView, x, y)) << x << "," << y;
        }
    }
    PumpUntil([] { return false; }, 800);
    EXPECT_FALSE(m.m_bScrolling);
    EXPECT_EQ(ScreenAt(100 + 199, 100 + 15), Px(m.m_edcView, 199, 15));

    // A long text after a short one scrolls again, and a short one after it stops the strip.
    m.SetMarqueeText(kLong, 1);
    ASSERT_TRUE(PumpUntil([&] { return m.m_nPos >= 4; }, 10000));
    m.SetMarqueeText(u"ii", 0);
    EXPECT_FALSE(m.m_edcStrip.IsValid());
    EXPECT_FALSE(m.m_bScrolling);
}

TEST_F(Marquee, SettersIgnoreBadArguments) {
    CEMarquee m;
    Make(m, 0);
    m.SetMarqueeText(kLong, 0);
    MARQUEEINFO before = m.m_info;
    m.SetMarqueeInfo(nullptr);
    EXPECT_EQ(m.m_info.crText, before.crText);
    m.SetMarqueeText(nullptr, 0);
    m.SetMarqueeText(u"", 0);
    EXPECT_EQ(std::u16string(m.m_szText), kLong);

    std::u16string huge(3000, u'x');
    m.SetMarqueeText(huge.c_str(), 0);
    EXPECT_EQ(std::u16string(m.m_szText).size(), 1023u);
}

// Destroying the window ends the worker whatever it was doing.
TEST_F(Marquee, DestroyEndsTheWorker) {
    enum State { NeverStarted, Paused, Running, Holding };
    for (State s : {NeverStarted, Paused, Running, Holding}) {
        SCOPED_TRACE(static_cast<int>(s));
        auto m = std::make_unique<CEMarquee>();
        Make(*m, 0);
        if (s != NeverStarted) {
            m->SetMarqueeText(kLong, 1);
            int target = s == Holding ? 2 : 6;  // position 2: the hold after the first step
            ASSERT_TRUE(PumpUntil([&] { return m->m_nPos >= target; }, 10000));
        }
        if (s == Paused) {
            ASSERT_TRUE(m->PauseMarquee());
        }
        HWND hwnd = m->m_hWnd;
        if (s == Running) {
            m.reset();  // the destructor destroys the window
        } else {
            ASSERT_TRUE(m->DestroyWindow());
            EXPECT_EQ(m->m_hThread, nullptr);
            EXPECT_FALSE(m->m_edcView.IsValid());
            EXPECT_FALSE(m->m_edcStrip.IsValid());
        }
        EXPECT_FALSE(::IsWindow(hwnd));
    }
}

}  // namespace
