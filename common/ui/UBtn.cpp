// CUBtn: composing the button by style and state, pointer and Enter-key input, notifications.
#include "common/ui/UBtn.h"

#include <algorithm>
#include <cstring>

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/wstr.h"

namespace {
WCHAR* DupText(LPCWSTR s) {
    if (!s) return nullptr;
    size_t n = 0;
    while (s[n]) ++n;
    auto* p = new WCHAR[n + 1];
    std::memcpy(p, s, (n + 1) * sizeof(WCHAR));
    return p;
}
}  // namespace

BEGIN_MESSAGE_MAP(CUBtn, CButton)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CUBtn::CUBtn() = default;

CUBtn::~CUBtn() {
    DestroyWindow();
}

BOOL CUBtn::Create(int style, const RECT* rect, CWnd* parent, UINT id, HDC background) {
    if (!rect || !parent) return FALSE;
    m_nStyle = style;
    m_rcBtn.CopyRect(rect);
    if (background) m_hBackDC = background;
    return CWnd::Create(nullptr, u"BUTTON", WS_CHILD | WS_VISIBLE | BS_NOTIFY | BS_OWNERDRAW, *rect, parent, id);
}

BOOL CUBtn::PreCreateWindow(CREATESTRUCT& cs) {
    cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS);
    return TRUE;
}

int CUBtn::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    LoadBtnImages();
    UpdateBtn(TRUE);
    return 0;
}

void CUBtn::LoadBtnImages() {
    HDC dc = ::GetDC(m_hWnd);
    m_edc.CreateEDC(dc, m_rcBtn.Width(), m_rcBtn.Height(), 16);
    for (BTNIMAGEITEM& it : m_images) {
        if (!it.bFromFile) continue;
        it.pEDC = LoadImageEDC(dc, it.pszPath);
        delete[] const_cast<WCHAR*>(it.pszPath);
        it.pszPath = nullptr;
        it.bFromFile = FALSE;
        if (it.pEDC) it.pEDC->m_nOwner = 1;
    }
    ::ReleaseDC(m_hWnd, dc);
}

void CUBtn::ReleaseItems() {
    for (BTNIMAGEITEM& it : m_images) {
        if (it.bFromFile) delete[] const_cast<WCHAR*>(it.pszPath);
        else if (it.pEDC && it.pEDC->m_nOwner == 1) ::DeleteEDC(it.pEDC);
    }
    m_images.clear();
    for (BTNTEXTITEM& t : m_texts)
        if (t.bOwned) delete[] const_cast<WCHAR*>(t.pszText);
    m_texts.clear();
}

BOOL CUBtn::DestroyWindow() {
    m_edc.DeleteEDC();
    ReleaseItems();
    if (!m_hWnd) return FALSE;
    return CWnd::DestroyWindow();
}

BOOL CUBtn::SetBtnEDC(int nIdx, CEDC* pEDC, int drawMode, int stretchType, int border, BOOL noBackground) {
    if (nIdx < 0 || nIdx >= 4) {
        NKDbgPrintfW(u"CUBtn::SetBtnEDC() : nIdx < 0 || nIdx >= 4  Error!!!\r\n");
        return FALSE;
    }
    bool valid = pEDC && pEDC->m_hDC;
    if (nIdx != UBE_DISABLED && !valid) {
        NKDbgPrintfW(u"CUBtn::SetBtnEDC() : pEDC == NULL || pEDC->m_hDC == NULL Error!!!\r\n");
        return FALSE;
    }
    Background& b = m_bg[nIdx];
    b.pEDC = valid ? pEDC->m_pEDC : nullptr;
    b.bSet = valid;
    b.nDrawMode = drawMode;
    b.nStretch = stretchType;
    b.nBorder = border;
    b.bNoBackground = noBackground;
    return TRUE;
}

void CUBtn::SetBtnFont(HFONT normal, HFONT pressed, HFONT disabled, HFONT focus) {
    if (!normal) return;
    m_hFont[0] = normal;
    m_hFont[1] = pressed ? pressed : normal;
    m_hFont[2] = disabled ? disabled : normal;
    m_hFont[3] = focus ? focus : normal;
}

