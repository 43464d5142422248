// Pointer messages between programs: the table of which may cross, and the receiver's parsing and
// rebuilding of a delivered message over its own copies.
#include "platform/windowing/marshal.h"

#include <algorithm>
#include <cstring>

#include "platform/windowing/wire.h"

namespace wce::wm {

namespace {

// System messages (below WM_USER) whose wParam or lParam is an address in the sender: structures,
// buffers and texts of the window, dialog and common control messages.
bool CarriesAddress(std::uint32_t msg) {
    switch (msg) {
        case 0x0001:  // WM_CREATE
        case 0x001A:  // WM_SETTINGCHANGE
        case 0x0024:  // WM_GETMINMAXINFO
        case 0x002B:  // WM_DRAWITEM
        case 0x002C:  // WM_MEASUREITEM
        case 0x002D:  // WM_DELETEITEM
        case 0x0039:  // WM_COMPAREITEM
        case 0x0046:  // WM_WINDOWPOSCHANGING
        case 0x0047:  // WM_WINDOWPOSCHANGED
        case 0x004E:  // WM_NOTIFY
        case 0x0053:  // WM_HELP
        case 0x007C:  // WM_STYLECHANGING
        case 0x007D:  // WM_STYLECHANGED
        case 0x0081:  // WM_NCCREATE
        case 0x0083:  // WM_NCCALCSIZE
        case 0x0087:  // WM_GETDLGCODE
        case 0x00B0:  // EM_GETSEL
        case 0x00B2:  // EM_GETRECT
        case 0x00B3:  // EM_SETRECT
        case 0x00B4:  // EM_SETRECTNP
        case 0x00C2:  // EM_REPLACESEL
        case 0x00C4:  // EM_GETLINE
        case 0x00CB:  // EM_SETTABSTOPS
        case 0x00E3:  // SBM_GETRANGE
        case 0x00E9:  // SBM_SETSCROLLINFO
        case 0x00EA:  // SBM_GETSCROLLINFO
        case 0x0140:  // CB_GETEDITSEL
        case 0x0143:  // CB_ADDSTRING
        case 0x0145:  // CB_DIR
        case 0x0148:  // CB_GETLBTEXT
        case 0x014A:  // CB_INSERTSTRING
        case 0x014C:  // CB_FINDSTRING
        case 0x014D:  // CB_SELECTSTRING
        case 0x0152:  // CB_GETDROPPEDCONTROLRECT
        case 0x0158:  // CB_FINDSTRINGEXACT
        case 0x0180:  // LB_ADDSTRING
        case 0x0181:  // LB_INSERTSTRING
        case 0x0189:  // LB_GETTEXT
        case 0x018C:  // LB_SELECTSTRING
        case 0x018D:  // LB_DIR
        case 0x018F:  // LB_FINDSTRING
        case 0x0191:  // LB_GETSELITEMS
        case 0x0192:  // LB_SETTABSTOPS
        case 0x0196:  // LB_ADDFILE
        case 0x0198:  // LB_GETITEMRECT
        case 0x01A2:  // LB_FINDSTRINGEXACT
            return true;
        default:
            return false;
    }
}

// Device-change events whose lParam is a record (arrival, removal, custom and user events).
bool DeviceEventWithRecord(std::uint64_t event) { return (event >= 0x8000 && event <= 0x8006) || event == 0xFFFF; }

constexpr std::uint32_t kMaxSenderPath = 1024;

}  // namespace

Carry CrossCarry(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) {
    if (msg >= WM_USER) return Carry::Value;
    switch (msg) {
        case WM_COPYDATA: return Carry::CopyData;
        case WM_SETTEXT: return lParam ? Carry::Text : Carry::Value;
        case WM_GETTEXT: return lParam ? Carry::TextOut : Carry::Value;
        // A timer's lParam is the callback its program set; from elsewhere only 0 means anything.
        case WM_TIMER: return lParam ? Carry::Refused : Carry::Value;
        case WM_DEVICECHANGE: return lParam || DeviceEventWithRecord(wParam) ? Carry::Refused : Carry::Value;
        default: return CarriesAddress(msg) ? Carry::Refused : Carry::Value;
    }
}

bool ParseDelivery(const std::uint8_t* payload, std::size_t size, Delivery* d) {
    Reader r(payload, size);
    if (!r.U32(&d->kind) || !r.U32(&d->sendId) || !r.U32(&d->hwnd) || !r.U32(&d->msg) || !r.U64(&d->wParam) ||
        !r.I64(&d->lParam) || !r.U32(&d->senderPid) || !r.Text(&d->senderPath, kMaxSenderPath) || !r.U32(&d->dataKind))
        return false;
    if (d->kind > DeliverNotify) return false;
    d->data.clear();
    d->dwData = 0;
    d->outUnits = 0;
    Carry carry = CrossCarry(d->msg, d->wParam, d->lParam);
    switch (d->dataKind) {
        case DataNone:
            // An address from another program never reaches a window procedure.
            if (carry != Carry::Value) return false;
            break;
        case DataCopy:
            if (d->msg != WM_COPYDATA || d->kind == DeliverPost || !r.U64(&d->dwData) || !r.Blob(&d->data)) return false;
            break;
        case DataPointer: {
            // The device-change record the server builds: a header whose size lies within the blob.
            if (d->msg != WM_DEVICECHANGE || d->kind == DeliverPost || !r.Blob(&d->data, kDeviceRecordBytes)) return false;
            std::uint32_t recordSize = 0;
            if (d->data.size() < 12) return false;
            std::memcpy(&recordSize, d->data.data(), 4);
            if (recordSize < 12 || recordSize > d->data.size()) return false;
            d->data.resize(kDeviceRecordBytes, 0);
            d->data[kDeviceRecordBytes - 1] = d->data[kDeviceRecordBytes - 2] = 0;  // the name always ends
            break;
        }
        case DataText:
            if (d->msg != WM_SETTEXT || d->kind == DeliverPost || !r.Blob(&d->data, kMaxCrossText * 2) || d->data.size() % 2)
                return false;
            d->data.push_back(0);  // the terminating NUL
            d->data.push_back(0);
            break;
        case DataOut:
            if (d->msg != WM_GETTEXT || d->kind != DeliverSend || !r.U32(&d->outUnits) || d->outUnits > kMaxCrossText)
                return false;
            d->data.assign((static_cast<std::size_t>(d->outUnits) + 1) * 2, 0);  // one unit spare: always ends
            break;
        default:
            return false;
    }
    return r.AtEnd();
}

void RebuildParams(Delivery& d, Params* out) {
    out->wParam = static_cast<WPARAM>(d.wParam);
    out->lParam = static_cast<LPARAM>(d.lParam);
    switch (d.dataKind) {
        case DataCopy:
            out->cds.dwData = static_cast<ULONG_PTR>(d.dwData);
            out->cds.cbData = static_cast<DWORD>(d.data.size());
            out->cds.lpData = d.data.empty() ? nullptr : d.data.data();
            out->lParam = reinterpret_cast<LPARAM>(&out->cds);
            break;
        case DataPointer:
        case DataText:
            out->lParam = reinterpret_cast<LPARAM>(d.data.data());
            break;
        case DataOut:
            out->wParam = d.outUnits;
            out->lParam = reinterpret_cast<LPARAM>(d.data.data());
            break;
        default:
            break;
    }
}

std::vector<std::uint8_t> TextAnswer(const Delivery& d) {
    if (d.dataKind != DataOut) return {};
    std::size_t units = std::min<std::size_t>(d.outUnits, d.data.size() / 2);
    std::size_t n = 0;
    while (n < units && (d.data[n * 2] || d.data[n * 2 + 1])) ++n;
    return std::vector<std::uint8_t>(d.data.begin(), d.data.begin() + static_cast<std::ptrdiff_t>(n * 2));
}

}  // namespace wce::wm
