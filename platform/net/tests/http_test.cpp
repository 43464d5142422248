// WinInet over HTTP against a loopback server: status, headers, bodies, ranges, redirects,
// chunking, early ends, time-outs, cancellation from another thread and request headers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/net/tests/support/test_server.h"
#include "platform/net/wininet.h"

using nettest::Conn;
using nettest::HttpRequest;
using nettest::Pattern;
using nettest::Response;

namespace {

// The tests talk to 127.0.0.1 only, never through a proxy of the environment.
const int kNoProxy = (setenv("no_proxy", "127.0.0.1,localhost", 1), setenv("NO_PROXY", "127.0.0.1,localhost", 1), 0);

const std::string kBig = Pattern(10000);

void Route(const HttpRequest& req, Conn& c) {
    const std::string& t = req.target;
    if (t == "/ok") {
        c.Send(Response(200, kBig, {"Date: Sun, 06 Nov 1994 08:49:37 GMT", "Content-Type: text/plain"}));
    } else if (t == "/empty") {
        c.Send(Response(200, ""));
    } else if (t == "/file") {
        // Honours "Range: bytes=N-" with 206, like a file server.
        std::string range = req.Header("Range");
        if (range.rfind("bytes=", 0) == 0) {
            std::size_t from = std::stoul(range.substr(6));
            c.Send(Response(206, kBig.substr(from),
                            {"Content-Range: bytes " + std::to_string(from) + "-9999/10000"}));
        } else {
            c.Send(Response(200, kBig));
        }
    } else if (t == "/moved") {
        c.Send(Response(301, "gone", {"Location: /ok"}));
    } else if (t == "/found") {
        c.Send(Response(302, "", {"Location: http://127.0.0.1:" + req.Header("Host").substr(10) + "/echo"}));
    } else if (t == "/loop") {
        c.Send(Response(302, "", {"Location: /loop"}));
    } else if (t == "/to-ftp") {
        c.Send(Response(302, "", {"Location: ftp://127.0.0.1/x"}));
    } else if (t == "/missing") {
        c.Send(Response(404, "<html>not here</html>", {}, false));
        c.Close();
    } else if (t == "/chunked") {
        c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        c.Send("5\r\nhello\r\n");
        c.Sleep(50);
        c.Send("7\r\n, world\r\n0\r\n\r\n");
    } else if (t == "/chunked-cut") {
        // Two chunks, then the connection closes without the last (empty) chunk.
        c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        c.Send("5\r\nhello\r\n");
        c.Sleep(50);
        c.Send("7\r\n, world\r\n");
        c.Close();
    } else if (t == "/chunked-cut-inside") {
        // A chunk announced as 100 bytes of which 10 come.
        c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n0123456789");
        c.Close();
    } else if (t == "/short") {
        // Announces 1000 bytes, sends 400 and closes.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + Pattern(400));
        c.Close();
    } else if (t == "/stall-body") {
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + Pattern(3000));
        c.Sleep(20000);
        c.Close();
    } else if (t == "/stall-head") {
        c.Sleep(20000);
        c.Close();
    } else if (t == "/slow") {
        // 5 pieces 100 ms apart: slow, but never idle for the receive time-out.
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n");
        for (int i = 0; i < 5; ++i) {
            c.Sleep(100);
            c.Send(Pattern(100, std::size_t(i) * 100));
        }
    } else if (t == "/large") {
        std::string body = Pattern(3 * 1024 * 1024);
        c.Send(Response(200, body));
    } else if (t == "/date-bad") {
        c.Send(Response(200, "x", {"Date: yesterday"}));
    } else {  // /echo and others: the method and body back
        c.Send(Response(200, req.method + " " + req.version + " " + req.body));
    }
}

