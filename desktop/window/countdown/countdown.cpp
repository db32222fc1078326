/*
 * Opens, hides and closes the two countdown windows and carries their geometry between config.json
 * and the screen. On opening, a stored record is parsed, checked against the monitors and put into
 * the options before the window is created; on a close request, the handler attached at creation
 * divides the physical state by the window's scale and writes it back. Records are logical while
 * monitor areas are physical, so a comparison between them needs a scale first. A close in full
 * screen is answered from the last windowed state the handler recorded. Closing the countdown
 * window closes the floating one too.
 */
#include "desktop/window/countdown/countdown.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/command/ports.h"
#include "shell/app.h"
#include "shell/store.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::countdown {
namespace {

using shell::webview::WebviewWindow;
using shell::webview::WindowEvent;

constexpr char kConfig[] = "config.json";
constexpr char kTitle[] = "Tamberlo鼠标助手";

// Whole numbers are accepted and converted, so 12 reads as 12.0, while the string "12" is refused
// like a missing key.
std::optional<double> number(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Guards the divisions in the record builders: a zero scale would give infinities, which
// nlohmann/json writes as null and number() would then refuse on the next start.
bool usable_scale(double scale) { return std::isfinite(scale) && scale > 0; }

// Null when there are no stores or the file does not open. Callers then open with the defaults or
// skip the save, so a broken config.json never keeps a window from opening.
std::shared_ptr<shell::Store> config(shell::App& app) {
    auto stores = command::ports(app).stores();
    if (!stores) return nullptr;
    auto store = stores->open(kConfig);
    if (!store) {
        base::log::warn(kTarget, "failed to open " + std::string(kConfig) + ": " + store.error());
        return nullptr;
    }
    return *store;
}

// Holds a value for every monitor, which is what lets monitor_areas dereference it unchecked.
std::optional<Area> area_of(const shell::webview::MonitorInfo& m) {
    return Area{double(m.position.x),      double(m.position.y),       double(m.size.width),
                double(m.size.height),     double(m.work_position.x),  double(m.work_position.y),
                double(m.work_size.width), double(m.work_size.height), m.scale_factor};
}

// A failed query and a system that reports no primary monitor both end as none.
std::optional<Area> primary_area() {
    auto primary = shell::webview::platform_screen()->primary_monitor();
    if (!primary || !*primary) return std::nullopt;
    return area_of(**primary);
}

// A failed query gives an empty list, which keep_on_screen takes as a reason to leave the place
// alone.
std::vector<Area> monitor_areas() {
    std::vector<Area> out;
    auto monitors = shell::webview::platform_screen()->monitors();
    if (!monitors) return out;
    for (const auto& m : *monitors) out.push_back(*area_of(m));
    return out;
}

// The countdown window's last windowed geometry (physical), so that a close while full screen
// stores the size the user will want back rather than the monitor's.
struct Windowed {
    std::mutex mutex;
    // Empty until a state outside full screen has been seen.
    std::optional<shell::webview::WindowState> last;
};

// Drops the outcome of a window call on purpose, so that one failed step does not stop those after
// it.
void ignore(const base::Status&) {}

// Takes the scale as a result so that callers can hand on scale_factor() directly. Without a
// usable scale nothing is written and the earlier record stays.
void write_geometry(shell::App& app, const shell::webview::WindowState& state, const base::Result<double>& scale) {
    if (!scale) return;
    auto record = geometry_record(state.inner_size.width, state.inner_size.height, state.outer_position.x,
                                  state.outer_position.y, *scale);
    if (!record) return;
    auto store = config(app);
    if (!store) return;
    store->set(kGeometryKey, *record);
    if (auto saved = store->save(); !saved) base::log::warn(kTarget, "failed to save config.json: " + saved.error());
}

}  // namespace

std::optional<Geometry> parse_geometry(const nlohmann::json& record) {
    if (!record.is_object()) return std::nullopt;
    auto w = number(record, "width"), h = number(record, "height"), x = number(record, "x"), y = number(record, "y");
    if (!w || !h || !x || !y) return std::nullopt;
    return Geometry{*w, *h, *x, *y};
}

std::optional<Place> parse_place(const nlohmann::json& record) {
    if (!record.is_object()) return std::nullopt;
    auto x = number(record, "x"), y = number(record, "y");
    if (!x || !y) return std::nullopt;
    return Place{*x, *y};
}

// Dividing by a double keeps fractions. An inner size of 1440 x 960 at 300, 150 with scale 1.5 is
// stored as 960 x 640 at 200, 100.
std::optional<nlohmann::json> geometry_record(int inner_width, int inner_height, int left, int top, double scale) {
    if (!usable_scale(scale)) return std::nullopt;
    nlohmann::json r = nlohmann::json::object();
    r["width"] = inner_width / scale;
    r["height"] = inner_height / scale;
    r["x"] = left / scale;
    r["y"] = top / scale;
    return r;
}

// No size is stored, since floating_options fixes it.
std::optional<nlohmann::json> place_record(int left, int top, double scale) {
    if (!usable_scale(scale)) return std::nullopt;
    nlohmann::json r = nlohmann::json::object();
    r["x"] = left / scale;
    r["y"] = top / scale;
    return r;
}

// Each side is raised on its own: a stored 300 x 700 opens as 320 x 700.
Geometry opening_geometry(const Geometry& stored) {
    return {std::max(stored.width, kMinWidth), std::max(stored.height, kMinHeight), stored.x, stored.y};
}

// Measured from the whole monitor, not its work area. A primary monitor 1920 wide at 0, 0 with
// scale 1.5 is 1280 logical pixels wide, so x is 1280 - 140 - 40 = 1100 and y is 40.
Place default_floating_place(const Area& primary) {
    const double s = std::max(primary.scale, 1.0);
    return {primary.x / s + primary.width / s - kFloatingWidth - kFloatingMargin, primary.y / s + kFloatingMargin};
}

Place keep_on_screen(Place place, double width, double height, const std::vector<Area>& monitors,
                     const std::optional<Area>& primary) {
    if (monitors.empty() || !primary) return place;
    for (const auto& m : monitors) {
        // The place is logical, so it is tried on each monitor with that monitor's own scale
        // before the comparison with physical edges.
        const double s = usable_scale(m.scale) ? m.scale : 1.0;
        const double px = place.x * s, py = place.y * s;
        // Only the top-left corner is tested. Right and bottom edges are exclusive, so at equal
        // scales a corner on the border of two adjacent monitors belongs to one of them.
        if (px >= m.x && px < m.x + m.width && py >= m.y && py < m.y + m.height) return place;
    }
    const double s = usable_scale(primary->scale) ? primary->scale : 1.0;
    // From here on everything is logical in the primary monitor's scale. With a work area of 1920
    // x 1040 at 0, 0 and scale 1, a 140 x 92 window stored at 2000, 100 moves to 1780, 100. The
    // fit is checked before std::clamp because clamp needs its lower bound not to exceed the upper
    // one.
    const double left = primary->work_x / s, top = primary->work_y / s;
    const double right = left + primary->work_width / s, bottom = top + primary->work_height / s;
    // Too large to fit: its top-left corner goes to the work area's.
    auto into = [](double v, double lo, double hi, double size) { return hi - size < lo ? lo : std::clamp(v, lo, hi - size); };
    return {into(place.x, left, right, width), into(place.y, top, bottom, height)};
}

// The inner size here is what opens when no usable record exists; the minimum is the same one
// opening_geometry applies to a stored size.
shell::webview::WindowOptions countdown_options() {
    shell::webview::WindowOptions o;
    o.label = kLabel;
    o.route = "/countdown";
    o.title = kTitle;
    o.decorations = false;
    o.transparent = true;
    o.shadow = false;
    o.always_on_top = true;
    o.resizable = true;
    o.min_inner_size = shell::webview::LogicalSize{kMinWidth, kMinHeight};
    o.inner_size = shell::webview::LogicalSize{960, 640};
    o.skip_taskbar = false;
    o.focus = true;
    o.accept_first_mouse = true;
    return o;
}

shell::webview::WindowOptions floating_options() {
    shell::webview::WindowOptions o;
    o.label = kFloatingLabel;
    o.route = "/countdown-floating";
    o.title = "Countdown Floating";
    o.decorations = false;
    o.transparent = true;
    o.shadow = false;
    o.always_on_top = true;
    o.resizable = false;
    o.inner_size = shell::webview::LogicalSize{kFloatingWidth, kFloatingHeight};
    o.skip_taskbar = true;
    o.focus = false;
    o.accept_first_mouse = true;
    return o;
}

void open_countdown(shell::App& app) {
    // One window per label: an existing one is brought back, whether minimized or hidden, and its
    // geometry is not read again.
    if (auto existing = shell::webview::find_window(app, kLabel)) {
        ignore(existing->unminimize());
        ignore(existing->show());
        ignore(existing->set_focus());
        return;
    }
    auto options = countdown_options();
    if (auto store = config(app)) {
        if (auto stored = store->get(kGeometryKey)) {
            if (auto g = parse_geometry(*stored)) {
                const auto opened = opening_geometry(*g);
                options.inner_size = shell::webview::LogicalSize{opened.width, opened.height};
                // Checked with the raised size, not the stored one, so that the size fitted into
                // the work area is the one that opens.
                const auto place =
                    keep_on_screen({opened.x, opened.y}, opened.width, opened.height, monitor_areas(), primary_area());
                options.position = shell::webview::LogicalPosition{place.x, place.y};
            }
        }
    }
    auto created = shell::webview::create_window(app, options);
    if (!created) {
        base::log::error(kTarget, "failed to create the countdown window: " + created.error());
        return;
    }
    // Shared with the event handler, which goes on using it after this function returns. The
    // window itself is held weakly there, as a strong pointer would keep it alive as long as its
    // own handler.
    auto windowed = std::make_shared<Windowed>();
    std::weak_ptr<WebviewWindow> weak = *created;
    (*created)->on_event([&app, weak, windowed](const WindowEvent& event) {
        auto window = weak.lock();
        if (!window) return;
        if (event.kind == WindowEvent::Kind::Moved || event.kind == WindowEvent::Kind::Resized) {
            // Full-screen states are passed over, so the last windowed geometry survives the move
            // into full screen.
            if (auto state = window->state(); state && !state->fullscreen) {
                std::lock_guard lock(windowed->mutex);
                windowed->last = *state;
            }
        }
        if (event.kind == WindowEvent::Kind::CloseRequested) {
            if (auto state = window->state(); state && state->fullscreen) {
                std::optional<shell::webview::WindowState> last;
                {
                    // Copied out so that the lock is not held while the store is opened and saved.
                    std::lock_guard lock(windowed->mutex);
                    last = windowed->last;
                }
                // No windowed geometry seen: the stored record stays as it was.
                if (last) write_geometry(app, *last, window->scale_factor());
                hide_floating(app);
                // Returns before on_countdown_window_event, which would store the full-screen size
                // over the record just written.
                return;
            }
        }
        on_countdown_window_event(app, *window, event);
    });
    // The opening geometry counts as windowed until the window moves or is resized.
    if (auto state = (*created)->state(); state && !state->fullscreen) windowed->last = *state;
}

void toggle_countdown(shell::App& app) {
    auto existing = shell::webview::find_window(app, kLabel);
    if (!existing) {
        open_countdown(app);
        return;
    }
    // On this path the geometry is saved by the close-request handler, not here.
    auto closed = existing->request_close();
    if (!closed) {
        // A window type without the close path closes directly; its geometry is stored first.
        save_countdown_geometry(app, *existing);
        closed = existing->close();
    }
    if (!closed) {
        base::log::warn(kTarget, "failed to close the countdown window: " + closed.error());
        return;
    }
    // The handler may have closed the floating window already; hide_floating then finds none and
    // returns.
    hide_floating(app);
}

// Also creates the window when there is none.
void focus_countdown(shell::App& app) { open_countdown(app); }

void open_floating(shell::App& app) {
    if (auto existing = shell::webview::find_window(app, kFloatingLabel)) {
        ignore(existing->show());
        ignore(existing->set_always_on_top(true));
        return;
    }
    auto options = floating_options();
    std::optional<Place> place;
    if (auto store = config(app)) {
        if (auto stored = store->get(kFloatingKey)) place = parse_place(*stored);
    }
    const auto primary = primary_area();
    // A stored place wins over the default corner. With neither a stored place nor a primary
    // monitor, the position stays unset.
    if (place) {
        place = keep_on_screen(*place, kFloatingWidth, kFloatingHeight, monitor_areas(), primary);
    } else if (primary) {
        place = default_floating_place(*primary);
    }
    if (place) options.position = shell::webview::LogicalPosition{place->x, place->y};
    auto created = shell::webview::create_window(app, options);
    if (!created) {
        base::log::error(kTarget, "failed to create the countdown floating window: " + created.error());
        return;
    }
    std::weak_ptr<WebviewWindow> weak = *created;
    (*created)->on_event([&app, weak](const WindowEvent& event) {
        if (auto window = weak.lock()) on_floating_window_event(app, *window, event);
    });
}

void show_floating(shell::App& app) {
    open_floating(app);
    // Hidden, not closed, so open_countdown can show the same window again.
    if (auto countdown = shell::webview::find_window(app, kLabel)) ignore(countdown->hide());
}

// Saves the place and only hides the window, so open_floating can show it again without creating
// it.
void close_floating(shell::App& app) {
    auto floating = shell::webview::find_window(app, kFloatingLabel);
    if (!floating) return;
    save_floating_geometry(app, *floating);
    ignore(floating->hide());
}

// Saves the place and closes the window; the next open_floating creates a new one from the stored
// place. The save comes first because it reads the live window.
void hide_floating(shell::App& app) {
    auto floating = shell::webview::find_window(app, kFloatingLabel);
    if (!floating) return;
    save_floating_geometry(app, *floating);
    ignore(floating->close());
}

// Stores the state as it is now, full screen included, which is why the handler in open_countdown
// deals with that case before this is reached.
void save_countdown_geometry(shell::App& app, WebviewWindow& window) {
    if (auto state = window.state()) write_geometry(app, *state, window.scale_factor());
}

void save_floating_geometry(shell::App& app, WebviewWindow& window) {
    auto store = config(app);
    if (!store) return;
    auto scale = window.scale_factor();
    auto state = window.state();
    if (!state) return;
    // Unlike write_geometry, a scale that cannot be read counts as 1 here, and the place is still
    // stored.
    auto record = place_record(state->outer_position.x, state->outer_position.y, scale ? *scale : 1.0);
    if (!record) return;
    store->set(kFloatingKey, *record);
    ignore(store->save());
}

void on_countdown_window_event(shell::App& app, WebviewWindow& window, const WindowEvent& event) {
    if (event.kind != WindowEvent::Kind::CloseRequested) return;
    save_countdown_geometry(app, window);
    hide_floating(app);
}

// Covers a close request made to the floating window itself; the countdown window is left as it
// is.
void on_floating_window_event(shell::App& app, WebviewWindow& window, const WindowEvent& event) {
    if (event.kind != WindowEvent::Kind::CloseRequested) return;
    save_floating_geometry(app, window);
}

}  // namespace tamberlo_desktop_lib::window::countdown
