// CThreadBase and CAdapterWatcher: the Wi-Fi adapter watched through "UIO1:". The watcher names the
// bound adapter on request, and its thread turns the device's notifications (bind, unbind, media
// connect, media disconnect) into WM_ADAPTER_NOTIFY messages to the main window.
#pragma once

#include <string>

#include "platform/core/types.h"

// A thread that posts one message to one window.
class CThreadBase {
public:
    CThreadBase() = default;
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;
    virtual ~CThreadBase() = default;
    virtual DWORD Run() = 0;

protected:
    static DWORD ThreadEntry(LPVOID self) { return static_cast<CThreadBase*>(self)->Run(); }
    DWORD m_dwThreadId = 0;
    HANDLE m_hThread = nullptr;
    HWND m_hWnd = nullptr;
    UINT m_uMsg = 0;
};

class CAdapterWatcher : public CThreadBase {
public:
    CAdapterWatcher() = default;
    ~CAdapterWatcher() override;

    // Stores the target, makes the stop event and starts the thread (which asks for notifications
    // once the enumeration has opened the device). TRUE when the thread exists.
    BOOL Start(HWND hWnd, UINT message);
    void Stop();
    // The name of the last NDIS user-mode binding; FALSE when "UIO1:" cannot be opened or no binding
    // has a name.
    BOOL GetAdapterName(std::u16string* name);
    DWORD Run() override;

    // The lParam values one notification's bits give, in the order they are posted (for tests).
    static int NotificationCodes(DWORD bits, bool wireless, int out[4]);

private:
    BOOL EnumerateBindings();
    bool IsWireless(const std::u16string& name);

    std::u16string m_strAdapter;
    HANDLE m_hDevice = nullptr;       // "UIO1:", opened by the enumeration
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hDeviceOpened = nullptr;  // set once the enumeration has opened the device
};
