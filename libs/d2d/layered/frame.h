#pragma once
// The portable half of the layered overlay surface: what a frame sample records, when a sample is
// due, how the visible part of a frame is measured, and how a position text mirrors the image.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace d2d::layered {

// Largest side the surface draws; a larger request is refused before any allocation.
inline constexpr uint32_t max_side_px = 1024;

// Bytes of a top-down 32-bit DIB of width x height, in 64 bits; 0 for a negative side.
uint64_t dib_byte_size(int64_t width, int64_t height);

struct AlphaCoverage {
    // First visible column, first visible row, one past the last of each; absent when none is.
    std::optional<std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>> bounds_ltrb;
    uint64_t nonzero_pixels = 0;
    friend bool operator==(const AlphaCoverage&, const AlphaCoverage&) = default;
};

struct LayeredFrameSample {
    std::pair<uint32_t, uint32_t> source_bitmap_px;
    std::pair<uint32_t, uint32_t> draw_target_px;
    std::pair<uint32_t, uint32_t> submitted_size_px;
    bool surface_reused = false;
    std::optional<AlphaCoverage> alpha_before_submit;
    std::optional<std::tuple<int32_t, int32_t, int32_t, int32_t>> window_rect_after_submit_px;
    friend bool operator==(const LayeredFrameSample&, const LayeredFrameSample&) = default;
};

// Structured debug forms for log lines: "AlphaCoverage { bounds_ltrb: Some((5, 7, 6, 8)), ... }".
std::string debug_string(const AlphaCoverage& coverage);
std::string debug_string(const LayeredFrameSample& sample);

// Scans premultiplied BGRA pixels, rows top-down, each exactly width * 4 bytes. Absent when there
// are no pixels, a side is negative, the byte size is 0 or the buffer is shorter than that.
std::optional<AlphaCoverage> measure_alpha_coverage(const uint8_t* pixels, uint64_t available_bytes,
                                                    int32_t width, int32_t height);

// When a frame is measured: always when forced or never before; otherwise once the whole seconds
// since the last sample reach 30 at the same size, or 1 after a size change.
class SampleSchedule {
public:
    using Clock = std::chrono::steady_clock;

    // True when this frame is sampled; then now and the size become the last sample's.
    bool take(bool force, Clock::time_point now, int32_t width, int32_t height);

    std::optional<Clock::time_point> last_time() const { return last_time_; }

private:
    std::optional<Clock::time_point> last_time_;
    int32_t last_width_ = 0;
    int32_t last_height_ = 0;
};

enum class Mirror { none, horizontal, vertical, both };

// By the exact, case-sensitive position text; anything but the three mirrored corners is
// "top-left".
Mirror mirror_for_position(std::string_view position);

// A 2D affine transform in Direct2D's layout: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Affine {
    float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    friend bool operator==(const Affine&, const Affine&) = default;
};

// The transform that mirrors a width x height target for the position text.
Affine transform_for_position(std::string_view position, float width, float height);

}  // namespace d2d::layered
