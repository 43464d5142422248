// Device-path streams: every stream is a cookie stream over a host descriptor that holds a share
// entry until fclose; text streams translate CR LF on the way in and out.
#include "platform/core/stdio_dev.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/host_open.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace wce {
namespace {

// Opens device paths as C stdio streams. DevFopen checks mode and path, opens the host file, takes
// a share entry and puts both in a Stream, which fopencookie hands to ReadFn, WriteFn, SeekFn and
// CloseFn. In text mode the descriptor runs ahead of the reader, because Fill reads large blocks;
// raw from pos onward is that surplus, and a write or seek must first give it back through
// DropReadAhead. CloseFn closes the descriptor, then releases the share. The remove and rename
// calls turn the last error into errno.
struct Stream {
    int fd = -1;
    bool text = false;
    std::uint32_t token = 0;
    std::vector<char> raw;  // bytes read from the file and not yet handed out (text mode)
    std::size_t pos = 0;
    bool eof = false;

    std::size_t Unread() const { return raw.size() - pos; }
    // Drops read-ahead so the descriptor's offset is the stream's logical position again.
    void DropReadAhead() {
        // The descriptor stands at the end of raw, so going back by the unread count lands on the
        // next byte due to the caller. With 100 bytes in raw and pos at 30, the seek is -70.
        if (Unread()) lseek(fd, -static_cast<off_t>(Unread()), SEEK_CUR);
        raw.clear();
        pos = 0;
        eof = false;
    }
    // Moves the unread tail to the front and appends one read of up to 65536 bytes. Returns true
    // for data and for end of file, which also sets eof; false means a read error, with the reason
    // in errno.
    bool Fill() {
        std::vector<char> keep(raw.begin() + static_cast<std::ptrdiff_t>(pos), raw.end());
        raw.swap(keep);
        pos = 0;
        std::size_t old = raw.size();
        raw.resize(old + 65536);
        for (;;) {
            ssize_t r = ::read(fd, raw.data() + old, 65536);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                raw.resize(old);
                if (r == 0) eof = true;
                return r == 0;
            }
            raw.resize(old + static_cast<std::size_t>(r));
            return true;
        }
    }
};

ssize_t ReadFn(void* c, char* buf, size_t size) {
    auto* s = static_cast<Stream*>(c);
    if (!s->text) {
        for (;;) {
            ssize_t r = ::read(s->fd, buf, size);
            if (r < 0 && errno == EINTR) continue;
            return r;
        }
    }
    std::size_t out = 0;
    while (out < size) {
        // Two unread bytes are needed to tell CR LF from a lone CR, also when the pair is split
        // across two reads. At end of file a last CR is passed through as it is.
        if (s->Unread() < 2 && !s->eof) {
            // An error is reported only when there is nothing left to hand out; bytes already in
            // buf are returned first as a short count.
            if (!s->Fill() && s->Unread() == 0) return out ? static_cast<ssize_t>(out) : -1;
        }
        if (s->Unread() == 0) break;
        char ch = s->raw[s->pos];
        if (ch == '\r' && s->Unread() >= 2 && s->raw[s->pos + 1] == '\n') {
            buf[out++] = '\n';
            s->pos += 2;
        } else {
            buf[out++] = ch;
            s->pos += 1;
        }
    }
    return static_cast<ssize_t>(out);
}

// Repeats short writes until all n bytes are out. After a failure part of the block may already be
// in the file.
bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

ssize_t WriteFn(void* c, const char* buf, size_t size) {
    auto* s = static_cast<Stream*>(c);
    s->DropReadAhead();
    if (!s->text) return WriteAll(s->fd, buf, size) ? static_cast<ssize_t>(size) : -1;
    std::string out;
    out.reserve(size + size / 8);
    for (std::size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n') out.push_back('\r');
        out.push_back(buf[i]);
    }
    // The result counts the caller's bytes, not those on disk: "a\n" goes out as three bytes and
    // returns 2.
    return WriteAll(s->fd, out.data(), out.size()) ? static_cast<ssize_t>(size) : -1;
}

int SeekFn(void* c, off64_t* offset, int whence) {
    auto* s = static_cast<Stream*>(c);
    // Positions are offsets in the file; in text mode they count the CR bytes too.
    s->DropReadAhead();
    off64_t r = lseek64(s->fd, *offset, whence);
    if (r < 0) return -1;
    *offset = r;
    return 0;
}

// Also called by DevFopen when fopencookie fails, so it must cope with a Stream that never reached
// stdio. A zero token means no share to release.
int CloseFn(void* c) {
    auto* s = static_cast<Stream*>(c);
    int rc = close(s->fd);
    if (s->token) kernel::ReleaseFileShare(s->token);
    delete s;
    return rc;
}

// Several device errors fall together in one errno, such as a sharing violation and a denied
// access in EACCES. Errors without a case become EIO.
int ErrnoFromError(DWORD err) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    default: return EIO;
    }
}

