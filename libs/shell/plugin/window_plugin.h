#pragma once
// The window and webview plug-ins' view of the desktop, and the JSON shapes they answer with.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/invoke.h"
#include "shell/plugin/plugin.h"
#include "shell/webview/window.h"

namespace shell {
class App;
}

namespace shell::plugin {

// The screen the window plug-in asks about monitors, the pointer and the theme: the platform's
// unless another was given (tests give a fake). Callable before or after install_window.
void use_screen(App& app, std::shared_ptr<webview::Screen> screen);
std::shared_ptr<webview::Screen> screen(App& app);

// {"x":N,"y":N}, {"width":N,"height":N}, and a monitor with its work area and scale.
nlohmann::json to_json(webview::PhysicalPosition position);
nlohmann::json to_json(webview::PhysicalSize size);
nlohmann::json to_json(const webview::MonitorInfo& monitor);
nlohmann::json to_json(const std::optional<webview::MonitorInfo>& monitor);

// "window not found: <label>", "webview not found: <label>".
std::string window_not_found(const std::string& label);
std::string webview_not_found(const std::string& label);

// The `label` argument: the window or webview to act on; the caller's own when it is missing.
base::Result<std::string> target_label(const Call& call);

// Runs op on the main thread with the webview window of label, once the delivering call has
// returned (a page's webview may be torn down by op, which must not happen inside its own
// callback), and answers null, op's error, or not_found when the label has no webview window.
using WindowOp = std::function<base::Status(webview::WebviewWindow&)>;
void run_window_op(App& app, const std::string& label, WindowOp op, std::string not_found, Responder respond);

}  // namespace shell::plugin
