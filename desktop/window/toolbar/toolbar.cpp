/*
 * Moves, resizes, shows and rebuilds the toolbar window as it changes between a ball, an expanded
 * bar and a square orbit for bookmarks. A geometry change typically finds the window afresh, reads
 * settings from the store, classifies the current shape by its size and applies a target
 * rectangle; it then corrects the place on screen, stores the ball's centre as the anchor and
 * tells the page by script. A move guard keeps the Moved handler from taking such moves for the
 * user's. Creating the window also starts two threads, whose ticks end once the window's id no
 * longer matches.
 */
#include "desktop/window/toolbar/toolbar.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/window/toolbar/toolbar_click_through.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

using namespace std::chrono_literals;

// How long Moved events are ignored after the code itself has changed the window; the shorter
// kInPlaceGuard serves a hover change that finds the window already in place.
constexpr auto kResizeGuard = 250ms;
constexpr auto kInPlaceGuard = 80ms;
constexpr auto kPollInterval = 16ms;
constexpr auto kKeeperInterval = 1000ms;
constexpr auto kRehideDelay = 120ms;
constexpr auto kReplaceDelay = 150ms;

// A missing collection and a failed open look to the readers like a key without a value: they get
// nullopt and use their default, or pass it on as read_visible does.
std::optional<nlohmann::json> read_key(shell::StoreCollection* stores, std::string_view key) {
    if (!stores) return std::nullopt;
    // Saved only when the native side or the page says so: the page's writes come key by key.
    auto store = stores->open(kStoreFile, shell::StoreOptions{{}, false});
    if (!store) return std::nullopt;
    return (*store)->get(key);
}

const char* text_of(bool v) { return v ? "true" : "false"; }

}  // namespace

// Fills in the state and the capture count when the environment brings none, so later code can
// dereference both without a check. A caller that passes its own shares them with the controller.
Controller::Controller(Env env) : env_(std::move(env)) {
    if (!env_.state) env_.state = std::make_shared<State>();
    if (!env_.capture) env_.capture = std::make_shared<CaptureHideCount>();
}

// ---- readers

double Controller::read_ball_scale() {
    const auto v = read_key(env_.stores.get(), "ball_size");
    if (!v) return 0.8;
    // Integers only: 80.0 and 1e2 are floats in the stored text and count as anything else.
    if (v->is_number_unsigned() || (v->is_number_integer() && v->get<std::int64_t>() >= 0)) {
        // Negative integers were kept out above, because read as unsigned they would turn huge and
        // end up as 100. The value is then clamped to 55..100 percent: a stored 40 gives 0.55, 85
        // gives 0.85 and 250 gives 1.0.
        const std::uint64_t n = v->get<std::uint64_t>();
        return double(n < 55 ? 55 : n > 100 ? 100 : n) / 100.0;
    }
    // The text "large" is accepted as full size; other text, floats and negative numbers fall
    // through to 0.8, the same as an absent key.
    if (v->is_string() && v->get<std::string>() == "large") return 1.0;
    return 0.8;
}

// Just the exact single-line value selects that layout; an absent, mistyped or unknown value means
// the double line.
std::string Controller::read_layout() {
    const auto v = read_key(env_.stores.get(), "layout");
    return v && v->is_string() && v->get<std::string>() == kSingleLine ? kSingleLine : kDoubleLine;
}

// As with the layout, anything but the exact vertical value reads as horizontal.
std::string Controller::read_direction() {
    const auto v = read_key(env_.stores.get(), "direction");
    return v && v->is_string() && v->get<std::string>() == kVertical ? kVertical : kHorizontal;
}

// Defaults to on: it takes a stored boolean false to turn it off, and text or a number does not
// count.
bool Controller::read_auto_expand() {
    const auto v = read_key(env_.stores.get(), "auto_expand");
    return v && v->is_boolean() ? v->get<bool>() : true;
}

// Defaults to off, the reverse of read_auto_expand: it takes a stored boolean true.
bool Controller::read_protected() {
    const auto v = read_key(env_.stores.get(), "protected");
    return v && v->is_boolean() && v->get<bool>();
}

