// CDlgHelp: its background, the two buttons, the "Help View" value and the keys.
#include "players/picture/DlgHelp.h"

#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/registry/registry.h"
#include "players/common/SkinImage.h"
#include "players/picture/PhotinoDefs.h"

namespace {
std::u16string Common(const char16_t* f) { return std::u16string(kCommonFolder) + f; }
std::u16string Res(const char16_t* f) { return std::u16string(kResFolder) + f; }
HFONT Font(int points) { return hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * points / 72), FW_NORMAL); }
}  // namespace

IMPLEMENT_DYNAMIC(CDlgHelp, CDialog)

BEGIN_MESSAGE_MAP(CDlgHelp, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(100, OnCheck)
    ON_BN_CLICKED(101, OnOk)
END_MESSAGE_MAP()

CDlgHelp::CDlgHelp(CWnd* parent) : CDialog(IDD_HELP, parent) {}

// The buttons draw from the background, the skins and the fonts: they go first.
CDlgHelp::~CDlgHelp() {
    m_btnCheck.DestroyWindow();
    m_btnOk.DestroyWindow();
    if (m_hCheckFont) ::DeleteObject(m_hCheckFont);
    if (m_hOkFont) ::DeleteObject(m_hOkFont);
}

BOOL CDlgHelp::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 800, 480, 0);
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    m_edcBack.FillSolidRect(kAlbumGrey);
    HDC b = m_edcBack.m_hDC;
    CEDC img;
    if (skinimg::Load(img, Res(u"Options_bg.png")))
        EGDILib::StretchBlt(b, 0, 0, 800, 480, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_NINE, 14,
                            FALSE);
    if (skinimg::Load(img, Res(u"Tip_Title.png"))) skinimg::Blend(b, 67, 47, img);
    if (skinimg::Load(img, Res(u"Tip_Image.png"))) skinimg::Blend(b, 166, 90, img);
    if (skinimg::Load(img, Res(u"Tip_Dot.png"))) skinimg::Blend(b, 67, 359, img);
    if (skinimg::Load(img, Common(u"Popup_Btn_Bg.png"))) {
        if (img.Height() == 64)
            EGDILib::StretchBlt(b, 467, 383, 265, 64, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY, STRETCH_HORZ,
                                2, TRUE);
        else
            skinimg::BlendScaled(b, 467, 383, 265, 64, img);
    }
    skinimg::Load(m_edcSelect, Common(u"Btn_Select.png"));
    skinimg::Load(m_edcFocus, Common(u"Btn_Focus.png"));
    skinimg::Load(m_edcPopupSelect, Common(u"Popup_Btn_Select.png"));
    skinimg::Load(m_edcPopupFocus, Common(u"Popup_Btn_Focus.png"));
    m_hCheckFont = Font(14);
    m_hOkFont = Font(20);

    skinimg::AddButtonImage(m_btnCheck, m_btnImages, Common(u"Check-box_tight.png"), RECT{2, 3, 36, 37});
    BTNTEXTITEM t{};
    t.pszText = kTextNeverAgain;
    t.rc = RECT{37, 3, 213, 40};
    t.uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    for (auto& c : t.crText) c = 0xAAADB0;
    m_btnCheck.AddBtnText(&t);
    m_btnCheck.SetBtnFont(m_hCheckFont);
    if (m_edcSelect.IsValid()) m_btnCheck.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    if (m_edcFocus.IsValid()) m_btnCheck.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    RECT rc{54, 395, 267, 435};
    m_btnCheck.Create(1, &rc, this, 100, m_edcBack.m_hDC);

    BTNTEXTITEM ok{};
    ok.pszText = kTextHelpOk;
    ok.rc = RECT{0, 0, 265, 64};
    ok.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    ok.crText[0] = ok.crText[3] = 0xFFFFFF;
    ok.crText[1] = 0x000000;
    ok.crText[2] = 0x808080;
    m_btnOk.AddBtnText(&ok);
    m_btnOk.SetBtnFont(m_hOkFont);
    if (m_edcPopupSelect.IsValid()) m_btnOk.SetBtnEDC(UBE_PRESSED, &m_edcPopupSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    if (m_edcPopupFocus.IsValid()) m_btnOk.SetBtnEDC(UBE_FOCUS, &m_edcPopupFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    rc = RECT{467, 383, 732, 447};
    m_btnOk.Create(0, &rc, this, 101, m_edcBack.m_hDC);
    SetTimer(TI_POSTINIT, 500);
    return TRUE;
}

void CDlgHelp::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

BOOL CDlgHelp::OnEraseBkgnd(CDC*) { return TRUE; }

void CDlgHelp::OnTimer(UINT_PTR id) {
    if (id != TI_POSTINIT) return;
    KillTimer(TI_POSTINIT);
    SetForegroundWindow();
    m_btnOk.SetBtnFocus(TRUE);
}

void CDlgHelp::OnCheck() {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegPhotino, kValHelpView, m_btnCheck.GetCheck() ? 0 : 1);
    ::RegFlushKey(HKEY_LOCAL_MACHINE);
}

void CDlgHelp::OnOk() { EndDialog(IDOK); }

BOOL CDlgHelp::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const WPARAM vk = msg->wParam;
        if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_HU_PREV || vk == VK_HU_NEXT) {
            (m_nNextKeyFocus == 0 ? m_btnCheck : m_btnOk).SetBtnFocus(TRUE);
            m_nNextKeyFocus ^= 1;
            return TRUE;
        }
    } else if (msg->message == WM_KEYUP && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        // A focused button has taken its Enter already.
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void CDlgHelp::OnDestroy() {
    KillTimer(TI_POSTINIT);
    CDialog::OnDestroy();
}