int CUBtn::AddBtnText(const BTNTEXTITEM* item) {
    if (!item) return -1;
    BTNTEXTITEM t = *item;
    t.dwReserved1 = 0;
    if (hu::ui::UiOptions().btnAlwaysOwnText) t.bOwned = TRUE;
    if (t.bOwned) t.pszText = DupText(item->pszText);
    m_texts.push_back(t);
    return static_cast<int>(m_texts.size()) - 1;
}

BOOL CUBtn::SetBtnText(int index, LPCWSTR text) {
    if (index < 0 || index >= static_cast<int>(m_texts.size())) return FALSE;
    BTNTEXTITEM& t = m_texts[index];
    if (t.bOwned) {
        delete[] const_cast<WCHAR*>(t.pszText);
        t.pszText = DupText(text);
    } else {
        t.pszText = text;
    }
    return TRUE;
}

int CUBtn::SetBtnText(int index, LPCWSTR text, int ownCopy, int redraw) {
    if (index < 0 || index >= static_cast<int>(m_texts.size())) return -1;
    BTNTEXTITEM& t = m_texts[index];
    if (t.bOwned) delete[] const_cast<WCHAR*>(t.pszText);
    t.bOwned = ownCopy == 1 || hu::ui::UiOptions().btnAlwaysOwnText;
    t.pszText = t.bOwned ? DupText(text) : text;
    if (redraw == 1) UpdateBtn(TRUE);
    return index;
}

int CUBtn::AddBtnImage(const BTNIMAGEITEM* item) {
    if (!item) return -1;
    BTNIMAGEITEM it = *item;
    if (it.bFromFile) {
        it.pEDC = nullptr;
        it.pszPath = DupText(item->pszPath);
        if (m_hWnd) {  // after creation a file is decoded at once
            HDC dc = ::GetDC(m_hWnd);
            it.pEDC = LoadImageEDC(dc, it.pszPath);
            ::ReleaseDC(m_hWnd, dc);
            delete[] const_cast<WCHAR*>(it.pszPath);
            it.pszPath = nullptr;
            it.bFromFile = FALSE;
        }
    } else if (it.pEDC) {
        it.pEDC->m_nOwner = 0;
    }
    m_images.push_back(it);
    return static_cast<int>(m_images.size()) - 1;
}

int CUBtn::SelectImg(int index, BOOL redraw) {
    if (index < 0) return -1;
    m_nImgIdx = index;
    if (redraw) UpdateBtn(redraw);
    return index;
}

int CUBtn::SetImgIdx(int index) {
    if (index < 0) return -1;
    return m_nImgIdx = index;
}

int CUBtn::SetTextIdx(int index) {
    if (index < 0) return -1;
    return m_nTextIdx = index;
}

void CUBtn::SetCheck(int check) {
    if (m_nStyle == 0 || m_nStyle == 3) return;
    if (check != 0 && check != 1) return;
    UINT before = m_nState;
    if (check) m_nState |= UBS_CHECKED;
    else m_nState &= ~UBS_CHECKED;
    if (before != m_nState) UpdateBtn(TRUE);
}

int CUBtn::GetCheck() const {
    if (m_nStyle == 0 || m_nStyle == 3) return 0;
    return (m_nState & UBS_CHECKED) ? 1 : 0;
}

void CUBtn::EnableBtn(BOOL enable) {
    bool disabled = (m_nState & UBS_DISABLED) != 0;
    if (enable ? !disabled : disabled) return;
    if (enable) m_nState &= ~UBS_DISABLED;
    else m_nState |= UBS_DISABLED;
    UpdateBtn(TRUE);
    if (m_bFollowWindow && m_hWnd) EnableWindow(enable);
}

BOOL CUBtn::IsBtnEnabled() const {
    if (m_bFollowWindow) return m_hWnd && IsWindowEnabled();
    return (m_nState & UBS_DISABLED) == 0;
}

