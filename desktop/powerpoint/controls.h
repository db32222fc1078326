#pragma once
// The five controls windows on the show's monitor: their table, building and releasing them, the
// layout each page reports, where a window goes and which part of it shows.
//
// The logic is portable. What touches a native window goes through a ControlsDesk (Win32 in
// controls_win.cpp, fakes in tests), display affinity through a DisplayAffinity layer shared with
// slide capture; both are bound to the app once by use_controls_windows.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "desktop/powerpoint/monitor.h"

namespace shell {
class App;
namespace webview {
struct WindowOptions;
class WebviewWindow;
struct WindowEvent;
}  // namespace webview
}  // namespace shell

namespace tamberlo_desktop_lib::powerpoint {

using command::ControlsContent;

// ---- the table, walked in this order everywhere

struct ControlsRow {
    std::string_view anchor;
    std::string_view label;
};

inline constexpr std::array<ControlsRow, 5> kControlsWindows{{
    {"bottomRight", "powerpoint_controls"},
    {"bottomLeft", "powerpoint_controls_bottomLeft"},
    {"left", "powerpoint_controls_left"},
    {"right", "powerpoint_controls_right"},
    {"topRight", "powerpoint_end_show_button"},
}};
inline constexpr std::string_view kEndShowButton = "powerpoint_end_show_button";
inline constexpr char kControlsRoute[] = "/powerpoint";
inline constexpr char kControlsClosing[] = "CONTROLS_CLOSING";
inline constexpr char kInvalidLayout[] = "INVALID_LAYOUT";
inline constexpr char kControlsMissing[] = "the controls windows are not available yet";
inline constexpr auto kControlsCloseWait = std::chrono::seconds(2);

// The row of a window label; none for a label outside the table.
const ControlsRow* controls_row(std::string_view label);

// The options every controls window is built with.
shell::webview::WindowOptions controls_window_options(std::string_view label);

// ---- geometry, physical screen pixels

struct ScreenRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct ScreenPoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// round(css × scale), half away from zero, clamped to i32; NaN gives 0.
std::int32_t to_physical(double css, double scale);

// Where a window of outer size w × h goes on monitor m, with margin `margin`, at scale s; cw is
// its client width.
ScreenPoint position_controls(ScreenRect m, std::int32_t w, std::int32_t h, std::int32_t margin,
                              const ControlsLayout& layout, double s, std::int32_t cw);

// The visible box of a window, in client coordinates: it hugs the right side for the right-hand
// anchors and the left side for the others.
ScreenRect controls_region(std::string_view anchor, const ControlsContent& content, double s,
                           std::int32_t cw);

// The label's row has this anchor and every number is within its bounds.
bool layout_acceptable(std::string_view label, const ControlsLayout& layout);

// ---- the frame guard's style rules (plain bits, so that they are checked natively)

inline constexpr std::uintptr_t kControlsFrameGuardId = 0x5050544E;
inline constexpr std::uint32_t kNoActivate = 0x08000000;  // WS_EX_NOACTIVATE

// Caption, system menu, sizing frame and both boxes cleared: of bits 16 to 23 only the scroll
// bars stay. The same rule holds when the frame is prepared and on every later style change.
constexpr std::uint32_t frameless_style(std::uint32_t style) { return style & 0xFF30FFFF; }
// The dialog frame and the three edges cleared.
constexpr std::uint32_t frameless_ex_style(std::uint32_t ex) { return ex & 0xFFFDFCFE; }
// What a later change of the extended style keeps: the edges stay off, WS_EX_NOACTIVATE stays on.
constexpr std::uint32_t guarded_ex_style(std::uint32_t ex) { return (ex & 0xF7FDFCFE) | kNoActivate; }

// ---- the native side

struct WindowMetrics {
    ScreenRect window;          // GetWindowRect
    std::int32_t client_width;  // GetClientRect's right edge
};

enum class RegionOutcome { Applied, NotCreated, NotApplied };

// What the controls need of native windows. Every call runs on the main thread; handles are HWNDs
// as numbers.
class ControlsDesk {
public:
    virtual ~ControlsDesk() = default;
    // WS_EX_NOACTIVATE added and the frame guard installed (its own Warn lines on failure).
    virtual void prepare_frame(std::uintptr_t hwnd) = 0;
    // None when either rectangle cannot be read.
    virtual std::optional<WindowMetrics> metrics(std::uintptr_t hwnd) = 0;
    // The full rectangle of the monitor nearest to the show window, or the fallback.
    virtual ScreenRect monitor_rect(std::uintptr_t show_window, ScreenRect fallback) = 0;
    virtual bool is_visible(std::uintptr_t hwnd) = 0;
    // Top-most at `at`, shown, without size or activation.
    virtual bool move_topmost(std::uintptr_t hwnd, ScreenPoint at) = 0;
    // The window's region becomes `region` (client coordinates).
    virtual RegionOutcome set_region(std::uintptr_t hwnd, ScreenRect region) = 0;
};

// WDA_NONE and WDA_EXCLUDEFROMCAPTURE.
inline constexpr std::uint32_t kAffinityNone = 0;
inline constexpr std::uint32_t kAffinityExclude = 0x11;

// The display affinity of our windows. Callers hold CAPTURE_EXCLUSION_LOCK around a read and the
// change it decides.
class DisplayAffinity {
public:
    virtual ~DisplayAffinity() = default;
    virtual base::Result<std::uint32_t> get(std::uintptr_t hwnd) = 0;
    virtual base::Status set(std::uintptr_t hwnd, std::uint32_t affinity) = 0;
};

// Serialises every affinity change of the controls windows with slide capture.
extern std::mutex CAPTURE_EXCLUSION_LOCK;

// Remembers what it was told: for runs where the system cannot change affinity (Wine).
class RecordingAffinity final : public DisplayAffinity {
public:
    base::Result<std::uint32_t> get(std::uintptr_t hwnd) override;
    base::Status set(std::uintptr_t hwnd, std::uint32_t affinity) override;
    std::optional<std::uint32_t> recorded(std::uintptr_t hwnd) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::uintptr_t, std::uint32_t>> values_;
};

// The app's controls side: the desk and the affinity layer.
struct ControlsSide {
    std::shared_ptr<ControlsDesk> desk;
    std::shared_ptr<DisplayAffinity> affinity;
};
void use_controls_windows(shell::App& app, std::shared_ptr<ControlsDesk> desk,
                          std::shared_ptr<DisplayAffinity> affinity);
// None before use_controls_windows.
ControlsSide* controls_side(shell::App& app);

// ---- placement

struct Placement {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::string anchor;
    bool operator==(const Placement&) const = default;
};

// One window's last applied placement, shared by the monitor thread and the main thread.
struct PlacementSlot {
    std::mutex mutex;
    std::optional<Placement> value;
};

struct PlacementRequest {
    std::shared_ptr<shell::webview::WebviewWindow> window;
    ControlsLayout layout;
    std::uintptr_t show_window = 0;
    ScreenRect fallback;
    std::shared_ptr<PlacementSlot> slot;
};

// ---- operations

// Monitor thread: builds the windows that do not exist (hidden; their frame is prepared on the
// main thread), after waiting up to 2 s for windows still closing.
base::Status open_controls(shell::App& app, ControlsIdle& idle);
// Main thread: WS_EX_NOACTIVATE and the frame guard for a newly built window.
void prepare_controls_frame(shell::App& app, shell::webview::WebviewWindow& window);
// Monitor thread: destroys the existing windows; one receiver per window goes into `idle`.
void release_idle_controls(ControlsIdle& idle, shell::App& app);
void cancel_controls_idle_timer(ControlsIdle& idle);
// The window-event handler of a window being released: Destroyed sends one message.
void forward_destroyed_event(shell::Sender<Unit>& sender, const shell::webview::WindowEvent& event);

// Excluded from screen captures or not, under CAPTURE_EXCLUSION_LOCK; unchanged when it already is.
base::Status apply_capture_exclusion(shell::App& app, shell::webview::WebviewWindow& window,
                                     bool exclude);

// powerpoint_controls_layout for the window the transport names `label`.
base::Status controls_layout(shell::App& app, const std::string& label,
                             const ControlsLayout& layout);
// Posts update_controls_region for the window to the main thread.
void schedule_controls_region(shell::App& app,
                              std::shared_ptr<shell::webview::WebviewWindow> window,
                              std::string anchor, ControlsContent content);
// Main thread.
void update_controls_region(shell::App& app, shell::webview::WebviewWindow& window,
                            std::string_view anchor, const ControlsContent& content);

// Monitor thread: asks the main thread to place the window of `label`, or hides it when its
// layout is missing or disabled. Nothing while a capture hides our windows.
void apply_controls_layout(shell::App& app, std::string_view label, std::uintptr_t show_window,
                           ScreenRect fallback, const std::optional<ControlsLayout>& layout,
                           const std::shared_ptr<PlacementSlot>& slot);
// Main thread.
void place_controls(shell::App& app, const PlacementRequest& request);

}  // namespace tamberlo_desktop_lib::powerpoint
