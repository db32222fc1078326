/*
 * Describes the quick-draw window and opens it, using its label to find one that is already there
 * so that a second request does not create a second window.
 */
#include "desktop/window/quick_draw/quick_draw.h"

#include "base/log.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window {
namespace {

constexpr char kTarget[] = "tamberlo_desktop_lib::window";

}  // namespace

shell::webview::WindowOptions quick_draw_options() {
    shell::webview::WindowOptions o;
    o.label = kQuickDrawLabel;
    o.route = "/quick-draw";
    o.title = "快速抽签";
    o.decorations = false;
    o.transparent = true;
    o.shadow = false;
    o.always_on_top = true;
    o.resizable = false;
    o.inner_size = shell::webview::LogicalSize{420, 414};
    o.center = true;
    o.accept_first_mouse = true;
    return o;
}

base::Status open_quick_draw(shell::App& app) {
    if (auto existing = shell::webview::find_window(app, kQuickDrawLabel)) {
        // Shown before it is focused, and a failed show returns at once without trying the focus.
        if (auto shown = existing->show(); !shown) return shown;
        return existing->set_focus();
    }
    auto created = shell::webview::create_window(app, quick_draw_options());
    if (!created) {
        // Only a failed creation is logged here; a failed show or focus is just returned.
        base::log::warn(kTarget, "failed to create the quick-draw window: " + created.error());
        return base::fail(created.error());
    }
    return {};
}

}  // namespace tamberlo_desktop_lib::window
