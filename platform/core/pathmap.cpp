// Device path → host path under the device root: case-insensitive lookup, the root's fences, and
// the table of mounted removable volumes shared by every process of the root.
#include "platform/core/pathmap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/atomic_file.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

constexpr std::u16string_view kVolumeNames[] = {u"SDMMC", u"SD2MMC", u"USB Disk"};
constexpr std::size_t kMaxComponentBytes = 255;

char16_t Fold16(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool Eq16NoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold16(a[i]) != Fold16(b[i])) return false;
    return true;
}

bool BadNameChar(char16_t c) {
    return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*';
}

// Splits a device path into its components; "." components vanish, ".." is refused.
DWORD SplitPath(std::u16string_view path, std::vector<std::string>* comps) {
    if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = i;
        while (j < path.size() && path[j] != u'\\' && path[j] != u'/') ++j;
        std::u16string_view c = path.substr(i, j - i);
        if (!c.empty() && c != u".") {
            if (c == u"..") return ERROR_ACCESS_DENIED;
            for (char16_t ch : c)
                if (BadNameChar(ch)) return ERROR_INVALID_NAME;
            std::string u8 = ToUtf8(c);
            if (u8.size() > kMaxComponentBytes) return ERROR_FILENAME_EXCED_RANGE;
            comps->push_back(std::move(u8));
        }
        i = j + 1;
    }
    return ERROR_SUCCESS;
}

// ---- the volumes table ----
struct VolumeCache {
    std::mutex m;
    bool loaded = false;
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    std::vector<VolumeInfo> vols;
};

VolumeCache& Cache() {
    static VolumeCache* c = new VolumeCache;
    return *c;
}

std::vector<VolumeInfo> ParseTable(const std::string& text) {
    std::vector<VolumeInfo> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::u16string canon;
        if (!IsRemovableVolumeName(FromUtf8(line.substr(0, tab)), &canon)) continue;
        std::string host = line.substr(tab + 1);
        if (host.empty() || host[0] != '/') continue;
        bool dup = false;
        for (auto& v : out) dup = dup || v.name == canon;
        if (!dup) out.push_back({canon, host});
    }
    return out;
}

std::vector<VolumeInfo> ReadTableFresh() {
    std::ifstream f(VolumesTablePath(), std::ios::binary);
    if (!f) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return ParseTable(ss.str());
}

std::string FormatTable(const std::vector<VolumeInfo>& vols) {
    std::string s;
    for (auto& v : vols) s += ToUtf8(v.name) + "\t" + v.hostFolder + "\n";
    return s;
}

// Serialises read-modify-write of the table across processes.
class TableLock {
public:
    TableLock() {
        fd_ = open((SystemDir() + "/volumes.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~TableLock() {
        if (fd_ >= 0) close(fd_);
    }

private:
    int fd_ = -1;
};

// Finds an entry of folder `dir` whose name equals `name` without regard to ASCII case.
bool FindEntryNoCase(const std::string& dir, const std::string& name, std::string* found) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = readdir(d)) {
        std::string_view n(e->d_name);
        if (n == "." || n == "..") continue;
        if (NameEqualsNoCase(n, name)) {
            *found = std::string(n);
            ok = true;
            break;
        }
    }
    closedir(d);
    return ok;
}

std::string RealPath(const std::string& p) {
    char buf[PATH_MAX];
    if (!realpath(p.c_str(), buf)) return {};
    return buf;
}

}  // namespace

bool NameEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

bool HostPathInside(const std::string& p, const std::string& base) {
    if (base == "/") return !p.empty() && p[0] == '/';
    return p == base || (p.size() > base.size() && p.compare(0, base.size(), base) == 0 && p[base.size()] == '/');
}

bool IsRemovableVolumeName(std::u16string_view name, std::u16string* canonical) {
    for (auto v : kVolumeNames) {
        if (Eq16NoCase(v, name)) {
            if (canonical) *canonical = std::u16string(v);
            return true;
        }
    }
    return false;
}

std::string VolumesTablePath() { return SystemDir() + "/volumes"; }

std::vector<VolumeInfo> MountedVolumes() {
    auto& c = Cache();
    struct stat st;
    bool present = stat(VolumesTablePath().c_str(), &st) == 0;
    std::lock_guard<std::mutex> g(c.m);
    if (c.loaded && present == c.present &&
        (!present || (st.st_dev == c.dev && st.st_ino == c.ino && st.st_size == c.size &&
                      st.st_mtim.tv_sec == c.mtime.tv_sec && st.st_mtim.tv_nsec == c.mtime.tv_nsec)))
        return c.vols;
    c.vols = present ? ReadTableFresh() : std::vector<VolumeInfo>{};
    c.loaded = true;
    c.present = present;
    if (present) {
        c.dev = st.st_dev;
        c.ino = st.st_ino;
        c.size = st.st_size;
        c.mtime = st.st_mtim;
    }
    return c.vols;
}

