// The canvas over a slide show on real shell windows under Wine: full-screen over the monitor,
// top-most, directly below the toolbar and the controls windows, a drifted controls window put
// back above it on the next turn, and the restore when annotation ends.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/log.h"
#include "desktop/command/canvas_input.h"
#include "desktop/powerpoint/canvas_over_show_win.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/controls_win.h"
#include "desktop/powerpoint/monitor_platform.h"
#include "desktop/powerpoint/test_support.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/quiet_view.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using namespace shell::webview;

void pump() { shell::webview::win::pump_messages(); }

class CanvasOverShowWin : public ::testing::Test {
protected:
    CanvasOverShowWin() : app({"Tamberlo", "1", "id"}, shell::Paths{}, shell::make_windows_main_loop()) {
        install_host(app, std::make_shared<win::NativeHost>(
                              [](const WindowOptions&) { return std::make_unique<win::QuietView>(); }));
        init(app, testing::inert_launcher());
        use_controls_windows(app, make_win32_controls_desk(), std::make_shared<RecordingAffinity>());
        use_win32_canvas_over_show(app);
        app.state<Bridge>().presentation_mode->store(true);
    }
    ~CanvasOverShowWin() override {
        for (const auto& w : app.windows()) (void)w->close();
        pump();
    }
    HWND hwnd(std::string_view label) {
        auto w = find_window(app, std::string(label));
        return w ? reinterpret_cast<HWND>(w->native_handle().value_or(0)) : nullptr;
    }
    void build(const std::string& label, bool visible, bool topmost) {
        WindowOptions o;
        o.label = label;
        o.decorations = false;
        o.transparent = label == "canvas";
        o.always_on_top = topmost;
        o.visible = visible;
        o.focus = false;
        o.inner_size = LogicalSize{200, 100};
        ASSERT_TRUE(create_window(app, o)) << label;
        pump();
    }
    Rect monitor() {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        ::GetMonitorInfoW(::MonitorFromWindow(::GetDesktopWindow(), MONITOR_DEFAULTTONEAREST), &info);
        return {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right, info.rcMonitor.bottom};
    }
    void turn(bool take_over) {
        monitor_seams(app).canvas->enter_canvas_fullscreen(
            app, reinterpret_cast<WindowId>(::GetDesktopWindow()), monitor(), take_over);
        pump();
    }
    std::vector<HWND> own() {
        std::vector<HWND> out{hwnd("toolbar")};
        for (const auto& row : kControlsWindows) out.push_back(hwnd(row.label));
        return out;
    }
    // Own windows found below the canvas in the z-order.
    int own_below_canvas() {
        const auto mine = own();
        int n = 0;
        for (HWND at = ::GetWindow(hwnd("canvas"), GW_HWNDNEXT); at; at = ::GetWindow(at, GW_HWNDNEXT))
            n += std::find(mine.begin(), mine.end(), at) != mine.end();
        return n;
    }
    bool only_own_windows_above_canvas() {
        const auto mine = own();
        for (HWND at = ::GetWindow(hwnd("canvas"), GW_HWNDPREV); at; at = ::GetWindow(at, GW_HWNDPREV))
            if (std::find(mine.begin(), mine.end(), at) == mine.end()) return false;
        return true;
    }
    bool directly_below_an_own_window() {
        const auto mine = own();
        HWND above = ::GetWindow(hwnd("canvas"), GW_HWNDPREV);
        return std::find(mine.begin(), mine.end(), above) != mine.end();
    }

    shell::App app;
};

