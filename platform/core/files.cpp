// Files and folders over the device root: handles over host file descriptors, share modes enforced
// through the kernel's share table, attributes and folder operations.
#include "platform/core/files.h"
#include "platform/core/devices_hook.h"
#include "platform/core/copy_batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/host_open.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

constexpr DWORD kErrorDirectory = 267;  // "the directory name is invalid"
constexpr const char* kAttrXattr = "user.wce.attr";
constexpr DWORD kStoredAttrs =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

class FileObject : public KernelObject {
public:
    FileObject(int fd, DWORD access, std::uint32_t token) : fd_(fd), access_(access), token_(token) {}
    ~FileObject() override {
        if (fd_ >= 0) close(fd_);
        if (token_) kernel::ReleaseFileShare(token_);
    }
    ObjKind Kind() const override { return ObjKind::File; }
    int fd() const { return fd_; }
    bool CanRead() const { return access_ & (GENERIC_READ | GENERIC_ALL); }
    bool CanWrite() const { return access_ & (GENERIC_WRITE | GENERIC_ALL); }

private:
    int fd_;
    DWORD access_;
    std::uint32_t token_;
};

std::shared_ptr<FileObject> LookupFile(HANDLE h) {
    auto f = LookupHandleAs<FileObject>(h, ObjKind::File);
    if (!f) SetLastError(ERROR_INVALID_HANDLE);
    return f;
}

BOOL Fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// "\DataFlash" is the root of the data partition on the device: it can be emptied, never removed.
bool IsDataPartitionRoot(LPCWSTR pathName) {
    DevicePathForm form;
    if (!pathName || NormalizeDevicePath(pathName, &form) != ERROR_SUCCESS || form.comps.size() != 1) return false;
    return NameEqualsNoCase(ToUtf8(form.comps[0]), "DataFlash");
}

// Maps a device path; on failure sets the last error and returns false.
bool Map(LPCWSTR path, PathMust must, MappedPath* m) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    DWORD err = MapPathEx(U16View(path), must, m);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return false;
    }
    return true;
}

// Maps the device path of a file. A path in folder form ("x.dat\", "x.dat\.") can only name a
// folder, so a file call gets ERROR_INVALID_NAME for it; the root and volume roots are left to the
// caller, which refuses them as folders.
bool MapFile(LPCWSTR path, PathMust must, MappedPath* m) {
    if (!Map(path, must, m)) return false;
    if (m->folderForm && !m->isRoot && !m->isVolumeRoot) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

// Checks that no other handle holds the file in a way that forbids deleting or replacing it.
DWORD CheckNotHeld(const struct stat& st) {
    std::uint32_t token = 0;
    DWORD err = kernel::AcquireFileShare(st.st_dev, st.st_ino, GENERIC_READ | GENERIC_WRITE, 0, &token);
    if (err == ERROR_SUCCESS) kernel::ReleaseFileShare(token);
    return err;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Copies the contents of src into a temporary beside dst and renames it over dst once its data is
// synced. With mayDefer and a copy batch open on this thread, the sync and the rename are left to
// the batch's end; the data's write-back is started here so that the end finds little left to do.
DWORD CopyHostFile(const std::string& src, const std::string& dst, bool mayDefer = false) {
    int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return ErrorFromErrno(errno);
    struct stat st;
    fstat(in, &st);
    auto slash = dst.rfind('/');
    std::string tmp = dst.substr(0, slash + 1) + "." + dst.substr(slash + 1) + ".cpyXXXXXX";
    int out = mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        int e = errno;
        close(in);
        return ErrorFromErrno(e);
    }
    std::vector<char> buf(1 << 16);
    DWORD err = ERROR_SUCCESS;
    for (;;) {
        ssize_t r = read(in, buf.data(), buf.size());
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || (r > 0 && !WriteAll(out, buf.data(), static_cast<std::size_t>(r)))) {
            err = ErrorFromErrno(errno);
            break;
        }
        if (r == 0) break;
    }
    close(in);
    if (err == ERROR_SUCCESS) {
        fchmod(out, st.st_mode & 07777);
        timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        if (mayDefer && CopyBatchOpen()) {
            sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
            if (close(out) != 0) {
                err = ErrorFromErrno(errno);
                unlink(tmp.c_str());
                return err;
            }
            DeferCopyToBatch(tmp, dst);
            return ERROR_SUCCESS;
        }
        if (fsync(out) != 0) err = ErrorFromErrno(errno);
    }
    if (close(out) != 0 && err == ERROR_SUCCESS) err = ErrorFromErrno(errno);
    if (err == ERROR_SUCCESS && rename(tmp.c_str(), dst.c_str()) != 0) err = ErrorFromErrno(errno);
    if (err != ERROR_SUCCESS) unlink(tmp.c_str());
    return err;
}

}  // namespace