// There are three answers. nullopt means no choice is stored; callers that compare with false then
// treat the toolbar as visible, while toggle_toolbar_visible asks the window itself.
std::optional<bool> Controller::read_visible() {
    const auto v = read_key(env_.stores.get(), "visible");
    if (v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
}

// ---- flags and page scripts

double Controller::scale_of(ToolbarWindow& window) {
    // An unreadable, zero or negative scale becomes 1.0, so sizes multiplied by it cannot collapse
    // to nothing.
    auto s = window.scale_factor();
    return s && *s > 0 ? *s : 1.0;
}

// The native state does not depend on the page having taken the script, so a failed evaluation is
// dropped.
void Controller::dispatch(ToolbarWindow& window, const std::string& script) { (void)window.eval(script); }

void Controller::dispatch(const std::string& script) {
    if (auto window = env_.find_window()) dispatch(*window, script);
}

// A hook in env_ takes the place of the controller's own method when it is set; run_click_through
// and the escape handling in poll_tick follow the same rule.
void Controller::sync_guide() {
    if (env_.sync_hover_guide) {
        env_.sync_hover_guide();
        return;
    }
    (void)sync_hover_guide();
}

void Controller::run_click_through(ToolbarWindow& window) {
    if (env_.update_click_through) {
        env_.update_click_through(window);
        return;
    }
    update_click_through(window);
}

// The flag changes before the page hears of it, so a call the page makes in answer already finds
// the new value.
void Controller::set_expanded_flag(bool expanded) {
    state().expanded.set(expanded);
    dispatch(expanded_changed_script(expanded));
}

void Controller::dispatch_bookmark_hover_changed(bool hovered) { dispatch(bookmark_hover_changed_script(hovered)); }

void Controller::dispatch_drag_ended() { dispatch(kDragEndedScript); }

// The anchor is the ball's centre on the screen, not the window's corner. Collapsing the bar
// builds the ball around it, so a wrong value here makes the ball jump.
void Controller::store_ball_anchor(std::int32_t x, std::int32_t y, const std::string& direction) {
    state().ball_anchor.set(Anchor{x, y, direction});
}

// ---- rectangles

base::Status Controller::set_toolbar_rect(ToolbarWindow& window, const Rect& rect) {
    // Armed before the move because the Moved event can arrive while the call is still running;
    // unguarded, on_window_event would rewrite the anchor halfway through the change.
    state().arm_move_guard(kResizeGuard);
    if (window.has_native_handle()) {
        const auto outcome = window.set_window_pos(rect);
        // SetWindowPos may answer failure with no error set; the move happened.
        if (outcome.ok || outcome.last_error == 0) return {};
    }
    // Without a native handle, or after a failure that carries an error code, size and position
    // are set in two steps. A failed size returns early and leaves the position as it was.
    if (auto sized = window.set_physical_size({rect.width, rect.height}); !sized) return sized;
    return window.set_physical_position({rect.x, rect.y});
}

// Position and size are read back from the window instead of taken from the caller's target, so
// the correction applies to where the window really is. If one of them or the monitor cannot be
// read, the window stays put.
void Controller::keep_toolbar_on_screen(ToolbarWindow& window) {
    auto monitor = window.monitor();
    if (!monitor || !*monitor) return;
    auto size = window.outer_size();
    auto position = window.outer_position();
    if (!size || !position) return;
    const Point target =
        keep_on_screen(**monitor, *position, *size, scale_of(window), read_ball_scale(), state().metrics());
    if (target != *position) (void)window.set_physical_position(target);
}

// Arms no move guard, unlike set_toolbar_rect: unless one is still running, the Moved event that
// follows stores the new anchor.
void Controller::place_toolbar_default(ToolbarWindow& window) {
    auto monitor = window.monitor();
    if (!monitor || !*monitor) return;
    auto size = window.outer_size();
    if (!size) return;
    const Point target = default_place(**monitor, *size, scale_of(window), read_ball_scale(), state().metrics());
    (void)window.set_physical_position(target);
    keep_toolbar_on_screen(window);
}

namespace {

// Where the ball's centre lies in the window: inside the bar by the offset table, else the middle.
Point anchor_offset(Size size, const Shape& shape, bool orbit, const std::string& layout, const Metrics& m, double k) {
    // The orbit test comes first: while the bookmarks are out the ball sits in the middle,
    // whatever shape the window's size is classified as.
    if (!orbit && shape.expanded) return scaled_ball_offset(shape.direction, layout, m, k);
    return {half(size.width), half(size.height)};
}

}  // namespace

// The callers run keep_toolbar_on_screen first. The anchor is derived from the window's present
// position, so called earlier it would hold the point from before the correction.
void Controller::update_ball_anchor(ToolbarWindow& window) {
    auto position = window.outer_position();
    auto size = window.outer_size();
    if (!position || !size) return;
    const double s = scale_of(window);
    const double b = read_ball_scale();
    const Metrics m = state().metrics();
    const Shape shape = classify_window_shape(size->width, size->height, s, b, m);
    const Point offset = anchor_offset(*size, shape, state().bookmark_hover.get(), read_layout(), m, s * b);
    store_ball_anchor(position->x + offset.x, position->y + offset.y, shape.direction);
    sync_guide();
}

bool Controller::cursor_in_rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    auto read = env_.desktop->cursor_position();
    // Both callers close the orbit when this answers false, so a cursor that cannot be read must
    // not look like one outside. A failed read without an error code goes on as the point (0, 0).
    if (!read.ok) {
        if (read.last_error != 0) return true;  // unreadable counts as inside
        read.position = {0, 0};
    }
    const std::int64_t cx = read.position.x;
    const std::int64_t cy = read.position.y;
    // The sums are made in 64 bits so that x + width cannot overflow. Right and bottom edges lie
    // outside: x 100 with width 50 covers 100 to 149.
    return x <= cx && cx < std::int64_t(x) + width && y <= cy && cy < std::int64_t(y) + height;
}

