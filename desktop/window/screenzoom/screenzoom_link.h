#pragma once
// The zoom's annotation link, its portable half: the view of the frozen zoom that the canvas page
// draws under, its revisions, the click that starts drawing over the zoom, the canvas's reveal, the
// wheel while drawing, and the slide keys of a zoom over a slide show. The preview window
// (screenzoom_win.cpp) owns one AnnotationLink beside its PreviewLogic and reaches the canvas,
// its own timers and the toolbar through LinkHost.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "desktop/command/records.h"
#include "desktop/window/screenzoom/screenzoom.h"

namespace tamberlo_desktop_lib::powerpoint {
class TurnQueue;
}

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::window::screenzoom {

inline constexpr char kPenTool[] = "hotkey_tool_darw";
inline constexpr char kZoomTrialTool[] = "screenzoom";
inline constexpr char kInvalidDirection[] = "INVALID_DIRECTION";
inline constexpr char kPageChanged[] = "PAGE_CHANGED";
inline constexpr std::uint64_t kReadinessTimeoutMs = 10000;

// Where the canvas window sits, read once per session.
struct CanvasPlacement {
    std::int32_t x = 0, y = 0;
    double pixel_ratio = 1;
};

// The canvas window the link hid, so that it can show it again.
struct HiddenCanvas {
    Handle window = 0;
    // 1: hidden while it was visible; 0: hidden while already hidden; 2: nothing to show again.
    int flag = 2;
};

// What the link reaches around the preview. Main thread only.
class LinkHost {
public:
    virtual ~LinkHost() = default;
    // The canvas window.
    virtual bool canvas_exists() = 0;
    virtual std::optional<Handle> canvas_handle() = 0;
    virtual bool window_visible(Handle window) = 0;
    // SetWindowPos without activating, moving, sizing or changing the z-order.
    virtual void hide_quietly(Handle window) = 0;
    virtual void show_quietly(Handle window) = 0;
    virtual bool canvas_fullscreen() = 0;
    virtual void leave_canvas_fullscreen() = 0;
    // Physical pixels; failures are ignored.
    virtual void place_canvas(std::int32_t x, std::int32_t y, std::uint32_t width,
                              std::uint32_t height) = 0;
    virtual base::Result<std::pair<std::int32_t, std::int32_t>> canvas_position() = 0;
    virtual base::Result<double> canvas_scale_factor() = 0;
    virtual base::Status show_canvas() = 0;
    virtual base::Status raise_canvas(Handle window) = 0;  // top of the top-most band, no focus
    virtual base::Status focus_canvas() = 0;
    // Elsewhere.
    virtual bool slide_show() = 0;
    virtual bool whiteboard_exists() = 0;
    virtual bool trial_tool_is(const std::string& tool) = 0;
    virtual bool read_auto_expand() = 0;
    virtual void expand_toolbar() = 0;
    virtual void switch_tool(const std::string& name) = 0;
    // The preview itself: timer 1 is the tick, timer 2 the canvas's readiness time-out.
    virtual void stop_tick() = 0;
    virtual bool start_readiness_timer() = 0;
    virtual void stop_readiness_timer() = 0;
    virtual void preview_topmost_off() = 0;
    // Draws the frozen frame; false when the preview has no picture.
    virtual bool draw_frame(const SourceRectF& source) = 0;
};

// Shortest round-trip form for log lines: 2 prints as "2", 2.25 as "2.25".
std::string log_number(double v);

// The view of zoom z about the pointer (monitor pixels), placed for the canvas.
command::ScreenZoomView make_view(double z, PointF pointer, const CanvasPlacement& canvas,
                                  std::int32_t monitor_x, std::int32_t monitor_y);

// Stores `view` in the link and raises its revision, unless the link holds a view equal in all
// eight numbers (plain floating-point equality: NaN is never equal). True when stored.
bool update_canvas_view(command::ScreenZoomCanvasState& link, const command::ScreenZoomView& view);

// The zoom after `steps` wheel steps while drawing: 0.1 a step, within 1..5, to 0.001.
double annotation_zoom(double zoom, double steps);

// PageUp, Left and Up give -1; PageDown, Right and Down +1; none with Ctrl, Alt or Shift down, and
// none for any other key (End and Home included).
std::optional<std::int32_t> slide_key_direction(std::uint32_t virtual_key, bool ctrl, bool alt,
                                                bool shift);

// One preview's side of the link. Main thread only, as its PreviewLogic.
class AnnotationLink {
public:
    AnnotationLink(State& state, PreviewLogic& logic, LinkHost& host, std::int32_t monitor_x,
                   std::int32_t monitor_y, std::uint32_t monitor_width,
                   std::uint32_t monitor_height);

    // Builds the view of zoom z, stores it in the state's link and tells the canvas when it
    // changed. The revision in place, or none (the failure was logged).
    std::optional<std::uint64_t> prepare_canvas_view(double z);
    // The tick's pre-warm: skipped during a slide show, with the whiteboard open and during the
    // zoom's try-out.
    void prewarm(double z);
    // A left click on the frozen zoom.
    void begin_annotation(Clock::time_point now = Clock::now());
    void reveal_canvas();
    // Wheel steps while drawing: a new zoom and view for the canvas.
    void emit_canvas_view(double steps);

    // The preview's messages.
    void on_canvas_ack(std::uint64_t wparam, std::int64_t lparam);
    void on_canvas_wheel(std::uint64_t wparam, std::int64_t lparam);
    void on_readiness_timeout();
    // The preview goes: a canvas still hidden by the link shows again.
    void release();

    const std::optional<CanvasPlacement>& canvas_placement() const { return placement_; }
    const HiddenCanvas& hidden_canvas() const { return hidden_; }
    std::optional<Clock::time_point> canvas_wait_started() const { return wait_started_; }

private:
    void show_hidden_again();
    std::optional<std::uint64_t> elapsed_ms() const;

    State& state_;
    PreviewLogic& logic_;
    LinkHost& host_;
    std::int32_t monitor_x_, monitor_y_;
    std::uint32_t monitor_width_, monitor_height_;
    std::optional<CanvasPlacement> placement_;
    HiddenCanvas hidden_;
    std::optional<Clock::time_point> wait_started_;
};

// ---- slide keys during a zoom

// The presentation bridge as the slide keys use it.
class SlideBridge {
public:
    virtual ~SlideBridge() = default;
    // The bridge's navigation lock: one slide change at a time, held across the waits below.
    virtual powerpoint::TurnQueue& navigation_lock() = 0;
    virtual command::PowerPointState status_snapshot() = 0;
    // A session is being left or paused.
    virtual bool leaving() = 0;
    // Asks the monitor for the next or previous slide and waits for its answer (5 s).
    virtual base::Result<command::PowerPointState> navigate(const std::string& session_id,
                                                            std::int32_t direction) = 0;
};

// The app's presentation bridge as the slide keys use it; none when no bridge is registered.
std::unique_ptr<SlideBridge> app_slide_bridge(shell::App& app);
// The bridge's slide-show flag; false without a bridge.
bool slide_show_flag(shell::App& app);
// Whether the canvas has restored exactly the page `snapshot` shows; false without a bridge.
bool is_current_slide_page(shell::App& app, const command::PowerPointState& snapshot);

// A slide key released over the zoom: closes the zoom without clearing ink and turns the slide of
// `session_id`. May wait: blocking pool only. Failures are logged at Error and returned.
base::Status navigate_slides_by_keyboard(State& state, SlideBridge& bridge,
                                         std::int32_t direction, const std::string& session_id);

}  // namespace tamberlo_desktop_lib::window::screenzoom
