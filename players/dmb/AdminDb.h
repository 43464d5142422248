// CAdminDb, the reader of the region database Admin.db (a grid of 48 × 66 cells, each divided into
// N × N sub-cells listing regions by rectangles), the region names, and the reader of the shared
// GPS record for the reception diagnostics.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ipc/gps_record.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

class CAdminDb {
public:
    CAdminDb() = default;
    ~CAdminDb();
    CAdminDb(const CAdminDb&) = delete;
    CAdminDb& operator=(const CAdminDb&) = delete;

    BOOL Open(const CString& devicePath);
    // Reads the database from bytes in memory instead of the file.
    BOOL OpenBytes(std::vector<std::uint8_t> bytes);
    void Close();
    // The region code, 0xFFFF (no region found) or -1 (outside the grid, no data, a bad file).
    int FindRegion(int x, int y);
    static int RectDistance(int px, int py, int x1, int y1, int x2, int y2);
    // Grid coordinates of a position (4/15 and 1/3 of the offsets, truncated).
    static void GridOf(int x, int y, int* gx, int* gy);

private:
    bool ReadAt(std::uint32_t offset, void* out, std::uint32_t n);
    HANDLE m_hFile = nullptr;
    std::vector<std::uint8_t> m_Bytes;
    std::uint32_t m_dwSize = 0;
};

const char* RegionName(int code);
const WCHAR* RegionKoreanName(int code);

// Copies the shared GPS record; waits at most 1 s for its mutex (an abandoned one counts as taken).
BOOL ReadGpsRecord(GpsDataToMem* out);