bool Controller::is_window_foreground(const std::string& label) {
    const std::uintptr_t handle = env_.desktop->visible_window(label);
    // The zero test keeps a label without a visible window from matching a foreground of 0, which
    // is what there is while no window is in front.
    return handle != 0 && handle == env_.desktop->foreground_window();
}

// ---- expand and collapse

void Controller::set_toolbar_expanded(bool e) {
    // The steps below pick the centre c that has to stay in place, build the target around it, and
    // set the flag once the window has its new size. An unreadable position or size leaves
    // everything unchanged.
    auto window = env_.find_window();
    if (!window) return;
    auto position = window->outer_position();
    auto size = window->outer_size();
    if (!position || !size) return;
    const double s = scale_of(*window);
    const double b = read_ball_scale();
    // Bar measures grow with both the screen's scale and the ball size: 1.5 and 0.8 give a factor
    // of 1.2.
    const double k = s * b;
    const std::string layout = read_layout();
    const std::string direction = read_direction();
    const Metrics m = state().metrics();
    const Shape shape = classify_window_shape(size->width, size->height, s, b, m);
    const bool orbit = state().bookmark_hover.get();

    Point c;
    if (shape.expanded) {
        // Two cases need no resize: expanding a bar that is already out, and collapsing while the
        // orbit is open. What remains is expanding from an orbit whose size reads as expanded, and
        // collapsing a real bar.
        if (e != orbit) {
            set_expanded_flag(e);
            return;
        }
        if (e) {
            c = centre_of(*position, *size);
        } else if (auto anchor = state().ball_anchor.get()) {
            c = {anchor->x, anchor->y};
        } else {
            // With no anchor stored, the centre is worked out from the bar as it stands. That is
            // why shape.direction is used: the stored direction may already differ from it.
            const Point offset = scaled_ball_offset(shape.direction, layout, m, k);
            c = {position->x + offset.x, position->y + offset.y};
        }
    } else {
        if (!e) {
            set_expanded_flag(false);
            return;
        }
        c = centre_of(*position, *size);
    }

    const Rect target = e ? expanded_rect_around(c, direction, layout, m, k) : ball_rect_around(c, ball_side(s, b));
    // On failure the flag keeps its old value, so it still matches the size the window has.
    if (auto applied = set_toolbar_rect(*window, target); !applied) {
        base::log::warn(kTarget, "failed to resize toolbar: " + applied.error());
        return;
    }
    // The bar replaces the orbit, so the hover flag has to be cleared before update_ball_anchor
    // reads it. Left set, the middle of the bar would be stored as the ball's centre.
    if (e && orbit) {
        state().bookmark_hover.set(false);
        dispatch_bookmark_hover_changed(false);
        state().orbit_restore.set(std::nullopt);
    }
    keep_toolbar_on_screen(*window);
    update_ball_anchor(*window);
    set_expanded_flag(e);
}

// ---- the bookmark orbit

