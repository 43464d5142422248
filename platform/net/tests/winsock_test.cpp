// Winsock over BSD sockets against a loopback peer: start-up, errors, select, time-outs and close.
#include "platform/net/winsock.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/handles.h"

namespace {

// A listening socket on 127.0.0.1 made with the host's calls.
struct Listener {
    int fd;
    int port;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        // The port field stays 0 from the initialiser, which makes bind pick a free port, so tests
        // can run side by side without agreeing on a number.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 8);
        // The chosen port is known only after bind, so it is read back from the socket; it arrives
        // in network byte order and is kept in host order.
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd); }
    // Blocks until a client has connected. The caller owns the returned descriptor, which the
    // destructor does not close.
    int Accept() { return ::accept(fd, nullptr, nullptr); }
};

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(WORD(port));
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
}

// Each test runs between one start-up and one matching cleanup, so the process-wide start-up count
// is back at its earlier value afterwards.
class Winsock : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    }
    void TearDown() override { EXPECT_EQ(WSACleanup(), 0); }
    // Client and server run on one thread: the listen backlog completes the connection before
    // Accept is called, so connect does not wait for it. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value. The caller closes both the returned
    // socket and *peer.
    SOCKET Connected(Listener& l, int* peer) {
        SOCKET s = winsock::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_NE(s, INVALID_SOCKET);
        sockaddr_in a = Loopback(l.port);
        EXPECT_EQ(winsock::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        *peer = l.Accept();
        return s;
    }
};

// Uses no fixture, because it needs the start-up count to begin at zero. The rejected 1.0 request
// must not count, otherwise the last socket call would still succeed.
TEST(WinsockStartup, CallsNeedStartupAndVersionIsChecked) {
    EXPECT_EQ(winsock::socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), int(WSANOTINITIALISED));
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), int(WSANOTINITIALISED));
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), int(WSAVERNOTSUPPORTED));
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    // The second start-up raises the count to 2, so the first cleanup leaves 1 and sockets keep
    // working until the second.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(WSACleanup(), 0);
    SOCKET s = winsock::socket(AF_INET, SOCK_STREAM, 0);  // still started once
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(closesocket(s), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(winsock::socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
}

TEST_F(Winsock, SendReceiveAndSelectIgnoringItsFirstArgument) {
    Listener l;
    int peer;
    SOCKET s = Connected(l, &peer);
    // The zero bytes show that the length decides what is sent; treating the buffer as text would
    // stop at once.
    const char header[20] = {0, 0, 3, (char)0xFD};
    EXPECT_EQ(winsock::send(s, header, 20, 0), 20);
    char got[20];
    // MSG_WAITALL keeps the check valid when the stream delivers the 20 bytes in several pieces.
    ASSERT_EQ(::recv(peer, got, 20, MSG_WAITALL), 20);
    EXPECT_EQ(std::memcmp(got, header, 20), 0);

    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(s, &rd);
    timeval tv{0, 100000};
    EXPECT_EQ(winsock::select(0, &rd, nullptr, nullptr, &tv), 0);  // nothing to read yet: time-out
    EXPECT_FALSE(FD_ISSET(s, &rd));
    ::send(peer, "reply", 5, 0);
    // The time-out above removed s from the set, so it has to be added again before the next wait.
    FD_ZERO(&rd);
    FD_SET(s, &rd);
    tv = {5, 0};
    EXPECT_EQ(winsock::select(0, &rd, nullptr, nullptr, &tv), 1);
    EXPECT_TRUE(FD_ISSET(s, &rd));
    char buf[16];
    EXPECT_EQ(winsock::recv(s, buf, sizeof buf, 0), 5);

    FD_ZERO(&rd);
    EXPECT_EQ(winsock::select(0, &rd, nullptr, nullptr, &tv), SOCKET_ERROR);  // empty sets
    EXPECT_EQ(WSAGetLastError(), int(WSAEINVAL));

    ::close(peer);
    EXPECT_EQ(winsock::recv(s, buf, sizeof buf, 0), 0);  // orderly end
    // Sending to the closed peer fails with an error code instead of a signal.
    int rc = 0;
    // The first send can still succeed, since the peer's reset arrives only in answer to it. Up to
    // 50 tries, 5 ms apart, leave about 250 ms for the failure to appear.
    for (int i = 0; i < 50 && rc != SOCKET_ERROR; ++i) {
        rc = winsock::send(s, buf, 16, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(rc, SOCKET_ERROR);
    // The host may report ECONNRESET or EPIPE here depending on timing; both map to this one code.
    EXPECT_EQ(WSAGetLastError(), int(WSAECONNRESET));
    EXPECT_EQ(GetLastError(), DWORD(WSAECONNRESET));
    EXPECT_EQ(closesocket(s), 0);
}

TEST_F(Winsock, ReceiveTimeOutIsMilliseconds) {
    Listener l;
    int peer;
    SOCKET s = Connected(l, &peer);
    // 200 becomes a host timeval of 0 s and 200000 µs.
    DWORD ms = 200;
    ASSERT_EQ(winsock::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms), 0);
    char buf[4];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(winsock::recv(s, buf, sizeof buf, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), int(WSAETIMEDOUT));
    // The 150 ms floor leaves slack below 200 ms while still proving that the call waited. There
    // is no upper bound, so a busy machine does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    ::close(peer);
    closesocket(s);
}

TEST_F(Winsock, ConnectErrorsAndBadSockets) {
    int port;
    {
        // The inner scope closes the listener after its port is noted, leaving a port that was
        // just free and has no one listening, hence the refusal.
        Listener gone;
        port = gone.port;
    }
    SOCKET s = winsock::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = Loopback(port);
    EXPECT_EQ(winsock::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), int(WSAECONNREFUSED));
    EXPECT_EQ(closesocket(s), 0);
    // The descriptor number is no longer open, so the host's EBADF comes back as WSAENOTSOCK. This
    // relies on nothing else opening a descriptor between the two closes.
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), int(WSAENOTSOCK));
    char c = 0;
    EXPECT_EQ(winsock::send(INVALID_SOCKET, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), int(WSAENOTSOCK));
}

