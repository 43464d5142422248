// CSettingPageDlg: the shared frame of the settings pages.
#include "setting/SettingPageDlg.h"

#include "common/ipc/messages.h"
#include "common/ui/EImage.h"
#include "common/ui/EGDILib.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "setting/SettingDefs.h"

using namespace setting;

namespace {

// Gives the settings pages their common behaviour: an off-screen back buffer, drawing helpers,
// skinned buttons, the status strip, fonts and focus memory. Page content is drawn into the back
// buffer, and OnPaint or CopyToWindow copies it to the window. CreateBackBuffer therefore has to
// run before the drawing helpers, which otherwise do nothing, and before the close button and the
// strip, which are handed its device context. Skins and fonts belong to the page and are freed by
// ReleasePage when the object is destroyed.
std::u16string Common(const char16_t* file) { return std::u16string(kCommonFolder) + file; }
std::u16string Res(const char16_t* file) { return std::u16string(kResFolder) + file; }

}  // namespace

// Builds the template in memory, so a page needs no dialog resource of its own. An id that already
// has a template is left as it is, which makes repeated construction of a page harmless.
void EnsurePageTemplate(UINT id) {
    if (AfxFindDialogTemplate(id)) return;
    AfxDlgTemplate t;
    t.pixels = true;
    t.cx = 800;
    t.cy = 480;
    t.style = WS_POPUP;
    AfxRegisterDialogTemplate(id, t);
}

BEGIN_MESSAGE_MAP(CSettingPageDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CSettingPageDlg::CSettingPageDlg(UINT templateId) : CDialog(templateId, nullptr) { EnsurePageTemplate(templateId); }

CSettingPageDlg::~CSettingPageDlg() { ReleasePage(); }

// Runs modally, so the call returns when the pop-up closes. Any result other than 1 gives FALSE,
// including a pop-up that could not be shown.
BOOL CSettingPageDlg::ShowPagePopup(LPCWSTR text, int type) {
    POPUPINFO info{};
    info.nWidth = kPagePopupWidth;
    info.nHeight = kPagePopupHeight;
    info.nLeft = info.nTop = info.nRight = info.nBottom = 30;
    info.dwReserved0 = 1;
    info.dwReserved1[0] = 36;
    info.dwReserved1[1] = 17;
    info.nType = type;
    CPopUpDlg dlg(this);
    dlg.SetPopUpInfo(text, &info);
    return dlg.DoModal() == 1;
}

// The rectangle is relative to the button, not the page: the close button passes 0, 0, 50, 50
// although it stands at 741, 7.
void CSettingPageDlg::AddImage(CUBtn& btn, LPCWSTR path, RECT rc, int frames, int mode) {
    BTNIMAGEITEM it{};
    it.bFromFile = TRUE;
    it.pszPath = path;
    it.nFrames = frames;
    it.nDrawMode = mode;
    it.rc = rc;
    btn.AddBtnImage(&it);
}

void CSettingPageDlg::AddText(CUBtn& btn, LPCWSTR text, RECT rc, UINT format, BtnColours c) {
    BTNTEXTITEM t{};
    t.pszText = text;
    t.rc = rc;
    t.uFormat = format;
    // The slot order is fixed: normal, pressed, disabled, focus. Swapping two lines would show a
    // state in the wrong colour.
    t.crText[0] = c.normal;
    t.crText[1] = c.pressed;
    t.crText[2] = c.disabled;
    t.crText[3] = c.focus;
    t.bOwned = TRUE;
    btn.AddBtnText(&t);
}

// The two skins are loaded on first use and shared by the page's buttons. One that failed to load
// is tried again for the next button.
void CSettingPageDlg::LoadStateSkins() {
    if (!m_edcSelect.IsValid()) m_edcSelect.LoadFromFile(Common(u"Btn_select.png").c_str(), 32);
    if (!m_edcFocus.IsValid()) m_edcFocus.LoadFromFile(Common(u"Btn_focus.png").c_str(), 32);
}

void CSettingPageDlg::ApplyStateSkins(CUBtn& btn) {
    LoadStateSkins();
    // The button gets a pointer to the page's own skin, so the skin must outlive it. A skin that
    // did not load is left out.
    if (m_edcSelect.IsValid()) btn.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 10);
    if (m_edcFocus.IsValid()) btn.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
}

void CSettingPageDlg::FocusBtn(CUBtn& btn) {
    // A button without a window is not remembered, so the last valid focus target stays.
    if (btn.m_hWnd) m_hLastFocus = btn.m_hWnd;
    btn.SetBtnFocus(TRUE);
}

void CSettingPageDlg::CreateCloseButton(CUBtn& btn, UINT id) {
    AddImage(btn, Common(u"Top_Close_BT.png").c_str(), RECT{0, 0, 50, 50}, 4);
    ApplyStateSkins(btn);
    RECT rc{741, 7, 791, 57};
    btn.Create(0, &rc, this, id, m_edcBack.m_hDC);
    btn.ShowWindow(SW_SHOW);
}

void CSettingPageDlg::CreateBackBuffer(COLORREF fill, int width, int height) {
    // The screen context serves just as the model for the buffer and is released straight away.
    HDC screen = ::GetDC(nullptr);
    m_edcBack.CreateEDC(screen, width, height, 16);
    ::ReleaseDC(nullptr, screen);
    m_edcBack.FillSolidRect(fill);
}

void CSettingPageDlg::DrawImage(LPCWSTR path, int x, int y) {
    CEImage image;
    if (!m_edcBack.IsValid() || !image.Load(path)) return;
    RECT rc{x, y, x + static_cast<LONG>(image.m_ImageInfo.Width), y + static_cast<LONG>(image.m_ImageInfo.Height)};
    image.Draw(m_edcBack.m_hDC, &rc);
}

