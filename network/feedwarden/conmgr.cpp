// The connection manager: the hidden window "ConMgr" that keeps the network connection state.
#include "network/feedwarden/conmgr.h"

#include "common/ipc/http_record.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/threads.h"
#include "platform/registry/registry.h"
#include "platform/windowing/system.h"

namespace hu::net {

int MapWifiState(DWORD v) {
    switch (v) {
    case 1: case 3: case 4: return 1;
    case 5: return 3;
    case 6: return 4;
    default: return 0;
    }
}

bool CConMgr::SetState(int value) {
    if (value < 0 || value > 3 || value == state_) return false;
    state_ = value;
    return true;
}

bool CConMgr::StateSenderAccepted() const {
    const DWORD sender = senderPid ? senderPid() : wce::GetMessageSenderProcessId();
    if (sender == 0 || sender == GetCurrentProcessId()) return true;
    // The program the window server recorded with the message: a Wi-Fi manager that posted its last
    // state and ended before the state was handled is still known.
    if (senderPid ? wce::ProcessRunsProgram(sender, kWifiManagerProgram)
                  : wce::MessageSenderRunsProgram(kWifiManagerProgram))
        return true;
    NKDbgPrintfW(u"Feedwarden: network state from process %u (%s) ignored: not the Wi-Fi manager\r\n",
                 static_cast<unsigned>(sender), wce::GetMessageSenderImagePath().c_str());
    return false;
}

LRESULT CConMgr::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((msg == hu::ipc::kMsgWifiState || msg == hu::ipc::kMsgNetworkState) && StateSenderAccepted()) {
        const int before = state_;
        OnNetworkState(static_cast<DWORD>(wParam));
        if (state_ != before) NKDbgPrintfW(u"Feedwarden: connection state %d\r\n", static_cast<int>(state_));
    }
    return CWindowBase::WindowProc(hwnd, msg, wParam, lParam);
}

void CWifiConMgr::Start() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    DWORD value = 0, type = 0, size = sizeof value;
    LONG r = RegQueryValueExW(key, u"State", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (r == ERROR_SUCCESS && size == sizeof value && value < 6)
        PostMessageW(GetWindow(), hu::ipc::kMsgWifiState, value, 0);
}

}  // namespace hu::net
