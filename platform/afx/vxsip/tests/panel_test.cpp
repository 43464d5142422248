// The input panel end to end: a window with edit boxes, the panel shown through vxSipShowIM and
// SipShowIM, its keys tapped through the window server's touch input, the typed text read back
// and the closing message checked.
#include <gtest/gtest.h>

#include <optional>

#include "platform/afx/afxwin.h"
#include "platform/afx/vxsip/layout.h"
#include "platform/afx/vxsip/panel.h"
#include "platform/afx/vxsip/sip.h"
#include "platform/afx/vxsip/vxsipdll.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"

namespace {

using vxsip::KeyKind;
using wmtest::PumpUntil;

constexpr UINT kBox = 3117, kOtherBox = 3118;

class InputPanel : public wmtest::ServerSuite {
protected:
    void SetUp() override {
        wmtest::RegisterRecorder(u"SipRec");
        host_ = wmtest::MakeWindow(u"SipRec", u"sip-host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
        ASSERT_NE(host_, nullptr);
        ASSERT_TRUE(box_.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(100, 40, 500, 80), CWnd::FromHandle(host_), kBox));
        ASSERT_TRUE(other_.Create(WS_CHILD | WS_VISIBLE, CRect(100, 100, 500, 140), CWnd::FromHandle(host_), kOtherBox));
        msg_ = ::RegisterWindowMessageW(u"VANTELRIC-REG-WND-MSG");
        wmtest::ClearLog();
    }
    void TearDown() override {
        SipShowIM(SIPF_OFF);
        box_.DestroyWindow();
        other_.DestroyWindow();
        ::DestroyWindow(host_);
        AfxDeleteTempMaps();
    }

    std::u16string Text(CEdit& e) {
        CString s;
        e.GetWindowText(s);
        return std::u16string(s.GetString());
    }
    bool PanelShown() { return vxsip::PanelWindow() && ::IsWindowVisible(vxsip::PanelWindow()); }

    // The screen point of the first key of the current layout that matches.
    POINT KeyPoint(KeyKind kind, char16_t ch = 0) {
        RECT pr{};
        ::GetWindowRect(vxsip::PanelWindow(), &pr);
        for (const vxsip::Key& k : vxsip::Layout(vxsip::CurrentMode()))
            if (k.kind == kind && (kind != KeyKind::Char || k.ch == ch))
                return POINT{pr.left + (k.rc.left + k.rc.right) / 2, pr.top + (k.rc.top + k.rc.bottom) / 2};
        ADD_FAILURE() << "no key " << static_cast<int>(kind) << " " << static_cast<int>(ch);
        return POINT{-1, -1};
    }
    void Tap(POINT p) {
        wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, p.x, p.y, 0);
        wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, p.x, p.y, 0);
    }
    // Taps a key and waits until `box` shows `text`.
    void Type(CEdit& box, KeyKind kind, char16_t ch, std::u16string_view text) {
        Tap(KeyPoint(kind, ch));
        ASSERT_TRUE(PumpUntil([&] { return Text(box) == text; }))
            << "after key " << static_cast<int>(ch) << " the box holds " << Text(box).size() << " characters";
    }
    struct Step {
        KeyKind kind;
        char16_t ch;
        const char16_t* text;
    };
    void TypeAll(CEdit& box, std::initializer_list<Step> steps) {
        for (const Step& s : steps) {
            Type(box, s.kind, s.ch, s.text);
            if (HasFailure()) return;
        }
    }
    // Taps the language key until the panel shows Hangul (or Latin) letters.
    void Language(bool hangul) {
        if (vxsip::CurrentMode().symbols) {
            Tap(KeyPoint(KeyKind::Symbols));
            ASSERT_TRUE(PumpUntil([] { return !vxsip::CurrentMode().symbols; }));
        }
        if (vxsip::CurrentMode().hangul == hangul) return;
        Tap(KeyPoint(KeyKind::Language));
        ASSERT_TRUE(PumpUntil([&] { return vxsip::CurrentMode().hangul == hangul; }));
    }
    void Mode(KeyKind kind, bool (*done)(const vxsip::Mode&)) {
        Tap(KeyPoint(kind));
        ASSERT_TRUE(PumpUntil([&] { return done(vxsip::CurrentMode()); }));
    }
    int Closings(HWND to, WPARAM id) {
        int n = 0;
        for (auto& s : wmtest::Log())
            if (s.msg == msg_ && s.hwnd == to && s.wp == id && s.lp == 0) ++n;
        return n;
    }
    int Changes() {
        int n = 0;
        for (auto& s : wmtest::Log())
            if (s.msg == WM_COMMAND && s.hwnd == host_ && LOWORD(s.wp) == kBox && HIWORD(s.wp) == EN_CHANGE) ++n;
        return n;
    }

    HWND host_ = nullptr;
    CEdit box_, other_;
    UINT msg_ = 0;
};

