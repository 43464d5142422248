// The host's view of a real adapter through rtnetlink: its link, IPv4 addresses and default route,
// and a socket that reports their changes; the resolver's name servers from /etc/resolv.conf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wce::wifi::nl {

struct LinkInfo {
    int index = 0;
    bool up = false;       // administratively up
    bool lowerUp = false;  // carrier
    std::uint8_t mac[6] = {};
};

// False when there is no such interface.
bool ReadLink(const std::string& ifname, LinkInfo* out);
struct Ipv4Address {
    std::uint32_t ip = 0;    // host order
    std::uint32_t mask = 0;  // host order
};
bool ReadAddresses(int ifindex, std::vector<Ipv4Address>* out);
// The main table's default route through the interface; false when there is none.
bool ReadGateway(int ifindex, std::uint32_t* gateway);
// The IPv4 name servers of /etc/resolv.conf (at most three).
std::vector<std::uint32_t> ReadResolvers();

// A change the monitor saw.
struct Change {
    enum Kind { Link, Address, Route } kind = Link;
    int ifindex = 0;
    bool lowerUp = false;  // for Link
};

// A socket joined to the link, IPv4 address and IPv4 route groups.
class Monitor {
public:
    Monitor() = default;
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;
    bool Open();
    int Fd() const { return fd_; }
    // Reads what is waiting (without blocking) and returns the changes in it.
    std::vector<Change> Read();

private:
    int fd_ = -1;
};

}  // namespace wce::wifi::nl
