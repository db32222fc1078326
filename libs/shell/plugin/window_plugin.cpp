#include "shell/plugin/window_plugin.h"

#include <array>
#include <cmath>
#include <mutex>
#include <string_view>
#include <utility>

#include "shell/app.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {
namespace {

using nlohmann::json;
using webview::WebviewWindow;
using webview::WindowState;

constexpr std::string_view kKey = "window";
// The answer to an action whose task the loop would not take.
constexpr char kLoopEnded[] = "the event loop has ended";

// The mutex guards the pointer only, not calls on the Screen: those run on a copied shared_ptr
// after the lock is released.
struct ScreenSlot {
    std::mutex mutex;
    std::shared_ptr<webview::Screen> screen;
};

// Lookup and creation happen under one lock, since two threads that both found nothing would
// otherwise both register a slot. The mutex is shared by all apps, so their lookups merely wait
// for one another. The returned reference is used after the lock is gone, so the slot must stay
// where manage put it.
ScreenSlot& slot(App& app) {
    static std::mutex creating;
    std::lock_guard lock(creating);
    if (auto* found = app.try_state<ScreenSlot>()) return *found;
    return app.manage<ScreenSlot>();
}

// On success the pointer is non-null, which add_query relies on when it dereferences it. The
// shared_ptr keeps the window object alive while the query runs.
base::Result<std::shared_ptr<WebviewWindow>> target_window(const Call& call) {
    auto label = target_label(call);
    if (!label) return base::fail(label.error());
    auto window = webview::find_window(call.app, *label);
    if (!window) return base::fail(window_not_found(*label));
    return window;
}

// A query of the window the call names; runs on the delivering thread (the window hops to the
// main thread itself when it must).
void add_query(Registry& registry, std::string_view command,
               std::function<base::Result<json>(Call&, WebviewWindow&)> query) {
    registry.add_sync(kKey, command, [query = std::move(query)](Call& call) -> base::Result<json> {
        auto window = target_window(call);
        if (!window) return base::fail(window.error());
        return query(call, **window);
    });
}

// A query answered from the window's state.
void add_state_query(Registry& registry, std::string_view command, std::function<json(const WindowState&)> pick) {
    add_query(registry, command, [pick = std::move(pick)](Call&, WebviewWindow& window) -> base::Result<json> {
        auto state = window.state();
        if (!state) return base::fail(state.error());
        return pick(*state);
    });
}

// An action: its arguments are read at once, its work runs on the main thread (see run_window_op).
void add_action(Registry& registry, std::string_view command,
                std::function<base::Result<WindowOp>(const Call&)> prepare) {
    registry.add(kKey, command, [prepare = std::move(prepare)](Call call, Responder respond) {
        auto label = target_label(call);
        if (!label) return respond(base::fail(label.error()));
        // Arguments are checked before anything is posted, so a bad one is answered at once, even
        // when the label names no window. The window itself is looked up later, inside the posted
        // task.
        auto op = prepare(call);
        if (!op) return respond(base::fail(op.error()));
        run_window_op(call.app, *label, std::move(*op), window_not_found(*label), std::move(respond));
    });
}

// For actions without arguments. The stored op is copied for each call, never moved out, so the
// command can be called again.
void add_simple_action(Registry& registry, std::string_view command, WindowOp op) {
    add_action(registry, command, [op = std::move(op)](const Call&) -> base::Result<WindowOp> { return op; });
}

// The flag is read while the call is at hand and captured by value, because the call is gone by
// the time the op runs on the loop.
void add_flag_action(Registry& registry, std::string_view command, base::Status (WebviewWindow::*set)(bool)) {
    add_action(registry, command, [set](const Call& call) -> base::Result<WindowOp> {
        auto value = required_bool(call, "value");
        if (!value) return base::fail(value.error());
        return WindowOp([set, on = *value](WebviewWindow& window) { return (window.*set)(on); });
    });
}

// Chooses by the state read when the op runs, not when the page asked, since the window may have
// changed while the task was queued.
base::Status toggle_maximize(WebviewWindow& window) {
    auto state = window.state();
    if (!state) return base::fail(state.error());
    return state->maximized ? window.unmaximize() : window.maximize();
}

// Names are matched exactly, so "east" is refused. The size must equal the number of entries: a
// spare slot would hold an empty name and match an empty value.
constexpr std::array<std::pair<std::string_view, webview::ResizeEdge>, 8> kEdges{{
    {"East", webview::ResizeEdge::East},
    {"North", webview::ResizeEdge::North},
    {"NorthEast", webview::ResizeEdge::NorthEast},
    {"NorthWest", webview::ResizeEdge::NorthWest},
    {"South", webview::ResizeEdge::South},
    {"SouthEast", webview::ResizeEdge::SouthEast},
    {"SouthWest", webview::ResizeEdge::SouthWest},
    {"West", webview::ResizeEdge::West},
}};

base::Result<webview::ResizeEdge> resize_edge(const Call& call) {
    auto value = required_string(call, "value");
    if (!value) return base::fail(value.error());
    for (const auto& [name, edge] : kEdges)
        if (name == *value) return edge;
    std::string what = "unknown variant `" + *value + "`, expected one of ";
    // The error lists the names straight from kEdges, so a new edge shows up by itself. The comma
    // goes before every name but the first: eight names, seven separators.
    for (std::size_t i = 0; i < kEdges.size(); ++i) {
        if (i) what += ", ";
        what.append("`").append(kEdges[i].first).append("`");
    }
    return base::fail(invalid_arg_text(call, "value", what));
}

// The range check has to precede the cast: 1e9 is below the 32-bit limit of 2147483647, so a value
// that passes cannot overflow, and NaN and infinity are refused outright. Halves round away from
// zero: 10.5 gives 11, -10.5 gives -11.
base::Result<int> pixel(const Call& call, std::string_view key) {
    auto value = required_number(call, key);
    if (!value) return base::fail(value.error());
    if (!std::isfinite(*value) || std::fabs(*value) > 1e9)
        return base::fail(invalid_arg_text(call, key, "not a screen coordinate"));
    return static_cast<int>(std::lround(*value));
}

}  // namespace

