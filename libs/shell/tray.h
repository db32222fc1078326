#pragma once
// Tray icons by id with their menus. The Windows host is tray_win.cpp; tests use a fake.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace shell {

struct MenuItem {
    std::string id;  // empty for a separator
    std::string label;
    bool enabled = true;
    bool separator = false;

    static MenuItem item(std::string id, std::string label) { return {std::move(id), std::move(label), true, false}; }
    static MenuItem make_separator() { return {"", "", true, true}; }
};

struct Menu {
    std::vector<MenuItem> items;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct IconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
    double x = 0;  // physical screen coordinates of the pointer
    double y = 0;
};

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Why `image` cannot be shown as an icon, or empty when it can.
std::string invalid_icon_image(const RgbaImage& image);

struct TrayIconSpec {
    std::string id;
    std::string tooltip;
    Menu menu;
    bool menu_on_left_click = false;
    std::function<void(const std::string& item_id)> on_menu;
    std::function<void(const IconEvent&)> on_icon;
    RgbaImage icon;  // required: a host refuses an icon without an image
};

class TrayHost {
public:
    virtual ~TrayHost() = default;
    virtual base::Status create(TrayIconSpec spec) = 0;
    virtual bool exists(const std::string& id) const = 0;
    virtual base::Status set_menu(const std::string& id, Menu menu) = 0;
    virtual void remove(const std::string& id) = 0;
    // A balloon on the icon; fails when there is no icon to show it on.
    virtual base::Status notify(const std::string& /*title*/, const std::string& /*body*/) {
        return base::fail("this tray cannot show notifications");
    }
};

// "Left", "Right", "Middle"; "Up", "Down"; "PhysicalPosition { x: 1700.0, y: 1050.0 }".
std::string to_string(MouseButton button);
std::string to_string(ButtonState state);
std::string physical_position_text(double x, double y);

}  // namespace shell
