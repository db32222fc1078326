/*
 * Opens the whiteboard window, either in full screen or at its stored place, and keeps its
 * proportions while the aspect lock is on. open_whiteboard creates the window and attaches
 * on_window_event, which drives the rest: a resize may snap the size, a close request stores the
 * geometry and the destruction ends a try-out. The lock flag and the guard installer are state
 * managed by the app. The installer is read once the window exists, so set_guard_installer has to
 * run before open_whiteboard to have an effect on that window.
 */
#include "desktop/window/whiteboard/whiteboard.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/command/ports.h"
#include "desktop/window/spotlight/spotlight.h"
#include "shell/app.h"
#include "shell/store.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::whiteboard {
namespace {

using countdown::Area;
using countdown::Geometry;
using shell::webview::WebviewWindow;
using shell::webview::WindowEvent;

constexpr char kConfig[] = "config.json";
constexpr char kTitle[] = "Tamberlo鼠标助手";
constexpr char kTrialTool[] = "whiteboard";

// Null stands for both "no store collection" and "could not be opened"; only the second is logged.
// Callers then go on without stored settings.
std::shared_ptr<shell::Store> open_store(shell::App& app, const char* name) {
    auto stores = command::ports(app).stores();
    if (!stores) return nullptr;
    auto store = stores->open(name);
    if (!store) {
        base::log::warn(kTarget, std::string("failed to open ") + name + ": " + store.error());
        return nullptr;
    }
    return *store;
}

bool read_fullscreen(shell::App& app) {
    auto store = open_store(app, kStoreFile);
    if (!store) return false;
    auto value = store->get(kFullscreenKey);
    // A missing key or a value that is not a boolean counts as windowed.
    return value && value->is_boolean() && value->get<bool>();
}

bool usable(double scale) {
    // Scales are used as divisors, so zero, negative, infinite and NaN values are refused.
    return std::isfinite(scale) && scale > 0;
}

Area area_of(const shell::webview::MonitorInfo& m) {
    return {double(m.position.x),      double(m.position.y),       double(m.size.width),
            double(m.size.height),     double(m.work_position.x),  double(m.work_position.y),
            double(m.work_size.width), double(m.work_size.height), m.scale_factor};
}

// Only gathers the monitors; the arithmetic is in fit_on_screen. If a query fails, the list stays
// empty or the primary unset, and the stored geometry comes back unchanged.
Geometry placed_on_screen(const Geometry& stored) {
    auto screen = shell::webview::platform_screen();
    std::vector<Area> monitors;
    if (auto all = screen->monitors())
        for (const auto& m : *all) monitors.push_back(area_of(m));
    std::optional<Area> primary;
    // Two tests: the query may fail, and a successful one may still name no monitor.
    if (auto p = screen->primary_monitor(); p && *p) primary = area_of(**p);
    return fit_on_screen(stored, monitors, primary);
}

// The point is in logical units and the monitor bounds are in pixels, so the point is scaled anew
// for each monitor. At scale 1.5 an x of 1400 becomes 2100, which is outside a monitor spanning 0
// to 1920. The first match wins. The pointer refers into the given vector and must not outlive it.
const Area* monitor_holding(double x, double y, const std::vector<Area>& monitors) {
    for (const auto& m : monitors) {
        const double s = usable(m.scale) ? m.scale : 1.0;
        const double px = x * s, py = y * s;
        if (px >= m.x && px < m.x + m.width && py >= m.y && py < m.y + m.height) return &m;
    }
    return nullptr;
}

bool is_fullscreen(const WebviewWindow& window) {
    auto state = window.state();
    return state && state->fullscreen;  // a failed query counts as windowed
}

void snap(shell::App& app, double tolerance) {
    auto window = shell::webview::find_window(app, kLabel);
    if (!window) return;
    auto state = window->state();
    if (!state || state->fullscreen) return;  // no size known, or full screen
    auto scale = window->scale_factor();
    // A size already close to kAspect gives nothing back, which keeps a resize event caused by
    // set_size below from setting the size over and over.
    auto size = snap_size(state->inner_size.width, state->inner_size.height, scale ? *scale : 1.0,
                          tolerance);
    if (!size) return;
    if (auto set = window->set_size({size->width, size->height}); !set)
        base::log::warn(kTarget, "whiteboard snap failed: " + set.error());
}

void store_geometry(shell::App& app, WebviewWindow& window) {
    auto state = window.state();
    auto scale = window.scale_factor();
    if (!state || !scale) return;  // the stored geometry stays as it was
    // Takes the inner size but the outer position, the same pair that open_whiteboard hands back
    // as inner_size and position.
    auto record =
        countdown::geometry_record(state->inner_size.width, state->inner_size.height,
                                   state->outer_position.x, state->outer_position.y, *scale);
    if (!record) return;
    auto config = open_store(app, kConfig);
    if (!config) return;
    config->set(kGeometryKey, *record);
    if (auto saved = config->save(); !saved)
        base::log::warn(kTarget, "failed to save config.json: " + saved.error());
}

// Holds the guard installer for one app; the mutex covers setting and reading it.
struct Side {
    std::mutex mutex;
    GuardInstaller installer;
};

Side& side(shell::App& app) {
    static std::mutex creating;
    if (auto* found = app.try_state<Side>()) return *found;
    std::lock_guard lock(creating);
    // Looked up again under the lock, because another thread may have created it since the first
    // look.
    if (auto* found = app.try_state<Side>()) return *found;
    return app.manage<Side>();
}

GuardInstaller installer_of(shell::App& app) {
    auto& s = side(app);
    std::lock_guard lock(s.mutex);
    // Returns a copy, so the installer later runs without the mutex held.
    return s.installer;
}

}  // namespace

