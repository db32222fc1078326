#include "system_cursor/win_error.h"

#include <cstdio>

#include "base/utf.h"

namespace system_cursor {

std::string hresult_text(HRESULT code) {
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length != 0 && buffer != nullptr) {
        while (length > 0 && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r' || buffer[length - 1] == L' ' ||
                              buffer[length - 1] == L'\t')) {
            --length;
        }
        message = base::narrow(std::wstring_view(buffer, length));
    }
    if (buffer != nullptr) ::LocalFree(buffer);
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
