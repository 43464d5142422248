// The pop-up's build options: without them a pop-up is what every program has (576 x 352, fixed
// text tops, skins kept); with them the record's size, vertically centred text, the focus mark
// given back on reactivation and the skins freed with the drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace {

constexpr char16_t kTitle[] = u"opt-popup";

void InstallCommonSkin() {
    std::vector<skin::Entry> list;
    std::string err;
    ASSERT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
    for (const auto& e : list) {
        if (skin::Fold(e.path).rfind("\\residentflash\\common\\popup_", 0) != 0) continue;
        std::string host = skin::HostPath(wce::DeviceRoot(), e.path);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        ASSERT_TRUE(skin::WritePng(skin::Draw(e), host));
    }
}

struct Outcome {
    INT_PTR result = 0;
    RECT window{};
    RECT text{};
    bool skinsAfter = false;
    bool topMost = false;
};

// Runs a pop-up with a helper thread that acts once it shows; what came of it.
Outcome RunPopUp(CWnd* owner, POPUPINFO info, const WCHAR* text, std::function<void(HWND, CPopUpDlg&)> act) {
    Outcome out;
    CPopUpDlg dlg(owner);
    dlg.SetPopUpInfo(text, &info);
    std::thread helper([&] {
        HWND w = wmtest::WaitWindow(kTitle);
        if (!w) return;
        wmtest::WaitUntil([&] { return ::IsWindowVisible(w) != FALSE; });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::GetWindowRect(w, &out.window);
        out.topMost = (::GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        if (act) act(w, dlg);
    });
    out.result = dlg.DoModal();
    helper.join();
    out.text = dlg.m_rcText;
    out.skinsAfter = dlg.m_edcSelect.IsValid() || dlg.m_edcFocus.IsValid();
    wmtest::PumpUntil([] { return ::FindWindowW(nullptr, kTitle) == nullptr; }, 1000);
    return out;
}

void Tap(int x, int y) {
    wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, x, y, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, x, y, 0);
}

void Key(UINT vk) {
    wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, vk);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, vk);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

