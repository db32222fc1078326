#pragma once
// The magnifier's window: the toggle with its grab off the main thread through the capture
// service, the window over the monitor with the frozen picture, the subclass procedure with its
// 16 ms tick, and the immediate close from outside.

#include <memory>

#include "base/result.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::window::magnifier {

// The toggle: destroys an open magnifier at once, or grabs the monitor under the pointer (on the
// blocking pool) and opens the lens over it. Any thread.
void open_magnifier(shell::App& app);
// Destroys an open magnifier without the zoom-out and clears the desktop canvas's ink: true when
// one was open, false when none was, or the destroy request's error.
base::Result<bool> close_magnifier_if_open(shell::App& app);
// The stores the window reads its record from and the Alt+wheel writes to.
void set_stores(std::shared_ptr<shell::StoreCollection> stores);

}  // namespace tamberlo_desktop_lib::window::magnifier
