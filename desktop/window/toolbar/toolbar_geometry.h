#pragma once
// The toolbar window's three shapes (ball, bookmark orbit, bar) and every rectangle change between
// them, as pure functions of physical pixels. Sizes are designed in logical pixels and scaled by
// the display scale s times the ball scale b (k = s × b); the orbit and the ball's rim by s alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tamberlo_desktop_lib::window::toolbar {

inline constexpr char kLabel[] = "toolbar";
inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::toolbar";
inline constexpr char kHorizontal[] = "horizontal";
inline constexpr char kVertical[] = "vertical";
inline constexpr char kSingleLine[] = "single-line";
inline constexpr char kDoubleLine[] = "double-line";

// Nearest integer, halves away from zero, saturated to 32 bits; NaN gives 0.
std::int32_t round_px(double v);
// n / 2 rounding toward zero.
constexpr std::int32_t half(std::int32_t n) { return n / 2; }

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};
// A point as fractions of a rectangle's width and height.
struct Fraction {
    double x = 0;
    double y = 0;
    friend bool operator==(const Fraction&, const Fraction&) = default;
};
struct Bounds {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// What the page last reported of its tools; they decide the bar's size.
struct Metrics {
    std::int32_t double_line_width = 504;
    bool frame_visible = false;
    bool opacity_panel_visible = false;
};

// The ball window's side D: the visible ball and a rim on every side.
std::int32_t ball_side(double s, double b);
// The visible ball's diameter t.
std::int32_t visible_ball(double s, double b);
std::int32_t orbit_side(double s);
// How far the window may be from the orbit square and count as in place.
std::int32_t orbit_tolerance(double s);

// Logical (width, height) of the bar: "horizontal" selects the horizontal sizes, anything else the
// vertical ones.
std::pair<std::int32_t, std::int32_t> expanded_size(std::string_view direction, std::string_view layout, const Metrics& m);
// Logical offset of the ball's centre from the bar's top left corner.
std::pair<std::int32_t, std::int32_t> ball_center_offset(std::string_view direction, std::string_view layout,
                                                         const Metrics& m);
Size bar_size(std::string_view direction, std::string_view layout, const Metrics& m, double k);
Point scaled_ball_offset(std::string_view direction, std::string_view layout, const Metrics& m, double k);

struct Shape {
    const char* direction = kHorizontal;  // kHorizontal or kVertical
    bool expanded = false;                // the window is a bar
};
// The shape whose size is nearest (sum of the two differences); ties go to the earlier of ball or
// orbit, horizontal single, horizontal double, vertical single, vertical double.
Shape classify_window_shape(std::int32_t w, std::int32_t h, double s, double b, const Metrics& m);

// The text a page script carries and the sizes read: "horizontal", or "vertical" for anything else.
const char* normalise_direction(std::string_view direction);

// The bar of the stored direction and layout whose ball is centred on c.
Rect expanded_rect_around(Point c, std::string_view direction, std::string_view layout, const Metrics& m, double k);
// The ball window centred on c.
Rect ball_rect_around(Point c, std::int32_t side);
// The centre of a rectangle as half sizes measure it.
Point centre_of(Point p, Size s);

// A new ball scale b1 (from b0): the collapsed ball keeps the window's centre, the bar keeps its ball.
Rect ball_size_rect(bool expanded, Point p, Size size, double s, double b0, double b1, std::string_view direction,
                    std::string_view layout, const Metrics& m);
// A layout or direction change of the bar, around its ball.
Rect expanded_resize_rect(Point p, std::string_view old_direction, std::string_view old_layout,
                          std::string_view new_direction, std::string_view new_layout, const Metrics& m, double k);
// The bar refitted to new tools, keeping the end where the ball is. Equal size: none.
struct FitResult {
    bool changed = false;
    Rect rect;
};
FitResult fit_to_tools_rect(Point p, Size size, std::string_view direction, std::string_view layout, const Metrics& m,
                            double k);

// Clamped to the monitor's full rectangle: for the ball and orbit only the visible ball counts, a bar
// larger than the monitor keeps to its left and top edges.
Point keep_on_screen(const Rect& monitor, Point p, Size size, double s, double b, const Metrics& m);
// Bottom right of the monitor: the visible ball (or the bar) ends round(40 × s) from both edges.
Point default_place(const Rect& monitor, Size size, double s, double b, const Metrics& m);

struct Anchor {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string direction;
    friend bool operator==(const Anchor&, const Anchor&) = default;
};
// The hover guide beside the ball: right or left of a vertical bar's ball, above or below otherwise.
Point place_hover_guide(const Anchor& anchor, const Bounds& bounds, std::int32_t width, std::int32_t height,
                        std::int32_t gap);

// Scripts the native side evaluates in the toolbar page.
std::string expanded_changed_script(bool expanded);
std::string bookmark_hover_changed_script(bool hovered);
std::string ball_size_changed_script(std::uint64_t size);
// The direction goes in JSON-encoded and normalised, never spliced between quotes.
std::string direction_changed_script(std::string_view direction);
std::string visible_changed_script(bool visible);
// A JSON string literal that is also safe inside a script: quotes, backslashes, control
// characters, U+2028 and U+2029 are escaped; a byte that is not UTF-8 becomes U+FFFD.
std::string script_string(std::string_view text);
// "window.switchTool(<name>)", with the trace id as a second string argument when there is one.
std::string switch_tool_script(std::string_view name, const std::optional<std::string>& trace_id);
// The name as a log line shows it: control characters escaped, so one record stays one line.
std::string log_safe(std::string_view text);
inline constexpr char kLogoUpdatedScript[] = "window.dispatchEvent(new Event('toolbar-logo-updated'))";
inline constexpr char kDragEndedScript[] = "window.dispatchEvent(new CustomEvent('toolbar-drag-ended'))";

}  // namespace tamberlo_desktop_lib::window::toolbar
