// The number box over the stock edit window: each kind's shown text, read-back and limits, the key
// filter and the Enter command; the number pad typing into it.
#include <gtest/gtest.h>

#include "platform/core/utf.h"
#include "vehiclelog/app/NumberBox.h"
#include "vehiclelog/app/NumPad.h"
#include "vehiclelog/app/tests/fixture.h"

namespace {

std::u16string Shown(const CNumberBox& b) {
    char16_t buf[64] = {};
    GetWindowTextW(b.Edit(), buf, 64);
    return buf;
}

class Boxes : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        odotest::InstallProgramFiles();
        odotest::LoadGlobals();
        wmtest::RegisterRecorder(u"OdoForm");
        pad = new CNumPad;
        ASSERT_TRUE(pad->CreatePad(g_hInstance));
    }
    static void TearDownTestSuite() { delete pad; }
    void SetUp() override {
        form = wmtest::MakeWindow(u"OdoForm", u"form", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
        ASSERT_TRUE(form);
        SetFocus(form);
        wmtest::ClearLog();
        // The form hands every command of a box to the box, as the pages do.
        wmtest::OnMessage(WM_COMMAND, [this](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
            for (CNumberBox* b : boxes)
                if (b->OnCommand(wp)) break;
            return 0;
        });
    }
    void TearDown() override {
        wmtest::ClearHandlers();
        for (CNumberBox* b : boxes) delete b;
        boxes.clear();
        DestroyWindow(form);
    }
    CNumberBox* Make(int kind, int id, const std::u16string& initial, int max) {
        auto* b = new CNumberBox;
        EXPECT_EQ(b->Create(kind, id, RECT{210, 142, 442, 174}, form, u"입력하세요", initial, max), 1);
        b->ShowEdit(true);
        boxes.push_back(b);
        return b;
    }
    void Type(CNumberBox* b, const std::u16string& text) {
        for (char16_t c : text) SendMessageW(b->Edit(), WM_CHAR, c, 1);
    }
    void Focus(CNumberBox* b) {
        SetFocus(b->Edit());
        wmtest::Pump(20);
    }
    void Leave() {
        SetFocus(form);
        wmtest::Pump(20);
    }
    HWND form = nullptr;
    std::vector<CNumberBox*> boxes;
    static CNumPad* pad;
};
CNumPad* Boxes::pad = nullptr;

TEST_F(Boxes, ZeroIsShownOnlyWhereItCounts) {
    auto* six = new CNumberBox;
    six->CreateInt(NBK_GROUPED_ZERO, 10, RECT{0, 0, 100, 30}, form, u"ph", 0, 7);
    boxes.push_back(six);
    auto* four = new CNumberBox;
    four->CreateInt(NBK_GROUPED, 11, RECT{0, 40, 100, 70}, form, u"ph", 0, 7);
    boxes.push_back(four);
    EXPECT_EQ(Shown(*six), u"0");
    EXPECT_EQ(six->GetInt(), 0);
    EXPECT_EQ(Shown(*four), u"ph");
    EXPECT_EQ(four->GetInt(), 0);
    six->SetText(u"", FALSE);
    EXPECT_EQ(six->GetInt(), -1);
}

TEST_F(Boxes, DecimalKeepsSevenCharactersAndThreeDecimals) {
    CNumberBox* b = Make(NBK_DECIMAL, 20, u"", 19);
    EXPECT_FLOAT_EQ(b->GetFloat(), -1.0f);
    Focus(b);
    EXPECT_TRUE(IsWindowVisible(FindWindowW(kNumPadName, kNumPadName)));
    Type(b, u"12.3456");
    EXPECT_EQ(b->Value(), u"12.3456");
    Type(b, u"7");  // an eighth character is not taken into the value
    EXPECT_EQ(b->Value(), u"12.3456");
    Leave();
    EXPECT_FALSE(IsWindowVisible(FindWindowW(kNumPadName, kNumPadName)));
    EXPECT_EQ(b->Value(), u"12.346");
    EXPECT_EQ(Shown(*b), u"12.346");
    CNumberBox* big = Make(NBK_DECIMAL, 21, u"", 19);
    Focus(big);
    Type(big, u"1500");
    Leave();
    EXPECT_EQ(big->Value(), u"1500");  // 1000 or more stays as typed
    big->SetText(u"1a", FALSE);
    EXPECT_FLOAT_EQ(big->GetFloat(), 0.0f);
}

