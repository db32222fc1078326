/*
 * Decides which skin image to load next, makes it on a background thread and words the timing line
 * for a switch. SkinLoads is a plain state machine without a lock: next names an image, and loaded
 * must report it back before next moves on. SkinLoader passes one pending request in and one
 * finished result out, both guarded by mutex_, and its thread comes and goes with demand.
 */
#include "skin_loads.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tamberlo_cursor {

SkinImage SkinLoads::next(bool skin_changed, std::uint32_t side, Instant now) {
    // Remembered until loaded reports a normal image, so a switch that arrives while the side is 0
    // is still carried out later.
    if (skin_changed) fresh_ = true;
    if (side == 0) return SkinImage::none;
    if (fresh_) return SkinImage::normal;
    if (side != loaded_side_) {
        // Each new side restarts the wait: with 128 loaded, 140 seen at 10 ms and 160 at 100 ms,
        // the load comes at 250 ms, not at 160 ms.
        if (side != wanted_side_) {
            wanted_side_ = side;
            wanted_since_ = now;
        }
        return now - wanted_since_ >= size_settle ? SkinImage::normal : SkinImage::none;
    }
    // Forgets a side that was left again. Otherwise going 170, 160, 170 would count the second 170
    // from the time of the first.
    wanted_side_ = side;
    if (!left_) return SkinImage::left;
    if (!right_) return SkinImage::right;
    return SkinImage::none;
}

void SkinLoads::loaded(SkinImage image, std::uint32_t side) {
    switch (image) {
        case SkinImage::normal:
            // The pressed images belong to the old skin or side, so they are asked for again. This
            // clears fresh_ whichever skin the image came from, so a result for an earlier skin
            // must not be reported here.
            fresh_ = left_ = right_ = false;
            loaded_side_ = wanted_side_ = side;
            break;
        case SkinImage::left:
            left_ = true;
            break;
        case SkinImage::right:
            right_ = true;
            break;
        case SkinImage::none:
            break;
    }
}

SkinLoader::SkinLoader(Job job, std::function<void()> done, std::chrono::milliseconds linger)
    : job_(std::move(job)), done_(std::move(done)), linger_(linger) {}

SkinLoader::~SkinLoader() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the change cannot fall between the thread's check of the
        // flag and its going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SkinLoader::request(LoadRequest request) {
    std::thread ended;
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(request);
        if (!running_) {
            // The thread before has left its loop (or there was none): it is joined outside the lock.
            running_ = true;
            // Assigning to a std::thread that is still joinable ends the program, so the old one
            // is moved out first.
            ended = std::move(thread_);
            thread_ = std::thread([this] { run(); });
        }
    }
    wake_.notify_one();
    if (ended.joinable()) ended.join();
}

std::optional<LoadResult> SkinLoader::take() {
    std::lock_guard lock(mutex_);
    // Moving out of an optional leaves it engaged; the exchange is what makes it empty for the
    // next call.
    return std::exchange(result_, std::nullopt);
}

bool SkinLoader::running() {
    std::lock_guard lock(mutex_);
    return running_;
}

void SkinLoader::run() {
    while (true) {
        LoadRequest request;
        {
            std::unique_lock lock(mutex_);
            // On a timeout wait_for gives the condition's value at that moment, so a request that
            // arrives just then is still served.
            const bool asked = wake_.wait_for(lock, linger_, [&] { return stopping_ || pending_.has_value(); });
            if (stopping_) return;
            if (!asked) {
                // Decided under the same lock as the look at pending_, so a request either is seen
                // here or finds running_ false and starts a thread.
                running_ = false;  // the next request starts another thread
                return;
            }
            request = std::move(*std::exchange(pending_, std::nullopt));
        }
        const Instant started = Clock::now();
        // Runs without the lock, so request and take do not wait for a decode.
        LoadResult result = job_(request);
        result.times.queued = std::max(started - request.asked, Clock::duration::zero());
        result.serial = request.serial;
        result.image = request.image;
        result.side = request.side;
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
        }
        // Called after the result is stored and the lock released, so the callback may call take
        // itself.
        if (done_) done_();
    }
}

std::string switch_trace_text(const SwitchTrace& trace, Clock::duration total) {
    // One decimal place: 1,250,000 ns of draw time would be far below a second, and 16,700,000 ns
    // reads "16.7 ms".
    const auto ms = [](Clock::duration d) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f ms",
                      std::chrono::duration<double, std::milli>(d).count());
        return std::string(text);
    };
    const SkinLoadTimes& t = trace.times;
    return "Skin switch: drawn at the pointer " + ms(total) + " after the message (to the tick " +
           ms(trace.to_tick) + ", loader busy " + ms(t.queued) + ", read " + ms(t.read) + ", decrypt " + ms(t.decrypt) +
           ", decode " + ms(t.decode) + ", scale " + ms(t.scale) +
           ", first draw " + ms(trace.draw) + ")";
}

}  // namespace tamberlo_cursor
