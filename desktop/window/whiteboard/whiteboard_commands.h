#pragma once
// The whiteboard's two page commands, which fit the whiteboard in with the pen canvas, a running
// slide show, the drawing-time hotkeys and the tutorial. The order of the steps is here; what they
// act on is behind WhiteboardCommandEnv, so that they are tested without windows.

#include <memory>

#include "base/result.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::window::whiteboard {

class WhiteboardCommandEnv {
public:
    virtual ~WhiteboardCommandEnv() = default;
    // The tutorial: ends any running try-out (collapsing the toolbar), or asks about the current
    // one.
    virtual void end_trial() = 0;
    virtual bool whiteboard_trial_running() = 0;
    // The presentation bridge: a registered bridge with its slide-show flag set.
    virtual bool slide_show() = 0;
    // Ends the annotation session, the show going on; the bridge's error text ("BUSY", ...) or
    // nothing. May wait.
    virtual base::Status leave_session() = 0;
    // The canvas: its window exists and is visible (a failed query is false); its input mode.
    virtual bool canvas_visible() = 0;
    virtual bool canvas_ignores_cursor() = 0;
    // Into the top-most band with the focus, or out of it without.
    virtual void raise_canvas(bool topmost) = 0;
    // Swaps the drawing-time hotkeys flag to the value and registers or unregisters them.
    virtual void set_canvas_hotkeys(bool enabled) = 0;
    virtual void open_whiteboard() = 0;
    virtual void close_whiteboard() = 0;
};

// open_whiteboard_window: the error text of leaving a slide show, with nothing opened, or nothing.
base::Status open_whiteboard_window(WhiteboardCommandEnv& env);
base::Status close_whiteboard_window(WhiteboardCommandEnv& env);

// The running program's environment.
std::unique_ptr<WhiteboardCommandEnv> whiteboard_command_env(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::whiteboard
