#pragma once
// The spotlight's window: the toggle, the opening on the main thread, the subclass procedure with
// its 16 ms tick, the Alt+wheel resize and the focus that goes back to the settings window.

#include <memory>

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::window::spotlight {

// The toggle: asks an open spotlight to close, or opens one over the monitor under the pointer.
// Any thread; the window work runs on the main thread.
void open_spotlight(shell::App& app);
// Schedules the toggle on the main thread (the double middle click's way in).
void open_on_main_thread(shell::App& app);
// Main thread: focuses the settings window and tells it "onboarding-spotlight-closed".
void restore_guide_focus(shell::App& app);
// The stores the wheel handler reads and writes config.json through.
void set_stores(std::shared_ptr<shell::StoreCollection> stores);

}  // namespace tamberlo_desktop_lib::window::spotlight
