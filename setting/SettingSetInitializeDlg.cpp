// CSettingSetInitializeDlg: the choice of backup, the checks, the initialisation and the restart.
#include "setting/SettingSetInitializeDlg.h"

#include "common/ipc/messages.h"
#include "common/ui/PopUpDlg.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "platform/core/wstr.h"
#include "platform/windowing/winuser.h"
#include "setting/SettingDefs.h"

using namespace setting;

// Lets the user choose between backup and no backup, then resets the unit's data and offers the
// restart. OnCommandRange and RunInitialize check in turn that the command came from this process,
// that a card is present if a backup is wanted, and that no other program runs. The choice lives
// in the check state of m_btn[1] and m_btn[2] alone, and RunInitialize reads it from there.
// m_focus holds the id from which the next key move starts.
IMPLEMENT_DYNAMIC(CSettingSetInitializeDlg, CDialog)

BEGIN_MESSAGE_MAP(CSettingSetInitializeDlg, CSettingPageDlg)
    ON_WM_CLOSE()
    ON_CONTROL_RANGE(BN_CLICKED, IDC_CLOSE, IDC_RUN, OnCommandRange)
END_MESSAGE_MAP()

CSettingSetInitializeDlg::CSettingSetInitializeDlg() : CSettingPageDlg(kTemplate) {}

// The target is looked up by current button and key; an unknown button or key leaves the focus
// where it is. Keys 216 and 215 act as right and left, and those two directions visit all four
// buttons in a ring: close, backup, no backup, run, and close again.
UINT CSettingSetInitializeDlg::NextFocus(UINT current, UINT key) {
    struct Cycle {
        UINT from, right, left, down, up;
    };
    // The columns are from, right, left, down, up. Up and down are not always opposites: down from
    // close goes to no backup, but up from no backup goes to close and up from close goes to run.
    static constexpr Cycle kCycles[] = {
        {IDC_CLOSE, IDC_BACKUP, IDC_RUN, IDC_NO_BACKUP, IDC_RUN},
        {IDC_BACKUP, IDC_NO_BACKUP, IDC_CLOSE, IDC_RUN, IDC_CLOSE},
        {IDC_NO_BACKUP, IDC_RUN, IDC_BACKUP, IDC_RUN, IDC_CLOSE},
        {IDC_RUN, IDC_CLOSE, IDC_NO_BACKUP, IDC_CLOSE, IDC_NO_BACKUP},
    };
    for (const Cycle& c : kCycles) {
        if (c.from != current) continue;
        switch (key) {
            case 39: case 216: return c.right;
            case 37: case 215: return c.left;
            case 40: return c.down;
            case 38: return c.up;
            default: return current;
        }
    }
    return current;
}

// The root listing is searched for the exact name SDMMC. The entry must have the directory or the
// temporary attribute and must not be a system entry, so a plain file of that name does not count
// as a card.
BOOL CSettingSetInitializeDlg::IsCardPresent() {
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(u"\\*.*", &fd);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    BOOL found = FALSE;
    do {
        if (wcscmp(fd.cFileName, u".") == 0 || wcscmp(fd.cFileName, u"..") == 0) continue;
        if (wcscmp(fd.cFileName, u"SDMMC") == 0 &&
            (fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY)) &&
            !(fd.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM))
            found = TRUE;
    } while (!found && FindNextFileW(h, &fd));
    FindClose(h);
    return found;
}

BOOL CSettingSetInitializeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceFullScreen(true, false);
    DrawBackground();
    CreateControls();
    Focus(IDC_BACKUP);
    return TRUE;
}

