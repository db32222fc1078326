#include "event_loop_win.h"

#include <timeapi.h>

#include <utility>

#include "cursor_app.h"
#include "system_cursor/win_error.h"

namespace tamberlo_cursor {
namespace {

constexpr wchar_t kWindowClass[] = L"TamberloCursorOverlay";

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// The loop running on this thread: the window's events go to it. Not a window property, which
// under Wine costs a server call on every message (each move of the window sends several).
thread_local EventLoop* t_loop = nullptr;

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* app = reinterpret_cast<CursorApp*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    EventLoop* loop = app ? t_loop : nullptr;
    switch (message) {
        case WM_SIZE:
            if (loop) app->window_event(*loop, WindowEvent::Resized);
            return 0;
        case WM_DPICHANGED:
            if (loop) app->window_event(*loop, WindowEvent::ScaleFactorChanged);
            return 0;
        case WM_DISPLAYCHANGE:
            if (loop) app->window_event(*loop, WindowEvent::DisplayChanged);
            break;
        case WM_CLOSE:
            // The program ends through the tick, never by destroying the window here.
            if (loop) app->window_event(*loop, WindowEvent::CloseRequested);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
            if (loop && pos && !(pos->flags & SWP_NOZORDER)) app->window_event(*loop, WindowEvent::OrderChanged);
            break;  // DefWindowProc still sends WM_SIZE and WM_MOVE
        }
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        case WM_NCHITTEST: return HTTRANSPARENT;
        default: break;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

bool register_class() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = window_proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = nullptr;  // the overlay never shows a cursor of its own
        wc.lpszClassName = kWindowClass;
        return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

}  // namespace

const char* window_event_name(WindowEvent event) {
    switch (event) {
        case WindowEvent::Resized: return "Resized";
        case WindowEvent::ScaleFactorChanged: return "ScaleFactorChanged";
        case WindowEvent::CloseRequested: return "CloseRequested";
        case WindowEvent::OrderChanged: return "OrderChanged";
        case WindowEvent::DisplayChanged: return "DisplayChanged";
    }
    return "Resized";
}

base::Result<std::shared_ptr<OverlayWindow>> OverlayWindow::create(CursorApp* app) {
    if (!register_class()) return base::fail("Could not register the overlay window class: " + system_cursor::last_error_text());
    // Layered and transparent: click-through. Tool window: no task-bar button. No-activate:
    // showing it never takes the keyboard from the user's window.
    const DWORD ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE;
    HWND hwnd = ::CreateWindowExW(ex_style, kWindowClass, L"tamberlo-cursor", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return base::fail("Could not create the overlay window: " + system_cursor::last_error_text());
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
    return std::shared_ptr<OverlayWindow>(new OverlayWindow(hwnd));
}

OverlayWindow::~OverlayWindow() {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(hwnd_);
}

void OverlayWindow::show() const { ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE); }
void OverlayWindow::hide() const { ::ShowWindow(hwnd_, SW_HIDE); }

bool OverlayWindow::set_cursor_hittest(bool on) const {
    LONG_PTR style = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
    style = on ? (style & ~static_cast<LONG_PTR>(WS_EX_TRANSPARENT)) : (style | WS_EX_TRANSPARENT | WS_EX_LAYERED);
    ::SetLastError(0);
    return ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, style) != 0 || ::GetLastError() == 0;
}

bool OverlayWindow::set_content_protected(bool on) const {
    return ::SetWindowDisplayAffinity(hwnd_, on ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE) != FALSE;
}

std::pair<std::uint32_t, std::uint32_t> OverlayWindow::inner_size() const {
    RECT rect{};
    if (!::GetClientRect(hwnd_, &rect)) return {0, 0};
    return {static_cast<std::uint32_t>(rect.right - rect.left), static_cast<std::uint32_t>(rect.bottom - rect.top)};
}

namespace {
thread_local ForegroundHook* t_foreground_hook = nullptr;
}

