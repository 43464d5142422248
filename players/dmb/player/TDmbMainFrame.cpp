// CTDmbMainFrame: creation, layout of the normal view, drawing, timer slots, start and close.
#include "players/dmb/player/TDmbUtil.h"
#include "players/dmb/player/TDmbMainFrame.h"

#include <malloc.h>

#include <algorithm>
#include <string>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/EGDILib.h"
#include "players/dmb/player/TDmbPopUp.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "platform/windowing/winuser.h"
#include "players/common/SkinImage.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"
#include "players/dmb/player/ButtonImages.h"
#include "players/dmb/player/FrameRules.h"
#include "players/dmb/player/PlayerDialogs.h"

namespace {
std::u16string Common(const char16_t* name) { return std::u16string(u"\\ResidentFlash\\Common\\") + name; }
std::u16string Img(const char16_t* name) { return std::u16string(u"\\ResidentFlash\\Telvisto\\Images\\") + name; }
constexpr const WCHAR* kFrameClass = u"TDmbMainFrame";
constexpr UINT kMsgTDmbClosedNotice = 1954;

// Coordinates in rc are those of the 800 x 480 frame, while box counts from the button's own
// corner. For IDC_TDMB_SCAN the button is 124 x 60 at (348, 418) and its icon box starts at (19,
// 11), so the icon lands at (367, 429) in the frame.
struct ButtonSpec {
    UINT id;
    RECT rc;
    int style;
    bool player;  // image in the player's folder
    const char16_t* image;
    RECT box;     // the image's place inside the button
    int bg;       // 0 none, 1 bottom row, 2 tabs
};
// Row i describes m_btn[i]: creation and Button() pair the two arrays by index alone, so a row
// added, removed or moved here must be matched in the size of m_btn and in the loops that count to
// 12. Id 103 has no row.
const ButtonSpec kButtons[12] = {
    {IDC_TDMB_CLOSE, {741, 7, 791, 57}, 0, false, u"Top_Close_BT.png", {0, 0, 50, 50}, 0},
    {IDC_TDMB_OPTION, {0, 418, 72, 478}, 0, false, u"Bottom_Setting_Icon.png", {18, 11, 57, 49}, 1},
    {IDC_TDMB_SCAN, {348, 418, 472, 478}, 0, true, u"DMBBottom_ChannelScan_Icon.png", {19, 11, 58, 49}, 1},
    {IDC_TDMB_TARVO, {474, 418, 598, 478}, 0, true, u"Bottom_Tarvo_Icon.png", {44, 11, 83, 49}, 1},
    {IDC_TDMB_VOLUME, {600, 418, 724, 478}, 6, false, u"Bottom_SoundOn_Icon.png", {31, 11, 70, 49}, 1},
    {IDC_TDMB_MULTI, {726, 418, 798, 478}, 0, false, u"Bottom_Multi_Icon.png", {17, 11, 56, 49}, 1},
    {IDC_TDMB_TV, {473, 62, 589, 97}, 1, true, u"Dmb_TV_BT.png", {0, 0, 116, 35}, 2},
    {IDC_TDMB_RADIO, {589, 62, 705, 97}, 1, true, u"Dmb_Radio_BT.png", {0, 0, 116, 35}, 2},
    {IDC_TDMB_PAGEUP, {732, 110, 790, 168}, 0, false, u"Control_Pageup_BT.png", {0, 0, 58, 58}, 0},
    {IDC_TDMB_PAGEDOWN, {732, 313, 790, 371}, 0, false, u"Control_Pagedown_BT.png", {0, 0, 58, 58}, 0},
    {IDC_TDMB_MOVEUP, {732, 179, 790, 237}, 0, false, u"Control_Up_BT.png", {0, 0, 58, 58}, 0},
    {IDC_TDMB_MOVEDOWN, {732, 244, 790, 302}, 0, false, u"Control_Down_BT.png", {0, 0, 58, 58}, 0},
};
}  // namespace

// The cast gives null both when no frame exists and when the global points to another kind of
// ITDmbPlayerFrame, so callers have to test the result.
CTDmbMainFrame* TDmbFrame() { return dynamic_cast<CTDmbMainFrame*>(g_pTDmbMainFrame); }

void RegisterTDmbMainFrame() {
    SetPlayerFrameFactory([]() -> ITDmbPlayerFrame* {
        // The frame is made on the heap through its runtime class, and only as an object: the
        // window comes later, in StartPlayer. If creation yields null, the cast passes null on to
        // the caller.
        CObject* object = RUNTIME_CLASS(CTDmbMainFrame)->CreateObject();
        return dynamic_cast<CTDmbMainFrame*>(object);
    });
}

IMPLEMENT_DYNCREATE(CTDmbMainFrame, CFrameWnd)

CTDmbMainFrame::CTDmbMainFrame()
    : m_Timers{{1, 0, 1000, "Draw Indicator"}, {2, 0, 10000, "Hide Focus"}, {3, 0, 1000, "Tarvo Ment"}} {}

