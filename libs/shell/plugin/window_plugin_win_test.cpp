// The window plug-in on real native windows under Wine: places and sizes, maximising, top-most,
// resizing, full screen, the close request, drags and the monitors.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/platform.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/window_plugin.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/quiet_view.h"

namespace {

using nlohmann::json;
using namespace shell::webview;

using win::QuietView;

// Sends window commands to real Win32 windows and checks the answers against what the system
// itself reports for the same handle. Each test first makes a window labelled "settings", because
// call() speaks as that label and a command without a label acts on its caller. call() then pumps
// the thread's messages until the answer arrives, since actions are posted to the loop rather than
// run at once. The drag test goes to the window directly, and the monitor and theme tests also
// reach the platform's screen and the user's registry.
class WindowPluginWin : public ::testing::Test {
protected:
    WindowPluginWin() : app({"P", "1", "id"}, shell::Paths{}, shell::make_windows_main_loop()) {
        install_host(app, std::make_shared<win::NativeHost>(
                              [](const WindowOptions&) { return std::make_unique<QuietView>(); }));
        // No screen is given with use_screen, so questions about monitors and the theme go to the
        // platform's own.
        shell::plugin::install_window(app);
        shell::plugin::install_webview(app);
    }
    ~WindowPluginWin() override {
        // Closes what a test left open while app and its loop still exist; members are destroyed
        // only after this body.
        for (const auto& w : app.windows()) (void)w->close();
    }

    // Records a failure and returns null when creation fails, so callers must assert on the result
    // before using it.
    std::shared_ptr<WebviewWindow> make(const char* label, bool decorations = true) {
        WindowOptions o;
        o.label = label;
        o.title = "Tamberlo";
        o.inner_size = LogicalSize{400, 300};
        o.position = LogicalPosition{50, 60};
        o.decorations = decorations;
        auto created = create_window(app, o);
        EXPECT_TRUE(created) << (created ? "" : created.error());
        return created ? *created : nullptr;
    }
    // The cast is to a reference, so a window of another kind throws std::bad_cast instead of
    // yielding a bad handle.
    static HWND hwnd_of(const std::shared_ptr<WebviewWindow>& w) { return dynamic_cast<win::NativeWindow&>(*w).hwnd(); }

    // A page call from the settings window (a window command unless named in full), answered once
    // the message loop ran what it posted.
    base::Result<json> call(const std::string& cmd, json args = json::object()) {
        auto answer = std::make_shared<std::optional<base::Result<json>>>();
        // "title" becomes "plugin:window|title", while "plugin:webview|webview_size" is passed on
        // as it is.
        const std::string name = cmd.starts_with("plugin:") ? cmd : "plugin:window|" + cmd;
        shell::plugin::route(app, shell::InvokeRequest{"settings", name, std::move(args), std::nullopt},
                             [answer](base::Result<json> r) { *answer = std::move(r); });
        // Gives up after 2000 rounds of at least about a millisecond each. PeekMessageW returns
        // when the queue is empty, where GetMessageW would block and defeat the limit.
        for (int i = 0; i < 2000 && !*answer; ++i) {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
            if (!*answer) ::Sleep(1);
        }
        if (!*answer) return base::fail("no answer");
        return **answer;
    }
    void ok(const std::string& cmd, json args = json::object()) {
        auto answer = call(cmd, args);
        EXPECT_TRUE(answer) << cmd << ": " << answer.error();
    }
    // Returns false for an error or a non-boolean too, but records a failure first, so
    // EXPECT_FALSE(flag(...)) cannot pass on a call that failed.
    bool flag(const std::string& cmd) {
        auto answer = call(cmd);
        EXPECT_TRUE(answer && answer->is_boolean()) << cmd;
        return answer && answer->is_boolean() && answer->get<bool>();
    }

