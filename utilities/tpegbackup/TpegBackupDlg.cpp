// CTpegBackupDlg: the start-up check, the answer to the launcher, the restore, the fresh start, and
// the watch of the working Backup folder whose changes are copied while the vehicle moves.
#include "utilities/tpegbackup/TpegBackupDlg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/ipc/messages.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/handles.h"
#include "platform/core/notify.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/windowing/system.h"
#include "utilities/tpegbackup/TpegBackupDefs.h"

using namespace tpegbackup;

BOOL RegisterTpegBackupResources();

BEGIN_MESSAGE_MAP(CTpegBackupDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_TPEGBACKUP_CRC_CHECK, OnTpegBackupCrcCheck)
    ON_MESSAGE(WM_TPEGBACKUP_DO_BACKUP, OnTpegBackupDoBackup)
    ON_BN_CLICKED(IDC_BTN_WRITE, OnBnClickedBtnWrite)
    ON_BN_CLICKED(IDC_BTN_CLOSE, OnBnClickedBtnClose)
END_MESSAGE_MAP()

namespace {

// Sharing is for reading only, so a file that another program holds open for writing counts as one
// that cannot be opened.
bool CanOpen(const WCHAR* path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// Every "\DataFlash\" of a path becomes a single "\".
std::u16string WorkPathOf(std::u16string path) {
    // For example, "\DataFlash\VxSDI_OPS\Backup\a.bin" becomes "\VxSDI_OPS\Backup\a.bin".
    const std::u16string from = u"\\DataFlash\\";
    for (std::size_t at = path.find(from); at != std::u16string::npos; at = path.find(from, at + 1))
        path.replace(at, from.size(), u"\\");
    return path;
}

// The temporary attribute alone is enough to count as a folder, and the system attribute rules an
// entry out. In AfterBootFileCopy, entries that fail this test are copied as files.
bool IsFolderEntry(DWORD attributes) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY)) && !(attributes & FILE_ATTRIBUTE_SYSTEM);
}

}  // namespace

CTpegBackupDlg::CTpegBackupDlg(CWnd* parent) : CDialog(IDD_VXTPEGBACKUP_DIALOG, parent) {
    RegisterTpegBackupResources();
}

CTpegBackupDlg::~CTpegBackupDlg() {
    if (m_hCheckDone) CloseHandle(m_hCheckDone);
    if (m_hFatshim) FreeLibrary(m_hFatshim);
}

// All or nothing: the library stays loaded only if all four functions are found, and a later call
// then returns at once. The application calls this before DoModal, so OnInitDialog runs with the
// pointers set.
BOOL CTpegBackupDlg::LoadFatshim() {
    if (m_hFatshim) return TRUE;
    m_hFatshim = LoadLibraryW(u"\\Windows\\Fatshim.dll");
    if (!m_hFatshim) return FALSE;
    m_pfnGetStoreInfo = reinterpret_cast<PFN_VXGETSTOREINFO>(GetProcAddressW(m_hFatshim, u"VxGetStoreInfo"));
    m_pfnFreeFatBuf = reinterpret_cast<PFN_VXFREEFATBUF>(GetProcAddressW(m_hFatshim, u"VxFreeFATBuf"));
    m_pfnAllocFatBuf = reinterpret_cast<PFN_VXALLOCFATBUF>(GetProcAddressW(m_hFatshim, u"VxAllocFATBuf"));
    m_pfnGetFatStatus = reinterpret_cast<PFN_VXGETFATSTATUS>(GetProcAddressW(m_hFatshim, u"VxGetFATStatus"));
    if (m_pfnGetStoreInfo && m_pfnFreeFatBuf && m_pfnAllocFatBuf && m_pfnGetFatStatus) return TRUE;
    FreeLibrary(m_hFatshim);
    m_hFatshim = nullptr;
    return FALSE;
}

