// CSettingFrm: the main window's drawing, menu buttons, keys, commands and the factory reset.
#include "setting/SettingFrm.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/wstr.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/system.h"
#include "setting/SettingDefs.h"
#include "setting/SettingSetCustomerDlg.h"
#include "setting/SettingSetDeviceInfoDlg.h"
#include "setting/SettingSetInitializeDlg.h"
#include "setting/SettingSetRemoconDlg.h"
#include "setting/SettingSetScreenDlg.h"
#include "setting/SettingSetSoundDlg.h"
#include "setting/SettingSetStartDlg.h"
#include "setting/SettingSetUpgradeDlg.h"
#include "setting/SettingSetVoiceTimeDlg.h"

using namespace setting;

namespace {

// Draws the main menu into a back buffer, lays image buttons over it in two pages, and opens a
// dialog for each command. A button's number is its id minus IDC_MENU_CLOSE; the same number
// indexes m_btn and fills the focus grid, so a key press moves the grid cell and the cell names
// the button to focus. Creation runs background, buttons, grid, because each step uses the one
// before, and closing destroys the buttons before the images. The frame also answers the factory
// reset request, after checking who sent it.
constexpr COLORREF kMenuBackground = 0x211A16;  // RGB(22, 26, 33)
constexpr COLORREF kLabelColour = 0x909193;     // RGB(147, 145, 144)

// Two rows of three cells, each 210 x 157, 230 apart across and 171 down. The width of 210 is
// repeated in DrawBackground and in the label rectangle, so all three change together.
constexpr RECT kCells[6] = {{65, 105, 275, 262}, {295, 105, 505, 262}, {525, 105, 735, 262},
                            {65, 276, 275, 433}, {295, 276, 505, 433}, {525, 276, 735, 433}};

struct MenuButton {
    UINT id;
    int cell;  // 0-5
    const WCHAR* badge;
    const WCHAR* icon;
    const WCHAR* label;  // nullptr: none
};
// Entries may share a cell when they are not shown together: START and PREV both use cell 0 on
// different pages, while REMOCON and CUSTOMER both use cell 4, with REMOCON kept hidden.
constexpr MenuButton kMenu[] = {
    {IDC_MENU_START, 0, u"setting_main_btn_no01.png", u"setting_main_icon_01.png", u"시작설정"},
    {IDC_MENU_SCREEN, 1, u"setting_main_btn_no02.png", u"setting_main_icon_02.png", u"화면설정"},
    {IDC_MENU_SOUND, 2, u"setting_main_btn_no03.png", u"setting_main_icon_03.png", u"소리설정"},
    {IDC_MENU_NETWORK, 3, u"setting_main_btn_no04.png", u"setting_main_icon_13.png", u"네트워크설정"},
    {IDC_MENU_REMOCON, 4, u"setting_main_btn_no05.png", u"setting_main_icon_11.png", u"리모콘설정"},
    {IDC_MENU_NEXT, 5, u"setting_main_btn_no06.png", u"setting_main_icon_06.png", nullptr},
    {IDC_MENU_PREV, 0, u"setting_main_btn_no01.png", u"setting_main_icon_07.png", nullptr},
    {IDC_MENU_CUSTOMER, 4, u"setting_main_btn_no05.png", u"setting_main_icon_04.png", u"고객지원"},
    {IDC_MENU_DEVICEINFO, 1, u"setting_main_btn_no02.png", u"setting_main_icon_05.png", u"장치정보"},
    {IDC_MENU_INITIALIZE, 2, u"setting_main_btn_no03.png", u"setting_main_icon_08.png", u"초기화"},
    {IDC_MENU_UPGRADE, 3, u"setting_main_btn_no04.png", u"setting_main_icon_09.png", u"펌웨어업그레이드"},
    {IDC_MENU_VOICETIME, 4, u"setting_main_btn_no05.png", u"Setting_main_icon_etc.png", u"기타안내"},
};

constexpr UINT kPage1[] = {IDC_MENU_START, IDC_MENU_SCREEN, IDC_MENU_SOUND, IDC_MENU_NETWORK, IDC_MENU_NEXT,
                           IDC_MENU_CUSTOMER};
constexpr UINT kPage2[] = {IDC_MENU_PREV, IDC_MENU_DEVICEINFO, IDC_MENU_INITIALIZE, IDC_MENU_UPGRADE,
                           IDC_MENU_VOICETIME};

std::u16string Res(const WCHAR* file) { return std::u16string(kResFolder) + file; }
std::u16string Common(const WCHAR* file) { return std::u16string(kCommonFolder) + file; }

// Loads, draws into the rectangle (its own size when right is 0) and frees one image.
void DrawImageAt(HDC dc, const std::u16string& path, RECT rc) {
    CEImage image;
    // An image that does not load leaves the area as it was drawn before.
    if (!image.Load(path.c_str())) return;
    // A 40 x 20 image with the rectangle {704, 0, 0, 0} is drawn from 704, 0 to 744, 20.
    if (rc.right == 0) {
        rc.right = rc.left + static_cast<LONG>(image.m_ImageInfo.Width);
        rc.bottom = rc.top + static_cast<LONG>(image.m_ImageInfo.Height);
    }
    image.Draw(dc, &rc);
}

}  // namespace

