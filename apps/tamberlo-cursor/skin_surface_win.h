#pragma once
// The overlay window's surface: a DIB section that the processor fills (skin_frame.h), handed to
// the layered window with per-pixel alpha. No graphics device, so the overlay carries no 3-D
// driver, shader compiler or their threads. Event-loop thread only.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "d2d/error.h"
#include "d2d/layered/dib_win.h"
#include "d2d/layered/frame.h"
#include "skin_frame.h"

namespace tamberlo_cursor {

class SkinSurface {
public:
    // Draws the image over the whole side x side surface and submits it to the window. A sample
    // comes back when one was due or force_sample is set.
    d2d::WinResult<std::optional<d2d::layered::LayeredFrameSample>> draw(
        HWND window, std::uint32_t side, const SkinPixels& image, float opacity,
        std::string_view position, bool force_sample);

    // The pixels last drawn, for tests and diagnostics; null before the first draw.
    const d2d::layered::DibSection* dib() const { return dib_ ? &*dib_ : nullptr; }

private:
    std::optional<d2d::layered::DibSection> dib_;
    d2d::layered::SampleSchedule schedule_;
};

}  // namespace tamberlo_cursor
