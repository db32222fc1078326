#pragma once
// The floating ball's hover guide: a small bubble window beside the ball that explains a click
// and a double click, shown the first time the pointer enters the ball and kept next to it until
// the user dismisses it for good. The commands and the placement run in the controller
// (Controller::show_floating_ball_hover_guide and its siblings); this is its window seam and the
// placement arithmetic.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "desktop/window/toolbar/toolbar_geometry.h"

namespace tamberlo_desktop_lib::window::toolbar {

inline constexpr char kHoverGuideRoute[] = "/toolbar?view=hover-guide";
inline constexpr char kHoverGuideTitle[] = "Floating Ball Guide";
inline constexpr std::int32_t kHoverGuideHeight = 74;
inline constexpr char kHoverGuideAnchorEvent[] = "floating-ball-hover-guide-anchor";
inline constexpr char kInvalidGuideWindow[] = "Invalid floating ball guide window";
inline constexpr char kNoBallPosition[] = "No floating ball position";
inline constexpr char kNoBallMonitor[] = "No floating ball monitor";

class GuideWindow {
public:
    virtual ~GuideWindow() = default;
    virtual base::Status hide() = 0;
    // SetWindowPos(HWND_TOPMOST, SWP_SHOWWINDOW | SWP_NOACTIVATE): shown without the focus.
    virtual base::Status set_topmost_rect(const Rect& rect) = 0;
    virtual base::Status destroy() = 0;
    virtual base::Status set_content_protected(bool on) = 0;
};

// A monitor's full rectangle, its scale factor and its work area (the monitor less the taskbar;
// none: the whole monitor).
struct MonitorArea {
    Rect rect;
    double scale = 1.0;
    std::optional<Rect> work;
};
// Where a floating helper may reach on that monitor: its work area, or the whole monitor when it
// reports none.
const Rect& work_area(const MonitorArea& monitor);

struct GuideReach {
    std::function<std::shared_ptr<GuideWindow>()> find;
    // Built hidden, never focused, top-most, HOVER_GUIDE_WIDTH × 74 logical pixels.
    std::function<base::Result<std::shared_ptr<GuideWindow>>(bool content_protected, std::int32_t width)> build;
    std::function<base::Result<std::optional<MonitorArea>>(Point)> monitor_from_point;
    // To every window; payload JSON text.
    std::function<base::Status(const std::string& event, const std::string& payload)> emit;
};

struct GuidePlacement {
    Rect rect;
    const char* side = "bottom";  // the guide's edge that faces the ball
    double offset = 0;            // the ball centre along that edge, logical pixels
};
// The guide for the ball at `anchor` on a monitor of scale e, ball scale b, logical width: as wide
// as its page measured it, but never wider than the monitor's work area.
GuidePlacement place_guide(const Anchor& anchor, const MonitorArea& monitor, double b, std::int32_t width);
// The anchor event's payload: [side, offset].
std::string guide_anchor_payload(const GuidePlacement& placement);
// The page's measured width as kept: at least 64 logical pixels, and at most a bound no monitor
// reaches, so that the physical width cannot overflow; the work area caps it where it is placed.
inline constexpr std::int32_t kHoverGuideMinWidth = 64;
inline constexpr std::int32_t kHoverGuideMaxWidth = 16384;
std::int32_t clamp_guide_width(std::int32_t width);

}  // namespace tamberlo_desktop_lib::window::toolbar
