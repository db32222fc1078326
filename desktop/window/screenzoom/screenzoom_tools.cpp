/*
 * Connects the zoom to the rest of the program in two places. A wrapper takes over the overlay
 * tools: it registers the zoom's State, answers the session calls from it, and leaves the rest to
 * the tools it wraps. An adapter lets the canvas ask about the zoom and close it. Both look the
 * State up in the app at each call and keep no pointer to it.
 */
#include "desktop/window/screenzoom/screenzoom_tools.h"

#include "desktop/app/services/overlay_forwarding.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window::screenzoom {
namespace {

class ScreenZoomTools final : public services::ForwardingOverlayTools {
public:
    ScreenZoomTools(std::shared_ptr<services::OverlayTools> inner, std::shared_ptr<Env> env)
        : ForwardingOverlayTools(std::move(inner)), env_(std::move(env)) {}

    void register_states(shell::App& app) override {
        register_state(app, env_);
        inner().register_states(app);
    }
    std::optional<std::uint64_t> begin_screenzoom_session(shell::App& app) override {
        return begin_session(state_of(app));
    }
    void open_prepared_screenzoom_session(shell::App& app, std::uint64_t session_id) override {
        open_prepared_session(state_of(app), session_id);
    }

private:
    std::shared_ptr<Env> env_;
};

// Uses try_state, so it also answers before the State is registered: not active, nothing to close,
// and kNoZoom from spawn_close.
struct Zoom final : canvas::ZoomReach {
    bool is_active(shell::App& app) override {
        auto* state = app.try_state<State>();
        return state && screenzoom::is_active(*state);
    }
    void close_screen_zoom(shell::App& app, bool clear_ink) override {
        if (auto* state = app.try_state<State>()) screenzoom::close_screen_zoom(*state, clear_ink);
    }
    base::Status spawn_close(shell::App& app) override {
        auto* state = app.try_state<State>();
        if (!state) return base::fail(canvas::kNoZoom);
        return screenzoom::spawn_close(*state);
    }
};

}  // namespace

void bind_canvas_seam(shell::App& app) {
    canvas::Seams seams;
    seams.zoom = std::make_shared<Zoom>();
    canvas::set_canvas_seams(app, seams);
}

void use_screenzoom_tools(shell::App& app, services::Services& services, std::shared_ptr<Env> env) {
    // The wrapper holds the previous overlay tools as its inner ones; a second call would wrap the
    // wrapper.
    services.overlay = std::make_shared<ScreenZoomTools>(services.overlay, std::move(env));
    bind_canvas_seam(app);
}

}  // namespace tamberlo_desktop_lib::window::screenzoom
