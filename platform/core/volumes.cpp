// The table of mounted removable volumes (<root>/.system/volumes), shared by every process of the
// root: mounting, unmounting, and the fences a card folder must keep, checked on every read.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/atomic_file.h"
#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

constexpr std::u16string_view kVolumeNames[] = {u"SDMMC", u"SD2MMC", u"USB Disk"};
// The flash store's two volumes: at the root while no staging slot is open, else in the slot.
constexpr std::u16string_view kFlashVolumeNames[] = {u"ResidentFlash", u"DataFlash"};
// Where shm_open keeps the named objects, the kernel region among them.
constexpr const char* kHostShmFolder = "/dev/shm";

char16_t Fold16(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool Eq16NoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold16(a[i]) != Fold16(b[i])) return false;
    return true;
}

// An absolute host path written the one way realpath writes it: no empty, "." or ".." segments and
// no separator at the end.
bool IsPlainAbsolute(const std::string& p) {
    if (p.empty() || p[0] != '/') return false;
    if (p == "/") return true;
    if (p.back() == '/') return false;
    std::size_t i = 1;
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string_view seg(p.data() + i, j - i);
        if (seg.empty() || seg == "." || seg == "..") return false;
        i = j + 1;
    }
    return true;
}

// ---- the table ----
struct VolumeCache {
    std::mutex m;
    bool loaded = false;
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    std::uint64_t generation = 0;  // the table's generation when the copy was last found current
    std::vector<VolumeInfo> vols;
};

VolumeCache& Cache() {
    static VolumeCache* c = new VolumeCache;
    return *c;
}

// Why one line of the table may not stand, or empty when it may; `taken` holds the volumes of the
// lines before it.
std::string EntryRefusal(const std::string& line, const std::vector<VolumeInfo>& taken, VolumeInfo* out) {
    auto tab = line.find('\t');
    if (tab == std::string::npos) return "no tab between volume and folder";
    const std::u16string name = FromUtf8(line.substr(0, tab));
    if (IsFlashVolumeName(name, &out->name))
        out->flash = true;
    else if (!IsRemovableVolumeName(name, &out->name))
        return "unknown volume name";
    for (auto& v : taken)
        if (v.name == out->name) return "the volume is listed twice";
    out->hostFolder = line.substr(tab + 1);
    // Optional further fields: "ro" for a volume mounted read-only, "free=N" for the free space it
    // reports.
    if (auto flags = out->hostFolder.find('\t'); flags != std::string::npos) {
        std::istringstream fields(out->hostFolder.substr(flags + 1));
        out->hostFolder.resize(flags);
        for (std::string f; std::getline(fields, f, '\t');) {
            if (f == "ro" && !out->readOnly) {
                out->readOnly = true;
            } else if (f.rfind("free=", 0) == 0 && out->freeBytes == kNoFreeFigure && f.size() > 5 && f.size() <= 5 + 19 &&
                       f.find_first_not_of("0123456789", 5) == std::string::npos) {
                out->freeBytes = std::stoull(f.substr(5));
            } else {
                return "unknown volume flags";
            }
        }
    }
    const std::string& host = out->hostFolder;
    if (host.find('\t') != std::string::npos || !IsPlainAbsolute(host)) return "the folder is not a plain absolute path";
    std::string why = out->flash ? FlashSlotFolderRefusal(host) : CardFolderRefusal(host);
    if (!why.empty()) return why;
    // A folder that vanished stays listed (its paths are then not found); one that is there must be
    // a folder reached without links.
    struct stat st;
    if (lstat(host.c_str(), &st) == 0) {
        if (HostRealPath(host) != host) return "the folder is reached through a link";
        if (!S_ISDIR(st.st_mode)) return "not a folder";
    }
    return {};
}

// Parses the table; each refused line is described in *refused for the debug output.
std::vector<VolumeInfo> ParseTable(const std::string& text, std::vector<std::string>* refused) {
    std::vector<VolumeInfo> out;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty()) continue;
        VolumeInfo v;
        std::string why = EntryRefusal(line, out, &v);
        if (why.empty()) out.push_back(std::move(v));
        else if (refused) refused->push_back("line " + std::to_string(number) + " (" + line + "): " + why);
    }
    return out;
}

std::vector<VolumeInfo> ReadTableFresh(std::vector<std::string>* refused) {
    std::ifstream f(VolumesTablePath(), std::ios::binary);
    if (!f) return {};
    std::stringstream ss;
    ss << f.rdbuf();
    return ParseTable(ss.str(), refused);
}

void ReportRefused(const std::vector<std::string>& refused) {
    for (auto& r : refused) NKDbgPrintfW(u"[VOLUMES] table entry ignored: %s\r\n", FromUtf8(r).c_str());
}

std::string FormatTable(const std::vector<VolumeInfo>& vols) {
    std::string s;
    for (auto& v : vols) {
        s += ToUtf8(v.name) + "\t" + v.hostFolder + (v.readOnly ? "\tro" : "");
        if (v.freeBytes != kNoFreeFigure) s += "\tfree=" + std::to_string(v.freeBytes);
        s += "\n";
    }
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

}  // namespace

