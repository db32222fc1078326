/*
 * Runs a grab between two halves of set-up and undo: protect the cursor overlay, exclude and hide
 * the toolbar, wait for the desktop to recompose, grab, then put things back. capture drives this
 * on the calling thread and sends the toolbar halves through on_main, so the exclusion count and
 * saved affinity need no lock. The protection count has a mutex, because captures on different
 * threads change it. A failed toolbar step is logged and the grab still runs; its status or
 * exception reaches the caller after the undo.
 */
#include "desktop/screenshot/screencapture.h"

#include <exception>
#include <string>

#include "base/log.h"
#include "desktop/window/toolbar/toolbar_capture.h"

namespace tamberlo_desktop_lib::screencapture {

namespace toolbar = window::toolbar;

namespace {

// On the main thread fn runs directly, since posting it and waiting there would block the thread
// that has to run it. A failure is just logged, so a caller that must know whether fn ran has to
// record that inside fn.
void on_main(Platform& platform, const std::function<void()>& fn) {
    if (platform.on_main_thread()) {
        fn();
        return;
    }
    auto ran = platform.run_on_main(fn);
    if (!ran)
        base::log::warn(kTarget, "monitor capture could not reach the main thread: " + ran.error());
}

}  // namespace

Coordinator& coordinator() {
    static Coordinator instance;
    return instance;
}

int Coordinator::protected_captures() const {
    std::lock_guard lock(counts_mutex_);
    return protected_;
}

void Coordinator::protect(Platform& platform, bool on) {
    // The message is queued under the lock: a last capture's false can never overtake a next
    // capture's true.
    std::lock_guard lock(counts_mutex_);
    // Two overlapping captures take the count 0, 1, 2, 1, 0 and send just two messages: true on
    // the first step and false on the last.
    if (on ? protected_++ == 0 : --protected_ == 0) platform.send_content_protected(on);
}

Coordinator::Entered Coordinator::enter_toolbar(Platform& platform) {
    Entered out;
    auto window = platform.find_toolbar();
    if (window && window->handle) {
        out.excluded = true;
        // Counted even if the exclusion then fails, to match the decrement in leave_toolbar; an
        // empty excluded_handle_ tells the last one out that there is nothing to restore.
        if (excluders_++ == 0) {
            excluded_handle_.reset();
            auto affinity = platform.display_affinity(*window->handle);
            base::Status set =
                affinity ? platform.set_display_affinity(*window->handle, kExcludeFromCapture)
                         : base::Status(std::unexpected(affinity.error()));
            if (set) {
                excluded_handle_ = *window->handle;
                saved_affinity_ = *affinity;
            } else {
                base::log::warn(kTarget,
                                "monitor capture toolbar capture exclusion failed: " + set.error());
            }
        }
    }
    if (!window || !window->visible) return out;
    platform.apply_toolbar_visibility(false);
    toolbar::mark_hidden_by_capture();
    out.hid = true;
    return out;
}

void Coordinator::leave_toolbar(Platform& platform, bool excluded) {
    if (excluded && --excluders_ == 0 && excluded_handle_) {
        auto restored = platform.set_display_affinity(*excluded_handle_, saved_affinity_);
        if (!restored)
            base::log::warn(kTarget, "monitor capture toolbar capture affinity restore failed: " +
                                         restored.error());
        excluded_handle_.reset();
    }
    // This capture's own count must be gone before the show is tried, or it would still look like
    // a capture in progress.
    toolbar::end_capture_hide();
    toolbar::show_after_capture([&] { platform.apply_toolbar_visibility(true); });
}

base::Status Coordinator::capture(Platform& platform, const std::function<base::Status()>& grab) {
    std::unique_lock lock(capture_lock_, std::defer_lock);
    if (platform.on_main_thread()) {
        if (!lock.try_lock())
            base::log::debug(kTarget,
                             "monitor capture on the main thread beside a running capture");
    } else {
        lock.lock();
    }

    protect(platform, true);
    toolbar::begin_capture_hide();

    Entered entered;
    on_main(platform, [&] { entered = enter_toolbar(platform); });
    if (entered.hid) {
        auto flushed = platform.dwm_flush();
        if (flushed) flushed = platform.dwm_flush();
        if (!flushed)
            base::log::warn(kTarget,
                            "monitor capture toolbar composition sync failed: " + flushed.error());
    }

    base::Status outcome;
    std::exception_ptr thrown;
    try {
        outcome = grab();
    } catch (...) {
        // The toolbar and the cursor are put back before the failure goes on.
        thrown = std::current_exception();
    }

    // Set inside the callback, so it stays false when the main thread could not be reached; the
    // hide count taken above is then dropped here instead.
    bool left = false;
    on_main(platform, [&] {
        leave_toolbar(platform, entered.excluded);
        left = true;
    });
    if (!left) toolbar::end_capture_hide();
    // Sent before the lock is released, so a waiting capture starts from a finished undo.
    protect(platform, false);
    if (lock.owns_lock()) lock.unlock();
    if (thrown) std::rethrow_exception(thrown);
    return outcome;
}

}  // namespace tamberlo_desktop_lib::screencapture
