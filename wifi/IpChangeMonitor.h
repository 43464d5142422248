// CIpChangeMonitor: turns the platform's address and route changes (NotifyRouteChange) into the
// named auto-reset event "_SV_EVENT_IPMONITOR_" that the Wi-Fi worker waits on.
#pragma once

#include "platform/core/types.h"

class CIpChangeMonitor {
public:
    CIpChangeMonitor() = default;
    CIpChangeMonitor(const CIpChangeMonitor&) = delete;
    CIpChangeMonitor& operator=(const CIpChangeMonitor&) = delete;
    virtual ~CIpChangeMonitor();

    // Registers for changes once and starts the thread; a second call changes nothing.
    BOOL Start();
    void Stop();

private:
    static DWORD ThreadProc(LPVOID self);
    void Run();

    HANDLE m_hThread = nullptr;
    HANDLE m_hChange = nullptr;      // signalled by the platform at each change
    HANDLE m_hNotifyEvent = nullptr;  // the event handed to the registration
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hIpEvent = nullptr;      // "_SV_EVENT_IPMONITOR_"
};
