#pragma once
// Binds the monitor's turn capture to slide capture over Win32 and GDI.

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::powerpoint_screenshot {

void use_slide_capture(shell::App& app);

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
