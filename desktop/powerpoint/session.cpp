/*
 * Computes the identifiers, rectangles, page-turn targets and visibility of a slide show from
 * facts passed in, without touching a window or COM. A slide's place is found by letterbox in
 * screen pixels and turned by viewport_fraction into shares of the monitor, the form read_state
 * takes. Presses are summed and go through press_target into goto_target, which decides whether
 * there is any move to make. Arithmetic that could leave 32 bits is done wider and clamped on the
 * way back.
 */
#include "desktop/powerpoint/session.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "desktop/native_cursor_pack/text.h"
#include "desktop/powerpoint/bridge.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

// Clamps before narrowing, since a plain cast would wrap: 2147483648 becomes 2147483647 and not a
// negative number.
int32_t saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

// 5 seconds and 7 nanoseconds give "5000000007". nanoseconds must stay below 10^9, or it spills
// into the seconds and two different times can share an id.
std::string session_id_at(int64_t seconds, uint32_t nanoseconds) {
    if (seconds < 0) return "0";
    // Seconds times 10^9 overflows 64 bits after the year 2262; 128 bits never do here.
    unsigned __int128 value =
        static_cast<unsigned __int128>(seconds) * 1'000'000'000u + nanoseconds;
    // The loop below writes no digit for zero, so the text would come out empty.
    if (value == 0) return "0";
    std::string digits;
    // Digits come out lowest first, hence the reverse afterwards.
    while (value != 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string session_id_at(std::chrono::system_clock::time_point when) {
    const auto since = when.time_since_epoch();
    if (since < decltype(since)::zero()) return "0";
    // What is left after the floor is at least 0 and under one second, so it fits the 32-bit
    // argument: 1.5 s splits into 1 and 500000000.
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    const auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(since - whole);
    return session_id_at(static_cast<int64_t>(whole.count()),
                         static_cast<uint32_t>(fraction.count()));
}

std::string document_key_of(std::string_view full_name) {
    return native_cursor_pack::text::to_lower(full_name);
}

// A saved document ignores session_id, and an unsaved one ignores full_name: session "42" gives
// "unsaved:42" whatever the presentation is called.
std::string document_key(bool persistent, std::string_view full_name, std::string_view session_id) {
    if (persistent) return document_key_of(full_name);
    return "unsaved:" + std::string(session_id);
}

int32_t round_saturate(double value) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);  // half away from zero
    // The limits are tested on the double, because casting a value outside the int32_t range is
    // undefined.
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

// A 960 by 540 slide in a 1920 by 1200 area at (0, 0) has ratios 2 and 2.22, so the scale is 2 and
// the slide 1920 by 1080. The 120 spare rows are halved, giving top 60 and bottom 1140.
base::Result<ContentRect> letterbox(int32_t x, int32_t y, int32_t width, int32_t height,
                                    double slide_width, double slide_height) {
    if (width <= 0 || height <= 0) return base::fail("NO_SHOW_WINDOW");
    const double scale = std::min(width / slide_width, height / slide_height);
    const int32_t fw = round_saturate(slide_width * scale);
    const int32_t fh = round_saturate(scale * slide_height);
    ContentRect out;
    // An odd spare pixel goes to the left or top margin: 5 spare pixels halve to 2.5, which rounds
    // to 3.
    out.left = saturate(int64_t{x} + round_saturate((double(width) - double(fw)) * 0.5));
    out.top = saturate(int64_t{y} + round_saturate((double(height) - double(fh)) * 0.5));
    // Measured from the rounded left edge, so rounding the margin cannot change the slide's width.
    out.right = saturate(int64_t{out.left} + fw);
    out.bottom = saturate(int64_t{out.top} + fh);
    return out;
}

// On a monitor spanning 1920 to 3840, content from 2160 to 3600 gives x 0.125 and width 0.75.
// Nothing is clamped, so content reaching past the monitor gives values below 0 or a sum above 1.
command::CanvasViewport viewport_fraction(const ContentRect& content, const Rect& monitor) {
    const int64_t mw = std::max<int64_t>(int64_t{monitor.right} - monitor.left, 1);
    const int64_t mh = std::max<int64_t>(int64_t{monitor.bottom} - monitor.top, 1);
    command::CanvasViewport out;
    out.x = double(int64_t{content.left} - monitor.left) / double(mw);
    out.y = double(int64_t{content.top} - monitor.top) / double(mh);
    out.width = double(int64_t{content.right} - content.left) / double(mw);
    out.height = double(int64_t{content.bottom} - content.top) / double(mh);
    return out;
}

std::string_view turn_member_name(TurnMember member) {
    switch (member) {
        case TurnMember::Next:
            return "Next";
        case TurnMember::Previous:
            return "Previous";
        case TurnMember::None:
            break;
    }
    return "";
}

// The end screen is tested first because slide_index does not matter there: back is the one turn
// possible. With 5 slides, forward from slide 4 gives Next and from slide 5 None.
TurnMember turn_member(bool end_screen, int32_t slide_index, int32_t slide_count,
                       int32_t direction) {
    if (end_screen) return direction > 0 ? TurnMember::None : TurnMember::Previous;
    if (direction < 0 && slide_index <= 1) return TurnMember::None;
    if (direction <= 0) return TurnMember::Previous;
    if (slide_index >= slide_count) return TurnMember::None;
    return TurnMember::Next;
}

std::optional<int32_t> goto_target(bool end_screen, int32_t slide_index, int32_t slide_count,
                                   int32_t requested) {
    // Also keeps the clamp below valid, as its upper bound must not be under its lower one.
    if (slide_count < 1) return std::nullopt;
    const int32_t target = std::clamp(requested, 1, slide_count);
    // In a deck of 5, asking for 9 gives 5. From slide 5 that is no move, but from the end screen
    // it is.
    if (!end_screen && target == slide_index) return std::nullopt;
    return target;
}

std::optional<int32_t> press_target(bool end_screen, int32_t slide_index, int32_t slide_count,
                                    int32_t net) {
    if (net == 0 || (end_screen && net > 0)) return std::nullopt;
    // With 5 slides the end screen counts as place 6, so a net of -1 leads to slide 5 and -2 to
    // slide 4. 64 bits keep the sums from overflowing.
    const int64_t from = end_screen ? int64_t{slide_count} + 1 : int64_t{slide_index};
    // The upper bound is at least 1 to keep the clamp valid for an empty deck; goto_target then
    // answers none.
    const int64_t to = std::clamp<int64_t>(from + net, 1, std::max(slide_count, 1));
    return goto_target(end_screen, slide_index, slide_count, static_cast<int32_t>(to));
}

bool foreground_rule(uint32_t foreground_process, uint32_t show_process, uint32_t own_process) {
    // Without this test, a show process that is also 0 would match.
    if (foreground_process == 0) return false;
    return foreground_process == show_process || foreground_process == own_process;
}

bool show_visible(int32_t view_state, bool foreground_holds, bool window_visible) {
    // Any state below 3 counts as showing, paused (2) included.
    const bool showing = view_state < kViewStateBlack || view_state == kViewStateDone;
    return showing && foreground_holds && window_visible;
}

base::Status check_slide(SlideRef slide, int32_t slide_count) {
    if (slide.id < 1 || slide.index < 1 || slide.index > slide_count)
        return base::fail("INVALID_SLIDE_ID");
    return {};
}

// A missing handle proves nothing, so it gives false and the show is kept.
bool handle_names_other_window(std::optional<int32_t> handle, int64_t show_window,
                               bool located_by_search) {
    if (located_by_search || !handle) return false;
    return window_handle_value(*handle) != show_window;
}

// Only full_name is lower-cased here, so document_key must already come from document_key_of.
bool same_saved_document(std::string_view document_key, std::string_view full_name) {
    return document_key_of(full_name) == document_key;
}

// Copies slide as given, so check_slide belongs before this call. end_screen comes from view_state
// while visible is the caller's finding, and both can be true together.
command::PowerPointState read_state(const SessionFacts& facts, SlideRef slide, int32_t slide_count,
                                    int32_t view_state, bool visible,
                                    command::CanvasViewport viewport) {
    command::PowerPointState state;
    state.application = std::string(app_json_name(facts.application));
    state.connected = true;
    state.session_id = facts.session_id;
    state.document_key = facts.document_key;
    state.persistent = facts.persistent;
    state.presentation_name = facts.presentation_name;
    state.slide_id = slide.id;
    state.slide_index = slide.index;
    state.slide_count = slide_count;
    state.slide_width = facts.slide_width;
    state.slide_height = facts.slide_height;
    state.canvas_viewport = viewport;
    state.end_screen = view_state == kViewStateDone;
    state.visible = visible;
    return state;
}

}  // namespace tamberlo_desktop_lib::powerpoint