class PopUpOptions : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        InstallCommonSkin();
    }
    void SetUp() override {
        ASSERT_TRUE(owner.CreateEx(0, nullptr, u"opt-owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
        saved = hu::ui::UiOptions();
        hu::ui::UiOptions().popupTitle = kTitle;
    }
    void TearDown() override {
        hu::ui::UiOptions() = saved;
        owner.DestroyWindow();
    }
    static void All(bool on) {
        auto& o = hu::ui::UiOptions();
        o.popupRecordSize = o.popupCentredPlacement = o.popupRefocusOnActivate = o.popupFreeSkinsOnRelease = o.popupTopMost = on;
    }
    // A small timed notice: 516 x 234, no button, placement 1.
    static POPUPINFO SmallNotice() {
        POPUPINFO info{};
        info.nWidth = 516;
        info.nHeight = 234;
        info.nType = -1;
        info.nTextPlacement = 1;
        info.dwTimeout = 300;
        return info;
    }
    CWnd owner;
    hu::ui::Options saved;
};

TEST_F(PopUpOptions, WithoutThemEveryProgramsPopUpIsUnchanged) {
    All(false);
    Outcome o = RunPopUp(&owner, SmallNotice(), u"One line", nullptr);
    EXPECT_EQ(o.result, IDOK);
    EXPECT_EQ(o.window.left, 112);
    EXPECT_EQ(o.window.top, 64);
    EXPECT_EQ(o.window.right, 688);
    EXPECT_EQ(o.window.bottom, 416);
    EXPECT_EQ(o.text.top, 150);  // the fixed top of one line
    EXPECT_FALSE(o.topMost);

    POPUPINFO ok{};
    ok.nType = 0;
    o = RunPopUp(&owner, ok, u"Message", [](HWND, CPopUpDlg&) { Tap(400, 361); });
    EXPECT_EQ(o.result, IDOK);
    EXPECT_TRUE(o.skinsAfter);  // kept until the object goes
}

TEST_F(PopUpOptions, RecordSizeCentredTextAndSkinsFreed) {
    All(true);
    Outcome o = RunPopUp(&owner, SmallNotice(), u"One line", nullptr);
    EXPECT_EQ(o.result, IDOK);
    EXPECT_EQ(o.window.left, 142);
    EXPECT_EQ(o.window.top, 123);
    EXPECT_EQ(o.window.right, 658);
    EXPECT_EQ(o.window.bottom, 357);
    EXPECT_TRUE(o.topMost);
    // Centred: as much room above the text as below it.
    const int above = o.text.top, below = 234 - o.text.bottom;
    EXPECT_GT(o.text.bottom, o.text.top);
    EXPECT_LE(std::abs(above - below), 1);

    o = RunPopUp(&owner, SmallNotice(), u"First line\r\nSecond line", nullptr);
    EXPECT_LE(std::abs(o.text.top - (234 - o.text.bottom)), 1);
    EXPECT_GT(o.text.bottom - o.text.top, 40);  // two lines

    // A width of 0 keeps the default size; buttons keep their places.
    POPUPINFO ok{};
    ok.nType = 0;
    o = RunPopUp(&owner, ok, u"Message", [](HWND, CPopUpDlg&) { Tap(400, 361); });
    EXPECT_EQ(o.result, IDOK);
    EXPECT_EQ(o.window.left, 112);
    EXPECT_EQ(o.window.bottom, 416);
    EXPECT_FALSE(o.skinsAfter);  // freed when the answer released the drawing
}

TEST_F(PopUpOptions, FocusMarkComesBackAfterAnotherWindowWasInFront) {
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"opt-other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr));
    for (bool refocus : {true, false}) {
        SCOPED_TRACE(refocus ? "with the option" : "without it");
        All(true);
        hu::ui::UiOptions().popupRefocusOnActivate = refocus;
        POPUPINFO question{};
        question.nType = 1;
        std::atomic<bool> cancelMarked{false}, okMarked{true};
        Outcome o = RunPopUp(&owner, question, u"Question", [&](HWND popup, CPopUpDlg& dlg) {
            Key(VK_LEFT);  // the mark to 취소 (the first button)
            // Another window comes in front, then the pop-up again.
            ::SetForegroundWindow(other.m_hWnd);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::SetForegroundWindow(popup);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancelMarked = dlg.m_btn[0].IsFocus() != FALSE;
            okMarked = dlg.m_btn[1].IsFocus() != FALSE;
            Tap(400 + 131, 330 + 31);  // 확인
        });
        EXPECT_EQ(cancelMarked.load(), refocus);
        EXPECT_FALSE(okMarked.load());
        EXPECT_EQ(o.result, IDOK);
    }
    other.DestroyWindow();
}

// Measured placement: every program's build puts one line at the top 117 and more at 127; the
// settings program's build the other way round, so that its one-line message sits 10 pixels lower.
TEST_F(PopUpOptions, OneLineLowerSwapsTheMeasuredTops) {
    for (bool lower : {false, true}) {
        SCOPED_TRACE(lower ? "one line lower" : "every program's placement");
        All(false);
        hu::ui::UiOptions().popupOneLineLower = lower;
        POPUPINFO notice{};
        notice.nType = POPUP_OK;
        Outcome one = RunPopUp(&owner, notice, u"One line", [](HWND, CPopUpDlg&) { Tap(400, 361); });
        Outcome two = RunPopUp(&owner, notice, u"First line\r\nSecond line", [](HWND, CPopUpDlg&) { Tap(400, 361); });
        EXPECT_EQ(one.result, IDOK);
        EXPECT_EQ(two.result, IDOK);
        EXPECT_EQ(one.text.top, (lower ? 127 : 117) - 64);
        EXPECT_EQ(two.text.top, (lower ? 117 : 127) - 64);
    }
}

}  // namespace
