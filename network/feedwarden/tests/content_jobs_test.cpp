// Content jobs over a real socket: a content server in the test, the two memories and the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "common/ipc/content_record.h"
#include "network/common/channel.h"
#include "network/common/peer_check.h"
#include "network/feedwarden/content_jobs.h"
#include "network/feedwarden/tests/content_server.h"
#include "network/http/tests/test_util.h"
#include "platform/core/files.h"

using namespace hu::ipc;
using namespace hu::net;
using namespace contenttest;

namespace {

struct Ev {
    std::uint32_t event, job, lp;
};

class ContentJobs : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA wsa{};
        ASSERT_EQ(WSAStartup(0x0202, &wsa), 0);
        ASSERT_TRUE(settings_.CreateMemories());
        settings_.host = "127.0.0.1";
        // Takes a post apart: the event is the high half of wParam, the job the low half, and the
        // meaning of lParam depends on the event. Window and message must be those of the record
        // set up below.
        settings_.post = [this](HWND w, UINT m, WPARAM wp, LPARAM lp) {
            EXPECT_EQ(w, WindowFromU32(0x4321));
            EXPECT_EQ(m, 0x7777u);
            std::lock_guard<std::mutex> g(mu_);
            events_.push_back({static_cast<std::uint32_t>(wp >> 16), static_cast<std::uint32_t>(wp & 0xFFFF),
                               static_cast<std::uint32_t>(lp)});
        };
        // 0x4321 is a made-up handle, so the fixture itself declares the client alive.
        settings_.alive = [](HWND) { return true; };
        httptest::MakeTempFolder();
        CreateDirectoryW(u"\\Temp\\pics", nullptr);
        ContentRequestRecord rec{};
        rec.magic = kContentRequestMagic;
        rec.clientMessage = 0x7777;
        rec.clientWindow = 0x4321;
        Copy(rec.path1, u"\\Temp\\one.bin");
        Copy(rec.path2, u"\\Temp\\pics");
        Copy(rec.path3, u"\\Temp\\three.bin");
        settings_.Setup(rec);
    }
    void TearDown() override {
        // The files must go, because other tests take their absence as proof that a failed job
        // wrote nothing.
        for (const char16_t* f : {u"\\Temp\\one.bin", u"\\Temp\\three.bin"}) DeleteFileW(f);
        WSACleanup();
    }
    static void Copy(char16_t* dst, std::u16string_view s) {
        // Writes no terminator and checks no room: the record must be zeroed beforehand and the
        // text shorter than the field.
        for (std::size_t i = 0; i < s.size(); ++i) dst[i] = s[i];
    }
    // One run of job `number` against the server; true when done.
    bool Run(ContentServer& srv, std::uint32_t number, std::uint32_t param) {
        settings_.port = srv.Port();
        CContentJob job(1000);
        job.settings = &settings_;
        job.number = number;
        // Four different bytes, so a wrong byte order would show when the server's view of the
        // header is compared.
        job.a = 0xA1A2A3A4;
        job.b = 0xB1;
        job.param = param;
        return job.Execute();
    }
    // The events other than progress.
    std::vector<std::uint32_t> Events() {
        std::lock_guard<std::mutex> g(mu_);
        std::vector<std::uint32_t> out;
        for (auto& e : events_)
            if (e.event != kEvProgress) out.push_back(e.event);
        return out;
    }
    std::vector<Ev> All() {
        std::lock_guard<std::mutex> g(mu_);
        return events_;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(mu_);
        events_.clear();
    }
    static std::string Memory(const char16_t* name, std::size_t n) {
        SharedBlock b;
        EXPECT_TRUE(b.Open(name, kContentMemorySize));
        // EXPECT_TRUE does not stop the test, so a block that failed to open gives an empty string
        // instead of a read through its data pointer. n must not exceed kContentMemorySize.
        return b.IsOpen() ? std::string(reinterpret_cast<char*>(b.Data()), n) : std::string();
    }
    static void FillMemory(const char16_t* name, char c) {
        SharedBlock b;
        ASSERT_TRUE(b.Open(name, kContentMemorySize));
        // A known fill lets a test tell bytes that a job wrote from bytes it left alone.
        std::memset(b.Data(), c, kContentMemorySize);
    }

    CContentSettings settings_;
    std::mutex mu_;
    std::vector<Ev> events_;
};

