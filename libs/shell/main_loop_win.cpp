#include <windows.h>

#include <deque>
#include <mutex>

#include "shell/platform.h"

namespace shell {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;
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

    void quit(int exit_code) override { ::PostMessageW(window_, kQuit, static_cast<WPARAM>(exit_code), 0); }

    bool on_loop_thread() const override { return ::GetCurrentThreadId() == thread_; }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<WindowsLoop*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == kRunPosted) {
            self->drain();
            return 0;
        }
        if (msg == kQuit) {
            ::PostQuitMessage(static_cast<int>(wparam));
            return 0;
        }
        return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    }

    void drain() {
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
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<MainLoop> make_windows_main_loop() { return std::make_unique<WindowsLoop>(); }

}  // namespace shell
