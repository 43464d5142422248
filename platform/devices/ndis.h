// The network adapter's drivers "UIO1:" (NDIS user-mode I/O: bindings, OID queries, notifications,
// statistics) and "NDS0:" (NDIS control: bind, unbind, rebind, protocol bindings): their control
// codes, the records they take, and the adapter they drive, which platform/wifi provides.
//
// | device | code                                    | in                                  | out                          |
// |--------|-----------------------------------------|-------------------------------------|------------------------------|
// | UIO1:  | IOCTL_NDISUIO_QUERY_BINDING 0x12080C    | NDISUIO_QUERY_BINDING (index)       | the record, then the name and description (UTF-16, each zero-terminated), offsets from the buffer's start; ERROR_NO_MORE_ITEMS past the last |
// |        | IOCTL_NDISUIO_QUERY_OID_VALUE 0x120804  | NDISUIO_QUERY_OID (OID_802_11_RSSI, adapter) | the record with the LONG dBm in Data |
// |        | IOCTL_NDISUIO_REQUEST_NOTIFICATION 0x12081C | NDISUIO_REQUEST_NOTIFICATION (queue, types) | - ; one request per open handle, ended by the next request, a cancel or the close |
// |        | IOCTL_NDISUIO_CANCEL_NOTIFICATION 0x120820 | -                                   | -                            |
// |        | IOCTL_NDISUIO_NIC_STATISTICS 0x120824   | NIC_STATISTICS (Size, adapter)      | the record filled            |
// | NDS0:  | IOCTL_NDIS_BIND_ADAPTER 0x170032        | adapter name as a multi-string      | - (last error 0xC0010006 for an adapter that is not there) |
// |        | IOCTL_NDIS_UNBIND_ADAPTER 0x170036      | the same                            | -                            |
// |        | IOCTL_NDIS_REBIND_ADAPTER 0x17002E      | the same                            | -                            |
// |        | IOCTL_NDIS_GET_ADAPTER_BINDINGS 0x170042| the same                            | bound protocols as a multi-string |
//
// A notification is written into the caller's message queue as one NDISUIO_DEVICE_NOTIFICATION
// (532 bytes). The records passed in DeviceIoControl stay in the caller's process, so their pointer
// members (the adapter names) have the host's width; the queue message has no pointer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

#define IOCTL_NDISUIO_QUERY_OID_VALUE 0x00120804u
#define IOCTL_NDISUIO_QUERY_BINDING 0x0012080Cu
#define IOCTL_NDISUIO_REQUEST_NOTIFICATION 0x0012081Cu
#define IOCTL_NDISUIO_CANCEL_NOTIFICATION 0x00120820u
#define IOCTL_NDISUIO_NIC_STATISTICS 0x00120824u

#define IOCTL_NDIS_REBIND_ADAPTER 0x0017002Eu
#define IOCTL_NDIS_BIND_ADAPTER 0x00170032u
#define IOCTL_NDIS_UNBIND_ADAPTER 0x00170036u
#define IOCTL_NDIS_GET_ADAPTER_BINDINGS 0x00170042u

// The last error of a bind or unbind whose adapter is not there.
#define NDIS_STATUS_ADAPTER_NOT_FOUND 0xC0010006u

#define OID_802_11_RSSI 0x0D010206u

// Notification types (bits).
#define NDISUIO_NOTIFICATION_RESET_START 0x00000001u
#define NDISUIO_NOTIFICATION_RESET_END 0x00000002u
#define NDISUIO_NOTIFICATION_MEDIA_CONNECT 0x00000004u
#define NDISUIO_NOTIFICATION_MEDIA_DISCONNECT 0x00000008u
#define NDISUIO_NOTIFICATION_BIND 0x00000010u
#define NDISUIO_NOTIFICATION_UNBIND 0x00000020u
#define NDISUIO_NOTIFICATION_MEDIA_SPECIFIC_NOTIFICATION 0x00000040u
#define NDISUIO_NOTIFICATION_ADAPTER_ARRIVAL 0x00000080u
#define NDISUIO_NOTIFICATION_WW_INDICATION 0x00000100u

// Physical media of NIC_STATISTICS.
#define NdisPhysicalMediumUnspecified 0u
#define NdisPhysicalMediumWirelessLan 1u
// Media states.
#define MEDIA_STATE_CONNECTED 0u
#define MEDIA_STATE_DISCONNECTED 1u

