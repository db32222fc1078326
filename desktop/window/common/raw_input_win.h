#pragma once
// The process's one owner of raw input. Windows keeps one registration per device class per
// process: a second window's registration replaces the first's, and a removal removes it for
// every window. So no tool registers or removes raw input itself: each subscribes its window on
// open and unsubscribes it on close, and the owner keeps the registration (pointed at a hidden
// window of its own) while any subscriber wants that device class. Main thread only.

#include <windows.h>

#include <functional>

namespace tamberlo_desktop_lib::window::raw_input {

enum Devices : unsigned {
    kMouse = 1u << 0,
    kKeyboard = 1u << 1,
};

// One raw event of the mouse or the keyboard, as read from the owner's WM_INPUT.
using Handler = std::function<void(const RAWINPUT&)>;

// Subscribes the window (one subscription per window: a second call replaces the first) to the
// raw input of the given devices, delivered whichever window has the focus. False when a device
// class could not be registered; the subscription holds for what could be.
bool subscribe(HWND window, unsigned devices, Handler handler);
// Idempotent; the last subscriber of a device class removes its registration.
void unsubscribe(HWND window);

// For tests: the device classes registered now, and the owner's window (null before the first
// subscription).
unsigned registered_devices();
HWND owner_window();

}  // namespace tamberlo_desktop_lib::window::raw_input
