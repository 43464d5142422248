// InternetCrackUrl: the parts, default ports, the buffer rules and refused URLs.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/net/wininet.h"

namespace {

struct Cracked {
    BOOL ok;
    DWORD err;
    std::u16string scheme, host, user, pass, path;
    int nScheme;
    int port;
};

Cracked CrackW(const std::u16string& url) {
    WCHAR scheme[32], host[260], user[64], pass[64], path[512];
    URL_COMPONENTSW p{};
    p.dwStructSize = sizeof p;
    p.lpszScheme = scheme;
    p.dwSchemeLength = 32;
    p.lpszHostName = host;
    p.dwHostNameLength = 260;
    p.lpszUserName = user;
    p.dwUserNameLength = 64;
    p.lpszPassword = pass;
    p.dwPasswordLength = 64;
    p.lpszUrlPath = path;
    p.dwUrlPathLength = 512;
    Cracked c{};
    c.ok = InternetCrackUrlW(url.c_str(), 0, 0, &p);
    c.err = c.ok ? 0 : GetLastError();
    if (c.ok) {
        c.scheme = scheme;
        c.host = host;
        c.user = user;
        c.pass = pass;
        c.path = path;
        c.nScheme = p.nScheme;
        c.port = p.nPort;
    }
    return c;
}

TEST(CrackUrl, SplitsGoodUrls) {
    struct Case {
        const char16_t* url;
        const char16_t* scheme;
        const char16_t* host;
        int port;
        const char16_t* path;
        int nScheme;
    } cases[] = {
        {u"http://example.test/a/b?x=1&y=2", u"http", u"example.test", 80, u"/a/b?x=1&y=2", INTERNET_SCHEME_HTTP},
        {u"https://example.test/a", u"https", u"example.test", 443, u"/a", INTERNET_SCHEME_HTTPS},
        {u"http://10.0.0.1:8080/x", u"http", u"10.0.0.1", 8080, u"/x", INTERNET_SCHEME_HTTP},
        {u"https://h.test:8443", u"https", u"h.test", 8443, u"", INTERNET_SCHEME_HTTPS},
        {u"HTTP://Host.Test?q", u"HTTP", u"Host.Test", 80, u"?q", INTERNET_SCHEME_HTTP},
        {u"http://[::1]:81/v6", u"http", u"::1", 81, u"/v6", INTERNET_SCHEME_HTTP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wce::ToUtf8(c.url));
        Cracked r = CrackW(c.url);
        ASSERT_TRUE(r.ok) << r.err;
        EXPECT_EQ(r.scheme, c.scheme);
        EXPECT_EQ(r.host, c.host);
        EXPECT_EQ(r.port, c.port);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.nScheme, c.nScheme);
    }
}

TEST(CrackUrl, UserInfoIsSplitFromTheHost) {
    Cracked r = CrackW(u"http://me:secret@h.test:81/p");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.user, u"me");
    EXPECT_EQ(r.pass, u"secret");
    EXPECT_EQ(r.host, u"h.test");
    EXPECT_EQ(r.port, 81);
}

TEST(CrackUrl, RefusesBadUrls) {
    struct Case {
        const char16_t* url;
        DWORD err;
    } cases[] = {
        {u"ftp://h.test/x", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"file:///etc/passwd", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"no scheme at all", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {u"http:/h.test/x", ERROR_INTERNET_INVALID_URL},
        {u"http:///x", ERROR_INTERNET_INVALID_URL},
        {u"http://h.test:0/", ERROR_INTERNET_INVALID_URL},
        {u"http://h.test:65536/", ERROR_INTERNET_INVALID_URL},
        {u"http://h.test:8x/", ERROR_INTERNET_INVALID_URL},
        {u"http://h.test:/", ERROR_INTERNET_INVALID_URL},
        {u"http://h.test/a b", ERROR_INTERNET_INVALID_URL},
        {u"http://h.test/a\r\nX-Evil: 1", ERROR_INTERNET_INVALID_URL},
        {u"http://h\u00e9.test/", ERROR_INTERNET_INVALID_URL},
        {u"http://h!.test/", ERROR_INTERNET_INVALID_URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wce::ToUtf8(c.url));
        Cracked r = CrackW(c.url);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(CrackUrl, SmallBufferReportsTheSizeNeeded) {
    char host[8];
    URL_COMPONENTSA p{};
    p.dwStructSize = sizeof p;
    p.lpszHostName = host;
    p.dwHostNameLength = sizeof host;
    EXPECT_FALSE(InternetCrackUrlA("http://a-long-host.test/", 0, 0, &p));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(p.dwHostNameLength, 17u);  // 16 characters and the NUL

    char exact[17];
    p.lpszHostName = exact;
    p.dwHostNameLength = sizeof exact;
    ASSERT_TRUE(InternetCrackUrlA("http://a-long-host.test/", 0, 0, &p));
    EXPECT_STREQ(exact, "a-long-host.test");
    EXPECT_EQ(p.dwHostNameLength, 16u);
}

TEST(CrackUrl, PointerModeAndExtraInfo) {
    const char* url = "http://h.test:8080/path/x.cgi?a=1#frag";
    URL_COMPONENTSA p{};
    p.dwStructSize = sizeof p;
    p.dwHostNameLength = 1;
    p.dwUrlPathLength = 1;
    p.dwExtraInfoLength = 1;
    ASSERT_TRUE(InternetCrackUrlA(url, 0, 0, &p));
    EXPECT_EQ(std::string(p.lpszHostName, p.dwHostNameLength), "h.test");
    EXPECT_EQ(p.lpszHostName, url + 7);
    EXPECT_EQ(std::string(p.lpszUrlPath, p.dwUrlPathLength), "/path/x.cgi");
    EXPECT_EQ(std::string(p.lpszExtraInfo, p.dwExtraInfoLength), "?a=1#frag");
    EXPECT_EQ(p.nPort, 8080);
    EXPECT_EQ(p.lpszScheme, nullptr);  // not asked for
}

TEST(CrackUrl, LengthLimitsTheUrlAndFlagsMustBeZero) {
    URL_COMPONENTSA p{};
    p.dwStructSize = sizeof p;
    p.dwHostNameLength = 1;
    ASSERT_TRUE(InternetCrackUrlA("http://abc.test/ignored", 15, 0, &p));
    EXPECT_EQ(std::string(p.lpszHostName, p.dwHostNameLength), "abc.test");
    EXPECT_FALSE(InternetCrackUrlA("http://abc.test/", 0, 0x10000000, &p));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
