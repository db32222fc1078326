#pragma once
// Starting the overlay program: tamberlo-topcursor.exe first when asked, else (or when that
// fails) tamberlo-cursor.exe, each from the main program's own folder.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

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

// Runs a body on a thread of its own, or says why it could not.
using ThreadStarter = std::function<base::Status(std::function<void()> body)>;

// launch_overlay_program on a thread of its own, so that start-up goes on while Windows creates the
// process. `decided` gets the outcome exactly once, on that thread. When no thread can be started
// the launch runs on the calling thread instead: the overlay still starts, only not beside.
// Empty `spawn`: a thread of the shell named "cursor-launch".
void launch_overlay_program_beside(bool topcursor, ProgramStarter starter,
                                   std::function<void(std::optional<std::uint32_t>)> decided,
                                   const ThreadStarter& spawn = {});

}  // namespace tamberlo_desktop_lib::window::cursor
