#pragma once
// Skin images as Direct2D bitmaps for the overlay surface, made at the size they are drawn at.

#include <d2d1.h>
#include <wincodec.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "d2d/com_ptr_win.h"
#include "d2d/error.h"
#include "skin_loads.h"

namespace tamberlo_cursor {


// One image of a skin as a side x side bitmap: read (decrypted when `encrypted`, from its ".png"
// name), checked and decoded by the skin image policy, resampled, and handed to the target. WebP,
// which the policy checks but does not decode, goes to the imaging component from memory and is
// scaled there. Failures before the imaging component come back as E_FAIL with their text. The
// path is never empty (callers skip empty ones); side is above 0.
d2d::WinResult<d2d::ComPtr<ID2D1Bitmap>> load_skin_bitmap(std::string_view path, bool encrypted,
                                                          std::uint32_t side,
                                                          IWICImagingFactory* factory,
                                                          ID2D1RenderTarget* target,
                                                          SkinLoadTimes* times = nullptr);

// The tick's loader: no bitmap for an empty path; a failure is logged with the record's path and
// gives no bitmap.
std::optional<d2d::ComPtr<ID2D1Bitmap>> load_overlay_bitmap(ID2D1RenderTarget* target,
                                                            IWICImagingFactory* factory,
                                                            bool encrypted, std::string_view path,
                                                            std::uint32_t side,
                                                            SkinLoadTimes* times = nullptr);

}  // namespace tamberlo_cursor
