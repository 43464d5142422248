// IP Helper over the root's backend: adapter records, network parameters and route-change handles.
#include "platform/wifi/iphlpapi.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/core/codepage.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/threads.h"
#include "platform/registry/registry.h"
#include "platform/wifi/backend.h"

using namespace wce::wifi;

namespace {

// Answers IP Helper calls from the backend's address list, writing fixed-layout records into one
// buffer of the caller. Both queries work out the size first; if the buffer is absent or short
// they store the size needed and return ERROR_BUFFER_OVERFLOW, so a caller normally calls twice.
// Route changes are followed by number: NotifyRouteChange records the current generation in a
// waitable, which is signalled when the backend reports a different one.
void IpText(std::uint32_t ip, char out[16]) {
    std::snprintf(out, 16, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
}

void SetAddr(IP_ADDR_STRING* s, std::uint32_t ip, std::uint32_t mask) {
    std::memset(s, 0, sizeof *s);
    IpText(ip, s->IpAddress.String);
    IpText(mask, s->IpMask.String);
}

// Cuts the text to fit and ends it with a zero: a field of 132 bytes takes at most 131 characters.
// The size must be at least 1, or size - 1 wraps round.
void CopyText(char* dst, std::size_t size, const std::string& src) {
    std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

// Signalled once for each change of the backend's route generation since the last wait.
class RouteChange : public wce::Waitable {
public:
    RouteChange(Backend* backend, std::uint32_t seen) : backend_(backend), seen_(seen) {}
    wce::ObjKind Kind() const override { return wce::ObjKind::Other; }
    // Runs under the kernel lock, which also guards seen_. Several changes make one signal: with 5
    // seen and 8 current, the first try succeeds and the next fails until the number moves again.
    bool TryAcquire(bool*) override {
        std::uint32_t now = backend_->RouteGenerationLocked();
        if (now == seen_) return false;
        seen_ = now;
        return true;
    }
    DWORD PollIntervalMs() override { return backend_->RoutePollMs(); }

private:
    Backend* backend_;
    std::uint32_t seen_;
};

}  // namespace

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO pAdapterInfo, ULONG* pOutBufLen) {
    if (!pOutBufLen) return ERROR_INVALID_PARAMETER;
    std::vector<AdapterAddresses> list;
    CurrentBackend()->Addresses(&list);
    if (list.empty()) return ERROR_NO_DATA;
    const ULONG need = static_cast<ULONG>(list.size() * sizeof(IP_ADAPTER_INFO));
    if (!pAdapterInfo || *pOutBufLen < need) {
        *pOutBufLen = need;
        return ERROR_BUFFER_OVERFLOW;
    }
    // Also zeroes the fields the loop leaves alone, such as CurrentIpAddress and HaveWins.
    std::memset(pAdapterInfo, 0, need);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const AdapterAddresses& a = list[i];
        IP_ADAPTER_INFO& r = pAdapterInfo[i];
        // The records lie side by side, so the distance is one record: with two adapters the first
        // has 640 and the second 0.
        r.Next = i + 1 < list.size() ? sizeof(IP_ADAPTER_INFO) : 0;
        r.ComboIndex = a.index;
        CopyText(r.AdapterName, sizeof r.AdapterName, a.name);
        CopyText(r.Description, sizeof r.Description, a.description);
        r.AddressLength = 6;
        std::memcpy(r.Address, a.mac, 6);
        r.Index = a.index;
        r.Type = IF_TYPE_IEEE80211;
        r.DhcpEnabled = a.dhcp ? 1 : 0;
        SetAddr(&r.IpAddressList, a.ip, a.mask);
        SetAddr(&r.GatewayList, a.gateway, 0);
        SetAddr(&r.DhcpServer, a.dhcpServer, 0);
        SetAddr(&r.PrimaryWinsServer, 0, 0);
        SetAddr(&r.SecondaryWinsServer, 0, 0);
        r.LeaseObtained = a.leaseObtained;
        r.LeaseExpires = a.leaseExpires;
    }
    return NO_ERROR;
}

DWORD GetNetworkParams(PFIXED_INFO pFixedInfo, ULONG* pOutBufLen) {
    if (!pOutBufLen) return ERROR_INVALID_PARAMETER;
    std::vector<AdapterAddresses> list;
    CurrentBackend()->Addresses(&list);
    std::vector<std::uint32_t> dns;
    for (const auto& a : list)
        for (std::uint32_t d : a.dns)
            if (dns.size() < 8) dns.push_back(d);
    // The first server sits inside the record, so only the others need room: three servers take
    // 584 + 2 * 40 = 664 bytes.
    const std::size_t extra = dns.size() > 1 ? dns.size() - 1 : 0;
    const ULONG need = static_cast<ULONG>(sizeof(FIXED_INFO) + extra * sizeof(IP_ADDR_STRING));
    if (!pFixedInfo || *pOutBufLen < need) {
        *pOutBufLen = need;
        return ERROR_BUFFER_OVERFLOW;
    }
    std::memset(pFixedInfo, 0, need);
    std::u16string host = wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Ident", u"Name", u"HeadUnit");
    CopyText(pFixedInfo->HostName, sizeof pFixedInfo->HostName, wce::ToAnsi(host));
    pFixedInfo->NodeType = 1;
    pFixedInfo->EnableDns = 1;
    auto* chain = reinterpret_cast<IP_ADDR_STRING*>(pFixedInfo + 1);
    IP_ADDR_STRING* cur = &pFixedInfo->DnsServerList;
    SetAddr(cur, dns.empty() ? 0 : dns[0], 0);
    if (dns.empty()) cur->IpAddress.String[0] = 0;
    for (std::size_t i = 1; i < dns.size(); ++i) {
        IP_ADDR_STRING* next = &chain[i - 1];
        SetAddr(next, dns[i], 0);
        // The distance counts from the entry itself, not from the start of the buffer. The first
        // link leaves DnsServerList at offset 268 for the chain at 584, so it is 316; later links
        // are 40.
        cur->Next = static_cast<DWORD>(reinterpret_cast<char*>(next) - reinterpret_cast<char*>(cur));
        cur = next;
    }
    return NO_ERROR;
}

DWORD NotifyRouteChange(PHANDLE Handle, LPOVERLAPPED overlapped) {
    Backend* be = CurrentBackend();
    // Comes before the starting generation is read, so a backend that needs a monitor thread has
    // been asked for it by then.
    be->Watch();
    std::uint32_t gen;
    {
        wce::kernel::Lock lock;
        gen = be->RouteGenerationLocked();
    }
    auto change = std::make_shared<RouteChange>(be, gen);
    if (!Handle && !overlapped) {
        // Without a handle the call waits for the next change.
        wce::Waitable* w = change.get();
        {
            wce::BlockingScope blocking;
            // The shared pointer stays in scope for the whole wait, which keeps this bare pointer
            // valid.
            wce::kernel::WaitAny(&w, 1, INFINITE);
        }
        return NO_ERROR;
    }
    // An OVERLAPPED without a handle pointer is refused, since there is nowhere to return the
    // handle.
    if (!Handle) return ERROR_INVALID_PARAMETER;
    HANDLE h = wce::AddHandle(change);
    if (!h) return ERROR_NOT_ENOUGH_MEMORY;
    *Handle = h;
    return overlapped ? ERROR_IO_PENDING : NO_ERROR;
}
