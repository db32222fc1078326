// The window, webview and app plug-ins against fake windows: label rules, JSON shapes, and actions
// that run on the main loop before they are answered.

#include "shell/plugin/window_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/plugin/plugins.h"
#include "shell/version.h"
#include "shell/webview/null_window.h"

namespace shell::plugin {
namespace {

using nlohmann::json;
using webview::MonitorInfo;
using webview::PhysicalPosition;
using webview::ResizeEdge;
using webview::WindowState;

// Sends page commands through route() to the installed plug-ins and compares the JSON or error
// text that comes back, with fakes in place of the windows, the screen and the main loop. The
// fixture builds an App on a QueueLoop, which holds posted work until it is drained, so a test can
// look between a call and its answer. FakeWindow keeps one state that its setters write and the
// queries read back, along with a log of what was asked of it. Tests use settle() for a finished
// answer, and call() followed by a drain where the order matters.
const MonitorInfo kLeft{"\\\\.\\DISPLAY1", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.5};
// Has no name and starts above the left screen, so a null name and a negative y both have to reach
// the JSON. The work area is 40 pixels shorter than the screen: 1400 of 1440.
const MonitorInfo kRight{std::nullopt, {1920, -200}, {2560, 1440}, {1920, -200}, {2560, 1400}, 2.0};

// Setters change state_ as well as logging themselves in calls, so a later query sees their
// effect, while calls shows whether the plug-in reached the window at all.
class FakeWindow : public webview::NullWebviewWindow {
public:
    FakeWindow(App& app, std::string label) : NullWebviewWindow(std::move(label)), app_(app) {}

    base::Status close() override { return record("close"); }
    base::Status show() override { return record("show"); }
    base::Status hide() override { return record("hide"); }
    base::Status unminimize() override { return record("unminimize"); }
    base::Status set_focus() override { return record("focus"); }
    bool is_visible() const override { return state_.visible; }
    base::Result<double> scale_factor() const override { return 1.25; }

    base::Result<WindowState> state() const override { return state_; }
    base::Result<std::optional<MonitorInfo>> monitor_info() const override { return monitor; }
    base::Status request_close() override {
        // As the real window does: the close-requested path ends in the window going away.
        record("request_close");
        // Drops the app's entry only; the fixture's own shared_ptr keeps the object alive, so a
        // test can still read calls afterwards.
        app_.remove_window(label_);
        return {};
    }
    base::Status maximize() override { return flag("maximize", &WindowState::maximized, true); }
    base::Status unmaximize() override { return flag("unmaximize", &WindowState::maximized, false); }
    base::Status minimize() override { return flag("minimize", &WindowState::minimized, true); }
    base::Status set_always_on_top(bool on) override { return flag("top", &WindowState::always_on_top, on); }
    base::Status set_fullscreen(bool on) override { return flag("fullscreen", &WindowState::fullscreen, on); }
    base::Status set_resizable(bool on) override { return flag("resizable", &WindowState::resizable, on); }
    base::Status start_dragging() override { return record("drag"); }
    // Logs the edge as its enum number, which ties the parsed names to the enum's order: East
    // gives 0 and West gives 7.
    base::Status start_resize_dragging(ResizeEdge edge) override {
        return record("resize_drag " + std::to_string(static_cast<int>(edge)));
    }

    base::Status record(std::string call) {
        calls.push_back(std::move(call));
        return {};
    }
    // Writes the state through a pointer to member, then logs the new value: flag("top",
    // &WindowState::always_on_top, false) clears that field and records "top off".
    base::Status flag(std::string call, bool WindowState::*member, bool on) {
        state_.*member = on;
        return record(call + " " + (on ? "on" : "off"));
    }

