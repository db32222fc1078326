#pragma once
// The Windows side of start-up.

#include <chrono>
#include <optional>

#include "desktop/app/lib.h"

namespace tamberlo_desktop_lib::lib {

// ProductName and CurrentBuildNumber of the local machine's Windows NT key.
std::optional<OsVersion> windows_os_version();
// Since the system created this process, as start-up reports it.
std::optional<std::chrono::steady_clock::duration> process_age();

}  // namespace tamberlo_desktop_lib::lib
