#pragma once
// Native windows without a webview, by label: the overlay tools' plain windows, painted by their
// own code. Made on the main thread from an attribute builder; sizes and positions in physical
// pixels of the virtual screen.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "shell/app.h"

namespace shell {

// A monitor in physical pixels: its size and its top-left corner in the virtual screen.
struct MonitorGeometry {
    uint32_t width = 0, height = 0;
    int32_t left = 0, top = 0;
    friend bool operator==(const MonitorGeometry&, const MonitorGeometry&) = default;
};

struct NativeWindowAttributes {
    std::string label;
    std::string title;
    uint32_t width = 0, height = 0;  // inner size
    int32_t x = 0, y = 0;            // outer top-left corner
    bool visible = true;
    bool transparent = false;  // per-pixel alpha: the window shows only what its owner hands it
    bool decorations = true;
    bool shadow = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool resizable = true;
    bool minimizable = true, maximizable = true, closable = true;
    bool focus = true;
    friend bool operator==(const NativeWindowAttributes&, const NativeWindowAttributes&) = default;
};

class NativeWindow : public Window {
public:
    bool is_webview() const override { return false; }
    // The HWND as a number; 0 once the window is gone.
    virtual std::uintptr_t handle() const = 0;
    // Main thread or any: each runs on the main thread.
    virtual base::Status set_inner_size(uint32_t width, uint32_t height) = 0;
    virtual base::Status set_outer_position(int32_t x, int32_t y) = 0;
    virtual base::Status set_ignore_cursor_events(bool ignore) = 0;
};

using NativeWindowBuilder = std::function<NativeWindowAttributes()>;

// Runs the builder on the main thread (at once when called there), creates the window and
// registers it under its label. A label that already has a window is refused.
base::Result<std::shared_ptr<NativeWindow>> create_native_window(
    App& app, const NativeWindowBuilder& builder);

// Destroys the window with this handle on the main thread. Always posted, never run inline, so a
// window procedure may ask for its own end and return before it happens. A handle that no longer
// names a native window of ours is left alone.
base::Status destroy_native_window(App& app, std::uintptr_t handle);

}  // namespace shell
