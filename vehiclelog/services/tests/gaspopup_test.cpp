// The refuelling question program run as the device runs it: its window at its place with the
// question and its two buttons, the keys of its table, the answers by touch, a second copy, and
// what reaches the window "OdolinePlus_Deamon" (played here by a recording window).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "common/ipc/messages.h"
#include "common/ui/EDC.h"
#include "common/ui/UiConfig.h"
#include "platform/core/process.h"
#include "platform/windowing/system.h"
#include "vehiclelog/services/service_names.h"
#include "vehiclelog/services/tests/services_support.h"

namespace {

using namespace svctest;

const std::u16string kProgram = vlogsvc::kGasPopupProgram;
constexpr int kLeft = 112, kTop = 64;
const POINT kCancel{kLeft + 25 + 131, kTop + 264 + 31}, kOk{kLeft + 288 + 131, kTop + 264 + 31};

struct Accepted {
    WPARAM wp;
    LPARAM lp;
    std::u16string sender;
    DWORD pid;
};
std::mutex gMu;
std::vector<Accepted> gAccepted;

class GasPopup : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        ServerSuite::SetUpTestSuite();
        std::string out;
        ASSERT_EQ(Ctl({"init"}, &out), 0) << out;  // the program and the skin's pop-up buttons
        Install(HU_GASPOPUP_EXE, kProgram);
        wmtest::RegisterRecorder(u"DeamonStandIn");
        wmtest::OnMessage(WM_ODOLINE_GAS_ACCEPTED, [](HWND, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
            std::lock_guard lk(gMu);
            gAccepted.push_back({wp, lp, wce::GetMessageSenderImagePath(), wce::GetMessageSenderProcessId()});
            return 1;
        });
        deamon = wmtest::MakeWindow(u"DeamonStandIn", vlogsvc::kDeamonName, WS_POPUP, RECT{0, 0, 1, 1});
    }

    void SetUp() override {
        std::lock_guard lk(gMu);
        gAccepted.clear();
    }

    // Acceptances posted by process `pid` (a question of an earlier case may still have one on its
    // way when the next case begins).
    static std::size_t AcceptedCount(DWORD pid) {
        std::lock_guard lk(gMu);
        std::size_t n = 0;
        for (const auto& a : gAccepted) n += a.pid == pid;
        return n;
    }

    // Starts the question and waits until it is on the screen with the keyboard on its OK button.
    struct Question {
        PROCESS_INFORMATION pi{};
        HWND wnd = nullptr;
        bool Start() {
            STARTUPINFOW si{};
            si.cb = sizeof si;
            if (!CreateProcessW(kProgram.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
                return false;
            if (!wmtest::PumpUntil([&] { return (wnd = FindWindowW(nullptr, vlogsvc::kGasPopupName)) != nullptr; },
                                   20000))
                return false;
            return wmtest::PumpUntil([&] { return GetForegroundWindow() == wnd && Near(Pixel(kLeft + 1, kTop + 1), Rgb(0x41FF)) &&
                                                  QuestionFocusOn(1); },
                                     20000);
        }
        bool Ended() { return wmtest::PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, 20000); }
        ~Question() {
            if (pi.hProcess) CloseHandle(pi.hProcess);
            if (pi.hThread) CloseHandle(pi.hThread);
        }
    };

    static void Key(UINT vk) {
        wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, vk);
        wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, vk);
    }
    static void Tap(POINT p) {
        wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, p.x, p.y, 0);
        wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, p.x, p.y, 0);
    }

    static HWND deamon;
};
HWND GasPopup::deamon = nullptr;

// The question drawn apart as the program draws it: its 565 pixels over its first lines.
int QuestionDiffers() {
    CEDC edc;
    HDC screen = GetDC(nullptr);
    edc.CreateEDC(screen, 576, 352);
    ReleaseDC(nullptr, screen);
    edc.FillSolidRect(0x393029);
    HFONT font = hu::ui::MakeFont(22 * hu::ui::ScreenDpiY() / 72, FW_NORMAL);
    HGDIOBJ old = SelectObject(edc.m_hDC, font);
    SetBkMode(edc.m_hDC, TRANSPARENT);
    SetTextColor(edc.m_hDC, 0xFFFFFF);
    RECT rc{20, 63, 556, 386};
    DrawTextW(edc.m_hDC, u"주유 정보를 입력 하시겠습니까?", -1, &rc, 8273);
    SelectObject(edc.m_hDC, old);
    DeleteObject(font);
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px)) return -1;
    int n = 0;
    for (int y = 63; y < 110; ++y)
        for (int x = 20; x < 556; ++x) {
            COLORREF c = GetPixel(edc.m_hDC, x, y);
            auto ref = static_cast<std::uint16_t>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
            if (px[static_cast<std::size_t>(y + kTop) * 800 + static_cast<std::size_t>(x + kLeft)] != ref) ++n;
        }
    return n;
}

