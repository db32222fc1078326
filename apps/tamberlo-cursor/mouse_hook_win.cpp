/*
 * Turns Windows' low-level mouse messages into MouseEvents and hands them to callbacks kept in one
 * process-wide registry. The first hook() starts a thread that installs the hook and pumps
 * messages, and waits until that has worked or failed; later calls only add a callback. Events
 * arrive in hook_proc on that thread, which runs the callbacks under the registry's mutex.
 * unhook_all() empties the registry, ends the thread and joins it, after which hook() can start a
 * new one.
 */
#include "mouse_hook_win.h"

#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "system_cursor/win_error.h"

namespace tamberlo_cursor {
namespace {

// A low-level hook procedure has no user data, so the registry is process-wide (one hook thread).
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, MouseHook::Callback>> callbacks;
    std::uint64_t next_id = 1;
    // Zero means that no hook thread is running; hook() decides by it whether to start one.
    DWORD thread_id = 0;
    std::thread thread;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: the hook thread may outlive main
    return *r;
}

// Returns nullopt for messages that no callback should see. Only moves carry a position; both
// wheel directions become the same Wheel event.
std::optional<MouseEvent> translate(WPARAM message, const MSLLHOOKSTRUCT& info) {
    MouseEvent event;
    switch (message) {
        case WM_MOUSEMOVE:
            event.kind = MouseEvent::Kind::Move;
            event.x = info.pt.x;
            event.y = info.pt.y;
            return event;
        case WM_LBUTTONDOWN: return MouseEvent{MouseEvent::Kind::Press, MouseButton::Left};
        case WM_LBUTTONUP: return MouseEvent{MouseEvent::Kind::Release, MouseButton::Left};
        case WM_RBUTTONDOWN: return MouseEvent{MouseEvent::Kind::Press, MouseButton::Right};
        case WM_RBUTTONUP: return MouseEvent{MouseEvent::Kind::Release, MouseButton::Right};
        case WM_MBUTTONDOWN: return MouseEvent{MouseEvent::Kind::Press, MouseButton::Middle};
        case WM_MBUTTONUP: return MouseEvent{MouseEvent::Kind::Release, MouseButton::Middle};
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: return MouseEvent{MouseEvent::Kind::Wheel};
        default: return std::nullopt;  // extra buttons and the rest
    }
}

LRESULT CALLBACK hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION) {
        if (auto event = translate(wparam, *reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam))) {
            Registry& r = registry();
            // Held while the callbacks run, so a callback must not call hook() or unhook_all(),
            // which take the same mutex. In return, no callback is running once unhook_all() has
            // cleared the list, and what the callbacks refer to may then go away.
            std::lock_guard lock(r.mutex);
            for (auto& [id, callback] : r.callbacks) {
                try {
                    callback(*event);
                } catch (...) {
                    // Nothing may stop the event from reaching the next hook.
                }
            }
        }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

MouseHook::~MouseHook() = default;

base::Result<std::uint64_t> MouseHook::hook(Callback callback) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (r.thread_id != 0) {
            r.callbacks.emplace_back(r.next_id, std::move(callback));
            return r.next_id++;
        }
    }
    // Carries either the thread's id or the error text back, so hook() can report a failed
    // installation to its caller.
    std::promise<base::Result<DWORD>> started;
    auto ready = started.get_future();
    std::thread thread([&started] {
        // Windows calls a low-level hook on the thread that installed it, through that thread's
        // message loop, so installing and pumping must happen on the same thread.
        HHOOK hook = ::SetWindowsHookExW(WH_MOUSE_LL, hook_proc, ::GetModuleHandleW(nullptr), 0);
        if (!hook) {
            started.set_value(base::fail(system_cursor::last_error_text()));
            return;
        }
        MSG msg;
        ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // make the message queue
        // Published only after the queue exists; a WM_QUIT posted to a thread without a queue
        // would be lost.
        started.set_value(::GetCurrentThreadId());
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::UnhookWindowsHookEx(hook);
    });
    auto id = ready.get();
    if (!id) {
        // The thread is already returning, and destroying a joinable std::thread would end the
        // process.
        thread.join();
        return std::unexpected(id.error());
    }
    std::lock_guard lock(r.mutex);
    r.thread_id = *id;
    r.thread = std::move(thread);
    r.callbacks.emplace_back(r.next_id, std::move(callback));
    return r.next_id++;
}

void MouseHook::unhook_all() {
    Registry& r = registry();
    std::thread thread;
    {
        std::lock_guard lock(r.mutex);
        r.callbacks.clear();
        if (r.thread_id != 0) ::PostThreadMessageW(r.thread_id, WM_QUIT, 0, 0);
        r.thread_id = 0;
        thread = std::move(r.thread);
    }
    // Joined outside the lock: the hook thread may be waiting for the mutex in hook_proc and must
    // get it before it can see WM_QUIT.
    if (thread.joinable()) thread.join();
}

}  // namespace tamberlo_cursor
