#include "desktop/command/ports.h"

#include <mutex>

#include "shell/app.h"

namespace tamberlo_desktop_lib::command {

Ports& ports(App& app) {
    // manage() refuses a second registration, so creation is serialised here.
    static std::mutex creating;
    if (Ports* found = app.try_state<Ports>()) return *found;
    std::lock_guard lock(creating);
    if (Ports* found = app.try_state<Ports>()) return *found;
    return app.manage<Ports>();
}

}  // namespace tamberlo_desktop_lib::command
