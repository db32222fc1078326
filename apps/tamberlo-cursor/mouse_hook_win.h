#pragma once
// The low-level mouse hook: a thread of its own that owns the WH_MOUSE_LL hook, pumps its
// messages and hands every event to the registered callbacks. Every event is passed on to the
// next hook whatever the callbacks do.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"
#include "mouse_hook.h"

namespace tamberlo_cursor {

class MouseHook {
public:
    using Callback = std::function<void(const MouseEvent&)>;

    MouseHook() = default;
    ~MouseHook();
    MouseHook(const MouseHook&) = delete;
    MouseHook& operator=(const MouseHook&) = delete;

    // Registers a callback, starting the hook thread on first use; the error's display text.
    base::Result<std::uint64_t> hook(Callback callback);
    // Removes every callback and ends the hook thread.
    void unhook_all();
};

}  // namespace tamberlo_cursor