void CUBtn::SetBtnFocus(BOOL focus) {
    if (!m_bFocusable) return;
    if (focus) m_nState |= UBS_FOCUSED;
    else m_nState &= ~UBS_FOCUSED;
    UpdateBtn(TRUE);
    if (m_hWnd) SetFocus();
}

void CUBtn::Notify(UINT code) {
    if (m_nStyle > hu::ui::UiOptions().btnMaxStyle) return;  // a style this build does not know
    HWND parent = ::GetParent(m_hWnd);
    if (parent)
        ::PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

// ---- drawing ----
void CUBtn::DrawBackground(int entry, HDC dc) {
    const Background& b = m_bg[entry];
    if (!b.pEDC || !b.pEDC->m_hDC) return;
    EGDILib::StretchBlt(dc, 0, 0, m_edc.Width(), m_edc.Height(), b.pEDC->m_hDC, 0, 0, b.pEDC->rc.right,
                        b.pEDC->rc.bottom, SRCCOPY, b.nStretch, b.nBorder, hu::ui::UiOptions().btnBackgroundAlpha);
}

void CUBtn::DrawDisabledBackground() {
    const Background& b = m_bg[UBE_DISABLED];
    if (b.bNoBackground || !b.pEDC) return;
    EGDILib::StretchBlt(m_edc.m_pEDC, 0, 0, m_edc.Width(), m_edc.Height(), b.pEDC, 0, 0, b.pEDC->rc.right,
                        b.pEDC->rc.bottom, SRCCOPY, b.nStretch, b.nBorder);
}

void CUBtn::DrawImageItem(const BTNIMAGEITEM& it, int frame, HDC dc) {
    if (!it.pEDC || !it.pEDC->m_hDC) return;
    const int w = it.rc.right - it.rc.left, h = it.rc.bottom - it.rc.top;
    int mode = it.nDrawMode;
    if (mode == DRAWMODE_ALPHA && it.pEDC->m_bm.bmBitsPixel != 32) mode = DRAWMODE_BITBLT;
    const DWORD rop = SRCCOPY;
    const COLORREF key = kKeyColour;
    const BLENDFUNCTION blend = kLibBlend;
    const void* param = mode == DRAWMODE_TRANSPARENT ? static_cast<const void*>(&key)
                        : mode == DRAWMODE_ALPHA     ? static_cast<const void*>(&blend)
                                                     : static_cast<const void*>(&rop);
    DrawImage(dc, it.rc.left, it.rc.top, w, h, it.pEDC->m_hDC, 0, frame * h, w, h, mode, param);
}

void CUBtn::DrawBtnImage(int state, HDC dc) {
    const int n = static_cast<int>(m_images.size());
    switch (m_nStyle) {
    case 0:
        for (const auto& it : m_images) DrawImageItem(it, (it.nFrames > 1 && state < it.nFrames) ? state : 0, dc);
        break;
    case 1: case 2: case 7:
        for (const auto& it : m_images) {
            if (hu::ui::UiOptions().btnKind5FixedFrame && it.nKind == 5) DrawImageItem(it, 0, dc);
            else if (it.nFrames > m_nImgIdx) DrawImageItem(it, m_nImgIdx, dc);
        }
        break;
    case 3:
        break;
    case 4:
        for (const auto& it : m_images) DrawImageItem(it, it.nKind == 4 ? m_nImgIdx : 0, dc);
        break;
    case 5: case 6:
        if (m_nImgIdx >= 0 && m_nImgIdx < n) {
            const auto& it = m_images[m_nImgIdx];
            DrawImageItem(it, state < it.nFrames ? state : 0, dc);
        }
        break;
    default:
        break;
    }
}

void CUBtn::DrawOneText(const BTNTEXTITEM& t, int state, UINT extra, HDC dc) {
    if (!t.pszText) return;
    HGDIOBJ old = m_hFont[state] ? ::SelectObject(dc, m_hFont[state]) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, t.crText[state]);
    RECT rc = t.rc;
    ::DrawTextW(dc, t.pszText, -1, &rc, t.uFormat | extra);
    if (old) ::SelectObject(dc, old);
}

