#pragma once
// What the toolbar may open for its page: only a target that the user stored as a website or
// local bookmark in toolbar.json, and only in a form that opens content rather than reaching
// other hosts or devices. A page can write files and call commands; it must not pick what runs.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::window::toolbar {

// The schemes the bookmark page saves for websites.
bool is_bookmark_web_address(std::string_view target);
// A drive path ("C:\..." or "C:/..."); no UNC, device, "\\?\" or relative paths.
bool is_local_absolute_path(std::string_view target);

// `config` is toolbar.json's "bookmarkSchemeConfig", `legacy` its older flat "bookmarks" list
// (either may be missing or malformed). Succeeds when target equals the value of a stored website
// bookmark and is a web address, or of a stored local bookmark and is a local absolute path;
// otherwise "failed to open target: <target>".
base::Status check_bookmark_target(const std::optional<nlohmann::json>& config,
                                   const std::optional<nlohmann::json>& legacy, const std::string& target);

// check_bookmark_target against toolbar.json as the process's stores hold it now; without the
// stores or the file, nothing passes. The toolbar's port answers the bookmark command with it.
base::Status check_stored_bookmark(shell::App& app, const std::string& target);

}  // namespace tamberlo_desktop_lib::window::toolbar