BOOL CTpegBackupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetWindowPos(m_hWnd, nullptr, -1, -1, 1, 1, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER);
    ModifyStyleEx(0, WS_EX_NOACTIVATE);
    SetWindowText(kProgramName);

    m_bSpeedEnable = m_bDebugOverride = FALSE;
    // Only the file's presence counts, not its content. The vehicle then passes for moving from
    // the start, and OnGpsTick keeps it so whatever the speed.
    if (CanOpen(kDebugFlagFile)) m_bSpeedEnable = m_bDebugOverride = TRUE;
    m_dwBackupSum = m_dwStatusSum = 0;

    // The FAT check runs only when FormatNewPartition reports that it did nothing.
    if (!FormatNewPartition()) CheckDataFlashFat();
    MakeDurableFolders();

    m_aChangedNames.clear();
    m_bBackupPending = m_bPrevSpeedEnable = FALSE;
    m_stCRCCheck = {};
    m_stCrcConfig = {};
    // When the state cannot be read, the zeroed one is written out, so the next start finds a
    // file.
    if (!ReadCrcConfig(&m_stCrcConfig)) WriteCrcConfig(m_stCrcConfig);
    // Must come before the start-up check, which compares against the sum files that this may
    // rewrite.
    ReCalcCRC();

    // Made before the window can be asked (1424), set by the check.
    m_hCheckDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Leaves the check to the message loop, after the dialog is set up. A request from the
    // launcher that arrives sooner runs it at once and kills this timer.
    SetTimer(TI_STARTUP_CHECK, 1);
    SetTimer(TI_GPS, 1000);
    RETAILMSG(1, (u"[VxTpegBackup] started: state %u %u %u%s\r\n", m_stCrcConfig[0], m_stCrcConfig[1],
                  m_stCrcConfig[2], m_bDebugOverride ? u", debug override" : u""));
    // FALSE tells the dialog manager not to set the focus to a control.
    return FALSE;
}

void CTpegBackupDlg::MakeDurableFolders() {
    // The parent has to come first, as CreateDirectoryW makes only the last folder of a path. For
    // a folder that already exists the call merely fails, so this can be repeated freely.
    CreateDirectoryW(kDurableFolder, nullptr);
    CreateDirectoryW(kDurableBackupFolder, nullptr);
}

void CTpegBackupDlg::SaveConfig() {
    if (!WriteCrcConfig(m_stCrcConfig)) RETAILMSG(1, (u"[VxTpegBackup] Config.dat cannot be written\r\n"));
}

// Index 1 stands for the Backup folder and index 0 for the status file. OnChangePoll saves state 1
// for Backup when a change is seen, and OnOnceCopy saves 2 once it is copied. A 1 found at start
// therefore means the copy was never completed, and the sum of what is there now becomes the new
// reference.
void CTpegBackupDlg::ReCalcCRC() {
    if (m_stCrcConfig[1] == 1) {
        m_dwBackupSum = GetFolderSum(kDurableBackupFolder, {kBackupSumName}, true);
        WriteSumFile(kBackupSumName, m_dwBackupSum);
    }
    if (m_stCrcConfig[0] == 1) {
        std::uint32_t sum = 0;
        GetFileSum(std::u16string(kDurableFolder) + u"\\" + kStatusFileName, 0, &sum);
        m_dwStatusSum = sum;
        WriteSumFile(kStatusSumName, m_dwStatusSum);
    }
}

// Sums both durable folders afresh and compares them with the stored sums. In m_stCRCCheck, 2
// means equal and 1 means different.
void CTpegBackupDlg::StartupCheck() {
    const std::uint32_t backup = GetFolderSum(kDurableBackupFolder);
    ReadSumFile(kBackupSumName, &m_dwBackupSum);
    m_stCRCCheck[1] = backup == m_dwBackupSum ? 2 : 1;
    const std::uint32_t status = GetFolderSum(kDurableFolder);
    ReadSumFile(kStatusSumName, &m_dwStatusSum);
    m_stCRCCheck[0] = status == m_dwStatusSum ? 2 : 1;
    RETAILMSG(1, (u"[VxTpegBackup] check: backup %u, status %u\r\n", m_stCRCCheck[1], m_stCRCCheck[0]));
    if (m_hCheckDone) SetEvent(m_hCheckDone);
}

// The program's own messages must pass too, because the Write button posts the same check message
// to this window.
bool CTpegBackupDlg::FromLauncherOrSelf(const char16_t* what) const {
    const DWORD sender = wce::GetMessageSenderProcessId();
    if (sender == GetCurrentProcessId() || wce::ProcessRunsProgram(sender, kLauncherProgram)) return true;
    RETAILMSG(1, (u"[VxTpegBackup] %s from <%s> ignored\r\n", what, wce::GetMessageSenderImagePath().c_str()));
    return false;
}

