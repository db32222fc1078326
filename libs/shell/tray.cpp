/*
 * Checks icon images before a host builds an icon from them, and turns tray event values into
 * debug text.
 */
#include "shell/tray.h"

#include "base/shortest.h"

#include <cmath>

namespace shell {

std::string to_string(MouseButton button) {
    switch (button) {
        case MouseButton::Left: return "Left";
        case MouseButton::Right: return "Right";
        case MouseButton::Middle: return "Middle";
    }
    // Reached only by a value outside the enumerators.
    return "Left";
}

std::string to_string(ButtonState state) { return state == ButtonState::Up ? "Up" : "Down"; }

namespace {
// Debug form of a float: shortest round trip, and always with a fraction ("1700.0").
std::string float_text(double value) {
    std::string text = base::shortest_text(value);
    // "1700" becomes "1700.0", while a text with a point or an exponent stays as it is. Infinities
    // and NaN get no suffix.
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}
}  // namespace

std::string invalid_icon_image(const RgbaImage& image) {
    if (image.width == 0 || image.height == 0 || image.width > 256 || image.height > 256)
        return "the tray icon has no image of a usable size";
    // The size must match exactly, as make_icon copies by it: 16x16 needs 1024 bytes.
    if (image.rgba.size() != std::size_t{image.width} * image.height * 4)
        return "the tray icon image is not " + std::to_string(image.width) + "x" + std::to_string(image.height) + " RGBA";
    return {};
}

std::string physical_position_text(double x, double y) {
    return "PhysicalPosition { x: " + float_text(x) + ", y: " + float_text(y) + " }";
}

}  // namespace shell
