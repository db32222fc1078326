/*
 * Runs closures and timers on one Windows thread through a hidden message-only window. Closures
 * and timers are kept in the object itself; window messages merely tell the thread to look there,
 * so other threads can add work and the window procedure carries it out. A single system timer
 * stands for the whole schedule and is set again whenever the earliest due time may have changed.
 * The loop must be created, run and destroyed on the same thread, because Windows ties a window
 * and its messages to the thread that created it.
 */
#include <windows.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "shell/platform.h"

namespace shell {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;
constexpr UINT kArmTimer = WM_APP + 3;
constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kClass[] = L"TamberloMainLoop";

// Closures posted to a message-only window, run by the thread's message loop.
class WindowsLoop final : public MainLoop {
public:
    WindowsLoop() : thread_(::GetCurrentThreadId()) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowsLoop::proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        ::RegisterClassExW(&wc);
        window_ = ::CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    }
    ~WindowsLoop() override {
        if (window_) ::DestroyWindow(window_);
    }

    bool post(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            // Checked under the lock that run() takes to set ended_, so a closure is not queued
            // once the loop has been marked as ended.
            if (ended_ || !window_) return false;
            queue_.push_back(std::move(fn));
        }
        return ::PostMessageW(window_, kRunPosted, 0, 0) != 0;
    }

    int run() override {
        MSG msg;
        int code = 0;
        while (true) {
            const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            // GetMessageW returns -1 on an error, which ends the loop with code 0; a return of 0
            // means WM_QUIT and carries the exit code.
            if (got == -1) break;
            if (got == 0) {
                code = static_cast<int>(msg.wParam);
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        return code;
    }

    // PostQuitMessage acts on the calling thread, so the request travels to the window first and
    // quit works from other threads. A negative code survives the trip: -1 widens to an all-ones
    // WPARAM and narrows back to -1.
    void quit(int exit_code) override { ::PostMessageW(window_, kQuit, static_cast<WPARAM>(exit_code), 0); }

    bool on_loop_thread() const override { return ::GetCurrentThreadId() == thread_; }

    TimerId start_timer(std::chrono::milliseconds delay, bool repeat, std::function<void()> fn) override {
        const TimerId id = timers_.add(TimerQueue::Clock::now(), delay, repeat, std::move(fn));
        rearm();
        return id;
    }

    bool cancel_timer(TimerId id) override {
        const bool cancelled = timers_.cancel(id);
        if (cancelled) rearm();
        return cancelled;
    }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // Null until WM_NCCREATE has stored the pointer; such messages get the default handling.
        auto* self = reinterpret_cast<WindowsLoop*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == kRunPosted) {
            self->drain();
            return 0;
        }
        if (self && msg == kArmTimer) {
            self->arm();
            return 0;
        }
        if (self && msg == WM_TIMER && wparam == kTimerId) {
            self->timers_.run_due(TimerQueue::Clock::now());
            // A system timer repeats until it is changed, so it must be set for the next entry or
            // killed after each run. If it fired early, run_due ran nothing and this waits for the
            // rest.
            self->arm();
            return 0;
        }
        if (msg == kQuit) {
            ::PostQuitMessage(static_cast<int>(wparam));
            return 0;
        }
        return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    }

    // The window's timer belongs to the loop's thread; other threads ask it to re-arm.
    void rearm() {
        if (on_loop_thread())
            arm();
        else if (window_)
            ::PostMessageW(window_, kArmTimer, 0, 0);
    }

    // One system timer, set for the earliest due entry of the schedule.
    void arm() {
        if (!window_) return;
        const auto due = timers_.next_due();
        if (!due) {
            ::KillTimer(window_, kTimerId);
            return;
        }
        // Rounded up so that the timer does not fire before the entry is due: 16.2 ms becomes 17.
        // An overdue entry gives zero or less and is raised to USER_TIMER_MINIMUM, as are very
        // short waits. Setting the same id replaces the previous timer.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - TimerQueue::Clock::now()).count();
        ::SetTimer(window_, kTimerId, static_cast<UINT>(std::max<long long>(wait, USER_TIMER_MINIMUM)), nullptr);
    }

    void drain() {
        // Empties the whole queue on one message, including closures posted meanwhile; the
        // messages left over find it empty. Each closure runs outside the lock, so it may call
        // post itself.
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return;
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
            fn();
        }
    }

    DWORD thread_;
    HWND window_ = nullptr;
    // Guards queue_ and ended_. The thread id and window are set in the constructor and then just
    // read, and the schedule has its own lock.
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool ended_ = false;
    TimerQueue timers_;
};

}  // namespace

std::unique_ptr<MainLoop> make_windows_main_loop() { return std::make_unique<WindowsLoop>(); }

}  // namespace shell
