// CLauncherFrame: construction and destruction, the window class, the message map and the
// frame's pre-translation of WM_APP_STATE.
#include "launcher/LauncherFrame.h"

#include <cstring>

#include "common/ipc/messages.h"
#include "launcher/PopUpDlgPwr.h"
#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/process.h"

IMPLEMENT_DYNCREATE(CLauncherFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CLauncherFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_LBUTTONUP()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_WM_PAINT()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CLauncherFrame::CLauncherFrame()
    : m_pPopUpDlgPwr(nullptr),
      m_anSpkVolPos{},
      m_anEarVolPos{},
      m_anBrightPos{},
      m_szMsgText{},
      m_bMainRunWaitArmed(FALSE),
      m_bBatteryCritical(0),
      m_bRearCamTopmost(FALSE),
      m_bUpdateRunning(FALSE),
      m_szOEMText{},
      m_bBattPopupPending(FALSE),
      m_bWaitMainRun(FALSE),
      m_bCreated(FALSE),
      m_mi{},
      m_nIdxBtnSel(0),
      m_nIdxBtnOld(-1),
      m_prcBtn(nullptr),
      m_nAniStep(0),
      m_nPulseShown(-1),
      m_bPressed(FALSE),
      m_bAniPause(FALSE),
      m_bAniRun(FALSE),
      m_pAniThread(nullptr),
      m_bImagesLoaded(FALSE),
      m_hSpinres(nullptr),
      m_hWaitCursor(nullptr),
      m_hOldCursor(nullptr),
      m_bKeyMoved(FALSE),
      m_bPartitionAsked(FALSE),
      m_nLastSoundState(-1),
      m_nLastNetIndicator(-1),
      m_bClosing(FALSE),
      m_atomHotKey{},
      m_bRemoteKeys(FALSE),
      m_bWaitAutorun(FALSE),
      m_nIconCount(0),
      m_nQuickViewAtStart(0),
      m_bClockTimers(FALSE),
      m_NaviFix{},
      m_bAutoUpgradeWait(FALSE),
      m_bUseLSensor(0),
      g_evLauncherRun(nullptr),
      g_evQuickviewRun(nullptr),
      m_hAfterRearCam(nullptr),
      m_bClosePopup(TRUE),
      m_bDoAutoRun(FALSE),
      m_bFirstPaintLogged(FALSE),
      m_nLastHour(-1),
      m_nLastMinute(-1),
      m_nTarvoAutoRoute(-1),
      m_nTarvoDataPresent(-1),
      m_nAutorun(-1),
      m_bSDAutoRunDone(FALSE),
      m_hPowerKeyThread(nullptr),
      m_bPowerKeyThreadRun(FALSE),
      m_bWaitCursorShown(FALSE),
      m_bBusyRunInfocask(FALSE),
      m_bBusyTarvoNipDmb(FALSE),
      m_bBusyDmbRunTarvo(FALSE),
      m_bBrightEditing(FALSE),
      m_bSoundEditing(FALSE),
      m_nACRemovals(0),
      m_bSetTouchLock(FALSE),
      m_nCurBriVal(0),
      m_bMultiShown(FALSE),
      m_nPanelLevels{{kNoPanelLevel, kNoPanelLevel, kNoPanelLevel, kNoPanelLevel, kNoPanelLevel},
                     {kNoPanelLevel, kNoPanelLevel, kNoPanelLevel, kNoPanelLevel, kNoPanelLevel}},
      m_bPanelTried(FALSE),
      m_nLSensorStep(0),
      m_nBklCurLevel(0),
      m_nBklMax(0),
      m_nBklMin(0),
      m_nBklTarget(0),
      m_bContivoOn(FALSE),
      m_bSDCardSeen(FALSE),
      m_csDraw{},
      m_csStartup{},
      m_hLauncherActive(nullptr),
      m_bLauncherActive(FALSE),
      m_hWndDC(nullptr),
      m_hPowerKeyEvent(nullptr) {
    m_cFuncMgr.SetFrame(this);
    // Released by OnClose.
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

CLauncherFrame::~CLauncherFrame() {
    NKDbgPrintfW(u"CLauncherFrame::~CLauncherFrame()\r\n");
    // The members' destructors free the surfaces and windows' objects; threads, events, fonts and
    // hot keys are gone by OnClose. What OnClose did not reach (a frame that never had a window)
    // goes here.
    m_cKeyMap.RemoveAll();
    delete m_pPopUpDlgPwr;
    m_pPopUpDlgPwr = nullptr;
    delete[] m_prcBtn;
    m_prcBtn = nullptr;
}

BOOL CLauncherFrame::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
    // The default rectangle is the whole 800 x 480 screen.
    return CFrameWnd::LoadFrame(id, style, parent, context);
}

BOOL CLauncherFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    // A class of its own, registered on the fly: no cursor, background brush or icon.
    cs.lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW);
    // The home screen's drawing (the clock and the pulse, from their threads, through window DCs)
    // leaves the frame's own child windows alone, as the device's windows always clip their
    // children: the volume window over the clock is not painted over.
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}

BOOL CLauncherFrame::PreTranslateMessage(MSG* msg) {
    // A program's end (WM_APP_STATE with lParam 2), as every program broadcasts it.
    if (msg && msg->message == WM_APP_STATE && msg->lParam == STATE_END) {
        const int app = static_cast<int>(msg->wParam);
        if (app == kProgramTable[PROG_TELVISTO].code) m_cFuncMgr.m_bTdmbStarted = FALSE;
        if (app == kProgramTable[PROG_BBOX_LIVE].code || app == kProgramTable[PROG_BBOX_PLAY].code)
            m_cFuncMgr.ConnectBlackBox();
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

void CLauncherFrame::PostGpsReceived() {
    // Called on the GPS reader thread.
    ::PostMessageW(m_hWnd, WM_LAUN_GPS_RECEIVED, 0, 0);
}

char* CLauncherFrame::WideToMultiByte(char* dst, const WCHAR* src, int size, UINT codePage) {
    if (!dst || !src || size <= 0) return nullptr;
    std::memset(dst, 0, static_cast<size_t>(size));
    if (::WideCharToMultiByte(codePage, 0, src, -1, dst, size, nullptr, nullptr) == 0) {
        dst[0] = 0;
        return nullptr;
    }
    return dst;
}
