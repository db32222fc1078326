/*
 * Checks the record built from the program's own data, the version parser, and the generator that
 * writes such data. Fixture data stands in where the expected hosts must be known. The generator
 * tests start the script as a separate process on a small front end in a temporary folder, then
 * judge its exit status and the text of the C++ source it writes.
 */
#include "desktop/context/app_context.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "desktop/context/test_support.h"

namespace tamberlo_desktop_lib::context {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

TEST(AppContext, ProgramRecordHoldsItsIdentity) {
    const AppContext ctx = build_app_context();
    EXPECT_EQ(ctx.config.product_name, "Tamberlo鼠标助手");
    EXPECT_EQ(ctx.config.version, "2.5.5");
    EXPECT_EQ(ctx.config.identifier, "com.dervaniapp.desktop");
    EXPECT_TRUE(ctx.config.windows.empty());
    EXPECT_TRUE(ctx.config.with_global_page_api);
    EXPECT_EQ(ctx.config.asset_protocol_scope,
              (std::vector<std::string>{"$APPDATA/**", "$APPLOCALDATA/**", "$RESOURCE/**", "$APPLOCALDATA/skins/**",
                                        "$APPLOCALDATA/native-cursor-packs/**", "$APPLOCALDATA/native-cursor-drafts/**",
                                        "$RESOURCE/resources/native-cursors/**"}));
    EXPECT_EQ(ctx.config.frontend_dist, "../dist");
    EXPECT_EQ(ctx.config.external_bin,
              (std::vector<std::string>{"bin/tamberlo-cursor", "bin/tamberlo-topcursor"}));
    EXPECT_EQ(ctx.package_info.name, "Tamberlo鼠标助手");
    EXPECT_EQ(ctx.package_info.version, (Version{2, 5, 5, "", ""}));
    EXPECT_EQ(ctx.package_info.authors, "you");
    EXPECT_EQ(ctx.package_info.crate_name, "tamberlo-desktop");
    EXPECT_EQ(ctx.assets, &embedded::asset_table());
    EXPECT_EQ(ctx.default_window_icon.width, 32u);
    EXPECT_EQ(ctx.default_window_icon.height, 32u);
    ASSERT_EQ(ctx.default_window_icon.rgba.size(), 4096u);
    // Not a blank image: some pixels are opaque and some are transparent.
    int opaque = 0;
    // Byte 3 of each four is the alpha value; 4096 bytes hold 1024 pixels, so a count below 1024
    // means at least one pixel is not fully opaque.
    for (std::size_t i = 3; i < 4096; i += 4) opaque += ctx.default_window_icon.rgba[i] == 255;
    EXPECT_GT(opaque, 500);
    EXPECT_LT(opaque, 1024);
    EXPECT_EQ(ctx.config.updater.install_mode, "passive");
    EXPECT_EQ(ctx.config.plugins.at("updater").at("windows").at("installMode"), "passive");
}

TEST(AppContext, UpdaterFeedFollowsTheReleaseHost) {
    // The typed updater fields and the raw plugin object come from the same JSON, so both must
    // show the endpoint.
    const AppContext ctx = build_app_context(fixture::asset_table(), fixture::build_data());
    EXPECT_EQ(ctx.config.updater.endpoints,
              std::vector<std::string>{"https://releases.example.test/v2/latest.json"});
    EXPECT_EQ(ctx.config.plugins.at("updater").at("endpoints").at(0),
              "https://releases.example.test/v2/latest.json");
    EXPECT_EQ(ctx.config.csp.size(), 4u);
    // Any route gets the single page with the same policy.
    const auto a = serve_asset(ctx, "/settings/basic");
    const auto b = serve_asset(ctx, "/");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->key, "/index.html");
    EXPECT_EQ(a->content_security_policy, b->content_security_policy);
}

TEST(ParseVersion, AcceptsSemanticVersionsOnly) {
    EXPECT_EQ(parse_version("2.5.5"), (Version{2, 5, 5, "", ""}));
    EXPECT_EQ(parse_version("1.0.0-beta.2+exp.sha"), (Version{1, 0, 0, "beta.2", "exp.sha"}));
    // The least obvious case is -1.0.0: its dash at position 0 makes 1.0.0 the pre-release and
    // leaves nothing for the three numbers.
    for (const char* bad :
         {"", "2.5", "2.5.5.5", "02.5.5", "2.x.5", "2.5.5-", "2.5.5+", "-1.0.0", "2..5"}) {
        EXPECT_FALSE(parse_version(bad).has_value()) << bad;
    }
}

