// POST engine and the channel result: header block, reply conversion, limits, cookie, time-out, TLS.
#include <gtest/gtest.h>

#include <regex>

#include "network/common/channel.h"
#include "network/http/post_engine.h"
#include "network/http/tests/test_util.h"
#include "network/http/transfer.h"
#include "platform/net/net_testing.h"
#include "platform/net/tests/support/test_server.h"

using namespace hu::ipc;
using httptest::Record;
using nettest::Conn;
using nettest::HttpRequest;
using nettest::Response;
using nettest::TestServer;

namespace {

// RunPost sends one record and leaves its answer in the block: a four-byte length word, the
// converted reply, then zeros. When the reply is too long or the time runs out, the whole block is
// zeroed instead and the outcome carries the code. The fixture fills the block with 0xEE
// beforehand, so each zero found later was written by the call. The tests compare that block with
// the request the server received, and the cookie test adds a second shared block that is cleared
// only for one kind of record.
std::string Url(const TestServer& s, const std::string& path, const char* scheme = "http") {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(s.Port()) + path;
}

std::uint32_t LengthWord(const BYTE* b) {
    std::uint32_t v;
    // Copying the bytes avoids reading a 32-bit number through a BYTE pointer that may not be
    // aligned for it.
    std::memcpy(&v, b, 4);
    return v;
}

TEST(PostEngine, ReplyConversion) {
    struct Case {
        // Each line feed gets a carriage return in front, even if one is already there, so "\r\n"
        // becomes "\r\r\n". A backslash followed by the letter n is treated as a line feed too,
        // while a lone backslash at the end stays.
        std::string in, out;
    } cases[] = {{"a\nb", "a\r\nb"}, {"x\\ny", "x\r\ny"}, {"crlf\r\n", "crlf\r\r\n"}, {"plain", "plain"}, {"\\", "\\"}};
    for (auto& c : cases) EXPECT_EQ(hu::net::ConvertReplyChunk(c.in.data(), c.in.size()), c.out) << c.in;
}

TEST(PostEngine, HeaderBlockLayout) {
    std::string h = hu::net::BuildPostHeaders(false, 300, "");
    EXPECT_NE(h.find("Content-type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    // The length line is followed by one more bare line feed, which is part of the expected text.
    EXPECT_NE(h.find("Content-Length: 300\r\n\n"), std::string::npos);
    // With a length of 0 the line is left out altogether, not sent as zero.
    EXPECT_EQ(hu::net::BuildPostHeaders(false, 0, "").find("Content-Length"), std::string::npos);
    std::string j = hu::net::BuildPostHeaders(true, 5, "20240101x12345678");
    // The JSON variant has a space before the colon, so a search for the usual spelling would not
    // find it.
    EXPECT_NE(j.find("Content-Type : application/json; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(j.find("API-AuthKey: 20240101x12345678\r\nsource: PND\r\n"), std::string::npos);
    EXPECT_LE(j.size(), 255u);
}

struct PostFixture : ::testing::Test {
    BYTE block[kChannelBlockSize];
    void SetUp() override { std::memset(block, 0xEE, sizeof block); }
};

TEST_F(PostFixture, PostAndGetVerbsWithTheirHeaders) {
    TestServer srv([](const HttpRequest&, Conn& conn) { conn.Send(Response(200, "a\nb")); });
    auto r = Record(Url(srv, "/api?q=1"), 0);
    r.postMethod = 1;
    std::string body(300, 'k');
    std::memcpy(r.body, body.data(), body.size());
    auto out = hu::net::RunPost(r, block);
    ASSERT_TRUE(out.ok) << out.code << " " << out.error;
    // The length word counts the reply after conversion: "a\nb" is three bytes on the wire and
    // four in the block.
    EXPECT_EQ(LengthWord(block), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block + 4), 4), "a\r\nb");
    // Four bytes of length and four of reply end at byte 8; from there on the fill must have been
    // replaced by zeros.
    for (std::size_t i = 8; i < sizeof block; ++i) ASSERT_EQ(block[i], 0) << i;
    auto req = srv.Requests().back();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.target, "/api?q=1");
    EXPECT_EQ(req.body, body);
    EXPECT_EQ(req.Header("Content-Length"), "300");
    EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
    bool found = true;
    req.Header("API-AuthKey", &found);
    EXPECT_FALSE(found);

    // Method 0 sends a GET through the same engine, with the length word; JSON and kind 8032.
    r.postMethod = 0;
    r.jsonBody = 1;
    r.kind = kKindAuthHeaders;
    // The earlier 300 bytes would otherwise still be in the record, and the request is meant to
    // have no body.
    std::memset(r.body, 0, sizeof r.body);
    out = hu::net::RunPost(r, block);
    ASSERT_TRUE(out.ok);
    req = srv.Requests().back();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.version, "HTTP/1.0");
    EXPECT_EQ(req.Header("Content-Type"), "application/json; charset=utf-8");
    // Only the shape of the key is checked: digits, an x, digits. The header appears for this kind
    // of record and was absent in the first request.
    EXPECT_TRUE(std::regex_match(req.Header("API-AuthKey"), std::regex("[0-9]+x[0-9]+")));
    EXPECT_EQ(req.Header("source"), "PND");
    EXPECT_TRUE(req.body.empty());
}

TEST_F(PostFixture, ReplyLimitIs8188AfterConversion) {
    struct Case {
        // The limit applies to the converted reply: 4094 line feeds double to 8188 and fit, while
        // 4095 become 8190 and are refused although they are far fewer bytes on the wire.
        std::string reply;
        bool ok;
    } cases[] = {{std::string(8188, 'r'), true}, {std::string(8189, 'r'), false}, {std::string(4094, '\n'), true},
                 {std::string(4095, '\n'), false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.reply.size());
        std::memset(block, 0xEE, sizeof block);
        TestServer srv([&](const HttpRequest&, Conn& conn) { conn.Send(Response(200, c.reply)); });
        auto out = hu::net::RunPost(Record(Url(srv, "/"), 0), block);
        EXPECT_EQ(out.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(LengthWord(block), std::min<std::size_t>(8188, c.reply.size() * (c.reply[0] == '\n' ? 2 : 1)));
        } else {
            EXPECT_EQ(out.code, kErrReplyTooLong);
            // A refused reply leaves no part of itself behind, and the length word is zero as
            // well.
            for (BYTE b : block) ASSERT_EQ(b, 0);
        }
    }
}

TEST_F(PostFixture, CookieClearedOnlyWhenTheWorkerFinished) {
    hu::net::SharedBlock cookie;
    // RunPost is not handed this block, so it has to exist under its agreed name before the first
    // call.
    ASSERT_TRUE(cookie.Create(kCookieBlockName, kCookieBlockSize));
    auto fill = [&] { std::memset(cookie.Data(), 'c', kCookieBlockSize); };
    TestServer srv([](const HttpRequest& req, Conn& conn) {
        if (req.target == "/slow") conn.Sleep(3000);
        // Status 500 is still a finished exchange, so the cookie must be cleared for "/fail" just
        // as for "/ok".
        conn.Send(Response(req.target == "/fail" ? 500 : 200, "ok"));
    });
    for (const char* path : {"/ok", "/fail"}) {
        fill();
        auto r = Record(Url(srv, path), 0);
        r.kind = kKindClearCookie;
        hu::net::RunPost(r, block);
        for (std::size_t i = 0; i < kCookieBlockSize; ++i) ASSERT_EQ(cookie.Data()[i], 0) << path;
    }
    // Kind 8030 leaves the cookie alone.
    fill();
    auto plain = Record(Url(srv, "/ok"), 0);
    plain.kind = 8030;
    EXPECT_TRUE(hu::net::RunPost(plain, block).ok);
    EXPECT_EQ(cookie.Data()[0], 'c');
    // A transfer that overran its time-out fails and leaves the cookie as it was.
    auto slow = Record(Url(srv, "/slow"), 0);
    slow.kind = kKindClearCookie;
    // The server sleeps for 3000 ms, ten times this limit, so the time-out strikes before any
    // answer is sent.
    slow.timeoutMs = 300;
    auto out = hu::net::RunPost(slow, block);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.code, 0u);
    EXPECT_EQ(cookie.Data()[0], 'c');
    for (BYTE b : block) ASSERT_EQ(b, 0);
}

