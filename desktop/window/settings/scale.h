#pragma once
// Keeps each webview's rasterization scale equal to the display scale of its window, instead of
// leaving it to WebView2's own monitor tracking.

#include <string>

#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::webview_scale {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::webview_scale";
inline constexpr char kPluginName[] = "webview-scale";

// The plug-in: its webview-created hook and the application-wide window-event hook.
void init(shell::App& app);

void on_webview_ready(shell::webview::WebviewWindow& webview);
void on_window_event(shell::webview::WebviewWindow& window, const shell::webview::WindowEvent& event);
void apply_display_scale(shell::webview::WebviewWindow& webview, double scale);
// The native step, on the main thread; returns the HRESULT (0 on success).
long set_rasterization_scale(const std::string& label, double scale, shell::webview::NativeController& controller);

// Shortest decimal form: "1", "1.25", "1.5", "2".
std::string scale_text(double scale);

}  // namespace tamberlo_desktop_lib::webview_scale
