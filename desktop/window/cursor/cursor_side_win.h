#pragma once
// The cursor side of start-up: cursor.json, CursorState, the pipe-server thread and the overlay
// program, behind services::CursorSide.

#include <memory>
#include <optional>
#include <string>

#include "desktop/app/services/services.h"
#include "desktop/window/cursor/cursor_launch.h"
#include "desktop/window/cursor/cursor_store.h"
#include "desktop/window/cursor/pipe_server.h"

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::window::cursor {

struct CursorSideOptions {
    std::wstring pipe_name;                 // empty: the real pipe name
    ProgramStarter starter;                 // empty members: beside the executable, CreateProcessW,
                                            // ShellExecuteExW for UI access
    Clock::duration native_skin_timeout = cursor_protocol::kNativeSkinDeadline;
    PipeServerOptions server;               // `expected` and `restore_system_cursors` are filled in
    SkinResolver resolver;                  // empty: the cursor pack port's catalog
};

std::shared_ptr<services::CursorSide> make_cursor_side(std::shared_ptr<shell::StoreCollection> stores,
                                                       CursorSideOptions options = {});

// Start-up wiring: the cursor side over the process's stores, and the rule for the paths the pages send.
void use_cursor_services(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores);

}  // namespace tamberlo_desktop_lib::window::cursor