TEST_F(PostFixture, FailuresCarryTheirCodes) {
    auto refused = hu::net::RunPost(Record("http://127.0.0.1:1/x", 0), block);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.code, kErrRequestSend);
    auto bad = hu::net::RunPost(Record("not a url", 0), block);
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.code, 0u);
}

TEST_F(PostFixture, HttpsKeepsTheHostNameCheckDespiteTheIgnoreFlag) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/hu_post_tls_XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    std::string cert, key;
    ASSERT_TRUE(nettest::MakeCertificate(dir, "DNS:other.test", &cert, &key));
    SSL_CTX* ctx = nettest::ServerContext(cert, key);
    {
        // The inner block destroys the server before SSL_CTX_free below releases the context it
        // was given.
        TestServer srv([](const HttpRequest&, Conn& conn) { conn.Send(Response(200, "secret")); }, ctx);
        // With the server's own certificate as the CA bundle, the mismatch left to find is the
        // name: it is issued for other.test and the URL says 127.0.0.1.
        wce::net::SetCaBundle(cert);
        auto out = hu::net::RunPost(Record(Url(srv, "/", "https"), 0), block);
        wce::net::SetCaBundle("");
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.code, kErrRequestSend);
        // The connection fails during the handshake, so neither the request nor the reply text is
        // exchanged.
        EXPECT_TRUE(srv.Requests().empty());
    }
    SSL_CTX_free(ctx);
    std::system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