CTDmbMainFrame::~CTDmbMainFrame() {
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        HWND h = m_hWnd;
        ::DestroyWindow(h);
    }
    // The buttons let go of their pictures before the pictures (members declared after them) go.
    for (CUBtn& b : m_btn) b.DestroyWindow();
    if (m_pStartAirplayThread) {
        // The stop flag goes up before the wait, so that the thread has its signal to end while
        // this one blocks. The wait has no time limit because the thread works with this object
        // and must not outlive it.
        m_bStopAirplay = TRUE;
        ::WaitForSingleObject(m_pStartAirplayThread, INFINITE);
        ::CloseHandle(m_pStartAirplayThread);
        m_pStartAirplayThread = nullptr;
    }
    // The global is cleared only if it still points here, so destroying an old frame cannot wipe
    // the pointer to a newer one.
    if (g_pTDmbMainFrame == this) g_pTDmbMainFrame = nullptr;
    delete m_pPopUp;
    if (m_hFont) ::DeleteObject(m_hFont);
}

BOOL CTDmbMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    // The window class is registered once per process. The flag is static because a frame is made
    // anew for each showing of the player, while the class stays registered.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ::DefWindowProcW;
        // The null brush leaves the background unpainted. Draw covers the whole client area from
        // an off-screen picture, and a brush would only flash up before it.
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
        wc.lpszClassName = kFrameClass;
        AfxRegisterClass(&wc);
        registered = true;
    }
    cs.lpszClass = kFrameClass;
    // The frame never draws over its children: the screen window, the bars and the buttons each
    // paint their own part (the background held behind a hidden button stays the frame's own).
    cs.style |= WS_CLIPCHILDREN;
    return CFrameWnd::PreCreateWindow(cs);
}

// ---- registry readings ----

BOOL CTDmbMainFrame::IsTripdialViewType2() {
    DWORD v = 0;
    ReadRegDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Tripdial\\", u"VIEW_TYPE", &v, 0);
    return v == 2;
}

DWORD CTDmbMainFrame::GetTripStaticPos() {
    DWORD v = 0;
    ReadRegDWORD(HKEY_CURRENT_USER, u"SOFTWARE\\Tripdial\\", u"TRIP_STATIC_POS", &v, 0);
    return v;
}

BOOL CTDmbMainFrame::IsDmbNipLeft() {
    DWORD v = 0;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, u"SYSTEM\\VANTELRIC", u"DMBNIP", &v, 0);
    return v != 0;
}

BOOL CTDmbMainFrame::IsSoundOn() {
    DWORD v = 0;
    // A value that can't be read counts as sound on. Otherwise the value has the opposite sense of
    // the result: Mute 0 gives TRUE, and another number gives FALSE.
    if (ReadRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"Mute", &v, 0) != ERROR_SUCCESS) return TRUE;
    return v == 0;
}

BOOL CTDmbMainFrame::IsScanning() const { return g_TDmb.IsScanning(); }

// ---- start ----

