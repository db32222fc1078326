#include "skin_loads.h"

#include <cstdio>

namespace tamberlo_cursor {

SkinImage SkinLoads::next(bool skin_changed, std::uint32_t side, Instant now) {
    if (skin_changed) fresh_ = true;
    if (side == 0) return SkinImage::none;
    if (fresh_) return SkinImage::normal;
    if (side != loaded_side_) {
        if (side != wanted_side_) {
            wanted_side_ = side;
            wanted_since_ = now;
        }
        return now - wanted_since_ >= size_settle ? SkinImage::normal : SkinImage::none;
    }
    wanted_side_ = side;
    if (!left_) return SkinImage::left;
    if (!right_) return SkinImage::right;
    return SkinImage::none;
}

void SkinLoads::loaded(SkinImage image, std::uint32_t side) {
    switch (image) {
        case SkinImage::normal:
            fresh_ = left_ = right_ = false;
            loaded_side_ = wanted_side_ = side;
            break;
        case SkinImage::left:
            left_ = true;
            break;
        case SkinImage::right:
            right_ = true;
            break;
        case SkinImage::none:
            break;
    }
}

std::string switch_trace_text(const SwitchTrace& trace, Clock::duration total) {
    const auto ms = [](Clock::duration d) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f ms",
                      std::chrono::duration<double, std::milli>(d).count());
        return std::string(text);
    };
    const SkinLoadTimes& t = trace.times;
    return "Skin switch: drawn at the pointer " + ms(total) + " after the message (to the tick " +
           ms(trace.to_tick) + ", read " + ms(t.read) + ", decrypt " + ms(t.decrypt) +
           ", decode " + ms(t.decode) + ", scale " + ms(t.scale) + ", bitmap " + ms(t.bitmap) +
           ", first draw " + ms(trace.draw) + ")";
}

}  // namespace tamberlo_cursor
