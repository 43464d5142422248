// GET engine against servers on 127.0.0.1: channel and file downloads, resume, retries, time-outs.
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>

#include <memory>
#include <thread>

#include "network/http/get_engine.h"
#include "network/http/tests/test_util.h"
#include "network/tests/nginx.h"
#include "platform/net/tests/support/test_server.h"

using namespace hu::ipc;
using hu::net::HttpGetEngine;
using httptest::Record;
using nettest::Conn;
using nettest::HttpRequest;
using nettest::Pattern;
using nettest::Response;
using nettest::TestServer;

namespace {

std::string Url(const TestServer& s, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(s.Port()) + path;
}

struct GetFixture : ::testing::Test {
    HttpGetEngine engine;
    httptest::Recorder rec;
    BYTE block[kChannelBlockSize];
    void SetUp() override {
        std::memset(block, 0xEE, sizeof block);
        httptest::MakeTempFolder();
    }
    std::uint32_t Get(const HttpRequestRecord& r, const std::u16string& path = u"") {
        engine.Apply(r);
        std::uint32_t got = 0;
        return engine.Run(wce::FromUtf8(r.url), path, r.expectedSize, rec.Sink(), &got, r.requestType, r.resume,
                          block);
    }
};

TEST_F(GetFixture, ChannelDownloadKeepsTheTailAndCapsAt8188) {
    struct Case {
        std::size_t size;
        std::uint32_t want;
    } cases[] = {{100, 0}, {8188, 0}, {8189, kErrTooMuch}};
    for (auto c : cases) {
        SCOPED_TRACE(c.size);
        std::memset(block, 0xEE, sizeof block);
        TestServer srv([&](const HttpRequest&, Conn& conn) { conn.Send(Response(200, Pattern(c.size))); });
        auto r = Record(Url(srv, "/x"));
        r.expectedSize = static_cast<std::uint32_t>(c.size);
        EXPECT_EQ(Get(r), c.want);
        std::size_t stored = std::min<std::size_t>(c.size, kChannelReplyMax);
        if (c.want == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(block), stored), Pattern(stored));
        }
        for (std::size_t i = std::min<std::size_t>(c.size, 8188); i < sizeof block; ++i)
            ASSERT_EQ(block[i], 0xEE) << "byte " << i << " changed";
        // 2015 into the channel is not retried.
        EXPECT_EQ(srv.Requests().size(), 1u);
    }
}

TEST_F(GetFixture, UnknownSizeStallCountsAsComplete) {
    TestServer srv([](const HttpRequest&, Conn& conn) {
        conn.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Pattern(3000));
        conn.Sleep(5000);
    });
    auto r = Record(Url(srv, "/stall"));
    r.expectedSize = kSizeUnknown;
    r.timeoutMs = 400;
    EXPECT_EQ(Get(r), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 3000), Pattern(3000));
    EXPECT_EQ(block[3000], 0xEE);
    // Progress into the channel with an unknown size is 0.
    for (auto p : rec.Progress(3001)) EXPECT_EQ(p, 0u);
}

TEST_F(GetFixture, KnownSizeStallTimesOutWithoutRetry) {
    TestServer srv([](const HttpRequest&, Conn& conn) {
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + Pattern(1000));
        conn.Sleep(5000);
    });
    auto r = Record(Url(srv, "/stall"));
    r.expectedSize = 5000;
    r.timeoutMs = 400;
    EXPECT_EQ(Get(r), kErrReadTimeout);
    EXPECT_EQ(srv.Requests().size(), 1u);
}

