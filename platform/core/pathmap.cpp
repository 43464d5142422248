// Device path → host path under the device root: one normal form for every check and open,
// case-insensitive lookup, and the root's fences.
#include "platform/core/pathmap.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/core/devroot.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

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

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A component a file may be called: no reserved character, every surrogate in a pair. (A lone
// surrogate has no host spelling; turned into U+FFFD, different names would share one file.)
bool ValidComponent(std::u16string_view c) {
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (BadNameChar(c[i])) return false;
        if (IsHigh(c[i])) {
            if (i + 1 >= c.size() || !IsLow(c[i + 1])) return false;
            ++i;
        } else if (IsLow(c[i])) {
            return false;
        }
    }
    return true;
}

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

std::string HostRealPath(const std::string& p) {
    char buf[PATH_MAX];
    if (!realpath(p.c_str(), buf)) return {};
    return buf;
}

namespace {

// The components of a device path, each handed to `take` as a view into `path`, with the errors and
// the folder form NormalizeDevicePath gives.
template <class Take>
DWORD WalkDevicePath(std::u16string_view path, bool* folderForm, Take&& take) {
    *folderForm = false;
    if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    std::size_t i = 0;
    for (;;) {
        std::size_t j = i;
        while (j < path.size() && path[j] != u'\\' && path[j] != u'/') ++j;
        std::u16string_view c = path.substr(i, j - i);
        bool last = j >= path.size();
        if (c.empty() || c == u".") {
            // "\\", "\.\" and a trailing "\" or "\." add nothing, but a path that ends in one of
            // them names a folder.
            if (last) *folderForm = true;
        } else {
            if (c == u"..") return ERROR_ACCESS_DENIED;
            // The device's file system drops trailing dots and spaces ("x.exe." is x.exe); a name
            // of nothing else is no name.
            while (!c.empty() && (c.back() == u'.' || c.back() == u' ')) c.remove_suffix(1);
            if (c.empty() || !ValidComponent(c)) return ERROR_INVALID_NAME;
            if (Utf8Size(c) > kMaxComponentBytes) return ERROR_FILENAME_EXCED_RANGE;
            take(c);
        }
        if (last) break;
        i = j + 1;
    }
    return ERROR_SUCCESS;
}

}  // namespace

DWORD NormalizeDevicePath(std::u16string_view path, DevicePathForm* out) {
    out->comps.clear();
    return WalkDevicePath(path, &out->folderForm, [out](std::u16string_view c) { out->comps.emplace_back(c); });
}

