// The adapter watcher: binding enumeration on "UIO1:" and the notification thread.
#include "wifi/AdapterWatcher.h"

#include <cstring>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/devices/msgqueue.h"
#include "platform/devices/ndis.h"
#include "platform/windowing/winuser.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"

// Names the bound network adapter and posts its bind, unbind and media changes to a window. Start
// launches Run, which waits until EnumerateBindings, called through GetAdapterName, has opened
// "UIO1:", then asks for notifications on that same handle. Start must therefore come before the
// first GetAdapterName, so that the event exists when the device is opened. Stop ends the thread
// before it closes the handles the thread uses.
CAdapterWatcher::~CAdapterWatcher() { Stop(); }

BOOL CAdapterWatcher::Start(HWND hWnd, UINT message) {
    m_hWnd = hWnd;
    m_uMsg = message;
    // The stop event resets itself after releasing the one thread that waits on it. The device
    // event is manual and stays set, so the thread passes even if the device was opened before it
    // began to wait.
    if (!m_hStopEvent) m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hDeviceOpened) m_hDeviceOpened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // ThreadEntry casts the void pointer back to CThreadBase, so it must be passed as exactly that
    // type. While a thread exists, another Start changes just the window and message.
    if (!m_hThread && m_hStopEvent && m_hDeviceOpened)
        m_hThread = CreateThread(nullptr, 0, ThreadEntry, static_cast<CThreadBase*>(this), 0, &m_dwThreadId);
    return m_hThread != nullptr;
}

