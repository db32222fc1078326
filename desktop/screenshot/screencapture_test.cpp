/*
 * Checks the order and the undo of a monitor capture against a fake platform with a real second
 * thread as its main thread. Captures run on workers or are posted to that thread, and the fake
 * writes each successful affinity change, show, hide, flush and protection message into one list,
 * which the tests compare whole or by its end. Grabs add their own entries, so the list also shows
 * the state a picture is taken in. The hide count and the "hidden by capture" mark belong to the
 * process and not to a Coordinator, so a test has to leave them clear for the next one.
 */
#include "desktop/screenshot/screencapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "desktop/window/toolbar/toolbar_capture.h"

namespace tamberlo_desktop_lib::screencapture {
namespace {

using namespace std::chrono_literals;
namespace toolbar = window::toolbar;

// A main thread of its own that runs posted work, and a toolbar with an affinity; every step a
// capture takes is written down in order.
class FakePlatform final : public Platform {
public:
    // The thread starts running run_main at once, which is why main_ is declared last: the mutex,
    // the condition variable and the queue must exist before it.
    FakePlatform() : main_([this] { run_main(); }) {}
    ~FakePlatform() override {
        {
            // stopping_ changes under the mutex, so the main thread cannot miss the wake-up
            // between testing its condition and going to sleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        main_.join();
    }

    bool toolbar_exists = true;
    bool toolbar_has_handle = true;
    bool toolbar_visible = true;
    // Both the starting value and the one that set_display_affinity overwrites, so after a capture
    // it shows what was restored.
    std::uint32_t affinity = 0;
    bool fail_affinity_read = false;
    bool fail_affinity_set = false;
    bool fail_affinity_restore = false;
    int failing_flush = 0;  // the call number (1 or 2) that fails

    // Returns a copy made under the lock, since workers and the main thread both append.
    std::vector<std::string> steps() {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    void step(std::string s) {
        std::lock_guard lock(mutex_);
        steps_.push_back(std::move(s));
    }

    // Runs fn as the main thread's work and waits for it.
    template <class F>
    auto on_main_thread_now(F fn) {
        // std::function needs a copyable callable and packaged_task can only be moved, hence the
        // shared_ptr. The future is handed back without waiting, so the test picks its own timeout
        // and can report a blocked main thread.
        auto task = std::make_shared<std::packaged_task<decltype(fn())()>>(std::move(fn));
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future;
    }

    bool on_main_thread() override { return std::this_thread::get_id() == main_.get_id(); }
    base::Status run_on_main(const std::function<void()>& fn) override {
        // Shared for the same reason: a promise cannot be copied into the queued std::function.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        post([fn, done] {
            fn();
            done->set_value();
        });
        // The limit turns a main thread that is stuck into a failed status, which the capture
        // logs, instead of a test that hangs.
        if (future.wait_for(5s) != std::future_status::ready)
            return base::fail("the main thread did not answer");
        return {};
    }
    void send_content_protected(bool enabled) override {
        step(enabled ? "protect on" : "protect off");
    }
    std::optional<ToolbarWindow> find_toolbar() override {
        EXPECT_TRUE(on_main_thread()) << "toolbar looked up off the main thread";
        if (!toolbar_exists) return std::nullopt;
        ToolbarWindow w{toolbar_visible, std::nullopt};
        // An arbitrary value; display_affinity checks that the same one comes back.
        if (toolbar_has_handle) w.handle = 42;
        return w;
    }
    base::Result<std::uint32_t> display_affinity(std::uintptr_t handle) override {
        EXPECT_EQ(handle, 42u);
        if (fail_affinity_read) return base::fail("Access is denied.");
        return affinity;
    }
    base::Status set_display_affinity(std::uintptr_t, std::uint32_t value) override {
        EXPECT_TRUE(on_main_thread()) << "affinity set off the main thread";
        // Tells the two uses apart by value. From 0 to 17 is the exclusion; from 17 to 0 is the
        // restore. From 17 to 17, a toolbar that was already excluded, counts as restoring and so
        // escapes the set failure, and the test below lets it through as well.
        const bool restoring = value != kExcludeFromCapture || affinity == kExcludeFromCapture;
        if (!restoring && fail_affinity_set) return base::fail("Invalid window handle.");
        if (restoring && fail_affinity_restore && affinity == kExcludeFromCapture &&
            value != kExcludeFromCapture)
            return base::fail("Invalid window handle.");
        // Written after the failure checks, so a refused change leaves no entry. The value is
        // printed in decimal, 0x11 as 17, and the hide count shows whether the change came before
        // the capture gave up its own count.
        step("affinity " + std::to_string(value) +
             " count=" + std::to_string(toolbar::CAPTURE_HIDE_COUNT.load()));
        affinity = value;
        return {};
    }
    void apply_toolbar_visibility(bool visible) override {
        EXPECT_TRUE(on_main_thread()) << "toolbar shown or hidden off the main thread";
        // A show while a capture still counts as hiding becomes a step of its own, which no
        // expected list contains, so a toolbar shown too early fails the comparison.
        if (visible && toolbar::capture_hiding()) {
            step("show skipped");
            return;
        }
        step(visible ? "show" : "hide");
        toolbar_visible = visible;
    }
    base::Status dwm_flush() override {
        // Counts over the platform's whole life, so failing_flush picks the right call only for
        // the first capture on a platform.
        ++flushes_;
        // Recorded before the result is decided: a flush that fails still appears in the list.
        step("flush");
        if (flushes_ == failing_flush) return base::fail("composition is off");
        return {};
    }

private:
    void post(std::function<void()> fn) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(fn));
        }
        wake_.notify_all();
    }
    void run_main() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Reached with an empty queue only when stopping, so work posted before the destructor
            // ran is still carried out.
            if (queue_.empty()) return;
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            // The mutex is not recursive and posted work calls step, which takes it, so it must be
            // free while fn runs.
            lock.unlock();
            fn();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::string> steps_;
    int flushes_ = 0;
    std::thread main_;
};

