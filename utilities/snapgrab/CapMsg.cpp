// CCapMsg: storage root, card check, capture of the composed screen and the BMP writer.
#include "utilities/snapgrab/CapMsg.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/find.h"
#include "platform/core/handles.h"
#include "platform/core/sysinfo.h"
#include "platform/core/wstr.h"
#include "platform/windowing/winuser.h"

namespace {

// The limit is 10,485,760 bytes; exactly that much free space still passes.
constexpr ULONGLONG kMinFree = 0xA00000;  // 10 MB
constexpr const WCHAR* kCaptureFolder = u"\\Capture";
constexpr DWORD kLayerEscape = 0x1000B1;

// One query shared by all CCapMsg objects. While it is empty, CheckSdCard asks the file system
// instead.
std::function<ULONGLONG(const std::u16string&)>& FreeQuery() {
    static std::function<ULONGLONG(const std::u16string&)> q;
    return q;
}

// The maker's model table: (name, storage root, variant, colour key). Its rows are not known here.
struct ModelRow {
    const WCHAR* name;
    const WCHAR* root;
    int variant;
    COLORREF key;
};
// With a count of zero the loop in Init never reads this null pointer, so the root comes from the
// registry and the variant is 0.
constexpr ModelRow* kModels = nullptr;
constexpr int kModelCount = 0;

}  // namespace

CCapMsg::CCapMsg() = default;
CCapMsg::~CCapMsg() = default;

void CCapMsg::SetFreeSpaceQuery(std::function<ULONGLONG(const std::u16string&)> query) { FreeQuery() = std::move(query); }

void CCapMsg::Init() {
    WCHAR oem[260] = {};
    ::SystemParametersInfoW(SPI_GETOEMINFO, sizeof oem, oem, 0);
    for (int i = 0; i < kModelCount; ++i) {
        if (std::u16string(oem) == kModels[i].name) {
            m_nDevIdx = i;
            m_strRoot = kModels[i].root;
            m_n3DIdx = kModels[i].variant;
            m_crKey = kModels[i].key;
            return;
        }
    }
    WCHAR folder[261] = {};
    // The buffer has 261 characters (522 bytes) but only 520 are offered, so the last one stays
    // zero and ends the string. An empty folder makes CheckSdCard return CAP_NO_ROOT.
    GetRegString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", folder, sizeof folder - 2);
    m_strRoot = folder;
    m_n3DIdx = 0;
}

// Checks in order: root known, root present, capture folder usable, enough space. The first
// failure decides the result, and the folder is created as a side effect even if space then proves
// short.
int CCapMsg::CheckSdCard() {
    if (m_strRoot.empty()) return CAP_NO_ROOT;
    WIN32_FIND_DATAW fd;
    HANDLE h = ::FindFirstFileW(m_strRoot.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return CAP_NO_ROOT;
    ::FindClose(h);
    const std::u16string folder = m_strRoot + kCaptureFolder;
    const DWORD attrs = ::GetFileAttributesW(folder.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        // A missing folder is created; a plain file of that name counts as no folder and is left
        // alone.
        if (!::CreateDirectoryW(folder.c_str(), nullptr)) return CAP_NO_FOLDER;
    } else if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        return CAP_NO_FOLDER;
    }
    ULONGLONG free = 0;
    if (FreeQuery()) {
        free = FreeQuery()(m_strRoot);
    } else {
        ULARGE_INTEGER avail{}, total{}, totalFree{};
        if (!::GetDiskFreeSpaceExW(m_strRoot.c_str(), &avail, &total, &totalFree)) return CAP_NO_SPACE;
        // This is the space available to the caller, which can be less than the total free space.
        free = avail.QuadPart;
    }
    return free < kMinFree ? CAP_NO_SPACE : CAP_SAVED;
}

CAPBITMAPINFO CCapMsg::MakeInfo(int width, int height) {
    CAPBITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;  // bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 16;
    bi.bmiHeader.biCompression = BI_BITFIELDS;
    // Rows are padded to 4 bytes. Width 800 gives (12800 + 31) >> 5 = 400 words, or 1600 bytes,
    // and 480 rows make 768000; width 3 gives 8 bytes, not 6.
    bi.bmiHeader.biSizeImage = static_cast<DWORD>(height) * (((16 * width + 31) >> 5) * 4);
    // Red, green and blue masks for 5-6-5 pixels; BI_BITFIELDS requires them right after the
    // header.
    bi.dwMasks[0] = 0xF800;
    bi.dwMasks[1] = 0x07E0;
    bi.dwMasks[2] = 0x001F;
    return bi;
}

