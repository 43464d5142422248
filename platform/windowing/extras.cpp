// Dialog default procedure, accelerator tables registered in code, icons, and the key state the
// input path reports.
#include <map>
#include <mutex>
#include <vector>

#include "platform/windowing/client.h"

using namespace wce::wm;
using namespace wce::wm::client;

namespace {
// Guards both the id map and the tables, which change together on registration.
std::mutex gAccelMu;
// (instance, id) -> table; instance 0 = any. Handles index gTables from 1 and stay valid.
std::map<std::pair<std::uintptr_t, UINT>, std::size_t> gAccelIds;
std::vector<std::vector<ACCEL>> gTables;
}  // namespace

// Copies the entries, so the caller's array may go away afterwards. Registering the same instance
// and id again redirects later loads to the new table, while handles already given out keep the
// old one.
bool wce::RegisterAccelerators(HINSTANCE instance, UINT resourceId, const ACCEL* entries, int count) {
    if (!entries || count <= 0 || count > 1000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::lock_guard lk(gAccelMu);
    gTables.emplace_back(entries, entries + count);
    // The size after the append is the 1-based index of the new table, so the first one gets 1 and
    // no handle is ever null.
    gAccelIds[{reinterpret_cast<std::uintptr_t>(instance), resourceId}] = gTables.size();
    return true;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(name));
    std::lock_guard lk(gAccelMu);
    auto it = gAccelIds.find({reinterpret_cast<std::uintptr_t>(instance), id});
    // A table registered for the instance itself wins over one registered for any instance.
    if (it == gAccelIds.end()) it = gAccelIds.find({0, id});
    if (it == gAccelIds.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HACCEL>(it->second);
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
    if (!hwnd || !table || !msg) return 0;
    // WM_SYSKEYDOWN counts too because key presses with Alt held arrive as that message.
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    if (!key && msg->message != WM_CHAR) return 0;
    std::vector<ACCEL> entries;
    {
        std::lock_guard lk(gAccelMu);
        auto index = reinterpret_cast<std::uintptr_t>(table);
        if (index == 0 || index > gTables.size()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        // Copied so that the lock is released before SendMessageW: a command handler may then
        // register or load tables without deadlocking on this mutex.
        entries = gTables[index - 1];
    }
    BYTE mods = 0;
    if (GetKeyState(VK_SHIFT) < 0) mods |= FSHIFT;
    if (GetKeyState(VK_CONTROL) < 0) mods |= FCONTROL;
    if (GetKeyState(VK_MENU) < 0) mods |= FALT;
    for (const ACCEL& a : entries) {
        bool match;
        // Virtual-key entries need exactly the modifiers held: one with FCONTROL alone does not
        // match while Shift is down as well. Character entries ignore modifiers and compare only
        // the WM_CHAR code.
        if (a.fVirt & FVIRTKEY)
            match = key && a.key == (msg->wParam & 0xFFFF) && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == mods;
        else
            match = msg->message == WM_CHAR && a.key == (msg->wParam & 0xFFFF);
        if (!match) continue;
        // The high word 1 marks the command as coming from an accelerator. The first matching
        // entry ends the search, and the result is 1 whatever the handler returns.
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
    if (!name || !IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // Loads no image: the handle is just the id above a fixed base, so id 5 gives 0x30005.
    return reinterpret_cast<HICON>(0x30000 + (reinterpret_cast<std::uintptr_t>(name) & 0xFFFF));
}

LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG: return TRUE;
        // Closing becomes a posted IDCANCEL command, so the dialog handles it as a cancel when it
        // next takes messages; nothing is destroyed here.
        case WM_CLOSE: PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0); return 0;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Key state: GetKeyState follows the key messages this program took from its queues, as Windows
// does; GetAsyncKeyState asks the input path itself.
namespace wce::wm::client {
std::mutex gKeyMu;
BYTE gKeys[256];  // 0x80 down, 0x01 toggled
void NoteKeyMessage(UINT message, WPARAM wParam) {
    UINT vk = 0;
    bool down = false;
    switch (message) {
        case WM_KEYDOWN: case WM_SYSKEYDOWN: vk = wParam & 0xFF; down = true; break;
        case WM_KEYUP: case WM_SYSKEYUP: vk = wParam & 0xFF; break;
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: vk = VK_LBUTTON; down = true; break;
        case WM_LBUTTONUP: vk = VK_LBUTTON; break;
        default: return;
    }
    std::lock_guard lk(gKeyMu);
    // Flips the toggle only on the change from up to down, so auto-repeat leaves it alone. From 0,
    // a press gives 0x81, a repeat keeps 0x81, the release gives 0x01 and the next press 0x80.
    if (down && !(gKeys[vk] & 0x80)) gKeys[vk] ^= 0x01;
    gKeys[vk] = static_cast<BYTE>((gKeys[vk] & 0x01) | (down ? 0x80 : 0));
}
}  // namespace wce::wm::client

SHORT GetKeyState(int vk) {
    std::lock_guard lk(gKeyMu);
    BYTE s = gKeys[vk & 0xFF];
    // Bit 15 makes the SHORT negative while the key is down, which is what the < 0 tests in
    // TranslateAcceleratorW rely on.
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
    Writer w;
    w.U32(static_cast<std::uint32_t>(vk & 0xFF));
    auto r = Call(Op::KeyState, w);
    std::uint32_t down = 0;
    // If the call fails, down stays 0 and the key reads as up.
    if (r) Reader(r->data(), r->size()).U32(&down);
    return static_cast<SHORT>(down ? 0x8000 : 0);
}
