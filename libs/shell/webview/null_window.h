/*
 * Stubs out the window interface so that a subclass has little to write. Commands report success
 * without any effect, queries return fixed answers, and callbacks handed in are dropped without
 * being run. The only state is the label given at construction.
 */
#pragma once
// A webview window that does nothing and answers every query with a neutral value: the base of
// the fake windows tests make, which override only what they look at.

#include <string>
#include <utility>

#include "shell/webview/window.h"

namespace shell::webview {

class NullWebviewWindow : public WebviewWindow {
public:
    explicit NullWebviewWindow(std::string label) : label_(std::move(label)) {}

    std::string label() const override { return label_; }
    base::Status close() override { return {}; }
    base::Status show() override { return {}; }
    base::Status hide() override { return {}; }
    base::Status unminimize() override { return {}; }
    base::Status set_focus() override { return {}; }
    bool is_visible() const override { return true; }
    base::Status eval(const std::string&) override { return {}; }
    base::Status navigate(const std::string&) override { return {}; }
    base::Status post_message(const std::string&) override { return {}; }
    // Reports success but never runs the callback, so code that waits for the devtools answer
    // needs a subclass that calls it.
    base::Status call_devtools(const std::string&, const std::string&,
                               std::function<void(base::Result<std::string>)>) override {
        return {};
    }
    base::Status set_zoom(double) override { return {}; }
    base::Status set_size(LogicalSize) override { return {}; }
    base::Status set_position(LogicalPosition) override { return {}; }
    base::Status center() override { return {}; }
    base::Status set_ignore_cursor_events(bool) override { return {}; }
    // A successful result holding an empty optional: no monitor, rather than a failed query.
    base::Result<std::optional<Monitor>> current_monitor() const override { return std::nullopt; }
    base::Result<double> scale_factor() const override { return 1.0; }
    // Fails instead of succeeding silently, because there is no controller to pass by reference to
    // the callback.
    base::Status with_native_controller(std::function<void(NativeController&)>) override {
        return base::fail("no native controller");
    }
    // The handler is discarded; a fake that fires events must override this and keep it.
    void on_event(std::function<void(const WindowEvent&)>) override {}

protected:
    std::string label_;
};

}  // namespace shell::webview
