/*
 * Draws one frame in memory and hands it to a layered window: the arguments are checked, the
 * section is reused or replaced, the image is composed into it, and the window is updated from its
 * device context. When a sample is due, the alpha is measured before the submit and the window
 * rectangle read after it. A failure returns at once, so a sample describes only a frame that was
 * submitted.
 */
#include "skin_surface_win.h"

#include <string>

#include "d2d/error_win.h"

namespace tamberlo_cursor {

d2d::WinResult<std::optional<d2d::layered::LayeredFrameSample>> SkinSurface::draw(
    HWND window, std::uint32_t side, const SkinPixels& image, float opacity,
    std::string_view position, bool force_sample) {
    using d2d::layered::max_side_px;
    if (side == 0 || side > max_side_px) {
        return std::unexpected(d2d::WindowsError{
            d2d::e_invalidarg, "overlay size " + std::to_string(side) + " x " + std::to_string(side) +
                                   " is outside 1 to " + std::to_string(max_side_px) + " pixels"});
    }
    if (!image) return std::unexpected(d2d::WindowsError{d2d::e_invalidarg, "no bitmap to draw"});
    const auto n = static_cast<std::int32_t>(side);

    const bool reused = dib_ && dib_->width() == n && dib_->height() == n;
    // dib_ is replaced only after a successful create, so a failure leaves the previous section in
    // place.
    if (!reused) {
        auto created = d2d::layered::DibSection::create(n, n);
        if (!created) return std::unexpected(created.error());
        dib_ = std::move(*created);
    }
    GdiFlush();  // nothing of GDI's may still be writing the section
    compose_frame(image, side, opacity, position, dib_->bits());

    const bool sampled = schedule_.take(force_sample, d2d::layered::SampleSchedule::Clock::now(), n, n);
    std::optional<d2d::layered::AlphaCoverage> coverage;
    if (sampled) {
        coverage = d2d::layered::measure_alpha_coverage(dib_->bits(), d2d::layered::dib_byte_size(n, n), n, n);
    }

    SIZE size{n, n};
    POINT source{0, 0};
    // The constant alpha of 255 leaves the per-pixel alpha unchanged; opacity has already gone
    // into compose_frame.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Clears an older error code, so that the one read on failure does not come from an earlier
    // call.
    SetLastError(0);
    // The null position leaves the window where it is; this call sets only its size and content.
    if (!UpdateLayeredWindow(window, nullptr, nullptr, &size, dib_->dc(), &source, 0, &blend, ULW_ALPHA)) {
        return std::unexpected(d2d::from_last_error());
    }
    if (!sampled) return std::optional<d2d::layered::LayeredFrameSample>{};

    d2d::layered::LayeredFrameSample sample;
    sample.source_bitmap_px = {image.side, image.side};
    sample.draw_target_px = {side, side};
    sample.submitted_size_px = {side, side};
    sample.surface_reused = reused;
    sample.alpha_before_submit = coverage;
    RECT rect{};
    if (GetWindowRect(window, &rect)) {
        sample.window_rect_after_submit_px =
            std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>{rect.left, rect.top, rect.right, rect.bottom};
    }
    return std::optional<d2d::layered::LayeredFrameSample>{sample};
}

}  // namespace tamberlo_cursor
