/*
 * Shares one raw input stream among the windows that subscribe to it. subscribe and unsubscribe
 * edit a single list, then update_registration compares the devices wanted by all entries with
 * those registered and changes just the difference. Input arrives at a message-only window,
 * created for the first registration and then kept, and owner_proc passes it to the handlers whose
 * device mask matches. The shared state in owner() has no lock, so calls and message handling
 * belong on one thread.
 */
#include "desktop/window/common/raw_input_win.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/win/error_text.h"
#include "desktop/window/common/tool_window_win.h"

namespace tamberlo_desktop_lib::window::raw_input {
namespace {

constexpr char kTarget[] = "tamberlo_desktop_lib::window::raw_input";
constexpr wchar_t kClassName[] = L"TamberloRawInputOwner";

struct Subscriber {
    HWND window;
    unsigned devices;
    Handler handler;
    std::uint64_t serial;  // tells a replaced or renewed subscription from the one a dispatch saw
};

struct Owner {
    HWND window = nullptr;
    // Classes that Windows accepted, not those wanted: a failed one stays clear, so the next
    // update tries it again.
    unsigned registered = 0;
    std::uint64_t next_serial = 1;
    std::vector<Subscriber> subscribers;
};

// Main thread only, like every tool window; never destroyed (the programs end with _Exit).
Owner& owner() {
    static Owner* o = new Owner;
    return *o;
}

unsigned device_of(const RAWINPUT& input) {
    return input.header.dwType == RIM_TYPEMOUSE ? kMouse : kKeyboard;
}

const Subscriber* find(std::uint64_t serial) {
    for (const auto& s : owner().subscribers)
        if (s.serial == serial) return &s;
    return nullptr;
}

LRESULT CALLBACK owner_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INPUT) {
        RAWINPUT input{};
        if (tool_window::read_raw_input(lparam, input)) {
            const unsigned device = device_of(input);
            // With serials 1, 2 and 3, if handler 1 unsubscribes 2, find(2) gives null and 3 is
            // still called. A subscription added meanwhile has a new serial and first hears the
            // next event.
            std::vector<std::uint64_t> serials;
            for (const auto& s : owner().subscribers)
                if (s.devices & device) serials.push_back(s.serial);
            // A handler may close its tool, or another, and so change the list: each is looked up
            // again before it is called.
            for (auto serial : serials)
                if (const Subscriber* s = find(serial)) {
                    // Called through a copy: a handler that unsubscribes its own window would
                    // otherwise destroy the function while it runs.
                    Handler handler = s->handler;
                    handler(input);
                }
        }
        // The system's clean-up of the input happens here.
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND ensure_window() {
    Owner& o = owner();
    if (o.window) return o.window;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &owner_proc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        base::log::warn(kTarget,
                        "raw input owner class not registered: " + base::win::last_error_text());
        return nullptr;
    }
    o.window = ::CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                                 nullptr);
    if (!o.window)
        base::log::warn(kTarget,
                        "raw input owner window not created: " + base::win::last_error_text());
    return o.window;
}

// On HID usage page 1, usage 2 is the mouse and 6 the keyboard.
USHORT usage_of(unsigned device) {
    return device == kMouse ? 2 : 6;
}
const char* name_of(unsigned device) {
    return device == kMouse ? "mouse" : "keyboard";
}

// Brings the registration in line with what the subscribers want; false when a wanted class
// could not be registered.
bool update_registration() {
    Owner& o = owner();
    unsigned wanted = 0;
    // Masks 3 and 2 give 3; when the first leaves, wanted is 2, so the mouse is removed and the
    // keyboard left untouched.
    for (const auto& s : o.subscribers) wanted |= s.devices;
    bool ok = true;
    for (unsigned device : {unsigned(kMouse), unsigned(kKeyboard)}) {
        const bool want = wanted & device, have = o.registered & device;
        if (want == have) continue;
        if (want) {
            HWND target = ensure_window();
            // RIDEV_INPUTSINK brings input even without the focus, and it needs a target window,
            // hence the null check on the next line.
            RAWINPUTDEVICE entry{1, usage_of(device), RIDEV_INPUTSINK, target};
            if (target && ::RegisterRawInputDevices(&entry, 1, sizeof entry)) {
                o.registered |= device;
            } else {
                // The loop goes on, so a failed mouse does not keep the keyboard from being
                // registered.
                ok = false;
                base::log::warn(kTarget,
                                std::string("raw ") + name_of(device) +
                                    " input not registered: " + base::win::last_error_text());
            }
        } else {
            // Windows rejects RIDEV_REMOVE unless the target is null.
            RAWINPUTDEVICE entry{1, usage_of(device), RIDEV_REMOVE, nullptr};
            (void)::RegisterRawInputDevices(&entry, 1, sizeof entry);
            o.registered &= ~device;
        }
    }
    return ok;
}

}  // namespace

bool subscribe(HWND window, unsigned devices, Handler handler) {
    Owner& o = owner();
    std::erase_if(o.subscribers, [window](const Subscriber& s) { return s.window == window; });
    o.subscribers.push_back({window, devices, std::move(handler), o.next_serial++});
    // Runs once, after both list changes, so renewing a subscription for the same devices does not
    // remove and re-register them.
    return update_registration();
}

void unsubscribe(HWND window) {
    Owner& o = owner();
    if (std::erase_if(o.subscribers, [window](const Subscriber& s) { return s.window == window; }))
        (void)update_registration();
}

unsigned registered_devices() {
    return owner().registered;
}

HWND owner_window() {
    return owner().window;
}

}  // namespace tamberlo_desktop_lib::window::raw_input
