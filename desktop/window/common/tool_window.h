#pragma once
// The native tool windows of the spotlight, the magnifier and the screen zoom: their family of
// attributes (one borderless top-most window over one monitor), and the opening steps they share.

#include <memory>
#include <mutex>
#include <string>

#include "d2d/lens.h"
#include "desktop/app/config.h"
#include "shell/native_window.h"

namespace tamberlo_desktop_lib::window::tool_window {

struct Look {
    const char* label;
    const char* title;
    bool visible;      // when created
    bool transparent;  // per-pixel alpha
};

// Inner size and position are the monitor's; no frame, no shadow, top-most, not in the taskbar,
// not resizable, may take the focus.
shell::NativeWindowAttributes attributes(const Look& look, const shell::MonitorGeometry& monitor);

// The stored shape as the drawing layer names it.
d2d::LensShape to_d2d(config::LensShape shape);

// The stores a tool's window reads its record from and writes it to, set at start-up and read
// by the window procedure on the main thread.
class StoresSlot {
public:
    std::shared_ptr<shell::StoreCollection> get() const {
        std::lock_guard lock(mutex_);
        return stores_;
    }
    void set(std::shared_ptr<shell::StoreCollection> stores) {
        std::lock_guard lock(mutex_);
        stores_ = std::move(stores);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<shell::StoreCollection> stores_;
};

}  // namespace tamberlo_desktop_lib::window::tool_window
