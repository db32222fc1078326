/*
 * Two application-wide hooks feed one path: a webview that becomes ready gets the scale read from
 * its window, and a scale-change event carries the new value itself. Both go through
 * apply_display_scale, which borrows the native controller, to set_rasterization_scale, which
 * makes the WebView2 calls. Nothing is remembered between calls.
 */
#include "desktop/window/settings/scale.h"

#include <cstdint>

#include "base/log.h"
#include "base/shortest.h"

namespace tamberlo_desktop_lib::webview_scale {
namespace {

// Going through int32_t makes the value negative (-2147467261) even where long has 64 bits;
// failed() looks only at the sign.
constexpr long kEPointer = static_cast<long>(static_cast<std::int32_t>(0x80004003u));
bool failed(long hr) { return hr < 0; }

}  // namespace

std::string scale_text(double scale) {
    return base::shortest_text(scale);
}

void init(shell::App& app) {
    shell::webview::add_ready_hook(app, on_webview_ready);
    shell::webview::add_event_hook(app, on_window_event);
}

void on_webview_ready(shell::webview::WebviewWindow& webview) {
    auto scale = webview.scale_factor();
    if (!scale) {
        base::log::warn(kTarget, "Could not read display DPI for " + webview.label() + ": " + scale.error());
        return;
    }
    apply_display_scale(webview, *scale);
}

void on_window_event(shell::webview::WebviewWindow& window, const shell::webview::WindowEvent& event) {
    if (event.kind != shell::webview::WindowEvent::Kind::ScaleFactorChanged) return;
    // One webview per window in this shell.
    apply_display_scale(window, event.scale_factor);
}

void apply_display_scale(shell::webview::WebviewWindow& webview, double scale) {
    const std::string label = webview.label();
    auto ran = webview.with_native_controller(
        [label, scale](shell::webview::NativeController& controller) { set_rasterization_scale(label, scale, controller); });
    if (!ran) base::log::debug(kTarget, "Could not access WebView " + label + ": " + ran.error());
}

long set_rasterization_scale(const std::string& label, double scale, shell::webview::NativeController& controller) {
    std::unique_ptr<shell::webview::Controller3> controller3;
    long hr = controller.query_controller3(controller3);
    // A query can succeed and still hand back no interface; counting that as a failure keeps the
    // calls below from dereferencing null.
    if (!failed(hr) && !controller3) hr = kEPointer;
    if (!failed(hr)) {
        // Tracking goes off first, since WebView2 would otherwise replace the scale set here with
        // the one it detects.
        hr = controller3->put_should_detect_monitor_scale_changes(false);
        if (!failed(hr)) {
            // If this is refused, hr keeps its error for the caller, because the result of turning
            // tracking back on is discarded.
            hr = controller3->put_rasterization_scale(scale);
            // Give WebView2 its own tracking back rather than leave the webview at a stale scale.
            if (failed(hr)) (void)controller3->put_should_detect_monitor_scale_changes(true);
        }
    }
    controller3.reset();
    if (failed(hr)) {
        base::log::warn(kTarget, "Could not set display DPI for " + label + ": " + controller.error_text(hr));
        return hr;
    }
    base::log::debug(kTarget, "WebView " + label + " uses display scale " + scale_text(scale));
    return 0;
}

}  // namespace tamberlo_desktop_lib::webview_scale