    App& app_;
    WindowState state_;
    // What current_monitor answers; reset it to stand for a window that is on no monitor, which
    // must come out as null.
    std::optional<MonitorInfo> monitor = kLeft;
    std::vector<std::string> calls;
};

// A window the app knows but that hosts no webview. Its label must be refused as not found, and
// the window and webview lists must leave it out.
class NativeOnly : public Window {
public:
    std::string label() const override { return "spotlight"; }
    bool is_webview() const override { return false; }
    base::Status close() override { return {}; }
    base::Status show() override { return {}; }
    base::Status hide() override { return {}; }
    base::Status unminimize() override { return {}; }
    base::Status set_focus() override { return {}; }
    bool is_visible() const override { return true; }
};

class FakeScreen : public webview::Screen {
public:
    base::Result<std::vector<MonitorInfo>> monitors() const override { return std::vector{kLeft, kRight}; }
    base::Result<std::optional<MonitorInfo>> primary_monitor() const override { return kLeft; }
    // Picks by x first: (2000, 10) falls on kRight, whatever its y. Left of 1920 both coordinates
    // must be at least 0, so (-10, -10) gives an empty optional, which is a successful answer and
    // not an error.
    base::Result<std::optional<MonitorInfo>> monitor_from_point(PhysicalPosition p) const override {
        asked.push_back(p);
        if (p.x >= 1920) return kRight;
        if (p.x >= 0 && p.y >= 0) return kLeft;
        return std::optional<MonitorInfo>{};
    }
    base::Result<PhysicalPosition> cursor_position() const override { return PhysicalPosition{-5, 70}; }
    webview::Theme theme() const override { return dark ? webview::Theme::Dark : webview::Theme::Light; }
    bool dark = false;
    // Mutable because monitor_from_point is const; an empty list proves that bad coordinates were
    // refused before the screen was asked.
    mutable std::vector<PhysicalPosition> asked;
};

// Installs the three plug-ins and the fake screen, then adds two webview windows and one native
// window. The toolbar differs from settings in being fixed, top-most and without a monitor, so an
// answer shows which window it came from.
class WindowPlugins : public ::testing::Test {
protected:
    WindowPlugins() : app({"Tamberlo", "2.3.4", "com.example.tamberlo"}, {}, make_loop()) {
        install_app(app);
        install_window(app);
        install_webview(app);
        use_screen(app, screen);
        settings = std::make_shared<FakeWindow>(app, "settings");
        // In order: inner position, outer position, inner size, outer size and title. The flags
        // left out keep their defaults, which the queries expect to be resizable and closable.
        settings->state_ = {{110, 140}, {100, 100}, {800, 600}, {820, 650}, "Tamberlo鼠标助手"};
        toolbar = std::make_shared<FakeWindow>(app, "toolbar");
        toolbar->state_.resizable = false;
        toolbar->state_.always_on_top = true;
        toolbar->monitor.reset();
        app.add_window(settings);
        app.add_window(toolbar);
        app.add_window(std::make_shared<NativeOnly>());
    }
    // Ownership goes to the App; the raw pointer kept in loop lets tests drain it and is valid as
    // long as app lives.
    std::unique_ptr<MainLoop> make_loop() {
        auto owned = std::make_unique<QueueLoop>();
        loop = owned.get();
        return owned;
    }

    using Answer = std::shared_ptr<std::optional<base::Result<json>>>;
    // Makes the call without running the main loop; the answer fills in when it comes.
    Answer call(const std::string& from, const std::string& cmd, json args = json::object()) {
        // The slot is shared with the responder, which may run long after this function returned.
        // The outer optional tells "not answered yet" from an answer that is itself an error.
        auto answer = std::make_shared<std::optional<base::Result<json>>>();
        route(app, InvokeRequest{from, cmd, std::move(args), std::nullopt},
              [answer](base::Result<json> r) { *answer = std::move(r); });
        return answer;
    }
    // The answer after the main loop ran what the call posted.
    base::Result<json> settle(const std::string& from, const std::string& cmd, json args = json::object()) {
        auto answer = call(from, cmd, std::move(args));
        loop->drain();
        // Turns a call that was left unanswered into an ordinary error, so the empty optional is
        // not dereferenced below.
        if (!*answer) return base::fail("no answer");
        return **answer;
    }

    // Must stay declared before app: members are initialised in this order, and app's initialiser
    // calls make_loop(), which sets this pointer. Declared after app, it would be reset to
    // nullptr.
    QueueLoop* loop = nullptr;
    App app;
    std::shared_ptr<FakeScreen> screen = std::make_shared<FakeScreen>();
    std::shared_ptr<FakeWindow> settings;
    std::shared_ptr<FakeWindow> toolbar;
};

// ASSERT_TRUE leaves only this helper, which keeps *got from being read on an error; the calling
// test goes on with its next case.
void expect_value(const base::Result<json>& got, const json& expected, const std::string& what) {
    ASSERT_TRUE(got) << what << ": " << got.error();
    EXPECT_EQ(*got, expected) << what;
}

void expect_error(const base::Result<json>& got, const std::string& expected, const std::string& what) {
    ASSERT_FALSE(got) << what << " answered " << got->dump();
    EXPECT_EQ(got.error(), expected) << what;
}

// In a raw string only JSON's own escapes count, so the name parses to the same text as the C++
// literal in kLeft.
const json kLeftJson = json::parse(R"({"name":"\\\\.\\DISPLAY1","position":{"x":0,"y":0},"size":{"width":1920,"height":1080},
    "workArea":{"position":{"x":0,"y":0},"size":{"width":1920,"height":1040}},"scaleFactor":1.5})");
const json kRightJson = json::parse(R"({"name":null,"position":{"x":1920,"y":-200},"size":{"width":2560,"height":1440},
    "workArea":{"position":{"x":1920,"y":-200},"size":{"width":2560,"height":1400}},"scaleFactor":2.0})");

