// The launcher's full-screen question dialog: its place, icon, title, message and answer buttons,
// the keys that move the focus mark and answer, and the mark kept across another window in front.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "common/ipc/names.h"
#include "launcher/LPopUpDlg.h"
#include "launcher/tests/screens_support.h"

namespace {

const WCHAR kTitle0[] = u"단말기 안정화 안내";
const WCHAR kMessage0[] =
    u"단말기의 안정적인 동작을 위해서 시스템 메모리 최적화 작업을 진행해야 합니다.\r\n 최적화 진행시 경로탐색 결과나 "
    u"주행정보 등의 일부 (휘발성) 데이터가 삭제될 수 있으나\r\n 안정적 이용을 위해 최적화 진행을 권장 합니다.";

LPOPUPINFO StartupRecord(int type) {
    LPOPUPINFO info{};
    info.nWidth = 800;
    info.nHeight = 480;
    info.nLayoutMode = 1;
    info.nType = type;
    info.nAnswerMode = 2;
    info.nTitleWidth = 350;
    info.nLabel1 = 0;
    info.nLabel2 = 3;
    return info;
}

class LauncherPopUp : public screens::Suite {
protected:
    void SetUp() override { ASSERT_TRUE(frame.Open()); }

    // Runs the dialog while a helper acts once it shows.
    INT_PTR Run(CLPopUpDlg& dlg, std::function<void(HWND)> act) {
        std::thread helper([&] {
            HWND w = nullptr;
            wmtest::WaitUntil([&] { return (w = ::FindWindowW(nullptr, hu::ipc::kWndLauncherPopup)) && ::IsWindowVisible(w); });
            if (!w) return;
            // Drawn and composed: the frame's corner is on the screen (a loaded machine may take a while).
            RECT wr{};
            ::GetWindowRect(w, &wr);
            wmtest::WaitUntil([&] { return screens::At(screens::Screen(), wr.left + 2, wr.top + 2) != 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (act) act(w);
        });
        const INT_PTR r = dlg.DoModal();
        helper.join();
        screens::Pump([] { return ::FindWindowW(nullptr, hu::ipc::kWndLauncherPopup) == nullptr; }, 1000);
        return r;
    }
    static void Key(UINT vk) {
        screens::Key(vk);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    screens::TestFrame frame;
};

TEST_F(LauncherPopUp, StabilisationQuestionLayoutAndDrawing) {
    CLPopUpDlg dlg(&frame);
    const LPOPUPINFO info = StartupRecord(1);
    dlg.SetPopUpInfo(kTitle0, kMessage0, &info);
    RECT rc{};
    std::vector<std::uint16_t> px;
    bool okMarked = false;
    const INT_PTR r = Run(dlg, [&](HWND w) {
        ::GetWindowRect(w, &rc);
        okMarked = dlg.m_btn[0].IsFocus() != FALSE;
        // The buttons are windows of their own, drawn after the dialog: read until both labels are.
        wmtest::WaitUntil([&] {
            px = screens::Screen();
            return screens::CountNotIn(px, RECT{150, 400, 275, 450}, screens::At(px, 40, 423)) > 20 &&
                   screens::CountNotIn(px, RECT{525, 400, 650, 450}, screens::At(px, 415, 423)) > 20;
        });
        screens::SaveScreenshot("launcher_popup_question");
        screens::Tap(200, 420);  // 확인, on the left
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_TRUE(okMarked);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 800);
    EXPECT_EQ(rc.bottom, 480);
    EXPECT_EQ(dlg.m_info.rcBtn1.left, 25);
    EXPECT_EQ(dlg.m_info.rcBtn1.top, 392);
    EXPECT_EQ(dlg.m_info.rcBtn1.right, 400);
    EXPECT_EQ(dlg.m_info.rcBtn1.bottom, 455);
    EXPECT_EQ(dlg.m_info.rcBtn2.left, 400);
    EXPECT_EQ(dlg.m_info.rcBtn2.right, 775);
    // The icon and title block: centred, at least the caller's 350 wide besides the icon.
    const RECT t = dlg.m_rcTitle;
    EXPECT_NEAR((t.left + t.right) / 2, 400, 1);
    EXPECT_GE(t.right - t.left, 350 + 101);
    EXPECT_EQ(t.top, 104);
    EXPECT_EQ(t.bottom, 204);

    // The orange frame, the dark inside, the icon, the title beside it, the message below.
    const std::uint16_t inside = screens::Rgb565(41, 48, 57);
    ASSERT_EQ(px.size(), 800u * 480u);
    EXPECT_EQ(screens::At(px, 2, 2), screens::Rgb565(255, 65, 0));
    EXPECT_EQ(screens::At(px, 10, 10), inside);
    EXPECT_GT(screens::CountNotIn(px, RECT{t.left, 104, t.left + 100, 204}, inside), 200);
    EXPECT_GT(screens::CountNotIn(px, RECT{t.left + 101, 129, t.right, 204}, inside), 200);
    EXPECT_GT(screens::CountNotIn(px, RECT{5, 217, 795, 329}, inside), 500);
    EXPECT_EQ(screens::CountNotIn(px, RECT{10, 10, 790, 100}, inside), 0);
    // Both answers' labels are drawn in their buttons.
    EXPECT_GT(screens::CountNotIn(px, RECT{150, 400, 275, 450}, screens::At(px, 40, 423)), 20);
    EXPECT_GT(screens::CountNotIn(px, RECT{525, 400, 650, 450}, screens::At(px, 415, 423)), 20);
}

TEST_F(LauncherPopUp, KeysMoveTheMarkAndAnswer) {
    struct Case {
        const char* name;
        std::function<void()> act;
        INT_PTR result;
    } cases[] = {
        {"Enter answers with the first button", [] { Key(VK_RETURN); }, IDOK},
        {"Right to 취소, Enter", [] { Key(VK_RIGHT); Key(VK_RETURN); }, IDCANCEL},
        {"216 then 215 back to 확인", [] { Key(VK_LAUN_RIGHT2); Key(VK_LAUN_LEFT2); Key(VK_RETURN); }, IDOK},
        {"Up and Down change nothing", [] { Key(VK_DOWN); Key(VK_UP); Key(VK_RETURN); }, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLPopUpDlg dlg(&frame);
        const LPOPUPINFO info = StartupRecord(1);
        dlg.SetPopUpInfo(kTitle0, kMessage0, &info);
        EXPECT_EQ(Run(dlg, [&](HWND) { c.act(); }), c.result);
    }
}

TEST_F(LauncherPopUp, MarkComesBackAfterAnotherWindowWasInFront) {
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    CLPopUpDlg dlg(&frame);
    const LPOPUPINFO info = StartupRecord(1);
    dlg.SetPopUpInfo(kTitle0, kMessage0, &info);
    std::atomic<bool> cancelMarked{false};
    const INT_PTR r = Run(dlg, [&](HWND w) {
        // Each step waits for the one before: the key taken before the other window comes in front,
        // which is in front before the pop-up is brought back.
        Key(VK_RIGHT);
        wmtest::WaitUntil([&] { return dlg.m_btn[1].IsFocus() != FALSE; });
        ::SetForegroundWindow(other.m_hWnd);
        wmtest::WaitUntil([&] { return ::GetForegroundWindow() == other.m_hWnd; });
        ::SetForegroundWindow(w);
        wmtest::WaitUntil([&] { return ::GetForegroundWindow() == w && dlg.m_btn[1].IsFocus() != FALSE; });
        cancelMarked = dlg.m_btn[1].IsFocus() != FALSE;
        Key(VK_RETURN);
    });
    EXPECT_TRUE(cancelMarked.load());
    EXPECT_EQ(r, IDCANCEL);
    other.DestroyWindow();
}

// The automatic-recovery notice as the launcher shows it: the title on one line beside its icon
// (wrapped, its second word fell under the icon's row), the message clear of both borders, and the
// answer button on its face.
TEST_F(LauncherPopUp, RecoveryNoticeLayout) {
    CLPopUpDlg dlg(&frame);
    const LPOPUPINFO info = StartupRecord(0);
    dlg.SetPopUpInfo(u"단말기 자동복구 안내",
                     u"단말기의 비 정상적인 종료로 인한 오류가 발생한 영역의 시스템을 자동복구 하였습니다.\r\n "
                     u"경로탐색 결과나 주행정보 등의 일부(휘발성) 데이터가 삭제되었을 수 있습니다.",
                     &info);
    std::vector<std::uint16_t> px;
    const INT_PTR r = Run(dlg, [&](HWND) {
        // The answer button is a window of its own, drawn after the dialog: read until it is.
        const RECT b = dlg.m_info.rcBtn1;
        const std::uint16_t inside = screens::Rgb565(41, 48, 57);
        wmtest::WaitUntil([&] {
            px = screens::Screen();
            return screens::At(px, b.left + 10, (b.top + b.bottom) / 2) != inside &&
                   screens::At(px, b.right - 10, (b.top + b.bottom) / 2) != inside;
        });
        screens::SaveScreenshot("launcher_popup_recovery");
        screens::Key(VK_RETURN);
    });
    EXPECT_EQ(r, IDOK);
    ASSERT_EQ(px.size(), 800u * 480u);
    const std::uint16_t inside = screens::Rgb565(41, 48, 57);
    const RECT t = dlg.m_rcTitle;
    // One line: drawn from row 129 down, nothing of it above (two lines start at row 109).
    EXPECT_EQ(screens::CountNotIn(px, RECT{t.left + 101, 104, t.right, 127}, inside), 0);
    EXPECT_GT(screens::CountNotIn(px, RECT{t.left + 101, 129, t.right, 204}, inside), 200);
    // The message: drawn, and nothing of it within 30 pixels of either side.
    EXPECT_GT(screens::CountNotIn(px, RECT{30, 217, 770, 329}, inside), 500);
    EXPECT_EQ(screens::CountNotIn(px, RECT{4, 217, 34, 329}, inside), 0);
    EXPECT_EQ(screens::CountNotIn(px, RECT{766, 217, 796, 329}, inside), 0);
    // The answer button stands on its face: the face's colour fills its ends, unlike the inside.
    const RECT b = dlg.m_info.rcBtn1;
    EXPECT_NE(screens::At(px, b.left + 10, (b.top + b.bottom) / 2), inside);
    EXPECT_NE(screens::At(px, b.right - 10, (b.top + b.bottom) / 2), inside);
}

TEST_F(LauncherPopUp, RecoveryNoticeHasOneWideButton) {
    CLPopUpDlg dlg(&frame);
    const LPOPUPINFO info = StartupRecord(0);
    dlg.SetPopUpInfo(u"단말기 자동복구 안내", nullptr, &info);  // no message: left empty
    EXPECT_EQ(std::u16string(dlg.m_szMessage), u"");
    const INT_PTR r = Run(dlg, [&](HWND) {
        screens::SaveScreenshot("launcher_popup_notice");
        screens::Tap(700, 420);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(dlg.m_info.rcBtn1.left, 25);
    EXPECT_EQ(dlg.m_info.rcBtn1.right, 775);
    EXPECT_EQ(dlg.m_info.rcBtn1.top, 392);
    EXPECT_EQ(dlg.m_info.rcBtn1.bottom, 455);
    EXPECT_EQ(dlg.m_btn[1].m_hWnd, nullptr);
}

}  // namespace
