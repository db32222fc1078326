#pragma once

#include <windows.h>

#include <string>

namespace base::win {

// The system's message for a Win32 error code, in UTF-8, without the trailing line break.
std::string error_text(DWORD code);

// error_text(GetLastError()), for the common case right after a failed call.
std::string last_error_text();

}  // namespace base::win
