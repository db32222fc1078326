#include "desktop/window/toolbar/toolbar_capture.h"

namespace tamberlo_desktop_lib::window::toolbar {

std::atomic<int> CAPTURE_HIDE_COUNT{0};

namespace {

// Written and read on the main thread only; atomic so that other threads may look.
std::atomic<bool> g_hidden_by_capture{false};

}  // namespace

void begin_capture_hide() {
    CAPTURE_HIDE_COUNT.fetch_add(1);
}
void end_capture_hide() {
    CAPTURE_HIDE_COUNT.fetch_sub(1);
}
bool capture_hiding() {
    return CAPTURE_HIDE_COUNT.load() > 0;
}

void mark_hidden_by_capture() {
    g_hidden_by_capture = true;
}
bool hidden_by_capture() {
    return g_hidden_by_capture.load();
}
void cancel_show_after_capture() {
    g_hidden_by_capture = false;
}

bool show_after_capture(const std::function<void()>& show) {
    if (!g_hidden_by_capture.load() || capture_hiding()) return false;
    show();
    // A capture that began while the show ran had it skipped: the mark stays for that capture's
    // own end. Captures hide on the main thread, so none can have come and gone meanwhile.
    if (!capture_hiding()) g_hidden_by_capture = false;
    return true;
}

}  // namespace tamberlo_desktop_lib::window::toolbar
