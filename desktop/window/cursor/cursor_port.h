#pragma once
// The skin commands' way to the overlay program: the command layer's CursorPort over CursorState.

#include <memory>

#include "desktop/command/ports.h"
#include "desktop/window/cursor/cursor.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::window::cursor {

class CursorStatePort final : public command::CursorPort {
public:
    explicit CursorStatePort(CursorState& state) : state_(state) {}
    base::Status send_cursor_action(cursor_protocol::Action action) override;
    base::Status request_native_skin(cursor_protocol::NativeSkinRequest request) override;
    base::Status set_permanent_always_visible(bool visible) override;
    base::Status set_temporary_always_visible(const std::string& window, const std::string& source,
                                              bool visible) override;

private:
    CursorState& state_;  // managed by the app, lives as long as the process
};

// Registers the port for the app's CursorState with the command layer, and releases a webview
// window's temporary sources when it is destroyed.
void register_cursor_port(shell::App& app, CursorState& state);

}  // namespace tamberlo_desktop_lib::window::cursor