TEST_F(InputPanel, TypesARegistrationNumberLatinAndSymbolsAndAnnouncesItsClosing) {
    box_.SetFocus();
    ASSERT_TRUE(vxSipShowIM(TRUE, host_, kBox));
    ASSERT_TRUE(PanelShown());
    HWND panel = vxsip::PanelWindow();
    RECT pr{};
    ::GetWindowRect(panel, &pr);
    EXPECT_EQ(pr.left, 0);
    EXPECT_EQ(pr.right, 800);
    EXPECT_EQ(pr.bottom, 480);
    EXPECT_NE(::GetWindowLongW(panel, GWL_EXSTYLE) & WS_EX_NOACTIVATE, 0);

    Language(true);
    TypeAll(box_, {
                      {KeyKind::Char, u'1', u"1"},
                      {KeyKind::Char, u'2', u"12"},
                      {KeyKind::Char, u'ㄱ', u"12ㄱ"},
                      {KeyKind::Char, u'ㅏ', u"12가"},
                      {KeyKind::Char, u' ', u"12가 "},
                      {KeyKind::Char, u'3', u"12가 3"},
                      {KeyKind::Char, u'4', u"12가 34"},
                      {KeyKind::Char, u'5', u"12가 345"},
                      {KeyKind::Char, u'6', u"12가 3456"},
                  });
    EXPECT_EQ(::GetFocus(), box_.m_hWnd);  // tapping the panel leaves the focus in the box
    EXPECT_GE(Changes(), 9);              // the owner hears every change

    Language(false);
    Mode(KeyKind::Shift, [](const vxsip::Mode& m) { return m.shift; });
    TypeAll(box_, {{KeyKind::Char, u'A', u"12가 3456A"}});
    EXPECT_FALSE(vxsip::CurrentMode().shift);  // one character only
    TypeAll(box_, {{KeyKind::Char, u'b', u"12가 3456Ab"}, {KeyKind::Back, 0, u"12가 3456A"}});
    Mode(KeyKind::Symbols, [](const vxsip::Mode& m) { return m.symbols; });
    TypeAll(box_, {{KeyKind::Char, u'#', u"12가 3456A#"}, {KeyKind::Char, u'-', u"12가 3456A#-"}});

    // The closing key hides the panel and tells the window, naming the box.
    wmtest::ClearLog();
    Tap(KeyPoint(KeyKind::Done));
    ASSERT_TRUE(PumpUntil([&] { return Closings(host_, kBox) == 1; }));
    EXPECT_FALSE(PanelShown());
    EXPECT_TRUE(vxSipRegMsgHide(host_));
    EXPECT_EQ(Text(box_), u"12가 3456A#-");
}

TEST_F(InputPanel, ComposesHangulInTheBoxAndBackspaceTakesItApart) {
    box_.SetFocus();
    ASSERT_TRUE(vxSipShowIM(TRUE, host_, kBox));
    Language(true);
    TypeAll(box_, {
                      {KeyKind::Char, u'ㄷ', u"ㄷ"},
                      {KeyKind::Char, u'ㅏ', u"다"},
                      {KeyKind::Char, u'ㄹ', u"달"},
                      {KeyKind::Char, u'ㄱ', u"닭"},
                      {KeyKind::Char, u'ㅣ', u"달기"},
                      {KeyKind::Back, 0, u"달ㄱ"},
                      {KeyKind::Back, 0, u"달"},
                      {KeyKind::Back, 0, u""},  // a finished syllable goes whole
                      {KeyKind::Char, u'ㄴ', u"ㄴ"},
                  });
    // The shifted row gives the double consonants.
    Mode(KeyKind::Shift, [](const vxsip::Mode& m) { return m.shift; });
    TypeAll(box_, {{KeyKind::Char, u'ㄲ', u"ㄴㄲ"}, {KeyKind::Char, u'ㅗ', u"ㄴ꼬"}});

    // The program moves the caret: the syllable on show is left alone.
    box_.SetSel(0, 0);
    TypeAll(box_, {{KeyKind::Char, u'ㅂ', u"ㅂㄴ꼬"}, {KeyKind::Char, u'ㅏ', u"바ㄴ꼬"}});

    // A full box refuses the next syllable; the panel then rewrites nothing it did not type.
    box_.SetWindowText(u"ab");
    box_.SetSel(2, 2);
    box_.LimitText(3);
    TypeAll(box_, {{KeyKind::Char, u'ㄱ', u"abㄱ"}, {KeyKind::Char, u'ㅏ', u"ab가"}, {KeyKind::Char, u'ㄴ', u"ab간"}});
    Tap(KeyPoint(KeyKind::Char, u'ㅏ'));  // 간 → 가 + 나, and 나 does not fit
    ASSERT_TRUE(PumpUntil([&] { return Text(box_) == u"ab가"; }));
    Tap(KeyPoint(KeyKind::Char, u'ㄴ'));
    wmtest::Pump(200);
    EXPECT_EQ(Text(box_), u"ab가");  // not 난 over 가
    EXPECT_TRUE(vxSipShowIM(FALSE, host_, kBox));
}

