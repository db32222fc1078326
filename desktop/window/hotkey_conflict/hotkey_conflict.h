#pragma once
// The hotkey-conflict window (label `hotkey_conflict`), opened when registering hotkeys failed.

#include "shell/app.h"
#include "shell/webview/window.h"

namespace shell {
class StoreCollection;
}

namespace tamberlo_desktop_lib::window::hotkey_conflict {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::hotkey_conflict";
inline constexpr char kLabel[] = "hotkey_conflict";

shell::webview::WindowOptions options();

// Creates and centres the window unless it exists or `ignore` of the hotkey_conflict record in
// config.json is set.
void open(shell::App& app, shell::StoreCollection& stores);

}  // namespace tamberlo_desktop_lib::window::hotkey_conflict