void CUBtn::DrawBtnText(int state, HDC dc) {
    const int n = static_cast<int>(m_texts.size());
    switch (m_nStyle) {
    case 0: case 1: case 2: case 3: case 7:
        for (const auto& t : m_texts) DrawOneText(t, state, 0, dc);
        break;
    case 4: case 5:
        if (m_nImgIdx >= 0 && m_nImgIdx < n) DrawOneText(m_texts[m_nImgIdx], state, DT_WORDBREAK, dc);
        break;
    case 6:
        if (m_nTextIdx >= 0 && m_nTextIdx < n) DrawOneText(m_texts[m_nTextIdx], state, 0, dc);
        break;
    default:
        NKDbgPrintfW(u"CUBtn::DrawText() m_nStyle == Unknown Style\r\n");
        break;
    }
}

void CUBtn::UpdateBtn(BOOL show) {
    if (m_nStyle < 0 || m_nStyle > std::min(7, hu::ui::UiOptions().btnMaxStyle)) {
        NKDbgPrintfW(u"CUBtn::UpdateBtn() m_nStyle == Unknown Style (%d)\r\n", m_nStyle);
        return;
    }
    if (!m_edc.IsValid()) return;
    HDC dc = m_edc.m_hDC;
    if (m_hBackDC) ::BitBlt(dc, 0, 0, m_edc.Width(), m_edc.Height(), m_hBackDC, m_rcBtn.left, m_rcBtn.top, SRCCOPY);
    const bool pressed = m_nState & UBS_PRESSED, disabled = Disabled(), focused = m_nState & UBS_FOCUSED;
    const bool focusWhenDisabled = focused && !m_bFollowWindow;
    if (m_nStyle == 1 || m_nStyle == 2 || m_nStyle == 3 || m_nStyle == 7)
        m_nImgIdx = ((m_nState & UBS_CHECKED) ? 1 : 0) + (disabled ? 2 : 0);

    switch (m_nStyle) {
    case 0: case 6:
        if (pressed) {
            DrawBackground(UBE_PRESSED, dc);
            DrawBtnImage(1, dc);
        } else if (disabled) {
            DrawDisabledBackground();
            if (m_nStyle == 0) DrawBtnImage(2, dc);
            if (focusWhenDisabled) DrawBackground(UBE_FOCUS, dc);
        } else if (focused) {
            DrawBackground(UBE_NORMAL, dc);
            DrawBtnImage(3, dc);
            DrawBackground(UBE_FOCUS, dc);
        } else {
            DrawBackground(UBE_NORMAL, dc);
            DrawBtnImage(0, dc);
        }
        break;
    case 1: case 2: case 3: case 7: case 4:
        if (pressed) {
            DrawBackground(UBE_PRESSED, dc);
            DrawBtnImage(0, dc);
        } else if (disabled) {
            if (m_nStyle != 4) DrawBtnImage(0, dc);
            if (focusWhenDisabled) DrawBackground(UBE_FOCUS, dc);
        } else if (focused) {
            DrawBackground(UBE_NORMAL, dc);
            DrawBtnImage(0, dc);
            DrawBackground(UBE_FOCUS, dc);
        } else {
            DrawBackground(UBE_NORMAL, dc);
            DrawBtnImage(0, dc);
        }
        break;
    case 5:
        if (pressed) {
            DrawBackground(UBE_PRESSED, dc);
            DrawBtnImage(1, dc);
        } else if (disabled) {
            if (focused) DrawBackground(UBE_FOCUS, dc);
        } else if (focused) {
            DrawBackground(UBE_NORMAL, dc);
            DrawBtnImage(3, dc);
            DrawBackground(UBE_FOCUS, dc);
        } else {
            DrawBackground(UBE_NORMAL, dc);
            DrawBtnImage(0, dc);
        }
        break;
    }
    int textState = pressed ? 1 : disabled ? 2 : focused ? 3 : 0;
    if (m_nStyle == 7 && (m_nState & UBS_CHECKED)) textState = 1;
    DrawBtnText(textState, dc);
    if (show && m_hWnd) {
        HDC wdc = ::GetDC(m_hWnd);
        ::BitBlt(wdc, 0, 0, m_edc.Width(), m_edc.Height(), dc, 0, 0, SRCCOPY);
        ::ReleaseDC(m_hWnd, wdc);
    }
}

