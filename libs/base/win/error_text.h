#pragma once

#include <windows.h>

#include <string>

namespace base::win {

// The system's message for an error code (Win32 or HRESULT), in UTF-8, without the trailing line
// break; empty when the system has none.
std::string system_message(DWORD code);

// The system's message for a Win32 error code, in UTF-8, without the trailing line break, or "Windows error N".
std::string error_text(DWORD code);

// error_text(GetLastError()), for the common case right after a failed call.
std::string last_error_text();

}  // namespace base::win
