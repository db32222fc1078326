// Native webview windows under Wine: the options become real window styles, sizes and places.

#include <gtest/gtest.h>

#include <windows.h>

#include "shell/platform.h"
#include "shell/webview/win/native_window.h"

namespace {

using namespace shell::webview;

// A page view without a page: it writes what the window asks of it into a list, so that tests can
// check which calls came and in what order.
struct RecordingView : win::PageView {
    // Not owned; every view of a test writes to the fixture's one list.
    std::vector<std::string>* calls;
    explicit RecordingView(std::vector<std::string>* c) : calls(c) {}
    void attach(win::NativeWindow& window, HWND) override {
        calls->push_back("attach");
        // Reports ready from inside attach, as DevhostView does, since there is no page to wait
        // for.
        window.webview_ready();
    }
    // Right and bottom stand for width and height, which holds for a rectangle starting at 0,0.
    void resize(const RECT& r) override { calls->push_back("resize " + std::to_string(r.right) + "x" + std::to_string(r.bottom)); }
    // The comma operator records the call first and then yields an empty Status, which means
    // success.
    base::Status eval(const std::string& s) override { return calls->push_back("eval " + s), base::Status{}; }
    base::Status navigate(const std::string& r) override { return calls->push_back("navigate " + r), base::Status{}; }
    base::Status post_message(const std::string&) override { return {}; }
    // `done` is dropped without being called, so a test with this view cannot wait for a devtools
    // answer.
    base::Status call_devtools(const std::string&, const std::string&, std::function<void(base::Result<std::string>)>) override {
        return {};
    }
    base::Status set_zoom(double) override { return {}; }
    base::Status with_native_controller(std::function<void(NativeController&)>) override { return base::fail("none"); }
    void detach() override { calls->push_back("detach"); }
};

// Gives each test an App on the real Windows main loop, with a host that makes recording views.
// Views and the ready hook share `calls`, so their relative order can be seen.
class NativeWindows : public ::testing::Test {
protected:
    NativeWindows() : app({"P", "1", "id"}, shell::Paths{}, shell::make_windows_main_loop()) {
        install_host(app, std::make_shared<win::NativeHost>(
                              [this](const WindowOptions&) { return std::make_unique<RecordingView>(&calls); }));
        add_ready_hook(app, [this](WebviewWindow& w) { calls.push_back("ready " + w.label()); });
    }
    // The common starting point: a borderless, transparent, topmost window of fixed size. Tests
    // that need more change the returned options before creating the window.
    static WindowOptions dialog(const char* label) {
        WindowOptions o;
        o.label = label;
        o.route = "/update";
        // Mixes Latin and Chinese characters so that a wrong conversion to UTF-16 shows in the
        // title.
        o.title = "Tamberlo鼠标助手";
        o.inner_size = LogicalSize{400, 500};
        o.decorations = false;
        o.resizable = false;
        o.transparent = true;
        o.always_on_top = true;
        return o;
    }
    shell::App app;
    std::vector<std::string> calls;
};

TEST_F(NativeWindows, OptionsBecomeStylesAndTheInnerSize) {
    auto created = create_window(app, dialog("update"));
    ASSERT_TRUE(created) << created.error();
    auto* w = dynamic_cast<win::NativeWindow*>(created->get());
    ASSERT_TRUE(w);
    HWND hwnd = w->hwnd();
    const auto style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    const auto ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; the test fails if either is set, so not
    // even a thin border may remain.
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_FALSE(ex & WS_EX_TOOLWINDOW);
    RECT client{};
    ::GetClientRect(hwnd, &client);
    // A client rectangle starts at 0,0, so right and bottom are its size. The logical 400x500
    // equals pixels only at scale 1.
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 500);
    wchar_t title[64];
    ::GetWindowTextW(hwnd, title, 64);
    EXPECT_EQ(std::wstring(title), L"Tamberlo鼠标助手");
    EXPECT_TRUE((*created)->is_visible());
    EXPECT_EQ(calls.front(), "attach");
    // Looked for anywhere in the list, as other calls such as a resize may come between attach and
    // ready.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ready update"), calls.end());
    EXPECT_EQ(app.window("update"), *created);
    (*created)->close();
}

TEST_F(NativeWindows, SizeCentreAndMonitorAreReal) {
    auto created = create_window(app, dialog("settings"));
    ASSERT_TRUE(created);
    auto& window = **created;
    ASSERT_TRUE(window.set_size({960, 640}));
    ASSERT_TRUE(window.center());
    HWND hwnd = dynamic_cast<win::NativeWindow&>(window).hwnd();
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the structure's size is set beforehand.
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
    // The outer width equals the requested inner width only because the dialog has no frame.
    EXPECT_EQ(r.right - r.left, 960);
    // Centred in the work area, which leaves out the taskbar, not in the whole monitor. The
    // tolerance allows for whole pixels: 960 in a work area 1921 wide would start at 480.5, so the
    // centre is half a pixel off.
    EXPECT_NEAR((r.left + r.right) / 2.0, (info.rcWork.left + info.rcWork.right) / 2.0, 1.0);
    EXPECT_NEAR((r.top + r.bottom) / 2.0, (info.rcWork.top + info.rcWork.bottom) / 2.0, 1.0);
    auto monitor = window.current_monitor();
    ASSERT_TRUE(monitor);
    // Two checks because the call can succeed and still find no monitor.
    ASSERT_TRUE(*monitor);
    // The reported width is that of the full monitor, unlike the work area used for centring.
    EXPECT_EQ((*monitor)->width, info.rcMonitor.right - info.rcMonitor.left);
    EXPECT_EQ((*monitor)->scale_factor, 1.0);
    EXPECT_EQ(window.scale_factor(), 1.0);
    window.close();
}

