// Messages between programs whose parameters are pointers: which ones may cross and how, and the
// receiver's side that parses a delivered message and rebuilds its parameters over local copies.
// Shared by the client library, the window server and the fuzz targets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windowing/protocol.h"
#include "platform/windowing/winuser.h"

namespace wce::wm {

// How a message's parameters may reach a window of another program.
enum class Carry {
    Value,     // plain values (every message from WM_USER up, and most system messages)
    CopyData,  // WM_COPYDATA: the record is copied by the server (sent only)
    Text,      // WM_SETTEXT with a text: the text is copied (sent only)
    TextOut,   // WM_GETTEXT with a buffer: the answer is copied back (sent only)
    Refused,   // a system message carrying an address that means nothing in another program
};
Carry CrossCarry(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam);

// The most UTF-16 units a WM_SETTEXT text or a WM_GETTEXT answer carries between programs.
constexpr std::uint32_t kMaxCrossText = 32768;
// The device-change record: a 12-byte header and a name; receivers copy up to 260 characters of
// the name without looking at its size, so the copy they get always holds that many.
constexpr std::size_t kDeviceRecordBytes = 12 + 260 * 2;

// A Deliver frame (see protocol.h), parsed with every field checked.
struct Delivery {
    std::uint32_t kind = DeliverPost, sendId = 0, hwnd = 0, msg = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    std::uint32_t senderPid = 0;
    std::u16string senderPath;
    std::uint32_t dataKind = DataNone;
    std::uint64_t dwData = 0;
    std::uint32_t outUnits = 0;          // DataOut: the buffer's size in UTF-16 units
    std::vector<std::uint8_t> data;      // the copy lParam points into (see RebuildParams)
};
// False when the payload is malformed or carries data a message of its kind may not carry.
bool ParseDelivery(const std::uint8_t* payload, std::size_t size, Delivery* out);

// The parameters the receiver's window procedure gets for a delivery: lParam points into the
// delivery's own copy (and `cds` for WM_COPYDATA), so both must outlive the call.
struct Params {
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    COPYDATASTRUCT cds{};
};
void RebuildParams(Delivery& d, Params* out);
// After a WM_GETTEXT with DataOut: the answer to send back (the buffer up to its first NUL).
std::vector<std::uint8_t> TextAnswer(const Delivery& d);

}  // namespace wce::wm
