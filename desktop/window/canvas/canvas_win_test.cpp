// The canvas window on a real native window under Wine: built hidden as a popup tool window, its
// frame kept away by the guard, shown top-most over the whole monitor and hidden out of the band.

#include <gtest/gtest.h>

#include <windows.h>

#include "desktop/command/canvas_input.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/canvas/canvas_win.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/quiet_view.h"

namespace tamberlo_desktop_lib::window::canvas {
namespace {

using namespace shell::webview;

using win::QuietView;

// Records the DevTools calls it is asked for and answers each at once.
struct RecordingView : QuietView {
    std::vector<std::string>* calls = nullptr;
    base::Status call_devtools(const std::string& method, const std::string& params,
                               std::function<void(base::Result<std::string>)> done) override {
        calls->push_back(method + " " + params);
        done(std::string("{}"));
        return {};
    }
};

void pump() { win::pump_messages(); }

class CanvasWin : public ::testing::Test {
protected:
    CanvasWin() : app({"Tamberlo", "1", "id"}, shell::Paths{}, shell::make_windows_main_loop()) {
        // Each view this factory makes writes to the same list, whichever window it is for. The
        // lambda keeps this, so the fixture must outlive the host.
        install_host(app, std::make_shared<win::NativeHost>([this](const WindowOptions&) {
            auto view = std::make_unique<RecordingView>();
            view->calls = &devtools;
            return view;
        }));
        set_canvas_native(app, make_win_canvas_native());
    }
    ~CanvasWin() override {
        // Windows are closed while the app is still whole, and the pump lets their teardown
        // messages run before the members are destroyed.
        for (const auto& w : app.windows()) (void)w->close();
        pump();
    }
    // Looked up afresh on each call, since a rebuilt canvas has another handle. Null when there is
    // no canvas; a window of another native type would make the reference cast throw
    // std::bad_cast.
    HWND canvas_hwnd() {
        auto w = find_window(app, kLabel);
        return w ? dynamic_cast<win::NativeWindow&>(*w).hwnd() : nullptr;
    }
    // Declared before app, so it is destroyed after it: a view that outlives the destructor's body
    // still has a valid list to write to.
    std::vector<std::string> devtools;
    shell::App app;
};

LONG_PTR style(HWND h) { return ::GetWindowLongPtrW(h, GWL_STYLE); }
LONG_PTR ex_style(HWND h) { return ::GetWindowLongPtrW(h, GWL_EXSTYLE); }

TEST_F(CanvasWin, BuiltHiddenAsALayeredPopupToolWindowWithoutCaptionOrClose) {
    ASSERT_TRUE(create_canvas_window(app));
    pump();
    HWND h = canvas_hwnd();
    ASSERT_TRUE(h);
    EXPECT_FALSE(::IsWindowVisible(h));
    EXPECT_TRUE(style(h) & WS_POPUP);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so comparing the masked value
    // with 0 also catches a leftover thin border.
    EXPECT_EQ(style(h) & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(ex_style(h) & (WS_EX_LAYERED | WS_EX_TOOLWINDOW), WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    EXPECT_EQ(ex_style(h) & WS_EX_TOPMOST, 0);
    auto window = find_window(app, kLabel);
    auto state = window->state();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->closable);
    EXPECT_FALSE(state->decorated);
    ::SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0);  // what Alt+F4 sends
    // SendMessageW has already run the window procedure; the pump adds time for anything it
    // posted, so a delayed close would show in the checks below.
    pump();
    EXPECT_TRUE(::IsWindow(h));
    EXPECT_TRUE(find_window(app, kLabel));
}

TEST_F(CanvasWin, TheFrameGuardRewritesALaterCaptionOrEdgeAway) {
    ASSERT_TRUE(create_canvas_window(app));
    pump();
    HWND h = canvas_hwnd();
    ASSERT_TRUE(h);
    ::SetWindowLongPtrW(h, GWL_STYLE, style(h) | WS_CAPTION | WS_THICKFRAME);
    ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex_style(h) | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE);
    // No pump is needed: SetWindowLongPtrW sends WM_STYLECHANGING before it returns, so the guard
    // has changed the new style by the time it is read back.
    EXPECT_EQ(style(h) & (WS_CAPTION | WS_THICKFRAME), 0);
    EXPECT_TRUE(style(h) & WS_POPUP);
    EXPECT_EQ(ex_style(h) & (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE), 0);
    EXPECT_TRUE(ex_style(h) & WS_EX_LAYERED);
}

TEST_F(CanvasWin, ShowCoversThePointersMonitorTopMostAndHideLeavesTheBand) {
    ASSERT_TRUE(create_canvas_window(app));
    pump();
    HWND h = canvas_hwnd();
    ASSERT_TRUE(h);
    POINT at{};
    ASSERT_TRUE(::GetCursorPos(&at));
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info));

    set_canvas_visibility(app, true, std::nullopt, true);
    pump();
    EXPECT_TRUE(::IsWindowVisible(h));
    EXPECT_TRUE(ex_style(h) & WS_EX_TOPMOST);
    RECT r{};
    ::GetWindowRect(h, &r);
    // rcMonitor is the full monitor, not rcWork, so the canvas must also cover the taskbar's
    // strip.
    EXPECT_EQ(r.left, info.rcMonitor.left);
    EXPECT_EQ(r.top, info.rcMonitor.top);
    EXPECT_EQ(r.right, info.rcMonitor.right);
    EXPECT_EQ(r.bottom, info.rcMonitor.bottom);
    EXPECT_TRUE(is_canvas_visible(app));

    set_canvas_visibility(app, false, std::nullopt, false);
    pump();
    EXPECT_FALSE(::IsWindowVisible(h));
    EXPECT_EQ(ex_style(h) & WS_EX_TOPMOST, 0);
    EXPECT_FALSE(is_canvas_visible(app));
}

