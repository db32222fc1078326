#pragma once
// The overlay window's drawing surface: a 32-bit top-down DIB section in a memory DC, bound to a
// Direct2D DC render target, handed to the layered window with per-pixel alpha.
// Event-loop thread only.

#include <d2d1.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "d2d/com_ptr_win.h"
#include "d2d/error.h"
#include "d2d/layered/dib_win.h"
#include "d2d/layered/frame.h"

namespace d2d::layered {

class LayeredSurface {
public:
    static WinResult<LayeredSurface> create();

    // Draws the bitmap over the whole width x height surface, mirrored for the position text, and
    // submits it to the window. A sample comes back when one was due or force_sample is set.
    WinResult<std::optional<LayeredFrameSample>> draw(HWND window, uint32_t width, uint32_t height,
                                                      ID2D1Bitmap* bitmap, float opacity,
                                                      std::string_view position, bool force_sample);

    // Bitmaps drawn here must be made by this target (the loaders take it).
    ID2D1RenderTarget* render_target() const { return target_.get(); }
    // The pixels last drawn, for tests and diagnostics; null before the first draw.
    const DibSection* dib() const { return dib_ ? &*dib_ : nullptr; }

    LayeredSurface(LayeredSurface&&) noexcept = default;
    LayeredSurface& operator=(LayeredSurface&&) noexcept = default;

private:
    explicit LayeredSurface(ComPtr<ID2D1DCRenderTarget> target) : target_(std::move(target)) {}

    // Declared in this order so that the DIB section goes before the render target.
    ComPtr<ID2D1DCRenderTarget> target_;
    std::optional<DibSection> dib_;
    SampleSchedule schedule_;
};

}  // namespace d2d::layered
