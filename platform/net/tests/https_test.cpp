// WinInet over HTTPS against a loopback TLS server: the certificate and host-name checks always
// hold, whatever the request's flags, and an https request never follows a redirect to http.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/handles.h"
#include "platform/net/net_testing.h"
#include "platform/net/tests/support/test_server.h"
#include "platform/net/wininet.h"

namespace {

const int kNoProxy = (setenv("no_proxy", "127.0.0.1,localhost", 1), setenv("NO_PROXY", "127.0.0.1,localhost", 1), 0);

void Route(const nettest::HttpRequest& req, nettest::Conn& c) {
    if (req.target == "/to-http") {
        c.Send(nettest::Response(302, "", {"Location: http://127.0.0.1:" + req.Header("Host").substr(10) + "/"}));
    } else {
        c.Send(nettest::Response(200, "secret " + req.method));
    }
}

// One certificate per name rule, made once for the whole file.
struct Certs {
    std::string dir;
    std::string goodCert, goodKey;    // names 127.0.0.1
    std::string otherCert, otherKey;  // names other.test only
    bool ok = false;
    Certs() {
        char tmpl[] = "/tmp/wce-net-tls-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        std::filesystem::create_directory(dir + "/good");
        std::filesystem::create_directory(dir + "/other");
        ok = nettest::MakeCertificate(dir + "/good", "IP:127.0.0.1", &goodCert, &goodKey) &&
             nettest::MakeCertificate(dir + "/other", "DNS:other.test", &otherCert, &otherKey);
    }
    ~Certs() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

Certs& GetCerts() {
    static Certs certs;
    return certs;
}

class Https : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GetCerts().ok) << "openssl could not make the test certificates";
        good_ = nettest::ServerContext(GetCerts().goodCert, GetCerts().goodKey);
        other_ = nettest::ServerContext(GetCerts().otherCert, GetCerts().otherKey);
        ASSERT_TRUE(good_ && other_);
        session_ = InternetOpenA("Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)", INTERNET_OPEN_TYPE_PRECONFIG,
                                 nullptr, nullptr, 0);
    }
    void TearDown() override {
        wce::net::SetCaBundle("");
        InternetCloseHandle(session_);
        SSL_CTX_free(good_);
        SSL_CTX_free(other_);
    }
    // A POST with the secure flags of the POST engine, which include "ignore name mismatch".
    BOOL Post(int port, const char* path, HINTERNET* out = nullptr) {
        HINTERNET conn = InternetConnectA(session_, "127.0.0.1", INTERNET_PORT(port), nullptr, nullptr,
                                          INTERNET_SERVICE_HTTP, 0, 0);
        LPCSTR accept[] = {"*/*", nullptr};
        HINTERNET req = HttpOpenRequestA(conn, "POST", path, "HTTP/1.0", nullptr, accept, 0x84C01000u, 0);
        if (out) *out = req;
        return HttpSendRequestA(req, nullptr, 0, nullptr, 0);
    }
    static std::string Body(HINTERNET req) {
        char buf[256];
        DWORD got = 0;
        std::string out;
        while (InternetReadFile(req, buf, sizeof buf, &got) && got > 0) out.append(buf, got);
        return out;
    }
    SSL_CTX* good_ = nullptr;
    SSL_CTX* other_ = nullptr;
    HINTERNET session_ = nullptr;
};

TEST_F(Https, SelfSignedCertificateIsRefusedByDefault) {
    nettest::TestServer server(Route, good_);
    std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
    EXPECT_EQ(InternetOpenUrlA(session_, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INVALID_CA));
    EXPECT_FALSE(Post(server.Port(), "/"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_INVALID_CA));
    EXPECT_TRUE(server.Requests().empty());  // nothing was sent to the unchecked peer
}

TEST_F(Https, TrustedCertificateWithTheRightNameIsFetched) {
    wce::net::SetCaBundle(GetCerts().goodCert);
    nettest::TestServer server(Route, good_);
    std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/x";
    HINTERNET req = InternetOpenUrlA(session_, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
    ASSERT_NE(req, nullptr) << GetLastError();
    EXPECT_EQ(Body(req), "secret GET");
    HINTERNET post = nullptr;
    ASSERT_TRUE(Post(server.Port(), "/y", &post)) << GetLastError();
    DWORD status = 0, len = sizeof status;
    ASSERT_TRUE(HttpQueryInfoA(post, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(Body(post), "secret POST");
}

TEST_F(Https, NameMismatchIsRefusedEvenWhenAskedToIgnoreIt) {
    wce::net::SetCaBundle(GetCerts().otherCert);
    nettest::TestServer server(Route, other_);
    EXPECT_FALSE(Post(server.Port(), "/"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_SEC_CERT_CN_INVALID));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Https, NeverFollowsARedirectToHttp) {
    wce::net::SetCaBundle(GetCerts().goodCert);
    nettest::TestServer server(Route, good_);
    std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/to-http";
    EXPECT_EQ(InternetOpenUrlA(session_, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR));
}

}  // namespace