std::string TrafficStream() {
    // Builds a stream with one record: 32 bytes of prefix, the count at 32 and the record at 36.
    // Its parts take 488, 9 and 12 bytes, so they start at 36, 524 and 533 and the stream is 545
    // bytes long. Numbers are written big-endian, as the job receives them.
    std::string a(486 + 2, 'a');
    a[484] = 0;
    a[485] = 2;
    std::string b = Be32(0x01020304) + std::string(1, char(1)) + Be32(0x05060708);
    std::string rec = a + b + Be32(9) + Be32(10) + "cccc";
    return "VxSTPEG" + std::string(25, '\0') + Be32(1) + rec;
}

TEST_F(ContentJobs, PlainAndCompressedBodiesFillTheTwoMemories) {
    std::string text = Be32(1) + Be32(2) + Be32(3);
    // The three leading words take 12 bytes and letters fill the rest, which tests the largest
    // body that still fits.
    for (int i = 0; text.size() < kContentMemorySize; ++i) text += char('a' + i % 26);
    ASSERT_EQ(text.size(), kContentMemorySize);  // exactly the block
    std::string traffic = TrafficStream();
    std::string packed = Compress(traffic);
    ContentServer srv([&](const Request& r) {
        if (r.job == kJobContent) return Reply{Header(0, text.size()) + text};
        // A third Header argument gives the packed size, while the second stays the size after
        // inflation.
        return Reply{Header(0, traffic.size(), packed.size()) + packed};
    });
    FillMemory(kContentMemoryName, '#');
    ASSERT_TRUE(Run(srv, kJobContent, 7));
    auto reqs = srv.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].a, 0xA1A2A3A4u);
    EXPECT_EQ(reqs[0].b, 0xB1u);
    EXPECT_EQ(reqs[0].job, kJobContent);
    EXPECT_EQ(reqs[0].param, 7u);
    EXPECT_EQ(reqs[0].zero, 0u);
    EXPECT_TRUE(reqs[0].body.empty());
    EXPECT_EQ(Events(), (std::vector<std::uint32_t>{kEvConnecting, kEvDone}));
    // Progress in KB of a body that came in many chunks: total 100 KB, received counts up.
    auto all = All();
    std::uint32_t last = 0;
    int progress = 0;
    for (auto& e : all) {
        EXPECT_EQ(e.job, kJobContent);
        if (e.event != kEvProgress) continue;
        ++progress;
        EXPECT_EQ(e.lp >> 16, 100u);
        EXPECT_GE(e.lp & 0xFFFF, last);
        last = e.lp & 0xFFFF;
    }
    // 25 reports for 102400 bytes mean chunks of 4096 bytes on average, or smaller.
    EXPECT_GE(progress, 25);
    std::string want = text;
    // Only the three leading words change to host order; the letters after them must arrive as
    // sent.
    for (int i = 0; i < 3; ++i) {
        std::uint32_t v = i + 1;
        std::memcpy(want.data() + 4 * i, &v, 4);
    }
    EXPECT_EQ(Memory(kContentMemoryName, kContentMemorySize), want);

    Clear();
    FillMemory(kTrafficMemoryName, '#');
    ASSERT_TRUE(Run(srv, kJobTraffic, 0));
    EXPECT_EQ(Events(), (std::vector<std::uint32_t>{kEvConnecting, kEvDone}));
    // Reads one byte beyond the body, so that the fill character there can be checked below.
    std::string rtm = Memory(kTrafficMemoryName, traffic.size() + 1);
    std::uint32_t count, partB, partC;
    std::memcpy(&count, rtm.data() + 32, 4);
    // Skips the 36 bytes before the record and the 488 of its first part; the third part follows 9
    // bytes later.
    std::memcpy(&partB, rtm.data() + 36 + 488, 4);
    std::memcpy(&partC, rtm.data() + 36 + 488 + 9, 4);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(partB, 0x01020304u);
    EXPECT_EQ(partC, 9u);
    EXPECT_EQ(rtm.substr(0, 7), "VxSTPEG");
    EXPECT_EQ(rtm.back(), '#');  // nothing past the body is touched
}

