#pragma once
// Click-through over the page's empty parts and the Esc rule of the expanded bar, as the cursor
// poll calls them. They need the page's hit regions, which the toolbar page does not send yet:
// until then the window takes every click and Esc is left to the page.

#include <cstdint>

#include "desktop/window/toolbar_window.h"

namespace tamberlo_desktop_lib::window::toolbar {

class State;

void update_click_through(State& state, ToolbarWindow& window);
void handle_escape_key(State& state, ToolbarWindow& window, std::uintptr_t foreground, std::uintptr_t previous);

}  // namespace tamberlo_desktop_lib::window::toolbar
