#pragma once
// The whiteboard window: a borderless, top-most webview window labelled "whiteboard" at the route
// /whiteboard. This module creates it from its stored geometry and full-screen choice, closes it,
// switches full screen, keeps it at 16:9 while the page asks for the aspect lock (a sizing guard
// during a drag and a snap after a resize or on request), and stores its geometry when the user
// closes it in windowed mode. The window counts as open exactly while a window of this label
// exists. The rectangle and snap rules are plain functions; the Win32 guard calls them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/window/countdown/countdown.h"

namespace shell {
class App;
}
namespace shell::webview {
class WebviewWindow;
struct WindowEvent;
struct WindowOptions;
}  // namespace shell::webview

namespace tamberlo_desktop_lib::window::whiteboard {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::whiteboard";
inline constexpr char kLabel[] = "whiteboard";
inline constexpr char kRoute[] = "/whiteboard";
inline constexpr char kStoreFile[] = "whiteboard.json";
inline constexpr char kFullscreenKey[] = "fullscreen";
inline constexpr char kGeometryKey[] = "whiteboard_window";
// "wb16" read as a little-endian 32-bit number.
inline constexpr std::uintptr_t kGuardSubclassId = 0x36316277;
inline constexpr double kAspect = 16.0 / 9.0;
inline constexpr int kGuardMinWidth = 160;
inline constexpr int kGuardMinHeight = 90;
inline constexpr double kRequestTolerance = 0.01;
inline constexpr double kResizeTolerance = 0.008;

// The aspect lock, set by the page while a ruled or gridded background is shown. Registered once
// at start; it outlives every whiteboard window.
struct WhiteboardAspectState {
    std::shared_ptr<std::atomic<bool>> locked = std::make_shared<std::atomic<bool>>(false);
};
void register_aspect_state(shell::App& app);
// False when the state is not registered.
bool aspect_locked(shell::App& app);

// ---- rules

// A WM_SIZING rectangle, physical pixels.
struct SizingRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const SizingRect&, const SizingRect&) = default;
};
// The rectangle the guard proposes for a drag from `edge` (the WMSZ_* code, 1 to 8): sides keep
// the width and fit the height, top and bottom keep the height and fit the width, corners move the
// edge that is not anchored. Any other code leaves the rectangle as it is.
SizingRect aspect_sizing_rect(SizingRect proposed, int edge);

// The logical inner size the snap asks for, or none when the ratio is within `tolerance` of 16:9
// (or the scale is unusable). The sizes are physical; a window smaller than 160 x 90 counts as
// that size.
std::optional<countdown::Geometry> snap_size(int inner_width, int inner_height, double scale,
                                             double tolerance);

// A stored geometry made safe to apply: one whose corner lies on no monitor moves into the primary
// monitor's work area; a size larger than the work area of the monitor it ends up on shrinks to
// fit. Without monitors or a primary monitor it stays as stored.
countdown::Geometry fit_on_screen(countdown::Geometry stored,
                                  const std::vector<countdown::Area>& monitors,
                                  const std::optional<countdown::Area>& primary);

// The window's settings: 960 x 640 (or the stored geometry, filled in by the opener), at least
// 100 x 100, full screen from the start when asked.
shell::webview::WindowOptions whiteboard_options(bool fullscreen);

// ---- the window

// The Win32 side: installs the sizing guard on a new window (main thread). None (the default)
// skips it, as on a platform without window handles.
using GuardInstaller = std::function<void(shell::App& app, std::uintptr_t native_handle)>;
void set_guard_installer(shell::App& app, GuardInstaller installer);

// Creates the window when none exists; an open one is left as it is (not raised or focused).
void open_whiteboard(shell::App& app);
// Asks an open window to close through the user's close path.
void close_whiteboard(shell::App& app);
// Switches an open window and records the choice in whiteboard.json, except during a try-out.
void set_fullscreen(shell::App& app, bool fullscreen);
void snap_to_aspect_16_9(shell::App& app);
// The same snap with the tighter tolerance, only while the aspect lock is on.
void snap_after_resize(shell::App& app);
// Whether the guard rewrites WM_SIZING now: lock on, a window open and not full screen.
bool guard_applies(shell::App& app);
// The window's events; `try_out`: the tutorial's whiteboard try-out the window was opened for, 0
// for none. Its destruction ends that try-out if it still runs, never one started after it.
void on_window_event(shell::App& app, shell::webview::WebviewWindow& window,
                     const shell::webview::WindowEvent& event, std::uint64_t try_out);

}  // namespace tamberlo_desktop_lib::window::whiteboard
