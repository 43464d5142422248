// Program identities from /proc/<pid>/exe: installed files by their path, sealed signed images by
// the path they were signed for (verified against the device's trusted keys), the rest unchecked.
#include "platform/core/identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/signature.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

constexpr char kMemfdPrefix[] = "/memfd:";
constexpr char kDeleted[] = " (deleted)";

// Images already checked, by their memory file (alive while a process runs from it, so its inode
// is not reused meanwhile) and the path they claim.
using ImageKey = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::string>;
std::mutex g_imagesMu;
std::map<ImageKey, bool>& CheckedImages() {
    static auto* m = new std::map<ImageKey, bool>;  // never destroyed: asked during exit too
    return *m;
}
constexpr std::size_t kMaxCheckedImages = 64;

// Whether the image behind the link is sealed and signed by a trusted key for `pathForm`.
bool ImageSignedFor(const std::string& procExeLink, const std::string& pathForm) {
    if (pathForm.empty() || SignedPathForm(FromUtf8(pathForm)) != pathForm) return false;
    int fd = ::open(procExeLink.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    constexpr int kSealed = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;
    struct stat st {};
    const int seals = ::fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & kSealed) != kSealed || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    const ImageKey key{st.st_dev, st.st_ino, st.st_size, pathForm};
    {
        std::lock_guard<std::mutex> g(g_imagesMu);
        auto it = CheckedImages().find(key);
        if (it != CheckedImages().end()) {
            ::close(fd);
            return it->second;
        }
    }
    sig::Digest digest{};
    sig::Signature signature{};
    const bool ok = sig::DigestFile(fd, -1, &digest, sig::kMaxProgramBytes) == ERROR_SUCCESS &&
                    sig::ReadSignature(FromUtf8(pathForm), &signature) == ERROR_SUCCESS &&
                    sig::SignedByTrustedKey(sig::Statement::Program, pathForm, digest, signature);
    ::close(fd);
    std::lock_guard<std::mutex> g(g_imagesMu);
    if (CheckedImages().size() >= kMaxCheckedImages) CheckedImages().clear();
    CheckedImages()[key] = ok;
    return ok;
}

// The path a process started from an image was started as (the process table's word), or else the
// path its image claims.
std::u16string StartedAs(const std::string& procExeLink, const std::string& claimed) {
    int pid = 0;
    if (procExeLink == "/proc/self/exe") pid = static_cast<int>(::getpid());
    else std::sscanf(procExeLink.c_str(), "/proc/%d/exe", &pid);
    kernel::ProcessEntry e;
    if (pid > 0 && kernel::FindProcess(pid, kernel::ProcessStartTime(pid), &e) && !e.exePath.empty())
        return e.exePath;
    return FromUtf8(claimed);
}

}  // namespace

bool IsInstalledProgramPath(std::u16string_view devicePath) {
    DevicePathForm form;
    if (NormalizeDevicePath(devicePath, &form) != ERROR_SUCCESS || form.comps.size() < 2 || form.folderForm) return false;
    std::u16string canonical;
    return IsFlashVolumeName(form.comps[0], &canonical) && canonical == u"ResidentFlash";
}

bool IdentityIsProgram(std::u16string_view identity, std::u16string_view devicePath) {
    if (identity.empty() || identity.substr(0, kUncheckedMark.size()) == kUncheckedMark) return false;
    const std::string a = SignedPathForm(identity), b = SignedPathForm(devicePath);
    return !a.empty() && a == b;
}

std::u16string ProgramIdentityOf(const std::string& procExeLink) {
    char buf[4096];
    ssize_t n = ::readlink(procExeLink.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string host(buf, static_cast<std::size_t>(n));
    if (host.rfind(kMemfdPrefix, 0) == 0) {
        // A private image: its memory file is named after the path it was signed for.
        std::string claimed = host.substr(sizeof kMemfdPrefix - 1);
        const std::size_t tail = sizeof kDeleted - 1;
        if (claimed.size() >= tail && claimed.compare(claimed.size() - tail, tail, kDeleted) == 0)
            claimed.erase(claimed.size() - tail);
        if (ImageSignedFor(procExeLink, claimed)) return FromUtf8(claimed);
        return std::u16string(kUncheckedMark) + StartedAs(procExeLink, claimed);
    }
    const std::u16string dev = DevicePathOf(host);
    if (dev.empty()) {
        // Outside the root (a host tool or a test): known by its file name.
        const auto slash = host.find_last_of('/');
        return u"\\" + FromUtf8(host.substr(slash + 1));
    }
    if (IsInstalledProgramPath(dev)) return dev;
    return std::u16string(kUncheckedMark) + dev;
}

}  // namespace wce
