#pragma once
// The update window (label `update`): the update page, always on top.

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::update {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::update";
inline constexpr char kLabel[] = "update";

shell::webview::WindowOptions options();

// Creates and centres the update window unless it exists; an existing one is left as it is.
void open(shell::App& app);

// The command `open_update_window` {}.
base::Result<nlohmann::json> open_update_window(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::update
