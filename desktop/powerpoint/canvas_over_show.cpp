/*
 * Decides on each turn whether the canvas window needs changing, and changes it through
 * CanvasDesk. enter_canvas_fullscreen first checks whether it may act, enters full-screen if
 * needed and clears frame styles. It then collects PlacementFacts, partly from two walks down the
 * z-order, and placement_flags turns them into one set_window_pos call or none.
 */
#include "desktop/powerpoint/canvas_over_show.h"

#include <algorithm>

#include "base/log.h"
#include "desktop/powerpoint/bridge.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

bool is_own(const std::vector<DeskWindow>& own, DeskWindow window) {
    return std::find(own.begin(), own.end(), window) != own.end();
}

// A rectangle that could not be read counts as different, which leads to a new placement.
bool same_rect(const std::optional<Rect>& a, const Rect& b) {
    return a && a->left == b.left && a->top == b.top && a->right == b.right && a->bottom == b.bottom;
}

}  // namespace

// Starting at the first own window is enough: any own window above it cannot be the lowest. With
// the order toolbar, canvas, controls the result is controls.
DeskWindow insert_after_window(CanvasDesk& desk, const std::vector<DeskWindow>& own) {
    if (own.empty()) return kTopmost;
    DeskWindow lowest = own.front();
    DeskWindow at = own.front();
    for (std::size_t step = 0; step < kZWalkLimit; ++step) {
        at = desk.next_below(at);
        if (at == 0) break;
        if (is_own(own, at)) lowest = at;
    }
    return lowest;
}

bool misordered(CanvasDesk& desk, DeskWindow canvas, const std::vector<DeskWindow>& own) {
    DeskWindow at = canvas;
    for (std::size_t step = 0; step < kZWalkLimit; ++step) {
        at = desk.next_below(at);
        if (at == 0) return false;
        if (is_own(own, at)) return true;
    }
    return false;
}

bool clear_frame_styles(CanvasDesk& desk, DeskWindow window) {
    bool changed = false;
    const std::uint32_t style = desk.style(window);
    if (style & kFrameStyleBits) {
        desk.set_style(window, style & ~kFrameStyleBits);
        changed = true;
    }
    const std::uint32_t ex = desk.ex_style(window);
    if (ex & kFrameExStyleBits) {
        desk.set_ex_style(window, ex & ~kFrameExStyleBits);
        changed = true;
    }
    return changed;
}

std::optional<std::uint32_t> placement_flags(const PlacementFacts& f) {
    // Without take_over this does not hold, so such a canvas gets flags that hide it: 0x10 | 0x80
    // | 0x04 = 0x94.
    if (f.topmost && f.visible && f.matches && f.take_over && !f.misordered && !f.styles_changed)
        return std::nullopt;
    std::uint32_t flags = kSwpNoActivate;
    flags |= f.take_over ? kSwpShowWindow : (kSwpHideWindow | kSwpNoZOrder);
    // Windows keeps frame data cached, so changed style bits take effect in the frame only with
    // this flag.
    if (f.styles_changed) flags |= kSwpFrameChanged;
    return flags;
}

void enter_canvas_fullscreen(CanvasDesk& desk, DeskWindow show_window, const Rect& fallback,
                             bool take_over) {
    if (!desk.presentation_mode()) return;
    if (desk.zoom_opening()) return;  // the zoom is taking its picture of the screen
    const Rect target = desk.monitor_rect(show_window, fallback);
    if (!desk.canvas_exists()) return;

    const auto fullscreen = desk.canvas_fullscreen();
    // A state that could not be read is handled like not being full-screen.
    if (!fullscreen || !*fullscreen) {
        // Hidden before the move, so the canvas does not appear on the show while it is not wanted
        // there.
        if (!take_over) desk.hide_canvas();
        // Moved first, so that full-screen is entered on the show's monitor.
        base::Status changed = desk.move_canvas(target.left, target.top);
        if (changed) changed = desk.set_canvas_fullscreen(true);
        // A failure is only logged; the placement below still runs.
        if (!changed) {
            base::log::warn(kTarget, "powerpoint.canvas could not enter fullscreen: " + changed.error());
        } else {
            base::log::info(kTarget, std::string("powerpoint.canvas entered fullscreen visible=") +
                                         (take_over ? "true" : "false"));
            if (auto posted = desk.post_frame_guard(); !posted)
                base::log::warn(kTarget, "powerpoint.canvas frame cleanup could not be scheduled: " +
                                             posted.error());
        }
    }

    const auto canvas = desk.canvas_handle();
    if (!canvas || *canvas == 0) return;
    const auto own = desk.own_windows();
    const bool visible = desk.is_visible(*canvas);
    // Already hidden and not wanted: there is nothing left to place.
    if (!visible && !take_over) return;

    const bool styles_changed = clear_frame_styles(desk, *canvas);
    const std::uint32_t ex = desk.ex_style(*canvas);

    PlacementFacts facts;
    facts.matches = same_rect(desk.window_rect(*canvas), target);
    const DeskWindow after = insert_after_window(desk, own);
    facts.misordered = misordered(desk, *canvas, own);
    facts.topmost = (ex & kExTopmost) != 0;
    facts.visible = visible;
    facts.take_over = take_over;
    facts.styles_changed = styles_changed;
    if (const auto flags = placement_flags(facts))
        desk.set_window_pos(*canvas, after, target, *flags);
}

}  // namespace tamberlo_desktop_lib::powerpoint
