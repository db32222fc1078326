#pragma once
// Skin images as Direct2D bitmaps for the overlay surface.

#include <d2d1.h>
#include <wincodec.h>

#include <optional>
#include <string_view>

#include "d2d/com_ptr_win.h"
#include "d2d/error.h"

namespace tamberlo_cursor {

// One image of a skin: read (decrypted when `encrypted`, from its ".png" name), checked by the skin
// image policy, then decoded by the imaging component from memory. Failures before the decoder
// come back as E_FAIL with their text. The path is never empty (callers skip empty ones).
d2d::WinResult<d2d::ComPtr<ID2D1Bitmap>> load_skin_bitmap(std::string_view path, bool encrypted,
                                                          IWICImagingFactory* factory,
                                                          ID2D1RenderTarget* target);

// The tick's loader: no bitmap for an empty path; a failure is logged with the record's path and
// gives no bitmap.
std::optional<d2d::ComPtr<ID2D1Bitmap>> load_overlay_bitmap(ID2D1RenderTarget* target,
                                                            IWICImagingFactory* factory,
                                                            bool encrypted, std::string_view path);

}  // namespace tamberlo_cursor