TEST_F(ContentJobs, FilesAndPicturesAreWrittenWhereTheClientSaid) {
    std::string p0(9000, 'J'), p1 = "tiny";
    ContentServer srv([&](const Request& r) {
        if (r.job == kJobFile1) return Reply{Header(0, 11, 0) + "first file!"};
        if (r.job == kJobFile3) {
            std::string z = Compress("third");
            return Reply{Header(0, 5, z.size()) + z};
        }
        // A picture reply has length 0 in its header and describes itself: 0x00020000 holds the
        // count 2 in its upper half, then come 8 zero bytes and the time as four digits. Each
        // picture follows as "Vx", its own length and its data.
        std::string head = Be32(0x00020000) + std::string(8, '\0') + "0745";
        return Reply{Header(0, 0) + head + "Vx" + Be32(p0.size()) + p0 + "Vx" + Be32(p1.size()) + p1};
    });
    // The old file is longer than the 11 new bytes, so a write that did not truncate would leave
    // some of the old ones behind.
    httptest::WriteHost(httptest::HostPath("\\Temp\\one.bin"), std::string(500, 'o'));
    ASSERT_TRUE(Run(srv, kJobFile1, 3));
    EXPECT_EQ(httptest::ReadHost(httptest::HostPath("\\Temp\\one.bin")), "first file!");  // made anew
    ASSERT_TRUE(Run(srv, kJobFile3, 0x01020304));
    EXPECT_EQ(httptest::ReadHost(httptest::HostPath("\\Temp\\three.bin")), "third");
    Clear();
    ASSERT_TRUE(Run(srv, kJobPictures, 0x05060708));
    EXPECT_EQ(httptest::ReadHost(httptest::HostPath("\\Temp\\pics\\CCTV_0.jpg")), p0);
    EXPECT_EQ(httptest::ReadHost(httptest::HostPath("\\Temp\\pics\\CCTV_1.jpg")), p1);
    EXPECT_EQ(Events(), (std::vector<std::uint32_t>{kEvConnecting, kEvPictureTime, kEvDone}));
    for (auto& e : All()) {
        if (e.event != kEvPictureTime) continue;
        // The digits 0745 arrive as minutes of the day, 7 * 60 + 45 = 465.
        EXPECT_EQ(e.lp, 7u * 60 + 45);
    }

    // The request bodies of 1050 and 1030, big-endian.
    auto reqs = srv.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_TRUE(reqs[0].body.empty());
    EXPECT_EQ(reqs[1].body, Be32(0x01020304));
    // From 0x05060708 the low half 0x0708 goes out as a u32, followed by the bytes 00 06 05 05.
    // The explicit length 4 is needed because this literal begins with a zero byte.
    EXPECT_EQ(reqs[2].body, Be32(0x0708) + std::string("\x00\x06\x05\x05", 4));
}

TEST_F(ContentJobs, BadRepliesEndWithTheirEventAndStoreNothing) {
    std::string packed = Compress(std::string(200, 'y'));
    // Each row is a whole reply and the event that must end the run. The sizes sit at the limits:
    // 102401 is one byte over the block, 0x7FFFFFF0 is far over the 4 MB file cap, and 200000 is
    // too large once inflated although its 100 packed bytes would fit.
    struct Case {
        const char* name;
        std::uint32_t job;
        std::string reply;
        std::uint32_t event;
    } cases[] = {
        {"status 401", kJobContent, Header(401, 10) + "0123456789", kEvStatus401},
        {"status 200", kJobFile1, Header(200, 10) + "0123456789", kEvStatus200},
        {"zero length", kJobContent, Header(0, 0), kEvReceiveFailed},
        {"over the block", kJobContent, Header(0, 102401) + std::string(102401, 'x'), kEvReceiveFailed},
        {"over the block, compressed", kJobTraffic, Header(0, 200000, 100) + std::string(100, 'z'),
         kEvReceiveFailed},
        {"file over the cap", kJobFile1, Header(0, 0x7FFFFFF0u), kEvReceiveFailed},
        {"not zlib", kJobContent, Header(0, 100, 20) + std::string(20, 'q'), kEvReceiveFailed},
        {"inflates past its length", kJobContent, Header(0, 10, packed.size()) + packed, kEvReceiveFailed},
        {"truncated body", kJobContent, Header(0, 100) + std::string(60, 'x'), kEvReceiveFailed},
        {"truncated compressed body", kJobFile3, Header(0, 200, packed.size()) + packed.substr(0, 5),
         kEvReceiveFailed},
        {"truncated header", kJobContent, Header(0, 100).substr(0, 30), kEvReceiveFailed},
        {"nothing at all", kJobContent, "", kEvReceiveFailed},
        {"traffic without magic", kJobTraffic, Header(0, 40) + std::string(40, 'v'), kEvReceiveFailed},
        {"truncated picture", kJobPictures,
         Header(0, 0) + Be32(0x00010000) + std::string(8, '\0') + "1200" + "Vx" + Be32(100) + "short",
         kEvReceiveFailed},
    };
    FillMemory(kContentMemoryName, '#');
    FillMemory(kTrafficMemoryName, '#');
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContentServer srv([&](const Request&) { return Reply{c.reply}; });
        Clear();
        EXPECT_FALSE(Run(srv, c.job, 5));
        auto ev = Events();
        ASSERT_FALSE(ev.empty());
        // Only the last event is compared, since kEvConnecting may come before it.
        EXPECT_EQ(ev.back(), c.event);
        EXPECT_EQ(std::count(ev.begin(), ev.end(), kEvDone), 0);
        // In the truncated case 60 of 100 bytes do arrive, yet the memory must keep its fill: a
        // body may be stored only after it is complete and checked.
        EXPECT_EQ(Memory(kContentMemoryName, kContentMemorySize), std::string(kContentMemorySize, '#'));
        EXPECT_EQ(Memory(kTrafficMemoryName, kContentMemorySize), std::string(kContentMemorySize, '#'));
        EXPECT_EQ(GetFileAttributesW(u"\\Temp\\one.bin"), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetFileAttributesW(u"\\Temp\\three.bin"), INVALID_FILE_ATTRIBUTES);
    }
}

