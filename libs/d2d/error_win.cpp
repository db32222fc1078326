/*
 * Builds WindowsError values from HRESULTs, the thread's last-error code or plain text, stripping
 * trailing white space from the system's message.
 */
#include "d2d/error_win.h"

#include "base/win/error_text.h"

namespace d2d {

WindowsError from_hresult(HRESULT code) {
    std::string message = base::win::system_message(static_cast<DWORD>(code));
    while (!message.empty() && (message.back() == ' ' || message.back() == '\r' ||
                                message.back() == '\n' || message.back() == '\t')) {
        message.pop_back();
    }
    return WindowsError{static_cast<int32_t>(code), std::move(message)};
}

WindowsError from_last_error() {
    // Read before anything else here, since a later API call may overwrite the thread's code.
    const DWORD error = GetLastError();
    if (error == 0) return from_hresult(E_FAIL);
    return from_hresult(static_cast<HRESULT>(WindowsError::hresult_from_win32(error)));
}

WindowsError fail_with(std::string message) {
    return WindowsError{e_fail, std::move(message)};
}

}  // namespace d2d
