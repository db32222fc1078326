#pragma once
// The toolbar window's logic: its native keys in toolbar.json, showing and hiding, the three
// shapes and their changes, the window's events, its creation and re-creation, and the ticks of
// the cursor poll and the top-most keeper. Everything Win32 or shell goes through the seams of
// toolbar_window.h, so the whole of it runs natively against fakes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "desktop/window/toolbar/toolbar_hover_guide.h"
#include "desktop/window/toolbar/toolbar_state.h"
#include "desktop/window/toolbar/toolbar_window.h"

namespace shell {
class App;
class StoreCollection;
}

namespace tamberlo_desktop_lib::window::toolbar {

inline constexpr char kStoreFile[] = "toolbar.json";
inline constexpr char kTitle[] = "Tamberlo鼠标助手";
inline constexpr char kRoute[] = "/toolbar";
inline constexpr char kHoverGuideLabel[] = "floating_ball_hover_guide";
inline constexpr char kInvalidBallSize[] = "invalid toolbar size percentage";

using EventHandler = std::function<void(WindowEventKind)>;

// The canvas window as the Esc rule sees it.
struct CanvasView {
    std::uintptr_t handle = 0;
    std::optional<bool> visible;  // none: unreadable
};

// What the Esc rule asks of the rest of the program. A member left empty counts as "no".
struct EscapeReach {
    std::function<bool()> tutorial_running;
    std::function<bool()> annotating;
    std::function<bool()> zoom_active;
    std::function<std::optional<CanvasView>()> canvas;  // none: no canvas window
    // "toolbar-empty-escape-requested" to the canvas.
    std::function<void()> ask_canvas_to_close;
};

struct Env {
    std::shared_ptr<State> state;
    std::shared_ptr<CaptureHide> capture;
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<shell::StoreCollection> stores;
    // The window labelled `toolbar`, or none.
    std::function<std::shared_ptr<ToolbarWindow>()> find_window;
    // Builds the window; its events reach the handler on the main thread.
    std::function<base::Result<std::shared_ptr<ToolbarWindow>>(bool content_protected, EventHandler handler)>
        build_window;
    // The hover guide beside the ball; its errors are dropped. Empty: the controller's own.
    std::function<void()> sync_hover_guide;
    GuideReach guide;
    std::function<void(bool)> protect_hover_guide;
    // Click-through and the Esc rule, called from the cursor poll. Empty: the controller's own.
    std::function<void(ToolbarWindow&)> update_click_through;
    std::function<void(ToolbarWindow&, std::uintptr_t fg, std::uintptr_t previous_fg)> handle_escape_key;
    // Runs later on the main thread, without waiting for it.
    std::function<void(std::function<void()>)> post_main;
    std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
    std::function<base::Status(std::string name, std::function<void()> body)> start_thread;
    std::function<void(std::chrono::milliseconds)> sleep;
    // The bar shows a tool's settings (a strip beside the vertical column takes input).
    std::function<bool()> settings_visible;
    EscapeReach escape;
};

// What the cursor poll remembers from one tick to the next.
struct PollMemory {
    // The window this poll serves; a poll of a window that was rebuilt ends (0: any window).
    std::uintptr_t window_id = 0;
    bool escape_was_down = false;
    std::uintptr_t previous_foreground = 0;
    bool button_latch = false;
};

class Controller {
public:
    explicit Controller(Env env);

    State& state() { return *env_.state; }

    // toolbar.json readers; each opens the store and gives its default on any failure.
    double read_ball_scale();
    std::string read_layout();
    std::string read_direction();
    bool read_auto_expand();
    bool read_protected();
    std::optional<bool> read_visible();

    bool is_toolbar_expanded() { return state().expanded.get(); }
    void set_expanded_flag(bool expanded);
    void dispatch_bookmark_hover_changed(bool hovered);
    void dispatch_drag_ended();
    void store_ball_anchor(std::int32_t x, std::int32_t y, const std::string& direction);

