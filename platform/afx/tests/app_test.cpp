// The framework driven through the window system: windows bound to their objects from the first
// message, PreTranslateMessage, modal and modeless dialogs, worker threads, edit boxes and buttons
// tapped through the window server's input.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/afx/afxwin.h"
#include "platform/core/sync.h"
#include "platform/windowing/tests/support.h"

namespace {

using wmtest::PumpUntil;

void Pump(int ms) {
    wmtest::Pump(ms);
}

class AfxApp : public wmtest::ServerSuite {};

// Logs its handlers in order, so a test can check which messages arrived and which did not.
class CRecWnd : public CWnd {
public:
    std::vector<std::string> log;
    // Points at a counter outside the object; PostNcDestroy increments it, so a test can tell that
    // the last step of destruction ran exactly once.
    int* destroyed = nullptr;
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        log.push_back("create");
        // True only if both directions of the binding, object to handle and handle to object, are
        // in place while WM_CREATE is still being handled.
        created = m_hWnd != nullptr && FromHandlePermanent(m_hWnd) == this && cs != nullptr;
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnDestroy() { log.push_back("destroy"); }
    afx_msg void OnTimer(UINT_PTR id) { log.push_back("timer " + std::to_string(id)); }
    // Swallows the left arrow only: TRUE stops the message before dispatch, so OnKeyDown must not
    // see it, while other keys go on.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_LEFT) {
            log.push_back("pretranslate left");
            return TRUE;
        }
        return FALSE;
    }
    afx_msg void OnKeyDown(UINT ch, UINT, UINT) { log.push_back("keydown " + std::to_string(ch)); }
    void PostNcDestroy() override {
        if (destroyed) ++*destroyed;
    }
    bool created = false;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRecWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_KEYDOWN()
END_MESSAGE_MAP()

bool Has(const std::vector<std::string>& log, const std::string& s) {
    return std::find(log.begin(), log.end(), s) != log.end();
}