    shell::App app;
};

TEST_F(WindowPluginWin, PlacesAndSizesAreTheWindowsOwn) {
    auto w = make("settings");
    ASSERT_TRUE(w);
    HWND hwnd = hwnd_of(w);
    RECT outer{}, client{};
    ::GetWindowRect(hwnd, &outer);
    ::GetClientRect(hwnd, &client);
    // The client area's own corner, turned into screen coordinates, is what inner_position must
    // answer; GetClientRect alone would give 0,0.
    POINT origin{0, 0};
    ::ClientToScreen(hwnd, &origin);

    // The window was asked for in logical units and the answer is in physical pixels; they agree
    // because the scale is expected to be 1.0 here.
    EXPECT_EQ(call("inner_size"), json({{"width", 400}, {"height", 300}}));
    EXPECT_EQ(call("outer_size"), json({{"width", outer.right - outer.left}, {"height", outer.bottom - outer.top}}));
    // The requested position places the outer frame, not the client area.
    EXPECT_EQ(call("outer_position"), json({{"x", 50}, {"y", 60}}));
    EXPECT_EQ(call("inner_position"), json({{"x", origin.x}, {"y", origin.y}}));
    EXPECT_GT(outer.bottom - outer.top, 300);  // a decorated frame is larger than its client area
    EXPECT_EQ(call("title"), json("Tamberlo"));
    EXPECT_EQ(call("scale_factor"), json(1.0));
    EXPECT_TRUE(flag("is_decorated"));
    EXPECT_TRUE(flag("is_resizable"));
    EXPECT_TRUE(flag("is_maximizable"));
    EXPECT_TRUE(flag("is_minimizable"));
    EXPECT_TRUE(flag("is_closable"));
    EXPECT_TRUE(flag("is_visible"));
    EXPECT_TRUE(flag("is_enabled"));
    EXPECT_FALSE(flag("is_always_on_top"));
    EXPECT_FALSE(flag("is_fullscreen"));
    EXPECT_EQ(call("get_all_windows"), json::array({"settings"}));
    EXPECT_EQ(call("plugin:webview|webview_size"), json({{"width", 400}, {"height", 300}}));
}

TEST_F(WindowPluginWin, MaximiseMinimiseAndToggle) {
    auto w = make("settings");
    ASSERT_TRUE(w);
    HWND hwnd = hwnd_of(w);
    ok("maximize");
    EXPECT_TRUE(::IsZoomed(hwnd));
    EXPECT_TRUE(flag("is_maximized"));
    // Each toggle starts from the state the last step left: maximized, restored, maximized by the
    // caption toggle, restored again, and only then minimized.
    ok("toggle_maximize");
    EXPECT_FALSE(::IsZoomed(hwnd));
    ok("internal_toggle_maximize");
    EXPECT_TRUE(::IsZoomed(hwnd));
    ok("toggle_maximize");
    EXPECT_FALSE(flag("is_maximized"));
    ok("minimize");
    EXPECT_TRUE(::IsIconic(hwnd));
    EXPECT_TRUE(flag("is_minimized"));
}

TEST_F(WindowPluginWin, AlwaysOnTopAndResizableChangeTheStyles) {
    auto w = make("settings");
    ASSERT_TRUE(w);
    HWND hwnd = hwnd_of(w);
    ok("set_always_on_top", {{"value", true}});
    EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(flag("is_always_on_top"));
    ok("set_always_on_top", {{"value", false}});
    EXPECT_FALSE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);

    ok("set_resizable", {{"value", false}});
    EXPECT_FALSE(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME);
    EXPECT_FALSE(flag("is_resizable"));
    // Taking away resizing also takes away maximizing, which is why the caption toggle below
    // leaves the window alone.
    EXPECT_FALSE(flag("is_maximizable"));
    ok("internal_toggle_maximize");  // a fixed window keeps its size
    EXPECT_FALSE(::IsZoomed(hwnd));
    // The real window refuses this itself, and its error text must reach the page unchanged.
    auto refused = call("start_resize_dragging", {{"value", "SouthEast"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the window is not resizable");
    ok("set_resizable", {{"value", true}});
    EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_THICKFRAME);
}

TEST_F(WindowPluginWin, FullScreenCoversTheMonitorAndComesBack) {
    auto w = make("settings");
    ASSERT_TRUE(w);
    HWND hwnd = hwnd_of(w);
    // Kept to check that leaving full screen restores the exact place and size.
    RECT before{};
    ::GetWindowRect(hwnd, &before);
    ok("set_fullscreen", {{"value", true}});
    MONITORINFO info{};
    // GetMonitorInfoW fails unless cbSize is set beforehand.
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    // Compared with rcMonitor and not rcWork: full screen covers the taskbar's area as well.
    EXPECT_TRUE(::EqualRect(&r, &info.rcMonitor));
    EXPECT_FALSE(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION);
    EXPECT_TRUE(flag("is_fullscreen"));
    EXPECT_TRUE(flag("is_resizable"));  // the window's own setting, not the parked frame
    ok("set_fullscreen", {{"value", false}});
    ::GetWindowRect(hwnd, &r);
    EXPECT_TRUE(::EqualRect(&r, &before));
    EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION);
    EXPECT_FALSE(flag("is_fullscreen"));
}

TEST_F(WindowPluginWin, AFramelessWindowMaximisesToTheWorkArea) {
    auto w = make("settings", false);
    ASSERT_TRUE(w);
    HWND hwnd = hwnd_of(w);
    ok("maximize");
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    // Must match exactly. Windows by default lets a window without a caption maximize over the
    // whole monitor, taskbar included, so the work area has to be asked for.
    EXPECT_TRUE(::EqualRect(&r, &info.rcWork)) << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    EXPECT_FALSE(flag("is_decorated"));
}

TEST_F(WindowPluginWin, CloseTakesTheCloseRequestPath) {
    auto w = make("settings");
    ASSERT_TRUE(w);
    std::vector<WindowEvent::Kind> events;
    w->on_event([&](const WindowEvent& e) { events.push_back(e.kind); });
    ok("close");
    const auto requested = std::find(events.begin(), events.end(), WindowEvent::Kind::CloseRequested);
    ASSERT_NE(requested, events.end());
    // The search starts at the close request, so Destroyed counts only if it came afterwards.
    EXPECT_NE(std::find(requested, events.end(), WindowEvent::Kind::Destroyed), events.end());
    EXPECT_FALSE(app.window("settings"));
    // The caller's own window is gone by now, so even a command without a label finds nothing.
    auto gone = call("title");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), "window not found: settings");
}

