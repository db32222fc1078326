/*
 * Sizes and places the hover guide beside the ball, and runs the controller commands that show,
 * resize and dismiss it. Showing builds the window and then relies on the sync step to position
 * and reveal it; a new width from the guide's page goes through the same step. Sync reads the ball
 * anchor and width from shared state, so both must be stored before it runs. Dismissal is written
 * to the toolbar store before the window is destroyed.
 */
#include "desktop/window/toolbar/toolbar_hover_guide.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "desktop/window/toolbar/toolbar.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

// Only a boolean true under this key counts as dismissed; a missing value or another type lets the
// guide appear.
constexpr char kDismissedKey[] = "hoverGuideDismissed";

}  // namespace

std::int32_t clamp_guide_width(std::int32_t width) {
    return std::clamp(width, kHoverGuideMinWidth, kHoverGuideMaxWidth);
}

// The result refers into the argument, so the monitor must outlive it. A work area without a
// positive width is ignored, since it would cap the guide to nothing.
const Rect& work_area(const MonitorArea& monitor) {
    return monitor.work && monitor.work->width > 0 ? *monitor.work : monitor.rect;
}

GuidePlacement place_guide(const Anchor& anchor, const MonitorArea& monitor, double b, std::int32_t width) {
    // The scale is also a divisor below, so zero or a negative value falls back to 1.
    const double e = monitor.scale > 0 ? monitor.scale : 1.0;
    // A long translation needs a wider bubble than the Chinese one; cutting it would hide its end.
    const Rect& work = work_area(monitor);
    // Clamping comes before scaling to keep the product in range, and the cap after it because the
    // work area is physical: 437 × 1.5 rounds to 656, while 2000 × 1.5 = 3000 is cut to a 2880
    // work area.
    const std::int32_t gw = std::min(round_px(clamp_guide_width(width) * e), work.width);
    const std::int32_t gh = round_px(kHoverGuideHeight * e);
    // The ball's radius plus 6 logical pixels.
    const std::int32_t gap = round_px(6 * e) + half(round_px(b * e * 80));
    const Rect& r = monitor.rect;
    // Bounds takes right and bottom edges, not a width and height. The position is limited by the
    // whole monitor; the work area limits the width.
    const Bounds bounds{r.x, r.y, r.x + r.width, r.y + r.height};
    const Point at = place_hover_guide(anchor, bounds, gw, gh, gap);
    GuidePlacement out;
    out.rect = {at.x, at.y, gw, gh};
    // The side comes from where the guide landed, not from the preferred side, so it stays right
    // after a flip. Dividing by the scale gives the page logical pixels: (1000 - 796) / 1.5 = 136.
    if (anchor.direction == kVertical) {
        out.side = at.x < anchor.x ? "right" : "left";
        out.offset = (anchor.y - at.y) / e;
    } else {
        out.side = at.y < anchor.y ? "bottom" : "top";
        out.offset = (anchor.x - at.x) / e;
    }
    return out;
}

std::string guide_anchor_payload(const GuidePlacement& placement) {
    return nlohmann::json::array({placement.side, placement.offset}).dump();
}

// ---- the controller's part

base::Status Controller::sync_hover_guide() {
    auto guide = env_.guide.find ? env_.guide.find() : nullptr;
    if (!guide) return {};
    auto toolbar = env_.find_window();
    bool shown = false;
    if (toolbar) {
        auto visible = toolbar->is_visible();
        // A failed visibility query counts as hidden.
        shown = visible && *visible;
    }
    // Hiding comes before the anchor and monitor lookups, so it works even when the ball has no
    // known position.
    if (env_.capture->active() || !shown) return guide->hide();
    const auto anchor = state().ball_anchor.get();
    if (!anchor) return base::fail(kNoBallPosition);
    if (!env_.guide.monitor_from_point) return base::fail(kNoBallMonitor);
    // Two outcomes are told apart: the lookup itself failing, and a lookup that succeeds but finds
    // no monitor at that point.
    auto monitor = env_.guide.monitor_from_point({anchor->x, anchor->y});
    if (!monitor) return base::fail(monitor.error());
    if (!*monitor) return base::fail(kNoBallMonitor);
    const GuidePlacement placement = place_guide(*anchor, **monitor, read_ball_scale(), state().hover_guide_width.load());
    // The window moves first; if that fails the page is not told of a placement that did not
    // happen.
    if (auto placed = guide->set_topmost_rect(placement.rect); !placed) return placed;
    if (!env_.guide.emit) return {};
    return env_.guide.emit(kHoverGuideAnchorEvent, guide_anchor_payload(placement));
}

// False means the guide does not apply now; true means it was handled, including when it was
// dismissed or already open.
base::Result<bool> Controller::show_floating_ball_hover_guide(const std::string& caller) {
    if (caller != kLabel || env_.capture->active() || state().expanded.get() || state().bookmark_hover.get())
        return false;
    if (!env_.stores) return base::fail("the toolbar store is not available");
    auto store = env_.stores->open(kStoreFile, shell::StoreOptions{{}, false});
    if (!store) return base::fail(store.error());
    const auto dismissed = (*store)->get(kDismissedKey);
    // The type test comes first because get<bool> throws on a value that is not a boolean.
    if (dismissed && dismissed->is_boolean() && dismissed->get<bool>()) return true;
    if (env_.guide.find && env_.guide.find()) return true;
    if (!env_.guide.build) return base::fail("the floating-ball hover guide cannot be built here");
    auto built = env_.guide.build(read_protected(), state().hover_guide_width.load());
    if (!built) return base::fail(built.error());
    // Sync finds the new window through find. If placing fails, the window is destroyed so the
    // next attempt does not take it for an open guide; the placement error is the one reported.
    if (auto placed = sync_hover_guide(); !placed) {
        (void)(*built)->destroy();
        return base::fail(placed.error());
    }
    return true;
}

base::Status Controller::refresh_floating_ball_hover_guide(const std::string& caller, std::int32_t width) {
    if (caller != kHoverGuideLabel) return {};
    if (!env_.find_window()) return {};
    // Stored before syncing, which reads it from there; a later build uses it too.
    state().hover_guide_width.store(clamp_guide_width(width));
    return sync_hover_guide();
}

// The save decides the outcome: if it fails the guide remains open, and if it succeeds a guide
// that is already gone is still success.
base::Status Controller::dismiss_floating_ball_hover_guide(const std::string& caller) {
    if (caller != kHoverGuideLabel) return base::fail(kInvalidGuideWindow);
    if (!env_.stores) return base::fail("the toolbar store is not available");
    auto opened = env_.stores->open(kStoreFile, shell::StoreOptions{{}, false});
    if (!opened) return base::fail(opened.error());
    auto& store = **opened;
    const auto before = store.get(kDismissedKey);
    store.set(kDismissedKey, true);
    if (auto saved = store.save(); !saved) {
        // The guide stays, and so does what the store said of it.
        if (before)
            store.set(kDismissedKey, *before);
        else
            store.remove(kDismissedKey);
        return base::fail(saved.error());
    }
    auto guide = env_.guide.find ? env_.guide.find() : nullptr;
    if (!guide) return {};
    return guide->destroy();
}

}  // namespace tamberlo_desktop_lib::window::toolbar
