#pragma once
// An overlay port that hands every call to the port registered before it. A tool whose commands
// land in their own port subclasses it and overrides only those; without an inner port a call
// answers that the overlay tools are not available yet (or logs it, where the command answers
// nothing).

#include <memory>

#include "desktop/command/ports.h"

namespace tamberlo_desktop_lib::window {

class ForwardingOverlayPort : public command::OverlayPort {
public:
    using App = command::App;
    using Caller = command::Caller;
    using Status = command::Status;
    template <class T>
    using Result = command::Result<T>;

    // `target`: the log target of the tool whose port this is.
    ForwardingOverlayPort(std::shared_ptr<command::OverlayPort> inner, const char* target)
        : inner_(std::move(inner)), target_(target) {}

    std::optional<command::ScreenZoomCanvasState> screenzoom_canvas_state(App& app) override;
    void screenzoom_canvas_wheel(App& app, std::uint64_t session_id, std::int32_t steps) override;
    void screenzoom_open_prepared(const Caller& caller, std::uint64_t request_id, bool empty) override;
    void desktop_brush_cursor_ready(const Caller& caller, const std::string& id, bool cursor_visible) override;
    Result<bool> close_spotlight_if_open(App& app) override;
    void set_spotlight_size(float size) override;
    void set_spotlight_opacity(float opacity) override;
    void set_spotlight_shape(command::LensShape shape) override;
    void set_spotlight_middle_button_enabled(bool enabled) override;
    Status open_spotlight_window(App& app, std::optional<bool> return_focus_to_settings) override;
    Status open_magnifier_window(App& app) override;
    Status close_magnifier_window(App& app) override;
    Result<bool> dismiss_zoom_on_escape(App& app) override;
    Status screenzoom_close(App& app, std::optional<bool> clear_ink) override;
    Status screenzoom_canvas_ready(App& app, std::uint64_t session_id, std::uint64_t revision, bool active) override;
    Status sample_brush_resources(const std::string& session) override;
    Status set_canvas_visible(App& app, bool visible, const std::optional<std::string>& cursor_trace_id,
                              std::optional<command::CanvasVisibilitySource> source) override;
    Status set_canvas_ignore_cursor_events(App& app, bool ignore) override;
    Status open_whiteboard_window(App& app) override;
    Status close_whiteboard_window(App& app) override;
    Status set_whiteboard_fullscreen(App& app, bool fullscreen) override;
    Status set_whiteboard_aspect_lock(App& app, bool locked) override;
    Status whiteboard_snap_to_aspect_16_9(App& app) override;
    Status open_countdown_window(App& app) override;
    Status focus_countdown_window(App& app) override;
    Status enter_countdown_floating_mode(App& app) override;
    Status exit_countdown_floating_mode(App& app) override;
    Status show_countdown_floating_window(App& app) override;
    Status hide_countdown_floating_window(App& app) override;
    Status open_quick_draw_window(App& app) override;

private:
    void missing(const char* operation) const;

    std::shared_ptr<command::OverlayPort> inner_;
    const char* target_;
};

}  // namespace tamberlo_desktop_lib::window
