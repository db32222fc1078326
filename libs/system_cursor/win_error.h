#pragma once
// Windows error texts in this library's form: the system's message, a blank, and the code as an
// HRESULT in parentheses ("... (0x80070057)"); the code alone when the system has no message.

#include <windows.h>

#include <string>

namespace system_cursor {

std::string hresult_text(HRESULT code);
std::string last_error_text();

}  // namespace system_cursor
