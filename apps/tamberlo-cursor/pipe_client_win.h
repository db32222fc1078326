#pragma once
// The overlay program's end of the cursor pipe, on a thread of its own: connect once, check who
// serves the pipe, then one message per read until the conversation ends, which sets `exit`.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cursor_protocol/pipe_name.h"
#include "event_loop_win.h"
#include "pipe_actions.h"

namespace tamberlo_cursor {

struct CursorApp;

// Accepts the pipe only when its server process runs tamberlo-desktop.exe from this program's
// own folder: the pipe's name is open to every program of the session, and the messages decide
// which files this program reads and which Windows cursors it sets.
base::Status verify_pipe_server(HANDLE pipe);

// How long the overlay program waits for the pipe to become free: the server drops a client it
// refused and listens again, and the pipe is busy until it does.
inline constexpr DWORD kPipeConnectWaitMs = 10000;

// Opens the client end: waits while the pipe is busy, up to `wait_ms`; never
// lets the server act as this program's user (identification only). The last error text when it
// gives up.
base::Result<HANDLE> open_cursor_pipe(const std::wstring& name, DWORD wait_ms, std::string_view log_target);

struct PipeClientOptions {
    std::wstring pipe_name = cursor_protocol::current_cursor_pipe_name();
    DWORD connect_wait_ms = kPipeConnectWaitMs;
    std::function<base::Status(HANDLE)> verify_server = verify_pipe_server;
};

// The thread body.
void pipe_client(PipeContext context, PipeClientOptions options = {});

// Starts pipe_client on a new unnamed, detached thread with the app's cells and window; `waker`
// tells the event loop that a message arrived.
base::Status start_pipe_client(CursorApp& app, LoopWaker waker);

}  // namespace tamberlo_cursor
