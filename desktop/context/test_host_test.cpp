/*
 * Checks the move of the test host on a small context made by hand, the reading of the port value,
 * and that an ordinary build ignores the variable. OneFileTable compresses a hosts file and builds
 * a real asset table around it, so the move runs through the same lookup and inflating as in the
 * program. The tests then compare the moved context with the built table, which must stay
 * unchanged.
 */
#include "desktop/context/test_host.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>

#include "desktop/context/app_context.h"

namespace tamberlo_desktop_lib::context {
namespace {

// A table of one file, /build-hosts.json, as the build writes it for the test build's host.
struct OneFileTable {
    std::string text =
        R"({"release":"http://127.0.0.1:47613","api":"http://127.0.0.1:47613","tutorial":""})";
    std::vector<unsigned char> stream;
    std::vector<AssetEntry> entries;
    Displacement displacement{0, 0};
    // Declared last, so it is destroyed before the stream and entries it was built from.
    std::optional<AssetTable> table;
    OneFileTable() {
        // Starts as the upper bound for the buffer; compress then overwrites it with the length
        // really used.
        uLongf size = compressBound(static_cast<uLong>(text.size()));
        stream.resize(size);
        EXPECT_EQ(compress(stream.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                           static_cast<uLong>(text.size())),
                  Z_OK);
        // Cuts the spare room off before the entry below takes its view, so that the entry covers
        // just the compressed bytes.
        stream.resize(size);
        entries = {
            AssetEntry{"/build-hosts.json", stream, static_cast<std::uint32_t>(text.size())}};
        table.emplace(0, std::span(&displacement, 1), entries, std::span<const std::string_view>{},
                      0, std::span<const Displacement>{}, std::span<const PageHashes>{});
    }
};

// A missing file becomes a visible text, so a failed comparison prints it instead of reading
// through null.
std::string text_of(const AssetBytes& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

TEST(TestHost, MovesTheFeedThePolicyAndThePagesHostsButNoOtherPort) {
    OneFileTable built;
    AppContext ctx;
    ctx.assets = &*built.table;
    ctx.config.updater.endpoints = {"http://127.0.0.1:47613/v2/latest.json"};
    ctx.config.plugins = {{"updater", {{"endpoints", {"http://127.0.0.1:47613/v2/latest.json"}}}}};
    // Only the first address in connect-src may change. 476130 begins with the same digits but is
    // another port, and 47614 differs in its last digit.
    ctx.config.csp = {
        {"connect-src",
         "'self' http://127.0.0.1:47613 http://127.0.0.1:476130 https://127.0.0.1:47614"},
        {"img-src", "'self' http://127.0.0.1:47613"}};

    std::optional<AssetTable> moved;
    move_test_host(ctx, "127.0.0.1:47613", 47621, moved);

    EXPECT_EQ(ctx.config.updater.endpoints,
              std::vector<std::string>{"http://127.0.0.1:47621/v2/latest.json"});
    EXPECT_EQ(ctx.config.plugins.at("updater").at("endpoints").at(0),
              "http://127.0.0.1:47621/v2/latest.json");
    EXPECT_EQ(ctx.config.csp.at("connect-src"),
              "'self' http://127.0.0.1:47621 http://127.0.0.1:476130 https://127.0.0.1:47614");
    EXPECT_EQ(ctx.config.csp.at("img-src"), "'self' http://127.0.0.1:47621");
    ASSERT_TRUE(moved);
    // The context must point at the copy in the caller's optional, no longer at the built table.
    EXPECT_EQ(ctx.assets, &*moved);
    // Both as served inflated and as its stored stream, which answers send as they are.
    const std::string want =
        R"({"release":"http://127.0.0.1:47621","api":"http://127.0.0.1:47621","tutorial":""})";
    EXPECT_EQ(text_of(ctx.assets->get("/build-hosts.json")), want);
    // Inflates the entry's stored stream directly, so a copy that changed only the inflated text
    // would fail here.
    const auto stream = inflate_entry(*ctx.assets->find("/build-hosts.json"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(std::string(stream->begin(), stream->end()), want);
    // The built table still answers the built hosts.
    EXPECT_EQ(text_of(built.table->get("/build-hosts.json")), built.text);
}

TEST(TestHost, ReadsAPortOrNothingAndRefusesAnythingElse) {
    EXPECT_EQ(test_host_port(nullptr), std::nullopt);
    EXPECT_EQ(test_host_port(""), std::nullopt);
    EXPECT_EQ(test_host_port("47621"), std::optional<std::uint16_t>(47621));
    EXPECT_EQ(test_host_port("65535"), std::optional<std::uint16_t>(65535));
    // "0" and "65536" lie just outside the range; "-1" and " 47621" fail at their first character;
    // "47621x" and "1e3" begin with digits but leave some text unread.
    for (const char* bad : {"0", "65536", "-1", "47621x", " 47621", "example.test:80", "1e3"})
        EXPECT_THROW(test_host_port(bad), std::invalid_argument) << bad;
}

// The native build is not a test-host build: its context keeps the built hosts whatever the
// environment says.
TEST(TestHost, ABuildWithoutTestHostsIgnoresTheEnvironment) {
    // Set before the context is built, the moment at which a test-host build would read it.
    ASSERT_EQ(setenv("TAMBERLO_TEST_HOST_PORT", "47621", 1), 0);
    const AppContext ctx = build_app_context();
    // Removed before the check, so the variable does not reach tests that run later in the same
    // process.
    unsetenv("TAMBERLO_TEST_HOST_PORT");
    // Compares addresses: a moved context would point at a copy of the table instead.
    EXPECT_EQ(ctx.assets, &embedded::asset_table());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::context
