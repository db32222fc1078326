#pragma once
// The native side of every webview window: a Win32 window built from the options, whose page is
// drawn by a backend's page view (a WebView2 controller, or a browser tab of the development host).

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "shell/webview/window.h"

namespace shell::webview::win {

class NativeWindow;

// What a backend puts inside the window.
class PageView {
public:
    virtual ~PageView() = default;
    // The window exists; the page is loaded from here on. Main thread.
    virtual void attach(NativeWindow& window, HWND hwnd) = 0;
    virtual void resize(const RECT& client) = 0;
    virtual base::Status eval(const std::string& script) = 0;
    virtual base::Status navigate(const std::string& route) = 0;
    virtual base::Status post_message(const std::string& data_json) = 0;
    virtual base::Status call_devtools(const std::string& method, const std::string& params_json,
                                       std::function<void(base::Result<std::string>)> done) = 0;
    virtual base::Status set_zoom(double factor) = 0;
    virtual base::Status with_native_controller(std::function<void(NativeController&)> fn) = 0;
    // Opens the page tools beside the page. Main thread.
    virtual base::Status open_devtools() { return base::fail(kNoPageTools); }
    // The window is being destroyed. Main thread.
    virtual void detach() = 0;
};

using PageViewFactory = std::function<std::unique_ptr<PageView>(const WindowOptions&)>;

class NativeWindow final : public WebviewWindow, public std::enable_shared_from_this<NativeWindow> {
public:
    NativeWindow(App& app, WindowOptions options, std::unique_ptr<PageView> view);
    ~NativeWindow() override;

    // Main thread: creates the Win32 window, places and shows it as the options say.
    base::Status create();

    std::string label() const override { return options_.label; }
    base::Status close() override;
    base::Status show() override;
    base::Status hide() override;
    base::Status unminimize() override;
    base::Status set_focus() override;
    bool is_visible() const override;

    base::Status eval(const std::string& script) override;
    base::Status navigate(const std::string& route) override;
    base::Status post_message(const std::string& data_json) override;
    base::Status call_devtools(const std::string& method, const std::string& params_json,
                               std::function<void(base::Result<std::string>)> done) override;
    base::Status set_zoom(double factor) override;
    base::Status set_size(LogicalSize size) override;
    base::Status set_position(LogicalPosition position) override;
    base::Status center() override;
    base::Status set_ignore_cursor_events(bool ignore) override;
    base::Result<std::optional<Monitor>> current_monitor() const override;
    base::Result<double> scale_factor() const override;
    base::Status with_native_controller(std::function<void(NativeController&)> fn) override;
    void on_event(std::function<void(const WindowEvent&)> handler) override;
    HandlerId add_event_handler(std::function<void(const WindowEvent&)> handler) override;
    void remove_event_handler(HandlerId id) override;
    base::Status set_content_protected(bool on) override;
    base::Status set_physical_size(PhysicalSize size) override;
    base::Status set_physical_position(PhysicalPosition position) override;
    std::optional<std::uintptr_t> native_handle() const override;

    base::Result<WindowState> state() const override;
    base::Result<std::optional<MonitorInfo>> monitor_info() const override;
    base::Status request_close() override;
    base::Status maximize() override;
    base::Status unmaximize() override;
    base::Status minimize() override;
    base::Status set_always_on_top(bool on) override;
    base::Status set_fullscreen(bool on) override;
    base::Status set_resizable(bool on) override;
    base::Status start_dragging() override;
    base::Status start_resize_dragging(ResizeEdge edge) override;
    base::Status open_devtools() override;

    App& app() { return app_; }
    HWND hwnd() const { return hwnd_; }
    const WindowOptions& options() const { return options_; }
    // A page view reports that its webview is ready (the hooks of the plug-ins run then).
    void webview_ready();
    // A page view reports that a page load starts; main thread.
    void page_loading() { fire({WindowEvent::Kind::PageLoading}); }

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    void fire(const WindowEvent& event);
    template <class F>
    auto on_main(F&& fn) const -> std::invoke_result_t<F>;

    App& app_;
    WindowOptions options_;
    std::unique_ptr<PageView> view_;
    HWND hwnd_ = nullptr;
    bool attached_ = false;
    std::shared_ptr<NativeWindow> self_;  // kept until the window is destroyed
    // While full-screen: the frame style and place to go back to. Main thread.
    struct Windowed {
        LONG_PTR style = 0;
        WINDOWPLACEMENT placement{};
    };
    std::optional<Windowed> windowed_;
    std::mutex handler_mutex_;
    std::function<void(const WindowEvent&)> handler_;
    std::vector<std::pair<HandlerId, std::function<void(const WindowEvent&)>>> handlers_;
    HandlerId next_handler_ = 1;
    std::atomic<HWND> handle_{nullptr};  // hwnd_ for other threads
};

// A backend: native windows whose pages are the factory's page views.
class NativeHost final : public Host {
public:
    explicit NativeHost(PageViewFactory factory) : factory_(std::move(factory)) {}
    base::Result<std::shared_ptr<WebviewWindow>> create(App& app, const WindowOptions& options) override;

private:
    PageViewFactory factory_;
};

}  // namespace shell::webview::win
