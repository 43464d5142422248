// The device's clock for the Wi-Fi engine.
#include "wifi/WifiClock.h"

#include "platform/core/clock.h"
#include "platform/core/sync.h"

// Forwards tick counts, pauses and waits straight to the system calls, and hands out one shared
// object that callers must not delete.
DWORD CWifiClock::Now() { return GetTickCount(); }
void CWifiClock::Pause(DWORD ms) { Sleep(ms); }
DWORD CWifiClock::Wait(DWORD count, const HANDLE* handles, DWORD timeoutMs) {
    return WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
}

CWifiClock* SystemWifiClock() {
    static CWifiClock clock;
    return &clock;
}