TEST_F(GetFixture, FileDownloadResumeAndRestart) {
    const std::string full = Pattern(1000);
    std::atomic<bool> honourRange{true};
    TestServer srv([&](const HttpRequest& req, Conn& conn) {
        std::string range = req.Header("Range");
        if (!range.empty() && honourRange) {
            std::size_t from = std::stoul(range.substr(6));
            conn.Send(Response(206, full.substr(from)));
        } else {
            conn.Send(Response(200, full));
        }
    });
    const std::string host = httptest::HostPath("\\Temp\\part.bin");
    auto r = Record(Url(srv, "/f"));
    r.expectedSize = 1000;
    r.resume = 1;

    // A 400-byte partial file continues with a range request.
    httptest::WriteHost(host, full.substr(0, 400));
    EXPECT_EQ(Get(r, u"\\Temp\\part.bin"), 0u);
    EXPECT_EQ(httptest::ReadHost(host), full);
    EXPECT_EQ(srv.Requests().back().Header("Range"), "bytes=400-");
    auto progress = rec.Progress(3001);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 40u);
    EXPECT_EQ(progress.back(), 100u);

    // A complete file is fetched again from the start, even with resume set.
    EXPECT_EQ(Get(r, u"\\Temp\\part.bin"), 0u);
    EXPECT_EQ(srv.Requests().back().Header("Range"), "");
    EXPECT_EQ(httptest::ReadHost(host), full);

    // A server that ignores the range and sends the whole file with 200 gives 2013.
    honourRange = false;
    httptest::WriteHost(host, full.substr(0, 400));
    EXPECT_EQ(Get(r, u"\\Temp\\part.bin"), kErrRangeIgnored);
}

TEST_F(GetFixture, FileLengthChecks) {
    struct Case {
        const char* name;
        std::string response;
        std::uint32_t expected;
        std::uint32_t want;
    } cases[] = {
        {"no length, 404", "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\nmissing", 10, 404},
        {"no length, 200", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", 10, kErrNoLength},
        {"other length", Response(200, Pattern(20)), 10, kErrLengthMismatch},
        {"ends early", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + Pattern(500), 1000,
         kErrShort},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\nConnection: close\r\n\r\n" + Pattern(10), 10,
         kErrLengthMismatch},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer srv([&](const HttpRequest&, Conn& conn) {
            conn.Send(c.response);
            conn.Close();
        });
        auto r = Record(Url(srv, "/f"));
        r.expectedSize = c.expected;
        EXPECT_EQ(Get(r, u"\\Temp\\len.bin"), c.want);
        // Every one of these failures is retried: retries 0 gives two attempts.
        EXPECT_EQ(srv.Requests().size(), 2u);
    }
}

TEST_F(GetFixture, CancelEndsAfterTheCurrentChunkAndKeepsThePartialFile) {
    TestServer srv([](const HttpRequest&, Conn& conn) {
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n");
        for (int i = 0; i < 100 && conn.Send(Pattern(4000, i * 4000)); ++i) conn.Sleep(20);
    });
    auto r = Record(Url(srv, "/big"));
    r.expectedSize = 400000;
    std::thread canceller([&] {
        while (rec.Progress(3001).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.Cancel();
    });
    EXPECT_EQ(Get(r, u"\\Temp\\cancel.bin"), kErrCancelled);
    canceller.join();
    std::string kept = httptest::ReadHost(httptest::HostPath("\\Temp\\cancel.bin"));
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), 400000u);
    EXPECT_EQ(kept, Pattern(kept.size()));
    EXPECT_EQ(srv.Requests().size(), 1u);
}

TEST_F(GetFixture, RefusedLocalPaths) {
    TestServer srv([](const HttpRequest&, Conn& conn) { conn.Send(Response(200, "x")); });
    auto r = Record(Url(srv, "/f"));
    r.expectedSize = 1;
    for (const char16_t* p : {u"\\Temp\\tool.exe", u"\\Temp\\Lib.DLL", u"\\Temp\\x.exe.", u"\\..\\outside.bin"}) {
        SCOPED_TRACE(wce::ToUtf8(p));
        EXPECT_EQ(Get(r, p), kErrLocalFile);
    }
    EXPECT_TRUE(srv.Requests().empty());
}

