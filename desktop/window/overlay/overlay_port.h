#pragma once
// The page commands' way into the overlay tools. One adapter answers for every tool; each tool
// defines its own members in its own file (overlay_port_<tool>.cpp), and the members of tools that
// have not landed live in overlay_port_pending.cpp, answering "not available yet" as before.

#include <functional>
#include <memory>

#include "desktop/command/ports.h"

namespace tamberlo_desktop_lib::window {

// What the adapter calls in the tools; an empty part means the tool's window is not built here
// (native tests bind fakes).
struct OverlayParts {
    std::function<void(shell::App&)> toggle_spotlight;
    std::function<void(shell::App&)> toggle_magnifier;
    std::function<command::Result<bool>(shell::App&)> close_magnifier_if_open;
};

class OverlayPortAdapter final : public command::OverlayPort {
public:
    OverlayPortAdapter(shell::App& app, OverlayParts parts) : app_(app), parts_(std::move(parts)) {}

    // Main thread.
    std::optional<command::ScreenZoomCanvasState> screenzoom_canvas_state(shell::App& app) override;
    void screenzoom_canvas_wheel(shell::App& app, std::uint64_t session_id,
                                 std::int32_t steps) override;
    void screenzoom_open_prepared(const command::Caller& caller, std::uint64_t request_id,
                                  bool empty) override;
    void desktop_brush_cursor_ready(const command::Caller& caller, const std::string& id,
                                    bool cursor_visible) override;
    command::Result<bool> close_spotlight_if_open(shell::App& app) override;

    // Worker.
    void set_spotlight_size(float size) override;
    void set_spotlight_opacity(float opacity) override;
    void set_spotlight_shape(command::LensShape shape) override;
    void set_spotlight_middle_button_enabled(bool enabled) override;
    command::Status open_spotlight_window(shell::App& app,
                                          std::optional<bool> return_focus_to_settings) override;
    command::Status open_magnifier_window(shell::App& app) override;
    command::Status close_magnifier_window(shell::App& app) override;
    command::Result<bool> dismiss_zoom_on_escape(shell::App& app) override;
    command::Status screenzoom_close(shell::App& app, std::optional<bool> clear_ink) override;
    command::Status screenzoom_canvas_ready(shell::App& app, std::uint64_t session_id,
                                            std::uint64_t revision, bool active) override;
    command::Status sample_brush_resources(const std::string& session) override;

    command::Status set_canvas_visible(
        shell::App& app, bool visible, const std::optional<std::string>& cursor_trace_id,
        std::optional<command::CanvasVisibilitySource> source) override;
    command::Status set_canvas_ignore_cursor_events(shell::App& app, bool ignore) override;
    command::Status open_whiteboard_window(shell::App& app) override;
    command::Status close_whiteboard_window(shell::App& app) override;
    command::Status set_whiteboard_fullscreen(shell::App& app, bool fullscreen) override;
    command::Status set_whiteboard_aspect_lock(shell::App& app, bool locked) override;
    command::Status whiteboard_snap_to_aspect_16_9(shell::App& app) override;
    command::Status open_countdown_window(shell::App& app) override;
    command::Status focus_countdown_window(shell::App& app) override;
    command::Status enter_countdown_floating_mode(shell::App& app) override;
    command::Status exit_countdown_floating_mode(shell::App& app) override;
    command::Status show_countdown_floating_window(shell::App& app) override;
    command::Status hide_countdown_floating_window(shell::App& app) override;
    command::Status open_quick_draw_window(shell::App& app) override;

private:
    shell::App& app_;
    OverlayParts parts_;
};

}  // namespace tamberlo_desktop_lib::window
