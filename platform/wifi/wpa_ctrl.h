// A client of wpa_supplicant's control socket (a Unix datagram socket in its control folder, one per
// interface): requests with their replies, and an attached socket that receives its events.
#pragma once

#include <string>

namespace wce::wifi::wpa {

class CtrlSocket {
public:
    CtrlSocket() = default;
    ~CtrlSocket();
    CtrlSocket(const CtrlSocket&) = delete;
    CtrlSocket& operator=(const CtrlSocket&) = delete;

    // Connects to <dir>/<ifname>; false when the socket is not there or not answering.
    bool Open(const std::string& dir, const std::string& ifname);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Sends a command and returns its reply (events that come meanwhile are skipped); false on a
    // time-out or a broken socket. Replies are cut at 8 KiB.
    bool Request(const std::string& command, std::string* reply, int timeoutMs = 2000);
    // Waits up to timeoutMs for one event ("<N>..."); false on a time-out or a broken socket.
    bool ReadEvent(std::string* text, int timeoutMs);
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::string local_;
};

}  // namespace wce::wifi::wpa
