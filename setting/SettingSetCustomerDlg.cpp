// CSettingSetCustomerDlg: the support entries drawn once, the close button and the close keys.
#include "setting/SettingSetCustomerDlg.h"

#include "setting/SettingDefs.h"

using namespace setting;

namespace {

// Draws the support entries as fixed text into the back buffer when the page opens, and leaves the
// user nothing to do but close it. OnInitDialog places the window without showing it, then draws,
// then creates the button. The closing paths, the button and the key-up of 209 or 214, both end in
// OnOK.
constexpr COLORREF kContactColour = 0x000050;  // RGB(80, 0, 0)
constexpr UINT kLine = DT_VCENTER | DT_SINGLELINE;

}  // namespace

// The runtime class names CDialog as its base because CSettingPageDlg declares none; messages
// still pass through CSettingPageDlg by way of the message map.
IMPLEMENT_DYNAMIC(CSettingSetCustomerDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetCustomerDlg, CSettingPageDlg)
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_CLOSE, OnCloseButton)
END_MESSAGE_MAP()

CSettingSetCustomerDlg::CSettingSetCustomerDlg() : CSettingPageDlg(kTemplate) {}

BOOL CSettingSetCustomerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceFullScreen(true, false);
    DrawBackground();
    CreateControls();
    return TRUE;
}

void CSettingSetCustomerDlg::DrawBackground() {
    // The buffer must exist before the calls below, since they all draw into it.
    CreateBackBuffer(kPageBackground);
    HFONT title = Font(18), label = Font(22), contact = Font(22), centre = Font(19);
    DrawTopBar(u"고객지원", title);
    const std::u16string dot = std::u16string(kResFolder) + u"Text_front_dot.png";
    // Each dot sits 8 pixels below the top of its heading: 95 against 87, 174 against 166, 252
    // against 244.
    for (int y : {95, 174, 252}) DrawImage(dot.c_str(), 76, y);
    DrawTextIn(RECT{115, 87, 735, 115}, label, kHeadingColour, u"온라인상담", kLine);
    DrawTextIn(RECT{115, 117, 735, 145}, contact, kContactColour, u"제품 홈페이지의 고객지원 게시판", kLine);
    DrawTextIn(RECT{115, 166, 735, 194}, label, kHeadingColour, u"전화상담", kLine);
    DrawTextIn(RECT{115, 196, 735, 224}, contact, kContactColour, u"제품 설명서에 적힌 고객센터 전화번호", kLine);
    DrawTextIn(RECT{115, 244, 735, 272}, label, kHeadingColour, u"서비스센터", kLine);
    DrawTextIn(RECT{115, 274, 735, 300}, centre, kContactColour, u"가까운 서비스센터는 타르보의 장소 검색에서", kLine);
    DrawTextIn(RECT{115, 300, 735, 326}, centre, kContactColour, u"\"서비스센터\"를 검색하여 찾으실 수 있습니다.", kLine);
    DrawSeparator(356, kLineDark, kLineLight);
    CreateIndicator(IDC_INDICATOR);
}

void CSettingSetCustomerDlg::CreateControls() { CreateCloseButton(m_btnClose, IDC_CLOSE); }

void CSettingSetCustomerDlg::OnClose() { Default(); }

void CSettingSetCustomerDlg::OnCloseButton() { OnOK(); }

BOOL CSettingSetCustomerDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const UINT key = static_cast<UINT>(msg->wParam);
        // With a single button there is nowhere to move, so these keys only put the focus mark on
        // it.
        if (key == VK_UP || key == VK_DOWN || key == 215 || key == 216) {
            FocusBtn(m_btnClose);
            return TRUE;
        }
    } else if (msg->message == WM_KEYUP && (msg->wParam == 209 || msg->wParam == 214)) {
        OnOK();
        return TRUE;
    }
    FollowMute(msg);
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