TEST_F(WindowPlugins, QueriesAnswerTheNamedWindowOrTheCallersOwn) {
    struct Case {
        std::string from, cmd;
        // A braced list of pairs that each begin with a string becomes a JSON object, so {{"x",
        // 3}} is {"x":3}.
        json args, expected;
    };
    // A null label counts as a missing one, so the toolbar row with it answers for the toolbar.
    // The caller "canvas" has no window here, which does not matter to a command that names none.
    const std::vector<Case> cases = {
        {"settings", "inner_position", json::object(), {{"x", 110}, {"y", 140}}},
        {"settings", "outer_position", json::object(), {{"x", 100}, {"y", 100}}},
        {"settings", "inner_size", json::object(), {{"width", 800}, {"height", 600}}},
        {"settings", "outer_size", json::object(), {{"width", 820}, {"height", 650}}},
        {"settings", "title", json::object(), "Tamberlo鼠标助手"},
        {"settings", "scale_factor", json::object(), 1.25},
        {"settings", "is_resizable", json::object(), true},
        {"settings", "is_resizable", {{"label", "toolbar"}}, false},
        {"toolbar", "is_resizable", {{"label", nullptr}}, false},
        {"toolbar", "is_always_on_top", json::object(), true},
        {"settings", "is_always_on_top", json::object(), false},
        {"settings", "is_maximized", json::object(), false},
        {"settings", "is_closable", json::object(), true},
        {"settings", "current_monitor", json::object(), kLeftJson},
        {"settings", "current_monitor", {{"label", "toolbar"}}, nullptr},
        {"toolbar", "primary_monitor", json::object(), kLeftJson},
        {"toolbar", "available_monitors", json::object(), json::array({kLeftJson, kRightJson})},
        {"toolbar", "monitor_from_point", {{"x", 2000}, {"y", 10}}, kRightJson},
        {"toolbar", "monitor_from_point", {{"x", -10}, {"y", -10}}, nullptr},
        {"toolbar", "cursor_position", json::object(), {{"x", -5}, {"y", 70}}},
        {"toolbar", "theme", json::object(), "light"},
        // Native windows are not webview windows and are not listed.
        {"canvas", "get_all_windows", json::object(), json::array({"settings", "toolbar"})},
    };
    for (const auto& c : cases)
        expect_value(settle(c.from, "plugin:window|" + c.cmd, c.args), c.expected, c.cmd + " " + c.args.dump());

    // Changed after the table has already asked for the theme, so the new answer shows it is read
    // afresh on each call; the maximized flag below checks the same for window state.
    screen->dark = true;
    expect_value(settle("settings", "plugin:window|theme"), "dark", "theme");
    settings->state_.maximized = true;
    expect_value(settle("toolbar", "plugin:window|is_maximized", {{"label", "settings"}}), true, "is_maximized");
}