// The top row of zeros is the close button, reachable by Up from each column of the row below.
// Start and Page1 share one table and differ in the starting cell: slot 1 when the program opens,
// slot 6 when the user comes back from page 2. On Page2 slot 13 fills two cells, so Down from slot
// 11 lands on it instead of on an empty cell.
void FillMenuGrid(CFocusGrid& grid, MenuGrid which) {
    switch (which) {
        case MenuGrid::Start:
            grid.Assign(3, 3, {0, 0, 0, 1, 2, 3, 4, 9, 6});
            grid.SetCell(1, 0);
            break;
        case MenuGrid::Page1:
            grid.Assign(3, 3, {0, 0, 0, 1, 2, 3, 4, 9, 6});
            grid.SetCell(2, 2);
            break;
        case MenuGrid::Page2:
            grid.Assign(3, 3, {0, 0, 0, 7, 10, 11, 12, 13, 13});
            grid.SetCell(1, 0);
            break;
    }
}

bool IsUpdaterRequest(DWORD senderPid, bool senderRunsUpdater, DWORD updaterWindowPid) {
    // The test against 0 matters because an unknown sender and a missing updater window both give
    // 0, which would otherwise compare as equal.
    return senderPid != 0 && updaterWindowPid == senderPid && senderRunsUpdater;
}

BOOL StartWifiManager() {
    const std::u16string path = wce::Format(u"%s%s", kResidentFlash, kNetwispRelative);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        NKDbgPrintfW(u"[SETTING] CreateProcess(%s) Error(%u)\r\n", path.c_str(), static_cast<unsigned>(GetLastError()));
        return FALSE;
    }
    // Closing the handles does not end the new process; it only gives up this program's
    // references, which would otherwise pile up with each start. Nothing waits for the process, so
    // TRUE means started, not finished.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return TRUE;
}

IMPLEMENT_DYNCREATE(CSettingFrm, CFrameWnd)

BEGIN_MESSAGE_MAP(CSettingFrm, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_CLOSE()
    ON_COMMAND_RANGE(1009, 1023, OnMenuCommand)
    ON_WM_ACTIVATE()
    ON_MESSAGE(WM_UPDATE_REQ_FACTORY_RESET, OnFactoryReset)
    ON_WM_ERASEBKGND()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CSettingFrm::CSettingFrm() = default;
CSettingFrm::~CSettingFrm() = default;

// Stands in for the base class's loading: the id supplies only the title string, no menu is
// passed, and the frame gets a fixed 800 x 480 rectangle, the size of the back buffer.
BOOL CSettingFrm::LoadFrame(UINT id, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = id;
    CString title;
    AfxLoadString(id, title);
    return Create(nullptr, title, style, RECT{0, 0, 800, 480}, parent, nullptr, 0, context);
}

int CSettingFrm::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    // A second copy searches for the running window by this exact title, so it must stay the
    // constant CSettingApp::InitInstance uses.
    SetWindowText(hu::ipc::kWndSetting);
    m_mgr.SetWaitCursor(m_hWnd, 1);
    // The order matters: the buttons are created with the back buffer's DC, and FocusButton passes
    // over a button that has no window yet.
    DrawBackground();
    CreateMenuButtons();
    SetFocusGrid(MenuGrid::Start);
    m_mgr.SetWaitCursor(m_hWnd, 0);
    return 0;
}

