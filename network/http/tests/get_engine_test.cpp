// GET engine against servers on 127.0.0.1: channel and file downloads, resume, retries, time-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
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

// The tests drive one HttpGetEngine each against loopback servers whose lambdas script the exact
// bytes and delays of the answer. GetFixture::Get is the common path: Apply loads the record's
// settings, then Run downloads into the block when the path is empty and into the named file
// otherwise, while the Recorder collects the messages. Results are judged by the returned code,
// the bytes in the target and the requests the server counted, which reveal retries and ranges.
// The settings last for one download, so Get applies the record before each run. The nginx tests
// repeat the main cases against a real server and are skipped where it is not installed.
std::string Url(const TestServer& s, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(s.Port()) + path;
}

struct GetFixture : ::testing::Test {
    HttpGetEngine engine;
    httptest::Recorder rec;
    BYTE block[kChannelBlockSize];
    void SetUp() override {
        // The fill value makes bytes the engine never wrote recognisable afterwards.
        std::memset(block, 0xEE, sizeof block);
        httptest::MakeTempFolder();
    }
    std::uint32_t Get(const HttpRequestRecord& r, const std::u16string& path = u"") {
        // Apply has to come before each Run, since the engine returns to its default time-out,
        // pause and attempts after a download.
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
        // The previous case left its reply in the block, so the fill is renewed before the tail
        // can be checked.
        std::memset(block, 0xEE, sizeof block);
        TestServer srv([&](const HttpRequest&, Conn& conn) { conn.Send(Response(200, Pattern(c.size))); });
        auto r = Record(Url(srv, "/x"));
        // The expected size equals what the server sends, so the 8189 case can fail only on the
        // channel's limit and not on a length mismatch.
        r.expectedSize = static_cast<std::uint32_t>(c.size);
        EXPECT_EQ(Get(r), c.want);
        std::size_t stored = std::min<std::size_t>(c.size, kChannelReplyMax);
        if (c.want == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(block), stored), Pattern(stored));
        }
        // For 100 bytes the check covers everything from byte 100 on. For 8189 it starts at 8188,
        // so even the refused download must not touch the tail.
        for (std::size_t i = std::min<std::size_t>(c.size, 8188); i < sizeof block; ++i)
            ASSERT_EQ(block[i], 0xEE) << "byte " << i << " changed";
        // 2015 into the channel is not retried.
        EXPECT_EQ(srv.Requests().size(), 1u);
    }
}

TEST_F(GetFixture, UnknownSizeStallCountsAsComplete) {
    TestServer srv([](const HttpRequest&, Conn& conn) {
        // Without a Content-Length and with the connection left open, nothing marks the end of the
        // body; only the 400 ms time-out does, long before the 5000 ms sleep is over.
        conn.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Pattern(3000));
        conn.Sleep(5000);
    });
    auto r = Record(Url(srv, "/stall"));
    r.expectedSize = kSizeUnknown;
    r.timeoutMs = 400;
    EXPECT_EQ(Get(r), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 3000), Pattern(3000));
    // The byte right after the reply is untouched, so no terminating zero is added.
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
    // Here 5000 bytes were expected and 1000 came, so the same silence is an error. It is also
    // final after one request, unlike a connection that closes early, which is tried twice.
    EXPECT_EQ(Get(r), kErrReadTimeout);
    EXPECT_EQ(srv.Requests().size(), 1u);
}

