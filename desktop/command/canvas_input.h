#pragma once
// The canvas's visibility and input commands: switching the pen canvas on and off, and between
// drawing (it takes the mouse) and mouse mode (the mouse goes through to the windows below), fitted
// around a running slide show, the screen zoom and the whiteboard. The decisions are here; what
// they act on is behind CanvasInputEnv.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "desktop/command/records.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::command {

// Whether the canvas was last told to ignore cursor events (mouse mode). False at start.
extern std::atomic<bool> CANVAS_IGNORE_CURSOR;

class CanvasInputEnv {
public:
    virtual ~CanvasInputEnv() = default;

    // The presentation bridge; a bridge that is not registered answers false to all three.
    virtual bool slide_show() = 0;
    virtual bool annotation_active() = 0;
    virtual void mark_annotation_active() = 0;
    virtual bool swap_leaving(bool value) = 0;
    virtual PowerPointState status_snapshot() = 0;
    virtual bool connected() = 0;
    virtual base::Status capture_before_edit(const PowerPointState& snapshot) = 0;
    virtual base::Status save_current_page() = 0;
    virtual base::Status request_pause(const std::string& session_id) = 0;

    // The screen zoom.
    virtual bool zoom_active() = 0;
    virtual void close_screen_zoom() = 0;
    virtual base::Status spawn_close_zoom() = 0;

    // The windows.
    virtual bool whiteboard_exists() = 0;
    virtual bool canvas_exists() = 0;
    virtual base::Result<bool> canvas_window_visible() = 0;
    virtual base::Status canvas_set_ignore_cursor_events(bool ignore) = 0;
    // False when there is no canvas or its state cannot be read.
    virtual bool is_canvas_visible() = 0;
    // A show was scheduled and has not been carried out yet.
    virtual bool show_pending() = 0;
    // The input mode the canvas must have once the pending show has landed (the latest wins).
    virtual void record_wanted_input(bool ignore) = 0;
    // Schedules the change on the main thread and returns at once.
    virtual void set_canvas_visibility(bool visible, const std::optional<std::string>& trace_id,
                                       bool input_after_show) = 0;

    // The drawing-time hotkeys: swaps their flag to the value, then applies it.
    virtual void set_canvas_hotkeys_enabled(bool enabled) = 0;
    virtual void switch_toolbar_tool(const std::string& name) = 0;

    // The brush-cursor trace.
    virtual void trace(const std::string& id, const std::string& label) = 0;
    virtual void clear_pending_trace(const std::optional<std::string>& id) = 0;
};

base::Status set_canvas_visible(CanvasInputEnv& env, bool visible, const std::optional<std::string>& cursor_trace_id,
                                std::optional<CanvasVisibilitySource> source);
base::Status set_canvas_ignore_cursor_events(CanvasInputEnv& env, bool ignore);
void prepare_canvas_input(CanvasInputEnv& env, bool ignore);

// The production environment of an app: its windows, hotkeys and the canvas's seams.
std::unique_ptr<CanvasInputEnv> canvas_input_env(shell::App& app);
// The same routine for the callers that hold only the app (the canvas window, the tutorial, the
// presentation bridge).
void prepare_canvas_input(shell::App& app, bool ignore);

}  // namespace tamberlo_desktop_lib::command
