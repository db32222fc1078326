// The canvas commands' environment in the running program: the canvas window, the hotkeys and the
// canvas's seams to the bridge, the zoom and the toolbar.

#include "base/log.h"
#include "desktop/command/canvas_input.h"
#include "desktop/hotkey/registration.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::command {
namespace {

namespace canvas = window::canvas;

// Answers the canvas commands by passing each call on to the canvas functions, the hotkeys or one
// of the seams. It keeps no canvas state of its own. The app is held by reference and must outlive
// this object.
class AppCanvasEnv final : public CanvasInputEnv {
public:
    explicit AppCanvasEnv(shell::App& app) : app_(app), seams_(canvas::canvas_seams(app)) {}

    // registered is asked first, and && stops there when it is false, so an unregistered slide
    // show reads as not running. Only this query and annotation_active check it; the other slide
    // show calls go straight to the seam.
    bool slide_show() override { return seams_.slide_show->registered(app_) && seams_.slide_show->slide_show(app_); }
    bool annotation_active() override {
        return seams_.slide_show->registered(app_) && seams_.slide_show->annotation_active(app_);
    }
    void mark_annotation_active() override { seams_.slide_show->mark_annotation_active(app_); }
    bool swap_leaving(bool value) override { return seams_.slide_show->swap_leaving(app_, value); }
    PowerPointState status_snapshot() override { return seams_.slide_show->status_snapshot(app_); }
    bool connected() override { return seams_.slide_show->connected(app_); }
    base::Status capture_before_edit(const PowerPointState& snapshot) override {
        return seams_.slide_show->capture_before_edit(app_, snapshot);
    }
    base::Status save_current_page() override { return seams_.slide_show->save_current_page(app_); }
    base::Status request_pause(const std::string& session_id) override {
        return seams_.slide_show->request_pause(app_, session_id);
    }

    bool zoom_active() override { return seams_.zoom->is_active(app_); }
    void close_screen_zoom() override { seams_.zoom->close_screen_zoom(app_, false); }
    base::Status spawn_close_zoom() override { return seams_.zoom->spawn_close(app_); }

    bool whiteboard_exists() override { return app_.window(canvas::kWhiteboardLabel) != nullptr; }
    bool canvas_exists() override { return window() != nullptr; }
    base::Result<bool> canvas_window_visible() override {
        // Looked up anew on each call, because the window can come and go between calls; the
        // shared pointer keeps the object alive for this one. No window is an error and not false,
        // so a caller can tell missing from hidden.
        auto w = window();
        if (!w) return base::fail("no canvas window");
        return w->is_visible();
    }
    base::Status canvas_set_ignore_cursor_events(bool ignore) override {
        // A canvas that has gone since canvas_exists answered true ends in an error here, not in a
        // null pointer.
        auto w = window();
        if (!w) return base::fail("no canvas window");
        return w->set_ignore_cursor_events(ignore);
    }
    // Asks the canvas module, while canvas_window_visible asks the window itself; one is no
    // substitute for the other.
    bool is_canvas_visible() override { return canvas::is_canvas_visible(app_); }
    bool show_pending() override { return canvas::show_pending(app_); }
    void record_wanted_input(bool ignore) override { canvas::record_wanted_input(app_, ignore); }
    void set_canvas_visibility(bool visible, const std::optional<std::string>& trace_id,
                               bool input_after_show) override {
        canvas::set_canvas_visibility(app_, visible, trace_id, input_after_show);
    }

    void set_canvas_hotkeys_enabled(bool enabled) override {
        // The flag changes before the hotkeys themselves are switched. Without a hotkey runtime
        // only the flag is skipped; the call below is still made.
        if (auto* rt = hotkey::runtime(app_)) rt->state.canvas_hotkeys_active.exchange(enabled);
        hotkey::set_canvas_hotkeys_enabled(app_, enabled);
    }
    void switch_toolbar_tool(const std::string& name) override { seams_.toolbar->switch_tool(app_, name, std::nullopt); }

    void trace(const std::string& id, const std::string& label) override { canvas::trace_brush_cursor(id, label); }
    void clear_pending_trace(const std::optional<std::string>& id) override { canvas::clear_pending_cursor_trace(id); }

private:
    // Null when no window carries the canvas label.
    std::shared_ptr<shell::webview::WebviewWindow> window() { return shell::webview::find_window(app_, canvas::kLabel); }

    shell::App& app_;
    // Fetched once in the constructor. The members are used without a null check, so the seams
    // must be in place before this object is made.
    canvas::Seams seams_;
};

}  // namespace

std::unique_ptr<CanvasInputEnv> canvas_input_env(shell::App& app) { return std::make_unique<AppCanvasEnv>(app); }

}  // namespace tamberlo_desktop_lib::command
