// The whiteboard on a real native window under Wine: built borderless and top-most with a taskbar
// entry, full screen from the start when stored, and its sizing guard rewriting WM_SIZING to 16:9
// while the aspect lock is on (a resize drag across processes cannot be produced reliably here,
// so the guard gets the drag's rectangles by message).

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "desktop/command/ports.h"
#include "desktop/window/whiteboard/whiteboard.h"
#include "desktop/window/whiteboard/whiteboard_side.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/store.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/quiet_view.h"

namespace tamberlo_desktop_lib::window::whiteboard {
namespace {

namespace fs = std::filesystem;
using namespace shell::webview;

void pump() {
    win::pump_messages();
}

class WhiteboardWin : public ::testing::Test {
protected:
    WhiteboardWin()
        : app({"Tamberlo", "1", "id"}, shell::Paths{}, shell::make_windows_main_loop()) {
        dir = fs::temp_directory_path() / "whiteboard-win-test";
        fs::remove_all(dir);
        stores = std::make_shared<shell::StoreCollection>(dir);
        command::ports(app).set(stores);
        install_host(app, std::make_shared<win::NativeHost>([](const WindowOptions&) {
                         return std::make_unique<win::QuietView>();
                     }));
        register_aspect_state(app);
        set_guard_installer(
            app, [](shell::App& a, std::uintptr_t hwnd) { install_aspect_guard(hwnd, a); });
    }
    ~WhiteboardWin() override {
        for (const auto& w : app.windows()) (void)w->close();
        pump();
        fs::remove_all(dir);
    }
    HWND open() {
        open_whiteboard(app);
        pump();  // the guard is installed from the queue
        auto w = find_window(app, kLabel);
        return w ? dynamic_cast<win::NativeWindow&>(*w).hwnd() : nullptr;
    }
    void lock(bool on) { app.state<WhiteboardAspectState>().locked->store(on); }
    // What the window's procedure leaves of a drag's rectangle.
    RECT sizing(HWND h, int edge, RECT proposed) {
        ::SendMessageW(h, WM_SIZING, WPARAM(edge), reinterpret_cast<LPARAM>(&proposed));
        return proposed;
    }

    shell::App app;
    fs::path dir;
    std::shared_ptr<shell::StoreCollection> stores;
};

bool same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(WhiteboardWin, BuiltBorderlessTopMostWithATaskbarEntryAtNineSixtyBySixForty) {
    HWND h = open();
    ASSERT_TRUE(h);
    const LONG_PTR style = ::GetWindowLongPtrW(h, GWL_STYLE);
    const LONG_PTR ex = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_THICKFRAME) << "resizable";
    EXPECT_EQ(style & WS_CAPTION, 0);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(ex & WS_EX_APPWINDOW);
    EXPECT_EQ(ex & WS_EX_TOOLWINDOW, 0);
    auto state = find_window(app, kLabel)->state();
    ASSERT_TRUE(state);
    const double s = *find_window(app, kLabel)->scale_factor();
    EXPECT_EQ(state->inner_size, (PhysicalSize{int(960 * s), int(640 * s)}));
    EXPECT_FALSE(state->fullscreen);
    // A second open changes nothing.
    open_whiteboard(app);
    pump();
    EXPECT_EQ(find_window(app, kLabel)->state()->inner_size, state->inner_size);
}

TEST_F(WhiteboardWin, TheGuardRewritesTheDragRectangleWhenLockedAndPassesItOnWhenNot) {
    HWND h = open();
    ASSERT_TRUE(h);
    struct Case {
        int edge;
        RECT proposed, locked;
    };
    const Case cases[] = {
        {WMSZ_RIGHT, {0, 0, 1920, 900}, {0, -90, 1920, 990}},
        {WMSZ_BOTTOM, {0, 0, 1600, 1000}, {-89, 0, 1689, 1000}},
        {WMSZ_BOTTOMRIGHT, {0, 0, 100, 300}, {0, 0, 100, 90}},
        {WMSZ_TOPLEFT, {50, 20, 850, 700}, {50, 250, 850, 700}},
    };
    lock(true);
    for (const auto& c : cases) {
        const RECT got = sizing(h, c.edge, c.proposed);
        EXPECT_TRUE(same(got, c.locked)) << c.edge << ": " << got.left << "," << got.top << ","
                                         << got.right << "," << got.bottom;
    }
    lock(false);
    for (const auto& c : cases)
        EXPECT_TRUE(same(sizing(h, c.edge, c.proposed), c.proposed)) << c.edge;
    // Locked but full screen: passed on too.
    lock(true);
    set_fullscreen(app, true);
    pump();
    for (const auto& c : cases)
        EXPECT_TRUE(same(sizing(h, c.edge, c.proposed), c.proposed)) << c.edge;
}

TEST_F(WhiteboardWin, AStoredFullScreenChoiceOpensOverTheWholeMonitor) {
    auto store = *stores->open(kStoreFile);
    store->set(kFullscreenKey, true);
    ASSERT_TRUE(store->save());
    HWND h = open();
    ASSERT_TRUE(h);
    auto w = find_window(app, kLabel);
    auto state = w->state();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->fullscreen);
    auto monitor = w->monitor_info();
    ASSERT_TRUE(monitor && *monitor);
    EXPECT_EQ(state->outer_position, (*monitor)->position);
    EXPECT_EQ(state->outer_size, (*monitor)->size);
    // Back to windowed: the choice is stored for the next window.
    set_fullscreen(app, false);
    EXPECT_FALSE(w->state()->fullscreen);
    EXPECT_EQ((*stores->open(kStoreFile))->get(kFullscreenKey), nlohmann::json(false));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::whiteboard
