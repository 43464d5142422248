// Winsock 2 calls over the host's BSD sockets, with Winsock's error codes and behaviour.
#include "platform/net/winsock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/handles.h"

namespace {

// Number of start-ups not yet matched by a cleanup, shared by all threads of the process. The
// socket calls below test it through Started before touching a descriptor, and report failures
// through the SetLastError value.
std::atomic<int> g_startups{0};

// Lets a call record its error and return SOCKET_ERROR in one statement. Callers pass errno
// through MapErrno in the argument, so it is read before SetLastError runs.
int Fail(DWORD err) {
    SetLastError(err);
    return SOCKET_ERROR;
}

// Several host errors can share one Winsock code, and an errno not listed becomes WSAEINVAL, so
// the original value cannot be recovered from the result.
DWORD MapErrno(int e) {
    switch (e) {
    case EINTR: return WSAEINTR;
    // A closed descriptor and a descriptor that is no socket look the same to Winsock callers, so
    // EBADF and ENOTSOCK give one code.
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    // With no non-blocking mode offered, a would-block is the end of SO_RCVTIMEO or SO_SNDTIMEO.
    case EAGAIN: return WSAETIMEDOUT;
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    // EPIPE is what a send gets once the connection is known to be broken; Winsock callers see it
    // as a reset.
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: case EHOSTDOWN: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

// Translates getaddrinfo's own result codes, which are not errno values. Call it straight after
// the lookup: for EAI_SYSTEM the real cause is in errno, which another call could overwrite.
DWORD MapGai(int rc) {
    switch (rc) {
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
    case EAI_NODATA: return WSANO_DATA;
#endif
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_SOCKTYPE: return WSAESOCKTNOSUPPORT;
    case EAI_SYSTEM: return MapErrno(errno);
    default: return WSANO_RECOVERY;
    }
}

bool Started() {
    if (g_startups.load() > 0) return true;
    SetLastError(WSANOTINITIALISED);
    return false;
}

// The descriptor of a socket value, or -1 (WSAENOTSOCK set).
int Fd(SOCKET s) {
    // The range check comes before the narrowing to int, so a large value such as INVALID_SOCKET
    // cannot turn into some other descriptor number.
    if (s >= SOCKET(INT_MAX)) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    return int(s);
}

}  // namespace

// Errors are returned directly and leave both the last error and the count unchanged; only a
// successful call needs a matching WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (data == nullptr) return WSAEFAULT;
    // The major version is in the low byte: MAKEWORD(1, 0) is 1.0 and is refused, since 1.1 is the
    // lowest accepted.
    BYTE major = LOBYTE(versionRequested), minor = HIBYTE(versionRequested);
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    // Requests of 2.2 or above are answered with 2.2, lower ones with themselves: 1.1 gives 1.1
    // and 3.0 gives 2.2.
    data->wVersion = (major > 2 || (major == 2 && minor >= 2)) ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "Winsock 2.2 over BSD sockets");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = 0;
    data->iMaxUdpDg = 0;
    ++g_startups;
    return 0;
}

int WSACleanup() {
    int n = g_startups.load();
    // Decrements only while the count is positive, so an extra cleanup cannot push it below zero
    // and cancel a later start-up. A failed exchange reloads n; a successful one leaves the old
    // positive value in n, which is why n <= 0 below means nothing was started.
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    if (n <= 0) return Fail(WSANOTINITIALISED);
    return 0;
}

// Winsock errors share one slot with GetLastError, so read the code before another call sets it.
int WSAGetLastError() { return int(GetLastError()); }

void WSASetLastError(int error) { SetLastError(DWORD(error)); }

int closesocket(SOCKET s) {
    if (!Started()) return SOCKET_ERROR;
    int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    // Shutting down first wakes a call blocked on the socket in another thread.
    ::shutdown(fd, SHUT_RDWR);
    // The result of shutdown is ignored because it fails on a socket that was never connected;
    // close alone decides success.
    if (::close(fd) != 0) return Fail(MapErrno(errno));
    return 0;
}