bool IsRemovableVolumeName(std::u16string_view name, std::u16string* canonical) {
    for (auto v : kVolumeNames) {
        if (Eq16NoCase(v, name)) {
            if (canonical) *canonical = std::u16string(v);
            return true;
        }
    }
    return false;
}

bool IsFlashVolumeName(std::u16string_view name, std::u16string* canonical) {
    for (auto v : kFlashVolumeNames) {
        if (Eq16NoCase(v, name)) {
            if (canonical) *canonical = std::u16string(v);
            return true;
        }
    }
    return false;
}

std::string VolumesTablePath() { return SystemDir() + "/volumes"; }

std::string FlashSlotFolderRefusal(const std::string& real) {
    const std::string slots = SystemDir() + "/flash";
    if (real == slots || !HostPathInside(real, slots)) return "a flash volume lies in a staging slot under " + slots + "/";
    return {};
}

std::string CardFolderRefusal(const std::string& real) {
    const std::string& root = DeviceRoot();
    if (real == root) return "it is the device root";
    if (HostPathInside(root, real)) return "it holds the device root";
    if (HostPathInside(real, root)) {
        std::string cards = SystemDir() + "/cards";
        if (real == cards || !HostPathInside(real, cards))
            return "it lies inside the device root; only folders under " + cards + "/ may be cards";
    }
    std::string shm = HostRealPath(kHostShmFolder);
    if (!shm.empty() && HostPathInside(shm, real)) return "it holds the host's shared memory (" + shm + ")";
    return {};
}

namespace {

// Brings the cache up to date with the table: one stat when the table has not changed. c.m held.
void RefreshLocked(VolumeCache& c, std::vector<std::string>* refused) {
    // Read before the stat: a change made after it is seen by the next look.
    const std::uint64_t generation = kernel::VolumesGeneration();
    struct stat st;
    bool present = stat(VolumesTablePath().c_str(), &st) == 0;
    if (c.loaded && present == c.present &&
        (!present || (st.st_dev == c.dev && st.st_ino == c.ino && st.st_size == c.size &&
                      st.st_mtim.tv_sec == c.mtime.tv_sec && st.st_mtim.tv_nsec == c.mtime.tv_nsec))) {
        c.generation = generation;
        return;
    }
    // A table changed without its generation moving (edited on disk rather than by mounting) is
    // announced to the other processes as mounting announces it.
    const bool unannounced = c.loaded && generation == c.generation;
    c.generation = generation;
    if (unannounced) {
        kernel::BumpVolumesGeneration();
        c.generation = kernel::VolumesGeneration();
    }
    c.vols = present ? ReadTableFresh(refused) : std::vector<VolumeInfo>{};
    c.loaded = true;
    c.present = present;
    if (present) {
        c.dev = st.st_dev;
        c.ino = st.st_ino;
        c.size = st.st_size;
        c.mtime = st.st_mtim;
    }
}

// A volume folder this process found reached without links, with a descriptor of it. Entries are
// never closed: another thread may still be opening beneath an older one.
struct VerifiedFolder {
    std::string host;
    int fd;
    dev_t dev;
    ino_t ino;
};
std::mutex g_verifiedLock;
std::vector<VerifiedFolder>& Verified() {
    static auto* v = new std::vector<VerifiedFolder>;
    return *v;
}

}  // namespace

std::vector<VolumeInfo> MountedVolumes(bool withFlash) {
    auto& c = Cache();
    std::vector<std::string> refused;
    std::vector<VolumeInfo> vols;
    {
        std::lock_guard<std::mutex> g(c.m);
        RefreshLocked(c, &refused);
        for (auto& v : c.vols)
            if (withFlash || !v.flash) vols.push_back(v);
    }
    // Printed outside the cache's lock: the debug output may itself map paths.
    ReportRefused(refused);
    return vols;
}

bool MountedVolumeFolderByGeneration(std::u16string_view name, std::string* hostFolder) {
    auto& c = Cache();
    std::vector<std::string> refused;
    bool mounted = false;
    {
        std::lock_guard<std::mutex> g(c.m);
        if (!c.loaded || c.generation != kernel::VolumesGeneration()) RefreshLocked(c, &refused);
        for (auto& v : c.vols)
            if (Eq16NoCase(v.name, name)) {
                *hostFolder = v.hostFolder;
                mounted = true;
            }
    }
    ReportRefused(refused);
    return mounted;
}

bool FlashVolumeSlotFolder(std::u16string_view name, std::string* slotFolder) {
    // With the region mapped the generation tells whether the copy is current; without it (a tool or
    // test process) the table is looked at again.
    if (kernel::RegionMappedHere()) return MountedVolumeFolderByGeneration(name, slotFolder);
    auto& c = Cache();
    std::vector<std::string> refused;
    bool bound = false;
    {
        std::lock_guard<std::mutex> g(c.m);
        RefreshLocked(c, &refused);
        for (auto& v : c.vols)
            if (v.flash && Eq16NoCase(v.name, name)) {
                *slotFolder = v.hostFolder;
                bound = true;
            }
    }
    ReportRefused(refused);
    return bound;
}