void CAdapterWatcher::Stop() {
    if (m_hThread) {
        SetEvent(m_hStopEvent);
        if (WaitForSingleObject(m_hThread, 1000) != WAIT_OBJECT_0) {
            TerminateThread(m_hThread, 0);
            // Termination is not immediate; this wait makes sure the thread is gone before its
            // handles are closed.
            WaitForSingleObject(m_hThread, INFINITE);
        }
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    for (HANDLE* h : {&m_hStopEvent, &m_hDeviceOpened, &m_hDevice}) {
        // Nulling the handles lets a later Start create them afresh.
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

BOOL CAdapterWatcher::EnumerateBindings() {
    HANDLE h = CreateFileW(u"UIO1:", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    // The thread asks for notifications on the handle that stays open: the first one it sees.
    if (!m_hDevice) {
        m_hDevice = h;
        if (m_hDeviceOpened) SetEvent(m_hDeviceOpened);
    }
    BOOL any = FALSE;
    for (ULONG index = 0;; ++index) {
        BYTE buf[1024] = {};
        NDISUIO_QUERY_BINDING q{index, 0, 0, 0, 0};
        std::memcpy(buf, &q, sizeof q);
        DWORD returned = 0;
        // One buffer carries the index in and the binding out. The first index the driver refuses
        // ends the loop.
        if (!DeviceIoControl(h, IOCTL_NDISUIO_QUERY_BINDING, buf, sizeof q, buf, sizeof buf, &returned, nullptr)) break;
        std::memcpy(&q, buf, sizeof q);
        if (q.DeviceNameOffset < sizeof q || q.DeviceNameOffset + q.DeviceNameLength > returned) continue;
        // The length is in bytes: 24 gives 12 units, and "NETRTWLANU1" with its zero comes down to
        // 11 after the trim.
        std::u16string name(reinterpret_cast<const char16_t*>(buf + q.DeviceNameOffset), q.DeviceNameLength / 2);
        while (!name.empty() && name.back() == 0) name.pop_back();
        NetwispLog(u"CAdapterWatcher binding %s\r\n", name.c_str());
        // Later bindings overwrite earlier ones, so the last one stays. It may be empty, which is
        // why GetAdapterName also tests the text.
        m_strAdapter = name;
        any = TRUE;
    }
    if (h != m_hDevice) CloseHandle(h);
    return any;
}

BOOL CAdapterWatcher::GetAdapterName(std::u16string* name) {
    // Cleared first, so that a failed enumeration cannot return the name of an earlier adapter. On
    // FALSE the caller's string is untouched.
    m_strAdapter.clear();
    if (!EnumerateBindings() || m_strAdapter.empty()) return FALSE;
    *name = m_strAdapter;
    return TRUE;
}

bool CAdapterWatcher::IsWireless(const std::u16string& name) {
    NIC_STATISTICS s{};
    s.Size = sizeof s;
    s.ptcDeviceName = name.c_str();
    DWORD returned = 0;
    // A failed query counts as not wireless, so no bind message is posted for that adapter.
    if (!DeviceIoControl(m_hDevice, IOCTL_NDISUIO_NIC_STATISTICS, &s, sizeof s, &s, sizeof s, &returned, nullptr))
        return false;
    return s.PhysicalMedium == NdisPhysicalMediumWirelessLan;
}

int CAdapterWatcher::NotificationCodes(DWORD bits, bool wireless, int out[4]) {
    int n = 0;
    // One notification can carry several bits, hence up to four codes. A wired adapter loses just
    // its bind code: bind with media connect gives ADAPTER_MEDIA_CONNECT alone.
    if ((bits & NDISUIO_NOTIFICATION_BIND) && wireless) out[n++] = static_cast<int>(ADAPTER_BIND);
    if (bits & NDISUIO_NOTIFICATION_UNBIND) out[n++] = static_cast<int>(ADAPTER_UNBIND);
    if (bits & NDISUIO_NOTIFICATION_MEDIA_CONNECT) out[n++] = static_cast<int>(ADAPTER_MEDIA_CONNECT);
    if (bits & NDISUIO_NOTIFICATION_MEDIA_DISCONNECT) out[n++] = static_cast<int>(ADAPTER_MEDIA_DISCONNECT);
    return n;
}

DWORD CAdapterWatcher::Run() {
    MSGQUEUEOPTIONS o{};
    o.dwSize = sizeof o;
    o.dwMaxMessages = 4;
    o.cbMaxMessage = sizeof(NDISUIO_DEVICE_NOTIFICATION);
    o.bReadAccess = TRUE;
    HANDLE queue = CreateMsgQueue(nullptr, &o);
    if (!queue) return 0;
    // The request is made on the device the enumeration opened (it runs on the window's thread).
    const HANDLE first[2] = {m_hStopEvent, m_hDeviceOpened};
    // The stop event has the lower index and wins when both are set. A failed wait also ends the
    // thread here.
    if (WaitForMultipleObjects(2, first, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
        CloseMsgQueue(queue);
        return 0;
    }
    NDISUIO_REQUEST_NOTIFICATION req{queue, 0xFFFFFFFFu};
    DWORD returned = 0;
    if (!DeviceIoControl(m_hDevice, IOCTL_NDISUIO_REQUEST_NOTIFICATION, &req, sizeof req, nullptr, 0, &returned, nullptr)) {
        NetwispLog(u"CAdapterWatcher::Run() notification request failed\r\n");
        CloseMsgQueue(queue);
        return 0;
    }
    const HANDLE waits[2] = {m_hStopEvent, queue};
    for (;;) {
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
        NDISUIO_DEVICE_NOTIFICATION n;
        DWORD read = 0, flags = 0;
        // Takes messages until none arrives within 1 ms, then returns to the wait, where a stop
        // request is noticed.
        while (ReadMsgQueue(queue, &n, sizeof n, &read, 1, &flags)) {
            if (read < sizeof(DWORD) + sizeof(WCHAR)) {
                NetwispLog(u"CAdapterWatcher a notification of %u bytes left out\r\n", read);
                continue;
            }
            const std::size_t units = (read - sizeof(DWORD)) / sizeof(WCHAR);
            std::u16string name;
            for (std::size_t i = 0; i < units && n.ptcDeviceName[i]; ++i) name.push_back(n.ptcDeviceName[i]);
            // A name as long as the received units had no terminating zero. With 28 bytes read
            // there are 12 units: 11 characters and a zero pass, 12 characters are left out.
            if (name.empty() || name.size() >= units) {
                NetwispLog(u"CAdapterWatcher a notification without a device name left out\r\n");
                continue;
            }
            for (char16_t& c : name)
                if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
            const bool wireless = (n.dwNotificationType & NDISUIO_NOTIFICATION_BIND) ? IsWireless(name) : false;
            if ((n.dwNotificationType & NDISUIO_NOTIFICATION_BIND) && !wireless)
                NetwispLog(u"CAdapterWatcher %s bound: wired\r\n", name.c_str());
            if (n.dwNotificationType & (NDISUIO_NOTIFICATION_MEDIA_SPECIFIC_NOTIFICATION | NDISUIO_NOTIFICATION_WW_INDICATION))
                NetwispLog(u"CAdapterWatcher %s: media-specific or WW indication\r\n", name.c_str());
            int codes[4];
            const int count = NotificationCodes(n.dwNotificationType, wireless, codes);
            // Posting does not wait for the window. The message carries the tag and the code but
            // not the adapter's name.
            for (int i = 0; i < count; ++i) ::PostMessageW(m_hWnd, m_uMsg, kNotifyTag, codes[i]);
        }
    }
    CloseMsgQueue(queue);
    return 0;
}