// Answers 1 when the durable data is damaged. Otherwise it restores the working folder, starts the
// watches and answers 0, which is also the answer to a sender that is turned away.
LRESULT CTpegBackupDlg::OnTpegBackupCrcCheck(WPARAM, LPARAM) {
    if (!FromLauncherOrSelf(u"WM_TPEGBACKUP_CRC_CHECK")) return 0;
    if (m_hCheckDone) {
        // Asked before the check ran: it runs now, on this thread, instead of being waited for.
        if (WaitForSingleObject(m_hCheckDone, 0) != WAIT_OBJECT_0) {
            // Stops the pending timer from running the same check a second time.
            KillTimer(TI_STARTUP_CHECK);
            StartupCheck();
        }
        // The event serves the first request only. Later ones skip this block and use the results
        // already in m_stCRCCheck.
        CloseHandle(m_hCheckDone);
        m_hCheckDone = nullptr;
    }
    ReadCrcConfig(&m_stCrcConfig);
    // Only a finished copy (state 2) can be damaged. With a Backup check of 1, a Backup state of 2
    // reports damage, while a state of 0 or 1 does not.
    const bool damaged =
        (m_stCrcConfig[1] == 2 && m_stCRCCheck[1] != 2) || (m_stCrcConfig[0] == 2 && m_stCRCCheck[0] != 2);
    if (damaged) {
        RETAILMSG(1, (u"[VxTpegBackup] the durable data is damaged\r\n"));
        return 1;
    }
    // The restore comes before the new watches, so the files it writes are not taken for changes
    // to back up. On damage the function has already returned, and the working folder keeps what
    // it has.
    AfterBootFileCopy(kDurableFolder);
    StopWatches();
    StartWatches();
    RETAILMSG(1, (u"[VxTpegBackup] restored, watching\r\n"));
    return 0;
}

LRESULT CTpegBackupDlg::OnTpegBackupDoBackup(WPARAM, LPARAM) {
    if (!FromLauncherOrSelf(u"WM_TPEGBACKUP_DO_BACKUP")) return 0;
    // A failed format is only logged; the folders, the state and the watches are set up again
    // either way.
    const BOOL formatted = FormatDataFlash();
    RETAILMSG(1, (u"[VxTpegBackup] fresh start: data partition %s\r\n", formatted ? u"formatted" : u"not formatted"));
    CreateDirectoryW(kWorkFolder, nullptr);
    CreateDirectoryW(kWorkBackupFolder, nullptr);
    m_stCRCCheck = {};
    // With every state at 0, the next check cannot report damage, since that takes a state of 2.
    m_stCrcConfig = {};
    SaveConfig();
    StopWatches();
    // The watch timers also bring back the durable folders that a format removes, as their
    // handlers call MakeDurableFolders.
    StartWatches();
    return 0;
}

void CTpegBackupDlg::AfterBootFileCopy(const std::u16string& folder, bool insideBackup) {
    WIN32_FIND_DATAW fd{};
    HANDLE f = FindFirstFileW((folder + u"\\*.*").c_str(), &fd);
    // Nothing to restore from: the check results are cleared and the working folder is not created
    // here.
    if (f == INVALID_HANDLE_VALUE) {
        m_stCRCCheck = {};
        return;
    }
    CreateDirectoryW(kWorkFolder, nullptr);
    do {
        const std::u16string name = fd.cFileName;
        // The sum files describe the durable copy, so they stay out of the working folder.
        if (name == u"." || name == u".." || name == kBackupSumName || name == kTarvoSumName || name == kStatusSumName)
            continue;
        if (IsFolderEntry(fd.dwFileAttributes)) {
            if (insideBackup) continue;
            if (name == u"Backup") CreateDirectoryW(kWorkBackupFolder, nullptr);
            AfterBootFileCopy(kDurableBackupFolder, true);
            continue;
        }
        const std::u16string from = folder + u"\\" + name;
        // FALSE lets the copy overwrite a working file of the same name.
        CopyFileW(from.c_str(), WorkPathOf(from).c_str(), FALSE);
    } while (FindNextFileW(f, &fd));
    FindClose(f);
}

// Opening the watches is left to timers, so a folder that does not exist yet can be tried again:
// each handler sets its timer to 60 seconds after a failure.
void CTpegBackupDlg::StartWatches() {
    SetTimer(TI_MAKED_VXFOLDER, 50);
    SetTimer(TI_MAKED_BKFOLDER, 100);
}

void CTpegBackupDlg::StopWatches() {
    // The timers go first, so none is left running for a handle that is about to be closed.
    for (UINT_PTR id : {TI_CHANGE_NOTIFY, TI_MAKED_BKFOLDER, TI_ONCE_COPY, TI_MAKED_VXFOLDER}) KillTimer(id);
    m_bChangePolling = FALSE;
    for (HANDLE* h : {&m_hBackupWatch, &m_hWorkWatch}) {
        if (*h && *h != INVALID_HANDLE_VALUE) FindCloseChangeNotification(*h);
        *h = nullptr;
    }
}

