// The objects behind WinInet handles and the handle table that names them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/inet_transfer.h"
#include "platform/net/wininet.h"

namespace wce::net {

enum class InetKind { Session, Connection, Request };

struct InetObject {
    explicit InetObject(InetKind k) : kind(k) {}
    virtual ~InetObject() = default;
    // Interrupts a blocked call on the object (after closed is set).
    virtual void Wake() {}

    const InetKind kind;
    std::shared_ptr<InetObject> parent;
    std::atomic<bool> closed{false};
    std::mutex mu;  // guards children and timeouts
    std::vector<std::weak_ptr<InetObject>> children;
    Timeouts timeouts;
};

struct Session : InetObject {
    Session() : InetObject(InetKind::Session) {}
    std::string agent;
    bool direct = false;
};

struct Connection : InetObject {
    Connection() : InetObject(InetKind::Connection) {}
    std::string host;
    WORD port = 0;
    DWORD flags = 0;
};

struct Request : InetObject {
    Request() : InetObject(InetKind::Request) {}
    void Wake() override;

    std::string verb = "GET";
    std::string host;
    WORD port = 0;
    bool secure = false;
    std::string object = "/";
    bool http10 = false;
    std::string referrer;
    std::vector<std::string> accept;
    bool sendAccept = false;
    std::string agent;
    bool direct = false;

    std::mutex io;  // one thread runs the exchange at a time
    bool sent = false;
    std::mutex wakeMu;  // guards xfer's lifetime against Wake
    std::unique_ptr<Transfer> xfer;
};

// Registers an object under a new handle, as a child of its parent (inheriting the time-outs).
HINTERNET AddInet(const std::shared_ptr<InetObject>& obj);
// The object, or nullptr with ERROR_INVALID_HANDLE.
std::shared_ptr<InetObject> FindInet(HINTERNET h);
// Removes the handle and closes it and its children; false when it was not open.
bool CloseInet(HINTERNET h);

}  // namespace wce::net
