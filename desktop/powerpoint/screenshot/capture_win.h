#pragma once
// Binds the monitor's turn capture to slide capture over Win32 and GDI.

namespace shell {
class App;
}

#include <memory>

namespace tamberlo_desktop_lib::powerpoint_screenshot {

class CaptureDesk;

void use_slide_capture(shell::App& app);
// The app's webview windows, GDI and the composition, as the capture sees them.
std::unique_ptr<CaptureDesk> make_win32_capture_desk(shell::App& app);

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