class Http : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = InternetOpenW(u"Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)", INTERNET_OPEN_TYPE_PRECONFIG,
                                 nullptr, nullptr, 0);
        ASSERT_NE(session_, nullptr);
        conn_ = InternetConnectW(session_, u"127.0.0.1", INTERNET_PORT(server_.Port()), nullptr, nullptr,
                                 INTERNET_SERVICE_HTTP, 0, 0);
        ASSERT_NE(conn_, nullptr);
    }
    void TearDown() override {
        if (session_) InternetCloseHandle(session_);
    }
    HINTERNET Open(const char16_t* path, const char16_t* verb = u"GET", const char16_t* version = nullptr,
                   const char16_t* referrer = nullptr) {
        LPCWSTR accept[] = {u"*/*", nullptr};
        return HttpOpenRequestW(conn_, verb, path, version, referrer, accept,
                                INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, 0);
    }
    static DWORD Number(HINTERNET req, DWORD level) {
        DWORD v = 0, len = sizeof v;
        EXPECT_TRUE(HttpQueryInfoW(req, level | HTTP_QUERY_FLAG_NUMBER, &v, &len, nullptr)) << GetLastError();
        return v;
    }
    static std::string ReadAll(HINTERNET req, DWORD chunk = 4096) {
        std::string out, buf(chunk, '\0');
        for (;;) {
            DWORD got = 0;
            if (!InternetReadFile(req, buf.data(), chunk, &got)) {
                ADD_FAILURE() << "read failed " << GetLastError();
                return out;
            }
            EXPECT_LE(got, chunk);
            if (got == 0) return out;
            out.append(buf.data(), got);
        }
    }

    nettest::TestServer server_{Route};
    HINTERNET session_ = nullptr;
    HINTERNET conn_ = nullptr;
};

TEST_F(Http, GetReturnsStatusHeadersAndBody) {
    HINTERNET req = Open(u"/ok", u"GET", nullptr, u"http://referrer.test/");
    ASSERT_NE(req, nullptr);
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(Number(req, HTTP_QUERY_STATUS_CODE), 200u);
    EXPECT_EQ(Number(req, HTTP_QUERY_CONTENT_LENGTH), 10000u);

    char text[16];
    DWORD len = sizeof text;
    ASSERT_TRUE(HttpQueryInfoA(req, HTTP_QUERY_CONTENT_LENGTH, text, &len, nullptr));
    EXPECT_STREQ(text, "10000");
    EXPECT_EQ(len, 5u);
    WCHAR wtext[16];
    len = sizeof wtext;
    ASSERT_TRUE(HttpQueryInfoW(req, HTTP_QUERY_STATUS_CODE, wtext, &len, nullptr));
    EXPECT_EQ(std::u16string(wtext), u"200");
    EXPECT_EQ(len, 6u);

    SYSTEMTIME st{};
    len = sizeof st;
    ASSERT_TRUE(HttpQueryInfoA(req, HTTP_QUERY_DATE | HTTP_QUERY_FLAG_SYSTEMTIME, &st, &len, nullptr));
    EXPECT_EQ(st.wYear, 1994);
    EXPECT_EQ(st.wMonth, 11);
    EXPECT_EQ(st.wDay, 6);
    EXPECT_EQ(st.wDayOfWeek, 0);
    EXPECT_EQ(st.wHour, 8);
    EXPECT_EQ(st.wMinute, 49);
    EXPECT_EQ(st.wSecond, 37);

    EXPECT_EQ(ReadAll(req), kBig);
    auto seen = server_.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].version, "HTTP/1.1");
    EXPECT_EQ(seen[0].Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)");
    EXPECT_EQ(seen[0].Header("Accept"), "*/*");
    EXPECT_EQ(seen[0].Header("Referer"), "http://referrer.test/");
    EXPECT_EQ(seen[0].Count("Content-Type"), 0);
    EXPECT_EQ(seen[0].Count("Range"), 0);
}

TEST_F(Http, ReadsNeverExceedTheAskedSize) {
    for (DWORD chunk : {1u, 7u, 4096u, 65536u}) {
        SCOPED_TRACE(chunk);
        HINTERNET req = Open(u"/ok");
        ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
        EXPECT_EQ(ReadAll(req, chunk), kBig);
        // Further reads keep reporting the end.
        char b[4];
        DWORD got = 99;
        EXPECT_TRUE(InternetReadFile(req, b, sizeof b, &got));
        EXPECT_EQ(got, 0u);
        InternetCloseHandle(req);
    }
}

TEST_F(Http, RangeRequestGetsThePartialBody) {
    HINTERNET req = Open(u"/file");
    const char16_t* range = u"Range: bytes=400-\r\n";
    ASSERT_TRUE(HttpSendRequestW(req, range, DWORD(-1), nullptr, 0));
    EXPECT_EQ(Number(req, HTTP_QUERY_STATUS_CODE), 206u);
    EXPECT_EQ(Number(req, HTTP_QUERY_CONTENT_LENGTH), 9600u);
    EXPECT_EQ(ReadAll(req), kBig.substr(400));
    EXPECT_EQ(server_.Requests().back().Header("Range"), "bytes=400-");
}