TEST_F(WindowPlugins, UnknownLabelsAndBadArgumentsAreRefused) {
    struct Case {
        std::string from, cmd;
        json args;
        std::string expected;
    };
    // Labels match by exact case, so "Settings" is unknown although "settings" exists. Argument
    // errors name the key and the bare command, without the plug-in prefix, while access refusals
    // give the full name.
    const std::vector<Case> cases = {
        {"settings", "plugin:window|inner_size", {{"label", "nowhere"}}, "window not found: nowhere"},
        {"settings", "plugin:window|is_visible", {{"label", "spotlight"}}, "window not found: spotlight"},
        // A caller that has no window of its own (a window already gone).
        {"update", "plugin:window|title", json::object(), "window not found: update"},
        {"update", "plugin:window|minimize", json::object(), "window not found: update"},
        {"settings", "plugin:window|maximize", {{"label", "Settings"}}, "window not found: Settings"},
        {"settings", "plugin:webview|webview_size", {{"label", "nowhere"}}, "webview not found: nowhere"},
        {"settings", "plugin:webview|internal_toggle_devtools", {{"label", "spotlight"}}, "webview not found: spotlight"},
        {"settings", "plugin:window|title", {{"label", 7}},
         "invalid args `label` for command `title`: invalid type: number, expected a string"},
        {"settings", "plugin:window|set_always_on_top", json::object(),
         "invalid args `value` for command `set_always_on_top`: command set_always_on_top missing required key value"},
        {"settings", "plugin:window|set_resizable", {{"value", "yes"}},
         "invalid args `value` for command `set_resizable`: invalid type: string, expected a boolean"},
        {"settings", "plugin:window|start_resize_dragging", {{"value", "Up"}},
         "invalid args `value` for command `start_resize_dragging`: unknown variant `Up`, expected one of `East`, "
         "`North`, `NorthEast`, `NorthWest`, `South`, `SouthEast`, `SouthWest`, `West`"},
        {"settings", "plugin:window|monitor_from_point", {{"x", 3}},
         "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key y"},
        {"settings", "plugin:window|monitor_from_point", {{"x", 1e300}, {"y", 0}},
         "invalid args `x` for command `monitor_from_point`: not a screen coordinate"},
        // Refused by the access table before any plug-in runs.
        {"settings", "plugin:window|hide", json::object(), "Command plugin:window|hide not allowed by ACL"},
        {"toolbar", "plugin:webview|internal_toggle_devtools", json::object(),
         "Command plugin:webview|internal_toggle_devtools not allowed by ACL"},
        {"floating_ball_context_menu", "plugin:window|close", {{"label", "settings"}},
         "Command plugin:window|close not allowed by ACL"},
    };
    for (const auto& c : cases) expect_error(settle(c.from, c.cmd, c.args), c.expected, c.cmd + " " + c.args.dump());
    // Neither a window nor the screen may have been touched by a refused call, even though
    // settle() drained the loop after each one.
    EXPECT_TRUE(settings->calls.empty());
    EXPECT_TRUE(screen->asked.empty());
}

TEST_F(WindowPlugins, ActionsRunOnTheMainLoopBeforeTheyAreAnswered) {
    struct Case {
        std::string from, cmd;
        json args;
        // The window expected to receive the call, which need not be the caller: set_focus comes
        // from settings but must land on toolbar.
        std::shared_ptr<FakeWindow> window;
        std::string expected_call;
    };
    // State carries over from row to row: the window is already fixed when the resize drags run,
    // and they still pass because FakeWindow does not check it. Full screen stays on for the query
    // after the loop.
    const std::vector<Case> cases = {
        {"settings", "minimize", json::object(), settings, "minimize on"},
        {"settings", "maximize", json::object(), settings, "maximize on"},
        {"settings", "set_focus", {{"label", "toolbar"}}, toolbar, "focus"},
        {"settings", "set_always_on_top", {{"value", true}}, settings, "top on"},
        {"toolbar", "set_always_on_top", {{"value", false}}, toolbar, "top off"},
        {"settings", "set_fullscreen", {{"value", true}}, settings, "fullscreen on"},
        {"settings", "set_resizable", {{"value", false}}, settings, "resizable off"},
        {"settings", "start_dragging", json::object(), settings, "drag"},
        {"settings", "start_resize_dragging", {{"value", "East"}}, settings, "resize_drag 0"},
        {"settings", "start_resize_dragging", {{"value", "West"}}, settings, "resize_drag 7"},
    };
    for (const auto& c : cases) {
        const std::string what = c.cmd + " " + c.args.dump();
        auto answer = call(c.from, "plugin:window|" + c.cmd, c.args);
        // One star gives the optional, which must still be empty here; two stars give the result
        // inside it.
        EXPECT_FALSE(*answer) << what << ": answered before the main loop ran";
        EXPECT_TRUE(c.window->calls.empty()) << what;
        loop->drain();
        ASSERT_TRUE(*answer) << what;
        expect_value(**answer, nullptr, what);
        ASSERT_EQ(c.window->calls.size(), 1u) << what;
        EXPECT_EQ(c.window->calls.back(), c.expected_call) << what;
        // Rows share the same two windows, so the log is emptied for the next row's checks of no
        // calls before the drain and exactly one after.
        c.window->calls.clear();
    }
    expect_value(settle("settings", "plugin:window|is_fullscreen"), true, "after set_fullscreen");
}