TEST_F(NativeWindows, ClosingFiresDestroyedAndFreesTheLabelAndADuplicateIsRefused) {
    auto created = create_window(app, dialog("hotkey_conflict"));
    ASSERT_TRUE(created);
    // The first window is still open, so its label is taken.
    auto again = create_window(app, dialog("hotkey_conflict"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "a window with label `hotkey_conflict` already exists");
    std::vector<WindowEvent::Kind> events;
    (*created)->on_event([&](const WindowEvent& e) { events.push_back(e.kind); });
    ASSERT_TRUE((*created)->close());
    // No loop is run after close(), so the event, the detach and the release of the label must all
    // have happened by the time it returns.
    EXPECT_NE(std::find(events.begin(), events.end(), WindowEvent::Kind::Destroyed), events.end());
    EXPECT_EQ(calls.back(), "detach");
    EXPECT_FALSE(app.window("hotkey_conflict"));
    // `created` still holds the window object although its native window is gone, so operations
    // must fail rather than use a dead handle.
    EXPECT_FALSE((*created)->show());  // a closed window refuses its operations
    EXPECT_TRUE(create_window(app, dialog("hotkey_conflict")));
}

TEST_F(NativeWindows, ToolWindowOptionsPhysicalPlacementHandlersAndThemeChanges) {
    WindowOptions o = dialog("toolbar");
    o.skip_taskbar = true;
    o.closable = false;
    o.minimizable = false;
    o.maximizable = false;
    o.content_protected = true;  // Wine cannot exclude from capture: the window is built all the same
    auto created = create_window(app, o);
    ASSERT_TRUE(created) << created.error();
    auto& window = **created;
    HWND hwnd = dynamic_cast<win::NativeWindow&>(window).hwnd();
    ASSERT_EQ(window.native_handle(), reinterpret_cast<std::uintptr_t>(hwnd));
    const auto style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    const auto ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    // A tool window stays off the taskbar, whereas WS_EX_APPWINDOW would force it on, so both bits
    // are checked.
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(ex & WS_EX_APPWINDOW);
    EXPECT_FALSE(window.state()->closable);
    // Alt+F4 and the system menu do not close it; the program still can.
    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    // SendMessageW returns only after the message was handled, so a window that obeyed SC_CLOSE
    // would be gone by now.
    EXPECT_TRUE(app.window("toolbar"));
    // Asked for directly, the protection reports its failure; as a creation option the same
    // failure did not stop the window.
    EXPECT_FALSE(window.set_content_protected(true));

    ASSERT_TRUE(window.set_physical_size({70, 70}));
    ASSERT_TRUE(window.set_physical_position({123, 45}));
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, 123);
    EXPECT_EQ(r.top, 45);
    EXPECT_EQ(r.right - r.left, 70);
    EXPECT_EQ(r.bottom - r.top, 70);

    // Every handler sees every event; a removed one no more.
    std::vector<std::string> seen;
    // The on_event handler is expected first, then the added handlers in the order they were
    // added.
    window.on_event([&](const WindowEvent& e) { seen.push_back("own " + std::to_string(int(e.kind))); });
    const auto a = window.add_event_handler([&](const WindowEvent& e) { seen.push_back("a " + std::to_string(int(e.kind))); });
    window.add_event_handler([&](const WindowEvent& e) { seen.push_back("b " + std::to_string(int(e.kind))); });
    const std::string theme = std::to_string(int(WindowEvent::Kind::ThemeChanged));
    ::SendMessageW(hwnd, WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"own " + theme, "a " + theme, "b " + theme}));
    window.remove_event_handler(a);
    seen.clear();
    ::SendMessageW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    ::SendMessageW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"));
    // Two setting changes were sent but each handler has one entry: "ImmersiveColorSet" counts as
    // a theme change and "Environment" does not.
    EXPECT_EQ(seen, (std::vector<std::string>{"own " + theme, "b " + theme}));
    // A scale change posted without the system's rectangle keeps the window where it is.
    ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(96, 96), 0);
    ::GetWindowRect(hwnd, &r);
    // WM_DPICHANGED normally carries a pointer to a RECT in lParam. It was 0 here, so the handler
    // must test it before reading.
    EXPECT_EQ(r.left, 123);

    // `closable` binds the user only; the program's own close still works.
    ASSERT_TRUE(window.close());
    EXPECT_EQ(window.native_handle(), std::nullopt);
}

}  // namespace
