/*
 * Works out the sizes and places of the toolbar window as a ball, an orbit or a bar, and builds
 * the scripts sent to its page. Logical sizes are multiplied by the scale and rounded once per
 * value, and the ball's centre is the fixed point around which a bar is opened, resized or turned.
 * The clamping and default placement first classify the window by its size, because a ball or
 * orbit may hang over the monitor's edge by its empty margin while a bar may not. The text helpers
 * at the end escape strings for scripts and logs. Nothing here keeps state, so calls need no
 * order.
 */
#include "desktop/window/toolbar/toolbar_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tamberlo_desktop_lib::window::toolbar {

std::int32_t round_px(double v) {
    // NaN has to be caught first, because it compares false with both limits and would reach the
    // cast. Converting a double outside the integer's range is undefined, hence the limits before
    // the cast.
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (r <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

std::int32_t visible_ball(double s, double b) { return round_px(80 * s * b); }
// The rim is rounded by itself and then doubled, so it is equally wide on both sides and
// half(side) - half(ball) gives exactly the rim. With s = 1 and b = 0.8 the ball is 64 and the
// window 64 + 2 * 3 = 70.
std::int32_t ball_side(double s, double b) { return visible_ball(s, b) + 2 * round_px(3 * s); }
std::int32_t orbit_side(double s) { return round_px(360 * s); }
// The floor of 3 keeps some slack at small scales, where 6 * s would round to 2 or less.
std::int32_t orbit_tolerance(double s) { return std::max(round_px(6 * s), 3); }

namespace {

// The visible frame adds 32 to the double-line bar only; the single-line height is fixed.
std::int32_t vertical_height(std::string_view layout, const Metrics& m) {
    if (layout == kSingleLine) return 836;
    return m.frame_visible ? 592 : 560;
}

}  // namespace

std::pair<std::int32_t, std::int32_t> expanded_size(std::string_view direction, std::string_view layout,
                                                    const Metrics& m) {
    if (direction == kHorizontal) {
        if (layout == kSingleLine) return {908, m.opacity_panel_visible ? 208 : 200};
        return {m.double_line_width, m.opacity_panel_visible ? 240 : 200};
    }
    return {140, vertical_height(layout, m)};
}

// The centre lies 48 from the bar's far end: 908 - 48 = 860 across, or 836 - 48 = 788 down. Any
// change of a size in expanded_size has to be matched here, or the ball will jump when the bar
// opens. The opacity panel adds height below the ball and so leaves the offset alone.
std::pair<std::int32_t, std::int32_t> ball_center_offset(std::string_view direction, std::string_view layout,
                                                         const Metrics& m) {
    if (direction == kHorizontal) {
        if (layout == kSingleLine) return {860, 96};
        return {m.double_line_width - 48, 116};
    }
    if (direction == kVertical && layout == kSingleLine) return {48, 788};
    return {63, vertical_height(layout, m) - 48};
}

Size bar_size(std::string_view direction, std::string_view layout, const Metrics& m, double k) {
    const auto [w, h] = expanded_size(direction, layout, m);
    return {round_px(w * k), round_px(h * k)};
}

Point scaled_ball_offset(std::string_view direction, std::string_view layout, const Metrics& m, double k) {
    const auto [x, y] = ball_center_offset(direction, layout, m);
    return {round_px(x * k), round_px(y * k)};
}

// With s = b = 1 and default metrics, a 500 by 210 window is 290 away from the orbit (140 + 150)
// but only 4 + 10 = 14 from the 504 by 200 double-line bar, so it counts as an expanded horizontal
// bar.
Shape classify_window_shape(std::int32_t w, std::int32_t h, double s, double b, const Metrics& m) {
    const double k = s * b;
    auto distance = [w, h](Size c) {
        // Widened to 64 bits before subtracting, so extreme sizes cannot overflow.
        return std::llabs(std::int64_t(w) - c.width) + std::llabs(std::int64_t(h) - c.height);
    };
    const std::int32_t d = ball_side(s, b);
    const std::int32_t q = orbit_side(s);
    struct Candidate {
        Size size;
        Shape shape;
    };
    const Candidate bars[] = {
        {bar_size(kHorizontal, kSingleLine, m, k), {kHorizontal, true}},
        {bar_size(kHorizontal, kDoubleLine, m, k), {kHorizontal, true}},
        {bar_size(kVertical, kSingleLine, m, k), {kVertical, true}},
        {bar_size(kVertical, kDoubleLine, m, k), {kVertical, true}},
    };
    Shape best{kHorizontal, false};
    // Ball and orbit share one result, not expanded, so only the nearer of the two matters as the
    // distance to beat.
    std::int64_t best_distance = std::min(distance({d, d}), distance({q, q}));
    for (const auto& c : bars) {
        // The strict comparison is what gives a tie to the earlier candidate, so the order of the
        // list above matters.
        if (const auto dist = distance(c.size); dist < best_distance) {
            best_distance = dist;
            best = c.shape;
        }
    }
    return best;
}

const char* normalise_direction(std::string_view direction) {
    return direction == kHorizontal ? kHorizontal : kVertical;
}

Rect expanded_rect_around(Point c, std::string_view direction, std::string_view layout, const Metrics& m, double k) {
    const Size size = bar_size(direction, layout, m, k);
    const Point offset = scaled_ball_offset(direction, layout, m, k);
    return {c.x - offset.x, c.y - offset.y, size.width, size.height};
}

// Uses the same half() as centre_of, so going from centre to rectangle and back returns the same
// point even for an odd side.
Rect ball_rect_around(Point c, std::int32_t side) { return {c.x - half(side), c.y - half(side), side, side}; }

Point centre_of(Point p, Size s) { return {p.x + half(s.width), p.y + half(s.height)}; }

Rect ball_size_rect(bool expanded, Point p, Size size, double s, double b0, double b1, std::string_view direction,
                    std::string_view layout, const Metrics& m) {
    if (!expanded) {
        // Halves are taken separately to match centre_of. Growing from 70 to 86 moves the corner
        // by 35 - 43 = -8 on each axis.
        const std::int32_t d1 = ball_side(s, b1);
        return {p.x + half(size.width) - half(d1), p.y + half(size.height) - half(d1), d1, d1};
    }
    const auto [ox, oy] = ball_center_offset(direction, layout, m);
    const double k0 = s * b0;
    const double k1 = s * b1;
    const Size bar = bar_size(direction, layout, m, k1);
    // Each offset is rounded before subtracting, as scaled_ball_offset does, so the ball's centre
    // stays on the same pixel. For a horizontal single-line bar going from k = 1 to 0.8, x moves
    // right by 860 - 688 = 172 and y down by 96 - 77 = 19.
    return {p.x + round_px(k0 * ox) - round_px(k1 * ox), p.y + round_px(k0 * oy) - round_px(k1 * oy), bar.width,
            bar.height};
}

Rect expanded_resize_rect(Point p, std::string_view old_direction, std::string_view old_layout,
                          std::string_view new_direction, std::string_view new_layout, const Metrics& m, double k) {
    const Size bar = bar_size(new_direction, new_layout, m, k);
    // Both offsets use the same metrics and scale, so only direction and layout differ. Turning a
    // single-line bar from horizontal to vertical at k = 1 moves the corner by 860 - 48 = 812 in x
    // and 96 - 788 = -692 in y.
    const auto [ox0, oy0] = ball_center_offset(old_direction, old_layout, m);
    const auto [ox1, oy1] = ball_center_offset(new_direction, new_layout, m);
    return {p.x + round_px(ox0 * k) - round_px(ox1 * k), p.y + round_px(oy0 * k) - round_px(oy1 * k), bar.width,
            bar.height};
}

// Keeps the bottom edge of a vertical bar and the right edge of a horizontal one, since the ball
// sits a fixed distance from that end. At k = 1, showing the frame on a double-line vertical bar
// takes it from 560 to 592, so y goes up by 32.
FitResult fit_to_tools_rect(Point p, Size size, std::string_view direction, std::string_view layout,
                            const Metrics& m, double k) {
    const Size target = bar_size(direction, layout, m, k);
    if (target == size) return {false, {p.x, p.y, size.width, size.height}};
    if (direction == kVertical)
        return {true, {p.x, p.y + size.height - target.height, target.width, target.height}};
    return {true, {p.x + size.width - target.width, p.y, target.width, target.height}};
}

namespace {

// The part of the window that must stay on the monitor: its inset and size.
struct Effective {
    Point inset;
    Size size;
};

// An orbit of 360 with a visible ball of 64 has an inset of 180 - 32 = 148, so that much of its
// margin may leave the monitor. A bar counts in full, with no inset.
Effective effective_of(Size size, double s, double b, const Metrics& m) {
    const Shape shape = classify_window_shape(size.width, size.height, s, b, m);
    if (shape.expanded) return {{0, 0}, size};
    const std::int32_t t = visible_ball(s, b);
    return {{half(size.width) - half(t), half(size.height) - half(t)}, {t, t}};
}

std::int32_t clamp_axis(std::int32_t p, std::int32_t origin, std::int32_t extent, std::int32_t effective,
                        std::int32_t inset) {
    const std::int64_t lower = std::int64_t(origin) - inset;
    // The upper limit is never below the lower one, as std::clamp requires. When the part is
    // larger than the monitor both limits are equal and the window is held at the left or top
    // edge.
    const std::int64_t upper = std::max(lower, std::int64_t(origin) + extent - effective - inset);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(p, lower, upper));
}

}  // namespace

Point keep_on_screen(const Rect& monitor, Point p, Size size, double s, double b, const Metrics& m) {
    const Effective e = effective_of(size, s, b, m);
    return {clamp_axis(p.x, monitor.x, monitor.width, e.size.width, e.inset.x),
            clamp_axis(p.y, monitor.y, monitor.height, e.size.height, e.inset.y)};
}

// On a 1920 by 1080 monitor at the origin with s = 1, a 70 px ball window lands at x = 1920 - 3 -
// 40 - 64 = 1813 and y = 973. The visible ball then ends at 1813 + 3 + 64 = 1880, which is 40 from
// the edge.
Point default_place(const Rect& monitor, Size size, double s, double b, const Metrics& m) {
    const std::int32_t margin = round_px(40 * s);
    const Effective e = effective_of(size, s, b, m);
    // The inset is measured from the window into the ball; the window lies that far up and left.
    return {monitor.x + monitor.width - e.inset.x - margin - e.size.width,
            monitor.y + monitor.height - e.inset.y - margin - e.size.height};
}

// The gap is measured from the anchor point itself, not from the ball's rim. For a vertical bar
// with x = 1888, gap 40, width 200 and a right bound of 1920, the right side would end at 2128, so
// the guide goes left to 1888 - 40 - 200 = 1648.
Point place_hover_guide(const Anchor& anchor, const Bounds& bounds, std::int32_t width, std::int32_t height,
                        std::int32_t gap) {
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (anchor.direction == kVertical) {
        x = std::int64_t(anchor.x) + gap + width <= bounds.right ? std::int64_t(anchor.x) + gap
                                                                  : std::int64_t(anchor.x) - gap - width;
        y = std::int64_t(anchor.y) - half(height);
    } else {
        const std::int64_t above = std::int64_t(anchor.y) - gap - height;
        y = above >= bounds.top ? above : std::int64_t(anchor.y) + gap;
        x = std::int64_t(anchor.x) - half(width);
    }
    // The second side is taken without a test of its own, so this clamp brings the guide back
    // inside. If it is larger than the bounds, the left and top edges win.
    x = std::clamp<std::int64_t>(x, bounds.left, std::max<std::int64_t>(bounds.left, std::int64_t(bounds.right) - width));
    y = std::clamp<std::int64_t>(y, bounds.top, std::max<std::int64_t>(bounds.top, std::int64_t(bounds.bottom) - height));
    return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

namespace {

// The detail is pasted in as script source, so callers must pass a finished literal such as true,
// a number or a quoted string.
std::string custom_event(const char* name, std::string_view detail) {
    return std::string("window.dispatchEvent(new CustomEvent('") + name + "', { detail: " + std::string(detail) +
           " }))";
}

const char* text_of(bool v) { return v ? "true" : "false"; }

}  // namespace

std::string expanded_changed_script(bool expanded) {
    return custom_event("toolbar-expanded-changed", text_of(expanded));
}
std::string bookmark_hover_changed_script(bool hovered) {
    return custom_event("toolbar-bookmark-hover-changed", text_of(hovered));
}
std::string ball_size_changed_script(std::uint64_t size) {
    return custom_event("toolbar-ball-size-changed", std::to_string(size));
}
std::string direction_changed_script(std::string_view direction) {
    // Both normalised values are plain words; the quotes make the value a JSON string.
    return custom_event("toolbar-direction-changed", std::string("\"") + normalise_direction(direction) + "\"");
}
// The value is stored before the event is sent, so a listener that reads localStorage already
// finds the new one. Storage holds text, hence the quotes there, while the event carries a real
// boolean.
std::string visible_changed_script(bool visible) {
    const char* v = text_of(visible);
    return std::string("localStorage.setItem('toolbar.visible', '") + v +
           "');window.dispatchEvent(new CustomEvent('toolbar-visible-changed', { detail: " + v + " }));";
}

}  // namespace tamberlo_desktop_lib::window::toolbar

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

void hex_escape(std::string& out, unsigned code) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    unsigned code = 0;
    if (b < 0x80) return 1;
    // Leads 0xC0 and 0xC1 could only begin overlong forms and those above 0xF4 would pass
    // U+10FFFF, so they fall through to 0. The mask keeps the lead byte's payload bits.
    if (b >= 0xC2 && b <= 0xDF) n = 2, code = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, code = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, code = b & 0x07;
    else return 0;
    // Has to come before the loop, which would otherwise read past the end of a sequence cut
    // short.
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 80 A8 goes from 0x2 to 0x80 and then to 0x2028.
        code = (code << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

std::string script_string(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        // Made unsigned first, because a plain char may be negative for bytes from 0x80 up and
        // would then pass the test below.
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20 || b == 0x7F) hex_escape(out, b);
                else out += static_cast<char>(b);
            }
            ++i;
            continue;
        }
        const std::size_t n = utf8_length(text, i);
        if (n == 0) {
            hex_escape(out, 0xFFFD);
            // Skips one byte only, so a valid character right after a bad byte is still kept. A
            // sequence cut off after two of its three bytes gives two replacement characters.
            ++i;
            continue;
        }
        // U+2028 and U+2029 end a line in older script engines.
        if (n == 3 && b == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            hex_escape(out, static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    out += '"';
    return out;
}

// Both values pass through script_string, so neither can close its quotes and add code to the
// call. Without a trace id the second argument is left out altogether.
std::string switch_tool_script(std::string_view name, const std::optional<std::string>& trace_id) {
    std::string script = "window.switchTool(" + script_string(name);
    if (trace_id) script += ", " + script_string(*trace_id);
    return script + ")";
}

// Bytes from 0x80 up are copied as they are, and so are backslashes. The result is for reading and
// cannot be turned back into the original text without doubt.
std::string log_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) hex_escape(out, b);
        else out += c;
    }
    return out;
}

}  // namespace tamberlo_desktop_lib::window::toolbar