namespace winsock {

SOCKET socket(int af, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        SetLastError(MapErrno(errno));
        return INVALID_SOCKET;
    }
    return SOCKET(fd);
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    if (!Started()) return SOCKET_ERROR;
    int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    if (name == nullptr || nameLength <= 0) return Fail(WSAEFAULT);
    if (::connect(fd, name, socklen_t(nameLength)) != 0) return Fail(MapErrno(errno));
    return 0;
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    if (!Started()) return SOCKET_ERROR;
    int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    if (length < 0 || (buffer == nullptr && length > 0)) return Fail(WSAEFAULT);
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a write to a broken connection into EPIPE; without it SIGPIPE would
        // by default end the process. The host may take fewer bytes than asked, and that count is
        // returned, so callers must send the rest themselves.
        n = ::send(fd, buffer, std::size_t(length), flags | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(MapErrno(errno));
    return int(n);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    if (!Started()) return SOCKET_ERROR;
    int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    if (length < 0 || (buffer == nullptr && length > 0)) return Fail(WSAEFAULT);
    ssize_t n;
    do {
        n = ::recv(fd, buffer, std::size_t(length), flags);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(MapErrno(errno));
    // 0 means the peer ended the stream, or that length was 0. The cast cannot overflow, as n is
    // at most length.
    return int(n);
}

// The unnamed first parameter is ignored as in Winsock, where callers often pass 0. The host needs
// the highest descriptor plus one, so the sets are scanned for it: with 5 and 9 present, maxFd is
// 9 and 10 is passed on.
int select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout) {
    if (!Started()) return SOCKET_ERROR;
    int maxFd = -1;
    for (fd_set* set : {readSet, writeSet, exceptSet}) {
        if (!set) continue;
        for (int fd = 0; fd < FD_SETSIZE; ++fd)
            if (FD_ISSET(fd, set)) maxFd = std::max(maxFd, fd);
    }
    if (maxFd < 0) return Fail(WSAEINVAL);  // nothing to wait for
    if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) return Fail(WSAEINVAL);
    fd_set r, w, e;
    using Clock = std::chrono::steady_clock;
    // A fixed end time keeps interrupted waits from adding up: a 5 s wait interrupted after 2 s
    // resumes with about 3 s. A null timeout waits without limit.
    Clock::time_point end{};
    if (timeout) end = Clock::now() + std::chrono::seconds(timeout->tv_sec) + std::chrono::microseconds(timeout->tv_usec);
    for (;;) {
        // The host overwrites the sets it is given, so each round works on fresh copies and a
        // retry still watches everything the caller asked for.
        if (readSet) r = *readSet;
        if (writeSet) w = *writeSet;
        if (exceptSet) e = *exceptSet;
        timeval left{};
        if (timeout) {
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
            // Once the end has passed, a zero timeout makes one last check without waiting; the
            // host would reject a negative one.
            if (us < 0) us = 0;
            left.tv_sec = us / 1000000;
            left.tv_usec = us % 1000000;
        }
        int n = ::select(maxFd + 1, readSet ? &r : nullptr, writeSet ? &w : nullptr, exceptSet ? &e : nullptr,
                         timeout ? &left : nullptr);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Fail(MapErrno(errno));
        // The caller's sets change only on success. At a time-out n is 0 and the sets come back
        // empty.
        if (readSet) *readSet = r;
        if (writeSet) *writeSet = w;
        if (exceptSet) *exceptSet = e;
        return n;
    }
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    if (!Started()) return SOCKET_ERROR;
    int fd = Fd(s);
    if (fd < 0) return SOCKET_ERROR;
    if (value == nullptr || length < 0) return Fail(WSAEFAULT);
    if (level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO)) {
        if (length < int(sizeof(DWORD))) return Fail(WSAEFAULT);
        DWORD ms;
        std::memcpy(&ms, value, sizeof ms);
        // Winsock passes these time-outs as milliseconds, the host takes a timeval: 1500 becomes 1
        // s and 500000 µs. 0 stays 0, which means no time-out on both sides.
        timeval tv{time_t(ms / 1000), suseconds_t((ms % 1000) * 1000)};
        if (::setsockopt(fd, level, name, &tv, sizeof tv) != 0) return Fail(MapErrno(errno));
        return 0;
    }
    if (level == SOL_SOCKET && name == SO_LINGER) {
        // Winsock's linger is two u_shorts; the host's two ints.
        if (length < 4) return Fail(WSAEFAULT);
        unsigned short parts[2];
        std::memcpy(parts, value, sizeof parts);
        // Widens each field separately, since the caller's 4 bytes are shorter than the host's
        // structure: the shorts {1, 5} become the ints {1, 5}, linger on for 5 seconds.
        linger l{parts[0], parts[1]};
        if (::setsockopt(fd, level, name, &l, sizeof l) != 0) return Fail(MapErrno(errno));
        return 0;
    }
    // Other options go through with the caller's bytes unchanged, so level and name must be the
    // host's constants.
    if (::setsockopt(fd, level, name, value, socklen_t(length)) != 0) return Fail(MapErrno(errno));
    return 0;
}

