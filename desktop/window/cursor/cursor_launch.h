#pragma once
// Starting the overlay program: tamberlo-topcursor.exe first when asked, else (or when that
// fails) tamberlo-cursor.exe, each from the main program's own folder.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tamberlo_desktop_lib::window::cursor {

inline constexpr char kTopCursorExe[] = "tamberlo-topcursor.exe";
inline constexpr char kCursorExe[] = "tamberlo-cursor.exe";

struct ProgramStarter {
    // The full path of a program beside the running executable; none when that path is unknown.
    std::function<std::optional<std::string>(const std::string& file_name)> path_of;
    // Starts the program; its process id, or the Windows error code.
    std::function<std::expected<std::uint32_t, std::uint32_t>(const std::string& path)> start;
    // Starts a program whose manifest asks for UI access (tamberlo-topcursor.exe), which Windows
    // starts only through the shell (CreateProcessW gives ERROR_ELEVATION_REQUIRED, 740); same
    // answer. Empty: `start`.
    std::function<std::expected<std::uint32_t, std::uint32_t>(const std::string& path)> start_ui_access;
};

// The error record of a failed start, by Windows error code.
std::string start_failure_text(std::string_view file_name, std::uint32_t error);

// Starts one overlay program and logs each step; the process id of the one that started.
std::optional<std::uint32_t> launch_overlay_program(bool topcursor, const ProgramStarter& starter);

}  // namespace tamberlo_desktop_lib::window::cursor
