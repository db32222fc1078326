/*
 * Decides from the cursor position whether the toolbar window takes the mouse or lets it through,
 * and has the window apply the answer. update_click_through passes the verdict of
 * wants_click_through to request_click_through, which runs the change on the main thread when it
 * can post there and records it in state().click_through only once applied. The shape tests take
 * fractions of the client area and turn them back into logical pixels. The Esc rule at the end
 * either collapses the bar or asks the canvas to close.
 */
#include "desktop/window/toolbar/toolbar_click_through.h"

#include <cmath>
#include <cstdlib>

#include "base/log.h"
#include "desktop/command/bodies.h"
#include "desktop/window/toolbar/toolbar.h"

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

// Compared with squared distances, so no root is needed; a point exactly 44 logical pixels away
// (1936) is still inside.
constexpr double kBallRadiusSquared = 44.0 * 44.0;

bool inside(double v, double low, double high) { return low <= v && v <= high; }  // NaN fails

}  // namespace

// One bad value refuses the whole list, not just its region. An empty list is acceptable and
// brings back the built-in shapes.
bool hit_regions_acceptable(const std::vector<command::ToolbarHitRegion>& regions) {
    if (regions.size() > kMaxHitRegions) return false;
    for (const auto& r : regions) {
        if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) || !std::isfinite(r.bottom))
            return false;
    }
    return true;
}

bool hit_regions_contain(const std::vector<command::ToolbarHitRegion>& regions, Fraction p) {
    for (const auto& r : regions) {
        if (!inside(p.x, r.left, r.right) || !inside(p.y, r.top, r.bottom)) continue;
        if (!r.ellipse) return true;
        // A region of zero width or height gives no number here and never matches as an ellipse.
        const double ux = (p.x - r.left) / (r.right - r.left) - 0.5;
        const double uy = (p.y - r.top) / (r.bottom - r.top) - 0.5;
        // The box is mapped to a unit square centred on 0, where the inscribed ellipse is a circle
        // of radius 0.5. In the box 0..1 the point (0.9, 0.9) gives 0.16 + 0.16 = 0.32 and misses.
        if (ux * ux + uy * uy <= 0.25) return true;
    }
    return false;
}

bool bar_takes_input(std::string_view direction, std::string_view layout, const Metrics& m, bool settings_visible,
                     Fraction f) {
    const auto [w, h] = expanded_size(direction, layout, m);
    const auto [ox, oy] = ball_center_offset(direction, layout, m);
    const double px = f.x * w;
    const double py = f.y * h;
    const double dx = px - ox;
    const double dy = py - oy;
    // The ball comes first because the horizontal tool band ends at x = w - 48: at width 908 that
    // is 860, the ball's centre, so its right half lies beyond the band.
    if (dx * dx + dy * dy <= kBallRadiusSquared) return true;
    // Any layout but single-line is measured as double-line, and any direction but vertical as
    // horizontal.
    const bool single = layout == kSingleLine;
    if (direction == kVertical) {
        const double width = single ? 42 : 80;
        const double left = single ? 48 - 42 / 2 : 23;
        const double bottom = single ? h - 8 : h - 48;
        // Counted up from the bottom and held at 0 for short windows: a single-line height of 836
        // gives 836 - 638 = 198.
        const double top = single ? std::max(h - 8 - 16 - 534 - 80, 0) : std::max(h - 48 - 12 - 224 - 40, 0);
        if (inside(px, left, left + width) && inside(py, top, bottom)) return true;
        // The strip is 32 wide after a gap of 4 that lets clicks through; for double-line it spans
        // 107..139.
        return settings_visible && inside(px, left + width + 4, left + width + 36) && inside(py, top, bottom);
    }
    const double band = single ? 50 : 80;
    const double top = single ? 96 - 50 / 2 : 76;
    return inside(px, 0, w - 48) && inside(py, top, top + band);
}

bool orbit_takes_input(Fraction f) {
    const double x = f.x * 360;
    const double y = f.y * 360;
    // 31684 is 178 squared, so the circle ends 2 logical pixels inside the 360 frame.
    if ((x - 180) * (x - 180) + (y - 180) * (y - 180) > 31684) return false;
    if (y < 292) return true;
    // (180, 320) lies 140 below the centre and is let through; (180, 294) lies 114 below and still
    // takes input.
    return !(y - 180 >= 116 && std::abs(x - 180) <= 132);
}

bool ball_takes_input(Fraction f) {
    const double x = f.x * 80 - 40;
    const double y = f.y * 80 - 40;
    return x * x + y * y <= 1600;
}

std::optional<Fraction> client_fraction(std::int32_t cx, std::int32_t cy, std::int32_t w, std::int32_t h) {
    // The right and bottom edges are excluded, so both fractions stay below 1, and an empty area
    // never reaches the division.
    if (w <= 0 || h <= 0 || cx < 0 || cy < 0 || cx >= w || cy >= h) return std::nullopt;
    return Fraction{double(cx) / w, double(cy) / h};
}

