// The black box's links with a peer playing the recorder: the launcher's framing on "MTK1:", the
// recorder program's on "UBH1:", garbage from either side, and no recorder at all.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/devices/blackbox.h"

namespace {

using namespace wce::dev;

// The commands of the links (a ping, the clock text, a GPS record, the recorder's event counts),
// written out rather than taken from the devices' header, so that a wrong number there shows.
constexpr std::uint32_t kPing = 101, kClock = 34, kGps = 97, kEventCounts = 82;

HANDLE Open(const char16_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool Send(HANDLE h, const void* p, DWORD n) {
    DWORD w = 0;
    return WriteFile(h, p, n, &w, nullptr) && w == n;
}

bool SendHeader(HANDLE h, std::uint32_t cmd, std::uint32_t len) {
    BoxHeader hd{cmd, 0, len};
    return Send(h, &hd, sizeof hd);
}

// Reads a 12-byte reply; status 0xFFFFFFFF when fewer bytes came.
BoxHeader Reply(HANDLE h) {
    BoxHeader r{0, 0xFFFFFFFFu, 0};
    DWORD n = 0;
    BoxHeader got{};
    if (ReadFile(h, &got, sizeof got, &n, nullptr) && n == sizeof got) r = got;
    return r;
}

std::vector<std::uint8_t> Padded(const std::string& s, std::size_t n) {
    std::vector<std::uint8_t> v(n, 0);
    std::memcpy(v.data(), s.data(), std::min(s.size(), n));
    return v;
}

TEST(BlackBox, WithoutARecorderTheLinksCannotBeOpened) {
    for (const char16_t* name : {u"MTK1:", u"UBH1:"}) {
        EXPECT_EQ(Open(name), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

TEST(BlackBox, LauncherFramingOnMtk) {
    BoxPeer peer({});
    std::string err;
    ASSERT_TRUE(peer.Listen(&err)) << err;
    peer.Start();
    HANDLE h = Open(u"MTK1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    // Ping: the header alone.
    ASSERT_TRUE(SendHeader(h, kPing, 0));
    BoxHeader r = Reply(h);
    EXPECT_EQ(r.command, kPing);
    EXPECT_EQ(r.status, 0u);
    // Clock: header and payload in two writes; the reply comes after both.
    auto clock = Padded("2013/08/07 - 12:34:56", 32);
    ASSERT_TRUE(SendHeader(h, kClock, 32));
    ASSERT_TRUE(Send(h, clock.data(), 32));
    r = Reply(h);
    EXPECT_EQ(r.command, kClock);
    EXPECT_EQ(r.status, 0u);
    // GPS: one 40-byte write.
    std::vector<std::uint8_t> gps(40, 0);
    BoxHeader gh{kGps, 0, 28};
    std::memcpy(gps.data(), &gh, 12);
    for (int i = 0; i < 28; ++i) gps[12 + i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(Send(h, gps.data(), 40));
    r = Reply(h);
    EXPECT_EQ(r.command, kGps);
    EXPECT_EQ(r.status, 0u);
    // A command the recorder does not know is refused.
    ASSERT_TRUE(SendHeader(h, 55, 0));
    r = Reply(h);
    EXPECT_EQ(r.command, 55u);
    EXPECT_NE(r.status, 0u);
    CloseHandle(h);

    auto frames = peer.Frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].command, kPing);
    EXPECT_EQ(frames[1].payload, clock);
    EXPECT_EQ(std::vector<std::uint8_t>(gps.begin() + 12, gps.end()), frames[2].payload);
    EXPECT_FALSE(frames[3].accepted);
    for (auto& f : frames) EXPECT_EQ(f.link, BoxLink::Mtk);
}

TEST(BlackBox, RecorderProgramFramingOnUbh) {
    BoxPeer peer({2, 5, ""});
    std::string err;
    ASSERT_TRUE(peer.Listen(&err)) << err;
    peer.Start();
    HANDLE h = Open(u"UBH1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);

    // GPS sentence: the recorder accepts the header before the payload is written.
    std::string rmc = "$GPRMC,123456.000,A,3730.0000,N,12715.0000,E,54.00,90.00,050313,,,A*56";
    ASSERT_TRUE(SendHeader(h, kGps, 128));
    BoxHeader r = Reply(h);
    EXPECT_EQ(r.command, kGps);
    EXPECT_GT(r.status, 0u);
    auto sentence = Padded(rmc, 128);
    ASSERT_TRUE(Send(h, sentence.data(), 128));
    // Event counts: a query whose reply carries two u32.
    ASSERT_TRUE(SendHeader(h, kEventCounts, 0));
    r = Reply(h);
    EXPECT_EQ(r.command, kEventCounts);
    EXPECT_GT(r.status, 0u);
    ASSERT_EQ(r.length, 8u);
    std::uint32_t counts[2] = {};
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(h, counts, 8, &n, nullptr));
    EXPECT_EQ(n, 8u);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(counts[1], 5u);
    // An unknown command is refused with status 0, and no payload is expected after it.
    ASSERT_TRUE(SendHeader(h, 77, 16));
    r = Reply(h);
    EXPECT_EQ(r.command, 77u);
    EXPECT_EQ(r.status, 0u);
    // The clock still goes through after the refusal.
    ASSERT_TRUE(SendHeader(h, kClock, 32));
    EXPECT_GT(Reply(h).status, 0u);
    auto clock = Padded("2013/03/05 - 09:00:00", 32);
    ASSERT_TRUE(Send(h, clock.data(), 32));
    CloseHandle(h);

    ASSERT_TRUE([&] {
        for (int i = 0; i < 6000 && peer.Frames().size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return peer.Frames().size() == 4;
    }());
    auto frames = peer.Frames();
    EXPECT_EQ(frames[0].payload, sentence);
    EXPECT_EQ(frames[1].command, kEventCounts);
    EXPECT_FALSE(frames[2].accepted);
    EXPECT_EQ(frames[3].payload, clock);
}

TEST(BlackBox, GarbageFromTheProgramClosesOnlyThatLink) {
    BoxPeer peer({});
    std::string err;
    ASSERT_TRUE(peer.Listen(&err)) << err;
    peer.Start();
    HANDLE bad = Open(u"MTK1:");
    ASSERT_NE(bad, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SendHeader(bad, kGps, 1u << 30));
    char buf[12];
    DWORD n = 9;
    EXPECT_FALSE(ReadFile(bad, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(n, 0u);
    CloseHandle(bad);
    EXPECT_EQ(peer.BadFrames(), 1);

    HANDLE good = Open(u"MTK1:");
    ASSERT_NE(good, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SendHeader(good, kPing, 0));
    EXPECT_EQ(Reply(good).status, 0u);
    CloseHandle(good);
}

// A recorder that answers every request with the same bytes.
class RawRecorder {
public:
    explicit RawRecorder(std::vector<std::uint8_t> answer) : answer_(std::move(answer)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::string name = BoxSocketName(BoxLink::Mtk);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, name.data(), name.size());
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr),
                     static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0 &&
              ::listen(fd_, 1) == 0;
        thread_ = std::thread([this] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::uint8_t req[12];
            while (::recv(c, req, sizeof req, MSG_WAITALL) == static_cast<ssize_t>(sizeof req))
                ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~RawRecorder() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    bool ok() const { return ok_; }

private:
    std::vector<std::uint8_t> answer_;
    int fd_ = -1;
    bool ok_ = false;
    std::thread thread_;
};

TEST(BlackBox, GarbageFromTheRecorderFailsTheRead) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> answer;
    } cases[] = {
        {"a frame announcing 1 MB", {101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0}},
        {"five bytes of a header", {101, 0, 0, 0, 0}},
        {"a payload shorter than announced", {97, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawRecorder rec(c.answer);
        ASSERT_TRUE(rec.ok());
        HANDLE h = Open(u"MTK1:");
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(SendHeader(h, kPing, 0));
        char buf[12];
        DWORD n = 7;
        EXPECT_FALSE(ReadFile(h, buf, sizeof buf, &n, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
        EXPECT_EQ(n, 0u);
        CloseHandle(h);
    }
}

TEST(BlackBox, ASilentRecorderGivesAnEmptyRead) {
    BoxPeer peer({});
    std::string err;
    ASSERT_TRUE(peer.Listen(&err)) << err;
    peer.Start();
    HANDLE h = Open(u"MTK1:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[12];
    DWORD n = 7;
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));  // nothing was asked: nothing comes
    EXPECT_EQ(n, 0u);
    CloseHandle(h);
    BoxPeer second({});
    EXPECT_FALSE(second.Listen(&err)) << "one recorder per device root";
}

}  // namespace
