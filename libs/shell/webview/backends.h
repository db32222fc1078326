#pragma once
// Installing a webview backend on the application (Windows only).

#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "shell/app.h"
#include "shell/webview/assets.h"

namespace shell::webview {

#ifdef _WIN32
// The development host on 127.0.0.1:port (0: any free port). Logs its discovery line; events and
// scripts for pages go through it from then on.
base::Status start_devhost(App& app, std::uint16_t port, AssetSource assets);

// WebView2, with the asset table served from our own origin. user_data: the browser's profile
// folder. Fails when no runtime is installed; windows created later then fail the same way.
base::Status use_webview2(App& app, AssetSource assets, std::filesystem::path user_data);
#endif

// TAMBERLO_DEVHOST: a port number 0-65535; none when unset or not a port.
std::optional<std::uint16_t> devhost_port(const char* value);

}  // namespace shell::webview
