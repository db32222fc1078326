// The magnifier's members of the overlay port: the opener, which ends a try-out first, and the
// close, which closes the native magnifier at once and has the canvas page leave drawing.

#include "base/log.h"
#include "desktop/window/magnifier/magnifier.h"
#include "desktop/window/overlay/overlay_port.h"
#include "desktop/window/spotlight/spotlight.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window {

command::Status OverlayPortAdapter::open_magnifier_window(shell::App& app) {
    spotlight::set_trial(app, true);
    if (!parts_.toggle_magnifier) return base::fail(magnifier::kMissing);
    parts_.toggle_magnifier(app);
    return {};
}

command::Status OverlayPortAdapter::close_magnifier_window(shell::App& app) {
    if (!parts_.close_magnifier_if_open) return base::fail(magnifier::kMissing);
    // The close's own failure is logged; the page's call still answers null.
    if (auto closed = parts_.close_magnifier_if_open(app); !closed)
        base::log::warn(magnifier::kTarget, "magnifier close failed: " + closed.error());
    // Leaving drawing is the canvas page's own routine; the page is not waited for.
    if (auto canvas = shell::webview::find_window(app, "canvas")) {
        if (auto cleared = canvas->eval("window.clearCanvas()"); !cleared)
            base::log::warn(magnifier::kTarget, "canvas clear failed: " + cleared.error());
    }
    return {};
}

}  // namespace tamberlo_desktop_lib::window
