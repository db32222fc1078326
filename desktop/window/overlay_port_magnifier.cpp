// The magnifier's members of the overlay port: the opener, which ends a try-out first, and the
// close, which closes the native magnifier at once.

#include "base/log.h"
#include "desktop/window/magnifier.h"
#include "desktop/window/overlay_port.h"
#include "desktop/window/spotlight.h"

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
    return {};
}

}  // namespace tamberlo_desktop_lib::window
