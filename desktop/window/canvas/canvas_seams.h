#pragma once
// What the canvas reaches in subsystems that land later: the screen zoom, the presentation bridge,
// the tutorial's try-outs and the toolbar page. Each is a small interface with a stand-in that
// answers "no zoom", "no slide show" or "no try-out" (and the toolbar "no toolbar window") until
// its lane binds the real one with set_canvas_seams.

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "desktop/command/records.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::window::canvas {

inline constexpr char kNoZoom[] = "no zoom";
inline constexpr char kNoSlideShow[] = "no slide show";
inline constexpr char kNoTryOut[] = "no try-out";
inline constexpr char kNoToolbarWindow[] = "no toolbar window";

class ZoomReach {
public:
    virtual ~ZoomReach() = default;
    virtual bool is_active(shell::App& app) = 0;
    virtual void close_screen_zoom(shell::App& app, bool clear_ink) = 0;
    // Closes the zoom and waits until the canvas restored itself. May wait.
    virtual base::Status spawn_close(shell::App& app) = 0;
};

// The presentation bridge, as far as the canvas uses it. A bridge that is not registered counts as
// no slide show.
class SlideShowReach {
public:
    virtual ~SlideShowReach() = default;
    virtual bool registered(shell::App& app) = 0;
    virtual bool slide_show(shell::App& app) = 0;
    // The one-at-a-time guard for leaving or pausing a session: swaps and returns the old value.
    virtual bool swap_leaving(shell::App& app, bool value) = 0;
    virtual bool annotation_active(shell::App& app) = 0;
    virtual void mark_annotation_active(shell::App& app) = 0;
    // The current state, copied under the bridge's lock.
    virtual command::PowerPointState status_snapshot(shell::App& app) = 0;
    virtual bool connected(shell::App& app) = 0;
    // May wait.
    virtual base::Status capture_before_edit(shell::App& app, const command::PowerPointState& snapshot) = 0;
    virtual base::Status save_current_page(shell::App& app) = 0;
    virtual base::Status request_pause(shell::App& app, const std::string& session_id) = 0;
};

class TryOutReach {
public:
    virtual ~TryOutReach() = default;
    virtual bool trial_tool_is(shell::App& app, const std::string& tool) = 0;
    virtual bool trial_uses_canvas_tool(shell::App& app) = 0;
    virtual void end_trial(shell::App& app) = 0;
};

class ToolbarReach {
public:
    virtual ~ToolbarReach() = default;
    // Runs window.switchTool in the toolbar page.
    virtual void switch_tool(shell::App& app, const std::string& name, const std::optional<std::string>& source) = 0;
};

struct Seams {
    std::shared_ptr<ZoomReach> zoom;
    std::shared_ptr<SlideShowReach> slide_show;
    std::shared_ptr<TryOutReach> try_out;
    std::shared_ptr<ToolbarReach> toolbar;
};

// The stand-ins.
Seams missing_seams();
// The app's seams (the stand-ins until set); read at each use, so a later binding is reached.
Seams canvas_seams(shell::App& app);
// Replaces the members that are set; the others stay.
void set_canvas_seams(shell::App& app, const Seams& seams);

}  // namespace tamberlo_desktop_lib::window::canvas