void CTDmbMainFrame::StartPlayer(int screenSize) {
    CTelvistoConfig::WriteRendererCaching();
    // Sizes outside 0 to 4 fall back to 0: 4 is kept, while 5 or -1 becomes 0. The value is stored
    // before the window exists, and the steps after creation read it back to size the screen
    // window and to show or hide the buttons.
    g_Doc.m_eScreenSize = screenSize >= 0 && screenSize <= 4 ? screenSize : 0;
    g_Doc.m_Config.LoadConfig();
    g_Doc.m_Config.ReadRemoconType();
    // The frame's window does not exist yet: the pictures are made for the screen.
    g_Doc.m_Adv.Reload(m_hWnd);
    g_Doc.m_Adv.LoadAniImage(m_hWnd);
    // The warning dialog is a replaceable hook. Without one the start goes on as if the user had
    // answered OK. Its parent is null because the frame usually has no window at this point.
    const int answer = TDmbDialogs().warning ? TDmbDialogs().warning(nullptr) : IDOK;
    if (answer == IDCANCEL) {
        // Without a window there is nothing to receive WM_CLOSE, so this branch sends the state
        // broadcast that OnClose would have sent and deletes the object itself. The caller must
        // not touch the frame after a start that ended this way.
        if (!m_hWnd) {
            ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, 2, 2);
            delete this;
        } else {
            PostMessage(WM_CLOSE);
        }
        return;
    }
    // OnCreate runs inside this call, so once it succeeds the child windows exist and
    // m_wndScreen.m_hWnd can be handed to the engine below. The timers also have to wait until
    // here, since BeginTimer does nothing without a window.
    if (!Create(nullptr, nullptr, WS_VISIBLE, RECT{0, 0, 800, 480}, nullptr, nullptr)) {
        TDmbLog("[TDMB] CTDmbMainFrame::StartPlayer> the frame window was not made");
        return;
    }
    BeginTimer(TIMER_SLOT_INDICATOR);
    BeginTimer(TIMER_SLOT_HIDE_FOCUS);
    // The frame takes the foreground and hands it back to the window in front (its activation
    // messages go round), then takes it for good: the player the user asked for ends in front.
    HWND fg = ::GetForegroundWindow();
    ::SetForegroundWindow(m_hWnd);
    if (fg && ::IsWindow(fg) && fg != m_hWnd) ::SetForegroundWindow(fg);
    ::SetForegroundWindow(m_hWnd);
    // The engine can still be initialised from an earlier showing: OnClose leaves it up when TPEG
    // is enabled. Only a fresh engine gets Init, cleared reception statistics and the diagnostic
    // timer.
    if (!g_TDmb.IsInit()) {
        g_TDmb.Init(g_pMainFrame ? g_pMainFrame->m_hWnd : nullptr);
        if (g_pMainFrame) {
            g_pMainFrame->ResetReceptionStatistics();
            g_pMainFrame->BeginTimer(CMainFrame::TIMER_DIAG_BER);
        }
    }
    g_TDmb.InitTDmb(m_hWnd, m_wndScreen.m_hWnd);
    m_wndScreen.SetSize(g_Doc.m_eScreenSize);
    ShowFullViewButtons(g_Doc.m_eScreenSize == tdmb::SS_NORMAL);
    UpdateWindow();
    UpdateVolumeUi(g_Doc.m_Config.m_nVolume, IsSoundOn());
    // With the launcher running, the hidden window's frame is taken off the screen. Position, size
    // and z-order stay as they are, so only its visibility changes.
    if (::FindWindowW(nullptr, hu::ipc::kWndLauncher) && g_pMainFrame)
        ::SetWindowPos(g_pMainFrame->m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    // The event is manual-reset and named. If another holder still has it open, CreateEventW
    // returns that same object, perhaps still signalled from the last close, which is why it is
    // reset at once. OnDestroy signals it again.
    m_hTDmbMbeClosed = ::CreateEventW(nullptr, TRUE, FALSE, hu::ipc::kEventTdmbMbeClosed);
    if (m_hTDmbMbeClosed) ::ResetEvent(m_hTDmbMbeClosed);
    else m_hTDmbMbeClosed = INVALID_HANDLE_VALUE;
    // A camera program up at the start keeps the screen.
    m_bCamAtStart = FALSE;
    wchar_t title[64] = {};
    HWND front = ::GetForegroundWindow();
    CString frontTitle;
    if (front) {
        WCHAR buf[64] = {};
        ::GetWindowTextW(front, buf, 64);
        frontTitle = buf;
    }
    (void)title;
    // Two cases set the flag. If the camera program is already in front, nothing moves. If it is
    // running behind, it is brought forward, because the foreground calls above have just put this
    // frame over it.
    if (frontTitle == u"Backview" || frontTitle == u"Camvista") {
        m_bCamAtStart = TRUE;
    } else if (HWND cam = ::FindWindowW(nullptr, u"Backview") ? ::FindWindowW(nullptr, u"Backview")
                                                             : ::FindWindowW(nullptr, u"Camvista")) {
        ::SetForegroundWindow(cam);
        m_bCamAtStart = TRUE;
    }
    if (!g_TDmb.IsScanning()) PrepareStartChannel();
    if (g_pMainFrame) {
        g_pMainFrame->BeginTimer(CMainFrame::TIMER_MW_ADVERTISE);
        if (g_Doc.m_Config.m_bUseAutoScan == 1) g_pMainFrame->BeginTimer(CMainFrame::TIMER_REGION_CHANGE);
    }
}

// ---- creation ----

int CTDmbMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    SetWindowText(kWndTelvisto);
    // The background has to come first: the buttons, the channel list and the antenna icon are all
    // created with its device context. The key navigation comes after the controls, as it works
    // with the controls and child windows made before it.
    DrawBackground();
    CreateButtons();
    CreateChildWindows();
    m_pPopUp = new CTDmbPopUpDlg(this);
    BuildKeyNav();
    m_pFocusCtrl = &m_wndScreen;
    m_wndNip.BuildKeyNav(&m_wndScreen);
    m_wndControl.BuildKeyNav(&m_wndScreen);
    m_wndVolume.BuildKeyNav();
    m_wndScreen.SetFocus();
    return 0;
}

