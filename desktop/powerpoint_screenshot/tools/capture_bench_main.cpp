// Slide capture timings: the worker's fingerprint, conversion and PNG encode-and-write at 1080p
// and 4K (median and p95 over the runs), and the peak of two queued 4K frames.
// tamberlo_capture_bench [runs] [folder]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/powerpoint_screenshot/capture.h"
#include "desktop/powerpoint_screenshot/files.h"
#include "desktop/powerpoint_screenshot/worker.h"

using namespace tamberlo_desktop_lib::powerpoint_screenshot;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
    std::vector<double> values;
    // Sorts in place, so the order of the runs is lost. Ten values give index 5, the upper of the
    // middle two; there must be at least one.
    double median() {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double p95() {
        std::sort(values.begin(), values.end());
        // Ten runs give index 9, the slowest one, so p95 differs from the maximum only with more
        // than 20 runs.
        return values[std::min(values.size() - 1, values.size() * 95 / 100)];
    }
};

// A slide-like frame: flat areas with strokes, so the encoder meets what it meets in use.
std::vector<unsigned char> slide_frame(std::uint32_t w, std::uint32_t h) {
    // Four bytes per pixel, multiplied as size_t to avoid 32-bit overflow: 3840 x 2160 takes
    // 33,177,600 bytes.
    std::vector<unsigned char> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            unsigned char* p = px.data() + (std::size_t{y} * w + x) * 4;
            // Strokes are diagonal steps of cells 7 pixels wide and 5 high, wherever the cell sum
            // is a multiple of 97, plus one full-width band. At a height of 1080 the band covers
            // rows 361 to 399.
            const bool stroke = (x / 7 + y / 5) % 97 == 0 || (y > h / 3 && y < h / 3 + 40);
            p[0] = stroke ? 20 : 250;
            // A gentle vertical gradient in whole steps: at height 1080 the top row gets 240 and
            // the last 240 - 39 = 201.
            p[1] = stroke ? 40 : static_cast<unsigned char>(240 - y * 40 / h);
            p[2] = stroke ? 200 : 245;
            p[3] = 0;
        }
    return px;
}

}  // namespace

int main(int argc, char** argv) {
    // At least one run, as the median and p95 need a value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::filesystem::path folder =
        argc > 2 ? std::filesystem::path(argv[2])
                 : std::filesystem::temp_directory_path() / "tamberlo-capture-bench";
    CaptureSystem system;
    system.files = system_capture_files();
    // Shared by both sizes and raised before each write, so no two writes carry the same number.
    std::uint64_t sequence = 0;
    std::size_t png_bytes = 0;
    for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{1920, 1080}, {3840, 2160}}) {
        const auto frame = slide_frame(w, h);
        Figures hash, convert, encode;
        for (int i = 0; i < runs; ++i) {
            // Each run starts from a fresh copy, since the conversion below changes the pixels in
            // place. The copy is made before t0 and isn't timed.
            auto pixels = frame;
            auto t0 = Clock::now();
            // The volatile sink keeps the compiler from dropping a hash whose result is otherwise
            // unused.
            volatile std::uint64_t sink = frame_hash(pixels);
            (void)sink;
            auto t1 = Clock::now();
            bgra_to_rgba(pixels);
            auto t2 = Clock::now();
            const auto target = folder / ("slide-" + std::to_string(w) + ".png");
            // Encoding and writing are timed together. The target has the same name in each run of
            // a size, so runs after the first meet a file already there.
            auto written = write_png(system, target, pixels, w, h, ++sequence);
            auto t3 = Clock::now();
            // Two outcomes stop the bench: an error, and a call that succeeded but reports that it
            // wrote nothing.
            if (!written || !*written) {
                std::fprintf(stderr, "write failed: %s\n",
                             written ? "not written" : written.error().c_str());
                return 1;
            }
            // Holds the size from the latest run, read after t3 so that the lookup isn't timed.
            png_bytes = std::filesystem::file_size(target);
            hash.values.push_back(ms(t1 - t0));
            convert.values.push_back(ms(t2 - t1));
            encode.values.push_back(ms(t3 - t2));
        }
        std::printf("capture.%ux%u runs=%d hash_ms median=%.2f p95=%.2f convert_ms median=%.2f "
                    "p95=%.2f encode_write_ms median=%.1f p95=%.1f png_bytes=%zu\n",
                    w, h, runs, hash.median(), hash.p95(), convert.median(), convert.p95(),
                    encode.median(), encode.p95(), png_bytes);
    }
    // Two queued 4K frames: what the queue holds at most.
    CaptureQueue queue;
    for (int slide : {1, 2}) {
        CaptureJob job;
        job.path = folder / ("q" + std::to_string(slide) + ".png");
        job.pixels = slide_frame(3840, 2160);
        job.width = 3840;
        job.height = 2160;
        (void)enqueue(queue, std::move(job));
    }
    std::size_t held = 0;
    // Adds up capacity, not size, to count the memory really reserved. Two frames of 33,177,600
    // bytes would print as 66.4, in units of a million bytes.
    for (const auto& job : queue.jobs) held += job.pixels.capacity();
    std::printf("capture.queue two_4k_frames_mb=%.1f\n", held / 1e6);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
