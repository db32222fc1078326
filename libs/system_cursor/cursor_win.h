#pragma once
// Loading and rebuilding cursors through Windows.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <utility>

#include "base/result.h"
#include "system_cursor/cursor_handle.h"

namespace system_cursor {

base::Result<CursorHandle> load_cursor_file(const std::filesystem::path& path, uint32_t size);

namespace native_bitmap {
// Consumes `cursor`; at sizes up to 256 the result sits on a 257 x 257 canvas.
base::Result<CursorHandle> rebuild_cursor(CursorHandle cursor, uint32_t size,
                                          std::optional<std::pair<double, double>> hotspot);
}  // namespace native_bitmap

}  // namespace system_cursor
