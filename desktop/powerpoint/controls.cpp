/*
 * Builds the controls windows, takes in the layouts reported for them, and sizes, clips, places
 * and hides the windows. controls_layout checks a layout, applies it and stores it by anchor;
 * apply_controls_layout turns a layout into a placement request. Native work on frames, regions
 * and positions is posted to the main loop, and the posted functions read their state again
 * because it can change before they run. The stored layouts, the placement slots and the display
 * affinity are guarded by separate mutexes. use_controls_windows has to come first: without it
 * frames, regions and placements are silently skipped and capture exclusion fails.
 */
#include "desktop/powerpoint/controls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/log.h"
#include "desktop/window/toolbar/toolbar_capture.h"
#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::powerpoint {

// Defined outside the unnamed namespace because the header declares it extern: other code that
// changes affinity must lock this same object.
std::mutex CAPTURE_EXCLUSION_LOCK;

namespace {

using shell::webview::WebviewWindow;
using shell::webview::WindowEvent;

// Narrows a 64-bit sum to a coordinate. A value past either end stops there instead of wrapping:
// 2147483647 + 12 becomes 2147483647.
std::int32_t saturate(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(v, lo, hi));
}

// Lowered to hi first, then raised to lo: lo wins when the two cross.
std::int64_t bound(std::int64_t v, std::int64_t lo, std::int64_t hi) {
    return std::max(std::min(v, hi), lo);
}

// Both ends are accepted and NaN and the infinities are refused: for 24 to 800, 24 passes and
// 23.99 does not.
bool within(double v, double lo, double hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
}

// False when no Bridge is managed yet. The lock covers just the read, so the answer can be out of
// date as soon as it is returned; that is why place_controls asks again on the main thread.
bool connected(shell::App& app) {
    auto* bridge = app.try_state<Bridge>();
    if (!bridge) return false;
    std::lock_guard lock(bridge->state->mutex);
    return bridge->state->value.connected;
}

std::optional<std::uintptr_t> handle_of(const WebviewWindow& window) {
    return window.native_handle();
}

}  // namespace

// Exact, case-sensitive match. The pointer refers to the constexpr table, so it stays valid for
// the whole run and nobody frees it.
const ControlsRow* controls_row(std::string_view label) {
    for (const auto& row : kControlsWindows)
        if (row.label == label) return &row;
    return nullptr;
}

shell::webview::WindowOptions controls_window_options(std::string_view label) {
    shell::webview::WindowOptions o;
    o.label = std::string(label);
    o.route = kControlsRoute;
    o.title = "PPT 标注";
    o.inner_size = shell::webview::LogicalSize{288, 82};
    // The same 24 × 32 that layout_acceptable takes as the smallest width and height; change the
    // two together, or an accepted layout could ask for less than the window allows.
    o.min_inner_size = shell::webview::LogicalSize{24, 32};
    o.decorations = false;
    o.transparent = true;
    o.always_on_top = true;
    o.skip_taskbar = true;
    o.shadow = false;
    // Built hidden: the window first appears when place_controls moves it, so it does not flash at
    // the centre of the screen before its page has reported a layout.
    o.visible = false;
    o.center = true;
    return o;
}

