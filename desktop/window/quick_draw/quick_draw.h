#pragma once
// The quick-draw window: a small borderless window labelled "quick_draw" whose page picks one
// participant at random. The draw lives in the page; this creates the window, or brings an open
// one back with its page as it was.

#include "base/result.h"

namespace shell {
class App;
}
namespace shell::webview {
struct WindowOptions;
}

namespace tamberlo_desktop_lib::window {

inline constexpr char kQuickDrawLabel[] = "quick_draw";

shell::webview::WindowOptions quick_draw_options();

// Shows and focuses an open window, or creates one; the text of the first request that failed.
base::Status open_quick_draw(shell::App& app);

}  // namespace tamberlo_desktop_lib::window