void CTpegBackupDlg::OnTimer(UINT_PTR id) {
    switch (id) {
    case TI_STARTUP_CHECK:
        KillTimer(TI_STARTUP_CHECK);
        StartupCheck();
        break;
    case TI_GPS: OnGpsTick(); break;
    case TI_MAKED_VXFOLDER: OnMakeWorkWatch(); break;
    case TI_MAKED_BKFOLDER: OnMakeBackupWatch(); break;
    case TI_CHANGE_NOTIFY: OnChangePoll(); break;
    case TI_ONCE_COPY: OnOnceCopy(); break;
    default: CDialog::OnTimer(id); break;
    }
}

void CTpegBackupDlg::OnGpsTick() {
    m_cGps.ReadGpsData(&m_stGps);
    m_bSpeedEnable = m_stGps.speed >= kMovingSpeedKmh ? TRUE : FALSE;
    if (m_bSpeedEnable != m_bPrevSpeedEnable && !m_bDebugOverride)
        RETAILMSG(1, (u"[VxTpegBackup] %s\r\n", m_bSpeedEnable ? u"moving" : u"standing"));
    // A change noted while standing is taken up at the moment the vehicle starts to move:
    // signalling the watch by hand makes the next poll see it. This needs the previous tick's
    // value, so it must come before m_bPrevSpeedEnable is updated.
    if (m_bBackupPending && !m_bPrevSpeedEnable && m_bSpeedEnable && m_hBackupWatch) SetEvent(m_hBackupWatch);
    // Applied after the log and the start-of-motion test, which therefore see the measured speed.
    if (m_bDebugOverride) m_bSpeedEnable = TRUE;
    m_bPrevSpeedEnable = m_bSpeedEnable;
    ScheduleChangePoll();
}

// The Backup folder's watch is polled (timer 10, every 10 ms) only while the vehicle moves: only
// then can a change be copied. Standing, this one-second tick notes a change instead; the watch
// stays signalled, so the poll takes the change up as soon as the vehicle moves.
void CTpegBackupDlg::ScheduleChangePoll() {
    // No watch is open yet. OnMakeBackupWatch starts the poll itself if the vehicle is moving by
    // then.
    if (!m_hBackupWatch) return;
    if (m_bSpeedEnable) {
        if (!m_bChangePolling && !m_bPollWhileMoving) RETAILMSG(1, (u"[VxTpegBackup] moving: the Backup folder is polled\r\n"));
        m_bPollWhileMoving = TRUE;
        if (!m_bChangePolling) StartChangePoll();
        return;
    }
    if (m_bPollWhileMoving) RETAILMSG(1, (u"[VxTpegBackup] standing: the Backup folder's poll stops\r\n"));
    m_bPollWhileMoving = FALSE;
    if (m_bChangePolling) {
        KillTimer(TI_CHANGE_NOTIFY);
        m_bChangePolling = FALSE;
    }
    // A timeout of 0 only looks at the handle and never blocks the window's thread. The pending
    // flag keeps the message from being logged again on every tick.
    if (!m_bBackupPending && WaitForSingleObject(m_hBackupWatch, 0) == WAIT_OBJECT_0) {
        m_bBackupPending = TRUE;
        RETAILMSG(1, (u"[VxTpegBackup] change waits for the vehicle to move\r\n"));
    }
}

void CTpegBackupDlg::StartChangePoll() {
    // The flag follows SetTimer's result, so if no timer could be made, the next GPS tick while
    // moving tries again.
    m_bChangePolling = SetTimer(TI_CHANGE_NOTIFY, 10) != 0;
}

void CTpegBackupDlg::OnMakeWorkWatch() {
    KillTimer(TI_MAKED_VXFOLDER);
    HANDLE h = FindFirstChangeNotificationW(kWorkFolder, FALSE, kWatchFilter);
    if (h == INVALID_HANDLE_VALUE) {
        SetTimer(TI_MAKED_VXFOLDER, 60000);
        return;
    }
    m_hWorkWatch = h;
    MakeDurableFolders();
}

void CTpegBackupDlg::OnMakeBackupWatch() {
    HANDLE h = FindFirstChangeNotificationW(kWorkBackupFolder, FALSE, kWatchFilter);
    if (h == INVALID_HANDLE_VALUE) {
        // Reuses the id of the running 100 ms timer, which turns it into a 60-second retry.
        SetTimer(TI_MAKED_BKFOLDER, 60000);
        return;
    }
    KillTimer(TI_MAKED_BKFOLDER);
    m_hBackupWatch = h;
    MakeDurableFolders();
    // Polling starts right away instead of waiting up to a second for the next GPS tick.
    if (m_bSpeedEnable) StartChangePoll();
    RETAILMSG(1, (u"[VxTpegBackup] watching the Backup folder\r\n"));
}

