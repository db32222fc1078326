/*
 * Turns a point chosen by a page into a window that is placed, sized, shown and focused, and sizes
 * it again when the page measures its items. Opening and measuring share one fitting step, which
 * takes positions in physical pixels and sizes in logical ones. The kept payload, widths and
 * alignment are guarded by one mutex, released before each call into the window or the
 * environment, so such a call may come back here without blocking.
 */
#include "desktop/window/toolbar/context_menu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/log.h"
#include "desktop/command/codec.h"

namespace tamberlo_desktop_lib::window::context_menu {
namespace {

// The sum is made in 64 bits and only then bounded: the largest value plus 1 stays the largest
// instead of wrapping to the far left.
std::int32_t add_saturated(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t(a) + b;
    return std::int32_t(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

Point menu_origin(Point caller_origin, double scale, const command::ContextMenuPosition& position, double width) {
    std::int32_t px = add_saturated(caller_origin.x, toolbar::round_px(position.x * scale));
    std::int32_t py = add_saturated(caller_origin.y, toolbar::round_px(position.y * scale));
    // Exact, case-sensitive names; every other corner needs no shift.
    if (position.align == "top-left") py = add_saturated(py, -toolbar::round_px(kHeight * scale));
    if (position.align == "left-top") px = add_saturated(px, -toolbar::round_px(width * scale));
    return {px, py};
}

std::int32_t clamp_menu_width(std::int32_t width) { return std::clamp(width, kMinWidth, kMaxWidth); }

MenuFit fit_menu(Point origin, std::int32_t width, const std::optional<MonitorArea>& monitor,
                 std::optional<std::int32_t> right_edge) {
    // A missing monitor or a scale of 0 or less counts as 1, so the division below is defined.
    // fit() picks its scale by the same rule, and the two must agree for the right edge to hold.
    const double e = monitor && monitor->scale > 0 ? monitor->scale : 1.0;
    MenuFit out{origin, double(clamp_menu_width(width))};
    const toolbar::Rect* work = monitor ? &toolbar::work_area(*monitor) : nullptr;
    // A translation longer than the screen is cut at its edge rather than shown off it.
    if (work && work->width > 0) out.width = std::min(out.width, std::floor(work->width / e));
    // Taken after the cap, which rounds down: a work area of 1000 at scale 1.5 leaves 666 logical,
    // 999 physical, which still fits.
    const std::int32_t physical = toolbar::round_px(out.width * e);
    if (right_edge) out.origin.x = add_saturated(*right_edge, -physical);
    if (work && work->width > 0) {
        const std::int32_t right = add_saturated(work->x, work->width);
        // std::clamp needs an upper bound that is not below the lower one; when the menu fills the
        // area, the left edge wins.
        out.origin.x = std::clamp(out.origin.x, work->x, std::max(work->x, add_saturated(right, -physical)));
    }
    return out;
}

std::string payload_text(const command::ContextMenuPayload& payload) { return command::to_reply(payload).dump(); }

base::Status ContextMenu::create_window() {
    if (!env_.create) return base::fail("the floating-ball context menu cannot be built here");
    return env_.create();
}

base::Status ContextMenu::open(const std::string& caller, const command::ContextMenuPayload& payload) {
    {
        std::lock_guard lock(mutex_);
        // Kept before any step can fail and before the window is built, so a page that asks for
        // payload() while it loads gets this one.
        stored_ = payload;
    }
    auto menu = env_.find ? env_.find() : nullptr;
    if (!menu) {
        // Closed by the command that closes every window: built again here, once.
        if (auto created = create_window(); !created) {
            base::log::error(kTarget, "building the context menu window failed: " + created.error());
            return base::fail(created.error());
        }
        menu = env_.find ? env_.find() : nullptr;
        if (!menu) return base::fail("the context menu window is missing after it was built");
    }
    std::optional<Point> placed;
    if (payload.position) {
        auto origin = env_.caller_position(caller);
        if (!origin) return base::fail(origin.error());
        auto scale = env_.caller_scale(caller);
        if (!scale) return base::fail(scale.error());
        std::int32_t width = kMinWidth;
        {
            std::lock_guard lock(mutex_);
            width = width_;
            // Remembered for later width changes, which come without a position: fit() then holds
            // the right edge.
            right_aligned_ = payload.position->align == "left-top";
        }
        placed = menu_origin(*origin, *scale, *payload.position, width);
    }
    // A hidden menu is placed and sized before it appears, and the pages are told only once it is
    // shown and focused.
    if (auto fitted = fit(*menu, placed); !fitted) return fitted;
    if (auto shown = menu->show(); !shown) return shown;
    if (auto focused = menu->focus(); !focused) return focused;
    return env_.emit(kOpenEvent, payload_text(payload));
}

base::Status ContextMenu::refresh_width(const std::string& caller, std::int32_t width) {
    if (caller != kLabel) return {};
    {
        std::lock_guard lock(mutex_);
        width_ = clamp_menu_width(width);
    }
    // A hidden menu takes the width at its next open.
    auto menu = env_.find ? env_.find() : nullptr;
    if (!menu || !menu->is_visible()) return {};
    return fit(*menu, std::nullopt);
}

base::Status ContextMenu::fit(MenuWindow& menu, std::optional<Point> placed) {
    Point at;
    if (placed) {
        at = *placed;
    } else {
        auto where = menu.physical_position();
        if (!where) return base::fail(where.error());
        at = *where;
    }
    std::optional<MonitorArea> monitor;
    if (env_.monitor_from_point) {
        auto found = env_.monitor_from_point(at);
        if (!found) return base::fail(found.error());
        monitor = *found;
    }
    std::int32_t width = kMinWidth;
    double applied = kWidth;
    bool right_aligned = false;
    {
        std::lock_guard lock(mutex_);
        width = width_;
        applied = applied_width_;
        right_aligned = right_aligned_;
    }
    std::optional<std::int32_t> right_edge;
    // The right edge comes from the width the window has now, not the one asked for: at 500 with
    // 200 applied and scale 1 it is 700, so a new width of 260 puts the corner at 440.
    if (!placed && right_aligned) {
        const double e = monitor && monitor->scale > 0 ? monitor->scale : 1.0;
        right_edge = add_saturated(at.x, toolbar::round_px(applied * e));
    }
    const MenuFit fitted = fit_menu(at, width, monitor, right_edge);
    if (placed || fitted.origin != at) {
        if (auto moved = menu.set_physical_position(fitted.origin); !moved) return moved;
    }
    if (auto sized = menu.set_logical_size(fitted.width, kHeight); !sized) return sized;
    // Recorded only after the resize worked, so the next right edge is reckoned from the real
    // width.
    std::lock_guard lock(mutex_);
    applied_width_ = fitted.width;
    return {};
}

// The toolbar is told even when there is no window or hiding it failed.
void ContextMenu::hide() {
    if (auto menu = env_.find ? env_.find() : nullptr) (void)menu->hide();
    if (env_.emit_to) env_.emit_to("toolbar", kClosedEvent, "null");
}

void ContextMenu::on_focus_lost() {
    auto menu = env_.find ? env_.find() : nullptr;
    if (menu && menu->is_visible()) hide();
}

std::optional<command::ContextMenuPayload> ContextMenu::payload() const {
    std::lock_guard lock(mutex_);
    return stored_;
}

}  // namespace tamberlo_desktop_lib::window::context_menu
