/*
 * Turns cursor resource bytes or a whole animated cursor file into a loaded Windows cursor.
 * parse_ani checks the file, copies and repairs it, then either hands it straight to
 * create_cursor_from_resource or has rewrite_animation pass frames through a load, a read back, an
 * optional hot spot, padding and a fresh resource. The rewritten animation goes through the same
 * loader at the padded size.
 */
#include <windows.h>

#include <algorithm>

#include "system_cursor/native_animation.h"
#include "system_cursor/image.h"
#include "system_cursor/native_bitmap.h"
#include "system_cursor/win_error.h"

namespace system_cursor::native_animation {

base::Result<CursorHandle> create_cursor_from_resource(std::span<const uint8_t> bytes, int cx, int cy) {
    if (bytes.size() > UINT32_MAX) return base::fail("Cursor resource is larger than 4 GiB");
    // CreateIconFromResourceEx wants DWORD-aligned bits.
    std::vector<DWORD> aligned((bytes.size() + 3) / 4);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(aligned.data()));
    ::SetLastError(0);
    // The length passed is the real byte count, not the rounded buffer: 5 bytes sit in 2 DWORDs
    // but are reported as 5.
    HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(aligned.data()), static_cast<DWORD>(bytes.size()),
                                            FALSE, 0x00030000, cx, cy, LR_DEFAULTCOLOR);
    if (icon == nullptr || icon == INVALID_HANDLE_VALUE) return base::fail(last_error_text());
    return CursorHandle(static_cast<HCURSOR>(icon));
}

base::Result<CursorHandle> parse_ani(std::span<const uint8_t> file, uint32_t size,
                                     std::optional<std::pair<double, double>> hotspot) {
    // Before Windows reads a byte: counts, lengths and frame headers must agree.
    if (auto layout = check_animation(file); !layout) return std::unexpected(layout.error());
    std::vector<uint8_t> copy(file.begin(), file.end());
    repair_for_windows(copy);
    const std::span<const uint8_t> bytes = copy;
    if (size > kMaxImageSide) return base::fail(std::string(native_bitmap::kInvalidArgText));
    const int s = static_cast<int>(size);
    if (size >= 257 && !hotspot) return create_cursor_from_resource(bytes, s, s);
    const uint32_t canvas_width = std::max<uint32_t>(size, 257);
    // An odd size gains one row, so 33 gives a canvas of 257 x 34 and 48 gives 257 x 48.
    const uint32_t canvas_height = size + size % 2;
    auto output = rewrite_animation(bytes, [&](std::span<const uint8_t> one_frame) -> base::Result<std::vector<uint8_t>> {
        auto frame = create_cursor_from_resource(one_frame, s, s);
        if (!frame) return std::unexpected(frame.error());
        auto bitmap = native_bitmap::read_cursor_bitmap(frame->get());
        if (!bitmap) return std::unexpected(bitmap.error());
        // The fraction has to be applied before padding, while the width is still that of the
        // drawn image: 0.5 of 48 is pixel 24, but 0.5 of 257 would be 129.
        if (hotspot) native_bitmap::set_hotspot(*bitmap, hotspot->first, hotspot->second);
        if (auto ok = native_bitmap::pad_bitmap(*bitmap, canvas_width, canvas_height); !ok) return std::unexpected(ok.error());
        std::vector<uint8_t> resource;
        native_bitmap::write_cursor_resource(*bitmap, resource);
        return resource;
    });
    if (!output) return std::unexpected(output.error());
    return create_cursor_from_resource(*output, static_cast<int>(canvas_width), static_cast<int>(canvas_height));
}

}  // namespace system_cursor::native_animation
