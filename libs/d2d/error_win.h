#pragma once
// Windows errors from HRESULTs and from the thread's last-error code, with the system's message.

#include <windows.h>

#include "d2d/error.h"

namespace d2d {

WindowsError from_hresult(HRESULT code);
// GetLastError() as an HRESULT; E_FAIL when the failing call left no code.
WindowsError from_last_error();
// A failure of our own (bad input, an unreadable file) carried as E_FAIL with its text.
WindowsError fail_with(std::string message);

}  // namespace d2d
