/*
 * Runs the open and close page commands as fixed sequences of steps on an environment object, and
 * supplies the environment that passes those steps on to the running program. Opening gives the
 * hotkeys to drawing and takes a visible canvas out of the top-most band before the board is
 * opened; closing asks the board to go first and then settles canvas and hotkeys. The sequences
 * keep no state, so each call asks afresh about the show, the canvas and the try-out.
 */
#include "desktop/window/whiteboard/whiteboard_commands.h"

#include "base/log.h"
#include "desktop/command/canvas_input.h"
#include "desktop/command/ports.h"
#include "desktop/powerpoint/leave.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "desktop/window/spotlight/spotlight.h"
#include "desktop/window/whiteboard/whiteboard.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window::whiteboard {

// The try-out ends even when leaving the show then fails, because that step comes before the show
// is looked at.
base::Status open_whiteboard_window(WhiteboardCommandEnv& env) {
    env.end_trial();
    if (env.slide_show()) {
        // The annotation session ends first; when it cannot, nothing else happens.
        if (auto left = env.leave_session(); !left) return left;
    }
    env.set_canvas_hotkeys(true);
    if (env.canvas_visible()) env.raise_canvas(false);
    env.open_whiteboard();
    return {};
}

base::Status close_whiteboard_window(WhiteboardCommandEnv& env) {
    // Asked before closing, and only about the whiteboard's own try-out; one running for another
    // tool goes on.
    if (env.whiteboard_trial_running()) env.end_trial();
    env.close_whiteboard();
    // Stays false without a visible canvas, so the hotkeys are turned off rather than left as
    // opening set them.
    bool hotkeys = false;
    if (env.canvas_visible()) {
        env.raise_canvas(true);
        hotkeys = !env.canvas_ignores_cursor();
    }
    env.set_canvas_hotkeys(hotkeys);
    return {};
}

namespace {

class AppWhiteboardEnv final : public WhiteboardCommandEnv {
public:
    explicit AppWhiteboardEnv(shell::App& app)
        : app_(app), canvas_(command::canvas_input_env(app)), seams_(canvas::canvas_seams(app)) {}

    void end_trial() override { spotlight::set_trial(app_, true); }
    bool whiteboard_trial_running() override { return spotlight::trial_tool_is(kLabel); }
    bool slide_show() override {
        // The registration check comes first, so an unregistered bridge is never asked for its
        // flag.
        return seams_.slide_show->registered(app_) && seams_.slide_show->slide_show(app_);
    }
    // The bridge's leave without a session id: the page's ink is saved, the show keeps running;
    // the state it returns is dropped.
    base::Status leave_session() override {
        auto left = powerpoint::leave_session(app_, std::nullopt);
        if (!left) return base::fail(left.error());
        return {};
    }
    bool canvas_visible() override {
        auto visible = canvas_->canvas_window_visible();
        return visible && *visible;
    }
    bool canvas_ignores_cursor() override { return command::CANVAS_IGNORE_CURSOR.load(); }
    void raise_canvas(bool topmost) override { canvas::raise_canvas(app_, topmost); }
    void set_canvas_hotkeys(bool enabled) override { canvas_->set_canvas_hotkeys_enabled(enabled); }
    void open_whiteboard() override { whiteboard::open_whiteboard(app_); }
    void close_whiteboard() override { whiteboard::close_whiteboard(app_); }

private:
    shell::App& app_;
    std::unique_ptr<command::CanvasInputEnv> canvas_;
    canvas::Seams seams_;
};

}  // namespace

std::unique_ptr<WhiteboardCommandEnv> whiteboard_command_env(shell::App& app) {
    return std::make_unique<AppWhiteboardEnv>(app);
}

}  // namespace tamberlo_desktop_lib::window::whiteboard