// TRUE reports the background as erased. OnPaint covers the whole client area from the buffer, so
// erasing first would only add flicker.
BOOL CSettingFrm::OnEraseBkgnd(CDC*) { return TRUE; }

// The key focus stays on the button of the focus grid's cell when the window is active again.
void CSettingFrm::OnSetFocus(CWnd* old) {
    CFrameWnd::OnSetFocus(old);
    // An unfilled grid has no current button, so focus arriving before SetFocusGrid has run is
    // left with the frame.
    if (m_grid.Rows() > 0) FocusButton(IDC_MENU_CLOSE + static_cast<UINT>(m_grid.Current()));
}

void CSettingFrm::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // BeginPaint and EndPaint run even without a valid buffer, since they validate the window;
    // otherwise WM_PAINT would keep coming back.
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

void CSettingFrm::DrawBackground() {
    HDC screen = ::GetDC(nullptr);
    m_edcBack.CreateEDC(screen, 800, 480, 16);
    ::ReleaseDC(nullptr, screen);
    // Without a buffer the indicator is not created either, which is why later code tests its
    // window before using it.
    if (!m_edcBack.IsValid()) return;
    m_edcBack.FillSolidRect(kMenuBackground);
    HDC dc = m_edcBack.m_hDC;
    // The left strip is stretched to 704 pixels and the right piece starts there. The title comes
    // after the strip because it is drawn over it.
    DrawImageAt(dc, Res(u"setting_main_leftBg.png"), RECT{0, 0, 704, 31});
    DrawImageAt(dc, Res(u"Title_setting.png"), RECT{0, 0, 0, 0});
    DrawImageAt(dc, Res(u"setting_main_rightBg.png"), RECT{704, 0, 0, 0});
    CEDC plate;
    if (plate.LoadFromFile(Res(u"setting_main_btn_normal.png").c_str(), 32)) {
        // The plates belong to the background, not to the buttons, so all six show on both pages;
        // on page 2 cell 5 is a plate without a button.
        for (const RECT& cell : kCells)
            EGDILib::StretchBlt(dc, cell.left, cell.top, 210, plate.Height(), plate.m_hDC, 0, 0, plate.Width(),
                                plate.Height(), SRCCOPY, STRETCH_HORZ, 12, TRUE);
    }
    RECT strip{494, 0, 738, 30};
    m_indicator.Create(WS_CHILD | WS_VISIBLE, &strip, this, IDC_MENU_INDICATOR, m_edcBack.m_hDC);
    // Reads the stored state once; later changes arrive as WM_LAUN_MUTE_CHANGED in
    // PreTranslateMessage.
    m_nMute = CSettingManager::ReadMuteFlag();
    m_indicator.SetMute(m_nMute);
}

