// CSizeWarningPopUpDlg: its background, message, buttons and the stored skip value.
#include "players/video/SizeWarningPopUpDlg.h"

#include "common/ui/EGDILib.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/registry/registry.h"
#include "players/common/SkinImage.h"
#include "players/video/MovaraDefs.h"

namespace {
// With the corner at (112, 64) this size is centred on an 800 x 480 screen: (800 - 576) / 2 = 112
// and (480 - 352) / 2 = 64. A new size needs a new corner, both in the template and in
// OnInitDialog.
constexpr int kW = 576, kH = 352;
std::u16string Common(const char16_t* f) { return std::u16string(kCommonFolder) + f; }
const WCHAR kMessage[] =
    u"\uC7AC\uC0DD\uD560 \uC218 \uC5C6\uB294 \uACE0\uC6A9\uB7C9 \uB3D9\uC601\uC0C1 \uD30C\uC77C\uC785\uB2C8\uB2E4.\r\n"
    u"\uC6D0\uD65C\uD55C \uC7AC\uC0DD\uC744 \uC704\uD574\uC11C \uAD8C\uC7A5\uC0AC\uC774\uC988\uB97C \uCC38\uACE0\uD574 "
    u"\uC8FC\uC138\uC694\r\n(\uAD8C\uC7A5 \uC0AC\uC774\uC988 : 720*480\uC774\uD558, D1\uAE09 \uC774\uD558)";
const WCHAR kCheckText[] = u"\uB2E4\uC2DC \uBCF4\uC9C0 \uC54A\uAE30";

// The template is built in code and registered under the number the constructor hands to CDialog.
// That happens while static objects are set up, before a dialog can be opened.
AfxResourceInit g_template{[] {
    AfxDlgTemplate t;
    t.pixels = true;
    t.x = 112;
    t.y = 64;
    t.cx = kW;
    t.cy = kH;
    t.style = WS_POPUP;
    AfxRegisterDialogTemplate(IDD_SIZEWARNING, t);
}};
}  // namespace

IMPLEMENT_DYNAMIC(CSizeWarningPopUpDlg, CDialog)

