#pragma once
// The floating ball's context menu: a transparent webview window beside the ball that the toolbar
// page opens with the items and the place it chose. The native side keeps the last payload, places,
// sizes, shows and focuses the window, tells every page, and hides it again on a choice, an explicit
// hide or the loss of its focus.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "desktop/command/records.h"
#include "desktop/window/toolbar/toolbar_geometry.h"
#include "desktop/window/toolbar/toolbar_hover_guide.h"

namespace tamberlo_desktop_lib::window::context_menu {

inline constexpr char kLabel[] = "floating_ball_context_menu";
inline constexpr char kRoute[] = "/toolbar?view=context-menu";
inline constexpr char kTitle[] = "Floating Ball Menu";
inline constexpr double kWidth = 180;
inline constexpr double kHeight = 114;
// The page's measured width as kept: never narrower than the three-item menu, and at most a bound
// no monitor reaches, so that the physical width cannot overflow; the work area caps it where it is
// placed.
inline constexpr std::int32_t kMinWidth = 180;
inline constexpr std::int32_t kMaxWidth = 16384;
inline constexpr char kOpenEvent[] = "floating-ball-context-menu-open";
inline constexpr char kClosedEvent[] = "floating-ball-context-menu-closed";
inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::context_menu";

using toolbar::MonitorArea;
using toolbar::Point;

class MenuWindow {
public:
    virtual ~MenuWindow() = default;
    virtual base::Status set_physical_position(Point p) = 0;
    // The outer top-left corner, physical pixels.
    virtual base::Result<Point> physical_position() = 0;
    virtual base::Status set_logical_size(double width, double height) = 0;
    virtual base::Status show() = 0;
    virtual base::Status focus() = 0;
    virtual base::Status hide() = 0;
    virtual bool is_visible() = 0;
};

struct Env {
    std::function<std::shared_ptr<MenuWindow>()> find;
    // Builds the hidden window with its focus-loss handler.
    std::function<base::Status()> create;
    // The calling window's outer top-left corner (physical) and scale factor.
    std::function<base::Result<Point>(const std::string& label)> caller_position;
    std::function<base::Result<double>(const std::string& label)> caller_scale;
    // The monitor that holds a physical point; none: no cap but the kept bound.
    std::function<base::Result<std::optional<MonitorArea>>(Point)> monitor_from_point;
    std::function<base::Status(const std::string& event, const std::string& payload)> emit;
    std::function<void(const std::string& label, const std::string& event, const std::string& payload)> emit_to;
};

// Where the menu's top-left corner goes: the caller's origin plus the point scaled by the caller's
// scale; "top-left" lifts it by the menu's height, "left-top" moves it left by its logical width.
Point menu_origin(Point caller_origin, double scale, const command::ContextMenuPosition& position,
                  double width = kWidth);

struct MenuFit {
    Point origin;  // physical
    double width;  // logical
};
// The menu `width` logical pixels wide at `origin` (or ending at `right_edge`) on `monitor`: no
// wider than the monitor's work area, and moved sideways into it when it would reach past either
// edge. Without a monitor only the kept bound applies.
MenuFit fit_menu(Point origin, std::int32_t width, const std::optional<MonitorArea>& monitor,
                 std::optional<std::int32_t> right_edge = std::nullopt);
std::int32_t clamp_menu_width(std::int32_t width);
// The payload as the pages read it: keys in their declared order, defaults written out.
std::string payload_text(const command::ContextMenuPayload& payload);

class ContextMenu {
public:
    explicit ContextMenu(Env env) : env_(std::move(env)) {}

    base::Status create_window();
    base::Status open(const std::string& caller, const command::ContextMenuPayload& payload);
    // The menu page measured its items: the window takes that width from now on, and a shown
    // menu is resized at once. Only the menu's own page is heard.
    base::Status refresh_width(const std::string& caller, std::int32_t width);
    // Never fails: window and event errors are dropped.
    void hide();
    // The menu window lost the focus. Hiding it takes its focus too: only a menu still shown is
    // hidden, so one dismissal tells the toolbar once.
    void on_focus_lost();
    std::optional<command::ContextMenuPayload> payload() const;

private:
    // Sizes the window to the kept width at its corner; a menu that grew stays on its monitor, and
    // one placed by its right edge keeps that edge.
    base::Status fit(MenuWindow& menu, std::optional<Point> placed);

    Env env_;
    mutable std::mutex mutex_;
    std::optional<command::ContextMenuPayload> stored_;
    // The width the pages asked for, the one the window has now, and whether the last placement
    // named the menu's right edge.
    std::int32_t width_ = kMinWidth;
    double applied_width_ = kWidth;
    bool right_aligned_ = false;
};

}  // namespace tamberlo_desktop_lib::window::context_menu
