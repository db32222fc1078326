/*
 * Lets tests drive window code without a real webview. FakeHost::create builds a FakeWindow, keeps
 * a shared pointer to it and registers it with the app; calls such as show, navigate or set_zoom
 * then append a text entry to that window's log in the order they arrive. Results are steered
 * through public fields, which a test sets before the call that reads them. PlainWindow keeps no
 * log and answers that it is not a webview, for code that must tell the two kinds apart.
 */
#pragma once
// A webview backend that records what the windows were asked to do.

#include <memory>
#include <string>
#include <vector>

#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::testing {

class FakeWindow : public shell::webview::WebviewWindow {
public:
    FakeWindow(shell::App& app, shell::webview::WindowOptions options) : app_(app), options(std::move(options)) {}

    std::string label() const override { return options.label; }
    // The handler runs while the window is still registered, so it can still look the window up in
    // the app; the removal by label comes last.
    base::Status close() override {
        calls.push_back("close");
        if (handler) handler({shell::webview::WindowEvent::Kind::Destroyed});
        app_.remove_window(options.label);
        return {};
    }
    base::Status show() override { return record("show"); }
    base::Status hide() override { return record("hide"); }
    base::Status unminimize() override { return record("unminimize"); }
    base::Status set_focus() override { return record("focus"); }
    bool is_visible() const override { return true; }
    base::Status eval(const std::string& script) override { return record("eval " + script); }
    base::Status navigate(const std::string& route) override { return record("navigate " + route); }
    base::Status post_message(const std::string& data) override { return record("message " + data); }
    // The parameters are not logged and the callback is dropped without being called, so code that
    // waits for a devtools answer gets none here.
    base::Status call_devtools(const std::string& method, const std::string&,
                               std::function<void(base::Result<std::string>)>) override {
        return record("devtools " + method);
    }
    base::Status set_zoom(double factor) override {
        // A refused zoom returns before the log entry, so calls lists successful zooms alone. A
        // factor of 1.25 is logged as "zoom 1.250000".
        if (zoom_error) return base::fail(*zoom_error);
        return record("zoom " + std::to_string(factor));
    }
    base::Status set_size(shell::webview::LogicalSize size) override {
        // The log entry carries no dimensions, so the last requested size is kept here for tests
        // to compare.
        this->size = size;
        return record("size");
    }
    base::Status set_position(shell::webview::LogicalPosition) override { return record("position"); }
    base::Status center() override { return record("center"); }
    base::Status set_ignore_cursor_events(bool) override { return record("ignore"); }
    base::Result<std::optional<shell::webview::Monitor>> current_monitor() const override { return monitor; }
    base::Result<double> scale_factor() const override { return scale; }
    base::Status with_native_controller(std::function<void(shell::webview::NativeController&)> fn) override {
        if (!controller) return base::fail("no controller");
        // Runs before the call returns and leaves no entry in calls.
        fn(*controller);
        return {};
    }
    // Holds one handler: a later registration replaces the earlier one.
    void on_event(std::function<void(const shell::webview::WindowEvent&)> h) override { handler = std::move(h); }

    base::Status record(std::string call) {
        calls.push_back(std::move(call));
        return {};
    }

    shell::App& app_;
    shell::webview::WindowOptions options;
    std::vector<std::string> calls;
    std::optional<shell::webview::LogicalSize> size;
    std::optional<std::string> zoom_error;
    // Success with an empty optional means that no monitor was found, which is a different answer
    // from an error result.
    base::Result<std::optional<shell::webview::Monitor>> monitor = std::optional<shell::webview::Monitor>{};
    base::Result<double> scale = 1.0;
    // Not owned: the test keeps the controller alive for as long as the window may use it.
    shell::webview::NativeController* controller = nullptr;
    std::function<void(const shell::webview::WindowEvent&)> handler;
};

class FakeHost : public shell::webview::Host {
public:
    base::Result<std::shared_ptr<shell::webview::WebviewWindow>> create(
        shell::App& app, const shell::webview::WindowOptions& options) override {
        if (refuse) return base::fail("the event loop has ended");
        auto window = std::make_shared<FakeWindow>(app, options);
        // Copied before the window is registered. The value is not used up: later windows get it
        // too until the test resets it.
        if (next_monitor) window->monitor = *next_monitor;
        created.push_back(window);
        app.add_window(window);
        return window;
    }
    bool refuse = false;
    std::optional<base::Result<std::optional<shell::webview::Monitor>>> next_monitor;
    // Shared ownership keeps a window's log readable after close has removed it from the app.
    std::vector<std::shared_ptr<FakeWindow>> created;
};

// A native (non-webview) window, such as the canvas stands in for here.
class PlainWindow : public shell::Window {
public:
    explicit PlainWindow(std::string label) : label_(std::move(label)) {}
    std::string label() const override { return label_; }
    bool is_webview() const override { return false; }
    base::Status close() override { return {}; }
    base::Status show() override { return {}; }
    base::Status hide() override { return {}; }
    base::Status unminimize() override { return {}; }
    base::Status set_focus() override { return {}; }
    bool is_visible() const override { return true; }

private:
    std::string label_;
};

}  // namespace tamberlo_desktop_lib::window::testing
