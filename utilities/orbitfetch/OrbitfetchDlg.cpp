// COrbitfetchDlg: the start, the Wi-Fi conditions, the download run with its three tries and the copy
// to the data partition.
#include "utilities/orbitfetch/OrbitfetchDlg.h"

#include <mutex>

#include "common/ipc/messages.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "utilities/orbitfetch/WininetMgr.h"

namespace {

// Runs one download per connection report until one succeeds, then closes the dialog. OnInitDialog
// creates the staging folders and starts a short timer; the timer and each WM_WIFI_STATE message
// with state 5 lead to CheckAndDownload, which asks the registry whether Wi-Fi is up and calls
// DownloadRun. That run builds the address, fetches through a CWininetMgr into the staging file
// and copies it to the data partition. m_bDownloadComplete carries the success across messages; a
// failed run leaves the dialog alive for the next report.
constexpr UINT_PTR kStartTimer = 1;
constexpr const WCHAR* kStagingFolder = u"\\ResidentFlash\\VxRestore";
constexpr const WCHAR* kStagingDataFolder = u"\\ResidentFlash\\VxRestore\\AGPSDATA";
constexpr const WCHAR* kStagingPath = u"\\ResidentFlash\\VxRestore\\AGPSDATA\\packedEphemeris.f2p7enc.ee";
constexpr const WCHAR* kDataPath = u"\\DataFlash\\packedEphemeris.f2p7enc.ee";
constexpr const char* kSourcePath = "/agpsdata/sirf/SiRF7DAYS.DAT";

// A missing value, another type or a wrong size all read as 0, which WiFiConnected accepts neither
// as Execution nor as State.
DWORD QueryDword(HKEY key, const WCHAR* name) {
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return 0;
    return value;
}

void RegisterTemplate() {
    static std::once_flag once;
    // The registration is per process, so a second dialog object must not repeat it. The
    // constructor calls this, which puts the template in place before the dialog can be shown.
    std::call_once(once, [] {
        AfxDlgTemplate dlg;
        // Off the screen and never activated, also while the modal run shows it before its first
        // tick hides it.
        dlg.pixels = true;
        // One pixel wide and high at (-1, -1), the window ends just before the screen's first row
        // and column.
        dlg.x = -1;
        dlg.y = -1;
        dlg.cx = 1;
        dlg.cy = 1;
        dlg.style = WS_POPUP;
        dlg.exStyle = WS_EX_NOACTIVATE;
        dlg.title = u"Orbitfetch";
        AfxRegisterDialogTemplate(IDD_ORBITFETCH_DIALOG, dlg);
    });
}

}  // namespace

BEGIN_MESSAGE_MAP(COrbitfetchDlg, CDialog)
    ON_WM_TIMER()
    ON_MESSAGE(WM_WIFI_STATE, OnWiFiState)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

COrbitfetchDlg::COrbitfetchDlg(CWnd* parent) : CDialog(IDD_ORBITFETCH_DIALOG, parent) { RegisterTemplate(); }

BOOL COrbitfetchDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(u"Orbitfetch");
    // CreateDirectoryW makes one level at a time, so the parent comes first. The results are
    // ignored because the folders already exist on later starts.
    CreateDirectoryW(kStagingFolder, nullptr);
    CreateDirectoryW(kStagingDataFolder, nullptr);
    ShowWindow(SW_HIDE);
    ModifyStyleEx(0, WS_EX_NOACTIVATE);
    // The download blocks and sleeps, so it starts from a timer tick once the dialog is set up,
    // not from inside its initialisation.
    SetTimer(kStartTimer, 100);
    return FALSE;
}

BOOL COrbitfetchDlg::WiFiConnected() {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // The key is created if it is missing; its values then read as 0 and the answer is FALSE.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vantelric\\WiFi", 0, nullptr, 0, 0, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return FALSE;
    const DWORD execution = QueryDword(key, u"Execution"), state = QueryDword(key, u"State");
    RegCloseKey(key);
    return (execution == 1 || execution == 2) && state == 5;
}

std::string COrbitfetchDlg::SourceUrl() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Orbitfetch", 0, 0, &key) != ERROR_SUCCESS) return {};
    WCHAR server[256] = {};
    // One WCHAR is held back, so the zeroed buffer stays terminated even if the stored string has
    // no terminator. A longer value makes the query fail and counts as no server.
    DWORD size = sizeof server - sizeof(WCHAR), type = 0;
    const LONG rc = RegQueryValueExW(key, u"Server", nullptr, &type, reinterpret_cast<BYTE*>(server), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
    std::string url = wce::ToUtf8(server);
    while (!url.empty() && url.back() == '/') url.pop_back();
    // Only an address of the form scheme://host[:port] is taken.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return {};
    if (url.find('/', url.find("://") + 3) != std::string::npos) return {};
    return url + kSourcePath;
}

void COrbitfetchDlg::OnTimer(UINT_PTR id) {
    if (id != kStartTimer) {
        CDialog::OnTimer(id);
        return;
    }
    RETAILMSG(1, (u"Start!\r\n"));
    // A timer keeps firing until it is killed, and the download can outlast the 100 ms period.
    KillTimer(kStartTimer);
    ShowWindow(SW_HIDE);
    CheckAndDownload();
}

LRESULT COrbitfetchDlg::OnWiFiState(WPARAM wParam, LPARAM) {
    // The message only prompts the check; CheckAndDownload still reads the registry before it
    // connects.
    if (wParam == 5) CheckAndDownload();
    return Default();
}

void COrbitfetchDlg::CheckAndDownload() {
    if (!WiFiConnected()) return;
    if (DownloadRun()) EndDialog(IDOK);
}

BOOL COrbitfetchDlg::DownloadRun() {
    // A report that arrives after a success must not start another download.
    if (m_bDownloadComplete) return TRUE;
    const std::string url = SourceUrl();
    if (url.empty()) {
        RETAILMSG(1, (u"[Orbitfetch] no download server is set (Software\\Vantelric\\Orbitfetch \"Server\")\r\n"));
        return FALSE;
    }
    ::Sleep(500);
    // The destructor closes whatever is open, which covers the early return below.
    CWininetMgr mgr;
    if (!mgr.ConnectInternet("Orbitfetch")) return FALSE;
    m_bDownloaded = FALSE;
    // Each try opens a fresh request, because a response body can be read only once. DownloadAGPS
    // also returns FALSE when the day's data is already stored, so that case passes through all
    // three tries as well.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!m_bDownloaded && mgr.ConnectURL(url.c_str())) {
            m_bDownloaded = mgr.DownloadAGPS(kStagingPath, kDataPath, TRUE);
            if (m_bDownloaded) {
                // FALSE lets the copy overwrite the previous data file.
                if (CopyFileW(kStagingPath, kDataPath, FALSE))
                    RETAILMSG(1, (u"CopyFile Success: %s", kDataPath));
                else
                    RETAILMSG(1, (u"CopyFile Fail : %s", kDataPath));
            }
            mgr.CloseRequest();
        }
        if (m_bDownloaded) {
            m_bDownloadComplete = TRUE;
            break;
        }
        ::Sleep(1000);
        RETAILMSG(1, (u"DownloadFile Retry\r\n"));
    }
    mgr.CloseSession();
    return m_bDownloadComplete;
}

void COrbitfetchDlg::OnDestroy() {
    RETAILMSG(1, (u"[Orbitfetch] OnDestroy, download complete = %d\r\n", m_bDownloadComplete));
    CDialog::OnDestroy();
}
