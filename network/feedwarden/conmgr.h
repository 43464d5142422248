// The connection manager: the hidden window "ConMgr" that keeps the network connection state.
#pragma once

#include <atomic>
#include <functional>

#include "network/common/window_base.h"

namespace hu::net {

// Wi-Fi manager state to connection state: 1, 3, 4 -> 1; 5 -> 3; 6 -> 4; else 0.
int MapWifiState(DWORD value);

// The installed Wi-Fi manager, the one program whose word on the network state counts.
inline constexpr const char16_t* kWifiManagerProgram = u"\\ResidentFlash\\NETWISP\\Netwisp.exe";

class CConMgr : public CWindowBase {
public:
    virtual void Reserved() {}
    virtual void Start() {}
    virtual void OnNetworkState(DWORD value) { SetState(static_cast<int>(value)); }
    virtual int GetState() const { return state_; }
    virtual int Query() { return 0; }
    // Values above 3 and the current value are ignored; true when the state changed.
    bool SetState(int value);
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Whether the sender of the state message being handled may set the state: the Wi-Fi manager,
    // the system's notices (sender 0) and this daemon itself (its start-up read); other programs'
    // states are ignored with a debug line.
    bool StateSenderAccepted() const;

    // The process that sent the message being handled (the window server's word; tests replace it).
    std::function<DWORD()> senderPid;

private:
    std::atomic<int> state_{0};
};

class CWifiConMgr : public CConMgr {
public:
    // Reads the Wi-Fi manager's State and posts it to the own window.
    void Start() override;
    void OnNetworkState(DWORD value) override { SetState(MapWifiState(value)); }
};

}  // namespace hu::net
