// The navigation program's link: its fix records (stored, published 10 ms later through the GPS
// modules) and the launcher information record the launcher answers its query with.
#include "launcher/LauncherFrame.h"
#include "launcher/NaviRecords.h"
#include "launcher/ProgramTable.h"

#include <cstring>

#include "common/ipc/names.h"
#include "platform/core/codepage.h"
#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/windowing/system.h"

BOOL ParseNaviFixRecord(const void* data, DWORD size, NaviFixRecord* out) {
    if (!data || !out || size < kNaviRecordSize) return FALSE;
    NaviFixRecord rec;
    std::memcpy(&rec, data, sizeof rec);
    *out = rec;
    return TRUE;
}

namespace {

// At most 19 characters of text in the ANSI code page, NUL-terminated, into a 40-byte field.
void PutAnsi(char* field, const WCHAR* text) {
    if (!text) return;
    WCHAR shortText[20] = {};
    for (int i = 0; i < 19 && text[i]; ++i) shortText[i] = text[i];
    char converted[40] = {};
    if (CLauncherFrame::WideToMultiByte(converted, shortText, sizeof converted, CP_ACP))
        std::memcpy(field, converted, sizeof converted - 1);
}

}  // namespace

void BuildLauncherInfoRecord(const WCHAR* className, const WCHAR* title, LauncherInfoRecord* out) {
    if (!out) return;
    std::memset(out, 0, sizeof(*out));
    out->tag = kLauncherInfoTag;
    out->one0 = 1;
    out->one1 = 1;
    PutAnsi(out->className, className);
    PutAnsi(out->title, title);
}

// The process that owns the navigation program's main window, 0 when there is none.
static DWORD NaviProcessId() {
    HWND navi = ::FindWindowW(hu::ipc::kWndClassTarvo, nullptr);
    if (!navi) return 0;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(navi, &pid);
    return pid;
}

// Whether a process runs the navigation program of the program table's first row: on the card, that
// is the image the trust check verified as signed for that path (a copy of any program put at the
// path and started from it is not).
static bool RunsNaviProgram(DWORD pid) {
    return wce::ProcessRunsProgram(pid, u"\\" + std::u16string(kProgramTable[PROG_TARVO].path));
}

BOOL CLauncherFrame::OnNaviCopyData(WPARAM wParam, const COPYDATASTRUCT* cds) {
    if (wParam != kNaviCopyDataWParam || !cds || cds->dwData != kNaviFixTag) return FALSE;
    // Only the navigation program may feed the shared GPS record: the owner of its window, which
    // must also run its program (any program may make a window of that class).
    const DWORD sender = wce::GetMessageSenderProcessId();
    const DWORD navi = NaviProcessId();
    if (navi == 0 || sender != navi || !RunsNaviProgram(sender)) {
        NKDbgPrintfW(u"[LAUNCHER] navigation fix from process %u refused (navigation program %u)\r\n", sender, navi);
        return FALSE;
    }
    if (!ParseNaviFixRecord(cds->lpData, cds->cbData, &m_NaviFix)) {
        NKDbgPrintfW(u"[LAUNCHER] navigation fix refused: %u bytes\r\n", cds->cbData);
        return FALSE;
    }
    SetTimer(TIMER_NAVI_FIX, kNaviFixDelayMs);
    return TRUE;
}

void CLauncherFrame::OnTarvoQueryLauncher() {
    HWND target = ::FindWindowW(hu::ipc::kWndClassTarvo, hu::ipc::kWndTarvo);
    if (!target) target = ::FindWindowW(nullptr, laun::kWndTarvoSub);
    if (!target) {
        NKDbgPrintfW(u"[LAUNCHER] WM_TARVO_QUERY_LAUNCHER: no navigation window\r\n");
        return;
    }
    WCHAR className[20] = {};
    WCHAR title[20] = {};
    ::GetClassNameW(m_hWnd, className, 20);
    ::GetWindowTextW(m_hWnd, title, 20);
    LauncherInfoRecord rec;
    BuildLauncherInfoRecord(className, title, &rec);
    COPYDATASTRUCT cds{kLauncherInfoTag, sizeof rec, &rec};
    ::SendMessageW(target, WM_COPYDATA, kNaviCopyDataWParam, reinterpret_cast<LPARAM>(&cds));
}

void CLauncherFrame::PublishNaviFix() {
    KillTimer(TIMER_NAVI_FIX);
    if (m_NaviFix.tag == kNaviFixTag) m_cFuncMgr.SetNaviGpsData(&m_NaviFix, sizeof m_NaviFix);
}