TEST_F(GetFixture, FileDownloadResumeAndRestart) {
    const std::string full = Pattern(1000);
    // Atomic because the server's handler reads it while the test thread, which is blocked in Get
    // during a download, changes it between downloads.
    std::atomic<bool> honourRange{true};
    TestServer srv([&](const HttpRequest& req, Conn& conn) {
        std::string range = req.Header("Range");
        if (!range.empty() && honourRange) {
            // Skipping the six characters of "bytes=" leaves "400-", and stoul stops at the dash,
            // giving 400.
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
    // Progress counts the kept part: 400 of 1000 bytes are already there, so the first report is
    // 40 percent and not 0.
    EXPECT_EQ(progress.front(), 40u);
    EXPECT_EQ(progress.back(), 100u);

    // A complete file is fetched again from the start, even with resume set.
    EXPECT_EQ(Get(r, u"\\Temp\\part.bin"), 0u);
    EXPECT_EQ(srv.Requests().back().Header("Range"), "");
    EXPECT_EQ(httptest::ReadHost(host), full);

    // A server that ignores the range and sends the whole file with 200 gives 2013.
    honourRange = false;
    // The step before left a complete file, which would be fetched without a range, so the partial
    // one has to be put back.
    httptest::WriteHost(host, full.substr(0, 400));
    EXPECT_EQ(Get(r, u"\\Temp\\part.bin"), kErrRangeIgnored);
}

TEST_F(GetFixture, FileLengthChecks) {
    struct Case {
        const char* name;
        std::string response;
        std::uint32_t expected;
        // A 404 is reported as the status even though its length is missing too; the same gap
        // under a 200 gives kErrNoLength. In the last case exactly the 10 expected bytes arrive,
        // yet "12abc" as the length still gives a mismatch.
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
            // Closing at once lets the engine see the end of the body, so 500 of 1000 bytes end as
            // kErrShort and not as a time-out.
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
        // A hundred pieces of 4000 bytes make the announced 400000, and the pauses stretch them
        // over about two seconds, which leaves time to cancel. Send returning false ends the loop
        // once the client has gone.
        for (int i = 0; i < 100 && conn.Send(Pattern(4000, i * 4000)); ++i) conn.Sleep(20);
    });
    auto r = Record(Url(srv, "/big"));
    r.expectedSize = 400000;
    // Get blocks the test thread, so the cancel must come from another one. It waits for the first
    // progress message so that the download is under way.
    std::thread canceller([&] {
        while (rec.Progress(3001).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.Cancel();
    });
    EXPECT_EQ(Get(r, u"\\Temp\\cancel.bin"), kErrCancelled);
    canceller.join();
    std::string kept = httptest::ReadHost(httptest::HostPath("\\Temp\\cancel.bin"));
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), 400000u);
    // The partial file has to be an exact prefix of the body, otherwise a later resume would join
    // wrong data.
    EXPECT_EQ(kept, Pattern(kept.size()));
    // A cancel is not retried, although the failures in FileLengthChecks are.
    EXPECT_EQ(srv.Requests().size(), 1u);
}

// Files beside a target that carry its name: a restart must leave nothing of its own behind.
std::vector<std::string> Leftovers(const std::string& name) {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(httptest::HostPath("\\Temp"))) {
        std::string n = e.path().filename().string();
        // The target itself is skipped and any other name containing it counts, so "keep.bin" with
        // something added before or after it would be found.
        if (n != name && n.find(name) != std::string::npos) out.push_back(n);
    }
    return out;
}

