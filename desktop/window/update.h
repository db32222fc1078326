#pragma once
// The update window (label `update`): the update page, always on top.

#include <functional>
#include <string>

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

// Saves every store before the installer takes over; only the update window may ask. Waits on the
// blocking pool, so it must not be called on the main thread.
base::Status prepare_update(shell::App& app, const std::string& caller_label, std::function<void()> save_all);

// The command `open_update_window` {}.
base::Result<nlohmann::json> open_update_window(shell::App& app);

}  // namespace tamberlo_desktop_lib::window::update
