/*
 * Registers the page's webview commands: listing webviews, reading one's position and size, and
 * opening its developer tools. Targets are found by the same label rule as the window commands, so
 * a call without a label means the calling webview itself. The queries answer within the call; the
 * developer tools command hands its work to run_window_op, which answers from the event loop.
 */
#include "shell/app.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/window_plugin.h"

namespace shell::plugin {
namespace {

using nlohmann::json;

constexpr std::string_view kKey = "webview";

// A null lookup becomes an error here, so on success the pointer is non-null and callers can
// dereference it without a check.
base::Result<std::shared_ptr<webview::WebviewWindow>> target_webview(const Call& call) {
    auto label = target_label(call);
    if (!label) return base::fail(label.error());
    auto window = webview::find_window(call.app, *label);
    if (!window) return base::fail(webview_not_found(*label));
    return window;
}

}  // namespace

void install_webview(App& app) {
    auto& r = registry(app);
    // Each window holds one webview of its own label.
    r.add_sync(kKey, "get_all_webviews", [](Call& call) -> base::Result<json> {
        auto out = json::array();
        for (const auto& window : call.app.windows())
            if (window->is_webview()) out.push_back({{"label", window->label()}, {"windowLabel", window->label()}});
        return out;
    });
    // Our webviews fill their window's client area.
    r.add_sync(kKey, "webview_position", [](Call& call) -> base::Result<json> {
        // The answer is constant, but the lookup still runs so that an unknown label gets an error
        // and not 0, 0.
        auto window = target_webview(call);
        if (!window) return base::fail(window.error());
        return to_json(webview::PhysicalPosition{0, 0});
    });
    r.add_sync(kKey, "webview_size", [](Call& call) -> base::Result<json> {
        auto window = target_webview(call);
        if (!window) return base::fail(window.error());
        auto state = (*window)->state();
        if (!state) return base::fail(state.error());
        return to_json(state->inner_size);
    });
    r.add(kKey, "internal_toggle_devtools", [](Call call, Responder respond) {
        auto label = target_label(call);
        if (!label) return respond(base::fail(label.error()));
        run_window_op(
            call.app, *label, [](webview::WebviewWindow& w) { return w.open_devtools(); }, webview_not_found(*label),
            std::move(respond));
    });
}

}  // namespace shell::plugin