hostent* gethostbyname(const char* name) {
    if (!Started()) return nullptr;
    if (name == nullptr) {
        SetLastError(WSAEFAULT);
        return nullptr;
    }
    struct Buffer {
        hostent entry;
        std::string name;
        std::vector<in_addr> addresses;
        std::vector<char*> list;
        char* noAliases[1] = {nullptr};
    };
    // One result per thread: the returned pointer stays usable until the next lookup on the same
    // thread, and the caller must not free it.
    thread_local Buffer buf;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Fixing the socket type stops the host from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0) {
        SetLastError(MapGai(rc));
        return nullptr;
    }
    buf.addresses.clear();
    // Name and addresses are copied out here because the host's list is freed right after the
    // loop.
    buf.name = (res && res->ai_canonname) ? res->ai_canonname : name;
    for (addrinfo* a = res; a; a = a->ai_next)
        if (a->ai_family == AF_INET) buf.addresses.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    ::freeaddrinfo(res);
    if (buf.addresses.empty()) {
        SetLastError(WSANO_DATA);
        return nullptr;
    }
    buf.list.clear();
    // Pointers are taken only once the address vector is complete; a later push_back could move
    // its elements and leave them dangling. The null entry added next ends the list for callers.
    for (auto& a : buf.addresses) buf.list.push_back(reinterpret_cast<char*>(&a));
    buf.list.push_back(nullptr);
    buf.entry.h_name = buf.name.data();
    buf.entry.h_aliases = buf.noAliases;
    buf.entry.h_addrtype = AF_INET;
    buf.entry.h_length = sizeof(in_addr);
    buf.entry.h_addr_list = buf.list.data();
    return &buf.entry;
}

// The error is both returned and stored as the last error. On success the list belongs to the
// caller, who releases it with freeaddrinfo.
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    if (!Started()) return WSANOTINITIALISED;
    if (result == nullptr) {
        SetLastError(WSAEFAULT);
        return WSAEFAULT;
    }
    int rc = ::getaddrinfo(node, service, hints, result);
    if (rc != 0) {
        // Mapped before anything else runs, while errno still belongs to the failed lookup.
        DWORD err = MapGai(rc);
        SetLastError(err);
        *result = nullptr;
        return int(err);
    }
    return 0;
}

// Accepts null, which is what a failed getaddrinfo leaves in *result, and works without a
// start-up, so a list can still be released after the last cleanup.
void freeaddrinfo(addrinfo* info) {
    if (info) ::freeaddrinfo(info);
}

}  // namespace winsock
