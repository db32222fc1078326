/*
 * Turns settings, skin numbers and pointer readings into the values a tick acts on. The free
 * functions keep no state: sizes and offsets are made finite and in range first, and
 * window_position then works on whole pixels. The small classes remember the last placement,
 * reading or answer, and take the time as an argument instead of reading a clock. Their results
 * depend on the order of calls, since each decision is judged against what was last recorded.
 */
#include "tick_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tamberlo_cursor::tick {

std::uint32_t size_in_pixels(double size) {
    if (std::isnan(size) || size <= 0.0) return 0;
    // Converting a double outside the target's range is undefined in C++, so the limits are tested
    // before the cast.
    if (size >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(size);
}

// A size of 1500.7 becomes 1500 and then 1024; 0.5 becomes 0, which draws nothing.
std::uint32_t overlay_side_px(double size) {
    return std::min(size_in_pixels(size), max_overlay_px);
}

bool size_changed(double now, double before) {
    return !(now == before || (std::isnan(now) && std::isnan(before)));
}

std::int32_t saturate_i32(double value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

bool skin_numbers_usable(const cursor_protocol::SkinData& skin) {
    if (!std::isfinite(skin.offset_x) || !std::isfinite(skin.offset_y) || !std::isfinite(skin.size))
        return false;
    if (!(skin.size > 0.0)) return false;
    // A skin without native hot spots passes, since all_of is true for an empty range.
    return std::all_of(skin.native_hotspots.begin(), skin.native_hotspots.end(),
                       [](const auto& entry) {
                           return std::isfinite(entry.second.x) && std::isfinite(entry.second.y);
                       });
}

cursor_protocol::SkinData overlay_skin(const cursor_protocol::SkinData& cell) {
    if (cell.native_pack.has_value() || !skin_numbers_usable(cell)) return {};
    return cell;
}

// Expects a size above 0, as skin_numbers_usable demands. With w 64, size 128 and offset_x 32 the
// result is 16.
std::pair<std::int32_t, std::int32_t> hotspot_offset(const cursor_protocol::SkinData& skin,
                                                     std::uint32_t w, std::uint32_t h) {
    return {saturate_i32(static_cast<double>(w) * (skin.offset_x / skin.size)),
            saturate_i32(static_cast<double>(h) * (skin.offset_y / skin.size))};
}

Placement placement_for(std::string_view position) {
    if (position == "top-right") return Placement::top_right;
    if (position == "bottom-left") return Placement::bottom_left;
    if (position == "bottom-right") return Placement::bottom_right;
    return Placement::top_left;
}

std::pair<std::int32_t, std::int32_t> window_position(std::int32_t px, std::int32_t py,
                                                      std::uint32_t w, std::uint32_t h,
                                                      std::int32_t dx, std::int32_t dy,
                                                      Placement placement,
                                                      const ScreenRect& screen) {
    const bool right = placement == Placement::top_right || placement == Placement::bottom_right;
    const bool bottom = placement == Placement::bottom_left || placement == Placement::bottom_right;
    // With px 100, w 64 and dx 16, a left placement gives 84. A right one gives 52: the mirrored
    // hot spot lies 48 px into the window, again at 100.
    const std::int64_t x = right ? std::int64_t{px} - w + dx : std::int64_t{px} - dx;
    const std::int64_t y = bottom ? std::int64_t{py} - h + dy : std::int64_t{py} - dy;
    const std::int64_t x_min = std::int64_t{screen.left} - w, y_min = std::int64_t{screen.top} - h;
    // Keeps the upper bound from falling below the lower one for an inverted rectangle, which
    // std::clamp does not allow.
    const std::int64_t x_max = std::max<std::int64_t>(screen.right, x_min);
    const std::int64_t y_max = std::max<std::int64_t>(screen.bottom, y_min);
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min(),
                           hi = std::numeric_limits<std::int32_t>::max();
    // The inner clamp applies the screen range, the outer one the 32-bit range, so the narrowing
    // cast loses nothing.
    return {static_cast<std::int32_t>(std::clamp(std::clamp(x, x_min, x_max), lo, hi)),
            static_cast<std::int32_t>(std::clamp(std::clamp(y, y_min, y_max), lo, hi))};
}

Image choose_image(bool click_effect, MouseState drawn, bool has_left, bool has_right) {
    // A right press without a right image shows the normal one, never the left.
    if (click_effect && drawn == MouseState::RightPress && has_right) return Image::right;
    if (click_effect && drawn == MouseState::LeftPress && has_left) return Image::left;
    return Image::normal;
}

ShowDecision decide_show(const ShowInputs& in,
                         const std::function<bool()>& windows_cursor_showing) {
    ShowDecision d;
    if (!in.pointer_read || in.window_size_px.first == 0 || in.window_size_px.second == 0 ||
        !in.normal_bitmap || !in.visible) {
        return d;
    }
    // Asked even when always_visible already settles the result, so the decision reports the
    // cursor's state too.
    d.windows_cursor_showing = windows_cursor_showing();
    d.show = *d.windows_cursor_showing || in.always_visible;
    return d;
}

bool cursor_flags_showing(bool call_succeeded, std::uint32_t flags) {
    // An exact comparison, not a bit test: a suppressed cursor (flag 2) counts as not showing.
    return call_succeeded && flags == 1;
}

bool TopmostUpkeep::due(Instant now) const {
    return order_changed_ || !last_ || now - *last_ >= topmost_interval;
}

void TopmostUpkeep::placed(Instant now) {
    last_ = now;
    order_changed_ = false;
}

// The order of the tests matters: a hook move wins even over a failed last reading. On quiet ticks
// with a good reading taken at 1000 ms, 1150 gives none and 1200 gives with_visibility.
PointerPoll::Read PointerPoll::due(bool loop_quiet, bool redrawn, bool hook_moved, Instant now) const {
    if (hook_moved) return Read::with_visibility;
    if (!loop_quiet || redrawn || !last_ || !last_->ok) return Read::position;
    return now - last_->at >= quiet_pointer_interval ? Read::with_visibility : Read::none;
}

void PointerPoll::read(Instant now, bool ok, std::pair<std::int32_t, std::int32_t> pointer) {
    // A failed reading keeps the last known position but stores ok as false, so the next tick
    // reads again.
    last_ = Reading{now, ok, ok ? pointer : this->pointer()};
}

PointerChoice::Point PointerChoice::choose(Instant now, Point reading, std::optional<Point> hooked) {
    // The last tick went by the hook, no move came since, and the system reports another place:
    // it did not take that position.
    if (used_hook_ && !hooked && reading != *used_hook_) distrust_until_ = now + hook_distrust;
    // Cleared only after the check above has used it, so a hook position is judged by the very
    // next call and no later one.
    used_hook_.reset();
    const std::optional<Point> before = std::exchange(previous_reading_, reading);
    // With readings of 10 and 10 and the hook at 14, 14 is chosen. If the next call has no hook
    // move and reads 14, trust stays; if it still reads 10, readings alone serve for a second. On
    // the first call there is no earlier reading, so the reading is used.
    if (hooked && *hooked != reading && before == reading && !distrusted(now)) {
        used_hook_ = *hooked;
        return *hooked;
    }
    return reading;
}

// A hit does not renew the stored time, so an unchanged pointer still leads to a new question once
// the interval has passed.
bool CursorShowingCache::get(Instant now, std::pair<std::int32_t, std::int32_t> pointer,
                             MouseState buttons, const std::function<bool()>& ask) {
    if (last_ && last_->pointer == pointer && last_->buttons == buttons &&
        now - last_->at < cursor_showing_interval) {
        return last_->showing;
    }
    remember(now, pointer, buttons, ask());
    return last_->showing;
}

void CursorShowingCache::remember(Instant now, std::pair<std::int32_t, std::int32_t> pointer,
                                  MouseState buttons, bool showing) {
    last_ = Asked{now, pointer, buttons, showing};
}

}  // namespace tamberlo_cursor::tick
