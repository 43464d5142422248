// CEUpdateErrWnd: the data-error and failed screens, each with one exit button that closes the
// program through the frame.
#include "update/app/UpdateMessages.h"
#include "update/app/UpdateWnd.h"

// Paints a picture onto the step window's off-screen image, adds one owner-drawn exit button and
// turns a click on it into a message for the parent window.
void CEUpdateErrWnd::Init(HINSTANCE module, UINT id) {
    CEUpdateWnd::Init(module, id);
    {
        CClientDC screen(nullptr);
        HDC dc = screen.m_hDC;
        CMemoryDC pic;
        if (m_dcScreen.m_hDC && pic.LoadBitmap(dc, module, m_nPicture))
            BitBlt(m_dcScreen.m_hDC, 62, 88, pic.Width(), pic.Height(), pic.m_hDC, 0, 0, SRCCOPY);
    }
    m_btnExit.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(58, 389, 742, 453), this, IDC_UPDATE_OK);
    m_btnExit.SetBitmap(module, IDB_EXIT_BUTTON, 3);
    Redraw(TRUE);
}

BOOL CEUpdateErrWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_UPDATE_OK) {
        // Carries this window's id along with the button's, so the parent can tell which step
        // window was clicked. Posting lets this handler return before the parent acts on it.
        GetParent()->PostMessage(WM_CTRL_NOTIFY, GetDlgCtrlID(), IDC_UPDATE_OK);
        return TRUE;
    }
    return CEUpdateWnd::OnCommand(wParam, lParam);
}
