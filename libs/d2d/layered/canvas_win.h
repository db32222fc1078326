#pragma once
// A whole-window drawing surface with per-pixel alpha: a Direct2D DC target bound to a DIB section
// of the window's size, handed to the layered window by UpdateLayeredWindow. A window render
// target on a window that merely gained WS_EX_LAYERED shows nothing, so the transparent tools draw
// here. Owned and used by one thread.

#include <d2d1_1.h>
#include <windows.h>

#include <cstdint>
#include <optional>

#include "d2d/com_ptr_win.h"
#include "d2d/error.h"
#include "d2d/layered/dirty.h"
#include "d2d/layered/surface_win.h"

namespace d2d::layered {

class LayeredCanvas {
public:
    // The factory, a DC target and a width x height section, with one transparent frame drawn.
    static WinResult<LayeredCanvas> create(uint32_t width, uint32_t height);

    ID2D1Factory1* factory() const { return factory_.get(); }
    ID2D1RenderTarget* target() const { return target_.get(); }
    const DibSection& dib() const { return *dib_; }

    // Points the target at one rectangle of the section: what is drawn next lands there, in
    // coordinates whose origin is the rectangle's corner, and the rest of the section stays as it
    // was. Targets the whole section again with the whole rectangle.
    WinResult<void> bind(const PixelRect& part);
    PixelRect bound() const { return bound_; }
    PixelRect whole() const { return {0, 0, dib_->width(), dib_->height()}; }

    // Hands the pixels last drawn to the window, which keeps its position.
    WinResult<void> present(HWND window) const;
    // The same, telling the window that only `dirty` changed, so only that part is copied on.
    WinResult<void> present(HWND window, const PixelRect& dirty) const;

    LayeredCanvas(LayeredCanvas&&) noexcept = default;
    LayeredCanvas& operator=(LayeredCanvas&&) noexcept = default;

private:
    LayeredCanvas() = default;
    // In this order so that the section goes first, then the target, then the factory.
    ComPtr<ID2D1Factory1> factory_;
    ComPtr<ID2D1DCRenderTarget> target_;
    std::optional<DibSection> dib_;
    PixelRect bound_;
};

}  // namespace d2d::layered