void register_aspect_state(shell::App& app) {
    // A second registration keeps the existing state and with it the current lock.
    if (!app.try_state<WhiteboardAspectState>()) app.manage<WhiteboardAspectState>();
}

bool aspect_locked(shell::App& app) {
    auto* state = app.try_state<WhiteboardAspectState>();
    return state && state->locked->load();
}

// Fits the rectangle to kAspect according to the edge being dragged. A side edge sets the height
// and keeps the vertical middle; top and bottom set the width and keep the horizontal middle; a
// corner keeps its opposite corner in place. If kAspect is 16/9, a width of 1600 gives a height of
// 900, so top 100 and bottom 900 become 50 and 950.
SizingRect aspect_sizing_rect(SizingRect r, int edge) {
    const int w = std::max(r.right - r.left, kGuardMinWidth);
    const int h = std::max(r.bottom - r.top, kGuardMinHeight);
    const int fitted_height = int(std::lround(w / kAspect));
    switch (edge) {
        case 1:    // left
        case 2: {  // right
            r.top = (r.top + r.bottom) / 2 - fitted_height / 2;
            r.bottom = r.top + fitted_height;
            break;
        }
        case 3:    // top
        case 6: {  // bottom
            const int width = int(std::lround(h * kAspect));
            r.left = (r.left + r.right) / 2 - width / 2;
            r.right = r.left + width;
            break;
        }
        case 4:  // top-left
        case 5:  // top-right
            // The bottom stays and the top moves; for the lower corners it is the other way round.
            r.top = r.bottom - fitted_height;
            break;
        case 7:  // bottom-left
        case 8:  // bottom-right
            r.bottom = r.top + fitted_height;
            break;
        // An unknown edge leaves the rectangle as it came.
        default:
            break;
    }
    return r;
}

// Turns pixels into logical units and answers a size only when a correction is needed. If kAspect
// is 16/9, 2000 by 900 at scale 1 has a ratio of about 2.22 and becomes 1600 by 900, provided both
// sides are above the minimums. The zeros in the result are no position: snap uses the size alone.
std::optional<Geometry> snap_size(int inner_width, int inner_height, double scale,
                                  double tolerance) {
    if (!usable(scale)) return std::nullopt;
    const double w = std::max(inner_width / scale, double(kGuardMinWidth));
    const double h = std::max(inner_height / scale, double(kGuardMinHeight));
    const double ratio = w / h;
    if (std::abs(ratio - kAspect) < tolerance) return std::nullopt;
    // The longer side is shortened; the other stays.
    if (ratio > kAspect) return Geometry{h * kAspect, h, 0, 0};
    return Geometry{w, w / kAspect, 0, 0};
}

Geometry fit_on_screen(Geometry g, const std::vector<Area>& monitors,
                       const std::optional<Area>& primary) {
    if (monitors.empty() || !primary) return g;
    const Area* holder = monitor_holding(g.x, g.y, monitors);
    // A position that is on no monitor, perhaps because one was unplugged, is measured against the
    // primary.
    const Area& area = holder ? *holder : *primary;
    const double s = usable(area.scale) ? area.scale : 1.0;
    // Only ever shrinks. The work area is in pixels: 1920 at scale 1.5 allows 1280 logical units.
    // The size is limited first because the position below is worked out from it.
    g.width = std::min(g.width, area.work_width / s);
    g.height = std::min(g.height, area.work_height / s);
    const auto place = countdown::keep_on_screen({g.x, g.y}, g.width, g.height, monitors, primary);
    g.x = place.x;
    g.y = place.y;
    return g;
}

shell::webview::WindowOptions whiteboard_options(bool fullscreen) {
    shell::webview::WindowOptions o;
    o.label = kLabel;
    o.route = kRoute;
    o.title = kTitle;
    o.decorations = false;
    o.fullscreen = fullscreen;
    o.min_inner_size = shell::webview::LogicalSize{100, 100};
    // The size for a first opening; a stored geometry replaces it.
    o.inner_size = shell::webview::LogicalSize{960, 640};
    o.resizable = true;
    o.always_on_top = true;
    o.skip_taskbar = false;
    o.accept_first_mouse = true;
    return o;
}

