// Checks on what a client names in a request: its reply window and the files it wants written.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/types.h"

namespace hu::net {

// The window handle carried as a u32 in the records.
inline HWND WindowFromU32(std::uint32_t v) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v)); }

// True when `window` exists and belongs to `senderPid` (the process that sent the request).
bool WindowBelongsTo(std::uint32_t window, DWORD senderPid);

// True when a client may have the file at this device path written: installed programs and
// libraries (".exe", ".dll") are never overwritten, however the path is spelt ("x.exe\", "x.exe\.",
// "x.EXE.", doubled separators) and whether a link inside the root leads to one. A path the file
// layer cannot normalise, the root, a volume root and a path in folder form are refused as well.
// Staying inside the device root is the file layer's own rule.
bool WritablePath(std::u16string_view devicePath);

}  // namespace hu::net