TEST_F(GetFixture, AttemptsAndRefererFromTheRecord) {
    TestServer srv([](const HttpRequest&, Conn& conn) { conn.Send(Response(200, "abc")); });
    auto r = Record(Url(srv, "/f"));
    r.expectedSize = 3;
    r.retries = 0xFFFFFFFFu;  // no attempt at all
    EXPECT_EQ(Get(r), kErrInternal);
    EXPECT_TRUE(srv.Requests().empty());

    r.retries = 0;
    r.requestType = 5;
    EXPECT_EQ(Get(r), 0u);
    EXPECT_EQ(srv.Requests().back().Header("Referer"), wce::ToUtf8(hu::net::kGetReferer));
    r.requestType = 1;
    EXPECT_EQ(Get(r), 0u);
    bool found = true;
    srv.Requests().back().Header("Referer", &found);
    EXPECT_FALSE(found);
    // After a download the engine is back to its defaults.
    EXPECT_EQ(engine.TimeoutMs(), 15000u);
    EXPECT_EQ(engine.PauseMs(), 10u);
    EXPECT_EQ(engine.Attempts(), 2);
}

TEST_F(GetFixture, QuerySize) {
    TestServer srv([](const HttpRequest& req, Conn& conn) {
        if (req.target == "/sized") conn.Send(Response(200, Pattern(777)));
        else {
            conn.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nxyz");
            conn.Close();
        }
    });
    engine.Apply(Record(Url(srv, "/")));
    EXPECT_EQ(engine.QuerySize(wce::FromUtf8(Url(srv, "/sized")), 0), 777u);
    EXPECT_EQ(engine.QuerySize(wce::FromUtf8(Url(srv, "/none")), 0), 0u);
    EXPECT_EQ(engine.QuerySize(u"http://127.0.0.1:1/refused", 0), 0u);
}

struct NginxFixture : GetFixture {
    std::string docroot;
    std::unique_ptr<nettest::Nginx> nginx;
    void SetUp() override {
        GetFixture::SetUp();
        if (!nettest::Nginx::Installed()) GTEST_SKIP() << "nginx is not installed";
        docroot = wce::DeviceRoot() + "/www";
        ::mkdir(docroot.c_str(), 0755);
        httptest::WriteHost(docroot + "/big.bin", Pattern(3 * 1024 * 1024 + 17));
        httptest::WriteHost(docroot + "/small.txt", Pattern(5000));
        nginx = std::make_unique<nettest::Nginx>(docroot);
        ASSERT_TRUE(nginx->Running());
    }
};

TEST_F(NginxFixture, LargeFileResumeAndRedirect) {
    const std::string full = Pattern(3 * 1024 * 1024 + 17);
    const std::string host = httptest::HostPath("\\Temp\\big.bin");
    auto r = Record(nginx->Url("/big.bin"));
    r.expectedSize = static_cast<std::uint32_t>(full.size());
    r.pauseMs = 1;
    EXPECT_EQ(Get(r, u"\\Temp\\big.bin"), 0u);
    EXPECT_TRUE(httptest::ReadHost(host) == full);
    EXPECT_EQ(rec.Progress(3001).back(), 100u);

    // A real range request continues a cut file.
    httptest::WriteHost(host, full.substr(0, 1234567));
    r.resume = 1;
    EXPECT_EQ(Get(r, u"\\Temp\\big.bin"), 0u);
    EXPECT_TRUE(httptest::ReadHost(host) == full);

    // Redirects are followed.
    auto red = Record(nginx->Url("/redirect/small.txt"));
    red.expectedSize = 0;
    engine.Apply(red);
    EXPECT_EQ(engine.QuerySize(wce::FromUtf8(red.url), 0), 5000u);
    red.expectedSize = 5000;
    EXPECT_EQ(Get(red), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 5000), Pattern(5000));
}

TEST_F(NginxFixture, ChunkedBodyOfUnknownSize) {
    auto r = Record(nginx->Url("/chunked/small.txt"));
    r.expectedSize = kSizeUnknown;
    EXPECT_EQ(Get(r, u"\\Temp\\chunked.txt"), 0u);
    EXPECT_EQ(httptest::ReadHost(httptest::HostPath("\\Temp\\chunked.txt")), Pattern(5000));
    for (auto p : rec.Progress(3001)) EXPECT_EQ(p, 1u);
}

}  // namespace
