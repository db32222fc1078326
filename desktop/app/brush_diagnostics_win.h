#pragma once
// The diagnostics' figures on Windows: the registry, EnumDisplayDevicesW, a Toolhelp process
// snapshot with each process's times and working set, the memory status and the installed WebView2
// runtime's version.

#include <memory>

#include "desktop/app/brush_diagnostics.h"

namespace tamberlo_desktop_lib::brush_diagnostics {

std::shared_ptr<Collectors> make_win_collectors();

}  // namespace tamberlo_desktop_lib::brush_diagnostics
