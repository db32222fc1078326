/*
 * Checks the rules that the HTTP helpers keep for addresses, redirects, size caps and header
 * values, without touching a network. The pure functions run over tables of cases. The fetching
 * ones get a FakeHttp whose table the test fills first, and its list of asked addresses shows
 * where a chain of redirects stopped.
 */
#include "shell/http.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
    // Where an address names no port, the scheme's own must come out, 80 or 443: [2001:db8::1]
    // gives 443, as the colons inside the brackets start no port. Allowing plain http does not let
    // ftp in.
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
    // Five bytes against a cap of five pass, the six of /b do not. The fake announces the body's
    // size, so the 6 is known from the head on.
    auto a = get_capped(http, to("https://h/a"), 5);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->content_type, "image/png");
    EXPECT_EQ(a->body, "12345");
    EXPECT_EQ(get_capped(http, to("https://h/b"), 5).error(), "https://h/b is larger than 5 bytes");
    // The two-byte body is within the cap, so it is the status that decides here.
    EXPECT_EQ(get_capped(http, to("https://h/c"), 5).error(), "https://h/c answered HTTP 404");
}

TEST(HttpRedirect, LocationsResolveAgainstTheAddressAndOnlyHttpOrHttpsRemain) {
    struct Case {
        const char* location;
        std::optional<std::string> target;
    };
    // The base below has a port, a directory and a query. "/static/i.ico" keeps its scheme, host
    // and port; "i.ico" also keeps /a/ and takes the place of favicon.ico?x=1. A scheme is known
    // in either case and comes out in lower case.
    const Case cases[] = {
        {"https://cdn.example/i.ico", "https://cdn.example/i.ico"},
        {"HTTP://cdn.example/i.ico#top", "http://cdn.example/i.ico"},
        {"//cdn.example/i.ico", "https://cdn.example/i.ico"},
        {"/static/i.ico", "https://example.com:8443/static/i.ico"},
        {"i.ico", "https://example.com:8443/a/i.ico"},
        {"ftp://files.example/i.ico", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///C:/Windows/win.ini", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_redirect("https://example.com:8443/a/favicon.ico?x=1", c.location), c.target) << c.location;
    EXPECT_EQ(resolve_redirect("https://example.com", "i.ico"), "https://example.com/i.ico");
}

TEST(HttpRedirect, AtMostFiveAreFollowedAndNeverToARefusedAddress) {
    testing::FakeHttp http;
    // Puts a whole new entry in the table, so a body served at that address before is gone. Inside
    // the lambda, to is the target address and hides the function of that name.
    const auto hop = [&](const std::string& from, const std::string& to, int status = 302) {
        http.served[from] = testing::Served(status);
        http.served[from].location = to;
    };
    hop("https://h/0", "/1", 301);
    hop("https://h/1", "https://h/2", 303);
    hop("https://h/2", "https://h/3", 307);
    hop("https://h/3", "https://h/4", 308);
    hop("https://h/4", "https://h/5");
    http.served["https://h/5"] = testing::Served(200, "icon", "image/png");
    auto five = get_capped_following(http, to("https://h/0"), 100);
    ASSERT_TRUE(five) << five.error();
    EXPECT_EQ(five->body, "icon");
    // Five redirects and the final answer: /0 to /5.
    EXPECT_EQ(http.asked.size(), 6u);

    hop("https://h/5", "https://h/6");
    http.served["https://h/6"] = testing::Served(200, "icon");
    http.asked.clear();
    EXPECT_EQ(get_capped_following(http, to("https://h/0"), 100).error(), "https://h/5 redirected more than 5 times");
    // Six again: /6 was not asked for, though it is there to answer.
    EXPECT_EQ(http.asked.size(), 6u);

    // Away from https only where the request allows plain http; never to another scheme.
    hop("https://h/plain", "http://h/x");
    // Served, so that the failure below comes from the refused plain address and not from a host
    // that cannot be reached.
    http.served["http://h/x"] = testing::Served(200, "icon");
    EXPECT_FALSE(get_capped_following(http, to("https://h/plain"), 100));
    auto plain = to("https://h/plain");
    plain.allow_plain_http = true;
    EXPECT_TRUE(get_capped_following(http, plain, 100));
    hop("https://h/ftp", "ftp://h/x");
    EXPECT_EQ(get_capped_following(http, to("https://h/ftp"), 100).error(),
              "https://h/ftp redirected to an address that is not http or https");
    // A redirect without a Location is an answer like any other.
    http.served["https://h/bare"] = testing::Served(302);
    EXPECT_EQ(get_capped_following(http, to("https://h/bare"), 100).error(), "https://h/bare answered HTTP 302");
}

TEST(HttpHeader, OnlyTabsAndVisibleAsciiArePlain) {
    EXPECT_TRUE(plain_header_value("image/png;\tcharset=x"));
    EXPECT_FALSE(plain_header_value("image/png\r\nX: y"));
    // Both bytes of an accented letter in UTF-8 lie above 0x7e.
    EXPECT_FALSE(plain_header_value("image/\xc3\xa9"));
}

}  // namespace
}  // namespace shell::http
