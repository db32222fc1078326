#pragma once
// Whether a slide show runs, for the tools that behave otherwise over one.

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::powerpoint {

// The bridge's slide-show flag; false without a bridge. Any thread.
bool slide_show_running(shell::App& app);

}  // namespace tamberlo_desktop_lib::powerpoint
