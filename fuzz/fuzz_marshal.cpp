// Fuzz target: the receiving side of messages from other programs. A Deliver payload is parsed and
// checked; when it is taken, its parameters are rebuilt over the receiver's copies and read (and
// written, for WM_GETTEXT) the way window procedures do: a WM_COPYDATA record byte by byte, a
// device-change record with 260 characters of name, a text to its end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/windowing/marshal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace wce::wm;
    Delivery d;
    if (!ParseDelivery(data, size, &d)) return 0;
    // Without a copy, only plain values may have been taken.
    if (d.dataKind == DataNone && CrossCarry(d.msg, d.wParam, d.lParam) != Carry::Value) __builtin_trap();
    Params p;
    RebuildParams(d, &p);
    volatile std::uint32_t sink = 0;
    switch (d.dataKind) {
        case DataCopy: {
            auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(p.lParam);
            for (DWORD i = 0; i < cds->cbData; ++i) sink = sink + static_cast<const std::uint8_t*>(cds->lpData)[i];
            break;
        }
        case DataPointer: {
            auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(p.lParam);
            WCHAR name[260];
            std::memcpy(name, reinterpret_cast<const std::uint8_t*>(p.lParam) + 12, sizeof name);
            sink = sink + hdr->dbch_size + name[259];
            break;
        }
        case DataText: {
            auto* text = reinterpret_cast<const char16_t*>(p.lParam);
            while (*text) sink = sink + *text++;
            break;
        }
        case DataOut: {
            // A window procedure fills at most wParam units, the last one the NUL.
            auto* buf = reinterpret_cast<char16_t*>(p.lParam);
            std::size_t n = p.wParam ? p.wParam - 1 : 0;
            for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<char16_t>('a' + i % 26);
            if (p.wParam) buf[n] = 0;
            if (TextAnswer(d).size() != n * 2) __builtin_trap();
            break;
        }
        default:
            break;
    }
    return 0;
}