// A grab that writes itself down with the state the picture is taken in.
std::function<base::Status()> grab_into(FakePlatform& p, base::Status outcome = {}) {
    // Holds the platform by reference, so p must outlive the capture; the outcome is a copy.
    return [&p, outcome] {
        p.step(std::string("grab count=") + std::to_string(toolbar::CAPTURE_HIDE_COUNT.load()) +
               (p.toolbar_visible ? " toolbar shown" : " toolbar hidden"));
        return outcome;
    };
}

// Runs a capture on a worker thread, as the screenshot saver does.
base::Status capture_on_worker(Coordinator& c, FakePlatform& p,
                               std::function<base::Status()> grab) {
    // launch::async forces a separate thread. A deferred task would run inside get on the test's
    // own thread, and wait_for would not report it as ready.
    auto f = std::async(std::launch::async, [&] { return c.capture(p, grab); });
    if (f.wait_for(10s) != std::future_status::ready) return base::fail("<capture did not end>");
    return f.get();
}

// The defaults describe a visible, unprotected toolbar on which every call works, so a case names
// just what differs.
struct Given {
    bool exists = true, handle = true, visible = true;
    std::uint32_t affinity = 0;
    bool read_fails = false, set_fails = false, restore_fails = false;
    int failing_flush = 0;
    bool grab_fails = false;
};

