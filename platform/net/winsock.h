// Winsock 2 over BSD sockets: start-up, error codes and the socket calls with Winsock's behaviour.
//
// The address structures, fd_set, timeval and the byte-order and address helpers (htons, htonl,
// ntohs, ntohl, inet_addr) are the host's own. The calls whose name the host's C library also uses
// live in the namespace `winsock` and are called qualified (`winsock::select(...)`): an unqualified
// call would also find the C library's function through the argument types. They behave as
// Winsock does: every failure sets the thread's last error (WSAGetLastError and
// GetLastError) to a WSAE* code, select ignores its first argument, SO_RCVTIMEO and SO_SNDTIMEO take
// a DWORD of milliseconds, sending to a closed peer fails instead of raising a signal, and
// closesocket from another thread ends a blocked call on the socket. All of them fail with
// WSANOTINITIALISED outside WSAStartup/WSACleanup.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>

#include "platform/core/types.h"

using SOCKET = UINT_PTR;
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

enum : DWORD {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSAVERNOTSUPPORTED = 10092,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// Version 1.1 to 2.2 (the highest); each successful call needs one WSACleanup.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);
int closesocket(SOCKET s);

namespace winsock {
SOCKET socket(int af, int type, int protocol);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
// nfds is ignored; the sets hold the sockets to watch (at most FD_SETSIZE - 1 as a number).
// timeout NULL waits without limit. Returns the number of ready sockets, 0 on time-out.
int select(int nfds, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout);
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
// The first IPv4 addresses of a host name or dotted address, in a buffer of the calling thread
// that the next call on the thread replaces.
hostent* gethostbyname(const char* name);
// Returns 0 or a WSA error code (WSAHOST_NOT_FOUND, WSATRY_AGAIN, ...).
int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
void freeaddrinfo(addrinfo* info);
}  // namespace winsock