int MountedVolumeFolder(std::u16string_view name, std::string* hostFolder, bool* readOnly) {
    auto& c = Cache();
    std::vector<std::string> refused;
    bool mounted = false;
    {
        std::lock_guard<std::mutex> g(c.m);
        RefreshLocked(c, &refused);
        for (auto& v : c.vols)
            if (Eq16NoCase(v.name, name)) {
                *hostFolder = v.hostFolder;
                if (readOnly) *readOnly = v.readOnly;
                mounted = true;
            }
    }
    ReportRefused(refused);
    if (!mounted) return kVolumeNotMounted;
    // The folder must still be the one found reached without links: the same folder (device and
    // inode) at its path, itself no link. Checked whole again when it is new to this process or changed.
    struct stat st;
    if (lstat(hostFolder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kVolumeFolderGone;
    std::lock_guard<std::mutex> g(g_verifiedLock);
    for (auto it = Verified().rbegin(); it != Verified().rend(); ++it)
        if (it->host == *hostFolder && it->dev == st.st_dev && it->ino == st.st_ino) return it->fd;
    if (HostRealPath(*hostFolder) != *hostFolder) return kVolumeFolderGone;
    int fd = open(hostFolder->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat fst;
    if (fd < 0) return kVolumeFolderGone;
    if (fstat(fd, &fst) != 0 || fst.st_dev != st.st_dev || fst.st_ino != st.st_ino) {
        close(fd);
        return kVolumeFolderGone;
    }
    Verified().push_back({*hostFolder, fd, st.st_dev, st.st_ino});
    return fd;
}

namespace {
DWORD MountInTable(const std::u16string& canon, bool flash, const std::string& hostFolder, std::string* why,
                   bool readOnly, std::uint64_t freeBytes = kNoFreeFigure) {
    SystemDir();  // a fresh root gets its folders before the folder is judged against them
    std::string real = HostRealPath(hostFolder);
    struct stat st;
    if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    std::string refusal = flash ? FlashSlotFolderRefusal(real) : CardFolderRefusal(real);
    if (!refusal.empty()) {
        if (why) *why = refusal;
        return ERROR_ACCESS_DENIED;
    }
    if (real.find('\n') != std::string::npos || real.find('\t') != std::string::npos) return ERROR_INVALID_NAME;
    std::vector<std::string> refused;
    DWORD err;
    {
        TableLock lock;
        auto vols = ReadTableFresh(&refused);
        bool replaced = false;
        for (auto& v : vols) {
            if (v.name == canon) {
                v.hostFolder = real;
                v.readOnly = readOnly;
                v.freeBytes = freeBytes;
                replaced = true;
            }
        }
        if (!replaced) vols.push_back({canon, real, readOnly, flash, freeBytes});
        std::string text = FormatTable(vols);
        err = ReplaceFileAtomically(VolumesTablePath(), text.data(), text.size());
        if (err == ERROR_SUCCESS) kernel::BumpVolumesGeneration();
    }
    ReportRefused(refused);
    return err;
}
}  // namespace

DWORD MountVolume(std::u16string_view name, const std::string& hostFolder, std::string* why, bool readOnly,
                  std::uint64_t freeBytes) {
    std::u16string canon;
    if (!IsRemovableVolumeName(name, &canon)) return ERROR_INVALID_PARAMETER;
    if (freeBytes != kNoFreeFigure && freeBytes > 9999999999999999999ull) return ERROR_INVALID_PARAMETER;
    return MountInTable(canon, false, hostFolder, why, readOnly, freeBytes);
}

std::uint64_t VolumeFreeFigure(const std::string& hostFolder) {
    for (const auto& v : MountedVolumes())
        if (v.hostFolder == hostFolder) return v.freeBytes;
    return kNoFreeFigure;
}

DWORD MountFlashVolume(std::u16string_view name, const std::string& slotFolder) {
    std::u16string canon;
    if (!IsFlashVolumeName(name, &canon)) return ERROR_INVALID_PARAMETER;
    return MountInTable(canon, true, slotFolder, nullptr, false);
}

DWORD UnmountVolume(std::u16string_view name) {
    std::u16string canon;
    if (!IsRemovableVolumeName(name, &canon) && !IsFlashVolumeName(name, &canon)) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> refused;
    DWORD err = ERROR_FILE_NOT_FOUND;
    {
        TableLock lock;
        auto vols = ReadTableFresh(&refused);
        std::vector<VolumeInfo> keep;
        for (auto& v : vols)
            if (v.name != canon) keep.push_back(v);
        if (keep.size() != vols.size()) {
            std::string text = FormatTable(keep);
            err = ReplaceFileAtomically(VolumesTablePath(), text.data(), text.size());
            if (err == ERROR_SUCCESS) kernel::BumpVolumesGeneration();
        }
    }
    ReportRefused(refused);
    return err;
}

}  // namespace wce
