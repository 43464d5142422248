// Control of the window server from outside the programs: starting and stopping it, injecting
// input, listing windows, device notifications, the overlay plane and screenshots. devicectl and
// tests use these; programs do not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace wce::wm {

// True when a server accepts connections for this device root.
bool ServerRunning();
// The process id of the server of this device root, from the kernel's record of its socket
// (0 when none runs).
int ServerPid();
// Starts `winserver` for this device root (from `serverPath`, or found next to the running
// executable, then WCE_WINSERVER) and waits until it accepts connections or ends: timeoutMs only
// ends the wait for a server that does neither (a busy machine may take seconds to start one), which
// is then ended. False with *error when it cannot be started or does not come up. Returns the
// server's pid.
// With endWithCaller the server ends by itself when the calling process ends, however it ends
// (tests use this so that a crashed test leaves no server running).
bool StartServer(const std::string& display, std::string* error, int* pid = nullptr,
                 const std::string& serverPath = {}, DWORD timeoutMs = 120000, bool endWithCaller = false);
// Asks the server to end (it answers first). Only the device's own tool (devicectl beside the
// server) and the process that started the server may: anyone else gets false and
// ERROR_ACCESS_DENIED, and the server goes on.
bool StopServer();
// Posts WM_CLOSE to every top-level window; returns how many were reached (-1: no server, or
// ERROR_ACCESS_DENIED for a caller that may not, as for StopServer).
int CloseAllWindows();

enum class InjectKind { TouchDown, TouchMove, TouchUp, KeyDown, KeyUp };
// Input as the touch panel and keys give it; answered once the server has routed it.
bool InjectInput(InjectKind kind, int x, int y, std::uint32_t vk);
// A touch down on the window of the down before, at most this long after it (by the server's clock
// as it routes them) and this near, is a double click for a window whose class asks for them.
constexpr unsigned kDoubleClickMs = 500;
constexpr int kDoubleClickDist = 8;

struct WindowRecord {
    std::uint32_t hwnd = 0, parent = 0, owner = 0, style = 0, exStyle = 0;
    RECT rect{};
    std::uint32_t pid = 0, tid = 0, id = 0, z = 0;
    std::u16string cls, title;
    int depth = 0;
};
// Every window: top-level windows top first, each followed by its descendants.
bool ListWindows(std::vector<WindowRecord>* out);

// Raises WM_DEVICECHANGE (DBT_DEVICEARRIVAL / DBT_DEVICEREMOVECOMPLETE) for a port device at every
// top-level window, as a system notice (sender id 0); returns how many were reached (-1: no server,
// or the caller is not the device's own tool, devicectl beside the window server).
int BroadcastDeviceChange(bool arrival, const std::u16string& deviceName);

// The overlay plane: shown inside `dest` where the composed pixel equals `key565`. Enabling takes
// the plane over; only its owner may change or disable it (false with ERROR_ACCESS_DENIED for
// anyone else). The plane goes off when its owner's program ends.
bool SetOverlayPlane(bool enabled, const RECT& dest, std::uint16_t key565);

// 800 x 480 RGB565: the composed windows, or (final) what the screen shows with overlay and cursor.
bool ReadScreen(bool final, std::vector<std::uint16_t>* pixels);
// Writes what the screen shows as a PNG file.
bool Screenshot(const std::string& hostPath, std::string* error);

}  // namespace wce::wm