void CTDmbMainFrame::DrawBackground() {
    HDC dc = ::GetDC(m_hWnd);
    m_edcBack.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(m_hWnd, dc);
    // The fill is what remains visible wherever a picture fails to load. Each piece below is drawn
    // only if its own load succeeded, and img is reused for one picture after another.
    m_edcBack.FillSolidRect(0x00A1A1A1);
    HDC b = m_edcBack.m_hDC;
    CEDC img;
    if (skinimg::Load(img, Common(u"Top_leftBg.png"))) ::StretchBlt(b, 0, 0, 704, 31, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    if (skinimg::Load(img, Img(u"Title_Dmb.png"))) skinimg::BlendScaled(b, 0, 0, 149, 31, img);
    if (skinimg::Load(img, Common(u"Top_rightBg.png"))) skinimg::BlendScaled(b, 704, 0, 96, 66, img);
    if (skinimg::Load(img, Common(u"Bottom_Left_Bg.png"), 16)) ::BitBlt(b, 0, 416, 2, 64, img.m_hDC, 0, 0, SRCCOPY);
    if (skinimg::Load(img, Common(u"Bottom_Center_Bg.png"), 16))
        ::StretchBlt(b, 2, 416, 796, 64, img.m_hDC, 0, 0, img.Width(), img.Height(), SRCCOPY);
    if (skinimg::Load(img, Common(u"Bottom_Right_Bg.png"), 16)) ::BitBlt(b, 798, 416, 2, 64, img.m_hDC, 0, 0, SRCCOPY);
    // The lines follow the bottom buttons in kButtons: 72, 472, 598 and 724 are right edges there,
    // and 346 lies two pixels left of the scan button. Moving a button means moving its line too.
    if (skinimg::Load(img, Common(u"Bottom_DivisionLine.png"), 16))
        for (int x : {72, 346, 472, 598, 724}) ::BitBlt(b, x, 418, 4, 60, img.m_hDC, 0, 0, SRCCOPY);
    HPEN line = ::CreatePen(PS_SOLID, 3, 0x706B66);
    HGDIOBJ old = ::SelectObject(b, line);
    ::MoveToEx(b, 473, 95, nullptr);
    ::LineTo(b, 722, 95);
    ::SelectObject(b, old);
    ::DeleteObject(line);
    // The dotted rules sit on the row borders of the channel list, which starts at y 97 with rows
    // of 49: 97 + 49 = 146, then 195, and so on. The sixth border would be 391, the list's bottom
    // edge, so 390 keeps it inside. Each rule has 50 dots, from x 473 to x 718.
    for (int y : {146, 195, 244, 293, 342, 390})
        for (int x = 473; x < 722; x += 5) ::SetPixel(b, x, y, 0);  // dash 1, gap 4
}

CUBtn* CTDmbMainFrame::Button(UINT id) {
    for (int i = 0; i < 12; ++i)
        if (kButtons[i].id == id) return &m_btn[i];
    // Ids without a row in kButtons, such as IDC_TDMB_SOUNDEFFECT or the channel list, end up
    // here, so the result needs a null test.
    return nullptr;
}

void CTDmbMainFrame::CreateButtons() {
    // The load results are not checked here. The pictures shared by several buttons are tested
    // with IsValid() before they are attached, so a button whose picture is missing simply goes
    // without that state's background.
    skinimg::Load(m_edcBtnFocus, Common(u"Btn_focus.png"));
    skinimg::Load(m_edcBtnSelect, Common(u"Btn_select.png"));
    skinimg::Load(m_edcBottomFocus, Common(u"Bottom_focus.png"), 32);
    skinimg::Load(m_edcBottomPress, Common(u"Bottom_Press_Bg.png"), 16);
    skinimg::Load(m_edcTabFocus, Common(u"Dmb_Focus_Free.png"));
    skinimg::Load(m_edcTabSelect, Common(u"Dmb_Select_Free.png"));
    m_hFont = CreatePointFont(hu::ui::kFaceName, 16, FW_NORMAL);
    for (int i = 0; i < 12; ++i) {
        const ButtonSpec& s = kButtons[i];
        CUBtn& b = m_btn[i];
        // This is the button's image 0. The volume button gets the sound-off icon as image 1 right
        // after it, and the order matters because images are selected by index.
        tdmb::AddStateImage(b, m_btnImages, s.player ? Img(s.image) : Common(s.image), s.box);
        if (s.id == IDC_TDMB_VOLUME) {
            tdmb::AddStateImage(b, m_btnImages, Common(u"Bottom_SoundOff_Icon.png"), s.box);
            // Texts are added in level order, so the text index equals the volume level: index 0
            // reads "0" and index 20 reads "20". The range must match the levels the volume can
            // take.
            for (int level = 0; level <= 20; ++level) {
                CString text;
                text.Format(u"%d", level);
                BTNTEXTITEM t{};
                t.pszText = text;
                t.bOwned = TRUE;
                // The rectangle is the 124 x 60 button size shifted to the text's start: 73 + 124
                // = 197 and 16 + 60 = 76. With left and top alignment only the corner (73, 16)
                // decides where the number appears. The scan label is placed the same way from
                // (58, 16).
                t.rc = RECT{73, 16, 197, 76};
                t.uFormat = DT_LEFT | DT_TOP | DT_SINGLELINE;
                t.crText[0] = t.crText[1] = t.crText[3] = 0xFFFFFF;
                t.crText[2] = 0x808080;
                b.AddBtnText(&t);
            }
        }
        if (s.id == IDC_TDMB_SCAN) {
            BTNTEXTITEM t{};
            t.pszText = u"\uCC44\uB110";
            t.bOwned = TRUE;
            t.rc = RECT{58, 16, 182, 76};
            t.uFormat = DT_LEFT | DT_TOP | DT_SINGLELINE;
            t.crText[0] = t.crText[1] = t.crText[3] = 0xFFFFFF;
            t.crText[2] = 0x808080;
            b.AddBtnText(&t);
        }
        if (m_hFont) b.SetBtnFont(m_hFont);
        if (s.bg == 1) {
            // The button is given the address of a frame member, not a picture of its own. All
            // bottom-row buttons share this one, so it must stay in place for as long as they may
            // draw.
            if (m_edcBottomPress.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcBottomPress, DRAWMODE_BITBLT, STRETCH_NINE, 2);
            if (m_edcBottomFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcBottomFocus, DRAWMODE_ALPHA, STRETCH_NINE, 2);
        } else if (s.bg == 2) {
            if (m_edcTabSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcTabSelect, DRAWMODE_ALPHA, STRETCH_PLAIN, 0);
            // The focus frame in nine parts: blended, so the tab's label shows through its middle.
            if (m_edcTabFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcTabFocus, DRAWMODE_ALPHA, STRETCH_NINE, 8);
        }
        b.Create(s.style, &s.rc, this, s.id, m_edcBack.m_hDC);
        // Buttons start hidden. StartPlayer shows them through ShowFullViewButtons once it knows
        // whether the normal view is wanted.
        b.ShowWindow(SW_HIDE);
        if (s.id == IDC_TDMB_VOLUME) {
            b.SelectImg(0, FALSE);
            b.SetTextIdx(0);
        }
    }
    CreateChannelList();
    m_antenna.Create(104, 2, this, m_edcBack.m_hDC, 0);
    m_antenna.SetLevel(0);
    skinimg::Load(m_edcSoundIcon, Common(u"indi_sound_icon.png"));
    skinimg::Load(m_edcSoundOnOff, Common(u"indi_sound_onoff.png"));
    skinimg::Load(m_edcDivision, Common(u"indi_divisionline.png"));
    skinimg::Load(m_edcTimeNumber, Common(u"indi_time_number.png"));
    skinimg::Load(m_edcAmPm, Common(u"indi_am_pm.png"));
}

void CTDmbMainFrame::CreateChannelList() {
    skinimg::Load(m_edcListSel, Img(u"DMB_List_Selectbox_Bg.png"), 16);
    skinimg::Load(m_edcListSelDisable, Img(u"DMB_List_Selectbox_DisableBg.png"), 16);
    LISTCTRLINFO info;
    // A selection picture that failed to load is passed as null instead of a pointer into an empty
    // CEDC.
    info.pSelEDC = m_edcListSel.IsValid() ? m_edcListSel.m_pEDC : nullptr;
    info.pSelEDCNoFocus = m_edcListSelDisable.IsValid() ? m_edcListSelDisable.m_pEDC : nullptr;
    info.nSelDrawMode = DRAWMODE_BITBLT;
    info.nSkinStretch = STRETCH_HORZ;
    // Six rows of 49 fill 294 pixels, the last one running from 245 to 294. With the 4-pixel
    // position bar at the right the total is 249 x 294, exactly the window rectangle {473, 97,
    // 722, 391} used below. Row height, bar and window have to change together.
    for (int r = 0; r < 6; ++r) info.rcRows[r].SetRect(0, r * 49, 245, r * 49 + 49);
    info.nRows = 6;
    info.rcSel.SetRect(0, 0, 245, 49);
    info.rcSel.dwTag = 1;
    info.rcPosBar.SetRect(245, 0, 249, 294);
    info.rcPosBar.dwTag = 1;
    info.crBar = 0x645F5A;
    info.nClickMode = 1;
    m_lstChannel.SetListCtrlInfo(&info);
    // The two column widths add up to the row width: 40 for the number and 205 for the name make
    // 245.
    LCCOLUMN number{LCT_NUMBER, 0, 40, 0}, text{LCT_TEXT, 40, 205, 0};
    m_lstChannel.InsertColumn(&number);
    m_lstChannel.InsertColumn(&text);
    if (m_hFont) m_lstChannel.SetListFont(m_hFont);
    RECT rc{473, 97, 722, 391};
    m_lstChannel.Create(WS_CLIPSIBLINGS, &rc, this, IDC_TDMB_CHANNELLIST, m_edcBack.m_hDC);
}

void CTDmbMainFrame::CreateChildWindows() {
    m_wndScreen.Create(this);
    m_wndNip.Create(this);
    m_wndControl.Create(this);
    m_wndVolume.Create(this);
    m_wndNipVolume.Create(this, 1, 64, IDW_TDMB_NIPVOLUME);
    if (m_wndNipVolume.m_hWnd) {
        ::SetWindowTextW(m_wndNipVolume.m_hWnd, u"TDMB_NIPVOLUMEWND");
        // The window is hidden but put at the top of the z-order, so when it is shown later it
        // lies over its siblings. SWP_NOACTIVATE keeps this from taking the activation.
        m_wndNipVolume.ShowWindow(SW_HIDE);
        ::SetWindowPos(m_wndNipVolume.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    m_wndVolumeIcon.Create(this);
}

void CTDmbMainFrame::ShowFullViewButtons(BOOL show) {
    // The handle tests let this be called before the controls exist or after they are gone. The
    // indicator and the antenna icon are not covered, being painted as part of the frame's own
    // picture.
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) b.ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (m_lstChannel.m_hWnd) m_lstChannel.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// ---- drawing ----

void CTDmbMainFrame::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    Draw(dc);
    ::EndPaint(m_hWnd, &ps);
}

// Returning TRUE reports the background as erased, which leaves the painting to Draw.
BOOL CTDmbMainFrame::OnEraseBkgnd(CDC*) { return TRUE; }

void CTDmbMainFrame::Draw(HDC dc) {
    if (!dc) {
        TDmbLog("CTDmbMainFrame::Draw>> Error: Invalid HDC");
        return;
    }
    // Background, indicator and antenna are put together off screen and copied in one step, so
    // half-drawn stages never reach the display. If the off-screen picture can't be made, nothing
    // is drawn this time.
    CEDC mem;
    if (!mem.CreateEDC(dc, 800, 480, 16)) return;
    if (m_edcBack.IsValid()) mem.BitBlt(0, 0, 800, 480, &m_edcBack, 0, 0, SRCCOPY);
    DrawIndicator(mem.m_hDC);
    m_antenna.Draw(mem.m_hDC);
    RECT rc{};
    ::GetClientRect(m_hWnd, &rc);
    ::BitBlt(dc, 0, 0, rc.right, rc.bottom, mem.m_hDC, 0, 0, SRCCOPY);
}

// Works on any target in frame coordinates: Draw passes its off-screen picture, and the one-second
// timer passes the window itself to refresh only this 180 x 30 area at x 537.
void CTDmbMainFrame::DrawIndicator(HDC dc) {
    if (!m_edcBack.IsValid()) return;
    CEDC strip;
    if (!strip.CreateEDC(dc, 180, 30, 16)) return;
    ::BitBlt(strip.m_hDC, 0, 0, 180, 30, m_edcBack.m_hDC, 537, 0, SRCCOPY);
    ::GetLocalTime(&m_stLocal);
    const int sound = IsSoundOn() ? 0 : 1;
    skinimg::Blend(strip.m_hDC, 0, 0, m_edcSoundIcon, sound, 2);
    skinimg::Blend(strip.m_hDC, 23, 0, m_edcSoundOnOff, sound, 2);
    skinimg::Blend(strip.m_hDC, 59, 0, m_edcDivision);
    const ClockFrames clock = IndicatorClock(m_stLocal.wHour, m_stLocal.wMinute);
    skinimg::Blend(strip.m_hDC, 69, 0, m_edcAmPm, clock.ampm, 2);
    // The third position has only 8 pixels before the next (129 to 137), where the other steps are
    // 16 wide, since the separator between hours and minutes is narrower than a digit.
    const int xs[5] = {97, 113, 129, 137, 153};
    for (int i = 0; i < 5; ++i) skinimg::Blend(strip.m_hDC, xs[i], 0, m_edcTimeNumber, clock.digit[i], 11);
    ::BitBlt(dc, 537, 0, 180, 30, strip.m_hDC, 0, 0, SRCCOPY);
}

void CTDmbMainFrame::RedrawScreen() { m_wndScreen.Redraw(); }

void CTDmbMainFrame::SetScreenTexts(const WCHAR* noSignal, const WCHAR* scan, const WCHAR* status) {
    // A null argument keeps the text that is there, so a caller can change one text alone. Nothing
    // is repainted here; RedrawScreen does that.
    if (noSignal) m_wndScreen.m_strNoSignal = noSignal;
    if (scan) m_wndScreen.m_strScan = scan;
    if (status) m_wndScreen.m_strStatus = status;
}

void CTDmbMainFrame::SetAntennaLevel(int level) {
    // The icons of the normal view, the compact bar and the control bar are updated together, so
    // whichever view comes up next already has the current level.
    CAntennaIcon* all[3] = {&m_antenna, &m_wndNip.m_antenna, &m_wndControl.m_antenna};
    for (CAntennaIcon* a : all) {
        a->SetLevel(level);
        a->Draw(nullptr);
    }
}

// ---- timers ----

void CTDmbMainFrame::BeginTimer(int slot) {
    if (slot < 0 || slot >= kTimerSlots || !m_hWnd) return;
    TimerSlot& t = m_Timers[slot];
    // A nonzero handle marks the slot as running. Starting it again is a no-op and does not
    // prolong the interval already under way; for a fresh interval the slot has to be ended first.
    if (t.handle) return;
    TDmbLog("[TDMB] CTDmbMainFrame::BeginTimer> %s", t.name);
    t.handle = SetTimer(t.id, t.interval);
}

void CTDmbMainFrame::EndTimer(int slot) {
    if (slot < 0 || slot >= kTimerSlots) return;
    TimerSlot& t = m_Timers[slot];
    if (!t.handle) return;
    TDmbLog("[TDMB] CTDmbMainFrame::EndTimer> %s", slot == 0 ? "Darw Indicator" : t.name);
    // Without a window there is no timer left to kill, but the handle is still cleared so that the
    // slot can be started again.
    if (m_hWnd) KillTimer(t.id);
    t.handle = 0;
}

void CTDmbMainFrame::RestartHideFocus() { BeginTimer(TIMER_SLOT_HIDE_FOCUS); }

void CTDmbMainFrame::OnTimer(UINT_PTR id) {
    // The cases are timer ids, not slots: ids 1 to 3 belong to slots 0 to 2 of m_Timers.
    // kTimerSoundEffect lies outside that table and is therefore killed directly instead of
    // through EndTimer.
    switch (id) {
        case 1: {
            HDC dc = ::GetDC(m_hWnd);
            if (g_Doc.m_eScreenSize == tdmb::SS_NORMAL) DrawIndicator(dc);
            ::ReleaseDC(m_hWnd, dc);
            break;
        }
        case 2:
            // The slot ends itself first, which makes it a one-shot. Focus then goes to the frame,
            // away from the highlighted control, but only while the player is active, so another
            // program doesn't lose its focus.
            EndTimer(TIMER_SLOT_HIDE_FOCUS);
            if (g_Doc.m_bActivated) SetFocus();
            break;
        case 3:
            OnWmTarvoStopMent(0, 0);
            break;
        case kTimerSoundEffect:
            // The timer is killed before the dialog opens. A modal dialog runs its own message
            // loop, and a timer still ticking could open a second one on top.
            KillTimer(kTimerSoundEffect);
            if (TDmbDialogs().soundEffect) TDmbDialogs().soundEffect(this);
            BeginTimer(TIMER_SLOT_HIDE_FOCUS);
            break;
        default: break;
    }
    CFrameWnd::OnTimer(id);
}

// ---- card ----

BOOL CTDmbMainFrame::OnDeviceChange(UINT event, DWORD_PTR data) {
    const auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!hdr || hdr->dbch_devicetype != DBT_DEVTYP_PORT) return TRUE;
    // The name is bounded by the record's size (a notice from outside is not trusted to end it).
    const auto* port = reinterpret_cast<const DEV_BROADCAST_PORT*>(data);
    // The name starts after 12 bytes of header and uses 2 bytes a character: a record of 24 bytes
    // has room for 6, enough for "DSK2:" and its terminator. The test for more than 12 keeps the
    // unsigned subtraction from wrapping, and 32 caps the length.
    const size_t room = hdr->dbch_size > 12 ? std::min<size_t>((hdr->dbch_size - 12) / 2, 32) : 0;
    CString name;
    for (size_t i = 0; i < room && port->dbcp_name[i]; ++i) name += CString(port->dbcp_name + i, 1);
    if (name.CompareNoCase(u"DSK2:") != 0) return TRUE;
    if (event == DBT_DEVICEARRIVAL) {
        TDmbLog("[TDMB] storage card in");
        g_Doc.m_Adv.m_bCardInserted = TRUE;
        g_Doc.m_Adv.Reload(m_hWnd);
    } else if (event == DBT_DEVICEREMOVECOMPLETE) {
        TDmbLog("[TDMB] storage card out");
        g_Doc.m_Adv.Clear();
    } else {
        return TRUE;
    }
    m_wndScreen.Redraw();
    return TRUE;
}

void CTDmbMainFrame::OnLButtonDown(UINT flags, CPoint pt) {
    // Only clicks on the frame's bare surface arrive here, as child windows get their own. Such a
    // click closes the volume window.
    HideVolumeWnd();
    CFrameWnd::OnLButtonDown(flags, pt);
}

// ---- close ----

void CTDmbMainFrame::CloseCommand() {
    m_wndScreen.m_bDrawColorKey = FALSE;
    m_wndScreen.Redraw();
    HideVolumeWnd();
    // The close is posted, not called, so the command that led here can return before OnClose
    // takes the frame apart.
    PostMessage(WM_CLOSE);
}

void CTDmbMainFrame::OnClose() {
    if (HWND navi = ::FindWindowW(nullptr, kWndTarvo)) ::PostMessageW(navi, WM_TDMB_EXIT, 0, 0);
    ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, 2, 0);
    ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, 2, 2);
    // The on-air thread is stopped before the engine is detached from the player, so no channel
    // start can run into the teardown. From here the path splits: with TPEG enabled the engine
    // stays initialised, otherwise it is shut down completely.
    StopAirplayThread();
    g_TDmb.UnInitTDmb();
    bool tpegKept = false;
    if (g_Doc.m_bTpegEnabled) {
        // The data service is carried on only if the navigation window is still there to use it
        // and a TPEG channel is known. The hidden window's frame then takes over, as the timers
        // and the data thread belong to it and survive this frame.
        if (::FindWindowW(nullptr, kWndTarvo) && g_pMainFrame) {
            CHANNELDATA* data = g_pMainFrame->FindTpegChannel();
            if (data) {
                g_TDmb.StartAirplay(data, nullptr);
                g_Doc.m_bTpegRunning = TRUE;
                g_pMainFrame->CreatePostTpegDataThread();
                g_pMainFrame->BeginTimer(CMainFrame::TIMER_SIGNAL);
                g_pMainFrame->BeginTimer(CMainFrame::TIMER_DIAG_BER);
                if (g_Doc.m_Config.m_bUseAutoScan == 1) g_pMainFrame->BeginTimer(CMainFrame::TIMER_REGION_CHANGE);
                tpegKept = true;
            }
        }
        (void)tpegKept;
    } else {
        if (g_pMainFrame) {
            // The loop ends every slot from TIMER_SIGNAL to TIMER_DIAG_BER, so it depends on the
            // order of that enumeration: a slot inserted between the two is ended here as well.
            for (int slot = CMainFrame::TIMER_SIGNAL; slot <= CMainFrame::TIMER_DIAG_BER; ++slot) g_pMainFrame->EndTimer(slot);
            g_pMainFrame->ResetReceptionStatistics();
        }
        g_Doc.m_nSignalLevel = 0;
        SetAntennaLevel(0);
        g_TDmb.HideVideo();
        g_TDmb.ClearChannelInfo();
        g_TDmb.UnInit();
    }
    for (int slot = 0; slot < kTimerSlots; ++slot) EndTimer(slot);
    // The table holds plain pointers to the controls, so it is emptied before they are destroyed.
    m_keyNav.clear();
    m_lstChannel.DeleteAllItems(FALSE);
    delete m_pPopUp;
    // The destructor deletes m_pPopUp too; the null makes that second delete harmless.
    m_pPopUp = nullptr;
    g_Doc.m_Config.CreateConfig();
    CTelvistoConfig::FlushConfig();
    ::PostMessageW(HWND_BROADCAST, kMsgTDmbClosedNotice, static_cast<WPARAM>(static_cast<BYTE>(g_Doc.m_Config.m_bUseAutoScan)), 0);
    // The advertising timer keeps running when sound-only airplay is set, and is ended otherwise.
    if (!g_Doc.m_Config.m_bSoundOnlyAirplay && g_pMainFrame) g_pMainFrame->EndTimer(CMainFrame::TIMER_MW_ADVERTISE);
    g_Doc.m_Adv.StopDrawSearchChnl();
    g_Doc.m_Adv.Clear();
    if (g_Doc.m_bShownFromShell && g_pMainFrame)
        ::SetWindowPos(g_pMainFrame->m_hWnd, nullptr, 0, 0, 800, 480, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // This has to stay last: the base class destroys the window, and PostNcDestroy then deletes
    // the frame, so no member may be used afterwards.
    CFrameWnd::OnClose();
}