// ---- the controller's decision

bool Controller::cursor_over_ball(ToolbarWindow& window) {
    // True here means "keep the input", not literally that the cursor is on the ball: an open bar,
    // a drag or a missing native handle gives it too.
    if (state().expanded.get() || state().dragging.get()) return true;
    if (!window.has_native_handle()) return true;
    const auto cursor = env_.desktop->cursor_position();
    if (!cursor.ok) return false;
    const auto f = window.cursor_in_client(cursor.position);
    if (!f) return false;
    return state().bookmark_hover.get() ? orbit_takes_input(*f) : ball_takes_input(*f);
}

bool Controller::wants_click_through(ToolbarWindow& window) {
    if (state().dragging.get()) return false;
    if (const auto until = state().touch_suppress_until.get()) {
        // The deadline itself still counts as touch; the first call after it clears the deadline.
        if (state().now() <= *until) return false;
        state().touch_suppress_until.set(std::nullopt);
    }
    const bool expanded = state().expanded.get();
    const bool orbit = state().bookmark_hover.get();
    if (!expanded && !orbit) return false;
    if (!expanded) return !cursor_over_ball(window);
    if (!window.has_native_handle()) return false;
    const auto cursor = env_.desktop->cursor_position();
    if (!cursor.ok) return true;
    const auto f = window.cursor_in_client(cursor.position);
    if (!f) return true;
    const auto regions = state().hit_regions.get();
    // A non-empty list decides alone; the ball has no special place in it.
    if (!regions.empty()) return !hit_regions_contain(regions, *f);
    const auto size = window.outer_size();
    if (!size) return false;
    const double s = scale_of(window);
    const double b = read_ball_scale();
    const Metrics m = state().metrics();
    const Shape shape = classify_window_shape(size->width, size->height, s, b, m);
    // With expanded still set, cursor_over_ball returns true at once, so a window not yet of a
    // bar's size takes input everywhere.
    if (!shape.expanded) return !cursor_over_ball(window);
    const bool settings = env_.settings_visible ? env_.settings_visible() : command::toolbar_settings_visible();
    return !bar_takes_input(shape.direction, read_layout(), m, settings, *f);
}

void Controller::update_click_through(ToolbarWindow& window) { request_click_through(wants_click_through(window)); }

void Controller::clear_click_through() { request_click_through(false); }

void Controller::request_click_through(bool on) {
    if (state().click_through.load() == on) return;
    // One request at a time: while one is on its way the next tick decides again after it.
    if (click_request_in_flight_.exchange(true)) return;
    auto apply = [this, on] {
        // Looked up when the closure runs, since the window the tick saw may be gone by then.
        auto window = env_.find_window();
        const auto applied = window ? window->set_ignore_cursor_events(on) : base::Status(base::fail("no toolbar window"));
        // Only what the shell applied counts: a refused request is asked again on the next tick
        // instead of leaving the window eating clicks or unclickable.
        if (applied)
            state().click_through.store(on);
        else
            base::log::debug(kTarget, std::string("ignoring cursor events ") + (on ? "on" : "off") +
                                          " was refused: " + applied.error());
        // Must happen on success and refusal alike, or no later request would get past the
        // exchange.
        click_request_in_flight_.store(false);
    };
    if (env_.post_main)
        env_.post_main(std::move(apply));
    else
        apply();
}

// ---- the Esc rule

void Controller::handle_escape_key(ToolbarWindow& window, std::uintptr_t fg, std::uintptr_t previous_fg) {
    const auto& reach = env_.escape;
    const auto yes = [](const std::function<bool()>& f) { return f && f(); };
    if (state().dragging.get()) return;
    if (yes(reach.tutorial_running) || yes(reach.annotating) || yes(reach.zoom_active)) return;
    if (env_.desktop->modifier_down()) return;
    const std::optional<CanvasView> canvas = reach.canvas ? reach.canvas() : std::nullopt;
    // The canvas handles its own Esc.
    if (canvas && canvas->handle != 0 && (canvas->handle == fg || canvas->handle == previous_fg)) return;
    if (env_.desktop->is_own_process_window(fg)) {
        // Of the program's own windows only the toolbar itself lets Esc collapse the bar.
        const std::uintptr_t own = window.native_id();
        if (own == 0 || own != fg) return;
    }
    // visible is optional: an unreadable visibility is not equal to false, so that canvas counts
    // as shown and is asked to close.
    if (!canvas || canvas->visible == false) {
        if (env_.post_main)
            env_.post_main([this] { set_toolbar_expanded(false); });
        else
            set_toolbar_expanded(false);
        return;
    }
    if (reach.ask_canvas_to_close) reach.ask_canvas_to_close();
}

}  // namespace tamberlo_desktop_lib::window::toolbar