// 15 June 2010 at 09:05:07 gives \Capture\20100615-090507.bmp under the root. Names differ only by
// the second, so SaveFile has to cope with an existing file.
std::u16string CCapMsg::FileName(const SYSTEMTIME& st) const {
    WCHAR name[400];
    wsprintfW(name, u"%s%s\\%04d%02d%02d-%02d%02d%02d.bmp", m_strRoot.c_str(), kCaptureFolder, st.wYear, st.wMonth, st.wDay,
              st.wHour, st.wMinute, st.wSecond);
    return name;
}

BOOL CCapMsg::SaveFile(const std::u16string& path, const CAPBITMAPINFO& info, const void* bits) {
    const DWORD size = info.bmiHeader.biSizeImage;
    if (size == 0 || !bits) return FALSE;
    const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof(CAPBITMAPINFO);  // 66
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfSize = size + offset;
    fh.bfOffBits = offset;
    // Written whole under a temporary name and then renamed, so that a full or pulled card never
    // leaves half a picture under the capture's name; what could not be written is removed.
    const std::u16string temp = path + u".tmp";
    HANDLE f = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(u"[Snapgrab] cannot create the capture file (%u)\r\n", static_cast<unsigned>(::GetLastError()));
        return FALSE;
    }
    DWORD n = 0;
    // WriteFile can succeed with fewer bytes than asked, so each count is compared too. After the
    // first failure the remaining writes are skipped.
    bool ok = ::WriteFile(f, &fh, sizeof fh, &n, nullptr) && n == sizeof fh;
    ok = ok && ::WriteFile(f, &info, sizeof info, &n, nullptr) && n == sizeof info;
    ok = ok && ::WriteFile(f, bits, size, &n, nullptr) && n == size;
    // Flushed before the rename, so the final name isn't given to data still waiting in a cache.
    ok = ok && ::FlushFileBuffers(f);
    ::CloseHandle(f);
    // MoveFileW doesn't overwrite, so an existing target is deleted and the move tried again.
    if (ok && !::MoveFileW(temp.c_str(), path.c_str())) {
        // A capture of the same second is replaced.
        ok = ::GetLastError() == ERROR_ALREADY_EXISTS && ::DeleteFileW(path.c_str()) &&
             ::MoveFileW(temp.c_str(), path.c_str());
    }
    if (!ok) {
        NKDbgPrintfW(u"[Snapgrab] the capture file could not be written whole (%u)\r\n",
                     static_cast<unsigned>(::GetLastError()));
        ::DeleteFileW(temp.c_str());
    }
    return ok ? TRUE : FALSE;
}

