#pragma once
// The settings window (label `settings`): the settings pages under "/settings".

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::settings {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::settings";
inline constexpr char kLabel[] = "settings";
inline constexpr char kCanvasLabel[] = "canvas";
inline constexpr char kTitle[] = "Tamberlo鼠标助手";
inline constexpr shell::webview::LogicalSize kDefaultSize{960, 640};

// "/settings", or "/settings/" followed by the path exactly as given.
std::string route(const std::optional<std::string>& path);

// 94 % of the monitor in logical pixels (the scale never below 1), at most 960 x 640; 960 x 640
// when the monitor is unknown.
shell::webview::LogicalSize size_for(const base::Result<std::optional<shell::webview::Monitor>>& monitor);

shell::webview::WindowOptions options(const std::optional<std::string>& path);

// What opening needs from the rest of the program.
struct Env {
    // Creates the canvas window again when it is missing; empty when its subsystem is absent.
    std::function<void(shell::App&)> recreate_canvas;
    // The tutorial's finish operation, run when the settings window is destroyed.
    std::function<void(shell::App&)> finish_session;
};

// Creates the settings window unless one exists. Without a canvas window it re-creates the
// canvas first (or goes on without it); while the program quits it does nothing.
void open(shell::App& app, const std::optional<std::string>& path, const Env& env = {});

// Restores, shows and focuses an open settings window (navigating it to `path` when one is
// given), or opens one.
void show_or_open(shell::App& app, const std::optional<std::string>& path, const Env& env = {});

// The window's own event handler: a destroyed settings window ends the tutorial session.
void on_window_event(shell::App& app, const shell::webview::WindowEvent& event, const Env& env);

// The command `open_settings_window` {path: text or null}.
base::Result<nlohmann::json> open_settings_window(shell::App& app, const std::optional<std::string>& path,
                                                  const Env& env = {});

}  // namespace tamberlo_desktop_lib::window::settings
