/*
 * Draws into a memory bitmap through a Direct2D DC target and hands the result to a layered
 * window. create builds the factory, the target and the section, then binds and clears them; bind
 * narrows or widens the area that drawing reaches, and present passes the pixels on. Callers
 * finish their drawing with EndDraw before present, because the pixels are read from the section's
 * DC. bound_ records the last rectangle bound successfully, so that binding it again costs
 * nothing.
 */
#include "d2d/layered/canvas_win.h"

#include "d2d/draw_win.h"
#include "d2d/error_win.h"

namespace d2d::layered {

WinResult<LayeredCanvas> LayeredCanvas::create(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return std::unexpected(WindowsError{e_invalidarg, "canvas size " + std::to_string(width) +
                                                              " x " + std::to_string(height) +
                                                              " is outside 1 to 16384"});
    LayeredCanvas canvas;
    auto factory = create_factory();
    if (!factory) return std::unexpected(factory.error());
    canvas.factory_ = std::move(*factory);
    D2D1_RENDER_TARGET_PROPERTIES properties{};
    properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    // The per-pixel alpha of a layered window expects premultiplied BGRA, so the target has to
    // write that format.
    properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    properties.dpiX = properties.dpiY = 96.0f;  // one unit is one device pixel
    properties.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    properties.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    HRESULT hr = canvas.factory_->CreateDCRenderTarget(&properties, canvas.target_.put());
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));
    if (!canvas.target_) return std::unexpected(empty_error());
    auto dib = DibSection::create(int32_t(width), int32_t(height));
    if (!dib) return std::unexpected(dib.error());
    const RECT bounds{0, 0, int32_t(width), int32_t(height)};
    hr = canvas.target_->BindDC(dib->dc(), &bounds);
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));
    // The move hands over the same DC handle, so the binding made above stays valid.
    canvas.dib_ = std::move(*dib);
    canvas.bound_ = {0, 0, int32_t(width), int32_t(height)};
    canvas.target_->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    const D2D1_COLOR_F transparent{0, 0, 0, 0};
    canvas.target_->BeginDraw();
    canvas.target_->Clear(&transparent);
    hr = canvas.target_->EndDraw(nullptr, nullptr);
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));
    return canvas;
}

WinResult<void> LayeredCanvas::bind(const PixelRect& part) {
    const PixelRect inside = clipped(part, dib_->width(), dib_->height());
    // A part that sticks out is refused, not trimmed: on a 100 x 100 canvas {90, 0, 110, 10} clips
    // to {90, 0, 100, 10}, which differs.
    if (inside.empty() || inside != part)
        return std::unexpected(WindowsError{e_invalidarg, "the part to draw is outside the canvas"});
    if (part == bound_) return {};
    const RECT bounds{part.left, part.top, part.right, part.bottom};
    if (const HRESULT hr = target_->BindDC(dib_->dc(), &bounds); FAILED(hr)) {
        // Nothing is known to be bound now: the next bind binds again.
        bound_ = {};
        return std::unexpected(from_hresult(hr));
    }
    bound_ = part;
    return {};
}

WinResult<void> LayeredCanvas::present(HWND window) const {
    return present(window, whole());
}

WinResult<void> LayeredCanvas::present(HWND window, const PixelRect& dirty) const {
    // GDI may batch its calls; this completes them before the section's pixels are read.
    GdiFlush();
    SIZE size{dib_->width(), dib_->height()};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const RECT part{dirty.left, dirty.top, dirty.right, dirty.bottom};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof info;
    // pptDst stays null from the zeroed struct, which leaves the window where it is.
    info.psize = &size;
    info.hdcSrc = dib_->dc();
    info.pptSrc = &source;
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    info.prcDirty = &part;
    // Clears any older code, so that a failure that sets none is reported as E_FAIL.
    SetLastError(0);
    if (!UpdateLayeredWindowIndirect(window, &info)) return std::unexpected(from_last_error());
    return {};
}

}  // namespace d2d::layered
