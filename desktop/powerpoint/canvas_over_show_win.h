#pragma once
// The canvas over the slide show in the running program: the Win32 and shell desk, the canvas
// frame guard and the restore, bound as the monitor's CanvasOverShow.

#include <cstdint>

#include "desktop/powerpoint/canvas_over_show.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::powerpoint {

// The Win32 half of the desk: styles, rectangles, the z-order walk and SetWindowPos, all of which
// Windows allows from the monitor thread. The shell half is the subclass's.
class Win32WindowDesk : public CanvasDesk {
public:
    bool is_visible(DeskWindow window) override;
    std::uint32_t style(DeskWindow window) override;
    std::uint32_t ex_style(DeskWindow window) override;
    void set_style(DeskWindow window, std::uint32_t style) override;
    void set_ex_style(DeskWindow window, std::uint32_t ex_style) override;
    std::optional<Rect> window_rect(DeskWindow window) override;
    DeskWindow next_below(DeskWindow window) override;
    void set_window_pos(DeskWindow window, DeskWindow insert_after, const Rect& rect,
                        std::uint32_t flags) override;
};

// Whether the window carries the canvas frame guard (subclass 0x50505446).
bool has_canvas_frame_guard(std::uintptr_t window);

// Main thread: the frame guard while the canvas is full-screen over a show.
void install_canvas_frame_guard(shell::App& app);
// Main thread, when annotation ends: out of full-screen, hidden, the pointer let through, the
// guard removed.
void restore_canvas_window(shell::App& app);
void hide_window(shell::App& app);

// Binds the monitor's canvas seam to the above.
void use_win32_canvas_over_show(shell::App& app);

}  // namespace tamberlo_desktop_lib::powerpoint