// The generator's checks on the build settings, run the way CMake runs it.
class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart; tests in one process
        // reuse the folder name, and TearDown removes the folder between them.
        dir = fs::temp_directory_path() / ("tamberlo-gen-" + std::to_string(::getpid()));
        fs::create_directories(dir / "dist");
        std::ofstream(dir / "dist" / "index.html") << "<script>1</script>";
    }
    void TearDown() override { fs::remove_all(dir); }

    RunResult generate(const std::string& config_json) {
        std::ofstream(dir / "config.json") << config_json;
        // Error output is merged into the captured output. Each run is given the same out.cpp, so
        // a caller needing an earlier result must read it first.
        return run(quote(TAMBERLO_NODE_EXE) + " " + quote(TAMBERLO_GENERATOR) + " --dist " +
                   quote(dir / "dist") + " --build-config " + quote(dir / "config.json") +
                   " --out " + quote(dir / "out.cpp") + " 2>&1");
    }
    std::string output() {
        auto bytes = read_file(dir / "out.cpp");
        return {bytes.begin(), bytes.end()};
    }

    fs::path dir;
};

// In a policy a semicolon starts a new directive, a blank separates sources and a quoted word is a
// keyword, so a host holding one could widen what pages may load. A plain host with a port is
// accepted and written with https in front.
TEST_F(Generator, RefusesHostsThatCouldAlterThePolicy) {
    for (const char* host :
         {"evil.test; script-src *", "a b", "https://x.test", "x.test/path", "'unsafe-eval'"}) {
        const auto r = generate(std::string(R"({"hosts":{"api":")") + host + R"("}})");
        EXPECT_NE(r.status, 0) << host;
    }
    ASSERT_EQ(generate(R"({"hosts":{"api":"api.example.test:8443"}})").status, 0);
    EXPECT_NE(output().find("https://api.example.test:8443"), std::string::npos);
}

TEST_F(Generator, TakesAMinisignPublicKeyAndRefusesASecretOne) {
    const auto keys =
        run("cd " + quote(dir) + " && minisign -G -W -p k.pub -s k.key >/dev/null 2>&1");
    if (keys.status != 0) GTEST_SKIP() << "minisign is not installed";
    // The -w0 option keeps the Base64 on one line, since a JSON string can't hold a raw line
    // break.
    const std::string pub = trim(run("base64 -w0 " + quote(dir / "k.pub")).output);
    const std::string sec = trim(run("base64 -w0 " + quote(dir / "k.key")).output);
    ASSERT_EQ(pub.size(), 152u);

    ASSERT_EQ(generate(R"({"update_pubkey":")" + pub + R"("})").status, 0);
    EXPECT_NE(output().find(pub), std::string::npos);
    EXPECT_NE(generate(R"({"update_pubkey":")" + sec + R"("})").status, 0);
    EXPECT_NE(generate(R"({"update_pubkey":"bm90IGEga2V5"})").status, 0);
}

TEST_F(Generator, OneChangedByteOfAScriptChangesItsHash) {
    std::ofstream(dir / "dist" / "app.js") << "console.log(1);";
    ASSERT_EQ(generate("{}").status, 0);
    const std::string before = output();
    std::ofstream(dir / "dist" / "app.js") << "console.log(2);";
    ASSERT_EQ(generate("{}").status, 0);
    const std::string after = output();
    const auto hash_of = [](const std::string& text) {
        const auto at = text.find("global_hashes[] = {");
        // The 53 characters are the opening quote and sha256- (8), the 44 Base64 characters of a
        // 32-byte digest and the closing quote. Starting at global_hashes skips any hashes listed
        // earlier in the text.
        return text.substr(text.find("'sha256-", at), 53);
    };
    EXPECT_NE(hash_of(before), hash_of(after));
    // The page's own hash (of "1") is the same in both.
    EXPECT_NE(after.find("'sha256-a4ayc/80/OGda4BO/1o/V0etpOqiLx1JwB5S3beHW0s='"),
              std::string::npos);
}

TEST_F(Generator, MissingFrontendGivesAnEmptyTable) {
    fs::remove_all(dir / "dist");
    ASSERT_EQ(generate("{}").status, 0);
    // The pattern includes the line break and indentation, so a change of the generator's layout
    // breaks this test even when the table is empty.
    EXPECT_NE(output().find("AssetTable table(\n        0ull"), std::string::npos);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::context
