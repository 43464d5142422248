// Memory status from the host, the OEM text and the memory division stored under the device root.
#include "platform/core/sysinfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/utf.h"

namespace {

// The defaults add up to 32768 pages, 128 MB at 4096 bytes a page. SetSystemMemoryDivision only
// moves pages between the two shares, so this sum also becomes the fixed total until a file with
// another sum is stored.
constexpr DWORD kDefaultStorePages = 8192;
constexpr DWORD kDefaultRamPages = 24576;
constexpr DWORD kPageSize = 4096;
constexpr std::uint64_t kVirtualSpace = 0x80000000ull;  // 2 GB per process on the device

// Saturates instead of truncating: a host with exactly 4 GB would otherwise report 0 bytes.
DWORD Clamp32(std::uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(v); }

// Value in kB of a "Name:   123 kB" line; -1 when absent.
long long ProcField(const std::string& text, const char* name) {
    // The newline in front ties the match to the start of a line, and the one added to the text
    // lets the first line match too.
    std::string key = std::string("\n") + name + ":";
    auto pos = ("\n" + text).find(key);
    if (pos == std::string::npos) return -1;
    long long v = -1;
    // The position counts the added newline, hence the -1. For "MemTotal: 5 kB" it is 0 + 10 - 1 =
    // 9, the character after the colon. Without a number there, v stays -1.
    std::sscanf(text.c_str() + pos + key.size() - 1, "%lld", &v);
    return v;
}

// A file that cannot be opened gives an empty string, which ProcField then reports as -1 for each
// field.
std::string ReadSmallFile(const char* path) {
    std::ifstream in(path);
    std::string text, line;
    while (std::getline(in, line) && text.size() < 65536) text += line + "\n";
    return text;
}

std::string MemDivPath() { return wce::SystemDir() + "/memdiv"; }

// Held over the whole load, check and store of a change, so two threads of this process cannot
// both start from the same old division.
std::mutex g_memDivLock;

// The stored division; defaults when the file is missing or does not hold two sane numbers.
void LoadDivision(DWORD* store, DWORD* ram) {
    *store = kDefaultStorePages;
    *ram = kDefaultRamPages;
    std::ifstream in(MemDivPath());
    unsigned long long s = 0, r = 0;
    if (!(in >> s >> r)) return;
    // A RAM share of 0 is accepted, because SetSystemMemoryDivision may give the whole total to
    // the store.
    if (s == 0 || s + r > 0xFFFFFFFFull) return;
    *store = static_cast<DWORD>(s);
    *ram = static_cast<DWORD>(r);
}

// Writes a temporary and renames it over the old file, so a reader finds either the old division
// or the new one, not half a line. The process id keeps two processes from writing the same
// temporary.
bool StoreDivision(DWORD store, DWORD ram) {
    std::string path = MemDivPath();
    std::string tmp = path + ".tmp." + std::to_string(getpid());
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%u %u\n", store, ram);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A short write counts as failure, and the data is synced before the rename makes it visible.
    bool ok = write(fd, buf, static_cast<std::size_t>(n)) == n && fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even after a failed
    // write.
    ok = (close(fd) == 0) && ok;
    if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

// Only a file that cannot be opened gives the built-in name; an empty first line gives an empty
// text.
std::u16string OemText() {
    std::ifstream in(wce::SystemDir() + "/oeminfo.txt", std::ios::binary);
    if (!in) return u"HU800-NAVI";
    std::string line;
    char c;
    while (line.size() < 4096 && in.get(c) && c != '\n') line += c;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    return wce::FromUtf8(line);
}

}  // namespace

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
    if (!status) return;
    std::string mem = ReadSmallFile("/proc/meminfo");
    long long total = ProcField(mem, "MemTotal");
    long long avail = ProcField(mem, "MemAvailable");
    // Kernels without MemAvailable still report MemFree, a lower figure because it leaves out
    // reclaimable cache.
    if (avail < 0) avail = ProcField(mem, "MemFree");
    long long swapTotal = ProcField(mem, "SwapTotal");
    long long swapFree = ProcField(mem, "SwapFree");
    std::string self = ReadSmallFile("/proc/self/status");
    long long vmSize = ProcField(self, "VmSize");
    // Turns an absent field (-1) into 0 bytes, so it cannot wrap to a huge unsigned value.
    auto bytes = [](long long kb) { return kb > 0 ? static_cast<std::uint64_t>(kb) * 1024u : 0u; };

    MEMORYSTATUS ms{};
    ms.dwLength = sizeof(MEMORYSTATUS);
    ms.dwTotalPhys = Clamp32(bytes(total));
    ms.dwAvailPhys = Clamp32(bytes(avail));
    // Works on the unclamped kB figures, so the percentage stays right on hosts above 4 GB:
    // 8000000 total with 6000000 available gives 25. When the figures are unusable the load stays
    // 0.
    if (total > 0 && avail >= 0 && avail <= total)
        ms.dwMemoryLoad = static_cast<DWORD>((total - avail) * 100 / total);
    ms.dwTotalPageFile = Clamp32(bytes(swapTotal));
    ms.dwAvailPageFile = Clamp32(bytes(swapFree));
    ms.dwTotalVirtual = Clamp32(kVirtualSpace);
    std::uint64_t used = bytes(vmSize);
    // A host process can map more than 2 GB; the check gives 0 then instead of wrapping.
    ms.dwAvailVirtual = Clamp32(used < kVirtualSpace ? kVirtualSpace - used : 0);
    *status = ms;
}

BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT /*fWinIni*/) {
    if (uiAction != SPI_GETOEMINFO || !pvParam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // uiParam counts bytes, so an odd last byte is unused: 7 bytes give 3 units, two characters
    // and the NUL.
    std::size_t cap = uiParam / sizeof(WCHAR);
    if (cap < 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::u16string text = OemText();
    // Keeps one unit for the NUL. A text of 10 characters fits whole with cap 11 and loses its
    // last one with cap 10; the cut still returns TRUE.
    std::size_t n = text.size() < cap ? text.size() : cap - 1;
    auto* out = static_cast<WCHAR*>(pvParam);
    std::memcpy(out, text.data(), n * sizeof(WCHAR));
    out[n] = 0;
    return TRUE;
}

BOOL GetSystemMemoryDivision(LPDWORD storePages, LPDWORD ramPages, LPDWORD pageSize) {
    if (!storePages || !ramPages || !pageSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_memDivLock);
    LoadDivision(storePages, ramPages);
    *pageSize = kPageSize;
    return TRUE;
}

// Keeps the total and gives RAM the rest: from the defaults, 10000 store pages leave 32768 - 10000
// = 22768 for RAM.
DWORD SetSystemMemoryDivision(DWORD storePages) {
    std::lock_guard<std::mutex> lock(g_memDivLock);
    DWORD store, ram;
    LoadDivision(&store, &ram);
    std::uint64_t total = static_cast<std::uint64_t>(store) + ram;
    if (storePages == 0 || storePages > total) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SYSDIV_INVALIDPARAM;
    }
    if (!StoreDivision(storePages, static_cast<DWORD>(total - storePages))) {
        SetLastError(ERROR_WRITE_FAULT);
        return SYSDIV_INVALIDPARAM;
    }
    return SYSDIV_CHANGED;
}