void CSettingPageDlg::DrawImageStretched(LPCWSTR path, RECT rc) {
    CEImage image;
    if (!m_edcBack.IsValid() || !image.Load(path)) return;
    image.Draw(m_edcBack.m_hDC, &rc);
}

void CSettingPageDlg::DrawTextIn(RECT rc, HFONT font, COLORREF colour, LPCWSTR text, UINT format) {
    if (!m_edcBack.IsValid()) return;
    HDC dc = m_edcBack.m_hDC;
    // The old font is put back afterwards because GDI cannot delete a font still selected into a
    // context, and ReleasePage deletes the page's fonts. With a null font the context keeps its
    // current one.
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, text, -1, &rc, format);
    if (old) ::SelectObject(dc, old);
}

// A dark line with a light one directly below gives an engraved look: y = 100 uses rows 100 and
// 101, from x = 30 to 770.
void CSettingPageDlg::DrawSeparator(int y, COLORREF dark, COLORREF light) {
    if (!m_edcBack.IsValid()) return;
    ::DrawLine(m_edcBack.m_hDC, 30, y, 770, y, LINE_SOLID, 1, dark, 0, 0);
    ::DrawLine(m_edcBack.m_hDC, 30, y + 1, 770, y + 1, LINE_SOLID, 1, light, 0, 0);
}

void CSettingPageDlg::DrawTopBar(LPCWSTR title, HFONT font) {
    // The stretched strip has to come first, since the title image and text are drawn over it. It
    // ends at x = 704, where the right-hand image begins.
    DrawImageStretched(Common(u"Top_leftBg.png").c_str(), RECT{0, 0, 704, 31});
    DrawImage(Res(u"Title_setting.png").c_str(), 0, 0);
    DrawImage(Common(u"Top_rightBg.png").c_str(), 704, 0);
    DrawTextIn(RECT{141, 0, 321, 30}, font, kTitleColour, title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// Shows a changed part of the buffer at once, without waiting for a paint message. Source and
// target use the same coordinates.
void CSettingPageDlg::CopyToWindow(RECT rc) {
    if (!m_hWnd || !m_edcBack.IsValid()) return;
    HDC dc = ::GetDC(m_hWnd);
    ::BitBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, m_edcBack.m_hDC, rc.left, rc.top, SRCCOPY);
    ::ReleaseDC(m_hWnd, dc);
}

HFONT CSettingPageDlg::Font(int pixels) {
    HFONT f = hu::ui::MakeFont(-pixels, FW_NORMAL);
    if (f) m_fonts.push_back(f);
    return f;
}

// The page takes ownership: the caller must neither delete the font nor adopt it twice, or it
// would be deleted twice.
HFONT CSettingPageDlg::AdoptFont(HFONT font) {
    if (font) m_fonts.push_back(font);
    return font;
}

void CSettingPageDlg::CreateIndicator(UINT id) {
    // The starting state comes from the registry; later changes arrive through FollowMute.
    m_nMute = CSettingManager::ReadMuteFlag();
    RECT rc{494, 0, 738, 30};
    m_indicator.Create(WS_CHILD | WS_VISIBLE, &rc, this, id, m_edcBack.m_hDC);
    m_indicator.SetMute(m_nMute);
}

// TRUE marks the message as a mute notice, even when its wParam is neither 0 nor 1 and the state
// stays as it was.
BOOL CSettingPageDlg::FollowMute(const MSG* msg) {
    if (msg->message != WM_LAUN_MUTE_CHANGED) return FALSE;
    if (msg->wParam == 1) m_nMute = 1;
    else if (msg->wParam == 0) m_nMute = 0;
    if (m_indicator.m_hWnd) m_indicator.SetMute(m_nMute);
    return TRUE;
}

void CSettingPageDlg::PlaceFullScreen(bool title, bool show) {
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 800, 480, SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    if (title) SetWindowText(u"Setting");
}

void CSettingPageDlg::ReleasePage() {
    m_indicator.ReleaseIndicator();
    m_edcSelect.DeleteEDC();
    m_edcFocus.DeleteEDC();
    for (HFONT f : m_fonts) ::DeleteObject(f);
    // Emptying the list keeps a second call from deleting the same fonts again.
    m_fonts.clear();
}

void CSettingPageDlg::OnPaint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a buffer: they validate the window, which would
    // otherwise keep receiving paint messages.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid())
        ::BitBlt(dc, 0, 0, m_edcBack.Width(), m_edcBack.Height(), m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// Reports the background as erased, since OnPaint copies the whole buffer; erasing first would
// flicker.
BOOL CSettingPageDlg::OnEraseBkgnd(CDC*) { return TRUE; }

BOOL CSettingPageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Remembers the control that last took the focus, for OnSetFocus to return to.
    if (HIWORD(wParam) == BN_SETFOCUS && lParam) m_hLastFocus = reinterpret_cast<HWND>(lParam);
    return CDialog::OnCommand(wParam, lParam);
}

void CSettingPageDlg::OnSetFocus(CWnd* old) {
    CDialog::OnSetFocus(old);
    // The remembered window may have been destroyed since, or its handle reused elsewhere, so it
    // must still exist and be a child of this page.
    if (m_hLastFocus && ::IsWindow(m_hLastFocus) && ::IsChild(m_hWnd, m_hLastFocus)) ::SetFocus(m_hLastFocus);
}

void CSettingPageDlg::OnDestroy() {
    CDialog::OnDestroy();
    // The strip stops its clock; the skins, fonts and back buffer the buttons draw from stay until
    // the page object goes, after its windows.
    if (m_indicator.m_hWnd) m_indicator.ReleaseIndicator();
}
