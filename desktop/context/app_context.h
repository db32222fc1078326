#pragma once
// The application context: the immutable record the shell is built from. Everything in it is
// program data written by the build step; building it reads nothing from disk.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "desktop/context/asset_table.h"
#include "desktop/context/csp.h"
#include "desktop/context/generated.h"
#include "desktop/context/serve.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::context {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // after "-"
    std::string build;  // after "+"
    friend bool operator==(const Version&, const Version&) = default;
};

// Semantic version text: MAJOR.MINOR.PATCH with optional "-pre" and "+build", no leading zeros.
base::Result<Version> parse_version(std::string_view text);

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // empty when the build names no release server
    std::string pubkey;                  // Base64 of a minisign public-key file; empty when unset
    std::string install_mode;            // "passive"
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<std::string> windows;  // none: every window is created at run time
    bool with_global_page_api = true;
    DirectiveMap csp;
    bool csp_per_page_changes = true;  // the shell adds hashes (and nonces) per served page
    std::vector<std::string> asset_protocol_scope;
    std::string dev_url;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    std::vector<std::string> external_bin;
    nlohmann::json plugins;  // {"updater": {...}}, as the updater reads it
    UpdaterConfig updater;
};

struct Icon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const unsigned char> rgba;
};

struct PackageInfo {
    std::string name;
    Version version;
    std::string authors;
    std::string description;
    std::string crate_name;  // the program's name
};

struct AppContext {
    Config config;
    const AssetTable* assets = nullptr;
    Icon default_window_icon;
    PackageInfo package_info;
};

// From the program's own generated data. Throws only on a broken build (an unreadable version).
AppContext build_app_context();
// The same from any generated data; for tests.
AppContext build_app_context(const AssetTable& assets, const BuildData& data);

// The context as the application holds it: built once at start-up (lib::run), then shared
// read-only by whoever needs it (the tray's icon, the webview backends' assets and policy).
void manage(shell::App& app, std::shared_ptr<const AppContext> context);
// The application's context; null before manage().
std::shared_ptr<const AppContext> of(const shell::App& app);

// A page's request answered from the context's table under its policy (what the shell's scheme
// handler calls).
inline base::Result<AssetResponse> serve_asset(const AppContext& ctx, std::string_view path) {
    return serve_asset(*ctx.assets, ctx.config.csp, path);
}

}  // namespace tamberlo_desktop_lib::context
