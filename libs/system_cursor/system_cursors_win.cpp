#include "system_cursor/system_cursors.h"

namespace system_cursor {

std::unique_ptr<CursorApi> win32_cursor_api() { return nullptr; }

SystemCursors::SystemCursors() : SystemCursors(win32_cursor_api()) {}

}  // namespace system_cursor