FILE* FailErrno(int e) {
    errno = e;
    return nullptr;
}

}  // namespace

FILE* DevFopen(std::u16string_view path, const char* mode) {
    if (!mode || !*mode) return FailErrno(EINVAL);
    char kind = mode[0];
    bool plus = false, binary = false, text = false;
    // The letters c, n, S, R, T and D are accepted and have no effect.
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == '+') plus = true;
        else if (*p == 'b') binary = true;
        else if (*p == 't') text = true;
        else if (*p != 'c' && *p != 'n' && *p != 'S' && *p != 'R' && *p != 'T' && *p != 'D') return FailErrno(EINVAL);
    }
    if ((kind != 'r' && kind != 'w' && kind != 'a') || (binary && text)) return FailErrno(EINVAL);
    int flags = O_CLOEXEC;
    DWORD access = GENERIC_READ;
    if (kind == 'r') flags |= plus ? O_RDWR : O_RDONLY;
    if (kind == 'w') flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    if (kind == 'a') flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    // Plain r asks for read access, plain w and a for write access, and any mode with + for both.
    if (kind != 'r' || plus) access = plus || kind == 'r' ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_WRITE;

    MappedPath m;
    // The w and a modes may create the file, so they need only its parent folder.
    DWORD err = MapPathEx(path, kind == 'r' ? PathMust::Exist : PathMust::ParentExist, &m);
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return FailErrno(ErrnoFromError(err));
    }
    if (m.isRoot || m.isVolumeRoot) return FailErrno(EACCES);
    if (m.readOnlyVolume && (access & GENERIC_WRITE)) {
        SetLastError(ERROR_WRITE_PROTECT);
        return FailErrno(EROFS);
    }
    if (m.folderForm) {
        // "x.txt\" names a folder, never the file x.txt.
        SetLastError(ERROR_INVALID_NAME);
        return FailErrno(EINVAL);
    }
    struct stat st;
    if (m.exists && stat(m.host.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return FailErrno(EISDIR);
        // The owner's write bit is tested here because the host does not enforce it on open for a
        // privileged process.
        if ((access & GENERIC_WRITE) && !(st.st_mode & S_IWUSR)) return FailErrno(EACCES);
        // A file this root shares with others (the build's image) is its own before it is written.
        if (access & GENERIC_WRITE) {
            if (DWORD e = OwnCopyBeforeWrite(m.host, st, access, FILE_SHARE_READ | FILE_SHARE_WRITE); e != ERROR_SUCCESS) {
                SetLastError(e);
                return FailErrno(ErrnoFromError(e));
            }
        }
    }
    // Open without truncating first: the share check must pass before the contents are touched.
    DWORD openErr = ERROR_SUCCESS;
    int fd = OpenRegularHostFile(m.host, (flags & ~O_TRUNC) | O_NOFOLLOW, 0666, &openErr, &st);
    if (fd < 0) {
        SetLastError(openErr);
        return FailErrno(ErrnoFromError(openErr));
    }
    auto* s = new Stream;
    s->fd = fd;
    // Text is the default: "r" and "rt" act alike, and only b turns translation off.
    s->text = !binary;
    err = kernel::AcquireFileShare(st.st_dev, st.st_ino, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &s->token);
    if (err != ERROR_SUCCESS || ((flags & O_TRUNC) && ftruncate(fd, 0) != 0)) {
        // The errno of a failed ftruncate is saved before the cleanup calls can change it. Only in
        // that case was a share taken that has to be given back.
        int e = err != ERROR_SUCCESS ? EACCES : errno;
        if (err == ERROR_SUCCESS) kernel::ReleaseFileShare(s->token);
        close(fd);
        delete s;
        SetLastError(err != ERROR_SUCCESS ? err : ErrorFromErrno(e));
        return FailErrno(e);
    }
    cookie_io_functions_t fns{ReadFn, WriteFn, SeekFn, CloseFn};
    // The b or t letter is not passed on, since ReadFn and WriteFn do the translation.
    std::string cmode(1, kind);
    if (plus) cmode += '+';
    FILE* f = fopencookie(s, cmode.c_str(), fns);
    if (!f) {
        CloseFn(s);
        return FailErrno(ENOMEM);
    }
    return f;
}

}  // namespace wce

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
    // Null is caught here because both arguments are converted before DevFopen sees them.
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    std::string m = wce::ToUtf8(mode);
    return wce::DevFopen(wce::U16View(path), m.c_str());
}

int _wremove(const WCHAR* path) {
    if (DeleteFileW(path)) return 0;
    errno = wce::ErrnoFromError(GetLastError());
    return -1;
}

int _wrename(const WCHAR* oldPath, const WCHAR* newPath) {
    if (MoveFileW(oldPath, newPath)) return 0;
    errno = wce::ErrnoFromError(GetLastError());
    return -1;
}