void CSettingFrm::CreateMenuButtons() {
    // A negative height asks for the character height without internal leading. At 96 dpi this
    // gives -24, a quarter of an inch or 18 points.
    m_hFont = hu::ui::MakeFont(-(hu::ui::ScreenDpiY() / 4), FW_NORMAL);
    m_edcSelect.LoadFromFile(Common(u"Btn_select.png").c_str(), 32);
    m_edcBottomPress.LoadFromFile(Common(u"Bottom_Press_Bg.png").c_str(), 16);
    m_edcFocus.LoadFromFile(Common(u"Btn_focus.png").c_str(), 32);
    m_edcBottomFocus.LoadFromFile(Common(u"Bottom_focus.png").c_str(), 32);
    // The buttons receive the addresses of these member images, so the images must outlive the
    // buttons. An image that failed to load is skipped and that state gets no skin.
    auto skins = [&](CUBtn& b) {
        if (m_edcSelect.IsValid()) b.SetBtnEDC(UBE_PRESSED, &m_edcSelect, DRAWMODE_ALPHA, STRETCH_NINE, 10);
        if (m_edcFocus.IsValid()) b.SetBtnEDC(UBE_FOCUS, &m_edcFocus, DRAWMODE_ALPHA, STRETCH_NINE, 10);
    };

    CUBtn& close = m_btn[0];
    BTNIMAGEITEM ci{};
    // Kept in a named string because pszPath is a bare pointer; a temporary would be gone before
    // AddBtnImage reads it.
    const std::u16string closePath = Common(u"Top_Close_BT.png");
    ci.bFromFile = TRUE;
    ci.pszPath = closePath.c_str();
    ci.nFrames = 4;
    ci.nDrawMode = DRAWMODE_ALPHA;
    // Relative to the button, whose window below is 50 x 50 (741 to 791, 7 to 57).
    ci.rc = RECT{0, 0, 50, 50};
    close.AddBtnImage(&ci);
    skins(close);
    RECT closeRc{741, 7, 791, 57};
    close.Create(0, &closeRc, this, IDC_MENU_CLOSE, m_edcBack.m_hDC);
    close.ShowWindow(SW_SHOW);

    for (const MenuButton& m : kMenu) {
        // The array index is the id's distance from IDC_MENU_CLOSE, so a new menu id has to stay
        // below kSlots.
        CUBtn& b = m_btn[m.id - IDC_MENU_CLOSE];
        const std::u16string badge = Res(m.badge), icon = Res(m.icon);
        BTNIMAGEITEM it{};
        it.bFromFile = TRUE;
        it.nFrames = 1;
        it.nDrawMode = DRAWMODE_ALPHA;
        it.pszPath = badge.c_str();
        it.rc = RECT{10, 13, 40, 43};
        b.AddBtnImage(&it);
        // The two arrows carry no label, so their icon sits 13 pixels lower. With a label the icon
        // ends at 105 and the text runs from 110 to 138.
        const bool arrow = m.id == IDC_MENU_NEXT || m.id == IDC_MENU_PREV;
        it.pszPath = icon.c_str();
        it.rc = arrow ? RECT{60, 28, 150, 118} : RECT{60, 15, 150, 105};
        b.AddBtnImage(&it);
        if (m.label) {
            BTNTEXTITEM t{};
            t.pszText = m.label;
            t.rc = RECT{0, 110, 210, 138};
            t.uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
            t.crText[0] = kLabelColour;
            t.crText[1] = 0x000000;
            t.crText[2] = kDisabledText;
            t.crText[3] = kLabelColour;
            t.bOwned = TRUE;
            b.AddBtnText(&t);
            b.SetBtnFont(m_hFont);
        }
        skins(b);
        RECT rc = kCells[m.cell];
        b.Create(0, &rc, this, m.id, m_edcBack.m_hDC);
    }
    // Neither page list names this button, so ShowMenuPage never brings it back.
    m_btn[IDC_MENU_REMOCON - IDC_MENU_CLOSE].ShowWindow(SW_HIDE);
    ShowMenuPage(1);
}

// Changes only what is visible. The focus grid still describes the old page until the caller
// follows with SetFocusGrid, as OnCreate and the NEXT and PREV commands do.
void CSettingFrm::ShowMenuPage(int page) {
    m_nMenuPage = page;
    for (UINT id : kPage1) m_btn[id - IDC_MENU_CLOSE].ShowWindow(page == 1 ? SW_SHOW : SW_HIDE);
    for (UINT id : kPage2) m_btn[id - IDC_MENU_CLOSE].ShowWindow(page == 2 ? SW_SHOW : SW_HIDE);
}

void CSettingFrm::SetFocusGrid(MenuGrid which) {
    FillMenuGrid(m_grid, which);
    FocusButton(IDC_MENU_CLOSE + static_cast<UINT>(m_grid.Current()));
}

// Moves the grid cell only; the caller passes the returned slot on to FocusButton.
int CSettingFrm::MoveFocus(UINT key) { return m_grid.Move(key); }

void CSettingFrm::FocusButton(UINT id) {
    // A slot of -1 from the grid arrives here as IDC_MENU_CLOSE - 1 and is dropped, so callers
    // need not test for an empty cell.
    if (id < IDC_MENU_CLOSE || id >= IDC_MENU_CLOSE + kSlots) return;
    CUBtn& b = m_btn[id - IDC_MENU_CLOSE];
    if (b.m_hWnd) b.SetBtnFocus(TRUE);
}

