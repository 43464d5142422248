// CEUpdateStartWnd: the installed and the package versions, and the question whether to upgrade.
#include "update/app/UpdateMessages.h"
#include "update/app/UpdateWnd.h"

#include "platform/core/debug.h"

namespace {
// Shows the window that asks whether to upgrade and passes the answer to the frame. Init composes
// the picture in m_dcBackground, copies it to m_dcScreen and ends in Redraw, which writes the
// version texts onto that copy; the base class's OnPaint then puts it on the display. Both version
// strings therefore have to be set before Init to be on the first picture. Clicks arrive in
// OnCommand and keys in PreTranslateMessage, and both lead to the same two outcomes:
// WM_CTRL_NOTIFY posted for OK, or OnBnClickedCancle, which closes the frame.
constexpr UINT_PTR kAcTimer = 100;
// The unit's direction keys as its key driver delivers them.
constexpr UINT VK_DEVICE_LEFT = 0xD7;
constexpr UINT VK_DEVICE_RIGHT = 0xD8;
// External power is always present on this unit.
BOOL IsACConnected() { return TRUE; }
}  // namespace

// Paint and erase messages have no entry here and fall through to the map of CEUpdateWnd.
BEGIN_MESSAGE_MAP(CEUpdateStartWnd, CEUpdateWnd)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void CEUpdateStartWnd::Init(HINSTANCE module, UINT id) {
    CRect rc;
    GetClientRect(&rc);
    {
        CClientDC screen(nullptr);
        HDC dc = screen.m_hDC;
        CMemoryDC pic;
        if (m_dcBackground.Create(dc, rc.Width(), rc.Height(), MDC_FORMAT_SCREEN)) {
            // Black stays wherever no picture lands, so a bitmap that is small or fails to load
            // leaves no stray pixels.
            m_dcBackground.FillSolid(RGB(0, 0, 0));
            if (pic.LoadBitmap(dc, module, id))
                BitBlt(m_dcBackground.m_hDC, 0, 0, pic.Width(), pic.Height(), pic.m_hDC, 0, 0, SRCCOPY);
            if (pic.LoadBitmap(dc, module, IDB_START))
                BitBlt(m_dcBackground.m_hDC, 62, 88, pic.Width(), pic.Height(), pic.m_hDC, 0, 0, SRCCOPY);
        }
        if (m_dcScreen.Create(dc, rc.Width(), rc.Height(), MDC_FORMAT_SCREEN)) {
            m_dcScreen.FillSolid(RGB(0, 0, 0));
            BitBlt(m_dcScreen.m_hDC, 0, 0, rc.Width(), rc.Height(), m_dcBackground.m_hDC, 0, 0, SRCCOPY);
        }
    }
    m_btnStart.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(400, 389, 742, 453), this, IDC_UPDATE_OK);
    m_btnStart.SetBitmap(module, IDB_START_BUTTON, 4);
    m_btnStart.EnableWindow(IsACConnected());
    KillTimer(kAcTimer);
    SetTimer(kAcTimer, 300);
    m_btnCancel.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(58, 389, 400, 453), this, IDC_UPDATE_CANCEL);
    m_btnCancel.SetBitmap(module, IDB_CANCEL_BUTTON, 4);
    m_btnStart.SetFocus();
    // The focus the frame gives back when it is first activated.
    m_hSavedFocus = m_btnStart.m_hWnd;
    Redraw(TRUE);
}

void CEUpdateStartWnd::Redraw(BOOL erase) {
    // Without a screen copy, as when its Create failed in Init, there is nothing to write on.
    if (!m_dcScreen.m_hDC) return;
    SetBkMode(m_dcScreen.m_hDC, TRANSPARENT);
    m_dcScreen.SetFont(12, FW_BOLD, u"굴림", RGB(255, 150, 0));
    // Each version right of its label, to the right edge of the picture's dark box (a build number
    // after the version fits).
    CRect sys(456, 191, 704, 211), dat(456, 221, 704, 241);
    // DT_VCENTER takes effect only together with DT_SINGLELINE; -1 makes DrawTextW read up to the
    // terminating zero.
    DrawTextW(m_dcScreen.m_hDC, m_strSysVer.c_str(), -1, &sys, DT_SINGLELINE | DT_VCENTER);
    DrawTextW(m_dcScreen.m_hDC, m_strDatVer.c_str(), -1, &dat, DT_SINGLELINE | DT_VCENTER);
    if (erase) Invalidate(erase);
}

BOOL CEUpdateStartWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYUP) {
        // Focus anywhere but on the start button counts as cancel, so Return starts the upgrade
        // only from that button.
        const bool onStart = ::GetFocus() == m_btnStart.m_hWnd;
        switch (msg->wParam) {
            case VK_RETURN:
                if (onStart)
                    GetParent()->PostMessage(WM_CTRL_NOTIFY, GetDlgCtrlID(), IDC_UPDATE_OK);
                else
                    OnBnClickedCancle();
                break;
            // With two buttons, left and right are the same move: the focus goes to the other one.
            case VK_LEFT:
            case VK_RIGHT:
            case VK_DEVICE_LEFT:
            case VK_DEVICE_RIGHT:
                (onStart ? static_cast<CWnd&>(m_btnCancel) : static_cast<CWnd&>(m_btnStart)).SetFocus();
                break;
            default: break;
        }
    }
    return CEUpdateWnd::PreTranslateMessage(msg);
}

BOOL CEUpdateStartWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // BN_CLICKED is 0, so a click on the OK button comes as wParam 0x000003EA: high word 0, low
    // word 1002.
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDC_UPDATE_OK) {
            GetParent()->PostMessage(WM_CTRL_NOTIFY, GetDlgCtrlID(), IDC_UPDATE_OK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_UPDATE_CANCEL) {
            OnBnClickedCancle();
            return TRUE;
        }
    }
    return CEUpdateWnd::OnCommand(wParam, lParam);
}

// Hides this window and the frame first, so that nothing stays visible until WM_CLOSE is handled.
// The close is posted, not sent, which lets this handler return before the frame and its children
// are destroyed.
void CEUpdateStartWnd::OnBnClickedCancle() {
    NKDbgPrintfW(u"OnBnClickedCancle() +++\r\n");
    ShowWindow(SW_HIDE);
    CWnd* frame = GetParent();
    ::SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 10, 10, SWP_HIDEWINDOW);
    frame->UpdateWindow();
    // Closing the frame runs its OnDestroy once and ends the program.
    frame->PostMessage(WM_CLOSE);
}

void CEUpdateStartWnd::OnTimer(UINT_PTR id) {
    if (id == kAcTimer) m_btnStart.EnableWindow(IsACConnected());
}

void CEUpdateStartWnd::OnDestroy() {
    // A timer belongs to its window handle, so it is stopped while the window still exists.
    KillTimer(kAcTimer);
    CEUpdateWnd::OnDestroy();
}
