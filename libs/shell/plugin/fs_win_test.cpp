/*
 * Checks the parts of the file and path commands that depend on Windows: replacing an existing
 * file, comparing paths without regard to case or separator, and finding the user's known folders.
 * Each test builds its own App, installs one plugin and sends requests through `route`, turning
 * the callback reply into a value with a promise.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "base/utf.h"
#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

base::Result<json> fs_call(App& app, const std::string& command, json args) {
    auto promise = std::make_shared<std::promise<base::Result<json>>>();
    auto future = promise->get_future();
    route(app, InvokeRequest{"settings", "plugin:fs|" + command, std::move(args), std::nullopt},
          [promise](base::Result<json> r) { promise->set_value(std::move(r)); });
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return base::fail("no answer");
    return future.get();
}

TEST(FsPluginOnWindows, ReplacesFilesAndComparesPathsAsWindowsDoes) {
    const fs::path root = fs::temp_directory_path() / "tamberlo-fs-win";
    // The `error_code` overloads keep a failed cleanup from throwing, both here and at the end,
    // where the App is still alive.
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "Roaming");
    App app({"T", "1.0.0", "com.example.t"}, {root / "Roaming", root / "Local", root / "Res", {}},
            std::make_unique<QueueLoop>());
    install_fs(app);
    const std::string file = (root / "Roaming" / "config.json").string();
    // The rename over an existing file must replace it.
    for (const char* text : {"first", "second"}) {
        auto wrote = fs_call(app, "write_text_file", {{"path", file}, {"data", text}});
        ASSERT_TRUE(wrote) << wrote.error();
    }
    // Case and separators do not matter to Windows, so not to the scope either.
    std::string other_case = (root / "ROAMING" / "CONFIG.JSON").generic_string();
    // The file was written as `Roaming\config.json` and is asked for as `ROAMING/CONFIG.JSON`,
    // since `generic_string` gives forward slashes. Getting `second` back shows that both names
    // passed the scope and reached the same file.
    auto read = fs_call(app, "read_text_file", {{"path", other_case}});
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, "second");
    EXPECT_FALSE(fs::exists(root / "Roaming" / "config.json.tmp"));
    auto outside = fs_call(app, "read_text_file", {{"path", R"(C:\windows\win.ini)"}});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), R"(forbidden path: C:\windows\win.ini)");
    fs::remove_all(root, ec);
}

TEST(PathPluginOnWindows, WritesWindowsSeparatorsAndFindsKnownFolders) {
    // Only the roaming folder is filled in. The known folders looked up at the end must therefore
    // come from somewhere other than these paths.
    App app({"T", "1.0.0", "com.example.t"}, {LR"(C:\users\u\AppData\Roaming\com.example.t)", {}, {}, {}},
            std::make_unique<QueueLoop>());
    install_path(app);
    auto call = [&](const std::string& command, json args) {
        auto promise = std::make_shared<std::promise<base::Result<json>>>();
        auto future = promise->get_future();
        route(app, InvokeRequest{"settings", "plugin:path|" + command, std::move(args), std::nullopt},
              [promise](base::Result<json> r) { promise->set_value(std::move(r)); });
        return future.get();
    };
    // `b` and `..` cancel out and slashes become backslashes. On an error `value_or` gives an
    // empty string, which cannot match.
    EXPECT_EQ(call("join", {{"paths", {"C:/a", "b/../c", "d.txt"}}}).value_or(""), R"(C:\a\c\d.txt)");
    EXPECT_EQ(call("resolve_directory", {{"directory", "appData"}, {"path", "x/y.json"}}).value_or(""),
              R"(C:\users\u\AppData\Roaming\com.example.t\x\y.json)");
    // A drive letter without a following separator means a path relative to that drive's current
    // folder. The fallback is true, the opposite of what is expected, so an error cannot pass as
    // the right answer.
    EXPECT_EQ(call("is_absolute", {{"path", "C:relative"}}).value_or(true), false);
    EXPECT_EQ(call("basename", {{"path", R"(C:\a\skin.png)"}, {"ext", ".png"}}).value_or(""), "skin");
    for (const char* name : {"home", "desktop", "picture", "download", "document", "temp"}) {
        auto folder = call("resolve_directory", {{"directory", name}});
        ASSERT_TRUE(folder) << name << ": " << folder.error();
        // JSON text is UTF-8, while `fs::path` on Windows reads a narrow string in the ANSI code
        // page, so a user name with other letters would be garbled without widening.
        EXPECT_TRUE(fs::path(base::widen(folder->get<std::string>())).is_absolute()) << name << " " << *folder;
    }
}

}  // namespace
}  // namespace shell::plugin
