// What the vehicle log's window tests share: the device root with the program's skin and texts,
// the global objects loaded, a "user" thread that acts while a modal pop-up runs, and the screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/core/process.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"
#include "vehiclelog/app/OdolineApp.h"
#include "vehiclelog/app/OdolineDefs.h"
#include "vehiclelog/app/Resources.h"

namespace odotest {

namespace fs = std::filesystem;

inline std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }

// The program's images (drawn by the skin generator) and its text table in this test's root.
inline void InstallProgramFiles() {
    std::vector<skin::Entry> list;
    std::string err;
    ASSERT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
    skin::SetFontFile(SKIN_FONT);
    for (const auto& e : list) {
        if (skin::Fold(e.path).rfind("\\residentflash\\odolineplus\\", 0) != 0) continue;
        const std::string host = skin::HostPath(wce::DeviceRoot(), e.path);
        fs::create_directories(fs::path(host).parent_path());
        ASSERT_TRUE(skin::WritePng(skin::Draw(e), host));
    }
    fs::create_directories(Host("ResidentFlash/OdolinePlus/RES"));
    fs::copy_file(VLOG_TXT_INI, Host("ResidentFlash/OdolinePlus/RES/TXT.INI"), fs::copy_options::overwrite_existing);
    fs::create_directories(Host("OdolinePlusData"));
    fs::create_directories(Host("ResidentFlash/VxRestore"));
}

// The global objects as a normal start fills them.
inline void LoadGlobals() {
    g_hInstance = GetModuleHandleW(nullptr);
    CreateSharedGdiObjects();
    CoInitializeEx(nullptr, 0);
    vlog::LoadSdFolder();
    g_TextTable.Load();
    g_ImageTable.Load();
    g_MileData.Load();
    g_SettingData.Load();
    g_IData.Load();
    g_CDataList.Load();
    g_FDataList.Load();
    g_RDataList.Load();
    g_MDataList.Load();
    GetLocalTime(&g_stLocalTime);
}

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
    // The wait ends when pred() holds; its limit (a minute at least) no load may reach.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 60000));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs `modal` (a pop-up's launcher) on this thread while `user` acts from another thread once a
// window of class `cls` exists; returns the launcher's result.
// A pop-up the user's acts did not end is reported and closed (its launcher then returns what a
// close gives), so that a wrong key sequence fails the test instead of leaving it waiting forever.
inline int WithUser(const char16_t* cls, const std::function<int()>& modal, const std::function<void(HWND)>& user) {
    std::atomic<bool> ended{false};
    std::thread t([&] {
        HWND w = nullptr;
        if (!WaitFor([&] { return (w = FindWindowW(cls, nullptr)) != nullptr; })) return;
        user(w);
        if (!WaitFor([&] { return ended.load() || !IsWindow(w); }, 120000)) {
            ADD_FAILURE() << "the pop-up was still open two minutes after the user's last act";
            PostMessageW(w, WM_CLOSE, 0, 0);
        }
    });
    int r = modal();
    ended = true;
    t.join();
    return r;
}

// The composed screen's colour at (x, y) as 0xRRGGBB (from RGB565).
inline unsigned Pixel(int x, int y) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800u * 480u) return 0xFFFFFFFF;
    const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
    const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

inline bool Near(unsigned a, unsigned b, int tolerance = 12) {
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Waits until the pixel is near the colour (the screen is composed after the paint).
inline bool PixelBecomes(int x, int y, unsigned colour, int timeoutMs = 5000) {
    return wmtest::PumpUntil([&] { return Near(Pixel(x, y), colour); }, timeoutMs);
}

// RGB565 of a colour as the screen holds it.
inline std::uint16_t To565(COLORREF c) {
    return static_cast<std::uint16_t>(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
}

// The skin font size a single line of words wider than `width` pixels at `size` is drawn at: the
// largest smaller one at which it fits, measured here with a font of the test's own, down to the
// smallest size the program draws (where a longer line is cut).
inline int SizeThatFits(HDC dc, const std::u16string& text, int width, int size) {
    for (; size > kMinFittingSize; --size) {
        HFONT font = CreateSkinFont(kSkinFace, size, FW_NORMAL);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent{};
        const BOOL measured = GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        SelectObject(dc, old);
        DeleteObject(font);
        if (!measured || extent.cx <= width) break;
    }
    return size;
}

// Whether the screen shows `text` in rc as the program draws its words (DrawTextW with `format`, in
// the skin font of `size` and the colour) over a plain `bg`: the words are drawn again off the
// screen and compared pixel by pixel, so an empty text, another text or a text at another place
// does not match. A single line wider than rc at `size` is looked for at the size at which it fits
// (SizeThatFits): the program shrinks such a line rather than cut it at the rectangle's edges.
inline ::testing::AssertionResult ShowsText(const RECT& rc, const std::u16string& text, int size, COLORREF colour,
                                            COLORREF bg, UINT format) {
    if (text.empty()) return ::testing::AssertionFailure() << "no words to look for";
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    HDC mem = CreateCompatibleDC(nullptr);
    if ((format & DT_SINGLELINE) && !(format & (DT_END_ELLIPSIS | DT_WORDBREAK))) size = SizeThatFits(mem, text, w, size);
    HBITMAP bmp = CreateBitmap(w, h, 1, 16, nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT all{0, 0, w, h};
    HBRUSH brush = CreateSolidBrush(bg);
    FillRect(mem, &all, brush);
    DeleteObject(brush);
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, colour);
    // A font of its own (the program's selector belongs to its window thread; this may run on another).
    HFONT font = CreateSkinFont(kSkinFace, size, FW_NORMAL);
    HGDIOBJ oldFont = SelectObject(mem, font);
    DrawTextW(mem, text.c_str(), static_cast<int>(text.size()), &all, format);
    SelectObject(mem, oldFont);
    DeleteObject(font);
    std::vector<std::uint16_t> screen;
    const bool read = wce::wm::ReadScreen(false, &screen) && screen.size() >= 800u * 480u;
    int ink = 0, differ = 0;
    for (int y = 0; read && y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint16_t want = To565(GetPixel(mem, x, y));
            if (want != To565(bg)) ++ink;
            const int sx = rc.left + x, sy = rc.top + y;
            if (sx < 0 || sx >= 800 || sy < 0 || sy >= 480) continue;
            if (screen[static_cast<std::size_t>(sy) * 800 + static_cast<std::size_t>(sx)] != want) ++differ;
        }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    if (!read) return ::testing::AssertionFailure() << "the screen could not be read";
    if (ink == 0) return ::testing::AssertionFailure() << "the words draw nothing in the rectangle";
    if (differ > 0)
        return ::testing::AssertionFailure() << differ << " of " << w * h << " pixels differ (" << ink
                                             << " inked at size " << size << ")";
    return ::testing::AssertionSuccess();
}

// Waits until the screen shows the words (the pop-up is painted and composed after it appears).
inline ::testing::AssertionResult ShowsTextSoon(const RECT& rc, const std::u16string& text, int size, COLORREF colour,
                                                COLORREF bg, UINT format) {
    ::testing::AssertionResult last = ::testing::AssertionFailure();
    WaitFor([&] { return static_cast<bool>(last = ShowsText(rc, text, size, colour, bg, format)); });
    return last;
}

// A screenshot kept for looking at, in $ODOLINE_SHOTS when set.
inline void Shot(const std::string& name) {
    const char* dir = std::getenv("ODOLINE_SHOTS");
    if (!dir) return;
    std::string err;
    wce::wm::Screenshot(std::string(dir) + "/odoline-" + name + ".png", &err);
}

}  // namespace odotest
