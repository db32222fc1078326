/*
 * Tells whether a press completes a double press by comparing it with the one press remembered
 * under a mutex. A press that comes too late or too far away replaces the remembered one, so it
 * can still begin a pair.
 */
#include "desktop/window/spotlight/spotlight_middle_click.h"

#include <cstdlib>

namespace tamberlo_desktop_lib::spotlight_middle_click {

std::int32_t allowed_distance(std::int32_t side) {
    return (side < 3 ? 2 : side) / 2;
}

bool PressPairs::press(Clock::time_point now, std::int32_t x, std::int32_t y,
                       const Metrics& metrics) {
    std::lock_guard lock(mutex_);
    if (last_) {
        const auto since = now - last_->at;
        // An earlier time counts as 0 ms; cast to unsigned, a negative count would read as a huge
        // wait.
        const auto ms = since.count() < 0
                            ? 0
                            : std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        const bool quick = static_cast<std::uint64_t>(ms) <= metrics.double_click_ms;
        // 64-bit subtraction cannot overflow, however far apart the coordinates are.
        const bool near = std::abs(std::int64_t(x) - last_->x) <= allowed_distance(metrics.width) &&
                          std::abs(std::int64_t(y) - last_->y) <= allowed_distance(metrics.height);
        if (quick && near) {
            last_.reset();
            return true;
        }
    }
    last_ = Press{now, x, y};
    return false;
}

}  // namespace tamberlo_desktop_lib::spotlight_middle_click
