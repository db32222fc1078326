// The "event" plug-in: pages listen to and send events on the application's one event path, so
// native and page events reach the same listeners. A listen only records which webview wants which
// event; the page keeps its own handlers and filters by target itself.

#include <string>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/plugin/listeners.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/webview/window.h"

namespace shell::plugin {
namespace {

using nlohmann::json;

constexpr std::string_view kKey = "event";
// Far beyond any real event name or window label; a page's megabyte is not kept or sent on.
constexpr std::size_t kMaxNameBytes = 256;

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

base::Result<std::string> event_name(const Call& call) {
    auto name = bounded_string(call, "event", kMaxNameBytes);
    if (!name) return name;
    if (!valid_event_name(*name)) return base::fail("invalid event name: " + *name);
    return name;
}

// A label text, or an object with a `label` member.
base::Result<std::string> target_label(const Call& call, const json& target) {
    const json* text = target.is_string() ? &target : nullptr;
    if (target.is_object()) {
        auto label = target.find("label");
        if (label != target.end() && label->is_string()) text = &*label;
    }
    if (text) {
        const auto& label = text->get_ref<const std::string&>();
        if (label.size() > kMaxNameBytes) return base::fail(too_long_text(call, "target", label.size(), kMaxNameBytes));
        return label;
    }
    return base::fail(invalid_arg_text(call, "target", "expected a window label or an object with a `label`"));
}

// The payload as JSON text; a missing payload is null.
std::string payload_text(const Call& call) {
    auto it = call.args.find("payload");
    return it == call.args.end() ? std::string("null") : it->dump();
}

// Sent to a window's own page when the window has moved, with its outer top left in physical pixels.
constexpr std::string_view kWindowMovedEvent = "window://moved";

void emit_moved(App& app, webview::WebviewWindow& window) {
    const std::string label = window.label();
    // A move loop sends many of these: only a page that listens is told, and nothing is read for the others.
    if (!listeners(app).wants(label, kWindowMovedEvent)) return;
    json payload = nullptr;
    if (auto state = window.state()) payload = {{"x", state->outer_position.x}, {"y", state->outer_position.y}};
    app.emit_to(label, std::string(kWindowMovedEvent), payload.dump());
}

}  // namespace

void install_event(App& app) {
    // From now on events go only to the webviews that listen to them.
    listeners(app);
    // A closed window's page listens to nothing any more.
    webview::add_event_hook(app, [&app](webview::WebviewWindow& window, const webview::WindowEvent& event) {
        if (event.kind == webview::WindowEvent::Kind::Destroyed) listeners(app).forget(window.label());
        if (event.kind == webview::WindowEvent::Kind::Moved) emit_moved(app, window);
    });

    auto& plugins = registry(app);
    plugins.add_sync(kKey, "listen", [](Call& call) -> base::Result<json> {
        auto event = event_name(call);
        if (!event) return base::fail(event.error());
        // The target is the page's own filter; it is only checked for its form here.
        if (auto target = optional(call, "target")) {
            auto label = target_label(call, *target);
            if (!label) return base::fail(label.error());
        }
        // `handler` names the page's callback and stays the page's business.
        if (auto handler = required(call, "handler"); !handler) return base::fail(handler.error());
        return json(listeners(call.app).add(call.label, *event));
    });
    plugins.add_sync(kKey, "unlisten", [](Call& call) -> base::Result<json> {
        auto event = event_name(call);
        if (!event) return base::fail(event.error());
        auto id = required_integer(call, "eventId");
        if (!id) return base::fail(id.error());
        // Unknown ids are not an error: the page may unlisten twice or after its window was reloaded.
        if (*id > 0) listeners(call.app).remove(call.label, static_cast<Listeners::Id>(*id));
        return json();
    });
    plugins.add_sync(kKey, "emit", [](Call& call) -> base::Result<json> {
        auto event = event_name(call);
        if (!event) return base::fail(event.error());
        call.app.emit(*event, payload_text(call));
        return json();
    });
    plugins.add_sync(kKey, "emit_to", [](Call& call) -> base::Result<json> {
        auto event = event_name(call);
        if (!event) return base::fail(event.error());
        auto target = required(call, "target");
        if (!target) return base::fail(target.error());
        auto label = target_label(call, *target);
        if (!label) return base::fail(label.error());
        call.app.emit_to(*label, *event, payload_text(call));
        return json();
    });
}

}  // namespace shell::plugin
