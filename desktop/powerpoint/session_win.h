#pragma once
// The bound slide show: connecting to it (or starting it), reading it every turn, turning its
// pages and ending it, over COM and Win32. The rules are in session.h. Everything runs on the
// monitor thread, whose apartment owns the session's objects; monitor_rect runs on any thread.

#include <windows.h>

#include <optional>
#include <string_view>
#include <vector>

#include "desktop/powerpoint/finding_win.h"
#include "desktop/powerpoint/session.h"

namespace tamberlo_desktop_lib::powerpoint {

// What the per-turn read keeps for the life of a session: objects that stay the same while the
// show runs, with the identifiers of their members, so that a turn asks the program only what can
// have changed.
struct ReadCache {
    BoundObject show_windows;  // SlideShowWindows of the application
    BoundObject view;          // View of the session's slide-show window
    BoundObject slides;        // Slides of the session's presentation
    // Slides seen in this session: a slide keeps its SlideID for life (its index can move).
    struct SeenSlide {
        BoundObject slide;
        base::win::ComPtr<IUnknown> identity;
        int32_t id = 0;
    };
    std::vector<SeenSlide> seen;
};

// Owned by the monitor thread for as long as the show is bound; dropping it releases its
// objects.
struct ShowSession {
    SessionFacts facts;
    BoundObject application_object;
    BoundObject presentation_object;
    BoundObject slide_show_window;
    HWND show_window = nullptr;
    // The window search found the show window because its HWND named no live window.
    bool located_by_search = false;
    // The slide last read while not on the end screen; it stands in while the end screen shows.
    std::optional<SlideRef> last_slide;
    ReadCache cache;
};

// Binds to the show of `app` (or of the application select_slide_show finds), starting the
// active presentation's show when none runs and start_allowed is set.
Result<ShowSession> attach_slide_show(bool start_allowed, bool support_wps,
                                      std::optional<RunningApp> app);

struct ShowRead {
    command::PowerPointState state;
    ContentRect content;
};

// One read of the live show; updates last_slide. "SHOW_ENDED" tells the caller to drop it.
Result<ShowRead> read_show_state(ShowSession& session);
Result<ContentRect> content_viewport(const ShowSession& session);
// The full rectangle of the monitor nearest to window, or fallback when it cannot be read.
Rect monitor_rect(HWND window, const Rect& fallback);
base::Status end_show(ShowSession& session, std::string_view session_id);
// direction -1 or 1, checked by the caller.
base::Status navigate(ShowSession& session, int32_t direction, std::string_view session_id);
// The view's GotoSlide to slide_index kept inside the deck; nothing when the show is there.
base::Status goto_slide(ShowSession& session, int32_t slide_index, std::string_view session_id);

}  // namespace tamberlo_desktop_lib::powerpoint
