// CWifiControl's questions about the adapter: its IP Helper record, whether its address is usable,
// its signal (OID_802_11_RSSI on "UIO1:") and its name servers.
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/wstr.h"
#include "platform/devices/ndis.h"
#include "platform/registry/registry.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"
#include "wifi/WifiControl.h"

// Finds the record whose name matches m_szAdapter, ignoring case, and returns a pointer to the
// copy in m_adapterInfo. The next successful call overwrites that copy. Null means the query
// failed or no adapter matched.
const IP_ADAPTER_INFO* CWifiControl::GetAdapterInfo() {
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size < sizeof(IP_ADAPTER_INFO)) return nullptr;
    // Rounds up to whole records: a size of two and a half records divides to 2, and the extra one
    // makes room for 3.
    std::vector<IP_ADAPTER_INFO> buf(size / sizeof(IP_ADAPTER_INFO) + 1);
    size = static_cast<ULONG>(buf.size() * sizeof(IP_ADAPTER_INFO));
    if (GetAdaptersInfo(buf.data(), &size) != NO_ERROR) return nullptr;
    for (const IP_ADAPTER_INFO* a = buf.data(); a; a = IpNextAdapter(a)) {
        const std::size_t n = ::strnlen(a->AdapterName, sizeof a->AdapterName);
        std::u16string name = wce::FromAnsi(std::string_view(a->AdapterName, n));
        if (name.size() > 32) name.resize(32);
        if (_wcsicmp(name.c_str(), m_szAdapter) == 0) {
            m_adapterInfo = *a;
            // The copy outlives buf, so its link to the next record would lead into freed memory.
            m_adapterInfo.Next = 0;
            return &m_adapterInfo;
        }
    }
    return nullptr;
}

// Parses the dotted text by hand and judges the four numbers. Parts that are absent count as 0, so
// an empty text has four zeros and fails.
BOOL CWifiControl::HasValidAddress() {
    const IP_ADAPTER_INFO* info = GetAdapterInfo();
    if (!info) return FALSE;
    const char* text = info->IpAddressList.IpAddress.String;
    const std::size_t len = ::strnlen(text, sizeof info->IpAddressList.IpAddress.String);
    int numbers[4] = {0, 0, 0, 0};
    int count = 0;
    std::size_t at = 0;
    while (at < len && count < 4) {
        std::size_t digits = 0;
        int value = 0;
        while (at < len && text[at] != '.') {
            // The limit of five digits keeps value at 99999 or less, so it cannot overflow before
            // the range check below.
            if (text[at] < '0' || text[at] > '9' || ++digits > 5) return FALSE;
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        numbers[count++] = value;
        if (at < len) ++at;  // the dot
    }
    for (std::size_t i = at; i < len; ++i)
        if ((text[i] < '0' || text[i] > '9') && text[i] != '.') return FALSE;
    int zeros = 0;
    for (int n : numbers) {
        if (n < 0 || n > 255) return FALSE;
        if (n == 0) ++zeros;
    }
    // Three or more zeros mean no real address: 10, 0, 0, 5 has two and passes, 10, 0, 0, 0 has
    // three and fails. A first number of 169 is the range a device assigns itself when DHCP gives
    // no answer.
    return zeros < 3 && numbers[0] != 169;
}

BOOL CWifiControl::GetRssi(int* rssi) {
    HANDLE h = CreateFileW(u"UIO1:", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    NDISUIO_QUERY_OID q{};
    q.Oid = OID_802_11_RSSI;
    q.ptcDeviceName = m_szAdapter;
    DWORD returned = 0;
    // The same structure is input and output: the driver puts its answer in q.Data.
    BOOL ok = DeviceIoControl(h, IOCTL_NDISUIO_QUERY_OID_VALUE, &q, sizeof q, &q, sizeof q, &returned, nullptr);
    CloseHandle(h);
    if (!ok) return FALSE;
    LONG v;
    std::memcpy(&v, q.Data, sizeof v);
    *rssi = v;
    return TRUE;
}

// Both buffers need room for 20 characters. They are emptied first, so a failed call leaves empty
// strings.
BOOL CWifiControl::GetNameServer(WCHAR* first, WCHAR* second) {
    first[0] = second[0] = 0;
    ULONG size = 0;
    if (GetNetworkParams(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size < sizeof(FIXED_INFO)) return FALSE;
    std::vector<std::uint8_t> buf(size);
    auto* info = reinterpret_cast<FIXED_INFO*>(buf.data());
    if (GetNetworkParams(info, &size) != NO_ERROR) return FALSE;

    const std::u16string key = u"COMM\\" + std::u16string(m_szAdapter) + u"\\Parms\\TCPIP";
    std::u16string dhcpDns = wce::reg::GetString(HKEY_LOCAL_MACHINE, key, u"DhcpDNS");
    if (dhcpDns.size() > 19) dhcpDns.resize(19);
    // Seven characters is the shortest dotted address, four single digits and three dots, so
    // anything shorter is dropped.
    if (dhcpDns.size() < 7 || dhcpDns == u"0.0.0.0") dhcpDns.clear();

    auto usable = [](const IP_ADDR_STRING* s) -> std::u16string {
        if (!s) return {};
        std::u16string t = wce::FromAnsi(std::string_view(s->IpAddress.String, ::strnlen(s->IpAddress.String, 16)));
        return t.size() < 7 || t == u"0.0.0.0" ? std::u16string() : t;
    };
    std::u16string a = usable(&info->DnsServerList);
    std::u16string b = usable(IpNextAddr(&info->DnsServerList));
    // The DHCP server goes first when there is room: with A alone in the list and D from DHCP, the
    // result is D, A. With two listed servers D is left out, and with none it stands alone.
    if (!a.empty() && !dhcpDns.empty() && b.empty()) {
        b = a;
        a = dhcpDns;
    } else if (a.empty() && !dhcpDns.empty()) {
        a = dhcpDns;
    }
    // wcsncpy adds no terminator when the text fills all 19 places, so the last unit is set
    // explicitly.
    wcsncpy(first, a.c_str(), 19);
    first[19] = 0;
    wcsncpy(second, b.c_str(), 19);
    second[19] = 0;
    return TRUE;
}