std::int32_t to_physical(double css, double scale) {
    const double v = std::round(css * scale);
    // Has to come before the comparisons and the cast: NaN compares false with both limits and
    // would reach the cast, where converting it to an integer is undefined.
    if (std::isnan(v)) return 0;
    // The limits are compared as doubles before the cast, since casting an out-of-range double is
    // undefined too. 1e300 gives the largest int32 and -1e300 the smallest.
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Works out the limits first, then picks by anchor. All inputs are physical pixels except the
// layout's offset and inset, which are CSS pixels scaled here. Example: bottomRight, 1920 × 1080,
// window 300 × 120, margin 18, offset -40, scale 1.5: xr = 1920 - 318 = 1602, off = -60, so x =
// 1542; y = 1080 - 18 - 120 = 942.
ScreenPoint position_controls(ScreenRect m, std::int32_t w, std::int32_t h, std::int32_t margin,
                              const ControlsLayout& layout, double s, std::int32_t cw) {
    // Widened to 64 bits so that the sums and differences below cannot overflow, even with a
    // saturated offset; saturate narrows the result at the end.
    const std::int64_t L = m.left, T = m.top, R = m.right, B = m.bottom;
    const std::int64_t off = to_physical(layout.offset, s);
    // The right-most x and the lowest y that keep the margin. A window too large for the monitor
    // falls back to the left or top edge: top 100, bottom 600, height 700 and margin 12 give -112,
    // raised to 100.
    const std::int64_t xr = std::max(R - (std::int64_t{w} + margin), L);
    const std::int64_t yb = std::max(B - margin - h, T);
    // Centred between top and bottom: (1080 - 291) / 2 = 394 on a monitor starting at 0. For a
    // window taller than the monitor the result lies above the top, which the next line corrects.
    const std::int64_t yc = (B - (std::int64_t{h} + T)) / 2 + T;  // toward zero
    const std::int64_t cy = std::max(std::min(yc, yb), T);
    // On a narrow monitor the right-hand margin wins over the left-hand one, because the near edge
    // may not pass xr.
    const std::int64_t near_x = std::min(L + margin, xr);

    std::int64_t x = 0, y = 0;
    const auto& a = layout.anchor;
    if (a == "left") {
        x = near_x;
        // Side bars slide vertically with the offset, the other anchors horizontally. The clamp
        // keeps the bar between the top edge and the bottom margin.
        y = bound(cy + off, T, yb);
    } else if (a == "right") {
        x = xr;
        y = bound(cy + off, T, yb);
    } else if (a == "bottomLeft") {
        x = bound(near_x + off, L, xr);
        y = yb;
    } else if (a == "topRight") {
        x = bound(xr + off, L, xr);
        // Normally one margin below the top, but never lower than yb. On a monitor 90 high, a 78
        // high button with margin 12 has yb = 0 and so sits at 0.
        y = std::min(T + margin, yb);
    } else {  // "bottomRight" and any other text
        x = bound(xr + off, L, xr);
        y = yb;
    }
    // A side bar's visible panel sits at its inset from the anchored edge: the window moves so
    // that the panel, not the window, keeps the margin.
    if (layout.content) {
        // Replaces the x chosen above and is not clamped to the monitor again. With R = 1920, cw =
        // 80, margin 24 and inset 8 at scale 2, a right bar goes to 1920 - 104 + 16 = 1832, so the
        // panel's right edge lands on 1896, one margin from the side.
        const std::int64_t inset = to_physical(layout.content->inset, s);
        if (a == "right")
            x = R - (std::int64_t{cw} + margin) + inset;
        else if (a == "left")
            x = (L + margin) - inset;
    }
    return {saturate(x), saturate(y)};
}

// Scales the content box and mirrors its inset for right-hand anchors. With cw = 500, width 100
// and inset 8 at scale 2, the box spans 500 - (200 + 16) = 284 to 484; a left-hand anchor gives 16
// to 216.
ScreenRect controls_region(std::string_view anchor, const ControlsContent& content, double s,
                           std::int32_t cw) {
    const std::int64_t rw = to_physical(content.width, s);
    const std::int64_t ins = to_physical(content.inset, s);
    const std::int64_t y0 = to_physical(content.top, s);
    const std::int64_t rh = to_physical(content.height, s);
    const bool hugs_right = anchor == "topRight" || anchor == "bottomRight" || anchor == "right";
    const std::int64_t x0 = hugs_right ? cw - (rw + ins) : ins;
    return {saturate(x0), saturate(y0), saturate(x0 + rw), saturate(y0 + rh)};
}

bool layout_acceptable(std::string_view label, const ControlsLayout& layout) {
    const auto* row = controls_row(label);
    // Stored layouts are keyed by anchor, so a window may report just the anchor of its own row;
    // otherwise one page could overwrite another bar's layout.
    if (!row || row->anchor != layout.anchor) return false;
    if (!within(layout.offset, -300, 300)) return false;
    if (!within(layout.width, 24, 800) || !within(layout.height, 32, 1000)) return false;
    if (const auto& c = layout.content) {
        // A box needs some width and height, while top and inset may be 0. The box is not compared
        // with the window's own size.
        if (!within(c->width, 1, 800) || !within(c->height, 1, 1000) || !within(c->top, 0, 1000) ||
            !within(c->inset, 0, 800))
            return false;
    }
    return true;
}

// ---- the affinity layer

base::Result<std::uint32_t> RecordingAffinity::get(std::uintptr_t hwnd) {
    // A window without an entry reads as not excluded, and this layer never reports a read error.
    // The locking is done inside recorded; the mutex is not recursive, so do not lock it here as
    // well.
    return recorded(hwnd).value_or(kAffinityNone);
}

base::Status RecordingAffinity::set(std::uintptr_t hwnd, std::uint32_t affinity) {
    std::lock_guard lock(mutex_);
    // Overwrites an existing entry, which keeps one entry per handle.
    for (auto& [h, a] : values_) {
        if (h == hwnd) {
            a = affinity;
            return {};
        }
    }
    values_.emplace_back(hwnd, affinity);
    return {};
}

// Unlike get, tells a window that was never set (none) from one set back to kAffinityNone.
std::optional<std::uint32_t> RecordingAffinity::recorded(std::uintptr_t hwnd) const {
    std::lock_guard lock(mutex_);
    for (const auto& [h, a] : values_)
        if (h == hwnd) return a;
    return std::nullopt;
}

void use_controls_windows(shell::App& app, std::shared_ptr<ControlsDesk> desk,
                          std::shared_ptr<DisplayAffinity> affinity) {
    app.manage<ControlsSide>(ControlsSide{std::move(desk), std::move(affinity)});
}

ControlsSide* controls_side(shell::App& app) {
    return app.try_state<ControlsSide>();
}

// ---- opening and releasing

base::Status open_controls(shell::App& app, ControlsIdle& idle) {
    // One deadline for all receivers together, so five windows still closing cost two seconds at
    // most, not ten.
    const auto deadline = std::chrono::steady_clock::now() + kControlsCloseWait;
    std::erase_if(idle.closing, [&](shell::Receiver<Unit>& closing) {
        const auto now = std::chrono::steady_clock::now();
        // Once the time is up the remaining receivers are still polled without waiting, so windows
        // that are already gone leave the list even if an earlier one used up the wait.
        if (now < deadline) {
            auto got = closing.recv_timeout(deadline - now);
            // A message and a dropped sender both mean the window is gone. A timeout keeps the
            // receiver for the next attempt.
            return got.has_value() || got.error() == shell::RecvTimeoutError::Disconnected;
        }
        auto got = closing.try_recv();
        return got.has_value() || got.error() == shell::TryRecvError::Disconnected;
    });
    if (!idle.closing.empty()) return base::fail(kControlsClosing);

    base::log::info(kTarget, "powerpoint.controls opening");
    for (const auto& row : kControlsWindows) {
        // Makes a repeated opening harmless: existing windows are kept and just the missing rows
        // are built. After a failed build the rows already made stay, and the next call fills in
        // the rest.
        if (shell::webview::find_window(app, std::string(row.label))) continue;
        auto built = shell::webview::create_window(app, controls_window_options(row.label));
        if (!built) {
            base::log::error(kTarget, "powerpoint.controls creation failed: " + built.error());
            return base::fail(built.error());
        }
        auto window = *built;
        // The lambda holds the shared pointer, so the window object lives until the main loop has
        // run it.
        if (!app.loop().post([&app, window] { prepare_controls_frame(app, *window); }))
            return base::fail("the main loop has ended");
    }
    base::log::info(kTarget, "powerpoint.controls created");
    return {};
}

void prepare_controls_frame(shell::App& app, WebviewWindow& window) {
    auto* side = controls_side(app);
    const auto hwnd = handle_of(window);
    if (!side || !side->desk || !hwnd) return;
    side->desk->prepare_frame(*hwnd);
}

// try_send does not block the thread that delivers the event. Its result is dropped, because one
// message already waiting or a receiver that is gone needs nothing more.
void forward_destroyed_event(shell::Sender<Unit>& sender, const WindowEvent& event) {
    if (event.kind == WindowEvent::Kind::Destroyed) (void)sender.try_send(Unit{});
}

void release_idle_controls(ControlsIdle& idle, shell::App& app) {
    for (const auto& row : kControlsWindows) {
        const std::string label(row.label);
        auto window = shell::webview::find_window(app, label);
        if (!window) continue;
        // Room for one message, which is all a destroyed window sends. The handler is added before
        // close, since close may destroy the window before it returns.
        auto [tx, rx] = shell::bounded_channel<Unit>(1);
        // The handler owns the sending end: when the window goes, so does the handler, and the
        // receiver completes even if Destroyed was never delivered.
        const auto id = window->add_event_handler(
            [tx = std::move(tx)](const WindowEvent& event) mutable {
                forward_destroyed_event(tx, event);
            });
        if (auto closed = window->close(); !closed) {
            base::log::warn(kTarget,
                            "powerpoint.controls could not release " + label + ": " + closed.error());
            // This window stays open, so its handler goes and its receiver is dropped with the
            // loop step; otherwise open_controls would wait for a closing that is not under way.
            window->remove_event_handler(id);
            continue;
        }
        idle.closing.push_back(std::move(rx));
    }
    // The count is the whole list, including receivers left from an earlier release.
    base::log::info(kTarget, "powerpoint.controls idle release scheduled count=" +
                                 std::to_string(idle.closing.size()));
}

void cancel_controls_idle_timer(ControlsIdle& idle) {
    if (!idle.deadline) return;
    idle.deadline.reset();
    base::log::info(kTarget, "powerpoint.controls idle timer cancelled");
}

// ---- the layout command

base::Status apply_capture_exclusion(shell::App& app, WebviewWindow& window, bool exclude) {
    const auto hwnd = handle_of(window);
    if (!hwnd) return base::fail("the window has no native handle");
    auto* side = controls_side(app);
    if (!side || !side->affinity) return base::fail(kControlsMissing);
    // Held over both the read and the write, so that no other holder of the lock can change the
    // affinity between them. A failed read is not an error here: the value is then simply set.
    std::lock_guard lock(CAPTURE_EXCLUSION_LOCK);
    const std::uint32_t wanted = exclude ? kAffinityExclude : kAffinityNone;
    if (auto current = side->affinity->get(*hwnd); current && *current == wanted) return {};
    return side->affinity->set(*hwnd, wanted);
}

base::Status controls_layout(shell::App& app, const std::string& label,
                             const ControlsLayout& layout) {
    // An enabled layout that arrives while disconnected is answered with success and dropped
    // before any check. A disabled one goes on, so that its window can still be hidden.
    if (layout.enabled && !connected(app)) return {};
    if (!layout_acceptable(label, layout)) return base::fail(kInvalidLayout);
    auto* bridge = app.try_state<Bridge>();
    if (!bridge) return base::fail(kControlsMissing);
    auto window = shell::webview::find_window(app, label);
    if (!window) return base::fail("no window with label `" + label + "`");

    std::optional<ControlsLayout> stored;
    {
        // Copied out so that the lock is free again before the window calls below, which may take
        // time.
        std::lock_guard lock(bridge->controls_layouts->mutex);
        const auto& map = bridge->controls_layouts->value;
        if (auto it = map.find(layout.anchor); it != map.end()) stored = it->second;
    }
    // The first report for an anchor resizes; later ones do so when a dimension differs from the
    // stored one. A change of offset alone does not.
    if (!stored || stored->width != layout.width || stored->height != layout.height) {
        if (auto sized = window->set_size({layout.width, layout.height}); !sized)
            return base::fail(sized.error());
    }

    const bool exclude = layout.exclude_from_capture || label == kEndShowButton;
    if (auto excluded = apply_capture_exclusion(app, *window, exclude); !excluded) {
        base::log::warn(kTarget, "Could not change capture exclusion for " + label + ": " +
                                     excluded.error());
        // Only the end-show button must not go on without its exclusion. For the others the
        // warning is enough and the layout is still applied.
        if (label == kEndShowButton) return excluded;
    }

    if (layout.content) schedule_controls_region(app, window, layout.anchor, *layout.content);

    // Nothing here shows a window: an enabled layout is stored, and place_controls makes the
    // window visible.
    if (!layout.enabled) {
        if (auto hidden = window->hide(); !hidden) return base::fail(hidden.error());
    }

    // Stored last, so after a failure above the next report is compared with the old size and not
    // with one that may not have been applied.
    std::lock_guard lock(bridge->controls_layouts->mutex);
    bridge->controls_layouts->value[layout.anchor] = layout;
    return {};
}

// Takes the window, anchor and box by value because the caller's layout may be gone when the
// posted work runs.
void schedule_controls_region(shell::App& app, std::shared_ptr<WebviewWindow> window,
                              std::string anchor, ControlsContent content) {
    (void)app.loop().post([&app, window = std::move(window), anchor = std::move(anchor), content] {
        update_controls_region(app, *window, anchor, content);
    });
}

void update_controls_region(shell::App& app, WebviewWindow& window, std::string_view anchor,
                            const ControlsContent& content) {
    auto* side = controls_side(app);
    const auto hwnd = handle_of(window);
    if (!side || !side->desk || !hwnd) return;
    const auto scale = window.scale_factor();
    if (!scale) return;
    // Scale and client width are read when the work runs, not when it was posted, so the box
    // follows the window's state at that moment.
    const auto metrics = side->desk->metrics(*hwnd);
    if (!metrics) return;
    const auto region = controls_region(anchor, content, *scale, metrics->client_width);
    switch (side->desk->set_region(*hwnd, region)) {
    case RegionOutcome::Applied:
        break;
    case RegionOutcome::NotCreated:
        base::log::warn(kTarget, "powerpoint.controls region creation failed");
        break;
    case RegionOutcome::NotApplied:
        base::log::warn(kTarget, "powerpoint.controls region update failed");
        break;
    }
}

// ---- placement

void apply_controls_layout(shell::App& app, std::string_view label, std::uintptr_t show_window,
                           ScreenRect fallback, const std::optional<ControlsLayout>& layout,
                           const std::shared_ptr<PlacementSlot>& slot) {
    // Returns before the slot is touched, so the last placement is still known when the capture
    // ends.
    if (window::toolbar::capture_hiding()) return;
    auto window = shell::webview::find_window(app, std::string(label));
    const auto empty_slot = [&] {
        std::lock_guard lock(slot->mutex);
        slot->value.reset();
    };
    if (layout && layout->enabled) {
        // With the slot emptied, a window built later under this label is not mistaken for one
        // already in place.
        if (!window) return empty_slot();
        PlacementRequest request{window, *layout, show_window, fallback, slot};
        (void)app.loop().post(
            [&app, request = std::move(request)] { place_controls(app, request); });
        return;
    }
    empty_slot();
    // Posted, not called: the shell's hide waits for the main thread, the monitor never does.
    if (window) (void)app.loop().post([window] { (void)window->hide(); });
}

void place_controls(shell::App& app, const PlacementRequest& request) {
    // Repeats the check made before posting, as a capture or a disconnection may have begun while
    // the request was queued.
    if (window::toolbar::capture_hiding()) return;
    if (!connected(app)) return;
    auto* side = controls_side(app);
    if (!side || !side->desk || !request.window || !request.slot) return;
    const auto hwnd = handle_of(*request.window);
    const auto scale = request.window->scale_factor();
    if (!hwnd || !scale) return;
    auto& desk = *side->desk;
    const auto metrics = desk.metrics(*hwnd);
    if (!metrics) return;
    // At least one pixel, even for an empty or inverted rectangle.
    const std::int32_t w = std::max(metrics->window.right - metrics->window.left, 1);
    const std::int32_t h = std::max(metrics->window.bottom - metrics->window.top, 1);
    const auto monitor = desk.monitor_rect(request.show_window, request.fallback);
    const std::int32_t margin = to_physical(12, *scale);
    const auto at = position_controls(monitor, w, h, margin, request.layout, *scale,
                                      metrics->client_width);
    const Placement wanted{at.x, at.y, w, h, request.layout.anchor};

    // Held from the comparison to the write, so empty_slot on the monitor thread cannot fall
    // between the move and its record.
    std::lock_guard lock(request.slot->mutex);
    // An equal placement is not enough: a window hidden by other code has to be moved again,
    // because the move is also what shows it.
    if (request.slot->value == wanted && desk.is_visible(*hwnd)) return;
    // A failed move leaves the slot as it was, so the next request tries again.
    if (desk.move_topmost(*hwnd, at)) request.slot->value = wanted;
}

}  // namespace tamberlo_desktop_lib::powerpoint