// Takes effect for later calls of screen(); a query already holding the old Screen keeps it alive
// until done. Passing null empties the slot, and the next screen() call fetches the platform's
// again.
void use_screen(App& app, std::shared_ptr<webview::Screen> screen) {
    auto& s = slot(app);
    std::lock_guard lock(s.mutex);
    s.screen = std::move(screen);
}

// Filled under the lock, so concurrent first callers get the same Screen. platform_screen runs
// with the mutex held and must not call back into screen or use_screen for this app, as std::mutex
// is not recursive.
std::shared_ptr<webview::Screen> screen(App& app) {
    auto& s = slot(app);
    std::lock_guard lock(s.mutex);
    if (!s.screen) s.screen = webview::platform_screen();
    return s.screen;
}

json to_json(webview::PhysicalPosition position) { return {{"x", position.x}, {"y", position.y}}; }

json to_json(webview::PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }

json to_json(const webview::MonitorInfo& monitor) {
    json out;
    // A monitor without a name still gets the key, with null as its value.
    out["name"] = monitor.name ? json(*monitor.name) : json(nullptr);
    out["position"] = to_json(monitor.position);
    out["size"] = to_json(monitor.size);
    out["workArea"] = {{"position", to_json(monitor.work_position)}, {"size", to_json(monitor.work_size)}};
    out["scaleFactor"] = monitor.scale_factor;
    return out;
}

// No monitor is a valid answer and becomes null, not an error. The dereference selects the
// overload above; passing the optional itself would recurse.
json to_json(const std::optional<webview::MonitorInfo>& monitor) {
    return monitor ? to_json(*monitor) : json(nullptr);
}

std::string window_not_found(const std::string& label) { return "window not found: " + label; }

std::string webview_not_found(const std::string& label) { return "webview not found: " + label; }

// Without a label the call means the caller's own window; a label that fails to read is an error,
// not a fallback. Whether such a window exists is left to the later lookup.
base::Result<std::string> target_label(const Call& call) {
    auto label = optional_string(call, "label");
    if (!label) return base::fail(label.error());
    return label->value_or(call.label);
}

