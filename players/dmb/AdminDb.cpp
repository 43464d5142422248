// The region database reader and the GPS record reader.
#include "players/dmb/AdminDb.h"

#include <cstring>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "players/dmb/TelvistoUtil.h"

namespace {
// 48 columns of 12000 grid units and 66 rows of 10000 make up the 576000 by 660000 area that
// FindRegion accepts.
constexpr int kColumns = 48, kRows = 66;
}

CAdminDb::~CAdminDb() { Close(); }

BOOL CAdminDb::Open(const CString& path) {
    Close();
    HANDLE h = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    m_hFile = h;
    m_dwSize = GetFileSize(h, nullptr);
    // An unknown size counts as 0. Open still succeeds, but ReadAt then refuses every read and
    // FindRegion gives -1.
    if (m_dwSize == 0xFFFFFFFF) m_dwSize = 0;
    return TRUE;
}

BOOL CAdminDb::OpenBytes(std::vector<std::uint8_t> bytes) {
    // Closing first also clears m_hFile, by which ReadAt chooses between the file and the bytes.
    Close();
    if (bytes.size() > 0xFFFFFFF0u) return FALSE;
    m_Bytes = std::move(bytes);
    m_dwSize = static_cast<std::uint32_t>(m_Bytes.size());
    return TRUE;
}

void CAdminDb::Close() {
    if (m_hFile) CloseHandle(m_hFile);
    m_hFile = nullptr;
    m_Bytes.clear();
    m_dwSize = 0;
}