TEST_F(Winsock, CloseFromAnotherThreadEndsABlockedReceive) {
    Listener l;
    int peer;
    SOCKET s = Connected(l, &peer);
    // 99 marks a receive that has not returned: with an 8-byte buffer, recv can give only -1 to 8.
    std::atomic<int> result{99};
    std::thread t([&] {
        char buf[8];
        result = winsock::recv(s, buf, sizeof buf, 0);
    });
    // Gives the thread time to enter recv; closing earlier would test a receive on a closed socket
    // instead of a blocked one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(result.load(), 99);
    EXPECT_EQ(closesocket(s), 0);
    t.join();
    // Both an orderly end (0) and an error (-1) are accepted; what matters is that join returned.
    EXPECT_LE(result.load(), 0);
    ::close(peer);
}

TEST_F(Winsock, NameLookupGivesTheFirstAddress) {
    hostent* h = winsock::gethostbyname("127.0.0.1");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_addrtype, AF_INET);
    EXPECT_EQ(h->h_length, 4);
    in_addr first;
    std::memcpy(&first, h->h_addr_list[0], 4);
    EXPECT_EQ(first.s_addr, inet_addr("127.0.0.1"));
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // AI_NUMERICHOST keeps the lookup from asking a name server, so the failure is immediate and
    // does not depend on the network.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* res = nullptr;
    EXPECT_EQ(winsock::getaddrinfo("not-a-number", nullptr, &hints, &res), int(WSAHOST_NOT_FOUND));
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(winsock::getaddrinfo("127.0.0.1", "21800", &hints, &res), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_port), 21800);
    winsock::freeaddrinfo(res);
}

// Needs no start-up, as zlib is called directly. compressBound gives the worst-case size, and
// compress then lowers packedLen to the bytes really used, which is the length uncompress must be
// given.
TEST(Zlib, UncompressIsAvailableThroughTheLayer) {
    std::string text(5000, 'x');
    uLongf packedLen = compressBound(uLong(text.size()));
    std::string packed(packedLen, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedLen,
                       reinterpret_cast<const Bytef*>(text.data()), uLong(text.size())), Z_OK);
    std::string out(text.size(), '\0');
    uLongf outLen = uLongf(out.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                         reinterpret_cast<const Bytef*>(packed.data()), packedLen), Z_OK);
    EXPECT_EQ(out, text);
    // A body larger than the room given is an error, not a cut-off success.
    outLen = 100;
    // outLen holds the room on entry: 100 bytes against the 5000 the data expands to.
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                         reinterpret_cast<const Bytef*>(packed.data()), packedLen), Z_BUF_ERROR);
}

}  // namespace
