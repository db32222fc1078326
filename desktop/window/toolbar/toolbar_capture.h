#pragma once
// The toolbar's side of monitor captures: the capture-hide counter, the "hidden by capture" flag
// and the one way a capture hides or shows the toolbar window.
//
// A capture calls begin_capture_hide() before it excludes or hides the toolbar and
// end_capture_hide() after it put the toolbar's affinity back. While CAPTURE_HIDE_COUNT is above
// zero every show of the toolbar is skipped. A capture that hid the visible toolbar marks it
// (mark_hidden_by_capture); show_after_capture() shows it again once no capture runs any more, so
// with overlapping captures the last one out brings the toolbar back.
//
// The toolbar module (toolbar_services.h) shows and hides the window for a capture; its own show
// is held while capture_hiding() is true, and any other hide calls cancel_show_after_capture().

#include <atomic>
#include <functional>

namespace tamberlo_desktop_lib::window::toolbar {

// Raised by every capture that keeps the toolbar out of its picture (screenshots, the frozen zoom,
// slide captures). 0 at start.
extern std::atomic<int> CAPTURE_HIDE_COUNT;

void begin_capture_hide();
void end_capture_hide();
bool capture_hiding();

// A capture has just hidden the visible toolbar. Main thread.
void mark_hidden_by_capture();
bool hidden_by_capture();
// The toolbar was hidden on purpose meanwhile: no capture shows it again.
void cancel_show_after_capture();
// Main thread: when a capture hid the toolbar and none runs now, calls show and clears the mark.
// True when it called show.
bool show_after_capture(const std::function<void()>& show);

}  // namespace tamberlo_desktop_lib::window::toolbar