void CTpegBackupDlg::OnChangePoll() {
    if (!m_hBackupWatch || WaitForSingleObject(m_hBackupWatch, 0) != WAIT_OBJECT_0) return;
    // The poll is off while a change is handled and starts again at the end if the vehicle still
    // moves.
    KillTimer(TI_CHANGE_NOTIFY);
    m_bChangePolling = FALSE;
    m_bBackupPending = TRUE;
    if (m_bSpeedEnable) {
        // State 1 is saved before anything is copied. If the power goes before OnOnceCopy
        // finishes, the next start finds 1 rather than 2, recalculates the sum and does not report
        // damage.
        m_stCrcConfig[1] = 1;
        SaveConfig();
        AddLog(u"Change!!!");
        DWORD available = 0;
        // The first call passes no buffer and only asks how many bytes are waiting; the second
        // fetches them.
        if (CeGetFileNotificationInfo(m_hBackupWatch, 0, nullptr, 0, nullptr, &available) && available > 0) {
            std::vector<std::uint8_t> buffer(available);
            DWORD got = 0;
            if (CeGetFileNotificationInfo(m_hBackupWatch, 0, buffer.data(), available, &got, &available)) {
                // The length is capped at the buffer's size, so the names are never parsed past
                // its end.
                AppendChangedNames(buffer.data(), std::min<std::size_t>(got, buffer.size()), &m_aChangedNames);
            }
            // Each new change restarts the 5 seconds, so a burst ends in one copy: changes at 0, 2
            // and 4 seconds are copied at about 9.
            SetTimer(TI_ONCE_COPY, 5000);
        }
    } else {
        RETAILMSG(1, (u"[VxTpegBackup] change waits for the vehicle to move\r\n"));
    }
    // Arms the watch for the next change. It is needed in both branches, as the handle would
    // otherwise stay signalled for the change just handled.
    FindNextChangeNotification(m_hBackupWatch);
    if (m_bSpeedEnable) StartChangePoll();
}

void CTpegBackupDlg::OnOnceCopy() {
    KillTimer(TI_ONCE_COPY);
    AddLog(u"File backup!!!");
    // The names are relative to the Backup folder, so the same name serves for source and target.
    // One listed twice is simply copied again.
    for (const auto& name : m_aChangedNames) {
        const std::u16string from = std::u16string(kWorkBackupFolder) + u"\\" + name;
        const std::u16string to = std::u16string(kDurableBackupFolder) + u"\\" + name;
        CopyFileW(from.c_str(), to.c_str(), FALSE);
    }
    m_aChangedNames.clear();
    // The order matters: the sum is taken after the copies and stored before state 2 is saved.
    // Being cut off anywhere in between leaves state 1, which the next start treats as unfinished.
    m_dwBackupSum = GetFolderSum(kDurableBackupFolder, {kBackupSumName});
    WriteSumFile(kBackupSumName, m_dwBackupSum);
    m_stCrcConfig[1] = 2;
    SaveConfig();
    RETAILMSG(1, (u"[VxTpegBackup] backup copied, sum %08X\r\n", m_dwBackupSum));
}

void CTpegBackupDlg::AddLog(const WCHAR* text) {
    RETAILMSG(1, (u"[VxTpegBackup] %s\r\n", text));
    HWND list = ::GetDlgItem(m_hWnd, IDC_LIST_LOG);
    // The line has already gone to the debug output, so without a list box only the display is
    // skipped.
    if (!list) return;
    const auto index = ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::InvalidateRect(list, nullptr, TRUE);
}

// Posting sends the button down the same path as the launcher's request, including the sender
// check, which accepts this process.
void CTpegBackupDlg::OnBnClickedBtnWrite() { PostMessage(WM_TPEGBACKUP_CRC_CHECK, 0, 0); }

void CTpegBackupDlg::OnBnClickedBtnClose() {
    AddLog(u"OnBnClickedBtnClose - 1");
    KillTimer(TI_CHANGE_NOTIFY);
    m_bChangePolling = FALSE;
    EndDialog(IDCANCEL);
}

// The watches and timers are released before the base class handles the destruction, while the
// window they belong to still exists.
void CTpegBackupDlg::OnDestroy() {
    StopWatches();
    KillTimer(TI_GPS);
    CDialog::OnDestroy();
}