TEST_F(GasPopup, QuestionInTheMiddleWithCancelLeftAndOkFocusedRight) {
    Question q;
    ASSERT_TRUE(q.Start());
    RECT rc{};
    GetWindowRect(q.wnd, &rc);
    EXPECT_EQ(rc.left, 112);
    EXPECT_EQ(rc.top, 64);
    EXPECT_EQ(rc.right - rc.left, 576);
    EXPECT_EQ(rc.bottom - rc.top, 352);
    EXPECT_TRUE(Near(Pixel(kLeft + 2, kTop + 300), Rgb(0x41FF)));
    EXPECT_TRUE(Near(Pixel(kLeft + 300, kTop + 349), Rgb(0x41FF)));
    EXPECT_TRUE(Near(Pixel(kLeft + 10, kTop + 20), Rgb(0x393029)));
    EXPECT_EQ(QuestionDiffers(), 0);
    // Buttons 263 x 63 whose bottom lies 25 pixels above the window's: the panel just below them.
    EXPECT_TRUE(Near(Pixel(kLeft + 150, kTop + 330), Rgb(0x393029)));
    EXPECT_GT(CountNear(RECT{kLeft + 25, kTop + 264, kLeft + 288, kTop + 327}, 0xFFFFFF, 40), 20);
    EXPECT_GT(CountNear(RECT{kLeft + 288, kTop + 264, kLeft + 551, kTop + 327}, 0xFFFFFF, 40), 20);
    // Both answers stand on their faces, and the focused one's mark keeps to its edge (a mark
    // smeared inward covered the face).
    constexpr unsigned kFace = 0x3C4450;
    EXPECT_TRUE(Near(Pixel(kLeft + 25 + 10, kTop + 295), kFace)) << std::hex << Pixel(kLeft + 35, kTop + 295);
    EXPECT_TRUE(Near(Pixel(kLeft + 288 + 10, kTop + 295), kFace)) << std::hex << Pixel(kLeft + 298, kTop + 295);
    EXPECT_TRUE(Near(Pixel(kLeft + 288 + 4, kTop + 295), kFace)) << std::hex << Pixel(kLeft + 292, kTop + 295);
    Shot("question");
    Key(VK_RETURN);
    ASSERT_TRUE(q.Ended());
}

TEST_F(GasPopup, KeysOfTheTableThenEnter) {
    struct Case {
        std::vector<UINT> keys;
        bool accepted;
    } cases[] = {
        {{}, true},
        {{VK_LEFT}, false},
        {{VK_RIGHT}, false},
        {{VK_LEFT, VK_RIGHT}, true},
        {{215}, false},
        {{216, 216}, true},
        {{VK_UP}, true},
        {{VK_LEFT, VK_DOWN}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        Question q;
        ASSERT_TRUE(q.Start());
        // Each key is let take effect (the mark moves, or stays) before the next goes in.
        int focus = 1;
        for (UINT k : c.keys) {
            Key(k);
            if (k != VK_UP && k != VK_DOWN) focus = 1 - focus;
            ASSERT_TRUE(wmtest::PumpUntil([&] { return QuestionFocusOn(focus); }, 20000)) << k;
        }
        Key(VK_RETURN);
        ASSERT_TRUE(q.Ended()) << c.keys.size();
        const DWORD pid = q.pi.dwProcessId;
        if (c.accepted) {
            EXPECT_TRUE(wmtest::PumpUntil([&] { return AcceptedCount(pid) >= 1; }, 10000));
        }
        wmtest::Pump(50);
        EXPECT_EQ(AcceptedCount(pid), c.accepted ? 1u : 0u) << c.keys.size() << " keys";
    }
}

TEST_F(GasPopup, OkPostsOneAcceptanceCancelNone) {
    {
        Question q;
        ASSERT_TRUE(q.Start());
        Tap(kCancel);
        ASSERT_TRUE(q.Ended());
        wmtest::Pump(50);
        EXPECT_EQ(AcceptedCount(q.pi.dwProcessId), 0u);
    }
    {
        Question q;
        ASSERT_TRUE(q.Start());
        Tap(kOk);
        ASSERT_TRUE(q.Ended());
        const DWORD pid = q.pi.dwProcessId;
        ASSERT_TRUE(wmtest::PumpUntil([&] { return AcceptedCount(pid) >= 1; }, 10000));
        wmtest::Pump(50);
        ASSERT_EQ(AcceptedCount(pid), 1u);
        std::lock_guard lk(gMu);
        for (const auto& a : gAccepted) {
            if (a.pid != pid) continue;
            EXPECT_EQ(a.wp, 1u);
            EXPECT_EQ(a.lp, 0);
            EXPECT_EQ(a.sender, kProgram);
        }
    }
}

TEST_F(GasPopup, SecondCopyEndsAndTheFirstStays) {
    Question q;
    ASSERT_TRUE(q.Start());
    Question second;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ASSERT_TRUE(CreateProcessW(kProgram.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &second.pi));
    ASSERT_TRUE(second.Ended());
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    int questions = 0;
    for (const auto& w : all)
        if (w.depth == 0 && w.title == vlogsvc::kGasPopupName) ++questions;
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(GetForegroundWindow(), q.wnd);
    Key(VK_RETURN);
    ASSERT_TRUE(q.Ended());
    EXPECT_TRUE(wmtest::PumpUntil([&] { return AcceptedCount(q.pi.dwProcessId) == 1; }, 10000));
}

}  // namespace