void CSettingFrm::ReleaseImages() {
    m_indicator.ReleaseIndicator();
    for (CEDC* e : {&m_edcSelect, &m_edcBottomPress, &m_edcFocus, &m_edcBottomFocus, &m_edcBack}) e->DeleteEDC();
    if (m_hFont) ::DeleteObject(m_hFont);
    // Cleared so that a second call does not delete the same font again.
    m_hFont = nullptr;
}

void CSettingFrm::OnClose() {
    // The buttons are gone before the skins they draw from.
    for (CUBtn& b : m_btn)
        if (b.m_hWnd) b.DestroyWindow();
    ReleaseImages();
    ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, APP_SETTING, STATE_END);
    // Runs last because the base class destroys the frame window.
    CFrameWnd::OnClose();
}

void CSettingFrm::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CFrameWnd::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE) {
        ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, APP_SETTING, STATE_INACTIVE);
    } else if (state == WA_ACTIVE) {
        ::PostMessageW(HWND_BROADCAST, WM_APP_ACTIVATE, APP_SETTING, STATE_ACTIVE);
        // The Wi-Fi manager is a separate process, so there is no dialog result to react to as in
        // RunPage; the focus returns to its button when this window becomes active.
        if (m_bWifiStarted) {
            m_grid.Find(IDC_MENU_NETWORK - IDC_MENU_CLOSE);
            FocusButton(IDC_MENU_NETWORK);
        }
    }
}

BOOL CSettingFrm::ShowMessage(LPCWSTR text, int type) {
    WCHAR buffer[256] = {};
    // Copies at most 255 characters into a zeroed buffer of 256, so the text is always terminated:
    // longer text is cut and a null pointer shows as empty.
    for (int i = 0; i < 255 && text && text[i]; ++i) buffer[i] = text[i];
    POPUPINFO info{};
    info.nType = type;
    CPopUpDlg dlg(this);
    dlg.SetPopUpInfo(buffer, &info);
    return dlg.DoModal() == 1;
}

void CSettingFrm::RunPage(CDialog& page, UINT id) {
    // Moves both the grid cell and the visible focus, so the next arrow key starts from the button
    // of the page just left. A page ended with another result leaves both alone.
    if (page.DoModal() == IDOK) {
        m_grid.Find(static_cast<int>(id - IDC_MENU_CLOSE));
        FocusButton(id);
    }
}

void CSettingFrm::OnMenuCommand(UINT id) {
    switch (id) {
        case IDC_MENU_CLOSE:
            // Posted rather than sent, so the close button's own handler has returned before
            // OnClose destroys that button.
            PostMessage(WM_CLOSE);
            break;
        case IDC_MENU_START: {
            CSettingSetStartDlg page;
            RunPage(page, id);
            break;
        }
        case IDC_MENU_SCREEN: {
            CSettingSetScreenDlg page;
            RunPage(page, id);
            break;
        }
        case IDC_MENU_SOUND: {
            CSettingSetSoundDlg page;
            RunPage(page, id);
            break;
        }
        case IDC_MENU_CUSTOMER: {
            CSettingSetCustomerDlg page;
            RunPage(page, id);
            break;
        }
        case IDC_MENU_DEVICEINFO: {
            CSettingSetDeviceInfoDlg page;
            RunPage(page, id);
            break;
        }
        case IDC_MENU_INITIALIZE: {
            CSettingSetInitializeDlg page;
            RunPage(page, id);
            break;
        }
        case IDC_MENU_VOICETIME: {
            CSettingSetVoiceTimeDlg page;
            RunPage(page, id);
            break;
        }
        case IDC_MENU_NETWORK:
            StartWifiManager();
            m_bWifiStarted = TRUE;
            break;
        case IDC_MENU_REMOCON:
            // The remote control page opens only while no window with this title exists; otherwise
            // the user is asked to end that program first.
            if (::FindWindowW(nullptr, hu::ipc::kWndTarvo)) {
                ShowMessage(u"타르보를 종료하신 후 다시 시도해주세요.", POPUP_OK);
            } else {
                CSettingSetRemoconDlg page;
                RunPage(page, id);
            }
            break;
        case IDC_MENU_NEXT:
            ShowMenuPage(2);
            // Follows the page change, so the grid lists the buttons now visible and the focus
            // goes to one of them.
            SetFocusGrid(MenuGrid::Page2);
            break;
        case IDC_MENU_PREV:
            ShowMenuPage(1);
            SetFocusGrid(MenuGrid::Page1);
            break;
        case IDC_MENU_UPGRADE: {
            // Only an updater that opens and that the trust check accepts is started.
            bool usable = false;
            // A trial open, closed at once, that only shows the file is there and readable; a
            // missing card ends in the message below without reaching the check.
            HANDLE h = CreateFileW(kCardUpdater, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                CloseHandle(h);
                usable = static_cast<bool>(wce::CheckCardProgram(kCardUpdater));
            }
            if (usable) {
                CSettingSetUpgradeDlg page;
                page.DoModal();
            } else {
                ShowMessage(u"업그레이드에 필요한 파일이 없습니다.", POPUP_OK);
            }
            // Done for the dialog and the message alike, whatever the dialog returned, unlike
            // RunPage.
            m_grid.Find(static_cast<int>(id - IDC_MENU_CLOSE));
            FocusButton(id);
            break;
        }
        default:
            break;
    }
}