TEST_F(WindowPlugins, ToggleMaximizeFlipsAndTheCaptionToggleSparesFixedWindows) {
    expect_value(settle("settings", "plugin:window|toggle_maximize"), nullptr, "toggle");
    expect_value(settle("settings", "plugin:window|toggle_maximize"), nullptr, "toggle again");
    expect_value(settle("settings", "plugin:window|internal_toggle_maximize"), nullptr, "caption toggle");
    // From a window that is not maximized, three toggles read the current state each time: on,
    // off, on. The caption toggle acts like the plain one as long as the window is resizable.
    EXPECT_EQ(settings->calls, (std::vector<std::string>{"maximize on", "unmaximize off", "maximize on"}));

    // A window that is not resizable stays as it is, yet the call succeeds: nothing was asked of it.
    expect_value(settle("toolbar", "plugin:window|internal_toggle_maximize"), nullptr, "fixed caption toggle");
    EXPECT_TRUE(toolbar->calls.empty());
    // The plain toggle does not look at resizable, so the same fixed window is maximized here.
    expect_value(settle("toolbar", "plugin:window|toggle_maximize"), nullptr, "fixed toggle");
    EXPECT_EQ(toolbar->calls, std::vector<std::string>{"maximize on"});
}

TEST_F(WindowPlugins, CloseGoesThroughTheCloseRequestAndAWindowGoneMeanwhileIsNotFound) {
    expect_value(settle("toolbar", "plugin:window|close", {{"label", "settings"}}), nullptr, "close");
    // Only request_close is logged and not "close", so the window gets its say before it goes.
    EXPECT_EQ(settings->calls, std::vector<std::string>{"request_close"});
    EXPECT_FALSE(app.window("settings"));

    // Asked while the window existed, run after it went: the answer says so.
    auto answer = call("toolbar", "plugin:window|maximize");
    EXPECT_FALSE(*answer);
    // The window goes between the call and the drain. The posted work looks the label up when it
    // runs, so it finds nothing, although the fixture still holds the object.
    app.remove_window("toolbar");
    loop->drain();
    ASSERT_TRUE(*answer);
    expect_error(**answer, "window not found: toolbar", "gone");
    EXPECT_TRUE(toolbar->calls.empty());
}

// Unlike the other queries, this one takes no target: a label in the payload is ignored rather
// than followed or refused.
TEST_F(WindowPlugins, CurrentLabelIsTheCallersOwnWhateverThePayloadSays) {
    expect_value(settle("toolbar", "plugin:window|current_label"), "toolbar", "own");
    expect_value(settle("settings", "plugin:window|current_label", {{"label", "toolbar"}}), "settings", "asked for another");
}

TEST_F(WindowPlugins, WebviewsFillTheirWindows) {
    expect_value(settle("canvas", "plugin:webview|get_all_webviews"),
                 json::parse(R"([{"label":"settings","windowLabel":"settings"},{"label":"toolbar","windowLabel":"toolbar"}])"),
                 "get_all_webviews");
    // The position is relative to the window, hence 0,0 although the client area sits at 110,140
    // on the screen; the size is the window's inner size.
    expect_value(settle("settings", "plugin:webview|webview_position"), json({{"x", 0}, {"y", 0}}), "position");
    expect_value(settle("toolbar", "plugin:webview|webview_size", {{"label", "settings"}}),
                 json({{"width", 800}, {"height", 600}}), "size");
    // A backend without page tools says so instead of doing nothing.
    expect_error(settle("settings", "plugin:webview|internal_toggle_devtools"), webview::kNoPageTools, "devtools");
}

TEST_F(WindowPlugins, AppInformationComesFromTheIdentity) {
    expect_value(settle("toolbar", "plugin:app|identifier"), "com.example.tamberlo", "identifier");
    expect_value(settle("toolbar", "plugin:app|name"), "Tamberlo", "name");
    expect_value(settle("toolbar", "plugin:app|version"), "2.3.4", "version");
    // The shell's own version constant, separate from the "2.3.4" the app was given.
    expect_value(settle("toolbar", "plugin:app|shell_version"), kShellVersion, "shell_version");
    expect_error(settle("floating_ball_context_menu", "plugin:app|version"),
                 "Command plugin:app|version not allowed by ACL", "context menu");
}

}  // namespace
}  // namespace shell::plugin
