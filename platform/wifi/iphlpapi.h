// IP Helper: the adapters' addresses (GetAdaptersInfo), the name servers (GetNetworkParams) and a
// handle signalled at each address or route change (NotifyRouteChange), for the device root's
// network adapter.
//
// The records keep the device's 32-bit layout (IP_ADAPTER_INFO is 640 bytes); their "Next" fields
// are 32-bit: 0 ends a chain, any other value is the distance in bytes from the record to the next
// one in the same buffer (use IpNextAdapter and IpNextAddr to follow them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8
#define MAX_HOSTNAME_LEN 128
#define MAX_DOMAIN_NAME_LEN 128
#define MAX_SCOPE_ID_LEN 256

#define ERROR_BUFFER_OVERFLOW 111u
#define ERROR_NO_DATA 232u
#define ERROR_IO_PENDING 997u

#define MIB_IF_TYPE_ETHERNET 6u
#define IF_TYPE_IEEE80211 71u

struct IP_ADDRESS_STRING {
    char String[16];  // dotted quad, zero-terminated
};

struct IP_ADDR_STRING {
    DWORD Next;  // distance to the next entry, 0 none
    IP_ADDRESS_STRING IpAddress;
    IP_ADDRESS_STRING IpMask;
    DWORD Context;
};
static_assert(sizeof(IP_ADDR_STRING) == 40);

struct IP_ADAPTER_INFO {
    DWORD Next;  // distance to the next adapter, 0 none
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];  // ANSI code page
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];  // hardware address
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    DWORD CurrentIpAddress;  // 32-bit device pointer, always 0
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    std::int32_t LeaseObtained;  // seconds since 1970, 32-bit as on the device
    std::int32_t LeaseExpires;
};
static_assert(sizeof(IP_ADAPTER_INFO) == 640);
static_assert(offsetof(IP_ADAPTER_INFO, AdapterName) == 8 && offsetof(IP_ADAPTER_INFO, Address) == 404 &&
              offsetof(IP_ADAPTER_INFO, DhcpEnabled) == 420 && offsetof(IP_ADAPTER_INFO, IpAddressList) == 428);

struct FIXED_INFO {
    char HostName[MAX_HOSTNAME_LEN + 4];
    char DomainName[MAX_DOMAIN_NAME_LEN + 4];
    DWORD CurrentDnsServer;  // 32-bit device pointer, always 0
    IP_ADDR_STRING DnsServerList;
    UINT NodeType;
    char ScopeId[MAX_SCOPE_ID_LEN + 4];
    UINT EnableRouting;
    UINT EnableProxy;
    UINT EnableDns;
};
static_assert(sizeof(FIXED_INFO) == 584);

using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;
using PFIXED_INFO = FIXED_INFO*;

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// The adapters in one buffer. ERROR_BUFFER_OVERFLOW with *pOutBufLen the size needed when the
// buffer is too small (or NULL); ERROR_NO_DATA when there is no adapter.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO pAdapterInfo, ULONG* pOutBufLen);
// Host name, name servers (the first in DnsServerList, more chained after the record).
DWORD GetNetworkParams(PFIXED_INFO pFixedInfo, ULONG* pOutBufLen);
// *Handle receives a handle that is signalled once for each later change of the adapter's addresses
// or routes (auto-reset: a wait consumes one signal; changes before a wait count as one). It stays
// armed until CloseHandle. With an OVERLAPPED the call answers ERROR_IO_PENDING, without one
// NO_ERROR; the OVERLAPPED's event is not used.
DWORD NotifyRouteChange(PHANDLE Handle, LPOVERLAPPED overlapped);

inline const IP_ADAPTER_INFO* IpNextAdapter(const IP_ADAPTER_INFO* a) {
    return a && a->Next ? reinterpret_cast<const IP_ADAPTER_INFO*>(reinterpret_cast<const char*>(a) + a->Next)
                        : nullptr;
}
inline const IP_ADDR_STRING* IpNextAddr(const IP_ADDR_STRING* s) {
    return s && s->Next ? reinterpret_cast<const IP_ADDR_STRING*>(reinterpret_cast<const char*>(s) + s->Next) : nullptr;
}
