#pragma once
// The pen canvas over the slide show: full-screen on the show's monitor, top-most, frameless,
// directly below the toolbar and the controls windows, and put back when annotation ends. The
// take-over runs on the monitor thread every turn, so it changes the window only when something
// drifted. Its rules run over a CanvasDesk: natively over a fake, in the program over Win32 and the
// shell (canvas_over_show_win.cpp).

#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.h"
#include "desktop/powerpoint/finding.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::powerpoint {

// HWNDs as numbers; 0 is none.
using DeskWindow = std::int64_t;
inline constexpr DeskWindow kTopmost = -1;  // HWND_TOPMOST
inline constexpr std::uintptr_t kCanvasFrameGuardId = 0x50505446;
inline constexpr std::size_t kZWalkLimit = 1024;

inline constexpr std::uint32_t kFrameStyleBits = 0x00CF0000;
// WS_EX_DLGMODALFRAME, WS_EX_WINDOWEDGE, WS_EX_CLIENTEDGE, WS_EX_STATICEDGE.
inline constexpr std::uint32_t kFrameExStyleBits = 0x00020301;
inline constexpr std::uint32_t kExTopmost = 0x00000008;

inline constexpr std::uint32_t kSwpNoZOrder = 0x0004;
inline constexpr std::uint32_t kSwpNoActivate = 0x0010;
inline constexpr std::uint32_t kSwpFrameChanged = 0x0020;
inline constexpr std::uint32_t kSwpShowWindow = 0x0040;
inline constexpr std::uint32_t kSwpHideWindow = 0x0080;

class CanvasDesk {
public:
    virtual ~CanvasDesk() = default;
    virtual bool presentation_mode() = 0;
    // The full-screen zoom is taking its frozen picture of the screen.
    virtual bool zoom_opening() = 0;
    virtual Rect monitor_rect(DeskWindow show_window, const Rect& fallback) = 0;

    // The canvas through the shell.
    virtual bool canvas_exists() = 0;
    virtual base::Result<bool> canvas_fullscreen() = 0;
    virtual base::Status move_canvas(std::int32_t x, std::int32_t y) = 0;
    virtual base::Status set_canvas_fullscreen(bool on) = 0;
    virtual base::Status post_frame_guard() = 0;
    // The shell's hide, then the native one whatever happened.
    virtual void hide_canvas() = 0;
    virtual std::optional<DeskWindow> canvas_handle() = 0;
    // Toolbar, then the controls windows in table order; missing ones left out.
    virtual std::vector<DeskWindow> own_windows() = 0;

    // Win32 facts and changes.
    virtual bool is_visible(DeskWindow window) = 0;
    virtual std::uint32_t style(DeskWindow window) = 0;
    virtual std::uint32_t ex_style(DeskWindow window) = 0;
    virtual void set_style(DeskWindow window, std::uint32_t style) = 0;
    virtual void set_ex_style(DeskWindow window, std::uint32_t ex_style) = 0;
    virtual std::optional<Rect> window_rect(DeskWindow window) = 0;
    // The next window below in the z-order (GW_HWNDNEXT); 0 at the end.
    virtual DeskWindow next_below(DeskWindow window) = 0;
    virtual void set_window_pos(DeskWindow window, DeskWindow insert_after, const Rect& rect,
                                std::uint32_t flags) = 0;
};

// The window the canvas goes below: the lowest own window in the z-order, HWND_TOPMOST when there
// is none.
DeskWindow insert_after_window(CanvasDesk& desk, const std::vector<DeskWindow>& own);
// An own window sits below the canvas.
bool misordered(CanvasDesk& desk, DeskWindow canvas, const std::vector<DeskWindow>& own);

struct PlacementFacts {
    bool topmost = false;
    bool visible = false;
    bool matches = false;  // at the target rectangle
    bool take_over = false;
    bool misordered = false;
    bool styles_changed = false;
};
// Clears the frame bits, style first, writing back only what changed; true when anything was written.
bool clear_frame_styles(CanvasDesk& desk, DeskWindow window);

// The SetWindowPos flags, or none when the canvas is left alone.
std::optional<std::uint32_t> placement_flags(const PlacementFacts& facts);

// Monitor thread, each turn while a show is bound.
void enter_canvas_fullscreen(CanvasDesk& desk, DeskWindow show_window, const Rect& fallback,
                             bool take_over);

}  // namespace tamberlo_desktop_lib::powerpoint