BEGIN_MESSAGE_MAP(CSizeWarningPopUpDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CLOSE()
    ON_BN_CLICKED(1000, OnCheck)
    ON_BN_CLICKED(1001, OnOk)
    ON_BN_CLICKED(1002, OnNothing)
END_MESSAGE_MAP()

CSizeWarningPopUpDlg::CSizeWarningPopUpDlg(CWnd* parent) : CDialog(IDD_SIZEWARNING, parent) {}

CSizeWarningPopUpDlg::~CSizeWarningPopUpDlg() {
    // The buttons point into the kept pictures: they go first.
    m_btnCheck.DestroyWindow();
    m_btnOk.DestroyWindow();
    // Comes last, since the buttons were given the addresses of the frame surfaces deleted here.
    Release();
}

// Builds the whole look once: background, frame pictures and fonts first, then the buttons that
// use them, then the message. OnPaint afterwards just copies the result.
BOOL CSizeWarningPopUpDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetWindowPos(m_hWnd, HWND_TOP, 112, 64, kW, kH, 0);
    SetWindowText(u"SizeWarningPopup");
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, kW, kH);
    ::ReleaseDC(m_hWnd, dc);
    // The full fill followed by the smaller one leaves a 4-pixel orange border.
    m_edcBack.FillSolidRect(0x0041FF);
    RECT inner{4, 4, kW - 4, kH - 4};
    m_edcBack.FillSolidRect(&inner, 0x393029);
    CEDC img;
    // The plate under the OK button belongs to the background and covers the same area as rcOk: 26
    // + 524 = 550 and 266 + 62 = 328. The two must be changed together.
    if (skinimg::Load(img, Common(u"Popup_Btn_Bg.png"), 24))
        EGDILib::StretchBlt(m_edcBack.m_hDC, 26, 266, 524, 62, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY,
                            STRETCH_NINE, 2, FALSE);
    // The first pair is for the OK button, the second for the check. They are members because the
    // buttons receive their addresses.
    skinimg::Load(m_edcPopupSelect, Common(u"Popup_Btn_select.png"), 16);
    skinimg::Load(m_edcPopupFocus, Common(u"Popup_Btn_Focus.png"), 32);
    skinimg::Load(m_edcSelect, Common(u"Btn_select.png"), 16);
    skinimg::Load(m_edcFocus, Common(u"Btn_focus.png"), 32);
    // These heights are fixed pixel counts and don't follow the screen's dpi, as the layout is in
    // pixels too.
    m_hOkFont = hu::ui::MakeFont(-27, FW_NORMAL);
    m_hCheckFont = hu::ui::MakeFont(-19, FW_NORMAL);
    m_hMsgFont = hu::ui::MakeFont(-24, FW_NORMAL);

    // The "do not show again" check, made unchecked and then hidden.
    skinimg::AddButtonImage(m_btnCheck, m_btnImages, Common(u"Check-box_tight.png"), RECT{11, 6, 45, 39});
    BTNTEXTITEM t{};
    t.pszText = kCheckText;
    t.rc = RECT{54, 0, 359, 45};
    t.uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    // One colour for all text states, so the label looks the same whatever the button's state.
    for (auto& c : t.crText) c = 0xD7D6D4;
    m_btnCheck.AddBtnText(&t);
    m_btnCheck.SetBtnFont(m_hCheckFont);
    if (m_edcSelect.IsValid()) m_btnCheck.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    if (m_edcFocus.IsValid()) m_btnCheck.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    RECT rcCheck{193, 184, 376, 229};
    m_btnCheck.Create(1, &rcCheck, this, 1000, m_edcBack.m_hDC);
    m_btnCheck.SetCheck(0);
    m_btnCheck.ShowWindow(SW_HIDE);

    BTNTEXTITEM ok{};
    ok.pszText = u"\uD655\uC778";
    // The text area is as wide as the button, 550 - 26 = 524, so DT_CENTER centres the word on it.
    // It counts from the button's corner.
    ok.rc = RECT{0, 17, 524, 44};
    ok.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    ok.crText[0] = ok.crText[1] = ok.crText[3] = 0xFFFFFF;
    ok.crText[2] = 0x808080;
    m_btnOk.AddBtnText(&ok);
    m_btnOk.SetBtnFont(m_hOkFont);
    // A frame picture that failed to load is not attached; the button is still created without it.
    if (m_edcPopupSelect.IsValid()) m_btnOk.SetBtnEDC(UBE_PRESSED, &m_edcPopupSelect, DRAWMODE_BITBLT, STRETCH_NINE, 2);
    if (m_edcPopupFocus.IsValid()) m_btnOk.SetBtnEDC(UBE_FOCUS, &m_edcPopupFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
    RECT rcOk{26, 266, 550, 328};
    m_btnOk.Create(0, &rcOk, this, 1001, m_edcBack.m_hDC);

    // The message becomes part of the background surface. The old font is put back afterwards, so
    // that Release can delete m_hMsgFont.
    HGDIOBJ old = ::SelectObject(m_edcBack.m_hDC, m_hMsgFont);
    ::SetBkMode(m_edcBack.m_hDC, TRANSPARENT);
    ::SetTextColor(m_edcBack.m_hDC, 0xFFFFFF);
    // The sides stop at the 4-pixel border (572 = 576 - 4). Lines break at the \r\n in the text
    // and, through DT_WORDBREAK, wherever a line would be too wide.
    RECT msg{4, 63, 572, 201};
    ::DrawTextW(m_edcBack.m_hDC, kMessage, -1, &msg, DT_CENTER | DT_WORDBREAK);
    ::SelectObject(m_edcBack.m_hDC, old);
    // Marks OK as the focused button from the start.
    m_btnOk.SetBtnFocus(TRUE);
    // FALSE tells the dialog manager not to set the keyboard focus itself.
    return FALSE;
}

void CSizeWarningPopUpDlg::SaveSkip(DWORD value) {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"SizeWarnSkip", value);
    // Registry changes normally reach storage some time later; the flush writes them now, so the
    // choice survives a sudden loss of power.
    RegFlushKey(HKEY_LOCAL_MACHINE);
}

void CSizeWarningPopUpDlg::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, kW, kH, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// OnPaint covers the whole dialog, so there is nothing to erase.
BOOL CSizeWarningPopUpDlg::OnEraseBkgnd(CDC*) { return TRUE; }

// Stores the choice at the click, without waiting for OK: 1 when checked, 0 when not, so
// unchecking takes it back.
void CSizeWarningPopUpDlg::OnCheck() { SaveSkip(m_btnCheck.GetCheck() ? 1 : 0); }

// Goes through WM_CLOSE so that OK and any other way of closing end in OnClose. Posting lets the
// button's click finish first.
void CSizeWarningPopUpDlg::OnOk() { PostMessage(WM_CLOSE); }

void CSizeWarningPopUpDlg::OnNothing() {}

void CSizeWarningPopUpDlg::Release() {
    m_edcBack.DeleteEDC();
    m_edcPopupSelect.DeleteEDC();
    m_edcPopupFocus.DeleteEDC();
    m_edcSelect.DeleteEDC();
    m_edcFocus.DeleteEDC();
    // The loop takes addresses so that the members themselves become null.
    for (HFONT* f : {&m_hOkFont, &m_hCheckFont, &m_hMsgFont}) {
        if (*f) ::DeleteObject(*f);
        *f = nullptr;
    }
}

// Ends the modal loop with IDOK however the dialog was closed. The surfaces and fonts stay until
// the destructor.
void CSizeWarningPopUpDlg::OnClose() { EndDialog(IDOK); }