struct NDISUIO_QUERY_BINDING {
    ULONG BindingIndex;
    ULONG DeviceNameOffset;  // bytes from the start of the output buffer
    ULONG DeviceNameLength;  // bytes, the terminating zero included
    ULONG DeviceDescrOffset;
    ULONG DeviceDescrLength;
};
static_assert(sizeof(NDISUIO_QUERY_BINDING) == 20);

struct NDISUIO_QUERY_OID {
    DWORD Oid;
    LPCWSTR ptcDeviceName;  // the adapter
    UCHAR Data[sizeof(ULONG)];
};

struct NDISUIO_REQUEST_NOTIFICATION {
    HANDLE hMsgQueue;  // a read end of a message queue of this process
    DWORD dwNotificationTypes;
};

struct NIC_STATISTICS {
    ULONG Size;             // sizeof(NIC_STATISTICS)
    LPCWSTR ptcDeviceName;  // the adapter
    ULONG DeviceState;      // 1 running
    ULONG MediaType;        // 0 802.3 (as Wi-Fi adapters report)
    ULONG MediaState;       // MEDIA_STATE_*
    ULONG PhysicalMedium;   // NdisPhysicalMedium*
    ULONG LinkSpeed;        // in 100 bit/s
    ULONGLONG PacketsSent;
    ULONGLONG PacketsReceived;
    ULONG InitTime;
    ULONG ConnectTime;
    ULONGLONG BytesSent;
    ULONGLONG BytesReceived;
    ULONGLONG DirectedBytesReceived;
    ULONGLONG DirectedPacketsReceived;
    ULONG PacketsReceiveErrors;
    ULONG PacketsSendErrors;
    ULONG ResetCount;
    ULONG MediaSenseConnectCount;
    ULONG MediaSenseDisconnectCount;
};

// One notification as the queue carries it: the type bits and the adapter's name.
struct NDISUIO_DEVICE_NOTIFICATION {
    DWORD dwNotificationType;
    WCHAR ptcDeviceName[264];
};
static_assert(sizeof(NDISUIO_DEVICE_NOTIFICATION) == 532);

namespace wce::dev {

// What the adapter tells NIC_STATISTICS.
struct NicState {
    bool wireless = false;
    bool connected = false;
    std::uint32_t linkSpeed = 0;  // in 100 bit/s
};

// The network adapter behind "UIO1:" and "NDS0:" (platform/wifi provides it, by the device root's
// choice of backend). Every call may run on any thread of any program of the root.
class WifiNic {
public:
    virtual ~WifiNic() = default;
    // The adapters bound to NDIS user-mode I/O, in binding order.
    virtual std::vector<std::u16string> Bindings() = 0;
    // OID_802_11_RSSI of a bound adapter in dBm; false when it has none (no link, or not known).
    virtual bool Rssi(std::u16string_view adapter, std::int32_t* dbm) = 0;
    virtual bool Statistics(std::u16string_view adapter, NicState* out) = 0;
    // 0, or the error the caller's last error becomes (NDIS_STATUS_ADAPTER_NOT_FOUND, ...).
    virtual DWORD Bind(std::u16string_view adapter) = 0;
    virtual DWORD Unbind(std::u16string_view adapter) = 0;
    virtual DWORD Rebind(std::u16string_view adapter) = 0;
    virtual DWORD Protocols(std::u16string_view adapter, std::vector<std::u16string>* out) = 0;
    // Notifications of the types in `mask` into the queue (slot, serial); an id for Unsubscribe, 0
    // when no more requests fit.
    virtual std::uint32_t Subscribe(std::uint32_t queue, std::uint32_t serial, DWORD mask) = 0;
    virtual void Unsubscribe(std::uint32_t id) = 0;
};

// The source of the adapter; without one, "UIO1:" and "NDS0:" do not open (ERROR_DEVICE_NOT_AVAILABLE).
using WifiNicSource = WifiNic* (*)();
void SetWifiNicSource(WifiNicSource source);
WifiNic* CurrentWifiNic();

// A multi-string's first string (the name, then its zero, then one more zero); false when the bytes
// hold no complete name or the name is empty or longer than 259 characters.
bool ReadMultiStringName(const void* in, DWORD inSize, std::u16string* name);

}  // namespace wce::dev
