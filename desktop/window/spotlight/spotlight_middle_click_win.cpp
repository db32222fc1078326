/*
 * Connects the system's low-level mouse hook to the double-press test and asks for the spotlight
 * when a pair completes. The install claims the app pointer, sets the enabled flag and then
 * registers the hook, whose callback hands the event to the test and passes it on to the next
 * hook. Only middle presses made while the flag is set reach the remembered press.
 */
#include "desktop/window/spotlight/spotlight_middle_click.h"

#include <windows.h>

#include "base/log.h"
#include "base/win/error_text.h"
#include "desktop/app/config.h"
#include "desktop/window/spotlight/spotlight_win.h"
#include "shell/app.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::spotlight_middle_click {
namespace {

// Set once by the install; its being set marks the hook as installed.
std::atomic<shell::App*> APP{nullptr};
std::mutex HOOK_MUTEX;
HHOOK HOOK = nullptr;
PressPairs LAST_PRESS;

HHOOK hook_handle() {
    std::lock_guard lock(HOOK_MUTEX);
    return HOOK;
}

Metrics system_metrics() {
    return Metrics{::GetDoubleClickTime(), ::GetSystemMetrics(SM_CXDOUBLECLK),
                   ::GetSystemMetrics(SM_CYDOUBLECLK)};
}

// Every mouse event of the desktop passes here on the main thread: read, decide, schedule, return.
LRESULT CALLBACK hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    HHOOK hook = hook_handle();
    // The hook contract asks that an event with a negative code be passed on unprocessed.
    if (lparam != 0 && code >= 0) {
        const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
        (void)on_mouse_event(static_cast<std::uint32_t>(wparam), event->pt.x, event->pt.y);
    }
    // Never consumed.
    return ::CallNextHookEx(hook, code, wparam, lparam);
}

}  // namespace

bool on_mouse_event(std::uint32_t message, std::int32_t x, std::int32_t y) {
    // Mouse moves leave here before the clock, the metrics or a mutex is touched, which keeps the
    // frequent events cheap.
    if (message != WM_MBUTTONDOWN || !ENABLED.load(std::memory_order_relaxed)) return false;
    const auto now = Clock::now();
    shell::App* app = APP.load();
    // The metrics are read at each press, so a changed double-click setting applies without a new
    // install.
    if (!app || !LAST_PRESS.press(now, x, y, system_metrics())) return false;
    window::spotlight::open_on_main_thread(*app);
    return true;
}

void install(shell::App& app, std::shared_ptr<shell::StoreCollection> stores) {
    shell::App* expected = nullptr;
    // Succeeds only while APP is null. It comes before the hook is registered, so the callback
    // finds the app already set.
    if (!APP.compare_exchange_strong(expected, &app)) {
        base::log::warn(kTarget, "spotlight middle-click: already installed");
        return;
    }
    // Without stores the config's default value decides.
    ENABLED.store(stores ? config::spotlight_config(*stores).middle_button_invoke
                         : config::SpotlightConfig{}.middle_button_invoke);
    HHOOK hook = ::SetWindowsHookExW(WH_MOUSE_LL, &hook_proc, nullptr, 0);
    if (!hook) {
        base::log::error(kTarget,
                         "SetWindowsHookExW(WH_MOUSE_LL) failed: " + base::win::last_error_text());
        return;
    }
    {
        std::lock_guard lock(HOOK_MUTEX);
        HOOK = hook;
    }
    base::log::info(kTarget, "spotlight: double middle-button (WH_MOUSE_LL) hook installed");
}

}  // namespace tamberlo_desktop_lib::spotlight_middle_click
