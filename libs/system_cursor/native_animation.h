#pragma once
// Animated cursor files (RIFF form "ACON"): the chunk walker, the step timing, the structure
// check made before Windows sees a file, and the rewrite that re-renders every frame.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/result.h"
#include "system_cursor/image.h"

#ifdef _WIN32
#include <windows.h>
#include "system_cursor/cursor_handle.h"
#endif

namespace system_cursor::native_animation {

inline constexpr uint32_t kMaxFrames = 1024;
inline constexpr uint32_t kMaxSteps = 1024;

// Positions are offsets into the whole file.
struct Chunk {
    uint64_t id_pos = 0;
    uint64_t data_pos = 0;
    uint32_t size = 0;
};

// Chunks in bytes[begin, end); offsets are of `bytes`.
base::Result<std::vector<Chunk>> read_chunks(std::span<const uint8_t> bytes, uint64_t begin, uint64_t end);

// Writes the size of the chunk whose size field sits at `size_pos`, and its pad byte.
base::Status finish_chunk(std::vector<uint8_t>& out, uint64_t size_pos);

// The top-level chunks after the header checks.
base::Result<std::vector<Chunk>> read_top_level(std::span<const uint8_t> bytes);

base::Result<std::vector<uint32_t>> read_animation_timing(std::span<const uint8_t> bytes);

struct AnimationLayout {
    uint32_t frames = 0;  // "icon" chunks, equal to the header's frame count
    uint32_t steps = 0;
    bool sequenced = false;
};

// Everything Windows would trust: header, counts against the frames and the rate and sequence
// lengths, sequence entries inside the frames, and each frame's own image headers.
base::Result<AnimationLayout> check_animation(std::span<const uint8_t> bytes);

// Whether some frame has a visible pixel (every frame decoded until one has); the animation is
// checked first.
base::Result<bool> has_visible_frame(std::span<const uint8_t> bytes);

// The frame that animation step `step` shows, read by our own decoder rather than Windows': the
// directory's smallest image at least `side` px wide (else its widest), scaled to side x side.
// The animation is checked first.
base::Result<RgbaImage> decode_step(std::span<const uint8_t> bytes, uint32_t step, uint32_t side);

// What the checks accept and Windows might read otherwise: a RIFF size past the end of the file
// becomes the file's, and the sequence flag is cleared when there is no "seq " chunk, so that the
// frames play in order instead of a sequence that is not there.
void repair_for_windows(std::vector<uint8_t>& bytes);

// Rewrites the file with each "icon" frame replaced by what `render_frame` makes of a one-frame
// animation holding it. Other chunks are copied byte for byte.
using FrameRenderer = std::function<base::Result<std::vector<uint8_t>>(std::span<const uint8_t> one_frame)>;
base::Result<std::vector<uint8_t>> rewrite_animation(std::span<const uint8_t> bytes, const FrameRenderer& render_frame);

#ifdef _WIN32
base::Result<CursorHandle> create_cursor_from_resource(std::span<const uint8_t> bytes, int cx, int cy);
base::Result<CursorHandle> parse_ani(std::span<const uint8_t> bytes, uint32_t size,
                                     std::optional<std::pair<double, double>> hotspot);
#endif

}  // namespace system_cursor::native_animation
