// Website icons through WinHTTP against a loopback server (under Wine here).

#include "shell/http_test_server_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "desktop/window/toolbar/icons/favicon.h"
#include "shell/http.h"
#include "system_cursor/image.h"

namespace tamberlo_desktop_lib::favicon {
namespace {

namespace fs = std::filesystem;

// The answer of a lookup, or its error as a text that no answer equals.
std::optional<std::string> answer(const base::Result<std::optional<std::string>>& r) {
    // Lets a test compare a lookup in one step: a failed lookup shows its error text in the
    // mismatch instead of being dereferenced.
    return r ? *r : std::optional<std::string>("<error: " + r.error() + ">");
}

using shell::http::testing::LoopbackServer;

// A real ICO file: one 16 x 16 entry holding a PNG, as Windows Vista and later write them.
std::string real_ico() {
    system_cursor::RgbaImage image{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
    auto png = *system_cursor::encode_png(image);
    // The length is given because the header is full of NUL bytes, at the first of which a plain C
    // string would end. The fields are little-endian 16-bit: reserved 0, type 1 for an icon, one
    // entry.
    std::string ico("\0\0\1\0\1\0", 6);
    std::string entry(16, '\0');
    entry[0] = 16;
    entry[1] = 16;
    // One colour plane, then 32 bits per pixel at offset 6.
    entry[4] = 1;
    entry[6] = 32;
    const auto size = static_cast<std::uint32_t>(png.size());
    // The PNG's byte count goes in at offset 8, low byte first.
    for (int i = 0; i < 4; ++i) entry[8 + i] = static_cast<char>((size >> (8 * i)) & 255);
    entry[12] = 22;  // the image starts after the 6 + 16 bytes of the directory
    return ico + entry + std::string(png.begin(), png.end());
}

struct Loopback : ::testing::Test {
    LoopbackServer server;
    // The clock value in the name gives each test its own cache directory, so an icon stored by
    // one can't answer another.
    fs::path dir = fs::temp_directory_path() /
                   ("favicon-win-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    LookupEnv env;
    void SetUp() override {
        // Capturing this is sound because env is a member of the same fixture and goes away with
        // it.
        env.cache_dir = [this]() -> base::Result<fs::path> { return dir; };
        env.client = []() -> base::Result<std::shared_ptr<shell::http::Client>> { return shell::http::system_client(); };
        // Both outside icon services are pointed at the loopback server, so their requests show up
        // in server.seen().
        env.hosts = {server.host(), server.host()};
        env.user_agent = "Tamberlo/test";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload doesn't throw, which matters when a test stored nothing and the
        // directory may not exist.
        fs::remove_all(dir, ec);
    }
    std::string site() { return "http://" + server.host() + "/page"; }
    // The page's origin is written out percent-encoded, "%3A%2F%2F" for "://", because the server
    // matches this text against the request path.
    std::string second_path() {
        return "/faviconV2?client=SOCIAL&type=FAVICON&fallback_opts=TYPE,SIZE,URL&url=http%3A%2F%2F127.0.0.1%3A" +
               std::to_string(server.port()) + "&size=64";
    }
};

TEST_F(Loopback, ARealIcoIsAnsweredCachedAndNotAskedForAgain) {
    const auto ico = real_ico();
    // Two Content-Type headers are sent on purpose; the expected data URL carries the first.
    server.answer("/favicon.ico", {200, ico, {"Content-Type: image/x-icon", "Content-Type: text/html"}});
    auto found = get_website_favicon_cached(env, site());
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ(**found, image_data_url("image/x-icon", ico));
    // The port is joined with '_' since a colon can't stand in a Windows file name.
    const auto file = dir / ("127.0.0.1_" + std::to_string(server.port()) + ".txt");
    EXPECT_EQ(read_cached_favicon(file), **found);
    ASSERT_EQ(server.seen().size(), 1u);
    EXPECT_EQ(server.seen()[0].user_agent, "Tamberlo/test");

    EXPECT_EQ(answer(get_website_favicon_cached(env, site())), answer(found));
    EXPECT_EQ(server.seen().size(), 1u) << "the cached icon was fetched again";
}

TEST_F(Loopback, A404MovesOnToTheFirstServiceThenTheSecond) {
    const std::string png = [] {
        auto bytes = *system_cursor::encode_png(system_cursor::RgbaImage{2, 2, std::vector<std::uint8_t>(16, 9)});
        return std::string(bytes.begin(), bytes.end());
    }();
    // Just the second service has an answer set, so the icon can come from nowhere else, and the
    // path list below proves the order of the three requests.
    server.answer(second_path(), {200, png, {"Content-Type: image/png"}});
    auto found = get_website_favicon_cached(env, site());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(answer(found), image_data_url("image/png", png));
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/favicon.ico", "/ip3/127.0.0.1.ico", second_path()}));
}

TEST_F(Loopback, HtmlServedAsAnImageIsRefusedEverywhere) {
    const LoopbackServer::Answer page{200, "<!DOCTYPE html><title>x</title>", {"Content-Type: image/png"}};
    server.answer("/favicon.ico", page);
    server.answer("/ip3/127.0.0.1.ico", page);
    server.answer(second_path(), page);
    // An empty optional means the lookup succeeded and found no icon; an error would come back as
    // text and fail this.
    EXPECT_EQ(answer(get_website_favicon_cached(env, site())), std::optional<std::string>{});
    EXPECT_EQ(server.seen().size(), 3u);
    // The refused page must not be stored either, or later lookups would be answered with it.
    EXPECT_FALSE(fs::exists(dir / ("127.0.0.1_" + std::to_string(server.port()) + ".txt")));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::favicon
