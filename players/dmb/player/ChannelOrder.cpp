// The channel order files: parse, read, write whole and delete.
#include "players/dmb/player/ChannelOrder.h"

#include <cstring>

#include "platform/core/atomic_file.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"

namespace tdmb {

// Stores each band's channel order as a bare array of CHANNELDATA records, with no header or
// count. Band 1 has its own file and any other value means the radio file. ReadChannelOrder
// gathers the whole file before ParseChannelOrder turns it into records, and WriteChannelOrder
// replaces the file in one step. The records are stored as they lie in memory, so a change to
// CHANNELDATA's layout makes existing files unreadable.
const WCHAR* ChannelOrderPath(int band) {
    return band == 1 ? u"\\ResidentFlash\\Telvisto\\SwapChnlList_Dmb.dat" : u"\\ResidentFlash\\Telvisto\\SwapChnlList_Dab.dat";
}

std::vector<CHANNELDATA> ParseChannelOrder(const std::uint8_t* bytes, std::size_t size) {
    // The division drops an incomplete record at the end: two and a half records give two.
    std::vector<CHANNELDATA> out(size / sizeof(CHANNELDATA));
    if (!out.empty()) std::memcpy(out.data(), bytes, out.size() * sizeof(CHANNELDATA));
    return out;
}

BOOL ReadChannelOrder(int band, std::vector<CHANNELDATA>* out) {
    // Emptied first, so that the caller holds no old order after a failure.
    out->clear();
    HANDLE h = ::CreateFileW(ChannelOrderPath(band), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[4096];
    DWORD got = 0;
    BOOL ok = TRUE;
    for (;;) {
        if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) {
            ok = FALSE;
            break;
        }
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) break;
        bytes.insert(bytes.end(), buf, buf + got);
        if (bytes.size() > 16u * 1024 * 1024) {  // far beyond any band: not an order file
            ok = FALSE;
            break;
        }
    }
    ::CloseHandle(h);
    if (!ok) return FALSE;
    *out = ParseChannelOrder(bytes.data(), bytes.size());
    // An empty file gives TRUE with no records, while a missing one gives FALSE.
    return TRUE;
}

BOOL WriteChannelOrder(int band, const std::vector<CHANNELDATA>& records) {
    const DWORD err = wce::ReplaceDeviceFileAtomically(ChannelOrderPath(band), records.data(),
                                                       records.size() * sizeof(CHANNELDATA));
    return err == ERROR_SUCCESS;
}

void DeleteChannelOrderFile(int band) {
    if (::GetFileAttributesW(ChannelOrderPath(band)) != INVALID_FILE_ATTRIBUTES) ::DeleteFileW(ChannelOrderPath(band));
}

}  // namespace tdmb