// The whole list is compared, so a step that is missing, extra or out of place fails the case.
TEST(MonitorCapture, StepsAreTakenInOrderAndEverythingIsPutBack) {
    struct Case {
        const char* name;
        Given setup;
        std::vector<std::string> steps;
        const char* warning;  // nullptr: none
        // Differs from the starting affinity in one case, the failed restore, where the toolbar is
        // left at 0x11.
        std::uint32_t affinity_after;
    };
    // In the first case the toolbar is excluded (17) and hidden, two flushes follow, and the grab
    // sees count=1 with the toolbar hidden. Then affinity 0 is put back while the count is still
    // 1, the toolbar is shown and protection goes off. A toolbar without a handle skips both
    // affinity steps and logs nothing, whereas a failed read or set skips them with a warning.
    const std::vector<Case> cases = {
        {"visible toolbar",
         {},
         {"protect on", "affinity 17 count=1", "hide", "flush", "flush",
          "grab count=1 toolbar hidden", "affinity 0 count=1", "show", "protect off"},
         nullptr,
         0},
        {"toolbar hidden by the user: excluded and restored, no flush, not shown",
         {.visible = false},
         {"protect on", "affinity 17 count=1", "grab count=1 toolbar hidden", "affinity 0 count=1",
          "protect off"},
         nullptr,
         0},
        {"toolbar protected by its own setting keeps that affinity",
         {.affinity = 0x11},
         {"protect on", "affinity 17 count=1", "hide", "flush", "flush",
          "grab count=1 toolbar hidden", "affinity 17 count=1", "show", "protect off"},
         nullptr,
         0x11},
        {"no toolbar window",
         {.exists = false, .visible = false},
         {"protect on", "grab count=1 toolbar hidden", "protect off"},
         nullptr,
         0},
        {"no native handle: no exclusion, still hidden",
         {.handle = false},
         {"protect on", "hide", "flush", "flush", "grab count=1 toolbar hidden", "show",
          "protect off"},
         nullptr,
         0},
        {"affinity read fails",
         {.read_fails = true},
         {"protect on", "hide", "flush", "flush", "grab count=1 toolbar hidden", "show",
          "protect off"},
         "monitor capture toolbar capture exclusion failed: Access is denied.",
         0},
        {"affinity set fails",
         {.set_fails = true},
         {"protect on", "hide", "flush", "flush", "grab count=1 toolbar hidden", "show",
          "protect off"},
         "monitor capture toolbar capture exclusion failed: Invalid window handle.",
         0},
        {"first flush fails: no second",
         {.failing_flush = 1},
         {"protect on", "affinity 17 count=1", "hide", "flush", "grab count=1 toolbar hidden",
          "affinity 0 count=1", "show", "protect off"},
         "monitor capture toolbar composition sync failed: composition is off",
         0},
        {"second flush fails",
         {.failing_flush = 2},
         {"protect on", "affinity 17 count=1", "hide", "flush", "flush",
          "grab count=1 toolbar hidden", "affinity 0 count=1", "show", "protect off"},
         "monitor capture toolbar composition sync failed: composition is off",
         0},
        {"restore fails",
         {.restore_fails = true},
         {"protect on", "affinity 17 count=1", "hide", "flush", "flush",
          "grab count=1 toolbar hidden", "show", "protect off"},
         "monitor capture toolbar capture affinity restore failed: Invalid window handle.",
         0x11},
        {"failed grab still puts everything back",
         {.grab_fails = true},
         {"protect on", "affinity 17 count=1", "hide", "flush", "flush",
          "grab count=1 toolbar hidden", "affinity 0 count=1", "show", "protect off"},
         nullptr,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform and coordinator for each case, so flush numbers and capture counts start
        // from zero.
        FakePlatform p;
        p.toolbar_exists = c.setup.exists;
        p.toolbar_has_handle = c.setup.handle;
        p.toolbar_visible = c.setup.visible;
        p.affinity = c.setup.affinity;
        p.fail_affinity_read = c.setup.read_fails;
        p.fail_affinity_set = c.setup.set_fails;
        p.fail_affinity_restore = c.setup.restore_fails;
        p.failing_flush = c.setup.failing_flush;
        // In place before the capture starts, so that warnings logged on the worker and on the
        // fake's main thread are caught.
        base::log::Capture log;
        Coordinator coordinator;
        const base::Status grab_outcome =
            c.setup.grab_fails ? base::Status(base::fail("BitBlt failed: Access is denied."))
                               : base::Status{};
        auto outcome = capture_on_worker(coordinator, p, grab_into(p, grab_outcome));

        // Holds for the failing affinity and flush cases too: those troubles end up in the log and
        // not in the outcome.
        EXPECT_EQ(outcome, grab_outcome);
        EXPECT_EQ(p.steps(), c.steps);
        EXPECT_EQ(p.affinity, c.affinity_after);
        // Compared with the starting state and not with true, because a toolbar the user had
        // hidden must stay hidden.
        EXPECT_EQ(p.toolbar_visible, c.setup.visible);
        // A count left above zero would leak into the following cases, since it is shared by the
        // whole process.
        EXPECT_EQ(toolbar::CAPTURE_HIDE_COUNT.load(), 0);
        EXPECT_FALSE(toolbar::hidden_by_capture());
        std::vector<std::string> warnings;
        for (const auto& line : log.lines()) {
            // Other levels and targets are ignored; the capture code also logs at debug level.
            if (line.level == base::log::Level::Warn && line.target == kTarget)
                warnings.push_back(line.message);
        }
        if (c.warning) {
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        } else {
            // front() is evaluated only when the check has failed, and the list is then not empty.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        }
    }
}

TEST(MonitorCapture, AnExceptionInTheGrabStillPutsEverythingBack) {
    FakePlatform p;
    Coordinator coordinator;
    auto f = std::async(std::launch::async, [&] {
        return coordinator.capture(
            p, []() -> base::Status { throw std::runtime_error("grab exploded"); });
    });
    ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
    // The exception crosses two hops: capture rethrows it after the undo, and the future carries
    // it from the worker to here.
    EXPECT_THROW(f.get(), std::runtime_error);
    EXPECT_TRUE(p.toolbar_visible);
    EXPECT_EQ(p.affinity, 0u);
    // Protection goes off last, so this entry at the end means the undo had run its course before
    // the exception left capture.
    EXPECT_EQ(p.steps().back(), "protect off");
    EXPECT_EQ(toolbar::CAPTURE_HIDE_COUNT.load(), 0);
    // The lock was released: the next capture runs.
    EXPECT_TRUE(capture_on_worker(coordinator, p, grab_into(p)));
}

// Two screenshots at once: the second begins only after the first has shown the toolbar again
// and switched protection off.
TEST(MonitorCapture, CapturesOffTheMainThreadTakeTurns) {
    FakePlatform p;
    Coordinator coordinator;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> first_grabbing;
    auto first = std::async(std::launch::async, [&] {
        return coordinator.capture(p, [&] {
            first_grabbing.set_value();
            // Bounded, so that a test that stops early does not leave the worker waiting for good;
            // it is shorter than the 10 s allowed below.
            released.wait_for(5s);
            p.step("grab 1");
            return base::Status{};
        });
    });
    // From here the first capture is inside its grab and holds the lock, so the second is sure to
    // find it taken.
    first_grabbing.get_future().wait();
    auto second = std::async(std::launch::async, [&] {
        return coordinator.capture(p, [&] {
            p.step("grab 2");
            return base::Status{};
        });
    });
    // Gives the second capture time to reach the lock. Without the lock its steps would land
    // before "grab 1"; if it is slow to start, the expected order still holds.
    std::this_thread::sleep_for(50ms);
    release.set_value();
    ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    const std::vector<std::string> one = {"protect on", "affinity 17 count=1", "hide", "flush",
                                          "flush"};
    // The same five opening steps come twice: with no overlap, the second capture finds all counts
    // at zero and the toolbar visible again.
    std::vector<std::string> expected = one;
    expected.insert(expected.end(), {"grab 1", "affinity 0 count=1", "show", "protect off"});
    expected.insert(expected.end(), one.begin(), one.end());
    expected.insert(expected.end(), {"grab 2", "affinity 0 count=1", "show", "protect off"});
    EXPECT_EQ(p.steps(), expected);
}

// A screenshot on a worker is grabbing when the zoom captures on the main thread. The main thread
// must not wait for the worker's lock (the worker needs the main thread to finish), and the
// zoom's end must neither switch protection off, nor restore the affinity, nor show the toolbar
// while the screenshot still grabs.
TEST(MonitorCapture, AMainThreadCaptureBesideAWorkerCaptureNeverWaitsAndTheLastOneOutRestores) {
    FakePlatform p;
    Coordinator coordinator;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<void> worker_grabbing;
    std::string worker_saw;
    auto worker = std::async(std::launch::async, [&] {
        return coordinator.capture(p, [&] {
            worker_grabbing.set_value();
            released.wait_for(5s);
            // Read in the grab after the zoom has ended, so it shows what the zoom's exit left in
            // place.
            worker_saw = std::string("protected=") +
                         std::to_string(coordinator.protected_captures()) +
                         " affinity=" + std::to_string(p.affinity) +
                         (p.toolbar_visible ? " shown" : " hidden");
            return base::Status{};
        });
    });
    // The worker has hidden the toolbar and holds the lock before the zoom starts, so the zoom's
    // try_lock fails and it goes on without the lock.
    worker_grabbing.get_future().wait();

    // Posted to the fake's main thread, where on_main runs the toolbar work directly instead of
    // queueing it behind the capture itself.
    auto zoom = p.on_main_thread_now([&] { return coordinator.capture(p, grab_into(p)); });
    ASSERT_EQ(zoom.wait_for(5s), std::future_status::ready)
        << "the main thread waited for the worker's capture";
    EXPECT_TRUE(zoom.get());
    // Released after the zoom is over, which fixes the order: the zoom comes in second and leaves
    // first.
    release.set_value();
    ASSERT_EQ(worker.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(worker.get());

    // The zoom raised the protection count from 1 to 2 and took it back to 1, so nothing was
    // switched off; the exclusion count went the same way and left the affinity at 17.
    EXPECT_EQ(worker_saw, "protected=1 affinity=17 hidden");
    // The zoom adds one entry, its grab with count=2. Protection and exclusion were already on,
    // and it found the toolbar hidden, so it neither hid it nor flushed. The worker's grab writes
    // no step, and the closing steps are the worker's.
    const std::vector<std::string> expected = {"protect on",
                                               "affinity 17 count=1",
                                               "hide",
                                               "flush",
                                               "flush",
                                               "grab count=2 toolbar hidden",
                                               "affinity 0 count=1",
                                               "show",
                                               "protect off"};
    EXPECT_EQ(p.steps(), expected);
    EXPECT_TRUE(p.toolbar_visible);
    EXPECT_EQ(p.affinity, 0u);
    EXPECT_EQ(toolbar::CAPTURE_HIDE_COUNT.load(), 0);
}

// A toolbar hidden on purpose while a capture had it hidden stays hidden.
TEST(MonitorCapture, AToolbarHiddenOnPurposeDuringACaptureIsNotShownAfterIt) {
    FakePlatform p;
    Coordinator coordinator;
    // The cancel comes from inside the grab, while the toolbar is hidden and marked as hidden by
    // the capture. When the capture ends, show_after_capture must then leave the platform's show
    // uncalled.
    auto outcome = capture_on_worker(coordinator, p, [&] {
        toolbar::cancel_show_after_capture();
        return base::Status{};
    });
    EXPECT_TRUE(outcome);
    EXPECT_FALSE(p.toolbar_visible);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::screencapture