void CTDmbMainFrame::OnDestroy() {
    // Both null and INVALID_HANDLE_VALUE mean that there is no event. It is signalled before the
    // handle is closed, and being manual-reset it releases every waiter.
    if (m_hTDmbMbeClosed != INVALID_HANDLE_VALUE && m_hTDmbMbeClosed) {
        ::SetEvent(m_hTDmbMbeClosed);
        ::CloseHandle(m_hTDmbMbeClosed);
    }
    m_hTDmbMbeClosed = INVALID_HANDLE_VALUE;
    CFrameWnd::OnDestroy();
    ReleaseImages();
}

// The frame is gone with its pictures, lists and play graph: the process stays resident, so the
// heap pages they freed go back now rather than stay with it until the next use.
void CTDmbMainFrame::PostNcDestroy() {
    CFrameWnd::PostNcDestroy();  // deletes the frame
    ::malloc_trim(0);
}

void CTDmbMainFrame::ReleaseImages() {
    // This list names each CEDC member of the frame, and a new one must be added to have its
    // picture freed here. The button images in m_btnImages are not in it; they go with the object.
    for (CEDC* e : {&m_edcBack, &m_edcBtnFocus, &m_edcBtnSelect, &m_edcBottomFocus, &m_edcBottomPress, &m_edcTabFocus,
                    &m_edcTabSelect, &m_edcListSel, &m_edcListSelDisable, &m_edcSoundIcon, &m_edcSoundOnOff,
                    &m_edcDivision, &m_edcTimeNumber, &m_edcAmPm})
        e->DeleteEDC();
    m_antenna.Release();
    g_Doc.m_Adv.ReleaseImages();
}
