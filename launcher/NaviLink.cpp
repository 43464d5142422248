// The navigation program's link: its fix records (stored, published 10 ms later through the GPS
// modules) and the launcher information record the launcher answers its query with.
#include "launcher/LauncherFrame.h"
#include "launcher/NaviRecords.h"

#include <cstring>

#include "platform/core/debug.h"

BOOL ParseNaviFixRecord(const void* data, DWORD size, NaviFixRecord* out) {
    // TODO(frame): FALSE unless data and out are non-null and size >= 136; copy the first 136 bytes.
    (void)data;
    (void)size;
    (void)out;
    return FALSE;
}

void BuildLauncherInfoRecord(const WCHAR* className, const WCHAR* title, LauncherInfoRecord* out) {
    // TODO(frame): zeroed record, tag 201032, the two 1s, at most 19 characters of each text in
    // the ANSI code page.
    (void)className;
    (void)title;
    if (out) std::memset(out, 0, sizeof(*out));
}

BOOL CLauncherFrame::OnNaviCopyData(WPARAM wParam, const COPYDATASTRUCT* cds) {
    // TODO(frame): wParam 201000 and dwData 201092 from the process owning the navigation window
    // (class "WCE_Solution_Tarvo"), cbData >= 136: store the record, timer 40 (10 ms).
    (void)wParam;
    (void)cds;
    return FALSE;
}

void CLauncherFrame::OnTarvoQueryLauncher() {
    // TODO(frame): find "Tarvo" (class "WCE_Solution_Tarvo") or "TarvoSub"; send the record.
}

void CLauncherFrame::PublishNaviFix() {
    // TODO(frame): kill timer 40; SetNaviGpsData when the record's tag is 201092.
    KillTimer(TIMER_NAVI_FIX);
}
