#pragma once
// The overlay program's application state: the plain state of the event-loop thread and the shared
// cells (cells.h) through which the pipe client, the mouse hook and the tick talk.
//
// Who owns what in apps/tamberlo-cursor:
//   spine (this file, cells.*, program.*, event_loop_win.*, cursor_app_win.cpp, entry_win.*,
//          mouse_hook*, pipe_*, overlay_log*, panic_win.*, thread_names.*, cursor_main.cpp)
//       start-up, the loop, the window, the logger, the panic report, the mouse hook, the pipe
//       client; resumed() below.
//   tick (tick*.{h,cpp}, skin_bitmap*)
//       CursorApp::about_to_wait (the tick), CursorApp::window_event, prepare_tick and the
//       TickState they keep (layered surface, imaging factory, bitmaps, system cursors), in
//       tick_win.cpp.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "base/result.h"
#include "cells.h"
#include "cursor_protocol/types.h"
#include "event_loop_win.h"
#include "mouse_hook_win.h"
#include "system_cursor/diagnostics.h"
#include "tick_model.h"

namespace tamberlo_cursor {

// Defined by the tick's files; opaque to the spine, which only holds it.
struct TickState;

struct CursorApp {
    CursorApp() = default;
    CursorApp(const CursorApp&) = delete;
    CursorApp& operator=(const CursorApp&) = delete;

    // The event loop's three calls, all on the event-loop thread.
    void resumed(EventLoop& loop);                       // spine: cursor_app_win.cpp
    void window_event(EventLoop& loop, WindowEvent event);  // tick
    void about_to_wait(EventLoop& loop);                 // the tick

    // Shared cells.
    Cells cells;

    // State of the event-loop thread.
    system_cursor::diagnostics::OverlayDiagnostics diagnostics;
    cursor_protocol::SkinData loaded_skin;           // the skin whose images are loaded
    tick::TopmostUpkeep topmost;                     // when to put the window on top again
    tick::CursorShowingCache cursor_showing;         // the Windows cursor's visibility, polled
    tick::PointerPoll pointer_poll;                  // the pointer, read less often while quiet
    HWND hwnd = nullptr;
    std::shared_ptr<OverlayWindow> window;
    std::pair<std::int32_t, std::int32_t> placed_at{0, 0};  // pointer at the last window move
    double last_size = 0.0;
    std::pair<std::uint32_t, std::uint32_t> window_size_px{0, 0};
    bool overlay_shown = false;
    bool returned_from_native = false;
    MouseState drawn_mouse_state = MouseState::Release;
    MouseHook mouse_hook;
    std::shared_ptr<TickState> tick_state;  // made by prepare_tick, dropped with the app
};

// Resumed handler steps 4-5: the imaging factory and the drawing surface, kept in
// app.tick_state. Called once, after the window exists and before anything else starts; an error
// ends the program. Defined by the tick.
base::Status prepare_tick(CursorApp& app);

}  // namespace tamberlo_cursor
