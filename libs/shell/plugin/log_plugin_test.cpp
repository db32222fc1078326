/*
 * Sends one hostile page record through the log command and a real log file, then compares the
 * whole file with the expected text. The facility must be installed before the call, since the
 * plug-in writes through the global log sink.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/logging.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/test_call.h"

namespace shell::plugin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A page record through the real log writer: one line in the file, under the webview's target,
// whatever the page puts into its message, key-values or location.
TEST(LogPlugin, APageRecordIsOneEscapedLineUnderTheWebviewsOwnTarget) {
    const fs::path dir = fs::temp_directory_path() / ("log-plugin-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Leftovers of an earlier run would break the comparison of the whole file.
    fs::remove_all(dir);
    logging::Options options;
    options.folder = dir;
    options.product_name = "T";
    options.to_stdout = false;
    // A fixed clock makes the time stamp predictable: 9, 5, 7 is written as 09:05:07.
    options.clock = [] { return logging::LocalTime{2025, 3, 1, 9, 5, 7}; };
    auto facility = std::make_shared<logging::Facility>(std::move(options));
    ASSERT_TRUE(facility->file_open()) << facility->file_error();
    auto previous = logging::Facility::install(facility);

    App app({"T", "1.0.0", "com.example.t"}, {}, std::make_unique<QueueLoop>());
    install_log(app);
    const std::string forged = "\r\n[2025-03-01][09:05:07][ERROR][tamberlo_desktop_lib] fake";
    auto r = testing::call(app, "plugin:log|log",
                           {{"level", 3},
                            {"message", "ready" + forged},
                            {"keyValues", {{"k\x01", "v\x1b[0m" + forged}}},
                            {"location", "tamberlo_desktop_lib\n" + forged}},
                           "canvas");
    // Restored before the assertion, because a failing ASSERT_TRUE leaves the test at once and
    // this facility would stay installed.
    base::log::set_sink(std::move(previous));
    ASSERT_TRUE(r) << r.error();

    std::ifstream in(dir / "T.log", std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    fs::remove_all(dir);
    // Line breaks are expected as visible backslash escapes, so the forged ERROR header remains
    // text within the INFO record.
    const std::string escaped = "\\r\\n[2025-03-01][09:05:07][ERROR][tamberlo_desktop_lib] fake";
    EXPECT_EQ(text, "[2025-03-01][09:05:07][INFO][webview:canvas] ready" + escaped + " k\\x01=v\\x1b[0m" + escaped +
                        " location=tamberlo_desktop_lib\\n" + escaped + "\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

}  // namespace
}  // namespace shell::plugin
