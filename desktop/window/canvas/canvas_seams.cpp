#include "desktop/window/canvas/canvas_seams.h"

#include <mutex>

#include "base/log.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window::canvas {
namespace {

constexpr char kSeamTarget[] = "tamberlo_desktop_lib::window::canvas";

struct NoZoom final : ZoomReach {
    bool is_active(shell::App&) override { return false; }
    // Closing does nothing, but spawn_close fails, so a caller that needs a real close learns that
    // none took place.
    void close_screen_zoom(shell::App&, bool) override {}  // nothing is open
    base::Status spawn_close(shell::App&) override { return base::fail(kNoZoom); }
};

// The false answers let the canvas's ordinary show and hide paths run, while the operations that
// need a presentation fail with a reason.
struct NoSlideShow final : SlideShowReach {
    bool registered(shell::App&) override { return false; }
    bool slide_show(shell::App&) override { return false; }
    // Does not remember the value, so it gives no mutual exclusion between callers.
    bool swap_leaving(shell::App&, bool) override { return false; }
    bool annotation_active(shell::App&) override { return false; }
    void mark_annotation_active(shell::App&) override {}
    command::PowerPointState status_snapshot(shell::App&) override { return {}; }
    bool connected(shell::App&) override { return false; }
    base::Status capture_before_edit(shell::App&, const command::PowerPointState&) override {
        return base::fail(kNoSlideShow);
    }
    base::Status save_current_page(shell::App&) override { return base::fail(kNoSlideShow); }
    base::Status request_pause(shell::App&, const std::string&) override { return base::fail(kNoSlideShow); }
};

struct NoTryOut final : TryOutReach {
    bool trial_tool_is(shell::App&, const std::string&) override { return false; }
    bool trial_uses_canvas_tool(shell::App&) override { return false; }
    void end_trial(shell::App&) override {}
};

struct NoToolbar final : ToolbarReach {
    // Has no result to return, so the log line is the sole sign that the switch did not happen.
    void switch_tool(shell::App&, const std::string& name, const std::optional<std::string>&) override {
        base::log::warn(kSeamTarget, std::string("not available yet: window::toolbar::switch_tool ") + name + " (" +
                                         kNoToolbarWindow + ")");
    }
};

struct SeamState {
    std::mutex mutex;
    Seams seams = missing_seams();
};

SeamState& state(shell::App& app) {
    static std::mutex creating;
    // Looked up again under the lock, so two first callers cannot both register a state and lose a
    // binding.
    if (auto* found = app.try_state<SeamState>()) return *found;
    std::lock_guard lock(creating);
    if (auto* found = app.try_state<SeamState>()) return *found;
    return app.manage<SeamState>();
}

}  // namespace

Seams missing_seams() {
    // The order must match the members of Seams: zoom, slide show, try-out, toolbar.
    return {std::make_shared<NoZoom>(), std::make_shared<NoSlideShow>(), std::make_shared<NoTryOut>(),
            std::make_shared<NoToolbar>()};
}

Seams canvas_seams(shell::App& app) {
    auto& s = state(app);
    std::lock_guard lock(s.mutex);
    // Returns a copy whose shared pointers keep the bound objects alive during use, even if
    // another thread rebinds them; the calls themselves run outside the mutex.
    return s.seams;
}

void set_canvas_seams(shell::App& app, const Seams& seams) {
    auto& s = state(app);
    std::lock_guard lock(s.mutex);
    if (seams.zoom) s.seams.zoom = seams.zoom;
    if (seams.slide_show) s.seams.slide_show = seams.slide_show;
    if (seams.try_out) s.seams.try_out = seams.try_out;
    if (seams.toolbar) s.seams.toolbar = seams.toolbar;
}

}  // namespace tamberlo_desktop_lib::window::canvas
