#pragma once
// Which skin image the overlay tick loads next. A skin is kept only as bitmaps of the size it is
// drawn at, so a new skin or a new size means loading its images again; one image at a time, the
// normal one first, so that a switch shows within one decode and the pressed images follow. A size that is still changing (a slider being dragged) is drawn by
// stretching the bitmaps it has, and loaded once it has held for size_settle.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cells.h"

namespace tamberlo_cursor {

// What loading one image took, step by step.
struct SkinLoadTimes {
    // queued: waiting for the loader, which finishes the image it is making first.
    std::chrono::nanoseconds queued{}, read{}, decrypt{}, decode{}, scale{};
};

// One skin switch, from the pipe message to the frame on screen.
struct SwitchTrace {
    Instant received{};            // the pipe client applied the message
    Clock::duration to_tick{};     // until the tick took the new skin
    SkinLoadTimes times;           // the normal image
    Clock::duration draw{};        // the first frame with it
};

// The trace's log line; `total` runs from the message to the window placed at the pointer.
std::string switch_trace_text(const SwitchTrace& trace, Clock::duration total);

enum class SkinImage { none, normal, left, right };

class SkinLoads {
public:
    static constexpr std::chrono::milliseconds size_settle{150};

    // The image to load on this turn; `skin_changed` on the turn the skin cell changed, `side` the
    // side the overlay is drawn at now (0: nothing is drawn, nothing loads).
    SkinImage next(bool skin_changed, std::uint32_t side, Instant now);
    // The image asked for was loaded (or failed to load: it is not tried again) at this side.
    void loaded(SkinImage image, std::uint32_t side);
    // The side the loaded bitmaps were made at; 0 before the first load.
    std::uint32_t side() const { return loaded_side_; }

private:
    bool fresh_ = false;  // a skin change waits for its normal image
    bool left_ = false, right_ = false;
    std::uint32_t loaded_side_ = 0;
    std::uint32_t wanted_side_ = 0;
    Instant wanted_since_{};
};

// One image for the loader to make: the skin file at `path` as side x side premultiplied BGRA.
struct LoadRequest {
    std::uint64_t serial = 0;  // the tick's own count; the result carries it back
    SkinImage image = SkinImage::none;
    std::string path;
    bool encrypted = false;
    std::uint32_t side = 0;
    Instant asked{};
};

struct LoadResult {
    std::uint64_t serial = 0;
    SkinImage image = SkinImage::none;
    std::uint32_t side = 0;
    std::optional<std::vector<std::uint8_t>> bgra;  // none: it failed (the job logged why)
    SkinLoadTimes times;
};

// Reads, decrypts, decodes and scales skin images on a thread of its own, so that the tick keeps
// drawing and following the pointer while a 2000 px image decodes. One request at a time: a new
// request replaces one that has not started (a quick run of switches decodes only the last skin),
// and the tick drops a result whose serial is not the one it asked for last. `done` runs on the
// loader's thread after each result is ready (the tick's loop waker). The thread starts with the
// first request and ends once no request came for `linger` (a skin's images are all loaded within
// moments of its switch; an idle thread costs its stack, under Wine about 1 MiB each); the next
// request starts another. The job's state outlives its threads: it must hold nothing bound to
// the thread that made it.
class SkinLoader {
public:
    using Job = std::function<LoadResult(const LoadRequest&)>;
    static constexpr std::chrono::milliseconds default_linger{1000};
    SkinLoader(Job job, std::function<void()> done, std::chrono::milliseconds linger = default_linger);
    ~SkinLoader();  // waits for a job that is running, drops one that is not
    SkinLoader(const SkinLoader&) = delete;
    SkinLoader& operator=(const SkinLoader&) = delete;

    void request(LoadRequest request);
    // The latest finished result, never waiting; a result not taken is replaced by the next one.
    std::optional<LoadResult> take();
    // Whether its thread is there (working or lingering).
    bool running();

private:
    void run();

    Job job_;
    std::function<void()> done_;
    std::chrono::milliseconds linger_;
    // The stop is a flag under the mutex and a plain condition variable: this toolchain's
    // stop_token waits end in a semaphore whose wake-up can be lost, which left the overlay
    // program waiting forever at exit.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool running_ = false;  // the thread has not yet decided to end
    std::optional<LoadRequest> pending_;
    std::optional<LoadResult> result_;
    std::thread thread_;  // the thread of the last start; joined before the next one starts
};

}  // namespace tamberlo_cursor
