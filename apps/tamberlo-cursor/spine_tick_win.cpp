// Stands in for the tick until tick_win.cpp exists (the build then leaves this file out): it ends
// the program when told to, answers parked requests, and keeps the hidden window at the pointer,
// without drawing.

#include "base/log.h"
#include "cursor_app.h"
#include "program.h"
#include "system_cursor/diagnostics_win.h"

namespace tamberlo_cursor {

namespace diag = system_cursor::diagnostics;

struct TickState {};

base::Status prepare_tick(CursorApp& app) {
    app.tick_state = std::make_shared<TickState>();
    return {};
}

void CursorApp::window_event(EventLoop&, WindowEvent event) {
    if (event == WindowEvent::CloseRequested) {
        base::log::info(program().target, window_event_name(event));
        cells.exit->set(true);
        return;
    }
    cells.dirty->set(true);
}

// One tick: exit is handled first, then a parked native request, then native mode, and only after
// these the pointer and the window. Each way out goes through end(), so the diagnostics stage does
// not stay on a finished step.
void CursorApp::about_to_wait(EventLoop& loop) {
    const Instant now = Clock::now();
    diag::tick_started(diagnostics, now);
    // Set before any early return so that each path has a next wake-up; native mode replaces it
    // with 16 ms below.
    loop.wait_until(now + std::chrono::milliseconds(1));
    const auto end = [&] { diag::set_stage(diagnostics, diag::OverlayStage::Waiting); };

    if (cells.exit->get()) {
        mouse_hook.unhook_all();
        loop.exit();
        return end();
    }
    auto mode = cells.native_cursor_mode->lock();
    // With no mode set yet a parked request is left where it is, to be answered by a later tick.
    if (!mode->has_value()) return end();
    // The exchange empties the slot, so a request is answered once. The mode lock is still held
    // here: the order is mode first, then request.
    if (auto request = std::exchange(*cells.pending_native_request->lock(), std::nullopt)) {
        // Copied while the lock is held, because the reply is sent after the unlock.
        const bool native = **mode;
        mode.unlock();
        request->reply.send(base::fail(native ? std::string("Windows cursor replacement is not built yet")
                                              : std::string("The Windows cursor replacement mode is inactive")));
        return end();
    }
    if (**mode) {
        loop.wait_until(now + std::chrono::milliseconds(16));
        return end();
    }
    mode.unlock();
    cells.dirty->set(false);

    diag::set_stage(diagnostics, diag::OverlayStage::ReadPosition);
    POINT pointer{};
    if (!::GetCursorPos(&pointer)) {
        diag::record_pointer_read(diagnostics, std::nullopt, diag::hresult_code(::GetLastError()));
        return end();
    }
    diag::record_pointer_read(diagnostics, diag::Point{pointer.x, pointer.y});
    const std::pair<std::int32_t, std::int32_t> at{pointer.x, pointer.y};
    // placed_at changes only after a successful move, so a failed one is tried again on the next
    // tick even if the pointer rests.
    if (at != placed_at) {
        diag::set_stage(diagnostics, diag::OverlayStage::MoveWindow);
        const bool moved =
            ::SetWindowPos(hwnd, HWND_TOPMOST, pointer.x, pointer.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE) != FALSE;
        diag::record_window_move(diagnostics, diag::Point{pointer.x, pointer.y},
                                 moved ? std::nullopt : std::optional(diag::hresult_code(::GetLastError())));
        if (moved) placed_at = at;
    }
    diag::OverlayStatus status;
    status.manual_visible = cells.visible->get();
    status.always_visible = cells.always_visible->get();
    status.system_cursor_requested_visible = cells.system_cursor_visible->get();
    status.overlay_visible = overlay_shown;
    diag::log_overlay_status(diagnostics, diag::HwndProbe(hwnd), status, now);
    end();
}

}  // namespace tamberlo_cursor
