/*
 * Builds the pipe name by appending the session id in decimal.
 */
#include "cursor_protocol/pipe_name.h"

namespace cursor_protocol {

std::string cursor_pipe_name(std::uint32_t session_id) {
    return std::string(R"(\\.\pipe\tamberlo_cursor_)") + std::to_string(session_id);
}

}  // namespace cursor_protocol
