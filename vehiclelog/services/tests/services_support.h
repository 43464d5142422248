// What the vehicle-log services' window tests share: devicectl on the test's root, programs and
// stand-ins installed at device paths, the GPS record published as the launcher does, record and
// reminder files seeded, and the composed screen's pixels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/gps_record.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/wstr.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "vehiclelog/data/settings.h"
#include "vehiclelog/services/spareinfo.h"

namespace svctest {

namespace fs = std::filesystem;

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000) {
    // The wait ends when pred() holds; its limit (a minute at least) no load may reach.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 60000));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// devicectl on this test's root; its output (stdout) in *out.
inline int Ctl(const std::vector<std::string>& args, std::string* out = nullptr) {
    return wmtest::RunDevicectl(args, out);
}

// The host path of a device path (its folder is made).
inline std::string Host(const std::u16string& devicePath) {
    std::string rel = wce::ToUtf8(devicePath);
    for (char& c : rel)
        if (c == '\\') c = '/';
    while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    // A removable volume lives where it is mounted.
    std::string host;
    std::size_t slash = rel.find('/');
    std::string first = rel.substr(0, slash);
    if (wce::MapPath(wce::FromUtf8("\\" + first), wce::PathMust::Exist, &host) == ERROR_SUCCESS &&
        wce::IsRemovableVolumeName(wce::FromUtf8(first))) {
        host += slash == std::string::npos ? "" : rel.substr(slash);
    } else {
        host = (fs::path(wce::DeviceRoot()) / rel).string();
    }
    fs::create_directories(fs::path(host).parent_path());
    return host;
}

// A program file at a device path, replaced whole.
inline void Install(const std::string& from, const std::u16string& to) {
    const std::string host = Host(to);
    fs::copy_file(from, host + ".new", fs::copy_options::overwrite_existing);
    fs::permissions(host + ".new", fs::perms::owner_all, fs::perm_options::add);
    fs::rename(host + ".new", host);
}

inline bool Sign(const std::u16string& devicePath) {
    std::string out;
    return Ctl({"sign", wce::ToUtf8(devicePath)}, &out) == 0;
}

inline std::string ReadText(const std::string& host) {
    std::ifstream f(host, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& host) {
    std::vector<std::string> out;
    std::stringstream s(ReadText(host));
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

inline void WriteBytes(const std::string& host, const void* data, std::size_t n) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream f(host, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

template <typename T>
void WriteRecords(const std::string& host, const std::vector<T>& records) {
    WriteBytes(host, records.data(), records.size() * sizeof(T));
}

// An answer of a recording stand-in: dwData, then the record's first `size` bytes.
template <typename T>
void WriteAnswer(const std::u16string& standinPath, ULONG_PTR dwData, const T& record, std::size_t size = sizeof(T)) {
    std::u16string base = standinPath.substr(0, standinPath.rfind(u'.'));
    std::vector<unsigned char> b(4 + size, 0);
    const std::uint32_t tag = static_cast<std::uint32_t>(dwData);
    std::memcpy(b.data(), &tag, 4);
    std::memcpy(b.data() + 4, &record, size < sizeof(T) ? size : sizeof(T));
    WriteBytes(Host(base + u".answer"), b.data(), b.size());
}

// The command lines a recording stand-in noted, one per start.
inline std::vector<std::string> Starts(const std::u16string& standinPath) {
    std::u16string base = standinPath.substr(0, standinPath.rfind(u'.'));
    return Lines(Host(base + u".cmdline"));
}

inline void ClearStarts(const std::u16string& standinPath) {
    std::u16string base = standinPath.substr(0, standinPath.rfind(u'.'));
    std::error_code ec;
    fs::remove(Host(base + u".cmdline"), ec);
}

// How many programs of this name run on the device ("FuelLocator.exe").
inline int Running(const char16_t* exeName) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE || !snap) return -1;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    int n = 0;
    for (BOOL ok = Process32FirstW(snap, &e); ok; ok = Process32NextW(snap, &e))
        if (_wcsicmp(e.szExeFile, exeName) == 0) ++n;
    CloseToolhelp32Snapshot(snap);
    return n;
}

// The vehicle log's settings as its settings page writes them.
inline void SetSetting(const char16_t* name, DWORD value) {
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, kOdolineSettingsKey, name, value), ERROR_SUCCESS);
}

// Publishes the GPS record as the launcher does: the named block under its mutex.
class GpsPublisher {
public:
    GpsPublisher() {
        m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kGpsDataToMemSize,
                                       GPSDATA_SHAREDMEM);
        m_mutex = CreateMutexW(nullptr, FALSE, GPSDATA_SHAREDMEM_MUTEX);
        m_view = m_mapping ? MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, kGpsDataToMemSize) : nullptr;
    }
    ~GpsPublisher() {
        if (m_view) UnmapViewOfFile(m_view);
        if (m_mapping) CloseHandle(m_mapping);
        if (m_mutex) CloseHandle(m_mutex);
    }
    bool Publish(const GpsDataToMem& r) { return PublishBytes(&r); }
    bool PublishBytes(const void* bytes) {
        if (!m_view || !m_mutex) return false;
        WaitForSingleObject(m_mutex, INFINITE);
        std::memcpy(m_view, bytes, kGpsDataToMemSize);
        ReleaseMutex(m_mutex);
        return true;
    }

private:
    HANDLE m_mapping = nullptr;
    HANDLE m_mutex = nullptr;
    void* m_view = nullptr;
};

inline GpsDataToMem Fix(double lat, double lon, float speed = 0.0f, std::uint32_t valid = 1) {
    GpsDataToMem g{};
    g.present = 1;
    g.latitude = static_cast<float>(lat);
    g.longitude = static_cast<float>(lon);
    g.speed = speed;
    g.date = 20240501;
    g.valid = valid;
    return g;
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

// A COLORREF (0x00BBGGRR) as the screen's 0xRRGGBB.
inline unsigned Rgb(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Pixels of the screen rectangle near the colour.
inline int CountNear(const RECT& rc, unsigned colour, int tolerance = 24) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800u * 480u) return -1;
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
            const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
            const unsigned rgb = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
            if (Near(rgb, colour, tolerance)) ++n;
        }
    return n;
}

// The refuelling question's focus mark (the skin's focus image) on the left edge of its button 0
// (cancel) or 1 (OK), and not on the other.
inline bool QuestionFocusOn(int index) {
    constexpr int kLeft = 112, kTop = 64;
    constexpr unsigned kMark = 0xFF6918;
    // The mark is the focus picture's ring along the button's edge.
    const bool on0 = Near(Pixel(kLeft + 25 + 1, kTop + 295), kMark, 40);
    const bool on1 = Near(Pixel(kLeft + 288 + 1, kTop + 295), kMark, 40);
    return index == 0 ? on0 && !on1 : on1 && !on0;
}

// A screenshot kept for looking at, in $VLOG_SHOTS when set.
inline void Shot(const std::string& name) {
    const char* dir = std::getenv("VLOG_SHOTS");
    if (!dir) return;
    std::string err;
    wce::wm::Screenshot(std::string(dir) + "/vlogsvc-" + name + ".png", &err);
}

}  // namespace svctest
