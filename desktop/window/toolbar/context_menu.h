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

namespace tamberlo_desktop_lib::window::context_menu {

inline constexpr char kLabel[] = "floating_ball_context_menu";
inline constexpr char kRoute[] = "/toolbar?view=context-menu";
inline constexpr char kTitle[] = "Floating Ball Menu";
inline constexpr double kWidth = 180;
inline constexpr double kHeight = 114;
inline constexpr char kOpenEvent[] = "floating-ball-context-menu-open";
inline constexpr char kClosedEvent[] = "floating-ball-context-menu-closed";
inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::context_menu";

using toolbar::Point;

class MenuWindow {
public:
    virtual ~MenuWindow() = default;
    virtual base::Status set_physical_position(Point p) = 0;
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
    std::function<base::Status(const std::string& event, const std::string& payload)> emit;
    std::function<void(const std::string& label, const std::string& event, const std::string& payload)> emit_to;
};

// Where the menu's top-left corner goes: the caller's origin plus the point scaled by the caller's
// scale; "top-left" lifts it by the menu's height, "left-top" moves it left by its width.
Point menu_origin(Point caller_origin, double scale, const command::ContextMenuPosition& position);
// The payload as the pages read it: keys in their declared order, defaults written out.
std::string payload_text(const command::ContextMenuPayload& payload);

class ContextMenu {
public:
    explicit ContextMenu(Env env) : env_(std::move(env)) {}

    base::Status create_window();
    base::Status open(const std::string& caller, const command::ContextMenuPayload& payload);
    // Never fails: window and event errors are dropped.
    void hide();
    // The menu window lost the focus. Hiding it takes its focus too: only a menu still shown is
    // hidden, so one dismissal tells the toolbar once.
    void on_focus_lost();
    std::optional<command::ContextMenuPayload> payload() const;

private:
    Env env_;
    mutable std::mutex mutex_;
    std::optional<command::ContextMenuPayload> stored_;
};

}  // namespace tamberlo_desktop_lib::window::context_menu
