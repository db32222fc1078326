#pragma once
// Where the toolbar window lets the mouse through: the page's hit regions, or, while the page
// reports none, the built-in shapes of the ball, the orbit and the bar. Points are fractions of the
// window's client area. The decision itself (Controller::update_click_through) and the Esc rule
// live with the controller; these are the shape tests it runs every 16 ms.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "desktop/command/records.h"
#include "desktop/window/toolbar/toolbar_geometry.h"

namespace tamberlo_desktop_lib::window::toolbar {

// The page's list is scanned every tick: longer lists, or lists with values that are not finite,
// are not taken.
inline constexpr std::size_t kMaxHitRegions = 256;
bool hit_regions_acceptable(const std::vector<command::ToolbarHitRegion>& regions);

// Some region, in list order, holds the point (an ellipse region: the inscribed ellipse).
bool hit_regions_contain(const std::vector<command::ToolbarHitRegion>& regions, Fraction p);

// The built-in bar: the ball circle, then the tool band (horizontal) or column (vertical, with
// the settings strip beside it while the page shows a tool's settings).
bool bar_takes_input(std::string_view direction, std::string_view layout, const Metrics& m, bool settings_visible,
                     Fraction p);
// The open orbit's ring, less the band under the ball.
bool orbit_takes_input(Fraction p);
// The collapsed ball's circle in its 80 × 80 frame.
bool ball_takes_input(Fraction p);

// (cx / w, cy / h) for a client point inside a non-empty client area.
std::optional<Fraction> client_fraction(std::int32_t cx, std::int32_t cy, std::int32_t w, std::int32_t h);

}  // namespace tamberlo_desktop_lib::window::toolbar
