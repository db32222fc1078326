#include "skin_bitmap_win.h"

#include <string>

#include "base/log.h"
#include "cursor_protocol/local_path.h"
#include "d2d/error_win.h"
#include "d2d/wic_win.h"
#include "program.h"
#include "skin/image_check.h"

namespace tamberlo_cursor {

d2d::WinResult<d2d::ComPtr<ID2D1Bitmap>> load_skin_bitmap(std::string_view path, bool encrypted,
                                                          IWICImagingFactory* factory,
                                                          ID2D1RenderTarget* target) {
    // The main program checks every path; a path that still names another host or a device is
    // never opened here.
    if (!cursor_protocol::local_absolute_path(path))
        return std::unexpected(d2d::fail_with(std::string(cursor_protocol::kPathNotAllowed) + std::string(path)));
    // Plain skins go through the same policy as encrypted ones: the codec only sees checked bytes.
    auto bytes = skin::load_image_bytes(path, encrypted);
    if (!bytes) return std::unexpected(d2d::fail_with(bytes.error()));
    // The decrypted bytes are dropped once the bitmap is made.
    return d2d::load_bitmap_from_bytes(target, factory, *bytes);
}

std::optional<d2d::ComPtr<ID2D1Bitmap>> load_overlay_bitmap(ID2D1RenderTarget* target,
                                                            IWICImagingFactory* factory,
                                                            bool encrypted, std::string_view path) {
    if (path.empty()) return std::nullopt;
    auto bitmap = load_skin_bitmap(path, encrypted, factory, target);
    if (!bitmap) {
        base::log::error(program().target, "Could not load overlay bitmap " + std::string(path) +
                                               ": " + bitmap.error().text());
        return std::nullopt;
    }
    return std::move(*bitmap);
}

}  // namespace tamberlo_cursor
