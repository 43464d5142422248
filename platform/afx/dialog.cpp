// CDialog: windows from templates, the modal loop with a disabled owner, modeless dialogs, and
// the dialog keys (Escape cancels, Enter confirms or presses the focused push button).
#include "platform/afx/afxapp.h"
#include "platform/afx/afxdlg.h"
#include "platform/afx/afximpl.h"

// Creates dialogs from templates and carries them to their result. AfxCreateFromTemplate makes the
// window hidden, adds the controls and sends WM_INITDIALOG; DoModal then shows it and runs the
// loop with the owner disabled, while CreateIndirect shows it and returns. The IDOK and IDCANCEL
// commands, from buttons or from PreTranslateMessage, reach OnOK and OnCancel, which call
// EndDialog. The modal bits in m_nFlags decide whether EndDialog ends a loop or only hides the
// window.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {
// Tests the child's own WS_VISIBLE bit and not IsWindowVisible, so it finds a control while the
// dialog itself is still hidden. Gives null when no child qualifies.
HWND FirstTabStop(HWND dlg) {
    for (HWND c = ::GetWindow(dlg, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        LONG s = ::GetWindowLongW(c, GWL_STYLE);
        if ((s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED)) return c;
    }
    return nullptr;
}
bool IsClass(HWND h, LPCTSTR name) {
    WCHAR cls[64];
    return ::GetClassNameW(h, cls, 64) && CString(cls).CompareNoCase(name) == 0;
}
}  // namespace

BOOL AfxCreateFromTemplate(CWnd* wnd, const AfxDlgTemplate& tpl, HWND parentOrOwner, bool child, HFONT* font,
                           UINT childId) {
    AfxRegisterStockClasses();
    RECT rc = AfxDialogTemplateRect(tpl);
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    int x = rc.left, y = rc.top;
    // Created hidden whatever the template says, so that the controls exist and WM_INITDIALOG has
    // run before anything appears. CreateIndirect and DoModal show the window afterwards.
    DWORD style = tpl.style & ~static_cast<DWORD>(WS_VISIBLE);
    if (child) {
        style = (style & ~static_cast<DWORD>(WS_POPUP)) | WS_CHILD;
    } else if (tpl.style & DS_CENTER) {
        // Centred on the screen: a dialog 400 wide on a screen of 1024 gets x = (1024 - 400) / 2 =
        // 312.
        x = (::GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        y = (::GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    }
    // For a child window the menu argument carries the control id.
    HMENU menu = child ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(childId)) : nullptr;
    LPCTSTR cls = tpl.className && tpl.className[0] ? tpl.className : u"#32770";
    if (!wnd->CreateEx(tpl.exStyle, cls, tpl.title, style, x, y, w, h, parentOrOwner, menu)) return FALSE;
    HWND dlg = wnd->m_hWnd;
    if (font && tpl.fontFace && tpl.fontPoint > 0) {
        // CreatePointFont takes tenths of a point, so 9 points become 90. Detach keeps the
        // destructor of f from deleting the font, which from here on belongs to the caller through
        // *font.
        CFont f;
        if (f.CreatePointFont(tpl.fontPoint * 10, tpl.fontFace)) *font = static_cast<HFONT>(f.Detach());
    }
    for (const AfxDlgItem& item : tpl.items) {
        RECT irc = AfxDialogItemRect(tpl, item);
        HWND c = ::CreateWindowExW(item.exStyle, item.className, item.text ? item.text : u"", item.style | WS_CHILD,
                                   irc.left, irc.top, irc.right - irc.left, irc.bottom - irc.top, dlg,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), nullptr, nullptr);
        if (c && font && *font) ::SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(*font), FALSE);
    }
    HWND focus = FirstTabStop(dlg);
    // A true answer asks for the default focus. The handler may have destroyed the dialog or
    // changed its controls, hence the IsWindow test and the second search. A window still hidden
    // gets no focus here; DoModal sets it after showing.
    if (::SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), 0) && ::IsWindow(dlg)) {
        focus = FirstTabStop(dlg);
        if (focus && ::IsWindowVisible(dlg)) ::SetFocus(focus);
    }
    return ::IsWindow(dlg);
}

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDHelp(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
    if (m_hWnd) DestroyWindow();
    if (m_hDlgFont) ::DeleteObject(m_hDlgFont);
}

BOOL CDialog::CreateFromTemplate(const AfxDlgTemplate& tpl, HWND owner, bool child) {
    // The same object can be created again, so the font of the previous window is released first.
    if (m_hDlgFont) {
        ::DeleteObject(m_hDlgFont);
        m_hDlgFont = nullptr;
    }
    return AfxCreateFromTemplate(this, tpl, owner, child, &m_hDlgFont);
}

