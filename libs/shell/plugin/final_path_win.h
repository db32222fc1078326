#pragma once
// The path the system reports for an open handle (links and junctions followed), without the
// "\\?\" prefix; none when it cannot say. Shared by the scope's link checks and the opener.

#include <windows.h>

#include <filesystem>
#include <optional>

namespace shell::plugin::detail {
std::optional<std::filesystem::path> final_path_of(HANDLE handle);
}
