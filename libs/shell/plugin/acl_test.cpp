/*
 * Checks the access table and the routing that applies it. The expected grants are written out
 * again here, so a change to the table has to be made in both places before the tests pass. One
 * test goes from expectation to table and tries labels against commands; another goes from table
 * to expectation, which catches a grant nobody listed. The routing test then sends calls through
 * an application and checks the answer and whether the application's own handler was reached.
 */
#include "shell/plugin/acl.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <variant>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugin.h"

namespace shell::plugin {
namespace {

// The windows that must hold the general grants. Labels outside this list are expected to get
// nothing.
const std::vector<std::string> kAppWindows = {
    "canvas", "countdown", "countdown_floating", "cursor", "floating_ball_hover_guide", "hotkey_conflict",
    "magnifier", "powerpoint_controls", "powerpoint_controls_bottomLeft", "powerpoint_controls_left",
    "powerpoint_controls_right", "powerpoint_end_show_button", "quick_draw", "screenshot", "settings",
    "spotlight", "toolbar", "toolbar_expand", "update", "whiteboard"};

// Plug-in commands every application window may call, by plug-in.
const std::vector<std::pair<std::string, std::vector<std::string>>> kGranted = {
    {"app", {"identifier", "name", "version", "shell_version"}},
    {"autostart", {"disable", "enable", "is_enabled"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"copy_file", "exists", "mkdir", "open", "read", "read_dir", "read_file", "read_text_file",
      "read_text_file_lines", "read_text_file_lines_next", "remove", "write", "write_file", "write_text_file"}},
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
      "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
      "register_listener", "remove_active", "request_permission", "show"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"shell", {"open"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
      "set", "values"}},
    {"updater", {"check"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors", "close", "current_label", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
      "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size",
      "primary_monitor", "scale_factor", "set_always_on_top", "set_focus", "set_fullscreen", "set_resizable",
      "start_dragging", "start_resize_dragging", "theme", "title", "toggle_maximize"}},
};

// Granted to a few windows only: (command, the labels that may call it).
const std::vector<std::pair<std::string, std::set<std::string>>> kNarrow = {
    {"plugin:log|log", {"canvas", "update"}},
    {"plugin:process|exit", {"settings", "update"}},
    {"plugin:process|restart", {"settings", "update"}},
    {"plugin:updater|download", {"settings", "update"}},
    {"plugin:updater|download_and_install", {"settings", "update"}},
    {"plugin:updater|install", {"settings", "update"}},
    {"plugin:updater|cancel", {"settings", "update"}},
    {"plugin:webview|internal_toggle_devtools", {"settings", "update"}},
};

// Commands no window may call.
const std::vector<std::string> kRefused = {
    "plugin:window|show", "plugin:window|hide", "plugin:window|set_size", "plugin:window|set_position",
    "plugin:window|set_ignore_cursor_events", "plugin:window|set_title", "plugin:window|unminimize",
    "plugin:window|create", "plugin:window|destroy", "plugin:webview|set_webview_zoom",
    "plugin:webview|create_webview_window", "plugin:resources|close", "plugin:image|new", "plugin:menu|new",
    "plugin:tray|new", "plugin:shell|execute", "plugin:global-shortcut|register", "plugin:webview-scale|init",
    "plugin:Window|close", "plugin:window|Close", "plugin:window|close ", "plugin:store"};

// Tries every label, real or made up, against all three lists. Comparing with the expected truth
// value covers both directions at once: a missing grant fails for an application window, and an
// excess one fails for any other label.
TEST(Acl, GrantsExactlyTheTableToEachLabel) {
    std::vector<std::string> labels = kAppWindows;
    // Near misses that a looser comparison would let through: another case, a trailing space, an
    // empty label, a pattern character. The rest are plausible names that are not in the table.
    labels.insert(labels.end(), {"floating_ball_context_menu", "Settings", "settings ", "", "main", "toolbar*"});
    const std::set<std::string> windows(kAppWindows.begin(), kAppWindows.end());
    for (const auto& label : labels) {
        // The general commands are all or nothing per window, so one flag serves the whole loop.
        const bool app_window = windows.contains(label);
        for (const auto& [key, commands] : kGranted)
            for (const auto& command : commands)
                EXPECT_EQ(allowed(label, full_name(key, command)), app_window) << label << " " << key << "|" << command;
        // Here membership in the general list does not count: "whiteboard" is an application
        // window, yet must be refused "plugin:log|log".
        for (const auto& [name, granted_to] : kNarrow)
            EXPECT_EQ(allowed(label, name), granted_to.contains(label)) << label << " " << name;
        // Besides ungranted commands, the refused names include a changed case, a trailing space
        // and a plug-in name without a command; they hold for every label, settings and update
        // included.
        for (const auto& name : kRefused) EXPECT_FALSE(allowed(label, name)) << label << " " << name;
    }
}

TEST(Acl, EveryGrantOfTheDataIsExpected) {
    // A command added to the data without a decision here is a fault of its own.
    std::set<std::string> expected;
    // Both lists go into one set of names without their labels; who may call a command is the
    // business of the test above.
    for (const auto& [key, commands] : kGranted)
        for (const auto& command : commands) expected.insert(full_name(key, command));
    for (const auto& [name, labels] : kNarrow) expected.insert(name);
    // Walks the table itself, so a command added there and not listed in this file fails by name.
    for (const auto& set : capability_sets())
        for (auto command : set.commands) EXPECT_TRUE(expected.contains(std::string(command))) << command;
}

// The outcome of one routed call. The answer stays empty until the responder runs, which keeps "no
// answer" apart from an error answer; app_calls counts the calls that reached the application's
// own handler.
struct Routed {
    std::optional<base::Result<nlohmann::json>> answer;
    int app_calls = 0;
};

// Sends one call through route and returns what came of it. Nothing here runs the queue loop, so
// the answer has to arrive before route returns. The application is static and shared by all
// cases, which leaves the registered command in place from one call to the next.
Routed route_call(const std::string& label, const std::string& cmd) {
    static App app({"T", "1.0.0", "com.example.t"}, {}, std::make_unique<QueueLoop>());
    // The initialiser of a static local runs once, so the command is registered a single time
    // however many cases are routed.
    static bool once = [] {
        registry(app).add_sync("app", "name", [](Call& call) -> base::Result<nlohmann::json> {
            // Answering with the label lets a case prove that the calling window is passed through
            // to the command.
            return nlohmann::json(call.label);
        });
        return true;
    }();
    (void)once;
    Routed routed;
    // Set again for each call because it captures this call's routed by reference.
    app.set_invoke_handler([&](App&, InvokeRequest request, Responder respond) {
        ++routed.app_calls;
        // Echoing the command name shows that it reached the application unchanged.
        respond(nlohmann::json(request.cmd));
    });
    route(app, InvokeRequest{label, cmd, nlohmann::json::object(), std::nullopt}, [&](base::Result<nlohmann::json> r) { routed.answer = std::move(r); });
    return routed;
}

// Covers the three ways a call can go: a plug-in call the table refuses, a granted one with or
// without a registered body, and an application command. Plug-in calls, refused or not, must leave
// app_calls at 0.
TEST(Route, ChecksPluginCallsAndPassesTheRestOn) {
    struct Case {
        std::string label, cmd;
        std::variant<std::string, nlohmann::json> expected;  // error text, or value
        int app_calls;
    };
    // The type of the expected value carries the meaning: a std::string is an error text and a
    // json is a returned value, so a json string has to be wrapped explicitly. The last case
    // starts with the letters of "plugin" but has no colon after them, and so must count as an
    // application command.
    const std::vector<Case> cases = {
        {"settings", "plugin:app|name", nlohmann::json("settings"), 0},
        {"settings", "plugin:window|hide", std::string("Command plugin:window|hide not allowed by ACL"), 0},
        {"floating_ball_context_menu", "plugin:event|listen",
         std::string("Command plugin:event|listen not allowed by ACL"), 0},
        {"whiteboard", "plugin:log|log", std::string("Command plugin:log|log not allowed by ACL"), 0},
        // Granted, but this application has no body for it.
        {"settings", "plugin:app|version", std::string("Command plugin:app|version not found"), 0},
        // Application commands are not gated, in any window.
        {"floating_ball_context_menu", "get_context_menu_payload", nlohmann::json("get_context_menu_payload"), 1},
        {"nowhere", "plugins_but_not_a_plugin", nlohmann::json("plugins_but_not_a_plugin"), 1},
    };
    for (const auto& c : cases) {
        auto routed = route_call(c.label, c.cmd);
        // Stops the test when no answer came, since the lines below dereference it.
        ASSERT_TRUE(routed.answer) << c.cmd;
        EXPECT_EQ(routed.app_calls, c.app_calls) << c.cmd;
        if (auto* text = std::get_if<std::string>(&c.expected)) {
            ASSERT_FALSE(*routed.answer) << c.cmd;
            EXPECT_EQ(routed.answer->error(), *text);
        } else {
            ASSERT_TRUE(*routed.answer) << c.cmd << ": " << routed.answer->error();
            // The first dereference opens the optional, the second the result inside it.
            EXPECT_EQ(**routed.answer, std::get<nlohmann::json>(c.expected));
        }
    }
}

}  // namespace
}  // namespace shell::plugin
