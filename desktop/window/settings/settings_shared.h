#pragma once
// What the update and hotkey-conflict windows share: 400 x 500, undecorated, transparent, always
// on top, taking focus, centred after creation.

#include <string>

#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::dialog {

inline constexpr char kTitle[] = "Tamberlo鼠标助手";
inline constexpr shell::webview::LogicalSize kSize{400, 500};

shell::webview::WindowOptions options(const std::string& label, const std::string& route);

// Creates the window and centres it; failures are logged under `target` and end the opening.
void create_centred(shell::App& app, const shell::webview::WindowOptions& options, const char* target);

}  // namespace tamberlo_desktop_lib::window::dialog
