// CSettingSetUpgradeDlg: starting the card's update program and closing once it runs.
#include "setting/SettingSetUpgradeDlg.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/UiConfig.h"
#include "platform/core/process.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/devices/trust/trust.h"
#include "setting/SettingDefs.h"

using namespace setting;

// Shows a two-button page over a full-screen picture and starts the card's update program on
// confirm. OnInitDialog paints the back buffer first because the buttons are created with its DC.
// OnConfirm leaves the page open under a wait cursor. The page then ends with OnOK when
// WM_UPDATE_RUNNING arrives, while the cancel button ends it through OnCancel.
IMPLEMENT_DYNAMIC(CSettingSetUpgradeDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetUpgradeDlg, CSettingPageDlg)
    ON_WM_CLOSE()
    ON_BN_CLICKED(IDC_CANCEL, OnCancelButton)
    ON_BN_CLICKED(IDC_CONFIRM, OnConfirm)
    ON_MESSAGE(WM_UPDATE_RUNNING, OnUpdateRunning)
END_MESSAGE_MAP()

CSettingSetUpgradeDlg::CSettingSetUpgradeDlg() : CSettingPageDlg(kTemplate) {}

BOOL CSettingSetUpgradeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceFullScreen(true, false);
    DrawBackground();
    CreateControls();
    return TRUE;
}

void CSettingSetUpgradeDlg::DrawBackground() {
    CreateBackBuffer(0x000000);
    DrawImage((std::u16string(kResFolder) + u"Firmware_Bg.bmp").c_str(), 0, 0);
    DrawImage((std::u16string(kResFolder) + u"Firmware_01.bmp").c_str(), 62, 88);
}

void CSettingSetUpgradeDlg::CreateControls() {
    AdoptFont(hu::ui::MakeFont(-(hu::ui::ScreenDpiY() * 20 / 72), FW_NORMAL));
    const struct {
        UINT id;
        RECT rc;
        const WCHAR* image;
    } specs[2] = {{IDC_CANCEL, {57, 389, 400, 453}, u"Firmware_Cancle_Btn_32bit.png"},
                  {IDC_CONFIRM, {400, 389, 743, 453}, u"Firmware_Confirm_Btn_32bit.png"}};
    for (int i = 0; i < 2; ++i) {
        // The image rectangle equals the button's size: 400 - 57 = 343 wide and 453 - 389 = 64
        // high. The two buttons meet at x = 400.
        AddImage(m_btn[i], (std::u16string(kResFolder) + specs[i].image).c_str(), RECT{0, 0, 343, 64});
        ApplyStateSkins(m_btn[i]);
        m_btn[i].Create(0, &specs[i].rc, this, specs[i].id, m_edcBack.m_hDC);
        m_btn[i].ShowWindow(SW_SHOW);
    }
    m_nFocus = 1;
    FocusBtn(m_btn[1]);
}

void CSettingSetUpgradeDlg::OnCancelButton() { OnCancel(); }

void CSettingSetUpgradeDlg::OnConfirm() {
    // The search goes by window title. When it finds one, the press does nothing more, so a second
    // copy is not started.
    if (::FindWindowW(nullptr, hu::ipc::kWndVxUpdate)) return;  // the update program runs already
    m_mgr.SetWaitCursor(m_hWnd, 1);
    // The card's file is started only as the trust check accepts it, from the bytes it checked.
    const bool started = wce::StartTrustedCardProgram(kCardUpdater, nullptr) != FALSE;
    // Only a failed start restores the cursor here. After a successful one it stays until
    // OnUpdateRunning clears it.
    if (!started) {
        NKDbgPrintfW(u"[SETTING] the update program did not start\r\n");
        m_mgr.SetWaitCursor(m_hWnd, 0);
    }
}

LRESULT CSettingSetUpgradeDlg::OnUpdateRunning(WPARAM, LPARAM) {
    m_mgr.SetWaitCursor(m_hWnd, 0);
    Sleep(1000);
    OnOK();
    return 0;
}

void CSettingSetUpgradeDlg::OnClose() { Default(); }

BOOL CSettingSetUpgradeDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
            case 13:
                return TRUE;
            // With two buttons, left and right both swap the focus: left from 1 gives 0, and left
            // from 0 wraps to 1.
            case 37: case 215:
                m_nFocus = m_nFocus == 0 ? 1 : 0;
                FocusBtn(m_btn[m_nFocus]);
                return TRUE;
            case 39: case 216:
                m_nFocus = m_nFocus == 1 ? 0 : 1;
                FocusBtn(m_btn[m_nFocus]);
                return TRUE;
            case 38: case 40:
                return TRUE;
            default:
                break;
        }
    }
    // This also stops the release of Enter, since the test does not look at the message type.
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
