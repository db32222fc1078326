#include "shell/http.h"

#include <gtest/gtest.h>

#include "shell/http_fake.h"

namespace shell::http {
namespace {

TEST(HttpUrl, PlainHttpOnlyForLoopbackOrWhenAllowedAndIpv6HostsKeepTheirBrackets) {
    struct Case {
        const char* url;
        bool allow_plain;
        bool ok;
        const char* host;
        unsigned port;
    };
    const Case cases[] = {
        {"http://example.com/favicon.ico", false, false, "", 0},
        {"http://example.com/favicon.ico", true, true, "example.com", 80},
        {"http://127.0.0.1:5000/x", false, true, "127.0.0.1", 5000},
        {"https://[::1]:8443/x", false, true, "[::1]", 8443},
        {"https://[2001:db8::1]/x", false, true, "[2001:db8::1]", 443},
        {"https://[::1/x", false, false, "", 0},
        {"https://[::1]x/x", false, false, "", 0},
        {"https://[a-b]/x", false, false, "", 0},
        {"ftp://example.com/x", true, false, "", 0},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.url, c.allow_plain);
        ASSERT_EQ(url.has_value(), c.ok) << c.url;
        if (!url) continue;
        EXPECT_EQ(url->host, c.host) << c.url;
        EXPECT_EQ(url->port, c.port) << c.url;
    }
}

Request to(const char* url) {
    Request r;
    r.url = url;
    return r;
}

TEST(HttpCapped, StatusAndContentTypeComeWithTheBodyAndTheCapIsExact) {
    testing::FakeHttp http;
    http.served["https://h/a"] = testing::Served(200, "12345", "image/png");
    http.served["https://h/b"] = testing::Served(200, "123456", "image/png");
    http.served["https://h/c"] = testing::Served(404, "no");
    auto a = get_capped(http, to("https://h/a"), 5);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->content_type, "image/png");
    EXPECT_EQ(a->body, "12345");
    EXPECT_EQ(get_capped(http, to("https://h/b"), 5).error(), "https://h/b is larger than 5 bytes");
    EXPECT_EQ(get_capped(http, to("https://h/c"), 5).error(), "https://h/c answered HTTP 404");
}

TEST(HttpHeader, OnlyTabsAndVisibleAsciiArePlain) {
    EXPECT_TRUE(plain_header_value("image/png;\tcharset=x"));
    EXPECT_FALSE(plain_header_value("image/png\r\nX: y"));
    EXPECT_FALSE(plain_header_value("image/\xc3\xa9"));
}

}  // namespace
}  // namespace shell::http