DWORD MapPathEx(std::u16string_view devicePath, PathMust must, MappedPath* out) {
    DevicePathForm form;
    DWORD err = NormalizeDevicePath(devicePath, &form);
    if (err != ERROR_SUCCESS) return err;
    std::vector<std::string> comps;
    comps.reserve(form.comps.size());
    for (auto& c : form.comps) comps.push_back(ToUtf8(c));
    MappedPath m;
    m.folderForm = form.folderForm;
    const std::string& root = DeviceRoot();
    const std::string& system = SystemDir();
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
    if (IsRemovableVolumeName(form.comps[0])) {
        std::string folder;
        int vol = MountedVolumeFolder(form.comps[0], &folder, &m.readOnlyVolume);
        if (vol == kVolumeNotMounted) {
            if (comps.size() > 1) return ERROR_PATH_NOT_FOUND;
            return must == PathMust::Exist ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        }
        // The volume's folder must still be a folder reached without links, as when it was mounted.
        if (vol < 0) return ERROR_PATH_NOT_FOUND;
        cur = folder;
        m.boundary = cur;
        i = 1;
        if (comps.size() == 1) m.isVolumeRoot = true;
    } else if (std::string slot; IsFlashVolumeName(form.comps[0]) && FlashVolumeSlotFolder(form.comps[0], &slot)) {
        // A staging slot is open: the flash volume is the slot's folder (checked as a card's is).
        std::string folder;
        if (MountedVolumeFolder(form.comps[0], &folder) < 0) return ERROR_PATH_NOT_FOUND;
        cur = folder;
        m.boundary = cur;
        i = 1;
    }
    // The layer's own folder is out of reach, however it is spelt or reached; a card kept under it
    // (.system/cards/...) is reachable only as its volume.
    auto privateState = [&](const std::string& host) {
        return HostPathInside(host, system) && !(m.boundary != root && HostPathInside(host, m.boundary));
    };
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
        if (privateState(cand)) return ERROR_ACCESS_DENIED;
        if (!found) {
            if (!last) return ERROR_PATH_NOT_FOUND;
            if (must == PathMust::Exist) return ERROR_FILE_NOT_FOUND;
            m.host = cand;
            m.exists = false;
            *out = std::move(m);
            return ERROR_SUCCESS;
        }
        if (S_ISLNK(st.st_mode)) {
            // A link is followed only while its target stays inside the fence and out of the
            // layer's own folder; a dangling link is refused outright.
            std::string real = HostRealPath(cand);
            if (real.empty() || !HostPathInside(real, m.boundary) || privateState(real)) return ERROR_ACCESS_DENIED;
            if (stat(real.c_str(), &st) != 0) return ERROR_ACCESS_DENIED;
            cand = real;
        }
        if (!last && !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        // The device's volumes hold files and folders only: a FIFO, socket or device node (which
        // an open would wait on, or which is no file at all) is refused, however it is reached.
        if (last && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
        // A path in folder form never names a file.
        if (last && m.folderForm && !S_ISDIR(st.st_mode)) return ERROR_INVALID_NAME;
        if (last) {
            m.hostStat = st;
            m.hasStat = true;
        }
        cur = cand;
    }
    m.host = cur;
    m.exists = true;
    *out = std::move(m);
    return ERROR_SUCCESS;
}

namespace {

// The device root's folder, opened once per process for opens beneath it.
int RootFolderFd() {
    static const int fd = open(DeviceRoot().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

bool g_noOpenat2 = false;  // the host's kernel has no openat2 (before 5.6)

}  // namespace

int OpenExactBeneath(std::u16string_view devicePath, int flags, struct stat* st) {
    if (g_noOpenat2 || (flags & O_CREAT)) return -1;
    // The components as views into the path (this open makes no copy of them); a path of more than
    // the array holds takes the walk.
    std::u16string_view comps[32];
    std::size_t n = 0;
    bool folderForm = false, tooMany = false;
    const DWORD form = WalkDevicePath(devicePath, &folderForm, [&](std::u16string_view c) {
        if (n < std::size(comps)) comps[n++] = c;
        else tooMany = true;
    });
    if (form != ERROR_SUCCESS || folderForm || tooMany || n == 0) return -1;
    std::size_t first = 0;
    int dirFd = AT_FDCWD;
    std::string rel;
    if (IsRemovableVolumeName(comps[0])) {
        // Beneath the volume's folder by its absolute path, which the table holds with no link in it
        // and nothing above: a folder swapped for a link since (or an ancestor) fails the open, and
        // the walk then gives its answer.
        if (!MountedVolumeFolderByGeneration(comps[0], &rel)) return -1;
        first = 1;
    } else if (IsFlashVolumeName(comps[0]) && FlashVolumeSlotFolder(comps[0], &rel)) {
        first = 1;  // in a staging slot, beneath its folder as beneath a card's
    } else {
        // The layer's own folder is refused by the walk, with its answer.
        if (Eq16NoCase(comps[0], u".system")) return -1;
        dirFd = RootFolderFd();
        if (dirFd < 0) return -1;
    }
    if (first >= n) return -1;
    rel.reserve(rel.size() + devicePath.size() + 8);
    for (std::size_t i = first; i < n; ++i) {
        if (!rel.empty()) rel += '/';
        AppendUtf8(comps[i], &rel);
    }
    // Every component as spelt, no link anywhere, never above the folder: what the walk would find.
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (dirFd == AT_FDCWD ? 0 : RESOLVE_BENEATH);
    int fd = static_cast<int>(syscall(SYS_openat2, dirFd, rel.c_str(), &how, sizeof how));
    if (fd < 0) {
        if (errno == ENOSYS) g_noOpenat2 = true;
        return -1;
    }
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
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
    auto vols = MountedVolumes(true);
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