void CSettingSetInitializeDlg::DrawBackground() {
    CreateBackBuffer(kPageBackground);
    HFONT big = Font(34), line = Font(20), title = Font(18);
    DrawTopBar(u"초기화", title);
    // The plate of the run button belongs to the background and has the same rectangle as the
    // button in CreateControls. Moving one means moving the other.
    DrawImageStretched((std::u16string(kCommonFolder) + u"Btn_normal.png").c_str(), RECT{259, 314, 541, 406});
    DrawTextIn(RECT{50, 120, 750, 170}, big, kHeadingColour, u"단말기를 초기화 합니다.",
               DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    DrawTextIn(RECT{50, 171, 750, 201}, line, 0x323437 /* RGB(55, 52, 50) */,
               u"\"타르보 사용자 데이터\"와 \"오도라인+ 데이터\"를 백업 합니다.", DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    CreateIndicator(IDC_INDICATOR);
}

void CSettingSetInitializeDlg::CreateControls() {
    HFONT run = Font(20), label = Font(18);
    CreateCloseButton(m_btn[0], IDC_CLOSE);
    const BtnColours ink{0x000000, 0x000000, kDisabledText, 0x000000};
    const UINT v = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    const std::u16string radio = std::u16string(kCommonFolder) + u"RadioBtn.png";
    const RECT radios[2] = {{186, 225, 341, 281}, {471, 225, 626, 281}};
    const WCHAR* labels[2] = {u"데이터 백업", u"백업 안 함"};
    for (int i = 0; i < 2; ++i) {
        // Radio i is m_btn[1 + i] with id IDC_BACKUP + i, which keeps array index and id in step
        // for Focus.
        CUBtn& b = m_btn[1 + i];
        AddImage(b, radio.c_str(), RECT{0, 0, 56, 56}, 4);
        AddText(b, labels[i], RECT{60, 0, 200, 56}, v, ink);
        b.SetBtnFont(label);
        ApplyStateSkins(b);
        b.Create(2, &radios[i], this, IDC_BACKUP + i, m_edcBack.m_hDC);
        b.ShowWindow(SW_SHOW);
    }
    // Backup is preselected, so data is given up only after a deliberate choice.
    m_btn[1].SetCheck(1);
    CUBtn& r = m_btn[3];
    AddImage(r, (std::u16string(kResFolder) + u"Initialize_Btn_icon.png").c_str(), RECT{48, 18, 104, 74}, 4);
    AddText(r, u"초기화실행", RECT{109, 32, 239, 60}, v, ink);
    r.SetBtnFont(run);
    ApplyStateSkins(r);
    RECT rc{259, 314, 541, 406};
    r.Create(0, &rc, this, IDC_RUN, m_edcBack.m_hDC);
    r.ShowWindow(SW_SHOW);
}

// The index is the distance from IDC_CLOSE, so 1083 gives m_btn[3]. The id must lie between 1080
// and 1083, or the array is overrun.
void CSettingSetInitializeDlg::Focus(UINT id) {
    m_focus = id;
    FocusBtn(m_btn[id - IDC_CLOSE]);
}

void CSettingSetInitializeDlg::OnCommandRange(UINT id) {
    switch (id) {
        case IDC_CLOSE:
            m_focus = IDC_BACKUP;
            OnOK();
            break;
        case IDC_BACKUP:
        case IDC_NO_BACKUP:
            // Both marks are set from the same id, so exactly one of them is on after a click.
            m_btn[1].SetCheck(id == IDC_BACKUP);
            m_btn[2].SetCheck(id == IDC_NO_BACKUP);
            m_focus = id;
            break;
        case IDC_RUN:
            // The initialisation runs on the user's own press only.
            if (wce::GetMessageSenderProcessId() != GetCurrentProcessId()) {
                NKDbgPrintfW(u"[SETTING] initialisation asked by process %u: ignored\r\n",
                             static_cast<unsigned>(wce::GetMessageSenderProcessId()));
                // A command from another process is only logged; leaving here also keeps m_focus
                // unchanged.
                return;
            }
            // The card matters only for a backup, which is written to it. With no backup chosen,
            // the run goes ahead without a card.
            if (IsCardPresent() || !m_btn[1].GetCheck()) RunInitialize();
            else ShowPagePopup(u"SD메모리 카드가 없습니다.\r\n확인 후 다시 실행하세요.", POPUP_OK);
            m_focus = IDC_RUN;
            break;
        default:
            break;
    }
}

void CSettingSetInitializeDlg::RunInitialize() {
    // This check stands before the broadcast and every deletion, so a refusal leaves all data
    // untouched.
    if (CSettingManager::CountRunningPrograms() >= 1) {
        ShowPagePopup(u"현재 다른 응용프로그램이 실행중입니다.\r\n모든 프로그램을 종료하신 후 다시 시도해 주십시오.",
                      POPUP_OK);
        Focus(IDC_RUN);
        return;
    }
    // The launcher lets the GPS port go for the receiver's reset.
    ::PostMessageW(HWND_BROADCAST, WM_SETTING_RESET, 0, 0);
    m_mgr.SetWaitCursor(m_hWnd, 1);
    // The posted message returns at once, so this pause gives its receivers a second to act before
    // the reset starts.
    Sleep(1000);
    const bool backup = m_btn[1].GetCheck() != 0;
    // The call is made for both choices, with the flag telling them apart. It comes before
    // RunResetList, so a backup is taken from the data as it was before the reset.
    CSettingManager::BackupFolder(backup, u"\\SDMMC\\TarvoData", u"\\SDMMC\\TarvoData_Backup_%s");
    // Without a backup, a registry key and both copies of the odolineplusdata folder go as well;
    // with a backup they are left in place here.
    if (!backup) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKeyTarvoSub);
        CSettingManager::DeleteFolder(u"\\SDMMC\\odolineplusdata");
        CSettingManager::DeleteFolder(u"\\ResidentFlash\\VxRestore\\odolineplusdata");
    }
    CSettingManager::RunResetList(ResetVariant::Initialise);
    m_mgr.SetWaitCursor(m_hWnd, 0);
    // The restart follows only if the notice ended with 1. Otherwise the program goes on running,
    // although the reset is already done.
    if (ShowPagePopup(u"초기화가 완료되었습니다.\r\n[확인]을 누르면 자동 재부팅 됩니다.", POPUP_OK))
        CSettingManager::RestartUnit();
}

void CSettingSetInitializeDlg::OnClose() { Default(); }

BOOL CSettingSetInitializeDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && CFocusGrid::IsMoveKey(static_cast<UINT>(msg->wParam))) {
        Focus(NextFocus(m_focus, static_cast<UINT>(msg->wParam)));
        return TRUE;
    }
    if (msg->message == WM_KEYUP && (msg->wParam == 209 || msg->wParam == 214)) {
        OnOK();
        return TRUE;
    }
    FollowMute(msg);
    if (msg->wParam == 13) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
