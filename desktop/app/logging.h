#pragma once
// The program's log folder and its moved-aside files.

#include <filesystem>
#include <string>
#include <string_view>

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::logging {

inline constexpr std::size_t kKeptRotatedLogs = 6;

// `<local application data>/logs`.
std::filesystem::path log_folder(const shell::App& app);

// True when `file_name` is `<prefix><%Y-%m-%d_%H-%M-%S>.log` or the same with ".log.bak".
bool parse_log_timestamp(std::string_view prefix, std::string_view file_name);

// Deletes all but the newest six moved-aside logs of the product; silent whatever happens.
void prune_rotated_logs(const shell::App& app);
void prune_rotated_logs(const std::filesystem::path& folder, std::string_view product_name);

}  // namespace tamberlo_desktop_lib::logging