void set_guard_installer(shell::App& app, GuardInstaller installer) {
    auto& s = side(app);
    std::lock_guard lock(s.mutex);
    s.installer = std::move(installer);
}

void open_whiteboard(shell::App& app) {
    // One board at a time: a second call leaves the open one untouched.
    if (app.window(kLabel)) return;
    const bool fullscreen = read_fullscreen(app);
    auto options = whiteboard_options(fullscreen);
    if (!fullscreen) {
        if (auto config = open_store(app, kConfig)) {
            if (auto stored = config->get(kGeometryKey)) {
                base::log::info(kTarget, "whiteboard_window: " + stored->dump());
                // A record that cannot be parsed leaves the default size and no set position.
                if (auto g = countdown::parse_geometry(*stored)) {
                    const auto placed = placed_on_screen(*g);
                    options.inner_size = shell::webview::LogicalSize{placed.width, placed.height};
                    options.position = shell::webview::LogicalPosition{placed.x, placed.y};
                }
            }
        }
    }
    auto created = shell::webview::create_window(app, options);
    if (!created) {
        base::log::error(kTarget, "failed to create the whiteboard window: " + created.error());
        return;
    }
    // Remembered for this window, so that its events refer to the try-out it was opened for; 0
    // means none.
    const std::uint64_t try_out = spotlight::trial_of(kTrialTool);
    if (auto handle = (*created)->native_handle()) {
        if (auto install = installer_of(app)) {
            shell::App* program = &app;
            // Runs the installer from the app's loop instead of directly. The captured copy is not
            // affected by a later set_guard_installer.
            app.loop().post([program, install, hwnd = *handle] { install(*program, hwnd); });
        }
    }
    // The window keeps this handler, so a shared pointer in it would keep the window alive through
    // itself. Events that arrive after it has gone are dropped.
    std::weak_ptr<WebviewWindow> weak = *created;
    (*created)->on_event([&app, weak, try_out](const WindowEvent& event) {
        if (auto window = weak.lock()) on_window_event(app, *window, event, try_out);
    });
}

void close_whiteboard(shell::App& app) {
    auto window = shell::webview::find_window(app, kLabel);
    if (!window) return;
    // Asks the window to close instead of destroying it, which leaves room for the close handling
    // that stores the geometry.
    if (auto closed = window->request_close(); !closed)
        base::log::warn(kTarget, "failed to close the whiteboard window: " + closed.error());
}

void set_fullscreen(shell::App& app, bool fullscreen) {
    auto window = shell::webview::find_window(app, kLabel);
    if (!window) return;
    if (auto set = window->set_fullscreen(fullscreen); !set) {
        base::log::warn(kTarget, "whiteboard full screen failed: " + set.error());
        return;  // nothing is stored for a switch that did not happen
    }
    auto store = open_store(app, kStoreFile);
    if (!store) return;
    // A try-out leaves the user's stored choice alone.
    if (spotlight::trial_tool_is(kTrialTool)) return;
    store->set(kFullscreenKey, fullscreen);
    if (auto saved = store->save(); !saved)
        base::log::warn(kTarget, "failed to save whiteboard.json: " + saved.error());
}

void snap_to_aspect_16_9(shell::App& app) {
    // An explicit request works without the lock and has its own tolerance, unlike the snap after
    // a resize.
    snap(app, kRequestTolerance);
}

void snap_after_resize(shell::App& app) {
    if (!aspect_locked(app)) return;
    snap(app, kResizeTolerance);
}

// Answers from the current state on each call, so unlocking or switching to full screen takes
// effect without removing the guard.
bool guard_applies(shell::App& app) {
    if (!aspect_locked(app)) return false;
    auto window = shell::webview::find_window(app, kLabel);
    return window && !is_fullscreen(*window);
}

void on_window_event(shell::App& app, WebviewWindow& window, const WindowEvent& event,
                     std::uint64_t try_out) {
    switch (event.kind) {
        case WindowEvent::Kind::Resized:
            snap_after_resize(app);
            break;
        case WindowEvent::Kind::CloseRequested:
            // Neither a try-out nor a full-screen board may overwrite the size and place the user
            // left the windowed board at.
            if (try_out == 0 && !is_fullscreen(window)) store_geometry(app, window);
            break;
        case WindowEvent::Kind::Destroyed:
            // The label is free by now, so a new try-out may have opened a new board already.
            (void)spotlight::end_trial(app, try_out, true);
            break;
        default:
            break;
    }
}

}  // namespace tamberlo_desktop_lib::window::whiteboard