void Controller::set_toolbar_bookmark_hover(bool hovered) {
    auto window = env_.find_window();
    if (!window) return;
    auto size = window->outer_size();
    auto position = window->outer_position();
    if (!size || !position) return;
    const double s = scale_of(*window);
    const double b = read_ball_scale();
    const Shape shape = classify_window_shape(size->width, size->height, s, b, state().metrics());
    // An expanded bar opens no orbit; leaving here keeps the hover flag and the saved place
    // untouched.
    if (shape.expanded) return;
    const std::int32_t tolerance = orbit_tolerance(s);

    Rect target;
    Point c;
    std::string direction = shape.direction;
    if (hovered) {
        state().bookmark_hover.set(true);
        dispatch_bookmark_hover_changed(true);
        // A place already saved is used again, so repeated hover calls open around the same centre
        // and do not drift with each rounding.
        if (auto restore = state().orbit_restore.get()) {
            c = {restore->x, restore->y};
        } else {
            c = centre_of(*position, *size);
            state().orbit_restore.set(Anchor{c.x, c.y, shape.direction});
        }
        const std::int32_t q = orbit_side(s);
        // Half the side is taken off on each axis to centre the square: with q at 360 and a centre
        // x of 500, the left edge is 320.
        target = {c.x - half(q), c.y - half(q), q, q};
    } else {
        state().bookmark_hover.set(false);
        dispatch_bookmark_hover_changed(false);
        // Taking the saved place empties it, so the next hover starts from a fresh centre. Its
        // direction alone is used; the centre comes from the window, which may have been dragged
        // meanwhile.
        if (auto taken = state().orbit_restore.take()) direction = taken->direction;
        c = centre_of(*position, *size);
        target = ball_rect_around(c, ball_side(s, b));
    }

    // One of the four differences beyond the tolerance is enough to move the window. Smaller ones
    // count as in place, which absorbs rounding.
    const bool out_of_place = std::abs(size->width - target.width) > tolerance ||
                              std::abs(size->height - target.height) > tolerance ||
                              std::abs(position->x - target.x) > tolerance || std::abs(position->y - target.y) > tolerance;
    if (out_of_place) {
        state().arm_move_guard(kResizeGuard);
        const auto raw = window->has_native_handle() ? window->set_window_pos(target) : ToolbarWindow::RawOutcome{};
        // Here a failure counts even without an error code, unlike in set_toolbar_rect, and the
        // target is set again by separate size and position calls.
        if (!raw.ok) {
            if (hovered)
                (void)window->set_logical_size(360, 360);
            else
                (void)window->set_physical_size({target.width, target.height});
            (void)window->set_physical_position({target.x, target.y});
        }
    } else {
        state().arm_move_guard(kInPlaceGuard);
    }
    // Opening leaves the anchor alone, since the centre to return to is held in orbit_restore.
    if (!hovered) store_ball_anchor(c.x, c.y, direction);
}

// ---- ball size, layout, direction, tools

base::Status Controller::set_toolbar_ball_size(std::uint64_t size) {
    // A size out of range is refused here, whereas read_ball_scale clamps it: 54 and 101 fail, 55
    // and 100 pass.
    if (size < 55 || size > 100) return base::fail(kInvalidBallSize);
    if (!env_.stores) return base::fail("the toolbar store is not available");
    auto store = env_.stores->open(kStoreFile, shell::StoreOptions{{}, false});
    if (!store) return base::fail(store.error());
    // Read before the new size is stored, because the resize needs the old scale as well as the
    // new one.
    const double old_scale = read_ball_scale();
    const double new_scale = double(size) / 100.0;
    auto window = env_.find_window();
    // An open orbit is not resized. The new size shows when it closes, as
    // set_toolbar_bookmark_hover then reads the scale from the store.
    if (window && old_scale != new_scale && !state().bookmark_hover.get()) {
        auto position = window->outer_position();
        if (!position) return base::fail(position.error());
        auto current = window->outer_size();
        if (!current) return base::fail(current.error());
        const Rect target = ball_size_rect(state().expanded.get(), *position, *current, scale_of(*window), old_scale,
                                           new_scale, read_direction(), read_layout(), state().metrics());
        // The window is resized before the size is stored, so a failure here leaves both the
        // setting and the page at the old size.
        if (auto applied = set_toolbar_rect(*window, target); !applied) return applied;
    }
    (*store)->set("ball_size", size);
    // Has to follow the store write: the screen correction and the anchor both read the ball scale
    // back from the store.
    if (window) {
        dispatch(*window, ball_size_changed_script(size));
        if (!state().bookmark_hover.get()) {
            keep_toolbar_on_screen(*window);
            update_ball_anchor(*window);
        }
    }
    return (*store)->save();
}

