#pragma once
// The portable rules of a bound slide show: the identifiers a session is kept under, where the
// slide sits inside the show window and on its monitor, which member a page turn calls, and when
// the show counts as visible. session_win.cpp gathers the facts over COM and Win32.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/command/records.h"
#include "desktop/powerpoint/finding.h"

namespace tamberlo_desktop_lib::powerpoint {

// The slide's rectangle on screen, in pixels.
using ContentRect = Rect;

inline constexpr int32_t kViewStatePaused = 2;
inline constexpr int32_t kViewStateBlack = 3;
inline constexpr int32_t kViewStateWhite = 4;
inline constexpr int32_t kShowTypeSpeaker = 1;  // presented by a speaker, full screen

// A slide as the show names it: SlideID stays with the slide, SlideIndex is its place.
struct SlideRef {
    int32_t id = 0;
    int32_t index = 0;
    bool operator==(const SlideRef&) const = default;
};

// What a session keeps of its show from the connect on, copied into every state read from it.
struct SessionFacts {
    PresentationApp application = PresentationApp::PowerPoint;
    std::string session_id;
    std::string document_key;
    std::string presentation_name;
    bool persistent = false;
    double slide_width = 0;
    double slide_height = 0;
};

// Nanoseconds since 1970-01-01 as an unsigned decimal, computed in 128 bits; "0" before 1970.
std::string session_id_at(int64_t seconds, uint32_t nanoseconds);
std::string session_id_at(std::chrono::system_clock::time_point when);

// Full Unicode lower-casing, the same text for one path in every session.
std::string document_key_of(std::string_view full_name);
// The key of a saved presentation is its lower-cased FullName; an unsaved one gets its own per
// session.
std::string document_key(bool persistent, std::string_view full_name, std::string_view session_id);

// Rounds half away from zero, then converts with saturation (NaN becomes 0).
int32_t round_saturate(double value);

// The slide centred and letterboxed in a client area whose top-left corner is at (x, y) on
// screen; "NO_SHOW_WINDOW" for an empty client area.
base::Result<ContentRect> letterbox(int32_t x, int32_t y, int32_t width, int32_t height,
                                    double slide_width, double slide_height);

// The content as fractions of its monitor; an empty monitor side counts as one pixel.
command::CanvasViewport viewport_fraction(const ContentRect& content, const Rect& monitor);

enum class TurnMember { None, Next, Previous };
std::string_view turn_member_name(TurnMember member);  // "Next", "Previous"; "" for none

// What navigate calls for the slide just read; None: nothing to do.
TurnMember turn_member(bool end_screen, int32_t slide_index, int32_t slide_count,
                       int32_t direction);

// A jump to `requested` from the slide just read: the index kept inside the deck, or none when
// the show is there already. From the end screen the last slide is a move.
std::optional<int32_t> goto_target(bool end_screen, int32_t slide_index, int32_t slide_count,
                                   int32_t requested);

// Where presses adding up to `net` lead from the slide just read, the end screen counting as the
// place after the last slide; none when they lead nowhere (they cancel out, or push past the end
// the show is at).
std::optional<int32_t> press_target(bool end_screen, int32_t slide_index, int32_t slide_count,
                                    int32_t net);

// The show's process owns the foreground, or this program itself does (its toolbar or canvas).
// No foreground window (process 0) holds for nobody.
bool foreground_rule(uint32_t foreground_process, uint32_t show_process, uint32_t own_process);

// Running, paused or at the end screen, in front and shown; black and white screens never are.
bool show_visible(int32_t view_state, bool foreground_holds, bool window_visible);

// "INVALID_SLIDE_ID" for an identifier or index below 1 or an index past the count.
base::Status check_slide(SlideRef slide, int32_t slide_count);

// A show window located through the object model is still the one whose HWND names it. One
// located by window search (its HWND named no live window) is not compared: its HWND never
// names it, and every read would call the show ended.
bool handle_names_other_window(std::optional<int32_t> handle, int64_t show_window,
                               bool located_by_search);

// Whether the presentation on screen is still the session's document: a saved one by its
// lower-cased FullName, an unsaved one by COM identity (decided by the caller).
bool same_saved_document(std::string_view document_key, std::string_view full_name);

// The state one read of the show gives; the monitor fills revision, page epoch and the rest.
command::PowerPointState read_state(const SessionFacts& facts, SlideRef slide, int32_t slide_count,
                                    int32_t view_state, bool visible,
                                    command::CanvasViewport viewport);

}  // namespace tamberlo_desktop_lib::powerpoint