TEST_F(InputPanel, ShowHideFollowTheNamedBoxAndBadArgumentsAreRefused) {
    ASSERT_TRUE(vxSipShowIM(TRUE, host_, kBox));
    EXPECT_TRUE(vxSipShowIM(FALSE, host_, kOtherBox));  // not the box it types into
    EXPECT_TRUE(PanelShown());
    EXPECT_TRUE(vxSipShowIM(FALSE, host_, kBox));
    EXPECT_FALSE(PanelShown());

    // Focus moving between two boxes: hide for the first, show for the second.
    ASSERT_TRUE(vxSipShowIM(TRUE, host_, kBox));
    EXPECT_TRUE(vxSipShowIM(FALSE, host_, kBox));
    ASSERT_TRUE(vxSipShowIM(TRUE, host_, kOtherBox));
    Language(false);
    Type(other_, KeyKind::Char, u'z', u"z");
    EXPECT_EQ(Text(box_), u"");

    // The window acknowledging a closing hides the panel shown for it.
    EXPECT_TRUE(vxSipRegMsgHide(host_));
    EXPECT_FALSE(PanelShown());
    wmtest::Pump(100);
    EXPECT_EQ(Closings(host_, kOtherBox), 0);  // only the user's closing is announced

    ::SetLastError(0);
    EXPECT_FALSE(vxSipShowIM(TRUE, host_, 4242));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_CONTROL_ID_NOT_FOUND));
    EXPECT_FALSE(vxSipShowIM(TRUE, reinterpret_cast<HWND>(0x7FFF0001), kBox));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(vxSipRegMsgHide(nullptr));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PanelShown());
}

TEST_F(InputPanel, ARegisteredWindowAlsoHearsTheClosing) {
    HWND main = wmtest::MakeWindow(u"SipRec", u"sip-main", WS_POPUP, RECT{0, 0, 10, 10});
    ASSERT_TRUE(vxSipRegMsgHide(main));
    ASSERT_TRUE(vxSipShowIM(TRUE, host_, kBox));
    Tap(KeyPoint(KeyKind::Done));
    ASSERT_TRUE(PumpUntil([&] { return Closings(host_, kBox) == 1 && Closings(main, kBox) == 1; }));
    ::DestroyWindow(main);
    // A registered window that is gone is skipped.
    ASSERT_TRUE(vxSipShowIM(TRUE, host_, kBox));
    wmtest::ClearLog();
    Tap(KeyPoint(KeyKind::Done));
    ASSERT_TRUE(PumpUntil([&] { return Closings(host_, kBox) == 1; }));
}

TEST_F(InputPanel, SystemCallTypesIntoTheFocusedBoxAndIsDrawn) {
    other_.SetFocus();
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    ASSERT_TRUE(PanelShown());
    Language(false);
    Type(other_, KeyKind::Char, u'q', u"q");
    box_.SetFocus();
    Type(box_, KeyKind::Char, u'w', u"w");  // the keys follow the focus
    EXPECT_EQ(Text(other_), u"q");

    // The panel is on the screen: its background between the keys and a key face.
    auto pixel = [](int x, int y) {
        std::vector<std::uint16_t> px;
        return wce::wm::ReadScreen(false, &px) && px.size() == 800u * 480u ? std::optional(px[y * 800 + x]) : std::nullopt;
    };
    const int top = 480 - vxsip::kPanelHeight;
    EXPECT_TRUE(PumpUntil([&] { return pixel(1, top + 1) == std::optional<std::uint16_t>(0x2125); }));
    EXPECT_TRUE(PumpUntil([&] { return pixel(8, top + vxsip::kRowHeight + 8) == std::optional<std::uint16_t>(0x4A8B); }));

    // Its closing reaches the focused box's parent.
    Tap(KeyPoint(KeyKind::Done));
    ASSERT_TRUE(PumpUntil([&] { return Closings(host_, kBox) == 1; }));
    EXPECT_FALSE(PanelShown());

    ::SetLastError(0);
    EXPECT_FALSE(SipShowIM(5));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    EXPECT_TRUE(SipShowIM(SIPF_OFF));
    EXPECT_FALSE(PanelShown());
}

}  // namespace