TEST_F(Http, RedirectsAreFollowed) {
    HINTERNET req = Open(u"/moved");
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(Number(req, HTTP_QUERY_STATUS_CODE), 200u);
    EXPECT_EQ(Number(req, HTTP_QUERY_CONTENT_LENGTH), 10000u);  // the final response's headers
    EXPECT_EQ(ReadAll(req), kBig);

    // A POST answered with 302 goes on as a GET without the body.
    HINTERNET post = Open(u"/found", u"POST");
    char body[] = "a=1";
    ASSERT_TRUE(HttpSendRequestW(post, nullptr, 0, body, 3)) << GetLastError();
    EXPECT_EQ(ReadAll(post), "GET HTTP/1.1 ");
}

TEST_F(Http, BadRedirectsFail) {
    struct Case {
        const char16_t* path;
        DWORD err;
    } cases[] = {{u"/loop", ERROR_HTTP_REDIRECT_FAILED}, {u"/to-ftp", ERROR_HTTP_REDIRECT_FAILED}};
    for (const Case& c : cases) {
        HINTERNET req = Open(c.path);
        EXPECT_FALSE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
        EXPECT_EQ(GetLastError(), c.err);
        // Nothing was received: the request has no response to query or read.
        DWORD v, len = sizeof v;
        EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &v, &len, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
    }
}

TEST_F(Http, ErrorStatusIsAResponseWithoutLength) {
    HINTERNET req = Open(u"/missing");
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Number(req, HTTP_QUERY_STATUS_CODE), 404u);
    DWORD v, len = sizeof v;
    EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &v, &len, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HTTP_HEADER_NOT_FOUND));
    EXPECT_EQ(ReadAll(req), "<html>not here</html>");
}

TEST_F(Http, ChunkedBodyArrivesDecoded) {
    HINTERNET req = Open(u"/chunked");
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    DWORD v, len = sizeof v;
    EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &v, &len, nullptr));
    EXPECT_EQ(ReadAll(req, 3), "hello, world");
}

TEST_F(Http, ServerEndingEarlyIsTheEndOfTheBody) {
    HINTERNET req = Open(u"/short");
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Number(req, HTTP_QUERY_CONTENT_LENGTH), 1000u);
    EXPECT_EQ(ReadAll(req), Pattern(400));
}

TEST_F(Http, AChunkedBodyCutShortFailsItsLastRead) {
    // Unlike a body shorter than its length, a chunked body says where it ends: one that stops
    // before its last chunk is cut, and the read that meets the cut fails after the data before it.
    for (const char16_t* path : {u"/chunked-cut", u"/chunked-cut-inside"}) {
        SCOPED_TRACE(wce::ToUtf8(path));
        HINTERNET req = Open(path);
        ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
        std::string body, buf(64, '\0');
        DWORD got = 0;
        BOOL ok = TRUE;
        while ((ok = InternetReadFile(req, buf.data(), DWORD(buf.size()), &got)) && got > 0) body.append(buf.data(), got);
        EXPECT_FALSE(ok);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_CONNECTION_ABORTED));
        EXPECT_EQ(body, std::u16string_view(path) == u"/chunked-cut" ? "hello, world" : "0123456789");
    }
}

TEST_F(Http, EmptyBodyAndLargeBody) {
    HINTERNET req = Open(u"/empty");
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadAll(req), "");
    // Larger than what the layer buffers: the transfer pauses and resumes under a slow reader.
    HINTERNET big = Open(u"/large");
    ASSERT_TRUE(HttpSendRequestW(big, nullptr, 0, nullptr, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ReadAll(big), Pattern(3 * 1024 * 1024));
}

TEST_F(Http, BadHeaderValuesAreRefused) {
    HINTERNET req = Open(u"/date-bad");
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    SYSTEMTIME st;
    DWORD len = sizeof st;
    EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_DATE | HTTP_QUERY_FLAG_SYSTEMTIME, &st, &len, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HTTP_INVALID_HEADER));
    char small[4];
    len = sizeof small;
    EXPECT_FALSE(HttpQueryInfoA(req, HTTP_QUERY_DATE, small, &len, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(len, 10u);  // "yesterday" and the NUL
    DWORD v;
    len = sizeof v;
    EXPECT_FALSE(HttpQueryInfoW(req, HTTP_QUERY_DATE | HTTP_QUERY_FLAG_NUMBER, &v, &len, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HTTP_INVALID_HEADER));
    DWORD index = 1;
    len = sizeof small;
    EXPECT_FALSE(HttpQueryInfoA(req, HTTP_QUERY_DATE, small, &len, &index));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HTTP_HEADER_NOT_FOUND));
}

