// CPopUpDlgPwr: the power pop-up's modes, its countdown and the power-off it leads to.
#include "launcher/PopUpDlgPwr.h"

#include "launcher/LauncherDefs.h"
#include "launcher/PowerOff.h"
#include "platform/core/debug.h"

IMPLEMENT_DYNAMIC(CPopUpDlgPwr, CDialog)

BEGIN_MESSAGE_MAP(CPopUpDlgPwr, CDialog)
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_CLOSE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPopUpDlgPwr::CPopUpDlgPwr(CWnd* parent)
    : CDialog(IDD_POPUP_PWR, parent),
      m_hLargeFont(nullptr),
      m_hOldLargeFont(nullptr),
      m_hMediumFont(nullptr),
      m_hOldMediumFont(nullptr),
      m_hSmallFont(nullptr),
      m_hOldSmallFont(nullptr),
      m_rcPopUp{112, 64, 688, 416},
      m_uCountdownFormat(0),
      m_nTimerId(0),
      m_nMode(PWR_MODE_NONE),
      m_nDuration(0),
      m_nSecondsLeft(0),
      m_nVariant(0),
      m_pActions(nullptr) {}

CPopUpDlgPwr::~CPopUpDlgPwr() = default;

BOOL CPopUpDlgPwr::OnInitDialog() {
    CDialog::OnInitDialog();
    // TODO(screens): "Launcher_Popup", fonts cleared, rectangle and format, top-most 576 x 352
    // hidden, centred.
    return TRUE;
}

BOOL CPopUpDlgPwr::PreTranslateMessage(MSG* msg) {
    // TODO(screens): WM_LBUTTONUP inside: mode 0 power-off C, mode 3 cancel (1310); outside swallowed.
    return CDialog::PreTranslateMessage(msg);
}

void CPopUpDlgPwr::SetMode(int mode, int durationMs, int variant) {
    // TODO(screens): stop a running mode; store; the mode's picture.
    m_nMode = mode;
    m_nDuration = durationMs;
    m_nVariant = variant;
}

void CPopUpDlgPwr::DrawPopUp() {
    // TODO(screens): background, texts, picture; timer 14.
}

void CPopUpDlgPwr::StopTimer() {
    // TODO(screens): KillTimer(14) when the id is not 0.
}

void CPopUpDlgPwr::ReleasePopUp() {
    // TODO(screens): fonts and surfaces; mode -1, timer id 0.
    m_nMode = PWR_MODE_NONE;
    m_nTimerId = 0;
}

void CPopUpDlgPwr::ClosePopUp() {
    ReleasePopUp();
    if (m_hWnd) DestroyWindow();
}

void CPopUpDlgPwr::DrawCountdown(int seconds) {
    // TODO(screens): the countdown line of modes 3 and 0.
    (void)seconds;
}

void CPopUpDlgPwr::OnPaint() {
    // TODO(screens): copy the background surface.
    CWnd::OnPaint();
}

void CPopUpDlgPwr::OnTimer(UINT_PTR id) {
    // TODO(screens): countdown steps (sequences A and B at 0) or the notice's end.
    CDialog::OnTimer(id);
}

void CPopUpDlgPwr::OnClose() {
    DestroyWindow();
}

BOOL CPopUpDlgPwr::OnEraseBkgnd(CDC*) { return TRUE; }