void CUBtn::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edc.IsValid()) ::BitBlt(dc, 0, 0, m_edc.Width(), m_edc.Height(), m_edc.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CUBtn::OnEraseBkgnd(CDC*) { return TRUE; }

// ---- input ----
void CUBtn::OnLButtonDown(UINT, CPoint) {
    if (m_nState & UBS_DISABLED) return;
    SetCapture();
    m_nState |= UBS_PRESSED;
    m_bTracking = TRUE;
    UpdateBtn(TRUE);
    if (!(m_nState & UBS_FOCUSED)) {
        if (::GetFocus() != m_hWnd) SetFocus();
        if (m_bFocusable) m_nState |= UBS_FOCUSED;
    }
}

void CUBtn::OnMouseMove(UINT, CPoint pt) {
    if ((m_nState & UBS_DISABLED) || !m_bTracking) return;
    RECT rc;
    GetClientRect(&rc);
    bool inside = pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
    bool pressed = (m_nState & UBS_PRESSED) != 0;
    if (inside == pressed) return;
    if (inside) m_nState |= UBS_PRESSED;
    else m_nState &= ~UBS_PRESSED;
    UpdateBtn(TRUE);
}

void CUBtn::OnLButtonUp(UINT, CPoint pt) {
    if ((m_nState & UBS_DISABLED) || !m_bTracking) return;
    m_nState &= ~UBS_PRESSED;
    m_bTracking = FALSE;
    RECT rc;
    GetClientRect(&rc);
    bool inside = pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
    if (!inside) {
        UpdateBtn(TRUE);
        ::ReleaseCapture();
        return;
    }
    bool notify = true;
    switch (m_nStyle) {
    case 1: case 2: case 3:
        m_nState ^= UBS_CHECKED;
        break;
    case 4:
        ++m_nImgIdx;
        if (m_nImgIdx >= m_nImgCount) m_nImgIdx = 0;
        break;
    case 5:
        ++m_nImgIdx;
        if (m_nImgIdx >= static_cast<int>(m_images.size())) m_nImgIdx = 0;
        break;
    case 7:
        if (m_nState & UBS_CHECKED) notify = false;
        m_nState |= UBS_CHECKED;
        break;
    default:
        break;
    }
    UpdateBtn(TRUE);
    if (notify) Notify(BN_CLICKED);
    ::ReleaseCapture();
}

void CUBtn::OnLButtonDblClk(UINT, CPoint) {}

void CUBtn::OnSetFocus(CWnd* oldWnd) {
    if (!m_bFocusable) return;
    m_nState |= UBS_FOCUSED;
    UpdateBtn(TRUE);
    CWnd::OnSetFocus(oldWnd);
    Notify(BN_SETFOCUS);
}

void CUBtn::OnKillFocus(CWnd* newWnd) {
    CWnd::OnKillFocus(newWnd);
    m_nState &= ~UBS_FOCUSED;
    UpdateBtn(TRUE);
    Notify(BN_KILLFOCUS);
}

BOOL CUBtn::PreTranslateMessage(MSG* msg) {
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam == VK_RETURN &&
        msg->hwnd == m_hWnd) {
        if (msg->message == WM_KEYDOWN && (msg->lParam & (1 << 30))) return TRUE;
        bool fire = msg->message == WM_KEYUP ? !m_bEnterOnKeyDown : m_bEnterOnKeyDown != FALSE;
        if (fire) {
            PostMessage(WM_LBUTTONDOWN, 0, 0);
            ::Sleep(100);
            PostMessage(WM_LBUTTONUP, 0, 0);
        }
        return TRUE;
    }
    return CButton::PreTranslateMessage(msg);
}
