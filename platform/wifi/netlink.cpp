// rtnetlink queries and the change monitor.
#include "platform/wifi/netlink.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#ifndef IFF_LOWER_UP
// Talks to the kernel over rtnetlink sockets in two ways, and reads the resolver file directly.
// The Read functions for links, addresses and gateways each pass a request and a callback to Dump,
// which opens a socket, asks for the whole table and closes the socket again; the callbacks pick
// out the interface wanted. The monitor instead keeps one non-blocking socket joined to multicast
// groups and turns waiting messages into Change records. Open has to succeed before Read returns
// anything. IPv4 values leave here in host order.
#define IFF_LOWER_UP 0x10000
#endif

namespace wce::wifi::nl {
namespace {

// Sends a dump request and hands each message to fn; false when the socket fails.
template <class Fn>
bool Dump(std::uint16_t type, std::uint8_t family, const void* body, std::size_t bodyLen, Fn fn) {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    struct {
        nlmsghdr h;
        char body[64];
    } req{};
    // The length covers the header and bodyLen bytes of body, not the whole 64-byte array; bodyLen
    // must not exceed 64, as the copy below does not check it.
    req.h.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(bodyLen));
    req.h.nlmsg_type = type;
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.h.nlmsg_seq = 1;
    std::memcpy(req.body, body, bodyLen);
    (void)family;
    // A zero port id in the address means the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &req, req.h.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        ::close(fd);
        return false;
    }
    alignas(nlmsghdr) char buf[16384];
    bool done = false, ok = true;
    // A dump may arrive in several datagrams, so reading goes on until NLMSG_DONE or an error.
    // Messages seen before an error have already gone to fn, so a false result can follow partial
    // data.
    while (!done) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        unsigned int len = static_cast<unsigned int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
            if (h->nlmsg_type == NLMSG_DONE) {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR) {
                ok = false;
                done = true;
                break;
            }
            fn(h);
        }
    }
    ::close(fd);
    return ok;
}

// Prefix 24 gives 1 << 8 = 256, less one is 0xFF, inverted 0xFFFFFF00. Prefix 0 needs its own case
// because shifting a 32-bit value by 32 is undefined.
std::uint32_t MaskOf(int prefix) { return prefix <= 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1u); }

}  // namespace

bool ReadLink(const std::string& ifname, LinkInfo* out) {
    // IFNAMSIZ counts the terminating null, so a name must be shorter than it.
    if (ifname.empty() || ifname.size() >= IFNAMSIZ) return false;
    const unsigned index = ::if_nametoindex(ifname.c_str());
    if (!index) return false;
    ifinfomsg req{};
    req.ifi_family = AF_UNSPEC;
    bool found = false;
    LinkInfo info;
    Dump(RTM_GETLINK, AF_UNSPEC, &req, sizeof req, [&](nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWLINK) return;
        auto* ifi = static_cast<ifinfomsg*>(NLMSG_DATA(h));
        // The dump lists the links of all interfaces; this keeps the one whose index was looked
        // up.
        if (ifi->ifi_index != static_cast<int>(index)) return;
        found = true;
        info.index = ifi->ifi_index;
        info.up = (ifi->ifi_flags & IFF_UP) != 0;
        info.lowerUp = (ifi->ifi_flags & IFF_LOWER_UP) != 0;
        int len = static_cast<int>(IFLA_PAYLOAD(h));
        for (auto* a = IFLA_RTA(ifi); RTA_OK(a, len); a = RTA_NEXT(a, len))
            if (a->rta_type == IFLA_ADDRESS && RTA_PAYLOAD(a) == 6) std::memcpy(info.mac, RTA_DATA(a), 6);
    });
    // The caller's struct is written only on a match. The MAC in it stays zero when the link's
    // address is not six bytes long.
    if (found) *out = info;
    return found;
}

bool ReadAddresses(int ifindex, std::vector<Ipv4Address>* out) {
    out->clear();
    ifaddrmsg req{};
    req.ifa_family = AF_INET;
    return Dump(RTM_GETADDR, AF_INET, &req, sizeof req, [&](nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWADDR) return;
        auto* ifa = static_cast<ifaddrmsg*>(NLMSG_DATA(h));
        if (ifa->ifa_family != AF_INET || static_cast<int>(ifa->ifa_index) != ifindex) return;
        int len = static_cast<int>(IFA_PAYLOAD(h));
        Ipv4Address a;
        bool have = false;
        for (auto* r = IFA_RTA(ifa); RTA_OK(r, len); r = RTA_NEXT(r, len)) {
            // On a point-to-point link IFA_ADDRESS is the peer and IFA_LOCAL our own address.
            // IFA_LOCAL therefore wins in whichever order the two come, and IFA_ADDRESS serves
            // only while nothing has been taken.
            if ((r->rta_type == IFA_LOCAL || (r->rta_type == IFA_ADDRESS && !have)) && RTA_PAYLOAD(r) == 4) {
                std::uint32_t v;
                std::memcpy(&v, RTA_DATA(r), 4);
                a.ip = ntohl(v);
                have = true;
            }
        }
        if (!have) return;
        a.mask = MaskOf(ifa->ifa_prefixlen);
        out->push_back(a);
    });
}