DWORD MountVolume(std::u16string_view name, const std::string& hostFolder) {
    std::u16string canon;
    if (!IsRemovableVolumeName(name, &canon)) return ERROR_INVALID_PARAMETER;
    std::string real = RealPath(hostFolder);
    struct stat st;
    if (real.empty() || stat(real.c_str(), &st) != 0) return ERROR_PATH_NOT_FOUND;
    if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    // A volume may not expose the root itself (nor any folder holding it).
    if (HostPathInside(DeviceRoot(), real)) return ERROR_ACCESS_DENIED;
    if (real.find('\n') != std::string::npos || real.find('\t') != std::string::npos) return ERROR_INVALID_NAME;
    TableLock lock;
    auto vols = ReadTableFresh();
    bool replaced = false;
    for (auto& v : vols) {
        if (v.name == canon) {
            v.hostFolder = real;
            replaced = true;
        }
    }
    if (!replaced) vols.push_back({canon, real});
    std::string text = FormatTable(vols);
    return ReplaceFileAtomically(VolumesTablePath(), text.data(), text.size());
}

DWORD UnmountVolume(std::u16string_view name) {
    std::u16string canon;
    if (!IsRemovableVolumeName(name, &canon)) return ERROR_INVALID_PARAMETER;
    TableLock lock;
    auto vols = ReadTableFresh();
    std::vector<VolumeInfo> keep;
    for (auto& v : vols)
        if (v.name != canon) keep.push_back(v);
    if (keep.size() == vols.size()) return ERROR_FILE_NOT_FOUND;
    std::string text = FormatTable(keep);
    return ReplaceFileAtomically(VolumesTablePath(), text.data(), text.size());
}

DWORD MapPathEx(std::u16string_view devicePath, PathMust must, MappedPath* out) {
    std::vector<std::string> comps;
    DWORD err = SplitPath(devicePath, &comps);
    if (err != ERROR_SUCCESS) return err;
    MappedPath m;
    const std::string& root = DeviceRoot();
    m.boundary = root;
    std::string cur = root;
    std::size_t i = 0;
    if (comps.empty()) {
        m.host = root;
        m.isRoot = true;
        m.exists = true;
        *out = std::move(m);
        return ERROR_SUCCESS;
    }
    if (NameEqualsNoCase(comps[0], ".system")) return ERROR_ACCESS_DENIED;
    std::u16string first = FromUtf8(comps[0]);
    if (IsRemovableVolumeName(first)) {
        const VolumeInfo* vol = nullptr;
        auto vols = MountedVolumes();
        for (auto& v : vols)
            if (Eq16NoCase(v.name, first)) vol = &v;
        if (!vol) {
            if (comps.size() > 1) return ERROR_PATH_NOT_FOUND;
            return must == PathMust::Exist ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        }
        struct stat st;
        if (stat(vol->hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        cur = vol->hostFolder;
        m.boundary = cur;
        i = 1;
        if (comps.size() == 1) m.isVolumeRoot = true;
    }
    for (; i < comps.size(); ++i) {
        bool last = i + 1 == comps.size();
        std::string cand = cur + "/" + comps[i];
        struct stat st;
        bool found = lstat(cand.c_str(), &st) == 0;
        if (!found) {
            if (errno == ENOTDIR) return ERROR_PATH_NOT_FOUND;
            std::string entry;
            if (FindEntryNoCase(cur, comps[i], &entry)) {
                cand = cur + "/" + entry;
                found = lstat(cand.c_str(), &st) == 0;
            }
        }
        if (!found) {
            if (!last) return ERROR_PATH_NOT_FOUND;
            if (must == PathMust::Exist) return ERROR_FILE_NOT_FOUND;
            m.host = cand;
            m.exists = false;
            *out = std::move(m);
            return ERROR_SUCCESS;
        }
        if (S_ISLNK(st.st_mode)) {
            // A link is followed only while its target stays inside the fence (and, on the root,
            // out of the layer's own folder); a dangling link is refused outright.
            std::string real = RealPath(cand);
            if (real.empty() || !HostPathInside(real, m.boundary)) return ERROR_ACCESS_DENIED;
            if (m.boundary == root && HostPathInside(real, SystemDir())) return ERROR_ACCESS_DENIED;
            if (stat(real.c_str(), &st) != 0) return ERROR_ACCESS_DENIED;
            cand = real;
        }
        if (!last && !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        cur = cand;
    }
    m.host = cur;
    m.exists = true;
    *out = std::move(m);
    return ERROR_SUCCESS;
}

DWORD MapPath(std::u16string_view devicePath, PathMust must, std::string* hostPath) {
    MappedPath m;
    DWORD err = MapPathEx(devicePath, must, &m);
    if (err == ERROR_SUCCESS && hostPath) *hostPath = std::move(m.host);
    return err;
}

std::u16string DevicePathOf(const std::string& hostPath) {
    auto tail = [](const std::string& p, const std::string& base) {
        std::u16string s = FromUtf8(p.substr(base.size()));
        for (auto& c : s)
            if (c == u'/') c = u'\\';
        return s;
    };
    const VolumeInfo* best = nullptr;
    auto vols = MountedVolumes();
    for (auto& v : vols)
        if (HostPathInside(hostPath, v.hostFolder) && (!best || v.hostFolder.size() > best->hostFolder.size()))
            best = &v;
    if (best) return u"\\" + best->name + tail(hostPath, best->hostFolder);
    const std::string& root = DeviceRoot();
    if (!HostPathInside(hostPath, root) || HostPathInside(hostPath, SystemDir())) return {};
    if (hostPath == root) return u"\\";
    return tail(hostPath, root);
}

}  // namespace wce