void Controller::resize_expanded(ToolbarWindow& window, Point p, const std::string& old_direction,
                                 const std::string& old_layout, const std::string& new_direction,
                                 const std::string& new_layout, double k) {
    // The old pair describes the bar as it stands, with p its present corner, and the new pair the
    // bar wanted. A layout change passes the same direction twice, a direction change the same
    // layout twice.
    const Rect target =
        expanded_resize_rect(p, old_direction, old_layout, new_direction, new_layout, state().metrics(), k);
    if (auto applied = set_toolbar_rect(window, target); !applied) {
        base::log::warn(kTarget, "failed to resize expanded toolbar: " + applied.error());
        return;
    }
    keep_toolbar_on_screen(window);
    update_ball_anchor(window);
}

// The previous layout is passed in because the store may already hold the new one. A ball or an
// open orbit needs no resize: the next expansion reads the layout from the store.
void Controller::set_toolbar_layout(const std::string& previous_layout, const std::string& layout) {
    if (!state().expanded.get() || state().bookmark_hover.get()) return;
    auto window = env_.find_window();
    if (!window) return;
    auto position = window->outer_position();
    if (!position) return;
    const std::string direction = read_direction();
    resize_expanded(*window, *position, direction, previous_layout, direction, layout,
                    scale_of(*window) * read_ball_scale());
}

void Controller::set_toolbar_direction(const std::string& direction) {
    base::log::debug(kTarget, "set_toolbar_direction: " + direction);
    auto window = env_.find_window();
    if (!window) return;
    if (state().expanded.get() && !state().bookmark_hover.get()) {
        auto position = window->outer_position();
        auto size = window->outer_size();
        if (position && size) {
            const double s = scale_of(*window);
            const double b = read_ball_scale();
            // The old direction is taken from the window's shape, since the store may already hold
            // the new one by the time of this call.
            const Shape shape = classify_window_shape(size->width, size->height, s, b, state().metrics());
            const std::string layout = read_layout();
            resize_expanded(*window, *position, shape.direction, layout, direction, layout, s * b);
        }
    }
    // Sent for the ball and the orbit too, and even when the resize did not succeed.
    dispatch(*window, direction_changed_script(direction));
}

void Controller::set_toolbar_tool_metrics(std::int32_t width, bool frame_visible, bool opacity_panel_visible) {
    // Stored before the early returns, so that a ball expanded later is given a bar of the right
    // size.
    state().set_metrics(width, frame_visible, opacity_panel_visible);
    if (!state().expanded.get() || state().bookmark_hover.get()) return;
    auto window = env_.find_window();
    if (!window) return;
    auto position = window->outer_position();
    auto size = window->outer_size();
    if (!position || !size) return;
    const auto fit = fit_to_tools_rect(*position, *size, read_direction(), read_layout(), state().metrics(),
                                       scale_of(*window) * read_ball_scale());
    if (!fit.changed) return;
    if (auto applied = set_toolbar_rect(*window, fit.rect); !applied) {
        base::log::warn(kTarget, "failed to resize toolbar to fit its tools: " + applied.error());
        return;
    }
    keep_toolbar_on_screen(*window);
    update_ball_anchor(*window);
    // The bar has changed size under a cursor that may not have moved, so click-through is worked
    // out now instead of at the next poll.
    run_click_through(*window);
}

void Controller::set_toolbar_hit_regions(std::vector<command::ToolbarHitRegion> regions) {
    if (!hit_regions_acceptable(regions)) {
        // Scanned every 16 ms: an oversized or broken list is not kept; the built-in shapes serve.
        base::log::warn(kTarget, "dropped a toolbar hit-region list of " + std::to_string(regions.size()) +
                                     " regions (at most " + std::to_string(kMaxHitRegions) +
                                     " with finite values are taken)");
        regions.clear();
    }
    state().hit_regions.set(std::move(regions));
}

// ---- showing and hiding

void Controller::set_toolbar_visible(bool visible) {
    // The store is written first because the delayed hide below and resume_show_after_capture
    // decide by the stored value, not by the window.
    if (env_.stores) {
        if (auto store = env_.stores->open(kStoreFile, shell::StoreOptions{{}, false})) {
            (*store)->set("visible", visible);
            (void)(*store)->save();
        }
    }
    if (auto window = env_.find_window()) {
        dispatch(*window, visible_changed_script(visible));
        show_toolbar_window(*window, visible);
    }
    if (!visible && env_.after) {
        // A show that raced with this hide is undone once the store still says hidden.
        env_.after(kRehideDelay, [this] {
            // Comparing the optional with false is deliberate: an empty one is not equal to false,
            // so nothing is hidden when no choice is stored.
            if (read_visible() == false) apply_toolbar_visibility(false);
        });
    }
}