bool CAdminDb::ReadAt(std::uint32_t offset, void* out, std::uint32_t n) {
    // Subtracting avoids overflow in offset + n. With a size of 100, offset 96 and n 8, 8 > 4 is
    // refused.
    if (offset > m_dwSize || n > m_dwSize - offset) return false;  // inside the file only
    if (!m_hFile) {
        if (m_Bytes.empty()) return false;
        std::memcpy(out, m_Bytes.data() + offset, n);
        return true;
    }
    if (SetFilePointer(m_hFile, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == 0xFFFFFFFF) return false;
    DWORD got = 0;
    return ReadFile(m_hFile, out, n, &got, nullptr) && got == n;
}

// Truncation goes towards zero, so an offset of -3 in x also becomes 0; FindRegion refuses 0 for
// this reason as well as negatives.
void CAdminDb::GridOf(int x, int y, int* gx, int* gy) {
    *gx = static_cast<int>(static_cast<int>(x - 45000000.0) * 0.26666666666666666);
    *gy = static_cast<int>(static_cast<int>(y - 11910000.0) * 0.3333333333333333);
}

// Sums the two axis distances. Between the edges an axis gives the distance to the nearer one, not
// 0: for the rectangle 0,0 to 20,20 the point 25,5 gives 5 + 5 = 10. FindRegion therefore tests
// for a point inside before calling this.
int CAdminDb::RectDistance(int px, int py, int x1, int y1, int x2, int y2) {
    auto axis = [](int p, int a, int b) {
        if (p < a) return a - p;
        if (p < b) return p - a < b - p ? p - a : b - p;
        return p - b;
    };
    return axis(px, x1, x2) + axis(py, y1, y2);
}

// Goes from the cell to its sub-cell and then through that sub-cell's regions, choosing the one
// that contains the point or else the nearest. A tie keeps the region listed first.
int CAdminDb::FindRegion(int x, int y) {
    int gx, gy;
    GridOf(x, y, &gx, &gy);
    if (!(gx >= 1 && gx < 576000.0 && gy >= 1 && gy <= 659999)) return -1;
    const int column = gx / 12000, row = gy / 10000;
    if (column >= kColumns || row >= kRows) return -1;
    // Entries are 8 bytes, stored column by column: column 2, row 3 is entry 135 at byte 1080.
    const std::uint32_t entry = static_cast<std::uint32_t>((column * kRows + row) % 65536) * 8;
    std::uint32_t cell[2];
    if (!ReadAt(entry, cell, 8) || cell[1] == 0) return -1;
    const int lx = gx % 12000, ly = gy % 10000;
    std::uint16_t n = 0;
    if (!ReadAt(cell[0], &n, 2) || n == 0) return -1;
    // The division drops the remainder. With n = 7 the width is 1714 and the sub-cells end at
    // 11998, so a point at 11999 is in none of them.
    const int w = 12000 / n, h = 10000 / n;
    // (In 64 bits: a cell's count comes from the file and may be up to 65535.)
    const std::int64_t cells = static_cast<std::int64_t>(n) * n;
    std::int64_t index = 0xFFFF;
    for (int i = 0; i < n; ++i) {
        // Both bounds are inclusive. On a shared edge the later column wins, as this loop goes on,
        // while the break below keeps the earlier row.
        if (!(w * i <= lx && lx <= w * (i + 1))) continue;
        for (int j = 0; j < n; ++j)
            if (h * j <= ly && ly <= h * (j + 1)) {
                index = static_cast<std::int64_t>(i) * n + j;
                break;
            }
    }
    if (index >= cells) return -1;  // no sub-cell holds the point
    // The sub-cell table follows the cell's 2-byte count. The sum is made in 64 bits so that an
    // offset past 32 bits is refused instead of wrapping.
    const std::uint64_t subAt = static_cast<std::uint64_t>(cell[0]) + 2 + 8u * static_cast<std::uint64_t>(index);
    std::uint32_t sub[2];
    if (subAt > 0xFFFFFFFFu || !ReadAt(static_cast<std::uint32_t>(subAt), sub, 8) || sub[1] == 0) return -1;
    // A region must be nearer than 100000 to replace 0xFFFF.
    int best = 100000, code = 0xFFFF;
    std::uint32_t pos = sub[0];
    for (std::uint32_t r = 0; r < sub[1] && best > 0; ++r) {
        std::uint16_t head[3];
        if (!ReadAt(pos, head, 6)) return -1;
        pos += 6;
        int dist = best;
        for (std::uint16_t k = 0; k < head[2]; ++k) {
            std::uint16_t rc[4];
            if (!ReadAt(pos, rc, 8)) return -1;
            pos += 8;
            if (dist == 0) continue;  // the region's remaining rectangles are not examined
            if (rc[0] <= lx && lx <= rc[2] && rc[1] <= ly && ly <= rc[3]) {
                dist = 0;
            } else {
                const int d = RectDistance(lx, ly, rc[0], rc[1], rc[2], rc[3]);
                if (d < dist) dist = d;
            }
        }
        if (dist < best) {
            best = dist;
            code = head[0];
        }
    }
    return code;
}

// Codes outside 1 to 7, including FindRegion's -1 and 0xFFFF, give "None".
const char* RegionName(int code) {
    static const char* const names[] = {"None", "Gangwon", "Chungcheong", "Gyeongbuk", "Jeolla", "Gyeongnam", "Jeju", "Seoul-Gyeonggi"};
    return code >= 1 && code <= 7 ? names[code] : names[0];
}

// Must keep the same order as RegionName, since both are indexed by the same code.
const WCHAR* RegionKoreanName(int code) {
    static const WCHAR* const names[] = {u"없음", u"강원권", u"충청권", u"경북권", u"전라권", u"경남권", u"제주권", u"서울권"};
    return code >= 1 && code <= 7 ? names[code] : names[0];
}

BOOL ReadGpsRecord(GpsDataToMem* out) {
    // Creating a mapping whose name exists opens the existing one, so it does not matter whether
    // the writer has started; a new section reads as zeros.
    HANDLE map = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(GpsDataToMem), GPSDATA_SHAREDMEM);
    if (!map) return FALSE;
    void* view = MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(GpsDataToMem));
    HANDLE mutex = view ? CreateMutexW(nullptr, FALSE, GPSDATA_SHAREDMEM_MUTEX) : nullptr;
    BOOL ok = FALSE;
    if (mutex) {
        const DWORD w = WaitForSingleObject(mutex, 1000);
        if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) {
            // Copied while the mutex is held, so a writer using the same mutex cannot change the
            // record halfway. On failure *out is left untouched.
            std::memcpy(out, view, sizeof *out);
            ReleaseMutex(mutex);
            ok = TRUE;
        } else {
            TDmbLog("[TDMB] ReadGpsRecord> the GPS mutex was not free within 1 s");
        }
        CloseHandle(mutex);
    }
    if (view) UnmapViewOfFile(view);
    CloseHandle(map);
    return ok;
}
