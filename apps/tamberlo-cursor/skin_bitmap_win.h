#pragma once
// Skin images as pixels for the overlay surface, made at the size they are drawn at.

#include <wincodec.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "d2d/com_ptr_win.h"
#include "d2d/error.h"
#include "skin_loads.h"

namespace tamberlo_cursor {

// One image of a skin as side x side premultiplied BGRA pixels: read (decrypted when `encrypted`,
// from its ".png" name), checked and decoded by the skin image policy, and resampled. WebP, which
// the policy checks but does not decode, goes to the imaging component from memory and is scaled
// there. Failures before the imaging component come back as E_FAIL with their text. The
// path is never empty (callers skip empty ones); side is above 0. Any thread; `factory` is only
// used for WebP.
d2d::WinResult<std::vector<std::uint8_t>> load_skin_pixels(std::string_view path, bool encrypted,
                                                           std::uint32_t side,
                                                           IWICImagingFactory* factory,
                                                           SkinLoadTimes* times = nullptr);
// The same, asking for the imaging component only when a WebP image needs it.
d2d::WinResult<std::vector<std::uint8_t>> load_skin_pixels(std::string_view path, bool encrypted,
                                                           std::uint32_t side,
                                                           const std::function<IWICImagingFactory*()>& factory,
                                                           SkinLoadTimes* times = nullptr);

// The overlay's SkinLoader job: load_skin_pixels on the loader's thread, with an imaging component
// of that thread's own, from the smallest stored copy that covers the side (skin_sizes.h); images
// already made at that side are kept and handed out again. A failure is logged with the record's
// path and gives no pixels.
SkinLoader::Job skin_load_job();

}  // namespace tamberlo_cursor
