/*
 * Measures the visible part of a frame's pixels, decides when such a measurement is due, renders
 * the results as log text and derives mirroring transforms from position texts. The free functions
 * keep no state; SampleSchedule remembers its last accepted sample, and a true answer from take
 * already counts as that sample, whether or not the caller then measures. dib_byte_size guards the
 * scan: its 0 stands for both an empty and an overflowing size, and measure_alpha_coverage refuses
 * either.
 */
#include "d2d/layered/frame.h"

#include <algorithm>
#include <limits>

namespace d2d::layered {

uint64_t dib_byte_size(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return 0;
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    // Sides come from 32-bit values, so w * 4 * h stays below 2^66 only if we check: refuse
    // overflow.
    if (w > std::numeric_limits<uint64_t>::max() / 4 / h) return 0;
    return w * 4 * h;
}

namespace {

template <class T>
std::string opt(const std::optional<T>& value, std::string (*render)(const T&)) {
    return value ? "Some(" + render(*value) + ")" : std::string("None");
}

std::string quad_u64(const std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>& q) {
    return "(" + std::to_string(std::get<0>(q)) + ", " + std::to_string(std::get<1>(q)) + ", " +
           std::to_string(std::get<2>(q)) + ", " + std::to_string(std::get<3>(q)) + ")";
}

std::string quad_i32(const std::tuple<int32_t, int32_t, int32_t, int32_t>& q) {
    return "(" + std::to_string(std::get<0>(q)) + ", " + std::to_string(std::get<1>(q)) + ", " +
           std::to_string(std::get<2>(q)) + ", " + std::to_string(std::get<3>(q)) + ")";
}

std::string pair_u32(const std::pair<uint32_t, uint32_t>& p) {
    return "(" + std::to_string(p.first) + ", " + std::to_string(p.second) + ")";
}

// Picks the AlphaCoverage overload of debug_string for opt.
std::string coverage_form(const AlphaCoverage& c) {
    return debug_string(c);
}

}  // namespace

std::string debug_string(const AlphaCoverage& coverage) {
    return "AlphaCoverage { bounds_ltrb: " + opt(coverage.bounds_ltrb, &quad_u64) +
           ", nonzero_pixels: " + std::to_string(coverage.nonzero_pixels) + " }";
}

std::string debug_string(const LayeredFrameSample& s) {
    return "LayeredFrameSample { source_bitmap_px: " + pair_u32(s.source_bitmap_px) +
           ", draw_target_px: " + pair_u32(s.draw_target_px) +
           ", submitted_size_px: " + pair_u32(s.submitted_size_px) +
           ", surface_reused: " + (s.surface_reused ? "true" : "false") +
           ", alpha_before_submit: " + opt(s.alpha_before_submit, &coverage_form) +
           ", window_rect_after_submit_px: " + opt(s.window_rect_after_submit_px, &quad_i32) + " }";
}

std::optional<AlphaCoverage> measure_alpha_coverage(const uint8_t* pixels, uint64_t available_bytes,
                                                    int32_t width, int32_t height) {
    if (pixels == nullptr || width < 0 || height < 0) return std::nullopt;
    const uint64_t size = dib_byte_size(width, height);
    // A zero side gets past the first check and ends here.
    if (size == 0 || available_bytes < size) return std::nullopt;
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    AlphaCoverage coverage;
    // Each side starts at the far end, so the first visible pixel sets all four; right and bottom
    // are exclusive.
    uint64_t left = w, top = h, right = 0, bottom = 0;
    for (uint64_t y = 0; y < h; ++y) {
        const uint8_t* row = pixels + y * w * 4;
        for (uint64_t x = 0; x < w; ++x) {
            // Byte 3 of a BGRA pixel is its alpha; colour without alpha does not count.
            if (row[x * 4 + 3] == 0) continue;
            ++coverage.nonzero_pixels;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = y + 1;
        }
    }
    // One visible pixel at column 5, row 7 gives (5, 7, 6, 8); with none the starting values are
    // dropped.
    if (coverage.nonzero_pixels > 0) coverage.bounds_ltrb = std::tuple{left, top, right, bottom};
    return coverage;
}

bool SampleSchedule::take(bool force, Clock::time_point now, int32_t width, int32_t height) {
    if (!force && last_time_) {
        const bool same_size = width == last_width_ && height == last_height_;
        const auto whole_seconds =
            std::chrono::duration_cast<std::chrono::seconds>(now - *last_time_).count();
        // duration_cast truncates, so 29.9 s counts as 29 and is still refused at the same size.
        if (whole_seconds < (same_size ? 30 : 1)) return false;
    }
    // A refused frame never gets here, so sizes are compared with the last sample, not the last
    // frame.
    last_time_ = now;
    last_width_ = width;
    last_height_ = height;
    return true;
}

Mirror mirror_for_position(std::string_view position) {
    if (position == "top-right") return Mirror::horizontal;
    if (position == "bottom-left") return Mirror::vertical;
    if (position == "bottom-right") return Mirror::both;
    return Mirror::none;
}

Affine transform_for_position(std::string_view position, float width, float height) {
    Affine t;
    switch (mirror_for_position(position)) {
        case Mirror::none:
            break;
        case Mirror::horizontal:
            // Negating x alone would move the image off the target; with dx at width 100, x 0 goes
            // to 100 and 100 to 0.
            t.m11 = -1;
            t.dx = width;
            break;
        case Mirror::vertical:
            t.m22 = -1;
            t.dy = height;
            break;
        case Mirror::both:
            // Both flips together amount to a half turn.
            t.m11 = -1;
            t.m22 = -1;
            t.dx = width;
            t.dy = height;
            break;
    }
    return t;
}

}  // namespace d2d::layered
