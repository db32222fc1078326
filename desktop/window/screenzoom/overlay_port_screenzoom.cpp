// The screen zoom's members of the overlay port: the handshake's answer, the close commands, the
// Escape dismissal and the canvas link's commands.

#include "desktop/window/overlay/overlay_port.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window {
namespace {

constexpr char kZoomMissing[] = "the screen zoom is not available yet";

// Null means that no zoom state is registered. The members below then answer by kind: the state
// query gives nullopt, the wheel and prepared notices are dropped, and the close and ready
// commands fail with kZoomMissing.
screenzoom::State* zoom_of(shell::App& app) {
    return app.try_state<screenzoom::State>();
}

}  // namespace

std::optional<command::ScreenZoomCanvasState> OverlayPortAdapter::screenzoom_canvas_state(
    shell::App& app) {
    auto* state = zoom_of(app);
    if (!state) return std::nullopt;
    return screenzoom::canvas_state(*state);
}

void OverlayPortAdapter::screenzoom_canvas_wheel(shell::App& app, std::uint64_t session_id,
                                                 std::int32_t steps) {
    if (auto* state = zoom_of(app)) screenzoom::canvas_wheel(*state, session_id, steps);
}

void OverlayPortAdapter::screenzoom_open_prepared(const command::Caller& caller,
                                                  std::uint64_t request_id, bool empty) {
    // The caller's label is passed on because open_prepared accepts an answer from the canvas page
    // alone.
    if (auto* state = zoom_of(app_))
        screenzoom::open_prepared(*state, caller.label, request_id, empty);
}

command::Result<bool> OverlayPortAdapter::dismiss_zoom_on_escape(shell::App& app) {
    auto* state = zoom_of(app);
    if (!state) return base::fail(kZoomMissing);
    // The result is true when a zoom was closed; with no zoom active it is the magnifier's answer
    // instead.
    return screenzoom::dismiss_zoom_on_escape(*state);
}

command::Status OverlayPortAdapter::screenzoom_close(shell::App& app,
                                                     std::optional<bool> clear_ink) {
    auto* state = zoom_of(app);
    if (!state) return base::fail(kZoomMissing);
    // An absent clear_ink keeps the ink. The call can block until the canvas acknowledges the
    // restore or the wait runs out.
    return screenzoom::close_and_restore(*state, clear_ink.value_or(false));
}

command::Status OverlayPortAdapter::screenzoom_canvas_ready(shell::App& app,
                                                            std::uint64_t session_id,
                                                            std::uint64_t revision, bool active) {
    auto* state = zoom_of(app);
    if (!state) return base::fail(kZoomMissing);
    // An outdated acknowledgement is only logged there, so the page still gets success for it.
    screenzoom::canvas_ready(*state, session_id, revision, active);
    return {};
}

}  // namespace tamberlo_desktop_lib::window
