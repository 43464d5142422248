// The update program's rules without a screen: progress pacing (a fake clock), the bar's percentages,
// the buttons' frames, memory DC formats, the restarted copy's command line and the checksum text.
#include <gtest/gtest.h>

#include <vector>

#include "update/app/DlgUpdate.h"
#include "update/app/EBitmapButton.h"
#include "update/app/MemoryDC.h"
#include "update/app/UpdateApp.h"
#include "update/app/UpdateProgress.h"
#include "update/app/UpdateWnd.h"

namespace hu::update {
namespace {

// One pass on a given state: what was drawn (the value at each drawing) and the pauses.
struct Pass {
    std::vector<int> drawn;
    std::vector<int> sleeps;
};

// Runs PacingPass once with recording callbacks in place of the screen and the clock, so no test
// waits. The value is read at the moment of drawing, which is why a pass that draws twice leaves
// two different entries.
Pass RunPass(ProgressState& s, PacerLocals& l) {
    Pass p;
    PacingPass(s, l, [&] { p.drawn.push_back(s.m_nProgress); }, [&](int ms) { p.sleeps.push_back(ms); });
    return p;
}

TEST(UpdatePacing, RulesTable) {
    struct Case {
        const char* name;
        // The rows fill this struct by position: progress, last and max, then the phase figures,
        // and at the end the drawings, the pauses and the final value. A field added in the middle
        // shifts every row.
        int progress, last, max = 1000;
        int appDone = 0, appStart = 0, osStart = 0, micomStart = 0, micomSize = 0, osPct = 0, micomPct = 0,
            touch = 0;
        std::vector<int> drawn, sleeps;
        int after;
    };
    // With the OS phase starting at 651 of 1000, 5 percent gives 651 + 349 * 5 / 100 = 668 in
    // whole numbers, and 50 percent gives 825. From 660 the second is a large jump, so it is drawn
    // first at 660 + 165 / 2 = 742 and then at 825, with two pauses of 35 instead of one of 70.
    const Case cases[] = {
        {"touch firmware holds the bar", 700, 700, 1000, 1, 0, 0, 0, 0, 0, 0, 1, {}, {280}, 700},
        {"creep stops at 650 until the files are written", 650, 650, 1000, 0, 0, 0, 0, 0, 0, 0, 0, {}, {140}, 650},
        {"creep from the start", 10, 10, 1000, 0, 0, 0, 0, 0, 0, 0, 0, {11}, {70}, 11},
        {"creep after the files", 700, 700, 1000, 1, 300, 0, 0, 0, 0, 0, 0, {701}, {70}, 701},
        {"at the end the bar waits", 1000, 1000, 1000, 1, 0, 0, 0, 0, 0, 0, 0, {}, {280}, 1000},
        {"OS phase below the drawn value creeps", 660, 660, 1000, 1, 300, 651, 0, 0, 1, 0, 0, {661}, {280}, 661},
        {"OS phase follows the percentage", 660, 660, 1000, 1, 300, 651, 0, 0, 5, 0, 0, {668}, {70}, 668},
        {"OS phase smooths a jump in two", 660, 660, 1000, 1, 300, 651, 0, 0, 50, 0, 0, {742, 825}, {35, 35}, 825},
        {"OS phase at the drawn value draws slowly", 660, 651, 1000, 1, 300, 651, 0, 0, 0, 0, 0, {660}, {280}, 660},
        // The first half overshoots; the bar, which never moves back, keeps it until the value passes.
        {"micro-controller phase", 651, 651, 1997 + 1000, 1, 300, 0, 651, 1997, 0, 50, 0, {2148, 1649},
         {35, 35}, 1649},
    };
    for (const Case& c : cases) {
        // Each row gets its own counter, state and locals, so no row depends on the one before.
        // The state works on this counter, which is how the last check sees what the pass stored.
        std::atomic<int> progress{c.progress};
        ProgressState s(progress);
        s.m_nProgressMax = c.max;
        s.m_bAppUpdateSuccess = c.appDone;
        s.m_nOSUpdateCompleteProgress = c.appStart;
        s.m_nOSUpdateStartProgress = c.osStart;
        s.m_nMICOMUpdateStartProgress = c.micomStart;
        s.m_nMicomProgressSize = c.micomSize;
        s.m_dwOSProgress = c.osPct;
        s.m_dwMICOMProgress = c.micomPct;
        s.m_bTouchUpdate = c.touch;
        PacerLocals l;
        // The value drawn last is set apart from the current progress, because the row "OS phase
        // at the drawn value" needs 651 drawn while the progress is 660.
        l.last = c.last;
        Pass p = RunPass(s, l);
        EXPECT_EQ(p.drawn, c.drawn) << c.name;
        EXPECT_EQ(p.sleeps, c.sleeps) << c.name;
        EXPECT_EQ(progress.load(), c.after) << c.name;
    }
}

TEST(UpdatePacing, MicomReserveAndAWholeRunReachesTheEnd) {
    EXPECT_EQ(MicomProgressSize(30000), 1997);
    EXPECT_EQ(MicomProgressSize(10000), 666);
    EXPECT_EQ(MicomProgressSize(999), 0);
    // Without figures the creep reaches 650, waits, and after the files runs on to the end.
    std::atomic<int> progress{0};
    ProgressState s(progress);
    PacerLocals l;
    // The creep moves by one a pass, so 650 passes reach the waiting point and the other 50 show
    // that it stays there.
    for (int i = 0; i < 700; ++i) RunPass(s, l);
    EXPECT_EQ(progress.load(), 650);
    s.m_nOSUpdateCompleteProgress = 300;
    s.m_bAppUpdateSuccess = 1;
    // Placed one past the waiting point. From here 349 steps are left, so 400 passes are enough to
    // reach 1000 and to show that the bar does not run beyond it.
    progress = 651;
    for (int i = 0; i < 400; ++i) RunPass(s, l);
    EXPECT_EQ(progress.load(), 1000);
}

TEST(UpdateProgressBar, PercentTexts) {
    // Both functions take the progress and its maximum. 1000 of 1400 is 71.4 and shows as 71. The
    // bar's full width is 618, so half the progress gives 309.
    EXPECT_EQ(CEUpdateContinueWnd::PercentText(1000, 1000), 100);
    EXPECT_EQ(CEUpdateContinueWnd::PercentText(1000, 1400), 71);
    EXPECT_EQ(CEUpdateContinueWnd::PercentText(651, 1000), 65);
    EXPECT_EQ(CEUpdateContinueWnd::PercentText(0, 1000), 0);
    EXPECT_EQ(CEUpdateContinueWnd::BarWidth(1000, 1000), 618);
    EXPECT_EQ(CEUpdateContinueWnd::BarWidth(500, 1000), 309);
}

TEST(UpdateBitmapButton, FramesTable) {
    struct Case {
        UINT itemState;
        int frames, want;
    };
    // The frames of a strip are 0 normal, 1 pressed, 2 disabled and 3 focus. A state whose frame
    // the strip lacks falls back to 0, and disabled wins over focus.
    const Case items[] = {
        {0, 4, 0},
        {ODS_SELECTED, 4, 1},
        {ODS_SELECTED, 1, 0},
        {ODS_FOCUS, 4, 3},
        {ODS_FOCUS, 3, 0},                 // a 3-frame strip has no focus frame
        {ODS_FOCUS | ODS_SELECTED, 3, 1},  // ... and keeps the pressed one
        {ODS_DISABLED, 3, 2},
        {ODS_DISABLED, 2, 0},  // 2 frames: a disabled button looks normal
        {ODS_DISABLED | ODS_FOCUS, 4, 2},
    };
    for (const Case& c : items)
        EXPECT_EQ(CEBitmapButton::FrameOfItemState(c.itemState, c.frames), c.want) << c.itemState << "/" << c.frames;
    // The same frames chosen from a button's BST_ bits. True as the first argument gives the
    // pressed frame without any bit set, and true as the third gives the disabled one.
    EXPECT_EQ(CEBitmapButton::FrameOfPaint(true, 0, false, 4), 1);
    EXPECT_EQ(CEBitmapButton::FrameOfPaint(true, 0, false, 1), 0);
    EXPECT_EQ(CEBitmapButton::FrameOfPaint(false, BST_PUSHED, false, 3), 1);
    EXPECT_EQ(CEBitmapButton::FrameOfPaint(false, BST_FOCUS, false, 4), 3);
    EXPECT_EQ(CEBitmapButton::FrameOfPaint(false, BST_FOCUS, false, 3), 0);
    EXPECT_EQ(CEBitmapButton::FrameOfPaint(false, 0, true, 3), 2);
    EXPECT_EQ(CEBitmapButton::FrameOfPaint(false, 0, true, 2), 0);
}

TEST(UpdateMemoryDC, FormatsAndFontHeight) {
    // A null argument gives a memory DC that matches the screen, so the test needs no window.
    HDC screen = CreateCompatibleDC(nullptr);
    ASSERT_NE(screen, nullptr);
    struct Case {
        int format, bits;
    };
    for (Case c : {Case{MDC_FORMAT_RGB565, 16}, Case{MDC_FORMAT_RGB888, 24}, Case{MDC_FORMAT_ARGB8888, 32}}) {
        CMemoryDC dc;
        ASSERT_TRUE(dc.Create(screen, 20, 10, c.format)) << c.format;
        // The depth is asked of the bitmap itself, so the check covers what was really created.
        BITMAP bm{};
        GetObjectW(dc.m_hBitmap, sizeof bm, &bm);
        EXPECT_EQ(bm.bmBitsPixel, c.bits);
        EXPECT_EQ(dc.Width(), 20);
        EXPECT_NE(dc.m_pBits, nullptr);
        // Full red can be stored exactly in all three formats, so the pixel reads back unchanged
        // even with 16 bits.
        dc.FillSolid(RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(dc.m_hDC, 3, 3), RGB(255, 0, 0));
    }
    CMemoryDC bad;
    // An unknown format has to leave both handles null.
    EXPECT_FALSE(bad.Create(screen, 20, 10, 0x12345));
    EXPECT_EQ(bad.m_hDC, nullptr);
    EXPECT_EQ(bad.m_hBitmap, nullptr);
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16. The minus sign asks GDI for a character
    // height instead of a cell height.
    EXPECT_EQ(CMemoryDC::FontHeight(12, 96), -16);
    DeleteDC(screen);
}

TEST(UpdateStart, RestartCommandLines) {
    EXPECT_EQ(CUpdateApp::RestartCommandLine(0, FALSE), u"0");
    EXPECT_EQ(CUpdateApp::RestartCommandLine(12345, TRUE), u"12345,Recovery");
    struct Case {
        const char16_t* word;
        int pages;
        BOOL recovery;
    };
    // The mode counts only as the exact word "Recovery" after a number and a comma. Another case,
    // a missing number or the word alone leaves it FALSE.
    const Case cases[] = {
        {u"12345,Recovery", 12345, TRUE}, {u"0", 0, FALSE},       {u"77,recovery", 77, FALSE},
        {u",Recovery", 0, FALSE},         {u"Recovery", 0, FALSE}, {u"", 0, FALSE},
    };
    for (const Case& c : cases) {
        // Set to the expected defaults before the call, so a row also passes when the parser
        // leaves its outputs untouched.
        int pages = 0;
        BOOL recovery = FALSE;
        CUpdateApp::ParseRestartWord(c.word, &pages, &recovery);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(recovery, c.recovery);
    }
    // The two 16-bit halves are joined with the first one on top.
    EXPECT_EQ(CDlgUpdate::CrcText(0x1234, 0xBEEF), u"0x1234BEEF");
}

}  // namespace
}  // namespace hu::update
