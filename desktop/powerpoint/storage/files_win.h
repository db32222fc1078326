#pragma once
// What the Win32 sides of the file seams share (windows.h stays in their .cpp files).

#include <cstdint>
#include <span>

#include "desktop/powerpoint/storage/files.h"

namespace tamberlo_desktop_lib::powerpoint_storage {

// The error of a Win32 error code, and of the thread's last one.
OsError os_error(std::uint32_t code);
std::unexpected<OsError> last_os_error();

// Every byte to an open file handle (a HANDLE), in pieces WriteFile takes.
OsResult<void> write_all(void* file, std::span<const unsigned char> bytes);

}  // namespace tamberlo_desktop_lib::powerpoint_storage
