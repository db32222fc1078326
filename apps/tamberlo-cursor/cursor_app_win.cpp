// The resumed handler: the overlay window, the drawing surface, then everything that runs beside
// the event loop.

#include <stdexcept>

#include "base/log.h"
#include "cursor_app.h"
#include "pipe_client_win.h"
#include "program.h"
#include "thread_names.h"

namespace tamberlo_cursor {

// Brings the parts up in dependency order: window, drawing surface, mouse hook, pipe client,
// monitor. A failed window, surface or pipe client throws out of the loop's run.
void CursorApp::resumed(EventLoop& loop) {
    auto created = OverlayWindow::create(this);
    if (!created) throw std::runtime_error(created.error());
    auto overlay = std::move(*created);
    overlay->set_cursor_hittest(false);
    const auto [width, height] = overlay->inner_size();

    hwnd = overlay->hwnd();
    window = overlay;
    if (auto prepared = prepare_tick(*this); !prepared) throw std::runtime_error(prepared.error());

    // These cells are replaced before hook_cells takes them; replaced later, the hook would keep
    // writing to cells the tick no longer reads.
    cells.mouse_state = make_cell(MouseState::Release);
    cells.last_tap = make_cell(Clock::now());
    HookCells hook_cells{diagnostics.shared, cells.mouse_state, cells.three_tap_count, cells.native_cursor_mode,
                         cells.three_tap,   cells.last_tap,   cells.visible,          cells.hooked_pointer};
    auto hooked = mouse_hook.hook([hook_cells, waker = loop.waker()](const MouseEvent& event) {
        on_mouse_event(hook_cells, event);
        waker.wake();
    });
    // A missing hook is only logged and start-up goes on.
    if (!hooked)
        base::log::error(program().target, "[cursor] Could not register mouse callback: " + hooked.error());

    // Replaced before the pipe client starts, so that no other thread is using the old cell.
    cells.size = make_cell(static_cast<double>(width));
    last_size = static_cast<double>(width);
    window_size_px = {width, height};

    // Set in place, not replaced, because the hook already holds this cell.
    cells.visible->set(true);
    if (auto started = start_pipe_client(*this, loop.waker()); !started) throw std::runtime_error(started.error());
    system_cursor::diagnostics::start_monitor(diagnostics, [](std::string_view name) { set_thread_name(name); });
}

}  // namespace tamberlo_cursor
