/*
 * Fills in the attributes the tool windows share, taking label, title, visibility and transparency
 * from the look and size and place from the monitor, and maps the stored lens shape to the drawing
 * layer's.
 */
#include "desktop/window/common/tool_window.h"

namespace tamberlo_desktop_lib::window::tool_window {

shell::NativeWindowAttributes attributes(const Look& look, const shell::MonitorGeometry& monitor) {
    shell::NativeWindowAttributes a;
    a.label = look.label;
    a.title = look.title;
    a.width = monitor.width;
    a.height = monitor.height;
    a.x = monitor.left;
    a.y = monitor.top;
    a.visible = look.visible;
    a.transparent = look.transparent;
    a.decorations = false;
    a.shadow = false;
    a.always_on_top = true;
    a.skip_taskbar = true;
    a.resizable = false;
    a.minimizable = a.maximizable = a.closable = true;
    a.focus = true;
    return a;
}

d2d::LensShape to_d2d(config::LensShape shape) {
    switch (shape) {
        case config::LensShape::Square:
            return d2d::LensShape::square;
        case config::LensShape::Rectangle:
            return d2d::LensShape::rectangle;
        case config::LensShape::Circle:
            // Circle leaves the switch for the final return, which also answers a value outside
            // the three names.
            break;
    }
    return d2d::LensShape::circle;
}

}  // namespace tamberlo_desktop_lib::window::tool_window
