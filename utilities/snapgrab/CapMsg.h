// CCapMsg: the screen capture of Snapgrab: the storage root, the card check, the 16-bit BMP of the
// composed screen (with the map layer on the variant that has one) and the file it is saved to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gdi/gdi.h"

// The 16-bit capture's information record: the 40-byte header and the three colour masks.
struct CAPBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    DWORD dwMasks[3];
};
static_assert(sizeof(CAPBITMAPINFO) == 52);

// Results of a capture.
enum : int { CAP_SAVED = 1, CAP_NOSAVE = 0, CAP_NO_ROOT = -1, CAP_NO_FOLDER = -2, CAP_NO_SPACE = -3 };

class CCapMsg {
public:
    CCapMsg();
    ~CCapMsg();
    CCapMsg(const CCapMsg&) = delete;
    CCapMsg& operator=(const CCapMsg&) = delete;

    // Device lookup: the model table (empty), else the storage root from the registry, variant 0.
    void Init();
    // 1, or CAP_NO_ROOT, CAP_NO_FOLDER, CAP_NO_SPACE.
    int CheckSdCard();
    // Captures the screen into "<root>\Capture\YYYYMMDD-HHMMSS.bmp": 1 saved, 0 the file could not be
    // written, or a card check's negative result.
    int Capture();
    // Writes a 16-bit image of `info` and `bits` to `path`: TRUE when the whole file was written.
    static BOOL SaveFile(const std::u16string& path, const CAPBITMAPINFO& info, const void* bits);
    // The file name for a local time.
    std::u16string FileName(const SYSTEMTIME& st) const;
    // The 16-bit, 800 x 480 (screen-sized) information record.
    static CAPBITMAPINFO MakeInfo(int width, int height);

    const std::u16string& Root() const { return m_strRoot; }
    int m_nDevIdx = -1;
    int m_n3DIdx = 0;
    COLORREF m_crKey = 0x00F800F8;

    // Free space of the root for tests (NULL: GetDiskFreeSpaceExW).
    static void SetFreeSpaceQuery(std::function<ULONGLONG(const std::u16string&)> query);

private:
    std::u16string m_strRoot;
};

// The shutter sound: a short click as a whole RIFF WAVE image, made once.
const std::string& ShutterWave();