void Controller::toggle_toolbar_visible() {
    // The stored choice goes before the window's state, so a show still held back by a capture is
    // toggled to hidden and not shown again.
    if (auto stored = read_visible()) {
        set_toolbar_visible(!*stored);
        return;
    }
    // With nothing stored the window decides; one that is missing or cannot be read counts as
    // hidden and is therefore shown.
    auto window = env_.find_window();
    bool shown = false;
    if (window) {
        auto visible = window->is_visible();
        shown = visible && *visible;
    }
    set_toolbar_visible(!shown);
}

// Changes the window without writing the store or telling the page, so the stored choice outlives
// a temporary hide.
void Controller::apply_toolbar_visibility(bool visible) {
    base::log::debug(kTarget, std::string("set_toolbar_visible: ") + text_of(visible));
    if (auto window = env_.find_window()) show_toolbar_window(*window, visible);
}

void Controller::show_toolbar_window(ToolbarWindow& window, bool show) {
    if (show) {
        // Kept, not lost: the show is applied when the last capture ends.
        if (env_.capture->hold_show()) return;
        if (window.has_native_handle()) {
            (void)window.show();
            window.native_show();
        }
    } else {
        env_.capture->hidden();
        if (window.has_native_handle()) {
            (void)window.hide();
            window.native_hide();
        }
    }
    // A show held back by a capture has returned above, so the guide is not synced for a window
    // that did not change.
    sync_guide();
}

void Controller::resume_show_after_capture() {
    // A hide asked for during the capture is already in the store and wins over the held show; no
    // stored choice counts as visible.
    if (read_visible() == false) return;
    apply_toolbar_visibility(true);
}

// ---- protection and the logo

base::Status Controller::set_toolbar_protected(bool enabled) {
    base::log::debug(kTarget, std::string("set_toolbar_protected: ") + text_of(enabled));
    if (env_.protect_hover_guide) env_.protect_hover_guide(enabled);
    auto window = env_.find_window();
    if (!window) return {};
    // Protection is turned on by closing the window and letting its Destroyed event build a new
    // one. create_toolbar_window then reads "protected" from the store, so that key must be true
    // by then.
    if (enabled) {
        const std::uintptr_t id = window->native_id();
        // Noted before the close, since Destroyed may arrive while close is still running; noted
        // later, the event would find no match and no toolbar would come back.
        recreate_for_.set(id);
        if (auto closed = window->close(); !closed) {
            // Without this reset, an ordinary close of the same window later on would rebuild it.
            recreate_for_.set(0);
            base::log::warn(kTarget, "closing the toolbar to protect it failed: " + closed.error());
            return base::fail(closed.error());
        }
        return {};
    }
    // Turning protection off works on the living window, so no rebuild is needed.
    if (auto off = window->set_content_protected(false); !off) {
        base::log::warn(kTarget, "turning the toolbar's capture protection off failed: " + off.error());
        return base::fail(off.error());
    }
    return {};
}

base::Status Controller::refresh_toolbar_logo() {
    auto window = env_.find_window();
    if (!window) return {};
    // Evaluated directly and not through dispatch, which would swallow the error the caller is to
    // get.
    if (auto sent = window->eval(kLogoUpdatedScript); !sent) {
        base::log::warn(kTarget, "refreshing the toolbar logo failed: " + sent.error());
        return sent;
    }
    return {};
}

void Controller::switch_tool(const std::string& name, const std::optional<std::string>& trace_id) {
    auto window = env_.find_window();
    if (!window) return;  // no toolbar page to switch in
    // Callers are hotkey and menu handlers: a failed evaluation is reported and they go on.
    if (auto sent = window->eval(switch_tool_script(name, trace_id)); !sent)
        base::log::warn(kTarget, "toolbar.switchTool failed for " + log_safe(name) + ": " + sent.error());
    base::log::info(kTarget, "toolbar.switchTool: " + log_safe(name));
}

// ---- creation and events

