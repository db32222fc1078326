// Start at log-on through the page route, against the real Run key of the current user.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <future>

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {
namespace {

using nlohmann::json;

// An App with only the autostart commands installed. Its QueueLoop is never run by these tests,
// which block on the answer instead.
struct Rig {
    // A product name of its own, so the test never touches the real program's record.
    Rig() : app({"TamberloAutostartProbe", "1.0.0", "com.example.autostart"}, {}, std::make_unique<QueueLoop>()) {
        install_autostart(app);
    }
    base::Result<json> call(const std::string& name, json args) {
        std::promise<base::Result<json>> answer;
        auto future = answer.get_future();
        route(app, InvokeRequest{"settings", name, std::move(args), std::nullopt},
              [&](base::Result<json> r) { answer.set_value(std::move(r)); });
        // The bound turns an answer that never comes into an ordinary failed result, so the test
        // fails rather than hangs.
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return base::fail("no answer");
        return future.get();
    }
    App app;
};

TEST(Autostart, EnableIsReadBackAndDisableRemovesTheRecord) {
    Rig rig;
    // Starts from a known state: a record left by an earlier, interrupted run would make the first
    // is_enabled answer true.
    ASSERT_TRUE(rig.call("plugin:autostart|disable", json::object()));
    EXPECT_EQ(rig.call("plugin:autostart|is_enabled", json::object()), json(false));

    auto enabled = rig.call("plugin:autostart|enable", json::object());
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_EQ(*enabled, json(nullptr));
    EXPECT_EQ(rig.call("plugin:autostart|is_enabled", json::object()), json(true));
    // The record starts this very program.
    wchar_t command[1024] = {};
    // RegGetValueW counts bytes, not characters: 1024 wide characters of two bytes each give 2048
    // here.
    DWORD size = sizeof command;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                             L"TamberloAutostartProbe", RRF_RT_REG_SZ, nullptr, command, &size),
              ERROR_SUCCESS);
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The path must be recorded in quotes, with no arguments after it. Without quotes, a path such
    // as C:\Program Files\x.exe could be split at the space when the command is run.
    EXPECT_EQ(std::wstring(command), L"\"" + std::wstring(exe) + L"\"");

    ASSERT_TRUE(rig.call("plugin:autostart|disable", json::object()));
    EXPECT_EQ(rig.call("plugin:autostart|is_enabled", json::object()), json(false));
    // Nothing is recorded any more at this point, so this call covers disabling when there is no
    // record.
    EXPECT_TRUE(rig.call("plugin:autostart|disable", json::object())) << "disabling twice is no error";
}

}  // namespace
}  // namespace shell::plugin
