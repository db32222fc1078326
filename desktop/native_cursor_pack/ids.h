#pragma once
// Folders, identifiers and file kinds shared by the pack import and the saved packs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::native_cursor_pack {

inline constexpr const char* kLogTarget = "tamberlo_desktop_lib::native_cursor_pack";

// native-cursor-drafts and native-cursor-packs in the local application data folder.
base::Result<std::filesystem::path> drafts_dir(const shell::App& app);
base::Result<std::filesystem::path> packs_dir(const shell::App& app);

// "<ms since 1970>-<pid>-<counter>" in lower-case hexadecimal; every call takes a new value of
// one process-wide counter.
std::string new_id();
// For tests: the identifier new_id() makes from these parts.
std::string format_id(unsigned __int128 millis, std::uint32_t pid, std::uint64_t counter);

// 1 to 80 bytes of "-", 0-9, a-f, A-F: safe to use as a folder name.
bool is_valid_id(std::string_view id);
inline constexpr const char* kInvalidId = "Invalid cursor pack identifier";

enum class AssetKind { Cur, Ani, Png, Inf };
std::optional<AssetKind> asset_kind(std::string_view name);
std::string_view kind_text(AssetKind kind);
bool is_zip_name(std::string_view name);

// A path as text: UTF-8, with invalid sequences replaced.
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(std::string_view text);

// The operating system's text for an error code.
std::string os_error(const std::error_code& error);

}  // namespace tamberlo_desktop_lib::native_cursor_pack
