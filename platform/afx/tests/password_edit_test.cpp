// A password box keeps its text within its program: the program itself reads it (GetWindowText,
// WM_GETTEXT, EM_GETLINE, also while handling another program's message), while another program
// reads no title and gets nothing from WM_GETTEXT or WM_GETTEXTLENGTH; an ordinary edit box's text
// stays readable to all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/afx/afxwin.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

namespace {

constexpr UINT kReadYourOwn = WM_USER + 71;  // another program asks the host to read its password box
constexpr int kPlainId = 4000, kPassId = 4001;
const char16_t* kHostTitle = u"afx-password-host";

std::u16string TitleAtServer(HWND h) {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    for (const auto& w : all)
        if (reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w.hwnd)) == h) return w.title;
    return u"<none>";
}

// Another program: what it can read of the host's two boxes. Exit 0 when it read the plain box and
// nothing of the password box; otherwise the number of the first check that failed.
HU_CHILD(reader) {
    HWND host = FindWindowW(nullptr, kHostTitle);
    if (!host) return 20;
    HWND plain = GetDlgItem(host, kPlainId), pass = GetDlgItem(host, kPassId);
    if (!plain || !pass) return 21;
    WCHAR buf[64] = {u'x'};
    if (GetWindowTextW(plain, buf, 64) != 5 || std::u16string(buf) != u"hello") return 1;
    if (GetWindowTextW(pass, buf, 64) != 0 || buf[0] != 0) return 2;
    if (GetWindowTextLengthW(pass) != 0) return 3;
    buf[0] = u'x';
    if (SendMessageW(pass, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buf)) != 0 || buf[0] != 0) return 4;
    if (SendMessageW(pass, WM_GETTEXTLENGTH, 0, 0) != 0) return 5;
    if (SendMessageW(plain, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buf)) != 5 || std::u16string(buf) != u"hello") return 6;
    if (TitleAtServer(pass) != u"") return 7;
    // The host reads its own box while handling this program's message: 6 characters.
    if (SendMessageW(host, kReadYourOwn, 0, 0) != 6) return 8;
    return 0;
}

class CPasswordHost : public CWnd {
public:
    CEdit plain, pass;
    afx_msg LRESULT OnReadYourOwn(WPARAM, LPARAM) {
        WCHAR buf[64] = {};
        const int n = pass.GetWindowText(buf, 64);
        return n == 6 && std::u16string(buf) == u"s3cret" ? n : -1;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPasswordHost, CWnd)
    ON_MESSAGE(kReadYourOwn, OnReadYourOwn)
END_MESSAGE_MAP()

class PasswordEdit : public wmtest::ServerSuite {};

TEST_F(PasswordEdit, TextStaysWithinItsProgram) {
    CPasswordHost host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, kHostTitle, WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    ASSERT_TRUE(host.plain.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 200, 40), &host, kPlainId));
    ASSERT_TRUE(host.pass.Create(WS_CHILD | WS_VISIBLE | ES_PASSWORD, CRect(10, 50, 200, 80), &host, kPassId));
    for (char16_t c : std::u16string(u"hello")) host.plain.SendMessage(WM_CHAR, c, 1);
    for (char16_t c : std::u16string(u"s3cret")) host.pass.SendMessage(WM_CHAR, c, 1);

    // This program reads its own box by every way.
    CString text;
    host.pass.GetWindowText(text);
    EXPECT_EQ(text, CString(u"s3cret"));
    EXPECT_EQ(host.pass.GetWindowTextLength(), 6);
    WCHAR line[16] = {};
    EXPECT_EQ(host.pass.GetLine(0, line, 16), 6);
    EXPECT_EQ(std::u16string(line, 6), u"s3cret");
    EXPECT_EQ(TitleAtServer(host.pass.m_hWnd), u"") << "the server holds the text";
    EXPECT_EQ(TitleAtServer(host.plain.m_hWnd), u"hello");

    std::atomic<int> result{-1};
    std::thread t([&] { result = hu::StartChild("reader").Wait(); });
    EXPECT_TRUE(wmtest::PumpUntil([&] { return result.load() >= 0; }, 600000));
    t.join();
    EXPECT_EQ(result.load(), 0) << "check " << result.load() << " of the other program failed";

    // A box that stops being a password box is an ordinary one again.
    host.pass.SetPasswordChar(0);
    host.pass.ModifyStyle(ES_PASSWORD, 0);
    host.pass.SetWindowText(u"open");
    EXPECT_EQ(TitleAtServer(host.pass.m_hWnd), u"open");
    host.DestroyWindow();
}

}  // namespace