// Answers null on success, otherwise the op's own error, not_found or the loop's refusal. The
// window is looked up inside the task because it may close while the task waits.
void run_window_op(App& app, const std::string& label, WindowOp op, std::string not_found, Responder respond) {
    // The label, op and text are captured by value, as they must outlast this call; app is held by
    // reference and must outlive the queued task. respond is copied, not moved, because the
    // refusal below still needs it.
    const bool posted = app.loop().post([&app, label, op = std::move(op), not_found = std::move(not_found), respond] {
        auto window = webview::find_window(app, label);
        if (!window) return respond(base::fail(not_found));
        auto done = op(*window);
        if (!done) return respond(base::fail(done.error()));
        respond(json(nullptr));
    });
    // A false from post is taken to mean the task will not run, so the answer has to come from
    // here or the page would wait without one.
    if (!posted) respond(base::fail(kLoopEnded));
}

void install_window(App& app) {
    auto& r = registry(app);

    add_state_query(r, "inner_position", [](const WindowState& s) { return to_json(s.inner_position); });
    add_state_query(r, "outer_position", [](const WindowState& s) { return to_json(s.outer_position); });
    add_state_query(r, "inner_size", [](const WindowState& s) { return to_json(s.inner_size); });
    add_state_query(r, "outer_size", [](const WindowState& s) { return to_json(s.outer_size); });
    add_state_query(r, "title", [](const WindowState& s) { return json(s.title); });
    // As with kEdges, the size must match the entries: a spare one would register an empty command
    // name with a null member pointer.
    const std::array<std::pair<std::string_view, bool WindowState::*>, 12> flags{{
        {"is_always_on_top", &WindowState::always_on_top},
        {"is_closable", &WindowState::closable},
        {"is_decorated", &WindowState::decorated},
        {"is_enabled", &WindowState::enabled},
        {"is_focused", &WindowState::focused},
        {"is_fullscreen", &WindowState::fullscreen},
        {"is_maximizable", &WindowState::maximizable},
        {"is_maximized", &WindowState::maximized},
        {"is_minimizable", &WindowState::minimizable},
        {"is_minimized", &WindowState::minimized},
        {"is_resizable", &WindowState::resizable},
        {"is_visible", &WindowState::visible},
    }};
    // The member pointer is captured by value, since flags is gone once this function returns and
    // the queries run later.
    for (const auto& [command, member] : flags)
        add_state_query(r, command, [member](const WindowState& s) { return json(s.*member); });

    add_query(r, "scale_factor", [](Call&, WebviewWindow& window) -> base::Result<json> {
        auto scale = window.scale_factor();
        if (!scale) return base::fail(scale.error());
        return json(*scale);
    });
    add_query(r, "current_monitor", [](Call&, WebviewWindow& window) -> base::Result<json> {
        auto monitor = window.monitor_info();
        if (!monitor) return base::fail(monitor.error());
        return to_json(*monitor);
    });
    // The theme comes from the Screen, so it does not depend on the window named. add_query still
    // resolves the label first, so an unknown one fails here too, as it does for the other Screen
    // queries.
    add_query(r, "theme", [](Call& call, WebviewWindow&) -> base::Result<json> {
        return json(screen(call.app)->theme() == webview::Theme::Dark ? "dark" : "light");
    });
    add_query(r, "primary_monitor", [](Call& call, WebviewWindow&) -> base::Result<json> {
        auto monitor = screen(call.app)->primary_monitor();
        if (!monitor) return base::fail(monitor.error());
        return to_json(*monitor);
    });
    add_query(r, "available_monitors", [](Call& call, WebviewWindow&) -> base::Result<json> {
        auto monitors = screen(call.app)->monitors();
        if (!monitors) return base::fail(monitors.error());
        // Starting from an array makes an empty list come out as [] and not null.
        auto out = json::array();
        for (const auto& m : *monitors) out.push_back(to_json(m));
        return out;
    });
    add_query(r, "monitor_from_point", [](Call& call, WebviewWindow&) -> base::Result<json> {
        // x is read first, so when both are bad the page hears only about x. Fractions are rounded
        // before the lookup: 99.6 asks for 100.
        auto x = pixel(call, "x");
        if (!x) return base::fail(x.error());
        auto y = pixel(call, "y");
        if (!y) return base::fail(y.error());
        auto monitor = screen(call.app)->monitor_from_point({*x, *y});
        if (!monitor) return base::fail(monitor.error());
        return to_json(*monitor);
    });
    add_query(r, "cursor_position", [](Call& call, WebviewWindow&) -> base::Result<json> {
        auto position = screen(call.app)->cursor_position();
        if (!position) return base::fail(position.error());
        return to_json(*position);
    });
    // The label the shell knows for the calling webview: a page learns which window it is in.
    r.add_sync(kKey, "current_label", [](Call& call) -> base::Result<json> { return json(call.label); });
    // Gives plain label strings, unlike get_all_webviews, which gives objects. Windows that hold
    // no webview are left out.
    r.add_sync(kKey, "get_all_windows", [](Call& call) -> base::Result<json> {
        auto out = json::array();
        for (const auto& window : call.app.windows())
            if (window->is_webview()) out.push_back(window->label());
        return out;
    });

    add_simple_action(r, "close", [](WebviewWindow& w) { return w.request_close(); });
    add_simple_action(r, "maximize", [](WebviewWindow& w) { return w.maximize(); });
    add_simple_action(r, "minimize", [](WebviewWindow& w) { return w.minimize(); });
    add_simple_action(r, "set_focus", [](WebviewWindow& w) { return w.set_focus(); });
    add_simple_action(r, "toggle_maximize", toggle_maximize);
    // The caption's double click: a window that cannot be resized stays as it is.
    add_simple_action(r, "internal_toggle_maximize", [](WebviewWindow& w) -> base::Status {
        auto state = w.state();
        if (!state) return base::fail(state.error());
        // Doing nothing counts as success, so the page gets the same null as after a real toggle.
        if (!state->resizable) return {};
        return toggle_maximize(w);
    });
    add_simple_action(r, "start_dragging", [](WebviewWindow& w) { return w.start_dragging(); });
    add_flag_action(r, "set_always_on_top", &WebviewWindow::set_always_on_top);
    add_flag_action(r, "set_fullscreen", &WebviewWindow::set_fullscreen);
    add_flag_action(r, "set_resizable", &WebviewWindow::set_resizable);
    // The edge name is resolved before posting, so an unknown one is refused without touching the
    // loop.
    add_action(r, "start_resize_dragging", [](const Call& call) -> base::Result<WindowOp> {
        auto edge = resize_edge(call);
        if (!edge) return base::fail(edge.error());
        return WindowOp([edge = *edge](WebviewWindow& w) { return w.start_resize_dragging(edge); });
    });
}

}  // namespace shell::plugin

#ifndef _WIN32
namespace shell::webview {
namespace {

// Monitors and the pointer are the Windows build's (native_window_win.cpp); portable builds have none.
class NoScreen final : public Screen {
public:
    // An error, not an empty list, lets a page tell an unsupported platform from a machine with no
    // monitor.
    base::Result<std::vector<MonitorInfo>> monitors() const override { return base::fail(kText); }
    base::Result<std::optional<MonitorInfo>> primary_monitor() const override { return base::fail(kText); }
    base::Result<std::optional<MonitorInfo>> monitor_from_point(PhysicalPosition) const override {
        return base::fail(kText);
    }
    base::Result<PhysicalPosition> cursor_position() const override { return base::fail(kText); }
    // This call has no way to report failure, so it gives a fixed value, and the theme command
    // answers "light".
    Theme theme() const override { return Theme::Light; }

private:
    static constexpr char kText[] = "not available on this platform";
};

}  // namespace

// Called by screen() when its slot is empty. NoScreen keeps no state, so a fresh instance per call
// behaves like any earlier one.
std::shared_ptr<Screen> platform_screen() { return std::make_shared<NoScreen>(); }

}  // namespace shell::webview
#endif
