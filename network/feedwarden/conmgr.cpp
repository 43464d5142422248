// The connection manager: the hidden window "ConMgr" that keeps the network connection state.
#include "network/feedwarden/conmgr.h"

#include "common/ipc/http_record.h"
#include "platform/registry/registry.h"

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

LRESULT CConMgr::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == hu::ipc::kMsgWifiState || msg == hu::ipc::kMsgNetworkState) OnNetworkState(static_cast<DWORD>(wParam));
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