TEST_F(ContentJobs, AProgramOrLibraryPathIsNeverWritten) {
    // The magic number stays 0 because this record goes straight to Setup, not through
    // ParseCopyData, which checks it.
    ContentRequestRecord rec{};
    rec.clientMessage = 0x7777;
    rec.clientWindow = 0x4321;
    Copy(rec.path1, u"\\Temp\\Tool.EXE");
    // The upper-case extension above and the trailing dot here are variants a plain comparison
    // would miss. Windows drops a trailing dot, so the test later looks for lib.dll.
    Copy(rec.path3, u"\\Temp\\lib.dll.");
    settings_.Setup(rec);
    // The reply itself is well formed, so only the path can make the job fail.
    ContentServer srv([](const Request&) { return Reply{Header(0, 4) + "MZxx"}; });
    for (std::uint32_t job : {kJobFile1, kJobFile3}) {
        Clear();
        EXPECT_FALSE(Run(srv, job, 1));
        EXPECT_EQ(Events().back(), kEvReceiveFailed);
    }
    EXPECT_EQ(GetFileAttributesW(u"\\Temp\\Tool.EXE"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(u"\\Temp\\lib.dll"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ContentJobs, NoServerNoHostAndNoParameter) {
    std::uint16_t closedPort;
    {
        // A server is opened and closed again to get a port on which nothing listens any more.
        ContentServer gone([](const Request&) { return Reply{}; });
        closedPort = gone.Port();
    }
    // Built by hand, because Run needs a live server to take the port from.
    CContentJob job(1000);
    job.settings = &settings_;
    job.number = kJobFile1;
    job.param = 1;
    settings_.port = closedPort;
    EXPECT_FALSE(job.Execute());
    auto all = All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].event, kEvConnecting);
    EXPECT_EQ(all[1].event, kEvConnectFailed);
    EXPECT_NE(all[1].lp, 0u);  // the system error

    Clear();
    settings_.host.clear();
    EXPECT_FALSE(job.Execute());
    EXPECT_EQ(Events(), (std::vector<std::uint32_t>{kEvConnecting, kEvConnectFailed}));

    // 1021 and 1030 with parameter 0 contact nothing and post nothing.
    settings_.host = "127.0.0.1";
    // This server would answer properly, so the silence checked below comes from the job and not
    // from a failed connection.
    ContentServer srv([](const Request&) { return Reply{Header(0, 1) + "x"}; });
    for (std::uint32_t n : {kJobContent, kJobPictures}) {
        Clear();
        EXPECT_FALSE(Run(srv, n, 0));
        EXPECT_TRUE(All().empty());
    }
    EXPECT_TRUE(srv.Requests().empty());
}

TEST_F(ContentJobs, AStalledServerEndsTheRunAfterTheReadableWait) {
    ContentServer srv([](const Request&) { return Reply{Header(0, 10) + "0123456789", 6500}; });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run(srv, kJobFile1, 1));
    auto s = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(s, 4900);
    // The run must end by its own wait of about 5 seconds: the lower bound leaves 100 ms for timer
    // slack, and the upper one stays under the 6500 given to the server's reply.
    EXPECT_LT(s, 6400);
    EXPECT_EQ(Events(), (std::vector<std::uint32_t>{kEvConnecting, kEvReceiveFailed}));
}

}  // namespace