INT_PTR CDialog::DoModal() {
    const AfxDlgTemplate* tpl = AfxFindDialogTemplate(m_nIDHelp);
    if (!tpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND owner = nullptr;
    // The owner is the top-level window, since disabling it also blocks input to the controls
    // inside it.
    if (parent && parent->m_hWnd) {
        CWnd* top = parent->GetTopLevelParent();
        owner = top ? top->m_hWnd : parent->m_hWnd;
    }
    bool reenable = false;
    // An owner that is already disabled, for example by another modal dialog, is left alone and is
    // not enabled at the end.
    if (owner && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        reenable = true;
    }
    m_nModalResult = -1;
    // Set before creation, so that EndDialog called from OnInitDialog takes the modal path; the
    // test after creation then skips the loop if the flag is gone.
    m_nFlags |= WF_CONTINUEMODAL;
    if (CreateFromTemplate(*tpl, owner, false)) {
        if (m_nFlags & WF_CONTINUEMODAL) {
            if (!IsWindowVisible()) {
                ShowWindow(SW_SHOWNORMAL);
                // Leaves the focus alone if something already has it, such as a control chosen by
                // OnInitDialog.
                if (HWND f = FirstTabStop(m_hWnd); f && !::GetFocus()) ::SetFocus(f);
            }
            RunModalLoop();
        }
        // The owner is enabled before the box hides, so that the activation the hiding passes on
        // goes back to the owner and not to whatever other window lies below.
        if (reenable) ::EnableWindow(owner, TRUE);
        if (m_hWnd) ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (reenable) {
        ::EnableWindow(owner, TRUE);
    }
    m_nFlags &= ~static_cast<DWORD>(WF_CONTINUEMODAL | WF_MODALLOOP);
    if (reenable && ::IsWindow(owner) && ::GetForegroundWindow() != owner) ::SetActiveWindow(owner);
    // The window is destroyed last, once the owner can take input again. If creation failed, the
    // result is still the -1 set above.
    if (m_hWnd) DestroyWindow();
    return m_nModalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDHelp = templateId;
    const AfxDlgTemplate* tpl = AfxFindDialogTemplate(templateId);
    if (!tpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return CreateIndirect(*tpl, parent);
}

BOOL CDialog::CreateIndirect(const AfxDlgTemplate& tpl, CWnd* parent) {
    m_pParentWnd = parent;
    HWND owner = parent ? parent->m_hWnd : nullptr;
    bool child = (tpl.style & WS_CHILD) != 0;
    if (!CreateFromTemplate(tpl, owner, child)) return FALSE;
    // AfxCreateFromTemplate removed WS_VISIBLE from the style, so the template's wish is carried
    // out here.
    if (tpl.style & WS_VISIBLE) ShowWindow(SW_SHOWNORMAL);
    return TRUE;
}

void CDialog::EndDialog(int result) {
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) {
        EndModalLoop(result);
    } else {
        // A modeless dialog only hides; its owner destroys it.
        m_nModalResult = result;
        if (m_hWnd) ShowWindow(SW_HIDE);
    }
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

BOOL CDialog::OnInitDialog() { return TRUE; }
BOOL CDialog::UpdateData(BOOL) { return TRUE; }

void CDialog::OnOK() {
    // A false answer keeps the dialog open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::GotoDlgCtrl(CWnd* ctrl) {
    if (ctrl && ctrl->m_hWnd) ::SetFocus(ctrl->m_hWnd);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN || !m_hWnd) return FALSE;
    // Takes keys meant for the dialog or a window inside it; other messages are left to the
    // caller.
    if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
    if (msg->wParam == VK_ESCAPE) {
        ::SendMessageW(m_hWnd, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    if (msg->wParam == VK_RETURN) {
        HWND focus = ::GetFocus();
        LONG style = focus ? ::GetWindowLongW(focus, GWL_STYLE) : 0;
        // FALSE lets the key go on to the edit box, which inserts a line break, instead of
        // confirming the dialog.
        if (focus && IsClass(focus, u"EDIT") && (style & ES_MULTILINE) && (style & ES_WANTRETURN)) return FALSE;
        // A focused push button gets the click, so its own id is reported and not IDOK. Check
        // boxes and radio buttons fall through to IDOK.
        if (focus && ::IsChild(m_hWnd, focus) && IsClass(focus, u"BUTTON") &&
            ((style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)) {
            ::SendMessageW(focus, BM_CLICK, 0, 0);
            return TRUE;
        }
        ::SendMessageW(m_hWnd, WM_COMMAND, MAKELONG(IDOK, BN_CLICKED), 0);
        return TRUE;
    }
    return FALSE;
}
