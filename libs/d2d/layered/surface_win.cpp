/*
 * Draws a bitmap into a DIB section through a Direct2D DC render target and passes the section's
 * DC to UpdateLayeredWindow. create() makes the target once; each draw() then reuses or replaces
 * the section, renders, asks the schedule whether to measure the pixels, and submits. Target,
 * section and schedule persist between draws, and the target stays bound to the section's DC, so
 * the two have to change together. An error before the submission leaves the window with its
 * earlier content.
 */
#include "d2d/layered/surface_win.h"

#include <d2d1_1.h>

#include <string>

#include "d2d/error_win.h"

namespace d2d::layered {

// ---- LayeredSurface ----

WinResult<LayeredSurface> LayeredSurface::create() {
    D2D1_FACTORY_OPTIONS options{D2D1_DEBUG_LEVEL_NONE};
    ComPtr<ID2D1Factory1> factory;
    HRESULT hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1),
                                   &options, factory.put_void());
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));
    if (!factory) return std::unexpected(empty_error());

    D2D1_RENDER_TARGET_PROPERTIES properties{};
    properties.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
    // Premultiplied BGRA is the layout UpdateLayeredWindow expects with AC_SRC_ALPHA. At 96 DPI
    // one Direct2D unit is one pixel, so pixel sizes serve directly as coordinates below.
    properties.pixelFormat = {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED};
    properties.dpiX = 96.0f;
    properties.dpiY = 96.0f;
    properties.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    properties.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    ComPtr<ID2D1DCRenderTarget> target;
    hr = factory->CreateDCRenderTarget(&properties, target.put());
    if (FAILED(hr)) return std::unexpected(from_hresult(hr));
    if (!target) return std::unexpected(empty_error());
    // The factory goes here; the target keeps what it needs.
    return LayeredSurface(std::move(target));
}

WinResult<std::optional<LayeredFrameSample>> LayeredSurface::draw(
    HWND window, uint32_t width, uint32_t height, ID2D1Bitmap* bitmap, float opacity,
    std::string_view position, bool force_sample) {
    // Runs before the casts to int32_t, where a width of 0xFFFFFFFF would turn into -1, and before
    // anything is allocated.
    if (width == 0 || height == 0 || width > max_side_px || height > max_side_px) {
        return std::unexpected(WindowsError{
            e_invalidarg, "overlay size " + std::to_string(width) + " x " + std::to_string(height) +
                              " is outside 1 to " + std::to_string(max_side_px) + " pixels"});
    }
    if (bitmap == nullptr) return std::unexpected(WindowsError{e_invalidarg, "no bitmap to draw"});
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);

    // Both sides must match; a reused section is still bound from the draw that created it.
    bool reused = dib_ && dib_->width() == w && dib_->height() == h;
    if (!reused) {
        auto created = DibSection::create(w, h);
        if (!created) return std::unexpected(created.error());
        const RECT bounds{0, 0, w, h};
        const HRESULT hr = target_->BindDC(created->dc(), &bounds);
        // On failure the new section is released here and the old one stays bound as it was.
        if (FAILED(hr)) return std::unexpected(from_hresult(hr));
        dib_ = std::move(*created);  // the old section goes only now
    }

    const D2D1_SIZE_U pixels = target_->GetPixelSize();
    const auto W = static_cast<float>(pixels.width), H = static_cast<float>(pixels.height);
    const Affine t = transform_for_position(position, W, H);
    const D2D1_MATRIX_3X2_F mirror{t.m11, t.m12, t.m21, t.m22, t.dx, t.dy};
    const D2D1_MATRIX_3X2_F identity{1, 0, 0, 1, 0, 0};
    const D2D1_COLOR_F transparent{0, 0, 0, 0};
    const D2D1_RECT_F destination{0, 0, W, H};

    target_->BeginDraw();
    // The section keeps the previous frame, which would show through wherever the new bitmap is
    // transparent.
    target_->Clear(&transparent);
    // The mirror maps the full destination rectangle onto itself, so only the image flips and the
    // covered area stays the same.
    target_->SetTransform(&mirror);
    target_->DrawBitmap(bitmap, &destination, opacity, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                        nullptr);
    target_->SetTransform(&identity);
    // DrawBitmap returns no status; drawing errors surface here, before the schedule or the window
    // is touched.
    const HRESULT drawn = target_->EndDraw(nullptr, nullptr);
    if (FAILED(drawn)) return std::unexpected(from_hresult(drawn));

    // Recorded before the window update, so a frame whose update fails still counts as sampled.
    const bool sampled = schedule_.take(force_sample, SampleSchedule::Clock::now(), w, h);
    std::optional<AlphaCoverage> coverage;
    // GDI may batch its work, so it is flushed before the CPU reads the bits. If the flush fails,
    // the sample is still returned, without coverage.
    if (sampled && GdiFlush()) {
        coverage = measure_alpha_coverage(dib_->bits(), dib_byte_size(w, h), w, h);
    }

    SIZE size{w, h};
    POINT source{0, 0};
    // Constant alpha stays at 255 because the opacity was already applied by DrawBitmap.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Clears an older error code so that the one read after a failure belongs to this call.
    SetLastError(0);
    if (!UpdateLayeredWindow(window, nullptr, nullptr, &size, dib_->dc(), &source, 0, &blend,
                             ULW_ALPHA)) {
        return std::unexpected(from_last_error());
    }
    // Success without a sample, which callers must tell apart from an error.
    if (!sampled) return std::optional<LayeredFrameSample>{};

    LayeredFrameSample sample;
    const D2D1_SIZE_U source_px = bitmap->GetPixelSize();
    sample.source_bitmap_px = {source_px.width, source_px.height};
    sample.draw_target_px = {pixels.width, pixels.height};
    sample.submitted_size_px = {width, height};
    sample.surface_reused = reused;
    sample.alpha_before_submit = coverage;
    RECT rect{};
    // The frame is already submitted, so a failure here only leaves the rectangle absent.
    if (GetWindowRect(window, &rect)) {
        sample.window_rect_after_submit_px = std::tuple<int32_t, int32_t, int32_t, int32_t>{
            rect.left, rect.top, rect.right, rect.bottom};
    }
    return std::optional<LayeredFrameSample>{sample};
}

}  // namespace d2d::layered