bool ReadGateway(int ifindex, std::uint32_t* gateway) {
    rtmsg req{};
    req.rtm_family = AF_INET;
    bool found = false;
    Dump(RTM_GETROUTE, AF_INET, &req, sizeof req, [&](nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWROUTE || found) return;
        auto* rt = static_cast<rtmsg*>(NLMSG_DATA(h));
        // A destination length of 0 marks a default route.
        if (rt->rtm_family != AF_INET || rt->rtm_dst_len != 0 || rt->rtm_table != RT_TABLE_MAIN) return;
        int len = static_cast<int>(RTM_PAYLOAD(h));
        int oif = 0;
        std::uint32_t gw = 0;
        for (auto* a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
            if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= 4) std::memcpy(&oif, RTA_DATA(a), 4);
            if (a->rta_type == RTA_GATEWAY && RTA_PAYLOAD(a) == 4) {
                std::memcpy(&gw, RTA_DATA(a), 4);
                gw = ntohl(gw);
            }
        }
        // Both the interface and a nonzero gateway must be there, so a default route without a
        // gateway is passed over. The first match stays; later messages are still read but
        // ignored.
        if (oif == ifindex && gw) {
            *gateway = gw;
            found = true;
        }
    });
    return found;
}

std::vector<std::uint32_t> ReadResolvers() {
    std::vector<std::uint32_t> out;
    std::ifstream f("/etc/resolv.conf");
    std::string line;
    while (out.size() < 3 && std::getline(f, line)) {
        std::istringstream in(line);
        std::string word, addr;
        // A line with fewer than two words, or whose first word differs, is skipped, which also
        // drops comments.
        if (!(in >> word >> addr) || word != "nameserver") continue;
        in_addr a{};
        // IPv6 servers fail this parse and do not use up one of the three places.
        if (::inet_pton(AF_INET, addr.c_str(), &a) == 1) out.push_back(ntohl(a.s_addr));
    }
    return out;
}

Monitor::~Monitor() {
    if (fd_ >= 0) ::close(fd_);
}

bool Monitor::Open() {
    // Opening twice keeps the first socket.
    if (fd_ >= 0) return true;
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) return false;
    sockaddr_nl a{};
    a.nl_family = AF_NETLINK;
    a.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return false;
    }
    // Stored only after bind succeeds, so a failed Open leaves fd_ at -1 and can be tried again.
    fd_ = fd;
    return true;
}

std::vector<Change> Monitor::Read() {
    std::vector<Change> out;
    if (fd_ < 0) return out;
    alignas(nlmsghdr) char buf[16384];
    for (;;) {
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // With nothing left waiting, the non-blocking recv fails with EAGAIN and ends the loop.
        if (n <= 0) break;
        unsigned int len = static_cast<unsigned int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, len); h = NLMSG_NEXT(h, len)) {
            Change c;
            switch (h->nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK: {
                // A message too short for its fixed part is dropped; this continue moves the for
                // loop on and skips the push_back.
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) continue;
                auto* ifi = static_cast<ifinfomsg*>(NLMSG_DATA(h));
                c.kind = Change::Link;
                c.ifindex = ifi->ifi_index;
                // A deleted link counts as having no carrier, whatever its flags say.
                c.lowerUp = h->nlmsg_type == RTM_NEWLINK && (ifi->ifi_flags & IFF_LOWER_UP) != 0;
                break;
            }
            case RTM_NEWADDR:
            case RTM_DELADDR: {
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) continue;
                auto* ifa = static_cast<ifaddrmsg*>(NLMSG_DATA(h));
                c.kind = Change::Address;
                c.ifindex = static_cast<int>(ifa->ifa_index);
                break;
            }
            case RTM_NEWROUTE:
            case RTM_DELROUTE: {
                if (h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) continue;
                auto* rt = static_cast<rtmsg*>(NLMSG_DATA(h));
                c.kind = Change::Route;
                // A separate length, since RTA_NEXT reduces it and the outer loop still needs len.
                // Without an RTA_OIF attribute, ifindex stays 0.
                int alen = static_cast<int>(RTM_PAYLOAD(h));
                for (auto* a = RTM_RTA(rt); RTA_OK(a, alen); a = RTA_NEXT(a, alen))
                    if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= 4) std::memcpy(&c.ifindex, RTA_DATA(a), 4);
                break;
            }
            default: continue;
            }
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace wce::wifi::nl