TEST_F(CanvasOverShowWin, CanvasCoversTheMonitorTopMostBelowOwnWindowsAndAPushedControlsWindowIsFixed) {
    build("toolbar", true, true);
    ControlsIdle idle;
    ASSERT_TRUE(open_controls(app, idle));
    pump();
    build("canvas", false, false);
    HWND canvas = hwnd("canvas");

    base::log::Capture log;
    turn(true);
    EXPECT_TRUE(::IsWindowVisible(canvas));
    // Above everything but our own windows. (Windows marks a window inserted below a top-most one
    // WS_EX_TOPMOST as well; Wine 8 leaves the style bit alone, so the z-order is what is checked.)
    EXPECT_TRUE(only_own_windows_above_canvas());
    RECT r{};
    ASSERT_TRUE(::GetWindowRect(canvas, &r));
    const Rect m = monitor();
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{m.left, m.top, m.right, m.bottom}));
    EXPECT_EQ(::GetWindowLongW(canvas, GWL_STYLE) & 0x00CF0000, 0);
    EXPECT_EQ(own_below_canvas(), 0);
    EXPECT_TRUE(directly_below_an_own_window());
    EXPECT_TRUE(log.contains("powerpoint.canvas entered fullscreen visible=true"));
    EXPECT_TRUE(has_canvas_frame_guard(reinterpret_cast<std::uintptr_t>(canvas)));  // posted, then pumped

    // Someone pushes a controls window below the canvas: the next turn puts the canvas under it.
    HWND pushed = hwnd("powerpoint_controls_left");
    ::SetWindowPos(pushed, canvas, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    pump();
    ASSERT_EQ(own_below_canvas(), 1);
    turn(true);
    EXPECT_EQ(own_below_canvas(), 0);
    EXPECT_TRUE(directly_below_an_own_window());

    // The cost of a turn on real windows. Wine never sets the style bit (not even when the canvas
    // was made top-most first and is then put below our windows), so here every turn places the
    // canvas again; the settled turn's two z-walks without a window change are counted natively.
    constexpr int kTurns = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTurns; ++i)
        monitor_seams(app).canvas->enter_canvas_fullscreen(
            app, reinterpret_cast<WindowId>(::GetDesktopWindow()), monitor(), true);
    const auto spent = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
    std::printf("figure canvas turn under Wine (placed again each turn): %.0f us a turn over %d\n",
                spent.count() / kTurns, kTurns);
    pump();
    EXPECT_EQ(own_below_canvas(), 0);
    EXPECT_TRUE(directly_below_an_own_window());
    EXPECT_TRUE(only_own_windows_above_canvas());

    // Take-over off with the canvas visible: hidden without a z-order change.
    turn(false);
    EXPECT_FALSE(::IsWindowVisible(canvas));
    EXPECT_EQ(own_below_canvas(), 0);
}

TEST_F(CanvasOverShowWin, RestoreLeavesTheCanvasWindowedHiddenUnguardedAndIgnoringThePointer) {
    build("toolbar", true, true);
    build("canvas", false, false);
    HWND canvas = hwnd("canvas");
    turn(true);
    ASSERT_TRUE(has_canvas_frame_guard(reinterpret_cast<std::uintptr_t>(canvas)));
    command::CANVAS_IGNORE_CURSOR.store(false);

    base::log::Capture log;
    restore_canvas_window(app);
    pump();
    auto state = find_window(app, "canvas")->state();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->fullscreen);
    EXPECT_FALSE(::IsWindowVisible(canvas));
    EXPECT_FALSE(has_canvas_frame_guard(reinterpret_cast<std::uintptr_t>(canvas)));
    EXPECT_TRUE(command::CANVAS_IGNORE_CURSOR.load());
    EXPECT_TRUE(log.contains("powerpoint.canvas exit input_released=true visible=false fullscreen=false"));
}

TEST_F(CanvasOverShowWin, OutsidePresentationModeTheCanvasIsLeftExactlyAsItIs) {
    build("canvas", true, false);
    HWND canvas = hwnd("canvas");
    RECT before{};
    ::GetWindowRect(canvas, &before);
    const LONG ex = ::GetWindowLongW(canvas, GWL_EXSTYLE);
    app.state<Bridge>().presentation_mode->store(false);
    turn(true);
    RECT after{};
    ::GetWindowRect(canvas, &after);
    EXPECT_TRUE(::EqualRect(&before, &after));
    EXPECT_EQ(::GetWindowLongW(canvas, GWL_EXSTYLE), ex);
    EXPECT_FALSE(find_window(app, "canvas")->state()->fullscreen);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::powerpoint
