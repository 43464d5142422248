// The IP change monitor's thread: one setting of "_SV_EVENT_IPMONITOR_" per platform change signal.
#include "wifi/IpChangeMonitor.h"

#include <initializer_list>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/wifi/iphlpapi.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"

// Forwards route-change signals from the platform to a named event through one thread. Start()
// makes the handles first and the thread last, Run() waits on the stop and change handles, and
// Stop() signals the thread and waits up to a second before it closes them. The destructor can
// call Stop() at any stage, because null handles are skipped.
CIpChangeMonitor::~CIpChangeMonitor() { Stop(); }

BOOL CIpChangeMonitor::Start() {
    // Handles that already exist are kept, so a repeated call creates only what is still missing.
    if (!m_hChange) {
        m_hNotifyEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!m_hNotifyEvent) return FALSE;
        OVERLAPPED ov{};
        ov.hEvent = m_hNotifyEvent;
        DWORD rc = NotifyRouteChange(&m_hChange, &ov);
        // ERROR_IO_PENDING is the normal answer to an overlapped registration, so it counts as
        // success.
        if (rc != NO_ERROR && rc != ERROR_IO_PENDING) {
            NetwispLog(u"CIpChangeMonitor::Start() NotifyRouteChange failed %u\r\n", rc);
            m_hChange = nullptr;
        }
    }
    if (!m_hStopEvent) m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hIpEvent) m_hIpEvent = CreateEventW(nullptr, FALSE, FALSE, kIpMonitorEvent);
    if (!m_hThread && m_hChange && m_hStopEvent && m_hIpEvent)
        m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    return m_hChange && m_hThread;
}

void CIpChangeMonitor::Stop() {
    if (m_hThread) {
        SetEvent(m_hStopEvent);
        WaitForSingleObject(m_hThread, 1000);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    for (HANDLE* h : {&m_hChange, &m_hNotifyEvent, &m_hStopEvent, &m_hIpEvent}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

DWORD CIpChangeMonitor::ThreadProc(LPVOID self) {
    static_cast<CIpChangeMonitor*>(self)->Run();
    return 0;
}

void CIpChangeMonitor::Run() {
    const HANDLE waits[2] = {m_hStopEvent, m_hChange};
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        // Index 0 is the stop event and wins when both are signalled; a failed wait ends the loop
        // too.
        if (w != WAIT_OBJECT_0 + 1) break;
        SetEvent(m_hIpEvent);
    }
}