// A device root made by `devicectl init` shares the build's files through hard links. Before such a
// file is changed in place (opened for writing, truncated, its attributes set) this root gets its
// own copy, so the build's image and the other roots keep theirs.
DWORD OwnCopyBeforeWrite(const std::string& host, const struct stat& st, DWORD access, DWORD share) {
    if (!S_ISREG(st.st_mode) || st.st_nlink <= 1) return ERROR_SUCCESS;
    // The sharing rules are checked on the shared file first: its own copy is new to them.
    std::uint32_t probe = 0;
    DWORD err = kernel::AcquireFileShare(st.st_dev, st.st_ino, access, share & (FILE_SHARE_READ | FILE_SHARE_WRITE), &probe);
    if (err != ERROR_SUCCESS) return err;
    kernel::ReleaseFileShare(probe);
    return CopyHostFile(host, host);
}

int OpenRegularHostFile(const std::string& host, int flags, mode_t mode, DWORD* err, struct stat* stOut) {
    int fd = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        *err = ErrorFromErrno(errno);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *err = ERROR_ACCESS_DENIED;  // a FIFO, socket or device node is no file of the device
        return -1;
    }
    if (!(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (stOut) *stOut = st;
    *err = ERROR_SUCCESS;
    return fd;
}

DWORD ErrorFromErrno(int err) {
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EIO: return ERROR_WRITE_FAULT;
    case EILSEQ: return ERROR_INVALID_NAME;
    default: return ERROR_ACCESS_DENIED;
    }
}

FILETIME FileTimeFromHost(std::int64_t sec, long nsec) {
    std::uint64_t t = static_cast<std::uint64_t>(sec + 11644473600LL) * 10000000ULL + static_cast<std::uint64_t>(nsec / 100);
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

DWORD HostFileAttributes(const std::string& hostPath) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    DWORD a = 0;
    std::uint32_t stored = 0;
    ssize_t n = getxattr(hostPath.c_str(), kAttrXattr, &stored, sizeof stored);
    if (n == sizeof stored)
        a = stored & kStoredAttrs;
    else if (!S_ISDIR(st.st_mode))
        a = FILE_ATTRIBUTE_ARCHIVE;  // a file written on the device carries the archive bit
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnly(st)) a |= FILE_ATTRIBUTE_READONLY;
    return a ? a : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace wce

