#pragma once
// The Windows side of start-up.

#include <optional>

#include "desktop/app/lib.h"

namespace tamberlo_desktop_lib::lib {

// ProductName and CurrentBuildNumber of the local machine's Windows NT key.
std::optional<OsVersion> windows_os_version();

}  // namespace tamberlo_desktop_lib::lib
