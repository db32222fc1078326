/*
 * Joins the command layer and the window events to the one shared CursorState. Commands arrive
 * through the port, whose methods pass the state on to the free functions that do the work and
 * hand their status back unchanged. Window events take the other way in, through a hook that
 * releases what a departing page had set.
 */
#include "desktop/window/cursor/cursor_port.h"

#include "base/log.h"
#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::window::cursor {

base::Status CursorStatePort::send_cursor_action(cursor_protocol::Action action) {
    return cursor::send_cursor_action(state_, std::move(action));
}

base::Status CursorStatePort::request_native_skin(cursor_protocol::NativeSkinRequest request) {
    return cursor::request_native_skin(state_, std::move(request));
}

base::Status CursorStatePort::set_permanent_always_visible(bool visible) {
    return cursor::set_permanent_always_visible(state_, visible);
}

base::Status CursorStatePort::set_temporary_always_visible(const std::string& window, const std::string& source,
                                                          bool visible) {
    // The order changes here: the window goes last. Window and source are both strings, so a
    // mix-up would still compile.
    return cursor::set_temporary_always_visible(state_, source, visible, window);
}

void register_cursor_port(shell::App& app, CursorState& state) {
    command::ports(app).set(std::make_shared<CursorStatePort>(state));
    // The hook keeps a reference, so `state` must outlive the hook.
    shell::webview::add_event_hook(app, [&state](shell::webview::WebviewWindow& window,
                                                 const shell::webview::WindowEvent& event) {
        // A page that goes, with its window or by a reload, can no longer clear what it set.
        using Kind = shell::webview::WindowEvent::Kind;
        if (event.kind != Kind::Destroyed && event.kind != Kind::PageLoading) return;
        // A failure can only be logged, as the hook returns nothing to its caller.
        if (auto sent = release_window_sources(state, window.label()); !sent)
            base::log::warn("tamberlo_desktop_lib::window::cursor",
                            "released the sources of window " + window.label() + " but could not tell the overlay: " +
                                sent.error());
    });
}

}  // namespace tamberlo_desktop_lib::window::cursor
