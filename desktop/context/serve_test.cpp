/*
 * Checks serve_asset and its path helpers against the fixture's asset table and build data. One
 * list of cases drives the main test, pairing each request path with the key and content type that
 * must answer. The other tests cover what such a list cannot show: the log lines of a fallback,
 * the failure of a table without an index, and that responses share the table's bytes instead of
 * copying them.
 */
#include "desktop/context/serve.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/context/test_support.h"

namespace tamberlo_desktop_lib::context {
namespace {

// Built from the fixture's directives on the first call and shared by the tests after that, so
// they all serve under the same policy.
const DirectiveMap& fixture_policy() {
    static const DirectiveMap map = directive_map(fixture::build_data().directives);
    return map;
}

// A request path, the table key that must answer it, and the content type expected for that key.
struct Case {
    const char* path;
    const char* key;
    const char* type;
};

TEST(ServeAsset, ResolvesPathsWithTheirFallbacks) {
    // Where the expected key is /index.html for some other file's path, the request ran through
    // its fallbacks. The type is then that of the page: /icons/pointer.svg gives text/html, since
    // the stored key has a capital P.
    const Case cases[] = {
        {"", "/index.html", "text/html"},
        {"/", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/settings/about", "/index.html", "text/html"},  // a client-side route
        {"/toolbar?view=hover-guide", "/index.html",
         "text/html"},  // the query is not part of the file
        {"/assets/index-Fx1.js", "/assets/index-Fx1.js", "text/javascript"},
        {"/assets//index-Fx1.js", "/assets/index-Fx1.js", "text/javascript"},
        {"/update", "/update/index.html", "text/html"},
        {"/update/", "/update/index.html", "text/html"},
        {"/guide", "/guide.html", "text/html"},
        {"/assets/with%20space.js", "/assets/with space.js", "text/javascript"},
        {"/translations/%E4%B8%AD%E6%96%87.json", "/translations/中文.json", "application/json"},
        {"/%61ssets/index-Fx1.css", "/assets/index-Fx1.css", "text/css"},
        {"/assets/INDEX-Fx1.js", "/index.html", "text/html"},  // keys are case-sensitive
        {"/icons/pointer.svg", "/index.html", "text/html"},
        {"/icons/Pointer.svg", "/icons/Pointer.svg", "image/svg+xml"},
        {"/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html"},
        {"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
        {"/assets/picture-Ab1.png", "/assets/picture-Ab1.png", "image/png"},
        {"/assets/photo.jpg", "/assets/photo.jpg", "image/jpeg"},
        {"/skins/thumb.webp", "/skins/thumb.webp", "image/webp"},
        {"/audio/countdown.mp3", "/audio/countdown.mp3", "audio/mpeg"},
        {"/fonts/Sans.woff2", "/fonts/Sans.woff2", "font/woff2"},
        {"/assets/empty.txt", "/assets/empty.txt", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        const auto r = serve_asset(fixture::asset_table(), fixture_policy(), c.path);
        // Stops the whole test at the first path that fails, because the checks below read the
        // response; they carry the path in their message, as the loop hides which case is running.
        ASSERT_TRUE(r.has_value()) << c.path << ": " << r.error();
        EXPECT_EQ(r->key, c.key) << c.path;
        EXPECT_EQ(r->content_type, c.type) << c.path;
        // Compares contents with what the table itself holds under the expected key, so a right
        // key with another file's body would still fail.
        EXPECT_EQ(*r->body, *fixture::asset_table().get(c.key)) << c.path;
        EXPECT_EQ(r->content_security_policy.has_value(), r->key.ends_with(".html")) << c.path;
    }
}

// Both paths reduce to "update", miss /update and /update.html, and end at /update/index.html;
// body and policy must agree.
TEST(ServeAsset, TrailingSlashGivesTheSameAnswer) {
    const auto a = serve_asset(fixture::asset_table(), fixture_policy(), "/update");
    const auto b = serve_asset(fixture::asset_table(), fixture_policy(), "/update/");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a->body, *b->body);
    EXPECT_EQ(a->content_security_policy, b->content_security_policy);
}

TEST(ServeAsset, LogsEachMissWithTheNextTry) {
    // Starts before the request, so that the lines of its misses are among those captured.
    base::log::Capture capture;
    ASSERT_TRUE(serve_asset(fixture::asset_table(), fixture_policy(), "/settings/about"));
    const auto lines = capture.lines();
    // Four keys are tried and the last one answers, which leaves three misses, each naming the key
    // tried after it.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].message,
              "asset /settings/about not found; fallback to /settings/about.html");
    EXPECT_EQ(lines[1].message,
              "asset /settings/about.html not found; fallback to /settings/about/index.html");
    EXPECT_EQ(lines[2].message,
              "asset /settings/about/index.html not found; fallback to /index.html");
    for (const auto& l : lines) {
        EXPECT_EQ(l.level, base::log::Level::Debug);
        EXPECT_EQ(l.target, "tamberlo_desktop_lib::context");
    }
}

TEST(ServeAsset, TableWithoutIndexFailsAndLogsAnError) {
    // No entries at all, so even the last fallback, /index.html, misses.
    const AssetTable empty(0, {}, {}, {}, 0, {}, {});
    base::log::Capture capture;
    const auto r = serve_asset(empty, fixture_policy(), "/settings");
    ASSERT_FALSE(r.has_value());
    // The error names the last key tried and the path as requested, not the first key, /settings.
    EXPECT_EQ(r.error(), "asset not found: /index.html (request /settings)");
    const auto lines = capture.lines();
    ASSERT_FALSE(lines.empty());
    // The misses before it log at debug level, so only the last line is checked for the error.
    EXPECT_EQ(lines.back().level, base::log::Level::Error);
}

// Malformed escapes come through unchanged: "100%" and "%4" end too early, and "%zz" has no
// digits.
TEST(PercentDecode, DecodesValidEscapesOnly) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a%20b", "a b"}, {"%41%62", "Ab"}, {"%e4%b8%ad", "中"}, {"100%", "100%"},
        {"%zz", "%zz"},   {"%4", "%4"},     {"%%41", "%A"},      {"%2F", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

// The last case shows that an encoded slash separates components just as a plain one does.
TEST(RequestKey, NormalisesThePath) {
    EXPECT_EQ(request_key(""), "/index.html");
    EXPECT_EQ(request_key("/"), "/index.html");
    EXPECT_EQ(request_key("/update/"), "/update");
    EXPECT_EQ(request_key("/a/./b"), "/a/b");
    EXPECT_EQ(request_key("/a%2Fb"), "/a/b");
}

}  // namespace
}  // namespace tamberlo_desktop_lib::context

namespace tamberlo_desktop_lib::context {
namespace {

// Pointers are compared here, not contents: equal bytes in two buffers would mean that the file
// was inflated or copied again. The two paths differ, yet both lead to the entry /index.html.
TEST(ServeAsset, AFileIsInflatedOnceAndItsBytesAreSharedWithTheStoredStreamBeside) {
    const AssetTable& table = fixture::asset_table();
    const auto first = serve_asset(table, fixture_policy(), "/index.html");
    const auto second = serve_asset(table, fixture_policy(), "/");
    ASSERT_TRUE(first && second);
    // The same bytes, not a copy: the second request costs no inflate.
    EXPECT_EQ(first->body.get(), second->body.get());
    EXPECT_EQ(first->body.get(), table.get("/index.html").get());
    // What a deflate-taking client is sent inflates to exactly those bytes.
    const AssetEntry* entry = table.find("/index.html");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(first->deflated.data(), entry->data.data());
    // Builds an entry around the stream in the response, so that inflating it tests what a client
    // would receive and bypasses the cached body.
    const AssetEntry again{entry->key, first->deflated, entry->size};
    EXPECT_EQ(*inflate_entry(again), *first->body);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::context
