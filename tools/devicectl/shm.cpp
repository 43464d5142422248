// devicectl shm dump NAME: shows a named shared block of the device as hex (and the GPS record's fields).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/ipc/gps_record.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "tools/devicectl/command.h"

namespace {

// Ceiling of the size search, 64 << 20 = 67108864 bytes: a larger block is reported and dumped
// only up to here.
constexpr std::size_t kMaxDump = 64u << 20;

// The block's size: the largest view the mapping accepts.
std::size_t BlockSize(HANDLE mapping) {
    // Binary search: lo is the largest size seen to map (0 while none has), hi the largest not yet
    // ruled out. It relies on each size below an accepted one being accepted too.
    std::size_t lo = 0, hi = kMaxDump;
    while (lo < hi) {
        // Rounds up so that the range shrinks at each step: with lo 4 and hi 5, mid is 5, while
        // rounding down would give 4 and loop forever. It also keeps mid above 0, which
        // MapViewOfFile takes as the whole mapping.
        std::size_t mid = lo + (hi - lo + 1) / 2;
        void* v = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, mid);
        if (v) {
            UnmapViewOfFile(v);
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

void HexDump(const unsigned char* p, std::size_t n) {
    for (std::size_t off = 0; off < n; off += 16) {
        std::printf("%08zx ", off);
        for (std::size_t i = 0; i < 16; ++i) {
            // Missing bytes of a short last row become blanks, so the text column stays aligned:
            // with n = 20 the second row has 4 bytes and 12 blanks.
            if (off + i < n)
                std::printf(" %02x", p[off + i]);
            else
                std::printf("   ");
        }
        std::printf("  |");
        for (std::size_t i = 0; i < 16 && off + i < n; ++i) std::putchar(p[off + i] >= 32 && p[off + i] < 127 ? p[off + i] : '.');
        std::printf("|\n");
    }
}

void PrintGpsRecord(const unsigned char* p) {
    // The caller must have checked that p holds at least sizeof r bytes.
    GpsDataToMem r;
    std::memcpy(&r, p, sizeof r);
    std::printf("present   %u\nlatitude  %.6f\nsouth     %u\nwest      %u\nlongitude %.6f\ncourse    %.2f\n"
                "speed     %.2f km/h\ndate      %08u\nvalid     %u\n",
                r.present, static_cast<double>(r.latitude), r.south, r.west, static_cast<double>(r.longitude),
                static_cast<double>(r.course), static_cast<double>(r.speed), r.date, r.valid);
}

int Usage() {
    std::fprintf(stderr, "usage: devicectl shm dump NAME\n");
    return 2;
}

}  // namespace

DEVICECTL_COMMAND(shm, "shm", "shm dump NAME") {
    if (args.size() != 2 || args[0] != "dump" || args[1].empty()) return Usage();
    std::u16string name = wce::FromUtf8(args[1]);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (!mapping) {
        std::fprintf(stderr, "devicectl: no shared block named '%s' (error %u)\n", args[1].c_str(), GetLastError());
        return 1;
    }
    std::size_t size = BlockSize(mapping);
    if (size == 0) {
        std::fprintf(stderr, "devicectl: shared block '%s' cannot be mapped (error %u)\n", args[1].c_str(),
                     GetLastError());
        CloseHandle(mapping);
        return 1;
    }
    const bool gps = name == GPSDATA_SHAREDMEM;
    HANDLE mutex = gps ? OpenMutexW(0, FALSE, GPSDATA_SHAREDMEM_MUTEX) : nullptr;
    // A missing mutex or a holder that keeps it beyond a second does not stop the dump; locked
    // records whether there is anything to release.
    bool locked = mutex && WaitForSingleObject(mutex, 1000) == WAIT_OBJECT_0;
    // Printing works from this copy, after the mutex is released, so slow output does not hold up
    // the block's other users.
    std::vector<unsigned char> copy(size);
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    if (view) {
        std::memcpy(copy.data(), view, size);
        UnmapViewOfFile(view);
    }
    if (locked) ReleaseMutex(mutex);
    if (mutex) CloseHandle(mutex);
    CloseHandle(mapping);
    // Tested only now so that the mutex and both handles are released on failure too; view serves
    // here just as a flag.
    if (!view) {
        std::fprintf(stderr, "devicectl: shared block '%s' cannot be mapped\n", args[1].c_str());
        return 1;
    }
    std::printf("%s: %zu bytes\n", args[1].c_str(), size);
    HexDump(copy.data(), size);
    if (gps && size >= sizeof(GpsDataToMem)) PrintGpsRecord(copy.data());
    return 0;
}
