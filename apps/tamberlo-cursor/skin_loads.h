#pragma once
// Which skin image the overlay tick loads next. A skin is kept only as bitmaps of the size it is
// drawn at, so a new skin or a new size means loading its images again; the tick loads one image
// a turn, the normal one first, so that a switch shows within one decode and the pressed images
// follow on the next turns. A size that is still changing (a slider being dragged) is drawn by
// stretching the bitmaps it has, and loaded once it has held for size_settle.

#include <chrono>
#include <cstdint>
#include <string>

#include "cells.h"

namespace tamberlo_cursor {

// What loading one image took, step by step.
struct SkinLoadTimes {
    std::chrono::nanoseconds read{}, decrypt{}, decode{}, scale{}, bitmap{};
};

// One skin switch, from the pipe message to the frame on screen.
struct SwitchTrace {
    Instant received{};            // the pipe client applied the message
    Clock::duration to_tick{};     // until the tick took the new skin
    SkinLoadTimes times;           // the normal image
    Clock::duration draw{};        // the first frame with it
};

// The trace's log line; `total` runs from the message to the window placed at the pointer.
std::string switch_trace_text(const SwitchTrace& trace, Clock::duration total);

enum class SkinImage { none, normal, left, right };

class SkinLoads {
public:
    static constexpr std::chrono::milliseconds size_settle{150};

    // The image to load on this turn; `skin_changed` on the turn the skin cell changed, `side` the
    // side the overlay is drawn at now (0: nothing is drawn, nothing loads).
    SkinImage next(bool skin_changed, std::uint32_t side, Instant now);
    // The image asked for was loaded (or failed to load: it is not tried again) at this side.
    void loaded(SkinImage image, std::uint32_t side);
    // The side the loaded bitmaps were made at; 0 before the first load.
    std::uint32_t side() const { return loaded_side_; }

private:
    bool fresh_ = false;  // a skin change waits for its normal image
    bool left_ = false, right_ = false;
    std::uint32_t loaded_side_ = 0;
    std::uint32_t wanted_side_ = 0;
    Instant wanted_since_{};
};

}  // namespace tamberlo_cursor