// Draws the screen into a DIB section whose memory is then written straight to the file. Variant 0
// saves the screen alone, variant 6 lays it over the map layer, and the others return CAP_NOSAVE.
int CCapMsg::Capture() {
    const int check = CheckSdCard();
    // Only CAP_SAVED (1) lets the capture go on; the negative codes pass to the caller unchanged.
    if (check < 1) return check;
    const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    CAPBITMAPINFO info = MakeInfo(w, h);
    HDC screen = ::GetDC(nullptr);
    if (!screen) return CAP_NOSAVE;
    void* bits = nullptr;
    // The cast works because CAPBITMAPINFO has the layout of a BITMAPINFO with three masks. The
    // bits belong to the bitmap, so they must be saved before it is deleted.
    HBITMAP dib = ::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    void* layerBits = nullptr;
    HBITMAP layer = nullptr;
    if (m_n3DIdx > 0)
        layer = ::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &layerBits, nullptr, 0);
    int result = CAP_SAVED;
    if (!dib || !bits) {
        result = CAP_NOSAVE;
    } else {
        HDC mem = ::CreateCompatibleDC(screen);
        HGDIOBJ old = ::SelectObject(mem, dib);
        SYSTEMTIME st;
        ::GetLocalTime(&st);
        const std::u16string path = FileName(st);
        if (m_n3DIdx == 0) {
            // Pixels of the key colour aren't copied, so they stay black from this clearing.
            std::memset(bits, 0, info.bmiHeader.biSizeImage);
            ::TransparentImage(mem, 0, 0, w, h, screen, 0, 0, w, h, m_crKey);
            ::SelectObject(mem, old);
            if (!SaveFile(path, info, bits)) result = CAP_NOSAVE;
        } else if (m_n3DIdx == 6 && layer && layerBits) {
            ::BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
            const int stride = static_cast<int>(info.bmiHeader.biSizeImage) / h;
            if (::FindWindowW(nullptr, u"Tarvo") &&
                ::ExtEscape(screen, kLayerEscape, 0, nullptr, static_cast<int>(info.bmiHeader.biSizeImage),
                            static_cast<LPSTR>(layerBits)) > 0) {
                std::vector<BYTE> row(static_cast<std::size_t>(stride));
                auto* p = static_cast<BYTE*>(layerBits);
                // Reverses the row order in place by swapping outer rows inwards, 240 swaps for
                // 480 rows; a middle row would stay put. The row that came first ends up last in
                // memory, which is the top of a bottom-up bitmap.
                for (int y = 0; y < h / 2; ++y) {
                    std::memcpy(row.data(), p + y * stride, stride);
                    std::memcpy(p + y * stride, p + (h - 1 - y) * stride, stride);
                    std::memcpy(p + (h - 1 - y) * stride, row.data(), stride);
                }
            } else {
                // Without the window or its layer, the background is black and the screen is still
                // saved.
                std::memset(layerBits, 0, info.bmiHeader.biSizeImage);
            }
            // The screen copy goes over the layer with the key colour left out, so the map shows
            // through wherever the screen has that colour.
            HDC lmem = ::CreateCompatibleDC(screen);
            HGDIOBJ lold = ::SelectObject(lmem, layer);
            ::TransparentImage(lmem, 0, 0, w, h, mem, 0, 0, w, h, m_crKey);
            ::SelectObject(lmem, lold);
            ::DeleteDC(lmem);
            ::SelectObject(mem, old);
            if (!SaveFile(path, info, layerBits)) result = CAP_NOSAVE;
        } else {
            ::SelectObject(mem, old);  // variants 1-5 make no image
        }
        ::DeleteDC(mem);
    }
    // Both bitmaps have been selected out of their DCs by now; GDI won't delete one that is still
    // selected.
    if (dib) ::DeleteObject(dib);
    if (layer) ::DeleteObject(layer);
    ::ReleaseDC(nullptr, screen);
    return result;
}

const std::string& ShutterWave() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::string wave = [] {
        // 16 kHz mono 16-bit: two short decaying clicks of a mechanical shutter.
        constexpr int rate = 16000, samples = rate * 12 / 100;
        // 16000 * 12 / 100 = 1920 samples, or 120 ms, split into two clicks of 960.
        std::vector<std::int16_t> pcm(samples);
        std::uint32_t seed = 12345;
        for (int i = 0; i < samples; ++i) {
            // The time restarts at sample 960, so the second click decays from its own full level.
            const int t = i < samples / 2 ? i : i - samples / 2;
            // The fixed seed and wrapping unsigned arithmetic give the same noise on every run.
            seed = seed * 1103515245u + 12345u;
            // Fifteen bits, 0 to 32767, are mapped to -1.0 up to just under 1.0.
            const double noise = (static_cast<int>((seed >> 16) & 0x7FFF) - 16384) / 16384.0;
            // The level falls by a factor of e every 128 samples (8 ms), so each click has nearly
            // died out by its end. The peaks of 20000 and 14000 fit in 16 bits.
            const double env = std::exp(-t / (rate * 0.008));
            pcm[i] = static_cast<std::int16_t>(noise * env * (i < samples / 2 ? 20000 : 14000));
        }
        std::string w;
        // Bytes are appended in memory order, which gives the little-endian fields RIFF needs on a
        // little-endian host.
        auto u32 = [&w](std::uint32_t v) { w.append(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&w](std::uint16_t v) { w.append(reinterpret_cast<const char*>(&v), 2); };
        const std::uint32_t data = samples * 2;
        w += "RIFF";
        // The RIFF size leaves out its own 8-byte header: 36 + 3840 = 3876, for an image of 3884
        // bytes.
        u32(36 + data);
        w += "WAVEfmt ";
        u32(16);
        // Format 1 is PCM, followed by one channel, the sample rate, 32000 bytes per second, 2
        // bytes per frame and 16 bits per sample.
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        w += "data";
        u32(data);
        w.append(reinterpret_cast<const char*>(pcm.data()), data);
        return w;
    }();
    return wave;
}
