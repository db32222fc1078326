#pragma once
// For tests of native windows: a page view that is ready at once and does nothing else.

#include "shell/webview/win/native_window.h"

namespace shell::webview::win {

struct QuietView : PageView {
    void attach(NativeWindow& window, HWND) override { window.webview_ready(); }
    void resize(const RECT&) override {}
    base::Status eval(const std::string&) override { return {}; }
    base::Status navigate(const std::string&) override { return {}; }
    base::Status post_message(const std::string&) override { return {}; }
    base::Status call_devtools(const std::string&, const std::string&, std::function<void(base::Result<std::string>)>) override {
        return {};
    }
    base::Status set_zoom(double) override { return {}; }
    base::Status with_native_controller(std::function<void(NativeController&)>) override { return base::fail("none"); }
    void detach() override {}
};

// Runs the thread's window messages for about 100 ms, so that posted work and repaints happen.
inline void pump_messages() {
    for (int i = 0; i < 50; ++i) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(2);
    }
}

}  // namespace shell::webview::win
