// The Wi-Fi values under HKLM "Software\Vantelric\WiFi" that this program publishes and reads, and
// the broadcasts WM_WIFI_STATE (3425) and WM_WIFI_OFF (3473) that announce them.
//
// | value       | type   | written by                | meaning                                         |
// |-------------|--------|---------------------------|-------------------------------------------------|
// | State       | DWORD  | BroadcastNetworkState     | 1 adapter found, 2 none, 3 media connect, 4 lost or failed, 5 connected |
// | Strength    | DWORD  | BroadcastNetworkStrength  | signal bars 0-5 of the connected network        |
// | SSID        | string | SetNetworkName            | the connected network, empty while none         |
// | Execution   | DWORD  | SetNetDevice (flushed)    | 1 Wi-Fi, 0 none, 2 a Bluetooth network (never written here) |
// | AutoConnect | DWORD  | SetAutoConnect (flushed)  | 2 on, 1 off, anything else on                   |
// | WIFIPWR     | DWORD  | SetWifiPower (flushed)    | 2 enabled, 1 disabled, anything else enabled    |
// | Interval    | DWORD  | (none)                    | scan interval in ms; missing or 1000 and below: 5000 |
#pragma once

#include "platform/core/types.h"

inline constexpr const WCHAR* kRegWifiKey = u"Software\\Vantelric\\WiFi";

// -1 when the key cannot be opened, 0 when the value is missing.
int GetWifiStrength();
int GetWifiState();
int GetNetDevice();
// TRUE when the SSID value is not empty; the buffer (33 units) is left unchanged when it is missing.
BOOL GetNetworkName(WCHAR* out);
// NULL writes the empty string.
void SetNetworkName(LPCWSTR ssid);
DWORD GetScanInterval();
// 0 or 1; a request to write 2 is ignored (only the Bluetooth network manager writes it).
void SetNetDevice(int device);
BOOL GetAutoConnect();
BOOL GetWifiPower();
void SetAutoConnect(BOOL on);
void SetWifiPower(BOOL on);
// Writes State (and broadcasts `message` with wParam/lParam unless Execution is 2; message 0 only
// writes).
void BroadcastNetworkState(int state, UINT message, WPARAM wParam, LPARAM lParam);
// Writes Strength, and broadcasts the same way.
void BroadcastNetworkStrength(int bars, UINT message, WPARAM wParam, LPARAM lParam);