    void set_toolbar_expanded(bool expanded);
    void set_toolbar_bookmark_hover(bool hovered);
    base::Status set_toolbar_ball_size(std::uint64_t size);
    void set_toolbar_layout(const std::string& previous_layout, const std::string& layout);
    void set_toolbar_direction(const std::string& direction);
    void set_toolbar_tool_metrics(std::int32_t width, bool frame_visible, bool opacity_panel_visible);
    void set_toolbar_hit_regions(std::vector<command::ToolbarHitRegion> regions);

    void set_toolbar_visible(bool visible);
    void toggle_toolbar_visible();
    // Temporary hiding: writes no key, dispatches no script.
    void apply_toolbar_visibility(bool visible);
    void show_toolbar_window(ToolbarWindow& window, bool show);
    // The last capture ended with a show held back: show now unless `visible` was set false since.
    void resume_show_after_capture();

    // Enabled: the window is closed and built again with protection. A refused request is the error.
    base::Status set_toolbar_protected(bool enabled);
    base::Status refresh_toolbar_logo();
    // Asks the page's window.switchTool for a tool; without a window nothing happens.
    void switch_tool(const std::string& name, const std::optional<std::string>& trace_id);

    base::Status set_toolbar_rect(ToolbarWindow& window, const Rect& rect);
    void keep_toolbar_on_screen(ToolbarWindow& window);
    void place_toolbar_default(ToolbarWindow& window);
    void update_ball_anchor(ToolbarWindow& window);
    bool cursor_in_rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    bool is_window_foreground(const std::string& label);

    // Builds, sizes and places the window and starts its threads. The error says what failed.
    base::Status create_toolbar_window();
    // Events of the window whose native id is `id` (0 while it is being built).
    void on_window_event(WindowEventKind kind, std::uintptr_t id);

    // Click-through (toolbar_click_through.cpp). The decision: true for click-through.
    bool wants_click_through(ToolbarWindow& window);
    // Decides and asks the shell when the outcome differs from what it last applied.
    void update_click_through(ToolbarWindow& window);
    // Takes input again when click-through is on.
    void clear_click_through();
    bool cursor_over_ball(ToolbarWindow& window);
    void handle_escape_key(ToolbarWindow& window, std::uintptr_t fg, std::uintptr_t previous_fg);

    // Dragging (toolbar_drag.cpp).
    void set_toolbar_dragging(bool dragging);
    base::Status start_toolbar_touch_drag(std::uint32_t pointer_id, std::uint64_t drag_id);
    base::Result<bool> set_toolbar_drag_position(std::int32_t x, std::int32_t y, std::uint64_t drag_id,
                                                 std::uint64_t sequence, double sent_at_ms);
    void stop_toolbar_touch_drag(std::uint64_t drag_id);
    void notify_toolbar_touch_interaction();

    // The hover guide (toolbar_hover_guide.cpp); callers are the windows' labels.
    base::Result<bool> show_floating_ball_hover_guide(const std::string& caller);
    base::Status refresh_floating_ball_hover_guide(const std::string& caller, std::int32_t width);
    base::Status dismiss_floating_ball_hover_guide(const std::string& caller);
    base::Status sync_hover_guide();

    // One tick of each thread; false once the window is gone and the thread should end.
    bool poll_tick(PollMemory& memory);
    bool keeper_tick(std::uintptr_t window_id = 0);

private:
    double scale_of(ToolbarWindow& window);
    void dispatch(ToolbarWindow& window, const std::string& script);
    void dispatch(const std::string& script);
    void sync_guide();
    void close_orbit_and_keep_anchor();
    void start_threads(std::uintptr_t window_id);
    void recreate();
    void resize_expanded(ToolbarWindow& window, Point p, const std::string& old_direction,
                         const std::string& old_layout, const std::string& new_direction,
                         const std::string& new_layout, double k);

    void request_click_through(bool on);
    void run_click_through(ToolbarWindow& window);

    Env env_;
    Locked<std::uintptr_t> recreate_for_;
    // One ignore-cursor-events request at a time; CLICK_THROUGH changes once it was applied.
    std::atomic<bool> click_request_in_flight_{false};
};

// The process's controller, registered by use_toolbar_services; none before.
Controller* find_controller(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::toolbar