TEST_F(GetFixture, AFailedRedownloadKeepsTheOldFile) {
    // The old content starts at pattern offset 7 while the served bodies start at 0, so the two
    // are not built from the same start.
    const std::string old = Pattern(100000, 7);
    struct Case {
        const char* name;
        std::uint32_t expected;  // the record's expected size
        // The chunk size 320 is hexadecimal, 800 bytes. One case sends the whole chunk but no
        // closing zero chunk, the other stops after 500 of the 800; both must count as cut short,
        // not as a complete body of unknown size.
        std::string response;
        std::uint32_t want;
    } cases[] = {
        {"size unknown, 404 with a body", kSizeUnknown, Response(404, "gone"), 404},
        {"size unknown, 500 without a length", kSizeUnknown,
         "HTTP/1.1 500 Oops\r\nConnection: close\r\n\r\nserver error", 500},
        {"size unknown, 301 without a location", kSizeUnknown, Response(301, "moved"), 301},
        {"size unknown, the server ends before the length it announced", kSizeUnknown,
         "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + Pattern(800), kErrShort},
        {"size unknown, a chunked body without its last chunk", kSizeUnknown,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n320\r\n" + Pattern(800) + "\r\n", kErrShort},
        {"size unknown, a chunked body cut inside a chunk", kSizeUnknown,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n320\r\n" + Pattern(500), kErrShort},
        {"known size, 404 without a length", 100000, "HTTP/1.1 404 X\r\nConnection: close\r\n\r\nnope", 404},
        {"known size, another length", 100000, Response(200, Pattern(4)), kErrLengthMismatch},
        {"known size, the server ends early", 100000,
         "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + Pattern(50000), kErrShort},
    };
    const std::string host = httptest::HostPath("\\Temp\\keep.bin");
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh copy of the old file, so damage done by one can't hide in
        // or spill into the next.
        httptest::WriteHost(host, old);
        TestServer srv([&](const HttpRequest&, Conn& conn) {
            conn.Send(c.response);
            conn.Close();
        });
        auto r = Record(Url(srv, "/f"));
        r.expectedSize = c.expected;
        EXPECT_EQ(Get(r, u"\\Temp\\keep.bin"), c.want);
        EXPECT_TRUE(httptest::ReadHost(host) == old) << "the old file was changed";
        EXPECT_TRUE(Leftovers("keep.bin").empty());
        // Each is retried; the second attempt finds the old file still whole.
        EXPECT_EQ(srv.Requests().size(), 2u);
    }
    // The status of a refused size-unknown answer is the one reported.
    TestServer srv([](const HttpRequest&, Conn& conn) { conn.Send(Response(404, "gone")); });
    auto r = Record(Url(srv, "/f"));
    r.expectedSize = kSizeUnknown;
    EXPECT_EQ(Get(r, u"\\Temp\\keep.bin"), 404u);
    // The last status stays readable after the download has ended.
    EXPECT_EQ(engine.LastStatus(), 404);
}

TEST_F(GetFixture, AGoodRedownloadReplacesTheOldFileWhole) {
    const std::string host = httptest::HostPath("\\Temp\\swap.bin");
    for (std::uint32_t expected : {kSizeUnknown, 60000u}) {
        SCOPED_TRACE(expected);
        // The old file is longer than the new one, so writing over it without cutting it would
        // leave 40000 stale bytes at the end.
        httptest::WriteHost(host, Pattern(100000, 7));
        TestServer srv([](const HttpRequest&, Conn& conn) { conn.Send(Response(200, Pattern(60000))); });
        auto r = Record(Url(srv, "/f"));
        r.expectedSize = expected;
        EXPECT_EQ(Get(r, u"\\Temp\\swap.bin"), 0u);
        EXPECT_TRUE(httptest::ReadHost(host) == Pattern(60000));
        // Nothing else carrying the target's name may remain once the new file is in place.
        EXPECT_TRUE(Leftovers("swap.bin").empty());
    }
}

TEST_F(GetFixture, ACancelledRestartKeepsTheOldFileAndAPartialStillResumes) {
    const std::size_t total = 400000;
    TestServer srv([&](const HttpRequest& req, Conn& conn) {
        std::string range = req.Header("Range");
        // No range means offset 0 and status 200; any other offset gives 206, with Content-Length
        // covering only the remaining bytes.
        std::size_t from = range.empty() ? 0 : std::stoul(range.substr(6));
        conn.Send(std::string("HTTP/1.1 ") + (from ? "206" : "200") + " X\r\nContent-Length: " +
                  std::to_string(total - from) + "\r\n\r\n");
        for (std::size_t at = from; at < total; at += 4000) {
            // A resumed download may start at an offset that is not a multiple of 4000, so the
            // last piece is cut to what remains. A failed Send means the client has cancelled.
            if (!conn.Send(Pattern(std::min<std::size_t>(4000, total - at), at))) return;
            if (range.empty()) conn.Sleep(20);  // slow enough to cancel a fresh or restarted download
        }
    });
    auto r = Record(Url(srv, "/big"));
    r.expectedSize = static_cast<std::uint32_t>(total);
    r.resume = 1;
    auto cancelAtFirstProgress = [&] {
        return std::thread([&] {
            // Counting the messages already there keeps progress from the first run from setting
            // off the second cancel.
            std::size_t seen = rec.Progress(3001).size();
            while (rec.Progress(3001).size() == seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            engine.Cancel();
        });
    };

    // A complete old file is fetched again from the start; cancelling that leaves it as it was.
    const std::string host = httptest::HostPath("\\Temp\\restart.bin");
    // The old file has exactly the expected 400000 bytes, so it counts as complete and is fetched
    // anew even though resume is set.
    const std::string old = Pattern(total, 3);
    httptest::WriteHost(host, old);
    std::thread c1 = cancelAtFirstProgress();
    EXPECT_EQ(Get(r, u"\\Temp\\restart.bin"), kErrCancelled);
    c1.join();
    EXPECT_EQ(srv.Requests().back().Header("Range"), "");
    EXPECT_TRUE(httptest::ReadHost(host) == old) << "the cancelled restart changed the old file";
    EXPECT_TRUE(Leftovers("restart.bin").empty());

    // A fresh download cancelled part-way keeps its partial file, and a later request resumes it.
    const std::string part = httptest::HostPath("\\Temp\\partial.bin");
    std::thread c2 = cancelAtFirstProgress();
    EXPECT_EQ(Get(r, u"\\Temp\\partial.bin"), kErrCancelled);
    c2.join();
    std::string kept = httptest::ReadHost(part);
    // Both bounds matter for the next step: an empty file would give no range to ask for, and one
    // of full length would be restarted instead of resumed.
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LT(kept.size(), total);
    EXPECT_TRUE(kept == Pattern(kept.size()));
    EXPECT_EQ(Get(r, u"\\Temp\\partial.bin"), 0u);
    EXPECT_EQ(srv.Requests().back().Header("Range"), "bytes=" + std::to_string(kept.size()) + "-");
    EXPECT_TRUE(httptest::ReadHost(part) == Pattern(total));
}

TEST_F(GetFixture, SizeUnknownResumeNeedsTheRangeHonoured) {
    const std::string host = httptest::HostPath("\\Temp\\grow.bin");
    const std::string full = Pattern(9000);
    std::atomic<bool> honour{true};
    TestServer srv([&](const HttpRequest& req, Conn& conn) {
        std::string range = req.Header("Range");
        // With honour off, the offset falls back to 0 and the whole file goes out with 200,
        // whatever range was asked for.
        std::size_t from = range.empty() || !honour ? 0 : std::stoul(range.substr(6));
        conn.Send(Response(from ? 206 : 200, full.substr(from)));
    });
    auto r = Record(Url(srv, "/f"));
    r.expectedSize = kSizeUnknown;
    r.resume = 1;
    httptest::WriteHost(host, full.substr(0, 3000));
    // With no known size, the engine can't tell whether 3000 bytes are the whole file, so it asks
    // for the rest and appends the 6000 bytes of the 206 answer.
    EXPECT_EQ(Get(r, u"\\Temp\\grow.bin"), 0u);
    EXPECT_TRUE(httptest::ReadHost(host) == full);
    // The whole file sent again (200) would land after the kept part: refused, the file kept.
    honour = false;
    httptest::WriteHost(host, full.substr(0, 3000));
    // Appending the 200 answer would make a file of 3000 + 9000 = 12000 bytes with its beginning
    // repeated.
    EXPECT_EQ(Get(r, u"\\Temp\\grow.bin"), kErrRangeIgnored);
    EXPECT_TRUE(httptest::ReadHost(host) == full.substr(0, 3000));
}

TEST_F(GetFixture, RefusedLocalPaths) {
    TestServer srv([](const HttpRequest&, Conn& conn) { conn.Send(Response(200, "x")); });
    auto r = Record(Url(srv, "/f"));
    r.expectedSize = 1;
    // The extension check ignores case, and it also catches "x.exe." because Windows drops a
    // trailing dot from a file name. The last path climbs out of the root with "..".
    for (const char16_t* p : {u"\\Temp\\tool.exe", u"\\Temp\\Lib.DLL", u"\\Temp\\x.exe.", u"\\..\\outside.bin"}) {
        SCOPED_TRACE(wce::ToUtf8(p));
        EXPECT_EQ(Get(r, p), kErrLocalFile);
    }
    // The path is checked before any connection is made, so the server sees nothing.
    EXPECT_TRUE(srv.Requests().empty());
}

TEST_F(GetFixture, AttemptsAndRefererFromTheRecord) {
    TestServer srv([](const HttpRequest&, Conn& conn) { conn.Send(Response(200, "abc")); });
    auto r = Record(Url(srv, "/f"));
    r.expectedSize = 3;
    r.retries = 0xFFFFFFFFu;  // no attempt at all
    // With no attempt made there is neither a status nor a transfer error to pass on, and the
    // result is kErrInternal.
    EXPECT_EQ(Get(r), kErrInternal);
    EXPECT_TRUE(srv.Requests().empty());

    r.retries = 0;
    // Type 5 sends the Referer header and type 1, further down, leaves it out.
    r.requestType = 5;
    EXPECT_EQ(Get(r), 0u);
    EXPECT_EQ(srv.Requests().back().Header("Referer"), wce::ToUtf8(hu::net::kGetReferer));
    r.requestType = 1;
    EXPECT_EQ(Get(r), 0u);
    // Starting from true proves that the lookup itself reports the header as absent; the returned
    // text alone would not tell an absent header from an empty one.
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
    // QuerySize takes its address as an argument, so only the settings of this record matter here,
    // not its URL.
    engine.Apply(Record(Url(srv, "/")));
    EXPECT_EQ(engine.QuerySize(wce::FromUtf8(Url(srv, "/sized")), 0), 777u);
    EXPECT_EQ(engine.QuerySize(wce::FromUtf8(Url(srv, "/none")), 0), 0u);
    // A refused connection gives 0 just like an answer without a length, so a caller can't tell
    // the two apart by the result.
    EXPECT_EQ(engine.QuerySize(u"http://127.0.0.1:1/refused", 0), 0u);
}

struct NginxFixture : GetFixture {
    std::string docroot;
    std::unique_ptr<nettest::Nginx> nginx;
    void SetUp() override {
        // The base set-up must run too, as it fills the block and makes the temporary folder the
        // tests write to.
        GetFixture::SetUp();
        // The skip leaves SetUp at once, and gtest then doesn't run the test body, so the null
        // nginx pointer is never used.
        if (!nettest::Nginx::Installed()) GTEST_SKIP() << "nginx is not installed";
        docroot = wce::DeviceRoot() + "/www";
        ::mkdir(docroot.c_str(), 0755);
        // The size comes to 3145745 bytes, an odd number, so reads of any even buffer size end
        // with a partly filled one.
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
    // 1234567 of the 3145745 bytes are on disk, which leaves 1911178 to fetch. The comparison of
    // the whole file would show a join at the wrong place.
    r.resume = 1;
    EXPECT_EQ(Get(r, u"\\Temp\\big.bin"), 0u);
    EXPECT_TRUE(httptest::ReadHost(host) == full);

    // Redirects are followed.
    auto red = Record(nginx->Url("/redirect/small.txt"));
    red.expectedSize = 0;
    engine.Apply(red);
    // The size is that of the file the redirect leads to, not that of the redirect answer's own
    // body.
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
    // Into a file of unknown size the progress value is 1, where the channel download above
    // reports 0.
    for (auto p : rec.Progress(3001)) EXPECT_EQ(p, 1u);
}

}  // namespace
