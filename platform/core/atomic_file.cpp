// Atomic replacement of data files: temporary, fsync, rename, fsync of the folder.
#include "platform/core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/files.h"
#include "platform/core/pathmap.h"

namespace wce {

DWORD ReplaceFileAtomically(const std::string& hostPath, const void* data, std::size_t n) {
    // Null data is accepted when n is 0, which produces an empty file.
    if (hostPath.empty() || (n && !data)) return ERROR_INVALID_PARAMETER;
    auto slash = hostPath.rfind('/');
    // "x.dat" gives ".", "/x.dat" gives "/" and "/a/x.dat" gives "/a".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
    std::string base = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    // The temporary sits beside the target because rename is atomic only within one file system.
    // mkostemp writes the chosen name back into tmpl.
    std::string tmpl = dir + "/." + base + ".tmpXXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno);
    // Takes the error by value, since close and unlink may overwrite errno.
    auto fail = [&](int err) {
        close(fd);
        unlink(tmpl.c_str());
        return ErrorFromErrno(err);
    };
    struct stat st;
    mode_t mode = 0644;
    // mkostemp creates the file with mode 0600, so the old file's bits, or 0644 for a new file,
    // are set explicitly.
    if (stat(hostPath.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (fchmod(fd, mode) != 0) return fail(errno);
    const char* p = static_cast<const char*>(data);
    std::size_t left = n;
    // write may accept only part of the data or be interrupted by a signal, so the loop continues
    // from where it stopped.
    while (left) {
        ssize_t w = write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        p += w;
        left -= static_cast<std::size_t>(w);
    }
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // incomplete contents.
    if (fsync(fd) != 0) return fail(errno);
    // The descriptor must not be closed twice, so this path does not use fail.
    if (close(fd) != 0) {
        int err = errno;
        unlink(tmpl.c_str());
        return ErrorFromErrno(err);
    }
    if (rename(tmpl.c_str(), hostPath.c_str()) != 0) {
        int err = errno;
        unlink(tmpl.c_str());
        return ErrorFromErrno(err);
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so a failed folder flush is not reported.
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return ERROR_SUCCESS;
}

DWORD ReplaceDeviceFileAtomically(std::u16string_view devicePath, const void* data, std::size_t n) {
    MappedPath m;
    DWORD err = MapPathEx(devicePath, PathMust::ParentExist, &m);
    if (err != ERROR_SUCCESS) return err;
    if (m.isRoot || m.isVolumeRoot) return ERROR_ACCESS_DENIED;
    if (m.readOnlyVolume) return ERROR_WRITE_PROTECT;
    if (m.folderForm) return ERROR_INVALID_NAME;
    struct stat st;
    // Follows symbolic links, so a link to a folder is refused as well.
    if (stat(m.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
    return ReplaceFileAtomically(m.host, data, n);
}

}  // namespace wce
