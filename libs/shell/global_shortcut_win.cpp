#include <windows.h>

#include "base/win/error_text.h"
#include "shell/global_shortcut.h"

namespace shell {
namespace {

constexpr wchar_t kClass[] = L"TamberloGlobalShortcuts";
constexpr UINT_PTR kPollTimer = 1;
// Fast enough that a release is acted on at once, slow enough to cost nothing.
constexpr UINT kPollMs = 15;

// RegisterHotKey on a message-only window of the thread that made it; WM_HOTKEY and the poll
// timer arrive through that thread's message loop.
class WindowsShortcutSystem final : public ShortcutSystem {
public:
    WindowsShortcutSystem() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &WindowsShortcutSystem::proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        ::RegisterClassExW(&wc);
        window_ = ::CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }
    ~WindowsShortcutSystem() override {
        if (window_) ::DestroyWindow(window_);
    }

    void attach(GlobalShortcuts* facility) {
        if (window_) ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(facility));
    }

    base::Status register_hotkey(std::uint32_t id, std::uint32_t modifiers, std::uint32_t key) override {
        if (!window_) return base::fail("global shortcuts have no window");
        if (!::RegisterHotKey(window_, static_cast<int>(id), modifiers | MOD_NOREPEAT, key))
            return base::fail(base::win::last_error_text());
        return {};
    }

    base::Status unregister_hotkey(std::uint32_t id) override {
        if (!window_) return base::fail("global shortcuts have no window");
        if (!::UnregisterHotKey(window_, static_cast<int>(id))) return base::fail(base::win::last_error_text());
        return {};
    }

    bool key_down(std::uint32_t key) override { return (::GetAsyncKeyState(static_cast<int>(key)) & 0x8000) != 0; }

    void set_polling(bool on) override {
        if (!window_) return;
        if (on)
            ::SetTimer(window_, kPollTimer, kPollMs, nullptr);
        else
            ::KillTimer(window_, kPollTimer);
    }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
        auto* facility = reinterpret_cast<GlobalShortcuts*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (facility && msg == WM_HOTKEY) {
            facility->on_hotkey(static_cast<std::uint32_t>(wparam));
            return 0;
        }
        if (facility && msg == WM_TIMER && wparam == kPollTimer) {
            facility->on_poll();
            return 0;
        }
        return ::DefWindowProcW(hwnd, msg, wparam, lparam);
    }

    HWND window_ = nullptr;
};

}  // namespace

std::shared_ptr<GlobalShortcuts> make_windows_global_shortcuts() {
    auto system = std::make_unique<WindowsShortcutSystem>();
    auto* raw = system.get();
    // The window reaches the facility through this pointer; the facility owns the window, so the
    // window goes first when the facility does.
    auto facility = std::make_shared<GlobalShortcuts>(std::move(system));
    raw->attach(facility.get());
    return facility;
}

}  // namespace shell