TEST_F(Boxes, GroupedShowsSeparatorsOnlyWhenNotEdited) {
    CNumberBox* b = Make(NBK_GROUPED, 30, u"", 7);
    Focus(b);
    Type(b, u"1234567");
    EXPECT_EQ(Shown(*b), u"1234567");
    Leave();
    EXPECT_EQ(Shown(*b), u"1,234,567");
    EXPECT_EQ(b->GetInt(), 1234567);
    Focus(b);
    EXPECT_EQ(Shown(*b), u"1234567");
    Leave();
    b->SetText(u"", FALSE);
    EXPECT_EQ(Shown(*b), u"입력하세요");
    EXPECT_EQ(b->GetInt(), 0);
}

TEST_F(Boxes, DigitsBoxRefusesAsciiPunctuationAndLetters) {
    CNumberBox* b = Make(NBK_DIGITS, 40, u"", 14);
    Focus(b);
    Type(b, u"12가 3456a-B");
    EXPECT_EQ(b->Value(), u"12가 3456");
    Leave();
}

TEST_F(Boxes, EnterPostsTheEnterCommandAndMakesNoLineBreak) {
    CNumberBox* b = Make(NBK_MULTILINE, 50, u"", 99);
    Focus(b);
    Type(b, u"ab");
    SendMessageW(b->Edit(), WM_KEYDOWN, VK_RETURN, 0);
    SendMessageW(b->Edit(), WM_CHAR, u'\r', 0);
    SendMessageW(b->Edit(), WM_KEYUP, VK_RETURN, 0);
    wmtest::Pump(30);
    EXPECT_EQ(b->Value(), u"ab");
    bool enter = false;
    for (const auto& s : wmtest::Log())
        if (s.msg == WM_COMMAND && LOWORD(s.wp) == EDIT_ENTER_COMMAND) enter = true;
    EXPECT_TRUE(enter);
    // Arrow keys go to the form.
    SendMessageW(b->Edit(), WM_KEYDOWN, VK_DOWN, 0);
    wmtest::Pump(30);
    EXPECT_TRUE(wmtest::Has(WM_KEYDOWN, form));
    Leave();
}

TEST_F(Boxes, ReadOnlyNeverKeepsTheFocus) {
    CNumberBox* b = Make(NBK_READONLY, 60, u"3.3", 19);
    Focus(b);
    EXPECT_NE(GetFocus(), b->Edit());
    EXPECT_FALSE(IsWindowVisible(FindWindowW(kNumPadName, kNumPadName)));
    EXPECT_FALSE(b->Focused());
}

// The pad is made before the pages, so a form lies above it; it is raised as it shows, never
// shown beneath the form for a moment (a tap on its keys would reach the form: on a busy device the
// pad once stayed up after its hide key was tapped). Whatever the pad handles while shown finds it
// on top, and a tap on its hide key straight after the box takes the focus hides it.
WNDPROC g_padProc = nullptr;
int g_shownBeneath = 0, g_shownHandled = 0;

LRESULT CALLBACK WatchPad(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (IsWindowVisible(hwnd)) {
        ++g_shownHandled;
        HWND at = WindowFromPoint(POINT{40, 395});
        if (at != hwnd && GetParent(at) != hwnd) ++g_shownBeneath;
    }
    return CallWindowProcW(g_padProc, hwnd, msg, wp, lp);
}

TEST_F(Boxes, PadShowsAboveTheFormAndItsHideKeyHidesIt) {
    HWND padWnd = FindWindowW(kNumPadName, kNumPadName);
    g_padProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(padWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchPad)));
    ASSERT_TRUE(g_padProc);
    g_shownBeneath = g_shownHandled = 0;
    CNumberBox* b = Make(NBK_INT, 80, u"", 7);
    SetFocus(b->Edit());
    wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, 40, 395, 0);
    wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, 40, 395, 0);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return g_shownHandled > 0 && !IsWindowVisible(padWnd); }));
    EXPECT_EQ(g_shownBeneath, 0);
    SetWindowLongPtrW(padWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_padProc));
    Leave();
}

// Taps on the pad, each straight after the last: a key tapped again within the double-click time
// types again (the pad's class asks for double clicks, which once swallowed every second "0").
TEST_F(Boxes, PadKeysTappedInQuickSuccessionTypeEveryTime) {
    CNumberBox* b = Make(NBK_INT, 70, u"", 7);
    Focus(b);
    HWND padWnd = FindWindowW(kNumPadName, kNumPadName);
    ASSERT_TRUE(wmtest::PumpUntil([&] { return IsWindowVisible(padWnd); }));
    auto tap = [](int x, int y) {
        wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, x, y, 0);
        wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, x, y, 0);
    };
    tap(135, 395);  // 1
    for (int i = 0; i < 3; ++i) tap(603, 450);  // 0
    tap(369, 395);  // 3
    tap(369, 395);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return b->Value() == u"100033"; })) << wce::ToUtf8(b->Value());
    Leave();
}

}  // namespace
