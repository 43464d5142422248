// Where a channel record came from: the requester's parent process and the windows it owns.
#include "network/http/origin.h"

#include <cstring>

#include "common/ipc/http_record.h"
#include "network/common/peer_check.h"
#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "platform/windowing/system.h"
#include "platform/windowing/winuser.h"

namespace hu::net {

namespace {

// Finds which process started this one, whether that process owns the content daemon's window, and
// which process owns the client window. LookUpOrigin takes the parent from a process snapshot
// first, because the window search compares owners with that id. Whatever cannot be found stays 0
// or false; CheckOrigin does the judging.
DWORD ParentOfSelf() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (!snap || snap == INVALID_HANDLE_VALUE) return 0;
    DWORD self = GetCurrentProcessId(), parent = 0;
    PROCESSENTRY32W e{};
    // Process32FirstW fails unless the entry's size is filled in beforehand.
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
        if (e.th32ProcessID == self) {
            parent = e.th32ParentProcessID;
            break;
        }
    }
    CloseToolhelp32Snapshot(snap);
    return parent;
}

struct BrokerSearch {
    DWORD pid;
    bool found;
};

// A matching title with another owner does not end the search, since several windows can share one
// title. FALSE stops the enumeration at the first window that matches in both.
BOOL CALLBACK FindBrokerOf(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<BrokerSearch*>(p);
    WCHAR title[32] = {};
    if (GetWindowTextW(w, title, 32) <= 0 || std::u16string_view(title) != hu::ipc::kFeedwardenWindow) return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == s->pid) {
        s->found = true;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

RequestOrigin LookUpOrigin(std::uint32_t clientWindow) {
    RequestOrigin o;
    o.parentPid = ParentOfSelf();
    if (o.parentPid != 0) {
        BrokerSearch s{o.parentPid, false};
        EnumWindows(&FindBrokerOf, reinterpret_cast<LPARAM>(&s));
        // Any program may title a window "VxWibro": only the installed daemon's counts.
        o.parentOwnsBroker = s.found && wce::ProcessRunsProgram(o.parentPid, hu::ipc::kFeedwardenProgram);
    }
    HWND w = WindowFromU32(clientWindow);
    if (w && IsWindow(w)) GetWindowThreadProcessId(w, &o.clientOwnerPid);
    return o;
}

}  // namespace hu::net
