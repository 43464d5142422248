// The shared GPS record's reader: a mutex-guarded 32-byte copy out of "GPSDATA_SHAREDMEM".
#include "common/ipc/gps_record.h"

#include <cstring>

#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"

// Each read opens the named block, takes the mutex, maps a view, copies the record out and then
// undoes those steps. The mapping handle and view are null again whenever a read returns, while
// the mutex handle persists and decides whether the next read creates or just waits.
COdolinePlus_DeamonGPS::COdolinePlus_DeamonGPS() : m_hMutex(nullptr), m_hMapping(nullptr), m_pView(nullptr) {}

BOOL COdolinePlus_DeamonGPS::ReadGpsData(void* buffer) {
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    m_hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kGpsDataToMemSize,
                                    GPSDATA_SHAREDMEM);
    if (!m_hMapping) {
        RETAILMSG(1, (u"[COdolinePlus_DeamonGPS] OpenFileMapping Failed!\r\n"));
        return FALSE;
    }
    if (!m_hMutex) {
        // TRUE makes a newly created mutex owned at once, so that path needs no wait.
        m_hMutex = CreateMutexW(nullptr, TRUE, GPSDATA_SHAREDMEM_MUTEX);
        // An existing mutex is not owned by the creating call: wait for it like on later calls.
        if (m_hMutex && GetLastError() == ERROR_ALREADY_EXISTS) WaitForSingleObject(m_hMutex, INFINITE);
    } else {
        WaitForSingleObject(m_hMutex, INFINITE);
    }
    m_pView = MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, kGpsDataToMemSize);
    if (!m_pView) {
        RETAILMSG(1, (u"[COdolinePlus_DeamonGPS] MapViewOfFile Failed!\r\n"));
        // The mutex is already held here; returning without releasing it would block other
        // readers' infinite waits.
        if (m_hMutex) ReleaseMutex(m_hMutex);
        CloseHandle(m_hMapping);
        m_hMapping = nullptr;
        return FALSE;
    }
    // The buffer must hold at least 32 bytes; copying before the release keeps out writers that
    // take the same mutex.
    std::memcpy(buffer, m_pView, kGpsDataToMemSize);
    if (m_hMutex) ReleaseMutex(m_hMutex);
    UnmapViewOfFile(m_pView);
    m_pView = nullptr;
    CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    return TRUE;
}