base::Status Controller::create_toolbar_window() {
    const bool protect = read_protected();
    base::log::info(kTarget, std::string("open_toolbar_protected: ") + text_of(protect));
    // The event callback is needed before the window has an id, so both share this atomic. It
    // stays 0 until the build returns, and on_window_event drops events with id 0.
    auto id = std::make_shared<std::atomic<std::uintptr_t>>(0);
    auto built = env_.build_window(protect, [this, id](WindowEventKind kind) { on_window_event(kind, id->load()); });
    if (!built) return base::fail("building the toolbar window failed: " + built.error());
    auto window = *built;
    id->store(window->native_id());

    const std::string direction = read_direction();
    const double s = scale_of(*window);
    const double b = read_ball_scale();
    const std::int32_t d = ball_side(s, b);
    // After a rebuild the state may still say expanded from the old window, while the new one
    // starts as a ball.
    set_expanded_flag(false);
    if (auto sized = window->set_physical_size({d, d}); !sized)
        return base::fail("sizing the toolbar window failed: " + sized.error());
    place_toolbar_default(*window);
    // Read back because the screen correction may have moved the window. With a left edge of 100
    // and d of 48, the anchor's x is 124.
    if (auto position = window->outer_position())
        store_ball_anchor(position->x + half(d), position->y + half(d), direction);
    window->add_layered_style();
    if (read_visible() == false) apply_toolbar_visibility(false);
    sync_guide();
    start_threads(window->native_id());
    return {};
}

void Controller::start_threads(std::uintptr_t window_id) {
    if (!env_.start_thread) return;
    // Each pair serves its own window: after a rebuild the old pair ends at its next tick.
    auto keeper = env_.start_thread("toolbar-topmost", [this, window_id] {
        while (true) {
            // Sleeping comes first, so the first look at the window is one interval after its
            // creation.
            env_.sleep(kKeeperInterval);
            if (!keeper_tick(window_id)) return;
        }
    });
    // Thrown because this method returns nothing. recreate catches it; any other caller of
    // create_toolbar_window has to expect an exception besides the failed status.
    if (!keeper) throw std::runtime_error("starting the toolbar's top-most keeper failed: " + keeper.error());
    auto poll = env_.start_thread("toolbar-cursor-poll", [this, window_id] {
        // The memory lives on the poll thread's own stack, so key and button states carry over
        // between ticks without a lock.
        PollMemory memory;
        memory.window_id = window_id;
        while (true) {
            env_.sleep(kPollInterval);
            if (!poll_tick(memory)) return;
        }
    });
    if (!poll) throw std::runtime_error("starting the toolbar's cursor poll failed: " + poll.error());
}

void Controller::recreate() {
    // Never fatal here: a window that cannot be built again is retried once, then given up.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        // A returned error and a thrown exception each use up one attempt.
        try {
            auto created = create_toolbar_window();
            if (created) return;
            base::log::error(kTarget, "re-creating the toolbar window failed (attempt " + std::to_string(attempt) +
                                          "): " + created.error());
        } catch (const std::exception& e) {
            base::log::error(kTarget, "re-creating the toolbar window failed (attempt " + std::to_string(attempt) +
                                          "): " + e.what());
        }
    }
}

void Controller::close_orbit_and_keep_anchor() { set_toolbar_bookmark_hover(false); }

