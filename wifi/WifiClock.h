// The Wi-Fi engine's time: the tick count, its pauses and its waits, one object so that tests can
// run the engine's 30-second time-outs and scan intervals at once.
#pragma once

#include "platform/core/types.h"

class CWifiClock {
public:
    virtual ~CWifiClock() = default;
    virtual DWORD Now();                  // GetTickCount
    virtual void Pause(DWORD ms);         // Sleep
    // WaitForMultipleObjects for any of the handles.
    virtual DWORD Wait(DWORD count, const HANDLE* handles, DWORD timeoutMs);
};

// The device's clock.
CWifiClock* SystemWifiClock();
