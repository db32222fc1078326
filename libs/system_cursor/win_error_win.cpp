#include "system_cursor/win_error.h"

#include <cstdio>

#include "base/win/error_text.h"

namespace system_cursor {

std::string hresult_text(HRESULT code) {
    const std::string message = base::win::system_message(static_cast<DWORD>(code));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return message.empty() ? std::string(hex) : message + " (" + hex + ")";
}

std::string last_error_text() {
    DWORD error = ::GetLastError();
    // A call that failed without setting an error still reports a failure.
    return hresult_text(error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error));
}

}  // namespace system_cursor