LRESULT CSettingFrm::OnFactoryReset(WPARAM, LPARAM) {
    const DWORD sender = wce::GetMessageSenderProcessId();
    const std::u16string image = wce::GetMessageSenderImagePath();
    // Stays 0 when no updater window exists, and IsUpdaterRequest then refuses the request. With
    // the window owned by process 52, only a message from process 52 running one of the two
    // updater paths goes on to the reset.
    DWORD updaterPid = 0;
    if (HWND updater = ::FindWindowW(nullptr, hu::ipc::kWndVxUpdate)) ::GetWindowThreadProcessId(updater, &updaterPid);
    // The update program as the trust check started it (also once relocated into the object store),
    // never whatever file runs under its name.
    const bool runsUpdater =
        wce::MessageSenderRunsProgram(kCardUpdater) || wce::MessageSenderRunsProgram(kResidentUpdater);
    if (!IsUpdaterRequest(sender, runsUpdater, updaterPid)) {
        NKDbgPrintfW(u"[SETTING] factory reset refused: sender %u (%s) is not the update program\r\n",
                     static_cast<unsigned>(sender), image.c_str());
        return 0;
    }
    CSettingManager::RunResetList(ResetVariant::Factory);
    return 0;
}

// Sees messages before they are dispatched, including those for the child buttons, so the keys
// work whichever button has the focus. Move keys still go on to the base class afterwards.
BOOL CSettingFrm::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN) {
        const UINT key = static_cast<UINT>(msg->wParam);
        if (CFocusGrid::IsMoveKey(key)) {
            FocusButton(IDC_MENU_CLOSE + static_cast<UINT>(MoveFocus(key)));
        } else if (key == 209 || key == 214) {
            // Closing takes a press and a release of the same key, so the press is only remembered
            // here.
            m_closeKeyDown = key;
        }
    } else if (msg->message == WM_KEYUP && (msg->wParam == 209 || msg->wParam == 214)) {
        // A release whose press this window did not see (a page closed on the press) ends nothing.
        if (m_closeKeyDown != msg->wParam) {
            NKDbgPrintfW(u"[SETTING] key %u released without its press: ignored\r\n", static_cast<unsigned>(msg->wParam));
            return TRUE;
        }
        // Cleared before the close is posted, so a further release without a press is ignored.
        m_closeKeyDown = 0;
        PostMessage(WM_CLOSE);
    } else if (msg->message == WM_LAUN_MUTE_CHANGED) {
        // A value other than 0 or 1 keeps the last known state.
        if (msg->wParam == 1) m_nMute = 1;
        else if (msg->wParam == 0) m_nMute = 0;
        if (m_indicator.m_hWnd) m_indicator.SetMute(m_nMute);
    }
    return CFrameWnd::PreTranslateMessage(msg);
}