TEST_F(WindowPluginWin, DragsStartTheSystemLoopsFromTheCaptionAndTheBorder) {
    auto w = make("settings");
    ASSERT_TRUE(w);
    HWND hwnd = hwnd_of(w);
    struct Case {
        // Empty means moving the window by its caption; otherwise the edge to resize from.
        std::optional<ResizeEdge> edge;
        WPARAM hit;
    };
    for (const auto& c : {Case{std::nullopt, HTCAPTION}, Case{ResizeEdge::SouthEast, HTBOTTOMRIGHT},
                          Case{ResizeEdge::North, HTTOP}, Case{ResizeEdge::West, HTLEFT}}) {
        // Called on the window and not through call(), whose pump would dispatch the posted button
        // press and enter the system's drag loop.
        ASSERT_TRUE(c.edge ? w->start_resize_dragging(*c.edge) : w->start_dragging());
        // Taken off the queue here: run without a pressed button, the system's loop would wait.
        MSG msg{};
        // The same message as lower and upper bound takes only the button press off the queue; its
        // wParam is the hit-test code that selects the drag.
        ASSERT_TRUE(::PeekMessageW(&msg, hwnd, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
        EXPECT_EQ(msg.wParam, c.hit);
    }
}

TEST_F(WindowPluginWin, MonitorsAreRealAndSane) {
    auto screen = platform_screen();
    auto monitors = screen->monitors();
    ASSERT_TRUE(monitors) << monitors.error();
    ASSERT_FALSE(monitors->empty());
    for (const auto& m : *monitors) {
        EXPECT_GT(m.size.width, 0);
        EXPECT_GT(m.size.height, 0);
        EXPECT_GE(m.scale_factor, 0.5);
        EXPECT_LE(m.scale_factor, 4.0);
        EXPECT_TRUE(m.name && !m.name->empty());
        EXPECT_GE(m.work_position.x, m.position.x);
        EXPECT_LE(m.work_size.width, m.size.width);
        EXPECT_LE(m.work_size.height, m.size.height);
    }
    auto primary = screen->primary_monitor();
    ASSERT_TRUE(primary && *primary);
    // Windows puts the primary monitor's corner at the origin of the virtual screen, so half its
    // size is its centre: 960,540 on a 1920 by 1080 screen.
    EXPECT_EQ((*primary)->position, (PhysicalPosition{0, 0}));
    auto at = screen->monitor_from_point({(*primary)->size.width / 2, (*primary)->size.height / 2});
    ASSERT_TRUE(at && *at);
    EXPECT_EQ((*at)->name, (*primary)->name);
    auto nowhere = screen->monitor_from_point({-100000, -100000});
    // A point on no monitor is a successful answer with nothing in it, not an error.
    ASSERT_TRUE(nowhere);
    EXPECT_FALSE(*nowhere);
    EXPECT_TRUE(screen->cursor_position());

    auto w = make("settings");
    ASSERT_TRUE(w);
    auto current = call("current_monitor");
    ASSERT_TRUE(current) << current.error();
    ASSERT_TRUE(current->is_object());
    // The window sits at 50,60 and so is expected on the primary monitor. The stars unwrap the
    // result, then the optional monitor, then its optional name.
    EXPECT_EQ((*current)["name"], json(*(*primary)->name));
    EXPECT_EQ((*current)["size"], json({{"width", (*primary)->size.width}, {"height", (*primary)->size.height}}));
    EXPECT_TRUE((*current)["workArea"].contains("position"));
    EXPECT_EQ((*current)["scaleFactor"], json((*primary)->scale_factor));
    auto all = call("available_monitors");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), monitors->size());
}

TEST_F(WindowPluginWin, ThemeFollowsTheAppsSettingOfTheUser) {
    constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    constexpr wchar_t kValue[] = L"AppsUseLightTheme";
    DWORD saved = 0, size = sizeof saved;
    // False when the value is missing or not a DWORD; it decides at the end whether there is
    // anything to put back.
    const bool had = ::RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr, &saved, &size) ==
                     ERROR_SUCCESS;
    auto w = make("settings");
    ASSERT_TRUE(w);
    struct Case {
        std::optional<DWORD> value;
        const char* theme;
    };
    // A missing value means light. That row comes last, so a user who had no value is left without
    // one again.
    for (const auto& c : {Case{0, "dark"}, Case{1, "light"}, Case{std::nullopt, "light"}}) {
        if (c.value) {
            DWORD v = *c.value;
            ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &v, sizeof v), ERROR_SUCCESS);
        } else {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
        }
        // The -1 only marks the missing value in a failure message.
        EXPECT_EQ(call("theme"), json(c.theme)) << (c.value ? int(*c.value) : -1);
    }
    if (had) ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &saved, sizeof saved);
}

}  // namespace
