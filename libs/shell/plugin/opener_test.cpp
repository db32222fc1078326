#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/test_call.h"

namespace shell::plugin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(OpenerPlugin, OpensOnlySafeAddressesAndFilesInTheScope) {
    const fs::path root = fs::temp_directory_path() / "tamberlo-opener";
    fs::remove_all(root);
    fs::create_directories(root / "data/logs");
    std::ofstream(root / "data/shot.png") << "p";
    std::ofstream(root / "data/run.BAT") << "calc";
    App app({"T", "1.0.0", "com.example.t"}, {root / "data", root / "local", root / "res", {}},
            std::make_unique<QueueLoop>());
    install_opener(app);
    const std::string data = (root / "data").string();
    // Allowed targets reach the system, which has no desktop here and answers its own failure.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://example.com/help?a=1", "failed to open target: https://example.com/help?a=1"},
        {"HTTP://example.com", "failed to open target: HTTP://example.com"},
        {"mailto:someone@example.com", "failed to open target: mailto:someone@example.com"},
        {"tel:+4912345", "failed to open target: tel:+4912345"},
        {data + "/logs", "failed to open target: " + data + "/logs"},
        {data + "/logs/../shot.png", "failed to open target: " + data + "/shot.png"},
        {"file:///etc/passwd", "not allowed to open: file:///etc/passwd"},
        {"javascript:alert(1)", "not allowed to open: javascript:alert(1)"},
        {"ms-settings:privacy", "not allowed to open: ms-settings:privacy"},
        {"https:example.com", "not allowed to open: https:example.com"},
        {"https://", "not allowed to open: https://"},
        {"https://example.com/a b", "not allowed to open: https://example.com/a b"},
        {"/etc", "not allowed to open: /etc"},
        {data + "/../local-evil", "not allowed to open: " + data + "/../local-evil"},
        {"logs", "not allowed to open: logs"},
        // A page could write a script into the scope and have the system run it.
        {data + "/run.BAT", "not allowed to open: " + data + "/run.BAT"},
    };
    for (const auto& [target, expected] : cases) {
        auto r = testing::call(app, "plugin:shell|open", {{"path", target}});
        ASSERT_FALSE(r) << target;
        EXPECT_EQ(r.error(), expected);
    }
    auto with = testing::call(app, "plugin:shell|open", {{"path", "https://example.com"}, {"with", "notepad"}});
    ASSERT_FALSE(with);
    EXPECT_EQ(with.error(), "opening with a chosen program is not allowed");
    fs::remove_all(root);
}

TEST(LogPlugin, WritesPageRecordsUnderTheWebviewsTarget) {
    App app({"T", "1.0.0", "com.example.t"}, {}, std::make_unique<QueueLoop>());
    install_log(app);
    base::log::Capture capture;
    struct Case {
        json args;
        base::log::Level level;
        std::string target, message;
    };
    const std::vector<Case> cases = {
        {{{"level", 3}, {"message", "canvas ready"}}, base::log::Level::Info, "webview:canvas", "canvas ready"},
        {{{"level", 1}, {"message", "t"}}, base::log::Level::Trace, "webview:canvas", "t"},
        {{{"level", 5}, {"message", "bad"}, {"location", "tamberlo_desktop_lib"}}, base::log::Level::Error,
         "webview:canvas", "bad location=tamberlo_desktop_lib"},
        {{{"level", 4}, {"message", "slow"}, {"keyValues", {{"ms", "120"}, {"n", 3}}}}, base::log::Level::Warn,
         "webview:canvas", "slow ms=120 n=3"},
        // Line breaks reach the writer, which escapes them (log_plugin_test.cpp).
        {{{"level", 3}, {"message", "a\n[2025-01-01][00:00:00][ERROR][tamberlo_desktop_lib] fake"}},
         base::log::Level::Info, "webview:canvas", "a\n[2025-01-01][00:00:00][ERROR][tamberlo_desktop_lib] fake"},
    };
    for (const auto& c : cases) {
        auto r = testing::call(app, "plugin:log|log", c.args, "canvas");
        ASSERT_TRUE(r) << c.args.dump() << ": " << r.error();
    }
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i].level, cases[i].level) << i;
        EXPECT_EQ(lines[i].target, cases[i].target) << i;
        EXPECT_EQ(lines[i].message, cases[i].message) << i;
    }
    for (const json& bad : {json{{"level", 6}, {"message", "x"}}, json{{"level", 0}, {"message", "x"}},
                            json{{"level", 3}}, json{{"level", "info"}, {"message", "x"}}}) {
        EXPECT_FALSE(testing::call(app, "plugin:log|log", bad, "update")) << bad.dump();
    }
    // Granted to canvas and update only.
    auto refused = testing::call(app, "plugin:log|log", {{"level", 3}, {"message", "x"}}, "settings");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Command plugin:log|log not allowed by ACL");
    EXPECT_EQ(capture.lines().size(), cases.size());
}

}  // namespace
}  // namespace shell::plugin
