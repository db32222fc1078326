#pragma once
// An owned cursor handle, released with DestroyCursor.

#include <windows.h>

#include "base/win/unique_handle.h"

namespace system_cursor {

struct CursorTraits {
    using pointer = HCURSOR;
    static pointer invalid() noexcept { return nullptr; }
    static void close(pointer h) noexcept { ::DestroyCursor(h); }
};
using CursorHandle = base::win::UniqueHandle<CursorTraits>;

}  // namespace system_cursor
