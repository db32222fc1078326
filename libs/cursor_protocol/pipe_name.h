#pragma once
// The cursor pipe's name, one per Windows session: the name space of pipes is machine-wide, so a
// name shared by every session would let the first signed-in user's program hold the second
// user's pipe.

#include <cstdint>
#include <string>

namespace cursor_protocol {

// \\.\pipe\tamberlo_cursor_<session id>
std::string cursor_pipe_name(std::uint32_t session_id);

#ifdef _WIN32
// The name for the session this process runs in.
std::wstring current_cursor_pipe_name();
#endif

}  // namespace cursor_protocol