TEST_F(CanvasWin, AShowAfterTheCanvasWasClosedBuildsItAgainAndShowsIt) {
    ASSERT_TRUE(create_canvas_window(app));
    pump();
    ASSERT_TRUE(find_window(app, kLabel)->close());
    pump();
    ASSERT_FALSE(find_window(app, kLabel));

    set_canvas_visibility(app, false, std::nullopt, false);
    pump();
    EXPECT_FALSE(find_window(app, kLabel)) << "a hide builds nothing";

    set_canvas_visibility(app, true, std::nullopt, true);
    pump();
    HWND h = canvas_hwnd();
    ASSERT_TRUE(h);
    EXPECT_TRUE(::IsWindowVisible(h));
    EXPECT_TRUE(is_canvas_visible(app));
}

TEST_F(CanvasWin, ATracedShowSendsOneMouseMoveAtThePointerOnlyAfterTheCanvasReports) {
    ASSERT_TRUE(create_canvas_window(app));
    pump();
    ASSERT_TRUE(::SetCursorPos(300, 150));
    trace_slot().clear(std::nullopt);
    ASSERT_TRUE(trace_slot().begin("w-1"));
    set_canvas_visibility(app, true, std::string("w-1"), true);
    pump();
    ASSERT_TRUE(::IsWindowVisible(canvas_hwnd()));
    // The canvas is already on screen, yet the move waits for a report with the canvas's own
    // label; the one from settings just below must not release it.
    EXPECT_TRUE(devtools.empty());
    desktop_brush_cursor_ready(app, "settings", "w-1", true);
    pump();
    EXPECT_TRUE(devtools.empty());
    desktop_brush_cursor_ready(app, kLabel, "w-1", true);
    pump();
    // The expected point goes from screen to client pixels and then through css_point with the
    // window's scale. With the canvas's corner at 0,0 the client point stays 300,150; with the
    // corner at 100,0 it would be 200,150.
    POINT client{300, 150};
    ::ScreenToClient(canvas_hwnd(), &client);
    const double scale = *find_window(app, kLabel)->scale_factor();
    ASSERT_EQ(devtools.size(), 1u);
    EXPECT_EQ(devtools[0], "Input.dispatchMouseEvent " + mouse_move_params(css_point(client.x, client.y, 1.0, scale)));
    // A second report for the same trace must add nothing, so the count stays at 1.
    desktop_brush_cursor_ready(app, kLabel, "w-1", true);
    pump();
    EXPECT_EQ(devtools.size(), 1u);
}

// A plain window under the canvas that counts the clicks it gets.
int g_clicks_below = 0;
// A window procedure is a plain callback and cannot capture the test, so the count is a global
// that the test sets to 0 before clicking.
LRESULT CALLBACK below_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_LBUTTONDOWN) ++g_clicks_below;
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

void click_at(int x, int y) {
    ::SetCursorPos(x, y);
    // Both entries leave the motion fields at zero and lack MOUSEEVENTF_MOVE, so the press and
    // release happen where SetCursorPos put the pointer.
    INPUT inputs[2]{};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(::SendInput(2, inputs, sizeof inputs[0]), 2u);
}

TEST_F(CanvasWin, InMouseModeAClickGoesThroughTheCanvasToTheWindowBelow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = below_proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TamberloCanvasBelow";
    ::RegisterClassW(&wc);
    // Covers x 100 to 499 and y 100 to 399, so the click at 200,200 falls inside it.
    HWND below = ::CreateWindowExW(0, wc.lpszClassName, L"below", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                   nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(below);
    ASSERT_TRUE(create_canvas_window(app));
    pump();
    set_canvas_visibility(app, true, std::nullopt, true);
    pump();
    ASSERT_TRUE(::IsWindowVisible(canvas_hwnd()));

    g_clicks_below = 0;
    click_at(200, 200);
    pump();
    // Without this control, a count of 1 later could just mean the canvas never lay over the
    // window.
    EXPECT_EQ(g_clicks_below, 0) << "the drawing canvas takes the click";

    auto env = command::canvas_input_env(app);
    ASSERT_TRUE(command::set_canvas_ignore_cursor_events(*env, true));
    pump();
    click_at(200, 200);
    pump();
    EXPECT_EQ(g_clicks_below, 1);
    ::DestroyWindow(below);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::canvas
