/*
 * Turns Windows error codes into UTF-8 messages, with a numbered fallback when the system has no
 * text.
 */
#include "base/win/error_text.h"

#include "base/utf.h"

namespace base::win {

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores its own buffer's address in the variable, hence the
    // cast and the LocalFree below. IGNORE_INSERTS leaves placeholders alone, as no arguments are
    // passed.
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length != 0 && buffer != nullptr) {
        while (length > 0 && (buffer[length - 1] == L'\n' || buffer[length - 1] == L'\r' ||
                              buffer[length - 1] == L' ' || buffer[length - 1] == L'\t')) {
            --length;
        }
        text = narrow(std::wstring_view(buffer, length));
    }
    if (buffer != nullptr) ::LocalFree(buffer);
    return text;
}

std::string error_text(DWORD code) {
    std::string text = system_message(code);
    return text.empty() ? "Windows error " + std::to_string(code) : text;
}

std::string last_error_text() { return error_text(::GetLastError()); }

}  // namespace base::win
