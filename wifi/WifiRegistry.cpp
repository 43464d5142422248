// The Wi-Fi registry values and their broadcasts.
#include "wifi/WifiRegistry.h"

#include <cstring>

#include "common/ipc/messages.h"
#include "platform/registry/registry.h"
#include "platform/windowing/winuser.h"
#include "wifi/NetwispLog.h"

namespace {

// -1: the key cannot be opened; 0: the value is missing (or not 4 bytes).
int ReadDword(LPCWSTR name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegWifiKey, 0, 0, &key) != ERROR_SUCCESS) return -1;
    DWORD v = 0, type = 0, size = sizeof v;
    LONG rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
    RegCloseKey(key);
    // size goes in as the room and comes back as the stored length; a value of another length
    // counts as missing. A stored 0 and a missing value look the same to the callers.
    if (rc != ERROR_SUCCESS || size != sizeof v) return 0;
    return static_cast<int>(v);
}

void WriteDword(LPCWSTR name, DWORD value, bool flush) {
    HKEY key = nullptr;
    DWORD disp = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegWifiKey, 0, nullptr, 0, 0, nullptr, &key, &disp) != ERROR_SUCCESS) return;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    // The flush makes a setting survive a sudden loss of power. State and Strength are written
    // without it.
    if (flush) RegFlushKey(HKEY_LOCAL_MACHINE);
    RegCloseKey(key);
}

void Broadcast(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!message) return;
    if (GetNetDevice() == 2) return;  // a Bluetooth network holds the network: nothing is announced
    ::PostMessageW(HWND_BROADCAST, message, wParam, lParam);
}

}  // namespace

int GetWifiStrength() { return ReadDword(u"Strength"); }
int GetWifiState() { return ReadDword(u"State"); }
int GetNetDevice() { return ReadDword(u"Execution"); }

BOOL GetNetworkName(WCHAR* out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegWifiKey, 0, 0, &key) != ERROR_SUCCESS) return FALSE;
    WCHAR buf[34] = {};
    DWORD type = 0, size = sizeof(WCHAR) * 33;
    LONG rc = RegQueryValueExW(key, u"SSID", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return FALSE;
    // At most 33 units are read, and a stored string need not end in a zero, so the last of them
    // is set to one.
    buf[32] = 0;
    std::memcpy(out, buf, sizeof(WCHAR) * 33);
    // An empty value has already been copied to out, so FALSE can come with a changed buffer here.
    return buf[0] != 0;
}

void SetNetworkName(LPCWSTR ssid) {
    HKEY key = nullptr;
    DWORD disp = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegWifiKey, 0, nullptr, 0, 0, nullptr, &key, &disp) != ERROR_SUCCESS) return;
    WCHAR text[33] = {};
    for (int i = 0; ssid && i < 32 && ssid[i]; ++i) text[i] = ssid[i];
    DWORD n = 0;
    while (text[n]) ++n;
    // The size is in bytes and includes the closing zero: "Home" gives (4 + 1) * 2 = 10. A null
    // ssid leaves text empty and writes 2 bytes.
    RegSetValueExW(key, u"SSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), (n + 1) * sizeof(WCHAR));
    RegCloseKey(key);
}

DWORD GetScanInterval() {
    int v = ReadDword(u"Interval");
    // The signed comparison also catches -1 and 0 from ReadDword. A stored 1000 gives 5000, while
    // 1001 stays 1001.
    return v <= 1000 ? 5000u : static_cast<DWORD>(v);
}

void SetNetDevice(int device) {
    if (device != 0 && device != 1) {
        NetwispLog(u"SetNetDevice(%d) ignored\r\n", device);
        return;
    }
    WriteDword(u"Execution", static_cast<DWORD>(device), true);
}

// Testing for the off value 1 makes a missing value (0) or an unopened key (-1) count as on.
BOOL GetAutoConnect() { return ReadDword(u"AutoConnect") != 1; }
BOOL GetWifiPower() { return ReadDword(u"WIFIPWR") != 1; }
void SetAutoConnect(BOOL on) { WriteDword(u"AutoConnect", on ? 2u : 1u, true); }
void SetWifiPower(BOOL on) { WriteDword(u"WIFIPWR", on ? 2u : 1u, true); }

void BroadcastNetworkState(int state, UINT message, WPARAM wParam, LPARAM lParam) {
    // State is stored before the broadcast, so a window that reads it on the message finds the new
    // value; it is stored even when no message goes out.
    WriteDword(u"State", static_cast<DWORD>(state), false);
    Broadcast(message, wParam, lParam);
}

void BroadcastNetworkStrength(int bars, UINT message, WPARAM wParam, LPARAM lParam) {
    WriteDword(u"Strength", static_cast<DWORD>(bars), false);
    Broadcast(message, wParam, lParam);
}