TEST_F(AfxApp, WindowIsBoundFromItsFirstMessageAndReleasedAfterDestroy) {
    int gone = 0;
    CRecWnd w;
    w.destroyed = &gone;
    ASSERT_TRUE(w.CreateEx(0, nullptr, u"afx-bound", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
    EXPECT_TRUE(w.created);  // OnCreate already saw its window and map entry
    HWND h = w.m_hWnd;
    EXPECT_EQ(CWnd::FromHandlePermanent(h), &w);
    w.SetTimer(7, 10);
    ASSERT_TRUE(PumpUntil([&] { return Has(w.log, "timer 7"); }));
    w.KillTimer(7);
    // Keys pass the PreTranslateMessage chain first.
    ::PostMessageW(h, WM_KEYDOWN, VK_LEFT, 0);
    ::PostMessageW(h, WM_KEYDOWN, VK_RIGHT, 0);
    // The condition drains the queue itself so that the posted keys meet AfxPreTranslateMessage
    // before dispatch. Right was posted after left, so once right is logged, left has been dealt
    // with and its absence below means something.
    ASSERT_TRUE(PumpUntil([&] {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            if (!AfxPreTranslateMessage(&m)) ::DispatchMessageW(&m);
        return Has(w.log, "keydown " + std::to_string(VK_RIGHT));
    }));
    EXPECT_TRUE(Has(w.log, "pretranslate left"));
    EXPECT_FALSE(Has(w.log, "keydown " + std::to_string(VK_LEFT)));
    // DestroyWindow does its work before it returns, so the log, the cleared handle, the map and
    // the counter are checked without pumping messages.
    EXPECT_TRUE(w.DestroyWindow());
    EXPECT_TRUE(Has(w.log, "destroy"));
    EXPECT_EQ(w.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    EXPECT_EQ(gone, 1);
    // A window made without the framework gets a wrapper, not a binding.
    HWND plain = ::CreateWindowExW(0, u"AfxWnd", u"plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    // FromHandle makes a temporary wrapper for a handle the permanent map does not know;
    // AfxDeleteTempMaps below frees it.
    EXPECT_EQ(CWnd::FromHandle(plain)->m_hWnd, plain);
    ::DestroyWindow(plain);
    AfxDeleteTempMaps();
}

// ---- dialogs ----
class COwner : public CWnd {
public:
    std::atomic<int> ticks{0};
    afx_msg void OnTimer(UINT_PTR) { ++ticks; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COwner, CWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

constexpr UINT kPopupId = 9130;
constexpr UINT kModelessId = 9104;

// Modal box with two ways to end: its timer closes it with 42 after three more owner ticks, or a
// button closes it with the button's own id.
class CPopup : public CDialog {
public:
    CPopup(CWnd* parent, COwner* owner) : CDialog(kPopupId, parent), m_owner(owner) {}
    COwner* m_owner;
    bool ownerDisabled = false;
    int ticksAtStart = 0, ticksAtEnd = 0, clicked = 0;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Sampled during initialisation, because DoModal must have disabled the owner by then and
        // enables it again before returning.
        ownerDisabled = !m_owner->IsWindowEnabled();
        ticksAtStart = m_owner->ticks;
        SetTimer(1, 10, nullptr);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR) {
        // Ends once the owner's own timer has kept running under the modal loop.
        if (m_owner->ticks >= ticksAtStart + 3 && endOnTicks) {
            ticksAtEnd = m_owner->ticks;
            EndDialog(42);
        }
    }
    afx_msg void OnBtn(UINT id) {
        clicked = static_cast<int>(id);
        EndDialog(static_cast<int>(id));
    }
    // When false, the timer does not end the dialog, which leaves that to a button tap.
    bool endOnTicks = true;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CPopup, CDialog)
    ON_WM_TIMER()
    ON_CONTROL_RANGE(BN_CLICKED, 5001, 5002, OnBtn)
END_MESSAGE_MAP()

AfxResourceInit gTemplates{[] {
    AfxDlgTemplate t;
    t.cx = 300;
    t.cy = 200;
    // Sizes are taken as pixels, so the box is exactly 300 x 200 and the tap test can compute
    // screen positions from it.
    t.pixels = true;
    t.style = WS_POPUP | DS_CENTER;
    t.title = u"afx-popup";
    t.items = {{u"BUTTON", u"OK", 5001, 20, 120, 100, 50, WS_VISIBLE | BS_PUSHBUTTON},
               {u"BUTTON", u"Cancel", 5002, 180, 120, 100, 50, WS_VISIBLE | BS_PUSHBUTTON}};
    AfxRegisterDialogTemplate(kPopupId, t);
    AfxDlgTemplate m;
    // In dialog units, since pixels is left at its default: at 8 pt the width becomes (200 * 6 +
    // 2) / 4 = 300 and the height (100 * 13 + 4) / 8 = 163.
    m.cx = 200;
    m.cy = 100;
    m.style = WS_POPUP | WS_SYSMENU | DS_SETFONT | WS_VISIBLE;
    m.title = u"afx-modeless";
    m.items = {{u"STATIC", u"label", 1007, 4, 4, 60, 10, WS_VISIBLE}};
    AfxRegisterDialogTemplate(kModelessId, m);
}};

// The owner's 10 ms timer must go on firing inside DoModal's message loop. The dialog waits for
// three ticks beyond those counted at its start, so a loop that starved the owner would never
// produce 42.
TEST_F(AfxApp, ModalDialogReturnsItsCodeWhileTheOwnerKeepsItsTimers) {
    COwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"afx-owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
    owner.SetTimer(3, 10);
    CPopup dlg(&owner, &owner);
    EXPECT_EQ(dlg.DoModal(), 42);
    EXPECT_TRUE(dlg.ownerDisabled);
    EXPECT_GE(dlg.ticksAtEnd, dlg.ticksAtStart + 3);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(::FindWindowW(nullptr, u"afx-popup"), nullptr);
    owner.DestroyWindow();
}

// A window under the owner that records each activation it is given.
class CBystander : public CWnd {
public:
    std::atomic<int> activations{0};
    afx_msg void OnActivate(UINT state, CWnd*, BOOL) {
        // Losing the activation also arrives here, as WA_INACTIVE, and is not counted.
        if (state != WA_INACTIVE) ++activations;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBystander, CWnd)
    ON_WM_ACTIVATE()
END_MESSAGE_MAP()

TEST_F(AfxApp, ModalDialogGivesTheActivationBackToItsOwnerOnly) {
    // Another program's window under the owner must not be activated in between when the box
    // closes: a window that comes forward on activation would cover the owner.
    CBystander below;
    // Created first, so the owner made next lies above it and takes the foreground.
    ASSERT_TRUE(below.CreateEx(0, nullptr, u"afx-below", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
    COwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"afx-owner3", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
    Pump(100);
    ASSERT_EQ(::GetForegroundWindow(), owner.m_hWnd);
    // Taken after the setup has settled, because this window's own creation may already have
    // counted an activation.
    const int before = below.activations;
    CPopup dlg(&owner, &owner);
    owner.SetTimer(3, 10);
    EXPECT_EQ(dlg.DoModal(), 42);
    // A stray activation could arrive after DoModal returns, so the queue runs for a while before
    // the counts are compared.
    Pump(200);
    EXPECT_EQ(below.activations, before);
    EXPECT_EQ(::GetForegroundWindow(), owner.m_hWnd);
    owner.DestroyWindow();
    below.DestroyWindow();
}

TEST_F(AfxApp, ModalDialogButtonTappedThroughTheScreen) {
    COwner owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"afx-owner2", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
    CPopup dlg(&owner, &owner);
    dlg.endOnTicks = false;
    // A helper thread taps the second button once the dialog shows (centred 300 x 200 at 250,140).
    std::thread tapper([] {
        HWND d = wmtest::WaitWindow(u"afx-popup");
        if (!d) return;
        wmtest::WaitUntil([&] { return ::IsWindowVisible(d) != FALSE; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The second button spans 180 to 280 by 120 to 170 inside the dialog, so its middle (230,
        // 145) is screen point (480, 285).
        wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, 250 + 230, 140 + 145, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, 250 + 230, 140 + 145, 0);
    });
    // Blocks this thread in the modal loop, which is why the tap comes from another one; the
    // button's id becomes the return value.
    INT_PTR r = dlg.DoModal();
    tapper.join();
    EXPECT_EQ(r, 5002);
    EXPECT_EQ(dlg.clicked, 5002);
    owner.DestroyWindow();
}

class CModeless : public CDialog {
public:
    int inits = 0;
    BOOL OnInitDialog() override {
        ++inits;
        return CDialog::OnInitDialog();
    }
};

TEST_F(AfxApp, ModelessDialogFromTemplate) {
    CModeless dlg;
    ASSERT_TRUE(dlg.Create(kModelessId, nullptr));
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_TRUE(dlg.IsWindowVisible());
    CRect rc;
    dlg.GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 300);  // 200 dialog units of the 8-point font
    CWnd* label = dlg.GetDlgItem(1007);
    ASSERT_NE(label, nullptr);
    CString text;
    label->GetWindowText(text);
    EXPECT_EQ(text, CString(u"label"));
    dlg.EndDialog(IDOK);  // a modeless dialog only hides
    EXPECT_FALSE(dlg.IsWindowVisible());
    // The window still exists after EndDialog, so the caller has to destroy it.
    EXPECT_NE(dlg.m_hWnd, nullptr);
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_FALSE(dlg.Create(4242, nullptr));  // no such template
}

TEST_F(AfxApp, DialogWindowClassIsTheSystemsOrTheTemplatesOwn) {
    // A class of the program's own with the dialog procedure, as a hidden daemon registers it.
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    // The class brings the dialog procedure itself, so a window of it handles WM_CLOSE as a system
    // dialog does.
    wc.lpfnWndProc = DefDlgProcW;
    wc.cbWndExtra = 32;
    wc.lpszClassName = u"AfxOwnDialogClass";
    ASSERT_TRUE(AfxRegisterClass(&wc));
    AfxDlgTemplate own;
    own.cx = 20;
    own.cy = 10;
    own.style = WS_POPUP | WS_VISIBLE;
    own.className = u"AfxOwnDialogClass";
    AfxRegisterDialogTemplate(9105, own);
    struct Case {
        UINT id;
        const char16_t* cls;
    } cases[] = {{kModelessId, u"#32770"}, {9105, u"AfxOwnDialogClass"}};
    for (const Case& c : cases) {
        CModeless dlg;
        ASSERT_TRUE(dlg.Create(c.id, nullptr)) << c.id;
        EXPECT_EQ(dlg.inits, 1);
        WCHAR name[64] = {};
        ASSERT_GT(GetClassNameW(dlg.m_hWnd, name, 64), 0);
        EXPECT_EQ(std::u16string(name), std::u16string(c.cls));
        // Either way a close cancels through the dialog procedure behind the object (a modeless
        // dialog only hides).
        ASSERT_TRUE(dlg.IsWindowVisible());
        dlg.SendMessage(WM_CLOSE);
        EXPECT_TRUE(PumpUntil([&] { return !dlg.IsWindowVisible(); }));
        EXPECT_TRUE(dlg.DestroyWindow());
    }
    // A template naming a class nobody registered makes no window.
    AfxDlgTemplate missing = own;
    // Copied from the working template, so the unknown class name is the only difference and the
    // only cause of failure.
    missing.className = u"AfxNoSuchClass";
    AfxRegisterDialogTemplate(9106, missing);
    CModeless none;
    EXPECT_FALSE(none.Create(9106, nullptr));
    EXPECT_EQ(none.m_hWnd, nullptr);
}

// ---- frames ----
TEST_F(AfxApp, FrameLoadedAtTheDefaultRectangleCoversTheScreen) {
    // LoadFrame creates at rectDefault, whose sides are CW_USEDEFAULT: the frame gets the default
    // place and size (the whole screen) rather than a width computed from those sides.
    AfxRegisterString(4300, u"afx-frame\n\nDoc");
    auto* frame = new CFrameWnd;  // deletes itself when its window is destroyed
    ASSERT_TRUE(frame->LoadFrame(4300, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr));
    // The handle is kept because the frame object is gone once its window is destroyed.
    HWND h = frame->m_hWnd;
    CRect rc;
    ::GetWindowRect(h, &rc);
    EXPECT_EQ(rc, CRect(0, 0, 800, 480));
    WCHAR title[32] = {};
    ::GetWindowTextW(h, title, 32);
    EXPECT_EQ(std::u16string(title), u"afx-frame");  // the string up to its first line break
    // An explicit rectangle is kept as given.
    auto* placed = new CFrameWnd;
    ASSERT_TRUE(placed->Create(nullptr, u"afx-placed", WS_POPUP, CRect(10, 20, 110, 70)));
    ::GetWindowRect(placed->m_hWnd, &rc);
    EXPECT_EQ(rc, CRect(10, 20, 110, 70));
    ::DestroyWindow(placed->m_hWnd);
    ::DestroyWindow(h);
}

// ---- threads ----
UINT Worker(LPVOID p) {
    static_cast<std::atomic<int>*>(p)->store(1);
    // Becomes the thread's exit code, checked through GetExitCodeThread.
    return 9;
}

TEST_F(AfxApp, WorkerThreadCreatedSuspended) {
    std::atomic<int> ran{0};
    CWinThread* t = AfxBeginThread(Worker, &ran, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    // Set before the thread runs: an auto-deleting thread object frees itself when the worker
    // ends, and the handle and object are still needed below.
    t->m_bAutoDelete = FALSE;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(t->GetThreadPriority(), THREAD_PRIORITY_NORMAL);
    t->ResumeThread();
    EXPECT_EQ(::WaitForSingleObject(t->m_hThread, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 1);
    DWORD code = 0;
    EXPECT_TRUE(::GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, 9u);
    // With auto-delete off the object belongs to the test.
    delete t;
    // The cast picks the overload that takes a thread function; a plain nullptr would fit the
    // run-time class one too.
    EXPECT_EQ(AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr), nullptr);
}

// ---- edit boxes ----
class CEditHost : public CWnd {
public:
    std::vector<std::string> log;
    afx_msg void OnChange() { log.push_back("change"); }
    afx_msg void OnMax() { log.push_back("max"); }
    // The range entry passes the control's id, so one handler tells box 4000 from box 4001.
    afx_msg void OnFocus(UINT id) { log.push_back("focus " + std::to_string(id)); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CEditHost, CWnd)
    ON_EN_CHANGE(4000, OnChange)
    ON_EN_MAXTEXT(4000, OnMax)
    ON_CONTROL_RANGE(EN_SETFOCUS, 4000, 4001, OnFocus)
END_MESSAGE_MAP()

TEST_F(AfxApp, MultiLineEditWrapsAndReadsLines) {
    CEditHost host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, u"afx-edithost", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
    CEdit lyrics;
    // Id 13005 is outside the host's message map, so this box writes nothing to the log. The 120
    // pixel width forces the long line to wrap.
    ASSERT_TRUE(lyrics.Create(WS_CHILD | ES_MULTILINE, CRect(0, 0, 120, 200), &host, 13005));
    lyrics.SetWindowText(u"first line\r\n\r\nthis is a much longer line that has to wrap");
    int n = lyrics.GetLineCount();
    // Unwrapped, the text makes exactly three lines, the middle one empty, so more than three
    // proves the wrapping.
    EXPECT_GT(n, 3);  // two hard lines, an empty one, and the long one wrapped
    WCHAR buf[260] = {};
    // EM_GETLINE reads the buffer's capacity in characters from its first element. The copied text
    // overwrites that element, so it is set again before the next call, and no terminator is
    // added, so the returned length bounds the text.
    buf[0] = 260;
    int len = static_cast<int>(lyrics.SendMessage(EM_GETLINE, 0, reinterpret_cast<LPARAM>(buf)));
    EXPECT_EQ(std::u16string(buf, static_cast<std::size_t>(len)), u"first line");
    buf[0] = 260;
    EXPECT_EQ(lyrics.SendMessage(EM_GETLINE, 1, reinterpret_cast<LPARAM>(buf)), 0);  // the empty line
    std::u16string joined;
    for (int i = 2; i < n; ++i) {
        buf[0] = 260;
        int l = lyrics.GetLine(i, buf, 260);
        EXPECT_GT(l, 0);
        // A wrap consumes the space it breaks at; putting one back between the pieces must restore
        // the original line.
        if (!joined.empty()) joined += u' ';
        joined.append(buf, static_cast<std::size_t>(l));
    }
    EXPECT_EQ(joined, u"this is a much longer line that has to wrap");
    buf[0] = 3;  // the buffer's size limits the copy
    EXPECT_EQ(lyrics.SendMessage(EM_GETLINE, 0, reinterpret_cast<LPARAM>(buf)), 3);
    EXPECT_EQ(lyrics.SendMessage(EM_GETLINE, 99, reinterpret_cast<LPARAM>(buf)), 0);
    host.DestroyWindow();
}

TEST_F(AfxApp, SingleLineEditTypingLimitAndNotifications) {
    CEditHost host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, u"afx-edithost2", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    CEdit edit, pass;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 200, 40), &host, 4000));
    ASSERT_TRUE(pass.Create(WS_CHILD | WS_VISIBLE | ES_PASSWORD, CRect(10, 50, 200, 80), &host, 4001));
    edit.LimitText(4);
    edit.SetFocus();
    Pump(50);
    EXPECT_TRUE(Has(host.log, "focus 4000"));
    // Drops what focus and creation logged, so that the counts below come from typing alone.
    host.log.clear();
    // The limit is 4: characters 1 to 4 each report a change, and the fifth is refused with
    // EN_MAXTEXT and no change.
    for (char16_t c : std::u16string(u"12345")) edit.SendMessage(WM_CHAR, c, 1);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"1234"));
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "change"), 4);
    EXPECT_TRUE(Has(host.log, "max"));
    // The caret is behind the 4: backspace leaves 123, Home moves to the front and Delete removes
    // the 1, giving 23.
    edit.SendMessage(WM_CHAR, VK_BACK, 1);
    edit.SendMessage(WM_KEYDOWN, VK_HOME, 0);
    edit.SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"23"));
    // 0 to -1 selects the whole text, so ReplaceSel swaps 23 for ab.
    edit.SetSel(0, -1);
    edit.ReplaceSel(u"ab");
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"ab"));
    EXPECT_TRUE(edit.GetModify());
    pass.SendMessage(WM_CHAR, u'7', 1);
    pass.GetWindowText(text);
    EXPECT_EQ(text, CString(u"7"));  // the box shows stars; its text is the real one
    EXPECT_EQ(pass.GetPasswordChar(), u'*');
    host.DestroyWindow();
}

}  // namespace
