/*
 * Checks how requests become responses and which URIs count as the pages' own. The serve_resource
 * tests pass in small lambdas as asset sources, so no real asset table is needed, and look at the
 * status, headers and body that come back. The origin test runs path_in_origin over a table of
 * accepted and refused URIs.
 */
#include "shell/webview/assets.h"

#include <gtest/gtest.h>

namespace {

using shell::webview::AssetAnswer;
using shell::webview::path_in_origin;
using shell::webview::serve_resource;

std::string header(const shell::webview::ResourceResponse& r, std::string_view name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return "<none>";
}

TEST(ServeResource, LooksUpThePathWithoutQueryAndKeepsThePolicyOfHtml) {
    std::vector<std::string> asked;
    // Notes each path it is asked for, then answers scripts without a policy and everything else
    // as HTML with one. It captures asked by reference, so copies made for std::function still
    // write to the same list.
    auto source = [&](std::string_view path) -> base::Result<AssetAnswer> {
        asked.emplace_back(path);
        if (path.ends_with(".js")) return AssetAnswer{std::make_shared<const std::vector<unsigned char>>(1, 'x'), "text/javascript", std::nullopt};
        return AssetAnswer{std::make_shared<const std::vector<unsigned char>>(1, '<'), "text/html", std::string("script-src 'self'")};
    };
    auto page = serve_resource(source, "/settings/hotkey?devhost_token=abc#top");
    auto script = serve_resource(source, "/assets/index-1.js");
    // Comparing the whole list shows both that query and fragment were cut off and that each
    // request caused exactly one look-up.
    EXPECT_EQ(asked, (std::vector<std::string>{"/settings/hotkey", "/assets/index-1.js"}));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(header(page, "Content-Type"), "text/html");
    EXPECT_EQ(header(page, "Content-Security-Policy"), "script-src 'self'");
    EXPECT_EQ(header(script, "Content-Security-Policy"), "<none>");
    EXPECT_EQ(header(script, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(*script.body, std::vector<unsigned char>{'x'});
}

TEST(ServeResource, AFailedLookUpIsAServerError) {
    auto response = serve_resource([](std::string_view) -> base::Result<AssetAnswer> { return base::fail("no /index.html"); }, "/x");
    EXPECT_EQ(response.status, 500);
    // The error text itself is the body.
    EXPECT_EQ(std::string(response.body->begin(), response.body->end()), "no /index.html");
}

TEST(PathInOrigin, OnlyOurOriginExactly) {
    const std::string_view origin = "http://tamberlo.localhost";
    struct Case {
        const char* uri;
        std::optional<std::string> path;
    };
    // The refused entries each differ in one way: a longer host, a port, user info, another
    // scheme, one letter missing, or no such origin at all.
    const Case cases[] = {
        {"http://tamberlo.localhost/settings", "/settings"},
        {"HTTP://Tamberlo.LocalHost/a?b", "/a?b"},
        {"http://tamberlo.localhost", "/"},
        {"http://tamberlo.localhost?x=1", "/?x=1"},
        {"http://tamberlo.localhost.evil.example/", std::nullopt},
        {"http://tamberlo.localhost:8080/", std::nullopt},
        {"http://tamberlo.localhost@evil.example/", std::nullopt},
        {"https://tamberlo.localhost/", std::nullopt},
        {"http://tamberlo.localhos", std::nullopt},
        {"file:///C:/x.html", std::nullopt},
    };
    // The URI is printed on failure, since all cases share this one line.
    for (const auto& c : cases) EXPECT_EQ(path_in_origin(c.uri, origin), c.path) << c.uri;
}

}  // namespace
