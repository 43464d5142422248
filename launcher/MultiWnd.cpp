// CMultiWnd: the quick panel's layout, buttons, level bars, keys, clock and indicators, and its
// showing and hiding.
#include "launcher/MultiWnd.h"

#include "launcher/LauncherDefs.h"
#include "launcher/LauncherFrame.h"
#include "platform/core/debug.h"

IMPLEMENT_DYNAMIC(CMultiWnd, CWnd)

BEGIN_MESSAGE_MAP(CMultiWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_MULTI_FIRST, IDC_MULTI_LAST, OnBtnClicked)
    ON_CONTROL_RANGE(BN_SETFOCUS, IDC_MULTI_FIRST, IDC_MULTI_LAST, OnBtnSetFocus)
    ON_CONTROL_RANGE(BN_KILLFOCUS, IDC_MULTI_FIRST, IDC_MULTI_LAST, OnBtnKillFocus)
    ON_WM_ERASEBKGND()
    ON_WM_ACTIVATE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CMultiWnd::CMultiWnd()
    : m_rcGrid{},
      m_rcIcon{},
      m_rcLabel{},
      m_rcWnd{0, 0, 800, 480},
      m_rcClock{606, 0, 708, 30},
      m_rcSound{537, 0, 657, 30},
      m_hLabelFont(nullptr),
      m_hNumberFont(nullptr),
      m_rcLevelNumber{},
      m_pBtn(nullptr),
      m_pKeyMap(nullptr),
      m_nBtnCount(0),
      m_nFocusedIdx(0),
      m_nAutoBright(0),
      m_bBusy(FALSE),
      m_bProgramStarted(FALSE),
      m_bHideRequested(FALSE),
      m_nUseLSensor(0),
      m_pFrame(nullptr) {}

CMultiWnd::~CMultiWnd() {
    // TODO(screens): when the buttons are released after ReleaseButtons closed their windows.
    delete[] m_pBtn;
    m_pBtn = nullptr;
    delete[] m_pKeyMap;
    m_pKeyMap = nullptr;
}

BOOL CMultiWnd::Create(CLauncherFrame* frame) {
    // TODO(screens): the hidden WS_POPUP "MultiWnd" (0, 0, 800, 480), a registered plain class.
    m_pFrame = frame;
    return FALSE;
}

void CMultiWnd::RefreshAll() {
    // TODO(screens): DrawSoundIndicator, RefreshVolume, UpdateMuteButton, RefreshBrightness, Invalidate.
}

BOOL CMultiWnd::UpdateProgramButtons() {
    // TODO(screens): the covering programs (rows 4, 9, 22 - "not running" for 22 -, 3 with
    // "Infocask" in front); enable, check and disable buttons 1-9; the focus mark.
    m_nFocusedIdx = 0;
    return FALSE;
}

void CMultiWnd::StopHideTimer() {
    // TODO(screens): KillTimer(1); clear the program-started flag.
    m_bProgramStarted = FALSE;
}

void CMultiWnd::UpdateMuteButton() {
    // TODO(screens): image 0 of button 10 when muted (cached state), else image 1.
}

void CMultiWnd::DrawSoundIndicator() {
    // TODO(screens): the frame of m_mi.nSound at (537, 0).
}

void CMultiWnd::DrawClock() {
    // TODO(screens): AM/PM and the five glyphs from m_mi's time.
}

void CMultiWnd::ClosePanel() {
    // TODO(screens): free the indicators, ReleaseButtons, the other surfaces, WM_CLOSE.
}

void CMultiWnd::ReleaseButtons() {
    // TODO(screens): WM_CLOSE to the 25 buttons and 7 bars, delete the fonts, free the key map.
}

BOOL CMultiWnd::PreTranslateMessage(MSG* msg) {
    // TODO(screens): key 214 up closes; 1306; arrow keys with the layout's special cases; volume keys.
    return CWnd::PreTranslateMessage(msg);
}

void CMultiWnd::SetLiveViewButton(BOOL show, BOOL enable) {
    // TODO(screens): button 9 shown and enabled, or hidden and disabled.
    (void)show;
    (void)enable;
}

void CMultiWnd::UpdateStepButtons(BOOL volume, int item, int level) {
    // TODO(screens): the decrease/increase pair of the item by the level.
    (void)volume;
    (void)item;
    (void)level;
}

int CMultiWnd::GetProgramIndex(int button) {
    // TODO(screens): (0, 1, 2, 5, 6, 10, 8, 7, 14)[button - 1]; -1 outside 1-9.
    (void)button;
    return -1;
}

int CMultiWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    // TODO(screens): "MultiWnd", CreateLayout, DrawBackground, CreateButtons, CreateIndicators,
    // the level-number rectangles.
    return 0;
}

void CMultiWnd::OnPaint() {
    // TODO(screens): copy the background surface.
    CWnd::OnPaint();
}

void CMultiWnd::OnBtnClicked(UINT id) {
    // TODO(screens): close, mute, program buttons (StartProgram), volume and brightness steps.
    (void)id;
}

void CMultiWnd::OnBtnSetFocus(UINT id) { (void)id; }

void CMultiWnd::OnBtnKillFocus(UINT id) { (void)id; }

BOOL CMultiWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CMultiWnd::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CWnd::OnActivate(state, other, minimized);
    // TODO(screens): left: 1635 (1, 0) and the hide timer; activated: hide after a start, else
    // 1635 (1, 1) and WM_MULTI_SETFOCUS.
}

void CMultiWnd::OnTimer(UINT_PTR id) {
    // TODO(screens): timer 1: ask the frame to hide the panel (WM_RUN_MULTI 0).
    CWnd::OnTimer(id);
}

void CMultiWnd::CreateLayout() {
    // TODO(screens): 25 buttons, the grid, icon and label rectangles, the key map.
}

void CMultiWnd::DrawBackground() {
    // TODO(screens): the top bar, lines, tiles, texts, labels.
}

void CMultiWnd::CreateButtons() {
    // TODO(screens): the button table and the seven bars.
}

void CMultiWnd::CreateIndicators() {
    // TODO(screens): the sound indicator, clock glyphs and backups.
}

void CMultiWnd::StartProgram(int button) {
    // TODO(screens): busy and started flags, click, CheckExcutableApp, ExcuteProgram or the notice.
    (void)button;
}

void CMultiWnd::DrawLevelNumber(int id, int level) {
    // TODO(screens): "%02d" in the bar's number place.
    (void)id;
    (void)level;
}

void CMultiWnd::RefreshVolume() {
    // TODO(screens): speaker and earphone levels to their bars and numbers.
}

void CMultiWnd::RefreshBrightness() {
    // TODO(screens): the layout by UseLightSensor and UseAutoBright.
}

CUBar* CMultiWnd::Bar(int index) {
    if (index == MBAR_SPEAKER) return &m_barVolume[0];
    if (index == MBAR_EARPHONE) return &m_barVolume[1];
    if (index >= MBAR_DAY && index < MBAR_COUNT) return &m_barBright[index - MBAR_DAY];
    return nullptr;
}
