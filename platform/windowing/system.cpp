// Device-level requests: system notices, display power and message senders' image paths.
#include "platform/windowing/system.h"

#include "platform/core/identity.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/windowing/client.h"

namespace wce::wm {

using namespace client;

BOOL PostSystemNotice(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Only messages whose parameters travel as plain values go on; the rest are refused here,
    // before a request is built.
    if (CrossCarry(msg, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)) != Carry::Value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hwnd != HWND_BROADCAST && !WellFormedHandle(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Writer w;
    w.U32(hwnd == HWND_BROADCAST ? kBroadcast : H32(hwnd));
    w.U32(msg);
    w.U64(static_cast<std::uint64_t>(wParam));
    w.I64(static_cast<std::int64_t>(lParam));
    auto r = Call(Op::Notice, w);
    // Starts as a failure so that a missing reply ends as ERROR_NOT_READY, as does one too short
    // to hold a code. Otherwise the server's own code decides: 0 is success, anything else becomes
    // the last error.
    std::uint32_t error = ERROR_NOT_READY;
    if (r && !Reader(r->data(), r->size()).U32(&error)) error = ERROR_NOT_READY;
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

// Sends cmd (0 off, 1 on, 2 from DisplayPowered) and reads back the resulting state. *on is
// written only after a complete reply, so on false the caller's value stands.
static bool PowerCall(std::uint32_t cmd, bool* on) {
    Writer w;
    w.U32(cmd);
    auto r = Call(Op::DisplayPower, w);
    std::uint32_t state = 1;
    if (!r || !Reader(r->data(), r->size()).U32(&state)) return false;
    *on = state != 0;
    return true;
}

BOOL SetDisplayPower(bool on) {
    bool now = true;
    if (!PowerCall(on ? 1 : 0, &now)) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    // The state in the reply decides: asked for off and answered 1, now is true and the result is
    // FALSE.
    return now == on ? TRUE : FALSE;
}

bool DisplayPowered() {
    bool on = true;
    return PowerCall(2, &on) ? on : true;
}

}  // namespace wce::wm

namespace wce {

std::u16string GetProcessImagePath(DWORD pid) {
    // The start time tells this process from an earlier one that had the same pid; 0 gives an
    // empty path.
    std::uint64_t start = kernel::ProcessStartTime(static_cast<int>(pid));
    kernel::ProcessEntry e;
    if (!start || !kernel::FindProcess(static_cast<int>(pid), start, &e)) return {};
    return e.exePath;
}

bool ProcessRunsProgram(DWORD pid, std::u16string_view devicePath) {
    if (pid == 0) return false;
    return IdentityIsProgram(wm::ExecutableDevicePath("/proc/" + std::to_string(pid) + "/exe"), devicePath);
}

bool MessageSenderRunsProgram(std::u16string_view devicePath) {
    auto from = wm::client::CurrentSender();
    // The path pointer can be null, so it is tested before it is read.
    return from.pid != 0 && from.path && IdentityIsProgram(*from.path, devicePath);
}

std::u16string GetMessageSenderImagePath() {
    auto from = wm::client::CurrentSender();
    return from.path ? *from.path : std::u16string();
}

}  // namespace wce
