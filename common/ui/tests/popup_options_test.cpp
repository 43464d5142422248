// The pop-up's build options: without them a pop-up is what every program has (576 x 352, fixed
// text tops, skins kept); with them the record's size, vertically centred text, the focus mark
// given back on reactivation, the skins freed with the drawing, and the time-out's own timer, OK
// label and default font.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/ui/OutlinedText.h"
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
        // Placed before it shows: read at once (a timed notice goes by itself).
        ::GetWindowRect(w, &out.window);
        out.topMost = (::GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        if (!act) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        act(w, dlg);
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
        info.dwTimeout = 3000;  // long enough for the helper to read it on a busy machine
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
            wmtest::WaitUntil([&] { return dlg.m_btn[0].IsFocus() != FALSE; });
            // Another window comes in front, then the pop-up again.
            ::SetForegroundWindow(other.m_hWnd);
            wmtest::WaitUntil([&] { return ::GetForegroundWindow() == other.m_hWnd; });
            ::SetForegroundWindow(popup);
            wmtest::WaitUntil([&] { return ::GetForegroundWindow() == popup; });
            if (refocus)
                wmtest::WaitUntil([&] { return dlg.m_btn[0].IsFocus() != FALSE; });
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the mark stays off: nothing to wait for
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

// The columns of the OK button's area that hold the label's white.
int LabelColumns(const RECT& window) {
    std::vector<uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800 * 480) return -1;
    const int top = window.top + 330 - 64, left = window.left + 138 - 112;
    int columns = 0;
    for (int x = left; x < left + 524; ++x) {
        bool ink = false;
        for (int y = top + 5; y < top + 58 && !ink; ++y) ink = px[y * 800 + x] == 0xFFFF;
        columns += ink;
    }
    return columns;
}

TEST_F(PopUpOptions, TimeOutTimerLabelAndDefaultFont) {
    POPUPINFO timed{};
    timed.nType = 0;
    timed.dwTimeout = 1500;
    std::atomic<int> plainColumns{0}, labelColumns{0};
    // The library's own: timer 1 ends the pop-up, the label is the plain one.
    All(false);
    Outcome o = RunPopUp(&owner, timed, u"Plain", [&](HWND w, CPopUpDlg&) {
        plainColumns = LabelColumns(RECT{112, 64, 688, 416});
        ::PostMessageW(w, WM_TIMER, 1, 0);
    });
    EXPECT_EQ(o.result, IDOK);

    auto& opt = hu::ui::UiOptions();
    opt.popupTimeoutTimerId = 200;
    opt.popupTimeoutOkLabel = u"\uD655\uC778 (5\uCD08\uB4A4 \uC790\uB3D9 \uD655\uC778)";
    opt.popupDefaultFontPoints = 18;
    // This build's timer ends the pop-up after its time-out.
    auto t0 = std::chrono::steady_clock::now();
    o = RunPopUp(&owner, timed, u"Timed", nullptr);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    EXPECT_EQ(o.result, IDOK);
    EXPECT_GE(ms, 1400);  // it ended through its own timer, after the time-out

    // With a time-out far off (so that no load ends it first): the label says it ends by itself,
    // the library's timer 1 leaves it open, this build's timer ends it.
    POPUPINFO later = timed;
    later.dwTimeout = 600000;
    std::atomic<bool> stayed{false};
    LONG fontHeight = 0;
    o = RunPopUp(&owner, later, u"Timed", [&](HWND w, CPopUpDlg& dlg) {
        LOGFONTW lf{};
        ::GetObjectW(dlg.m_hMsgFont, sizeof lf, &lf);
        fontHeight = lf.lfHeight;
        wmtest::WaitUntil([&] { return (labelColumns = LabelColumns(RECT{112, 64, 688, 416})) > plainColumns + 40; });
        ::SendMessageW(w, WM_TIMER, 1, 0);  // not this build's time-out timer
        stayed = !wmtest::WaitAtMost([&] { return !::IsWindow(w); }, 300);
        ::PostMessageW(w, WM_TIMER, 200, 0);
    });
    EXPECT_EQ(o.result, IDOK);
    EXPECT_TRUE(stayed.load());
    EXPECT_GT(labelColumns.load(), plainColumns.load() + 40) << plainColumns << " " << labelColumns;
    EXPECT_EQ(fontHeight, -(hu::ui::ScreenDpiY() * 18 / 72));

    // Without a time-out the single button keeps the plain label.
    POPUPINFO untimed{};
    untimed.nType = 0;
    std::atomic<int> untimedColumns{0};
    o = RunPopUp(&owner, untimed, u"Untimed", [&](HWND, CPopUpDlg&) {
        untimedColumns = LabelColumns(RECT{112, 64, 688, 416});
        Tap(400, 361);
    });
    EXPECT_EQ(o.result, IDOK);
    EXPECT_LT(untimedColumns.load(), labelColumns.load() - 40);
}

// Outlined text: the outline colour around the glyphs, the text colour inside them, the DC's mode
// and colour as they were.
TEST(OutlinedText, OutlineAroundTheTextColour) {
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    ::ReleaseDC(nullptr, screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 200;
    bi.bmiHeader.biHeight = -40;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 200 * 40; ++i) px[i] = 0x00808080;
    HFONT font = hu::ui::MakeFont(-24, FW_BOLD);
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, OPAQUE);
    ::SetTextColor(dc, 0x123456);
    RECT rc{10, 5, 190, 35};
    EXPECT_FALSE(DrawOutlinedText(dc, nullptr, -1, &rc, DT_LEFT, 0xFFFFFF, 0));
    ASSERT_TRUE(DrawOutlinedText(dc, u"HIH 123", -1, &rc, DT_LEFT | DT_SINGLELINE | DT_VCENTER, 0xFFFFFF, 0x000000));
    EXPECT_EQ(::GetBkMode(dc), OPAQUE);
    EXPECT_EQ(::GetTextColor(dc), static_cast<COLORREF>(0x123456));
    int white = 0, black = 0, whiteNextToGrey = 0;
    for (int y = 1; y < 39; ++y)
        for (int x = 1; x < 199; ++x) {
            const uint32_t p = px[y * 200 + x] & 0xFFFFFF;
            if (p == 0xFFFFFF) {
                ++white;
                // A white pixel never touches the grey background: the outline lies between.
                for (int d : {-1, 1, -200, 200})
                    if ((px[y * 200 + x + d] & 0xFFFFFF) == 0x808080) ++whiteNextToGrey;
            }
            if (p == 0x000000) ++black;
        }
    EXPECT_GT(white, 50);
    EXPECT_GT(black, 50);
    EXPECT_EQ(whiteNextToGrey, 0);
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
    ::SelectObject(dc, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
}

}  // namespace