void Controller::on_window_event(WindowEventKind kind, std::uintptr_t id) {
    // An id of 0 means the window is still being built. It would also equal the idle value of
    // recreate_for_, and a Destroyed event would then start a rebuild nobody asked for.
    if (id == 0) return;
    if (kind == WindowEventKind::Destroyed) {
        // Handled before the window lookup, as a destroyed window may no longer be found. Clearing
        // the id first makes one close lead to one rebuild.
        if (recreate_for_.get() == id) {
            recreate_for_.set(0);
            // After the old window has gone for good, so the label is free again.
            if (env_.post_main) env_.post_main([this] { recreate(); });
        }
        return;
    }
    auto window = env_.find_window();
    // After a rebuild the lookup gives the new window, so late events of the old one end here.
    if (!window || window->native_id() != id) return;
    switch (kind) {
    case WindowEventKind::Moved: {
        // Moves made by this class end here, so the rest deals with drags and other moves from
        // outside.
        if (state().is_move_guard_active()) return;
        auto size = window->outer_size();
        auto position = window->outer_position();
        if (!size || !position) return;
        const double s = scale_of(*window);
        const std::string layout = read_layout();
        const double b = read_ball_scale();
        const bool orbit = state().bookmark_hover.get();
        const Metrics m = state().metrics();
        const Shape shape = classify_window_shape(size->width, size->height, s, b, m);
        const Point offset = anchor_offset(*size, shape, orbit, layout, m, s * b);
        const Anchor anchor{position->x + offset.x, position->y + offset.y, shape.direction};
        state().ball_anchor.set(anchor);
        sync_guide();
        if (orbit) {
            // While it is dragged or under the cursor, the orbit goes along and its saved place
            // follows, so a repeated hover keeps to the new spot. Any other move closes it.
            if (state().dragging.get() || cursor_in_rect(position->x, position->y, size->width, size->height))
                state().orbit_restore.set(anchor);
            else
                close_orbit_and_keep_anchor();
        }
        return;
    }
    case WindowEventKind::FocusLost:
        if (state().bookmark_hover.get() && !state().expanded.get() && !state().dragging.get())
            close_orbit_and_keep_anchor();
        return;
    case WindowEventKind::ScaleFactorChanged:
    case WindowEventKind::ThemeChanged:
        // The window is looked up again when the delay ends, because it may have been closed or
        // rebuilt by then.
        if (env_.after)
            env_.after(kReplaceDelay, [this] {
                if (auto w = env_.find_window()) place_toolbar_default(*w);
            });
        return;
    default:
        return;
    }
}

// ---- the threads' ticks

bool Controller::poll_tick(PollMemory& memory) {
    auto window = env_.find_window();
    // Returning false ends the thread. A remembered id of 0 accepts whichever window is found.
    if (!window || (memory.window_id && window->native_id() != memory.window_id)) return false;
    const std::uintptr_t fg = env_.desktop->foreground_window();
    const bool esc = env_.desktop->escape_down();
    auto visible = window->is_visible();
    if (!visible || !*visible) {
        // A hidden toolbar forgets the press, so a button still held when it is shown again counts
        // as new.
        memory.button_latch = false;
        clear_click_through();
    } else {
        // Just the start of a press counts: at one tick every 16 ms, a held key would otherwise be
        // handled about sixty times a second.
        if (esc && !memory.escape_was_down && is_toolbar_expanded()) {
            if (env_.handle_escape_key)
                env_.handle_escape_key(*window, fg, memory.previous_foreground);
            else
                handle_escape_key(*window, fg, memory.previous_foreground);
        }
        if (!state().touch_drag_active.load())
            run_click_through(*window);
        else
            clear_click_through();
        // The latch makes a press count once, where it began: pressing inside the orbit and
        // sliding out does not close it, while pressing outside does. The closing is posted, as it
        // changes the window.
        if (env_.desktop->left_button_down()) {
            if (!memory.button_latch && state().bookmark_hover.get() && !is_toolbar_expanded() &&
                !state().dragging.get()) {
                auto position = window->outer_position();
                auto size = window->outer_size();
                if (position && size && !cursor_in_rect(position->x, position->y, size->width, size->height) &&
                    env_.post_main)
                    env_.post_main([this] { set_toolbar_bookmark_hover(false); });
            }
            memory.button_latch = true;
        } else if (!state().dragging.get()) {
            // During a drag the latch is kept, and the branch below releases it when the drag
            // ends.
            memory.button_latch = false;
        } else if (!state().touch_drag_active.load()) {
            // A mouse drag whose button was just released.
            state().dragging.set(false);
            // The flag is cleared at once on this thread, so the next tick does not report the
            // same end again; the script is posted to the main thread.
            if (env_.post_main) env_.post_main([this] { dispatch_drag_ended(); });
            memory.button_latch = false;
        }
    }
    // Recorded on hidden ticks too, so a key pressed while the toolbar was hidden and still held
    // when it appears is not taken for a new press.
    memory.escape_was_down = esc;
    memory.previous_foreground = fg;
    return true;
}

bool Controller::keeper_tick(std::uintptr_t window_id) {
    auto window = env_.find_window();
    if (!window || (window_id && window->native_id() != window_id)) return false;
    auto visible = window->is_visible();
    // A hidden toolbar is not raised, but the thread stays alive for when it is shown again.
    if (visible && !*visible) return true;  // an error counts as visible
    // The toolbar is raised again just while one of these two windows is in front, so other
    // programs' windows do not set it off.
    if (is_window_foreground("canvas") || is_window_foreground("whiteboard")) window->raise_topmost();
    return true;
}

}  // namespace tamberlo_desktop_lib::window::toolbar
