/*
 * Neither function touches its state or window: each writes one debug line on its first call and
 * does nothing afterwards.
 */
#include "desktop/window/toolbar_click_through.h"

#include <atomic>

#include "base/log.h"
#include "desktop/window/toolbar_geometry.h"

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

// Said once per run, not every 16 ms.
void not_yet(std::atomic<bool>& said, const char* what) {
    // exchange sets the flag and returns its old value in one step, so threads that race still log
    // once.
    if (!said.exchange(true)) base::log::debug(kTarget, std::string(what) + " is not available yet");
}

std::atomic<bool> g_click_through_said{false};
std::atomic<bool> g_escape_said{false};

}  // namespace

void update_click_through(State&, ToolbarWindow&) { not_yet(g_click_through_said, "toolbar click-through"); }

void handle_escape_key(State&, ToolbarWindow&, std::uintptr_t, std::uintptr_t) {
    not_yet(g_escape_said, "the toolbar's Esc rule");
}

}  // namespace tamberlo_desktop_lib::window::toolbar
