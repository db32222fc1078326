#pragma once
// The overlay tick's pure decisions: sizes, the hot-spot offset, the window position, which image
// shows, whether the overlay shows, and which skins the overlay accepts. Portable, so that every
// rule is tested natively; tick_win.cpp applies them to the window.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "cells.h"
#include "cursor_protocol/types.h"

namespace tamberlo_cursor::tick {

// Largest overlay side drawn, whatever the size setting says (the layered surface refuses more).
inline constexpr std::uint32_t max_overlay_px = 1024;
// Putting the window on top again costs a round trip through the window manager (under Wine
// also the X server): it is done when the window order changed, and otherwise only this often,
// to catch top-most windows that appear without telling anybody.
inline constexpr std::chrono::milliseconds topmost_interval{250};
// While the loop is quiet (nothing moved or changed for a while) the pointer and the cursor's
// visibility are read only this often (under Wine each reading costs several server calls and an
// X round trip). A mouse event or a pipe message ends the quiet at once, so the user's moves are
// seen on the next tick; this only delays seeing a move that no mouse event reports
// (SetCursorPos) or a cursor hidden while the pointer rests.
inline constexpr std::chrono::milliseconds quiet_pointer_interval{200};
// The Windows cursor's visibility (GetCursorInfo) is asked again at once when the pointer moved
// or a button changed, and otherwise only this often.
inline constexpr std::chrono::milliseconds cursor_showing_interval{100};

// The size cell as whole pixels: truncated toward zero, NaN and negatives 0, saturating at 2^32-1.
std::uint32_t size_in_pixels(double size);
// size_in_pixels, then at most max_overlay_px; 0 still means "nothing to draw".
std::uint32_t overlay_side_px(double size);

// Whether the size cell asks for a redraw: compared as floats, except that NaN after NaN is no
// change (otherwise a NaN size would redraw on every tick).
bool size_changed(double now, double before);

// Truncation toward zero into 32 bits, saturating at the limits, NaN 0.
std::int32_t saturate_i32(double value);

// False when any number of the skin (offsets, size, native hot spots) is NaN or infinite, or the
// size is not above 0: such a skin has no overlay image.
bool skin_numbers_usable(const cursor_protocol::SkinData& skin);

// What overlay mode shows for the skin cell: the skin itself, or the empty skin when it carries a
// cursor pack (no overlay images) or numbers it cannot use. The result always compares equal to
// itself, so an unchanged cell never reloads.
cursor_protocol::SkinData overlay_skin(const cursor_protocol::SkinData& cell);

// The hot spot of the loaded skin in window pixels: w * offset_x / size, h * offset_y / size.
std::pair<std::int32_t, std::int32_t> hotspot_offset(const cursor_protocol::SkinData& skin,
                                                     std::uint32_t w, std::uint32_t h);

enum class Placement { top_left, top_right, bottom_left, bottom_right };
// Exact, case-sensitive; any other text is top_left.
Placement placement_for(std::string_view position);

struct ScreenRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// Where the window goes so that the (mirrored) hot spot sits on the pointer. Computed in 64 bits
// and kept within [screen.left - w, screen.right] x [screen.top - h, screen.bottom], which never
// moves a window that shows any pixel on the screen.
std::pair<std::int32_t, std::int32_t> window_position(std::int32_t px, std::int32_t py,
                                                      std::uint32_t w, std::uint32_t h,
                                                      std::int32_t dx, std::int32_t dy,
                                                      Placement placement,
                                                      const ScreenRect& screen);

enum class Image { normal, left, right };
// The pressed button's image with the click effect on, when the skin has one; else the normal one.
Image choose_image(bool click_effect, MouseState drawn, bool has_left, bool has_right);

struct ShowInputs {
    bool pointer_read = false;
    std::pair<std::uint32_t, std::uint32_t> window_size_px{0, 0};
    bool normal_bitmap = false;
    bool visible = false;
    bool always_visible = false;
};

struct ShowDecision {
    bool show = false;
    std::optional<bool> windows_cursor_showing;  // absent when it was not asked
};

// The Windows cursor is asked about only once everything else allows the overlay.
ShowDecision decide_show(const ShowInputs& in, const std::function<bool()>& windows_cursor_showing);

// GetCursorInfo's answer: showing only when the call worked and the flags are exactly 1.
bool cursor_flags_showing(bool call_succeeded, std::uint32_t flags);

// When the overlay window is put on top of the top-most windows again. Every successful
// SetWindowPos with HWND_TOPMOST (a move too) counts as a placement.
class TopmostUpkeep {
public:
    // The window order changed (our window's z-order, another foreground window): due at once.
    void note_order_changed() { order_changed_ = true; }
    bool due(Instant now) const;
    void placed(Instant now);
    // A failed attempt is tried again on the next tick.
    void failed() { order_changed_ = true; }
    std::optional<Instant> last_placed() const { return last_; }

private:
    std::optional<Instant> last_;
    bool order_changed_ = false;
};

// When the tick reads the pointer, and the last reading, which serves the ticks that do not read
// it.
class PointerPoll {
public:
    enum class Read {
        none,            // the last reading serves
        position,        // GetCursorPos
        with_visibility  // GetCursorInfo: the position and the cursor's visibility in one call
    };
    // Every tick while the loop is busy or after a redraw; while quiet after
    // quiet_pointer_interval, together with the visibility (that reading is due then too, and one
    // call is half the cost of two); always after a failed reading. After a move the mouse hook
    // saw, quiet or not, together with the visibility, which a moved pointer asks for anyway.
    Read due(bool loop_quiet, bool redrawn, bool hook_moved, Instant now) const;
    void read(Instant now, bool ok, std::pair<std::int32_t, std::int32_t> pointer);
    bool ok() const { return last_ && last_->ok; }
    std::pair<std::int32_t, std::int32_t> pointer() const {
        return last_ ? last_->pointer : std::pair<std::int32_t, std::int32_t>{0, 0};
    }

private:
    struct Reading {
        Instant at;
        bool ok;
        std::pair<std::int32_t, std::int32_t> pointer;
    };
    std::optional<Reading> last_;
};

// Where the tick places the overlay: the pointer it read, or the mouse hook's. The hook runs
// before the system applies the move it reports, and its wake-up can bring the tick to read the
// pointer first: the reading then still gives the place before, and the overlay would follow one
// timer period late. So when the hook saw a move since the last tick and the reading has not
// changed since that tick, the hook's position is used. A hook position the system did not take
// (another hook swallowed the move, or the pointer is confined: the position the system then
// reports is another one) makes readings alone serve for hook_distrust.
inline constexpr std::chrono::seconds hook_distrust{1};

class PointerChoice {
public:
    using Point = std::pair<std::int32_t, std::int32_t>;
    // `reading`: this tick's pointer reading; `hooked`: the hook's last position when it saw a
    // move since the last call.
    Point choose(Instant now, Point reading, std::optional<Point> hooked);
    bool distrusted(Instant now) const { return distrust_until_ && now < *distrust_until_; }

private:
    std::optional<Point> previous_reading_;
    std::optional<Point> used_hook_;  // the hook position the last call chose
    std::optional<Instant> distrust_until_;
};

// The last answer to "is the Windows cursor showing", asked again only when the pointer moved, a
// button changed or cursor_showing_interval passed since the last question.
class CursorShowingCache {
public:
    bool get(Instant now, std::pair<std::int32_t, std::int32_t> pointer, MouseState buttons,
             const std::function<bool()>& ask);
    // An answer read together with the pointer (PointerPoll::Read::with_visibility).
    void remember(Instant now, std::pair<std::int32_t, std::int32_t> pointer, MouseState buttons,
                  bool showing);

private:
    struct Asked {
        Instant at;
        std::pair<std::int32_t, std::int32_t> pointer;
        MouseState buttons;
        bool showing;
    };
    std::optional<Asked> last_;
};

}  // namespace tamberlo_cursor::tick