ForegroundHook::ForegroundHook(std::function<void()> on_change) : on_change_(std::move(on_change)) {
    if (t_foreground_hook) return;  // one per thread: the callback finds it through the thread
    hook_ = ::SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, on_event, 0, 0,
                              WINEVENT_OUTOFCONTEXT);
    if (hook_) t_foreground_hook = this;
}

ForegroundHook::~ForegroundHook() {
    if (!hook_) return;
    ::UnhookWinEvent(hook_);
    t_foreground_hook = nullptr;
}

void CALLBACK ForegroundHook::on_event(HWINEVENTHOOK hook, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    ForegroundHook* self = t_foreground_hook;
    if (self && self->hook_ == hook && self->on_change_) self->on_change_();
}

LoopAttachment::LoopAttachment(EventLoop& loop) : outer_(std::exchange(t_loop, &loop)) {}
LoopAttachment::~LoopAttachment() { t_loop = outer_; }

EventLoop::EventLoop() {
    // A 1 ms tick must not spin a core: the high-resolution timer where the system has it, else a
    // normal waitable timer with the system timer period raised to 1 ms (Wine, older Windows).
    timer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    high_resolution_ = static_cast<bool>(timer_);
    if (!timer_) {
        timer_.reset(::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS));
        raised_period_ = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    }
    wake_event_ = std::make_shared<base::win::UniqueKernelHandle>(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
}

EventLoop::~EventLoop() {
    if (raised_period_) ::timeEndPeriod(1);
}

bool EventLoop::wait() {
    HANDLE handles[2] = {nullptr, nullptr};
    DWORD count = 0;
    const bool wakeable = static_cast<bool>(*wake_event_);
    if (wakeable) handles[count++] = wake_event_->get();
    DWORD timeout = INFINITE;
    if (wake_at_) {
        Instant at = *wake_at_;
        if (quiet()) at = std::max(at, tick_started_ + kQuietPeriod);
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(at - Clock::now()).count();
        if (left <= 0) return true;
        LARGE_INTEGER due;
        due.QuadPart = -std::max<long long>(1, left / 100);  // relative, in 100 ns units
        if (timer_ && ::SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE)) {
            handles[count++] = timer_.get();
        }
        else
            timeout = static_cast<DWORD>((left + 999'999) / 1'000'000);  // whole milliseconds, rounded up
    }
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(count, handles, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (wakeable && woke == WAIT_OBJECT_0) last_activity_ = Clock::now();
    // A timer still armed after another wake-up is not cancelled (under Wine a server call, in the
    // way of the tick that a move woke): setting it again for the next wait resets it, and a wait
    // without it ends at worst once too early.
    return !(woke >= WAIT_OBJECT_0 && woke < WAIT_OBJECT_0 + count);
}

base::Status EventLoop::run(CursorApp& app) {
    const LoopAttachment attached(*this);
    app.resumed(*this);
    // Another window in front may have covered the overlay: put it on top again at the next tick.
    const ForegroundHook foreground([&] { app.window_event(*this, WindowEvent::OrderChanged); });
    MSG msg;
    // Under Wine every look into the queue is a server call, so a tick that the timer or the wake
    // event brought does not look.
    bool messages = true;
    while (!exit_) {
        while (messages && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                exit_ = true;
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (exit_) break;
        tick_started_ = Clock::now();
        // A pointer the tick saw move (also without a mouse event, as after SetCursorPos) or a
        // frame it drew keeps the fast tick going.
        const auto pointer_before = app.diagnostics.last_pointer;
        const auto frames_before = app.diagnostics.activity.frames_submitted;
        app.about_to_wait(*this);
        if (app.diagnostics.last_pointer != pointer_before || app.diagnostics.activity.frames_submitted != frames_before)
            note_activity();
        if (exit_) break;
        messages = wait();
    }
    return {};
}

}  // namespace tamberlo_cursor
