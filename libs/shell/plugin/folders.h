#pragma once
// Folders by the names pages use: "appData", "appLocalData", "appLog", "appConfig", "appCache",
// "resource", "document", "desktop", "picture", "download", "home", "temp".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {
class App;
}

namespace shell::plugin {

// Paths as the pages write them (UTF-8) and back; Windows separators on Windows.
std::filesystem::path path_from_text(std::string_view text);
std::string path_to_text(const std::filesystem::path& path);

// "unknown folder: <name>" for any other name; the system's text when the folder cannot be found.
base::Result<std::filesystem::path> folder_by_name(App& app, std::string_view name);

// The user's own folders, from the system ("document", "desktop", "picture", "download", "home",
// "temp"); none for any other name.
std::optional<base::Result<std::filesystem::path>> user_folder(std::string_view name);

}  // namespace shell::plugin