TEST_F(Http, PostSendsTheBodyWithItsRealLength) {
    // The header block of the POST engine, with its quirks: a space before a colon, a length line
    // ended by CR LF LF, and here a length that does not match the body.
    std::string block =
        "Accept: */*\r\nCache-Control: no_cache\r\nUser-Agent: Orvex\r\nAccept-Language: UTF-16\r\n"
        "Connection: Keep-Alive\r\nContent-Type : application/json; charset=utf-8\r\nContent-Length: 3\r\n\n";
    std::string body = "{\"key\":\"value\"}";
    LPCSTR accept[] = {"*/*", nullptr};
    HINTERNET req = HttpOpenRequestA(conn_, "POST", "/echo", "HTTP/1.0", nullptr, accept, 0xA0000000u, 0);
    ASSERT_NE(req, nullptr);
    ASSERT_TRUE(HttpSendRequestA(req, block.c_str(), DWORD(block.size()), body.data(), DWORD(body.size())))
        << GetLastError();
    EXPECT_EQ(ReadAll(req), "POST HTTP/1.0 " + body);
    HttpRequest seen = server_.Requests().back();
    EXPECT_EQ(seen.Header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(seen.Count("Content-Length"), 1);
    EXPECT_EQ(seen.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(seen.Header("User-Agent"), "Orvex");
    EXPECT_EQ(seen.Count("User-Agent"), 1);
    EXPECT_EQ(seen.Count("Expect"), 0);

    // The method field 0 sends a GET through the same calls; an empty POST has a zero length.
    HINTERNET get = HttpOpenRequestA(conn_, "GET", "/echo", "HTTP/1.0", nullptr, accept, 0xA0000000u, 0);
    ASSERT_TRUE(HttpSendRequestA(get, "Accept: */*\r\n", DWORD(-1), nullptr, 0));
    EXPECT_EQ(ReadAll(get), "GET HTTP/1.0 ");
    HINTERNET empty = HttpOpenRequestA(conn_, "POST", "/echo", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(HttpSendRequestA(empty, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadAll(empty), "POST HTTP/1.1 ");
    EXPECT_EQ(server_.Requests().back().Header("Content-Length"), "0");
    EXPECT_EQ(server_.Requests().back().Count("Accept"), 0);
}

TEST_F(Http, HeaderBlockCannotInjectOrMalform) {
    HINTERNET req = Open(u"/echo");
    EXPECT_FALSE(HttpSendRequestA(req, "NoColonHere\r\n", DWORD(-1), nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HTTP_INVALID_HEADER));
    EXPECT_FALSE(HttpSendRequestA(req, "Bad Name: x\r\n", DWORD(-1), nullptr, 0));
    // A bare LF ends a line: the second header stands on its own and is well formed.
    ASSERT_TRUE(HttpSendRequestA(req, "X-One: 1\nX-Two: 2", DWORD(-1), nullptr, 0));
    ReadAll(req);
    HttpRequest seen = server_.Requests().back();
    EXPECT_EQ(seen.Header("X-One"), "1");
    EXPECT_EQ(seen.Header("X-Two"), "2");
    // The same handle can be sent again: a fresh exchange.
    ASSERT_TRUE(HttpSendRequestA(req, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadAll(req), "GET HTTP/1.1 ");
    // Control characters in the path are refused before anything is sent.
    EXPECT_EQ(HttpOpenRequestW(conn_, u"GET", u"/a\r\nX: y", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INVALID_URL));
}

TEST_F(Http, ReceiveTimeOutEndsAStalledRead) {
    DWORD ms = 300;
    ASSERT_TRUE(InternetSetOptionW(conn_, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms));
    HINTERNET req = Open(u"/stall-body");
    ASSERT_TRUE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    char buf[4096];
    DWORD got = 0;
    ASSERT_TRUE(InternetReadFile(req, buf, sizeof buf, &got));
    EXPECT_EQ(got, 3000u);  // what has arrived is handed over at once
    EXPECT_FALSE(InternetReadFile(req, buf, sizeof buf, &got));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_TIMEOUT));

    HINTERNET head = Open(u"/stall-head");
    EXPECT_FALSE(HttpSendRequestW(head, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_TIMEOUT));

    // A slow server that keeps sending is not timed out.
    HINTERNET slow = Open(u"/slow");
    ASSERT_TRUE(HttpSendRequestW(slow, nullptr, 0, nullptr, 0));
    EXPECT_EQ(ReadAll(slow), Pattern(500));
}

TEST_F(Http, TimeOutsAreInheritedWhenHandlesOpen) {
    DWORD ms = 300;
    ASSERT_TRUE(InternetSetOptionW(session_, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms));
    HINTERNET conn = InternetConnectW(session_, u"127.0.0.1", INTERNET_PORT(server_.Port()), nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET req = HttpOpenRequestW(conn, u"GET", u"/stall-head", nullptr, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_TIMEOUT));
}

TEST_F(Http, OptionErrors) {
    DWORD ms = 15000;
    EXPECT_TRUE(InternetSetOptionW(conn_, INTERNET_OPTION_CONNECT_TIMEOUT, &ms, sizeof ms));
    EXPECT_FALSE(InternetSetOptionW(conn_, INTERNET_OPTION_CONNECT_TIMEOUT, &ms, 2));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_BAD_OPTION_LENGTH));
    EXPECT_FALSE(InternetSetOptionW(conn_, 9999, &ms, sizeof ms));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INVALID_OPTION));
    EXPECT_FALSE(InternetSetOptionW(reinterpret_cast<HINTERNET>(0x1234), INTERNET_OPTION_CONNECT_TIMEOUT, &ms, 4));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Http, CloseFromAnotherThreadEndsABlockedCall) {
    for (const char16_t* path : {u"/stall-body", u"/stall-head"}) {
        SCOPED_TRACE(std::string(path, path + 11));
        HINTERNET session = InternetOpenA("t", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        HINTERNET conn = InternetConnectA(session, "127.0.0.1", INTERNET_PORT(server_.Port()), nullptr, nullptr,
                                          INTERNET_SERVICE_HTTP, 0, 0);
        HINTERNET req = HttpOpenRequestW(conn, u"GET", path, nullptr, nullptr, nullptr, 0, 0);
        std::atomic<bool> done{false};
        DWORD err = 0;
        std::thread worker([&] {
            BOOL ok = HttpSendRequestW(req, nullptr, 0, nullptr, 0);
            char buf[4096];
            DWORD got;
            while (ok && InternetReadFile(req, buf, sizeof buf, &got) && got > 0) {
            }
            err = GetLastError();
            done = true;
        });
        // The request at the server, then a moment for the worker to be blocked in its call.
        const std::size_t before = server_.Requests().size();
        for (int i = 0; i < 6000 && server_.Requests().size() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(done);
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(InternetCloseHandle(session));  // closes the connection and the request too
        worker.join();
        // Ended by the close, not by the server's end of the stall 20 s on.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(err, DWORD(ERROR_INTERNET_OPERATION_CANCELLED));
        EXPECT_FALSE(InternetCloseHandle(req));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
}

TEST_F(Http, OpenUrlFetchesInOneCall) {
    std::string url = "http://127.0.0.1:" + std::to_string(server_.Port()) + "/ok";
    HINTERNET s = InternetOpenA("Orbitfetch", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET req = InternetOpenUrlA(s, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(req, nullptr) << GetLastError();
    SYSTEMTIME st{};
    DWORD len = sizeof st;
    ASSERT_TRUE(HttpQueryInfoA(req, 0x40000009, &st, &len, nullptr));
    EXPECT_EQ(st.wYear, 1994);
    char text[33];
    len = sizeof text;
    ASSERT_TRUE(HttpQueryInfoA(req, HTTP_QUERY_CONTENT_LENGTH, text, &len, nullptr));
    EXPECT_STREQ(text, "10000");
    EXPECT_EQ(ReadAll(req), kBig);
    EXPECT_EQ(server_.Requests().back().Header("User-Agent"), "Orbitfetch");
    EXPECT_TRUE(InternetCloseHandle(req));

    EXPECT_EQ(InternetOpenUrlA(s, "ftp://127.0.0.1/x", nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
    InternetCloseHandle(s);
}

TEST_F(Http, ConnectionRefusedAndHandleMisuse) {
    // A port with no listener: bind one, note it, close it.
    int port;
    {
        nettest::TestServer gone{Route};
        port = gone.Port();
    }
    HINTERNET conn = InternetConnectW(session_, u"127.0.0.1", INTERNET_PORT(port), nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET req = HttpOpenRequestW(conn, u"GET", u"/", nullptr, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(HttpSendRequestW(req, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_CANNOT_CONNECT));

    char buf[4];
    DWORD got;
    EXPECT_FALSE(InternetReadFile(req, buf, 4, &got));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
    EXPECT_FALSE(InternetReadFile(session_, buf, 4, &got));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    EXPECT_FALSE(InternetReadFile(nullptr, buf, 4, &got));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(InternetConnectW(session_, u"evil.test/x@", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INVALID_URL));
}

}  // namespace
