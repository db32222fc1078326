#include <windows.h>

#include "cursor_protocol/pipe_name.h"

namespace cursor_protocol {

std::wstring current_cursor_pipe_name() {
    DWORD session = 0;
    // Cannot fail for our own process id.
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    const std::string name = cursor_pipe_name(static_cast<std::uint32_t>(session));
    return std::wstring(name.begin(), name.end());  // ASCII only
}

}  // namespace cursor_protocol