using namespace wce;

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
    // Names such as "COM7:" open a driver, not a file.
    if (HANDLE dh; wce::OpenDeviceByName(fileName, access, share, disposition, flagsAndAttributes, &dh)) return dh;
    MappedPath m;
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A file opened for reading under its exact name: one open and one fstat, the walk only when it
    // does not open so (which then gives the answer, the same for every path the quick open takes).
    if (disposition == OPEN_EXISTING && fileName && !(access & (GENERIC_WRITE | GENERIC_ALL))) {
        struct stat st;
        int fd = OpenExactBeneath(std::u16string_view(fileName), O_RDONLY, &st);
        if (fd >= 0) {
            std::uint32_t token = 0;
            DWORD err = kernel::AcquireFileShare(st.st_dev, st.st_ino, access, share & (FILE_SHARE_READ | FILE_SHARE_WRITE), &token);
            if (err != ERROR_SUCCESS) {
                close(fd);
                SetLastError(err);
                return INVALID_HANDLE_VALUE;
            }
            HANDLE h = AddHandle(std::make_shared<FileObject>(fd, access, token));
            if (!h) return INVALID_HANDLE_VALUE;
            SetLastError(ERROR_SUCCESS);
            return h;
        }
    }
    if (!MapFile(fileName, PathMust::ParentExist, &m)) return INVALID_HANDLE_VALUE;
    if (m.isRoot || m.isVolumeRoot) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    bool wantRead = access & (GENERIC_READ | GENERIC_ALL);
    bool wantWrite = access & (GENERIC_WRITE | GENERIC_ALL);
    bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    struct stat st;
    bool existed = m.exists && (m.hasStat ? (st = m.hostStat, true) : stat(m.host.c_str(), &st) == 0);
    if (existed) {
        if (S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        if ((wantWrite || truncates) && IsReadOnly(st)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (m.readOnlyVolume && (wantWrite || truncates || !existed)) {
        SetLastError(ERROR_WRITE_PROTECT);
        return INVALID_HANDLE_VALUE;
    }
    if (existed && (wantWrite || truncates)) {
        if (DWORD err = OwnCopyBeforeWrite(m.host, st, access, share); err != ERROR_SUCCESS) {
            SetLastError(err);
            return INVALID_HANDLE_VALUE;
        }
    }
    int flags = O_CLOEXEC | O_NOFOLLOW;
    flags |= wantRead && wantWrite ? O_RDWR : (wantWrite || truncates ? O_RDWR : O_RDONLY);
    if (!existed) flags |= O_CREAT | O_EXCL;
    DWORD openErr = ERROR_SUCCESS;
    int fd = OpenRegularHostFile(m.host, flags, 0666, &openErr, &st);
    if (fd < 0) {
        // Lost a race with another creator: open what is there now, as the disposition allows.
        if (openErr == ERROR_ALREADY_EXISTS && disposition != CREATE_NEW)
            fd = OpenRegularHostFile(m.host, flags & ~(O_CREAT | O_EXCL), 0, &openErr, &st);
        if (fd < 0) {
            SetLastError(openErr == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : openErr);
            return INVALID_HANDLE_VALUE;
        }
        existed = true;
    }
    std::uint32_t token = 0;
    DWORD err = kernel::AcquireFileShare(st.st_dev, st.st_ino, access, share & (FILE_SHARE_READ | FILE_SHARE_WRITE), &token);
    if (err != ERROR_SUCCESS) {
        close(fd);
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    if (truncates && existed && ftruncate(fd, 0) != 0) {
        err = ErrorFromErrno(errno);
        close(fd);
        kernel::ReleaseFileShare(token);
        SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    if (!existed && (flagsAndAttributes & FILE_ATTRIBUTE_READONLY)) fchmod(fd, st.st_mode & ~0222);
    // A new file carries the archive bit (implied when nothing is stored) plus what the caller asks.
    if (!existed && (flagsAndAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY))) {
        std::uint32_t stored = (flagsAndAttributes & kStoredAttrs) | FILE_ATTRIBUTE_ARCHIVE;
        fsetxattr(fd, kAttrXattr, &stored, sizeof stored, 0);
    }
    HANDLE h = AddHandle(std::make_shared<FileObject>(fd, access, token));
    if (!h) return INVALID_HANDLE_VALUE;
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                          : ERROR_SUCCESS);
    return h;
}

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read) *read = 0;
    if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
    if (auto d = wce::LookupStreamDevice(h)) return d->Read(buffer, toRead, read);
    auto f = LookupFile(h);
    if (!f) return FALSE;
    if (!f->CanRead()) return Fail(ERROR_ACCESS_DENIED);
    if (toRead && !buffer) return Fail(ERROR_INVALID_PARAMETER);
    DWORD total = 0;
    char* p = static_cast<char*>(buffer);
    while (total < toRead) {
        ssize_t r = ::read(f->fd(), p + total, toRead - total);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (read) *read = total;
            return Fail(ErrorFromErrno(errno));
        }
        if (r == 0) break;
        total += static_cast<DWORD>(r);
        // A handle's file is a regular file: a short read is its end, no need to ask again.
        if (static_cast<DWORD>(r) < toRead - (total - static_cast<DWORD>(r))) break;
    }
    if (read) *read = total;
    return TRUE;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written) *written = 0;
    if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
    if (auto d = wce::LookupStreamDevice(h)) return d->Write(buffer, toWrite, written);
    auto f = LookupFile(h);
    if (!f) return FALSE;
    if (!f->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    if (toWrite && !buffer) return Fail(ERROR_INVALID_PARAMETER);
    DWORD total = 0;
    const char* p = static_cast<const char*>(buffer);
    while (total < toWrite) {
        ssize_t w = ::write(f->fd(), p + total, toWrite - total);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (written) *written = total;
            return Fail(ErrorFromErrno(errno));
        }
        total += static_cast<DWORD>(w);
    }
    if (written) *written = total;
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    auto f = LookupFile(h);
    if (!f) return INVALID_SET_FILE_POINTER;
    std::int64_t dist = distanceHigh
                            ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                        static_cast<DWORD>(distance))
                            : static_cast<std::int64_t>(distance);
    std::int64_t base = 0;
    if (moveMethod == FILE_CURRENT) {
        base = lseek(f->fd(), 0, SEEK_CUR);
    } else if (moveMethod == FILE_END) {
        struct stat st;
        fstat(f->fd(), &st);
        base = st.st_size;
    } else if (moveMethod != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    std::int64_t pos = base + dist;
    // Without a high part the result must fit in 32 bits as well.
    if (pos < 0 || (!distanceHigh && pos > 0xFFFFFFFELL)) {
        SetLastError(pos < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(f->fd(), pos, SEEK_SET) < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(pos) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
    auto f = LookupFile(h);
    if (!f) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(f->fd(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE h) {
    auto f = LookupFile(h);
    if (!f) return FALSE;
    if (!f->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    off_t pos = lseek(f->fd(), 0, SEEK_CUR);
    if (pos < 0 || ftruncate(f->fd(), pos) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
    auto f = LookupFile(h);
    if (!f) return FALSE;
    if (fsync(f->fd()) != 0 && errno != EINVAL) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL GetFileTime(HANDLE h, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
    auto f = LookupFile(h);
    if (!f) return FALSE;
    struct stat st;
    if (fstat(f->fd(), &st) != 0) return Fail(ErrorFromErrno(errno));
    // The host keeps no creation time everywhere; the last status change stands in for it.
    std::int64_t csec = std::min<std::int64_t>(st.st_ctim.tv_sec, st.st_mtim.tv_sec);
    if (creation) *creation = FileTimeFromHost(csec, csec == st.st_mtim.tv_sec ? st.st_mtim.tv_nsec : st.st_ctim.tv_nsec);
    if (lastAccess) *lastAccess = FileTimeFromHost(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    if (lastWrite) *lastWrite = FileTimeFromHost(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
    MappedPath m;
    if (!MapFile(fileName, PathMust::Exist, &m)) return FALSE;
    if (m.isRoot || m.isVolumeRoot) return Fail(ERROR_ACCESS_DENIED);
    if (m.readOnlyVolume) return Fail(ERROR_WRITE_PROTECT);
    struct stat st;
    if (stat(m.host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
    if (S_ISDIR(st.st_mode) || IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
    DWORD err = CheckNotHeld(st);
    if (err != ERROR_SUCCESS) return Fail(err);
    if (unlink(m.host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName) {
    MappedPath src, dst;
    if (!Map(existingName, PathMust::Exist, &src)) return FALSE;
    if (!Map(newName, PathMust::ParentExist, &dst)) return FALSE;
    if (src.isRoot || src.isVolumeRoot || dst.isRoot || dst.isVolumeRoot) return Fail(ERROR_ACCESS_DENIED);
    if (src.readOnlyVolume || dst.readOnlyVolume) return Fail(ERROR_WRITE_PROTECT);
    struct stat st;
    if (lstat(src.host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
    // A file may not be moved to a name in folder form.
    if (!S_ISDIR(st.st_mode) && dst.folderForm) return Fail(ERROR_INVALID_NAME);
    std::string target = dst.host;
    if (dst.exists) {
        if (dst.host != src.host) return Fail(ERROR_ALREADY_EXISTS);
        // Same entry under another spelling: a change of case keeps the caller's new spelling.
        DevicePathForm nf;
        if (NormalizeDevicePath(U16View(newName), &nf) != ERROR_SUCCESS || nf.comps.empty())
            return Fail(ERROR_ACCESS_DENIED);
        target = dst.host.substr(0, dst.host.rfind('/') + 1) + ToUtf8(nf.comps.back());
        if (target == src.host) return TRUE;
    }
    if (S_ISDIR(st.st_mode) && HostPathInside(target, src.host)) return Fail(ERROR_ACCESS_DENIED);
    if (!S_ISDIR(st.st_mode)) {
        DWORD err = CheckNotHeld(st);
        if (err != ERROR_SUCCESS) return Fail(err);
    }
    if (renameat2(AT_FDCWD, src.host.c_str(), AT_FDCWD, target.c_str(), dst.exists ? 0 : RENAME_NOREPLACE) == 0)
        return TRUE;
    int e = errno;
    if (e == EINVAL && !dst.exists) {
        // A file system without no-replace renames: check and rename.
        if (access(target.c_str(), F_OK) == 0) return Fail(ERROR_ALREADY_EXISTS);
        if (rename(src.host.c_str(), target.c_str()) == 0) return TRUE;
        e = errno;
    }
    if (e == EXDEV && !S_ISDIR(st.st_mode)) {
        // Between volumes a file is copied and the original removed.
        DWORD err = CopyHostFile(src.host, target);
        if (err != ERROR_SUCCESS) return Fail(err);
        unlink(src.host.c_str());
        return TRUE;
    }
    return Fail(e == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(e));
}

BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) {
    MappedPath src, dst;
    if (!MapFile(existingName, PathMust::Exist, &src)) return FALSE;
    if (!MapFile(newName, PathMust::ParentExist, &dst)) return FALSE;
    if (dst.isRoot || dst.isVolumeRoot) return Fail(ERROR_ACCESS_DENIED);
    if (dst.readOnlyVolume) return Fail(ERROR_WRITE_PROTECT);
    struct stat st;
    if (stat(src.host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
    if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
    if (dst.exists) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS);
        struct stat dt;
        if (stat(dst.host.c_str(), &dt) != 0) return Fail(ErrorFromErrno(errno));
        if (S_ISDIR(dt.st_mode) || IsReadOnly(dt)) return Fail(ERROR_ACCESS_DENIED);
        if (dt.st_dev == st.st_dev && dt.st_ino == st.st_ino) return Fail(ERROR_SHARING_VIOLATION);
        DWORD err = CheckNotHeld(dt);
        if (err != ERROR_SUCCESS) return Fail(err);
    }
    // The source is read as the device reads it, with read access and read sharing: a file another
    // handle holds without sharing refuses the copy.
    std::uint32_t token = 0;
    DWORD err = kernel::AcquireFileShare(st.st_dev, st.st_ino, GENERIC_READ, FILE_SHARE_READ, &token);
    if (err != ERROR_SUCCESS) return Fail(err);
    err = CopyHostFile(src.host, dst.host, true);
    kernel::ReleaseFileShare(token);
    if (err != ERROR_SUCCESS) return Fail(err);
    return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
    MappedPath m;
    if (!Map(pathName, PathMust::ParentExist, &m)) return FALSE;
    if (m.exists) return Fail(ERROR_ALREADY_EXISTS);
    if (m.readOnlyVolume) return Fail(ERROR_WRITE_PROTECT);
    if (mkdir(m.host.c_str(), 0777) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
    MappedPath m;
    if (!Map(pathName, PathMust::Exist, &m)) return FALSE;
    if (m.isRoot || m.isVolumeRoot || IsDataPartitionRoot(pathName)) return Fail(ERROR_ACCESS_DENIED);
    if (m.readOnlyVolume) return Fail(ERROR_WRITE_PROTECT);
    struct stat st;
    if (stat(m.host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(kErrorDirectory);
    if (rmdir(m.host.c_str()) != 0) return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
    MappedPath m;
    if (!Map(fileName, PathMust::Exist, &m)) return INVALID_FILE_ATTRIBUTES;
    if (m.isRoot) return FILE_ATTRIBUTE_DIRECTORY;
    if (m.isVolumeRoot) return FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
    DWORD a = HostFileAttributes(m.host);
    if (a == INVALID_FILE_ATTRIBUTES) SetLastError(ErrorFromErrno(errno));
    return a;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
    MappedPath m;
    if (!Map(fileName, PathMust::Exist, &m)) return FALSE;
    if (m.isRoot || m.isVolumeRoot) return Fail(ERROR_ACCESS_DENIED);
    if (m.readOnlyVolume) return Fail(ERROR_WRITE_PROTECT);
    struct stat st;
    if (stat(m.host.c_str(), &st) != 0) return Fail(ErrorFromErrno(errno));
    if (DWORD err = OwnCopyBeforeWrite(m.host, st, 0, FILE_SHARE_READ | FILE_SHARE_WRITE); err != ERROR_SUCCESS)
        return Fail(err);
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~0222) : (mode | S_IWUSR);
    if (chmod(m.host.c_str(), mode) != 0) return Fail(ErrorFromErrno(errno));
    std::uint32_t stored = attributes & kStoredAttrs;
    setxattr(m.host.c_str(), kAttrXattr, &stored, sizeof stored, 0);  // best effort: not every file system keeps them
    return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes) {
    MappedPath m;
    if (!Map(directoryName ? directoryName : u"\\", PathMust::Exist, &m)) return FALSE;
    struct statvfs vs;
    if (statvfs(m.host.c_str(), &vs) != 0) return Fail(ErrorFromErrno(errno));
    std::uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    if (freeBytesAvailable) freeBytesAvailable->QuadPart = unit * vs.f_bavail;
    if (totalBytes) totalBytes->QuadPart = unit * vs.f_blocks;
    if (totalFreeBytes) totalFreeBytes->QuadPart = unit * vs.f_bfree;
    // A card that reports a free space of its own.
    if (const std::uint64_t figure = VolumeFreeFigure(m.boundary); figure != kNoFreeFigure) {
        if (freeBytesAvailable) freeBytesAvailable->QuadPart = figure;
        if (totalFreeBytes) totalFreeBytes->QuadPart = figure;
        if (totalBytes && totalBytes->QuadPart < figure) totalBytes->QuadPart = figure;
    }
    return TRUE;
}
