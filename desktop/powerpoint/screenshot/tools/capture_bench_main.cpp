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

#include "desktop/powerpoint/screenshot/capture.h"
#include "desktop/powerpoint/screenshot/files.h"
#include "desktop/powerpoint/screenshot/worker.h"

#ifdef _WIN32
#include <windows.h>

#include <regex>

#include "base/log.h"
#include "desktop/powerpoint/screenshot/capture_win.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/quiet_view.h"
#endif

using namespace tamberlo_desktop_lib::powerpoint_screenshot;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Collects timings in run order; both figures sort the list in place, so that order is lost after
// the first call. Each needs at least one value.
struct Figures {
    std::vector<double> values;
    double median() {
        std::sort(values.begin(), values.end());
        // With an even count this takes the upper of the two middle values: for 10 runs index 5,
        // the sixth smallest.
        return values[values.size() / 2];
    }
    double p95() {
        std::sort(values.begin(), values.end());
        // For 10 runs the index is 950 / 100 = 9 and for 20 it is 19, both the slowest run; at 100
        // runs it is 95, leaving four slower ones out.
        return values[std::min(values.size() - 1, values.size() * 95 / 100)];
    }
};

// A slide-like frame: flat areas with strokes, so the encoder meets what it meets in use.
std::vector<unsigned char> slide_frame(std::uint32_t w, std::uint32_t h) {
    // The width is widened to size_t before multiplying, so the byte count is not computed in 32
    // bits.
    std::vector<unsigned char> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            unsigned char* p = px.data() + (std::size_t{y} * w + x) * 4;
            // Integer division groups pixels into cells 7 wide and 5 high, and every 97th diagonal
            // of cells is a stroke. The second condition adds a solid band a third of the way
            // down, rows 361 to 399 at a height of 1080.
            const bool stroke = (x / 7 + y / 5) % 97 == 0 || (y > h / 3 && y < h / 3 + 40);
            p[0] = stroke ? 20 : 250;
            // The background's green falls slowly from 240 in the top row to 201 in the last, so
            // rows are not all identical for the encoder. Bytes are in blue, green, red, alpha
            // order, as the conversion step takes them.
            p[1] = stroke ? 40 : static_cast<unsigned char>(240 - y * 40 / h);
            p[2] = stroke ? 200 : 245;
            p[3] = 0;
        }
    return px;
}

#ifdef _WIN32
// The grab on the real screen: a full-screen slide window, a visible toolbar-like window hidden for
// each capture; the phases line's figures, median over the runs.
void bench_capture_phases(int runs, const std::filesystem::path& folder) {
    using namespace shell::webview;
    // Empty paths are enough, because the environment below hands out the bench folder directly.
    shell::App app({"Tamberlo", "1", "id"}, shell::Paths{}, shell::make_windows_main_loop());
    install_host(app, std::make_shared<win::NativeHost>(
                          [](const WindowOptions&) { return std::make_unique<win::QuietView>(); }));
    WindowOptions options;
    options.label = "toolbar";
    options.inner_size = LogicalSize{200, 60};
    options.position = LogicalPosition{10, 10};
    options.decorations = false;
    options.focus = false;
    auto toolbar = create_window(app, options);
    // The same options are reused for the canvas, changing only the label and visibility, so it
    // takes the toolbar's position and size.
    options.label = "canvas";
    options.visible = false;
    auto canvas = create_window(app, options);
    // STATIC is a system window class, so nothing needs registering. The window covers the same
    // 1920 by 1080 area as the captured rectangle.
    HWND slide = ::CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"slide", WS_POPUP | WS_VISIBLE, 0, 0,
                                   1920, 1080, nullptr, nullptr, nullptr, nullptr);
    win::pump_messages();
    auto desk = make_win32_capture_desk(app);
    CaptureSystem system;
    system.files = system_capture_files();
    std::atomic<bool> on{true};
    std::mutex lock;
    const ContentRect rect{0, 0, 1920, 1080};
    CaptureEnv env{system,
                   *desk,
                   on,
                   [&]() -> base::Result<std::filesystem::path> { return folder; },
                   [&]() -> base::Result<LiveSlide> {
                       // Reports slide 1, the id each request expects, so the re-read after the
                       // grab finds no change and the capture goes through.
                       return LiveSlide{false, 1, rect};
                   },
                   lock};
    Figures prepare, sample, verify, restore, total;
    // Tied to the wording and order of the logged phases line; a change there must be made here
    // too. The line carries whole milliseconds, so a phase shorter than that can show as 0.
    const std::regex phases(
        "prepare_ms=([0-9]+) sample_ms=([0-9]+) verify_ms=([0-9]+) "
        "restore_windows_ms=([0-9]+)");
    for (int i = 0; i < runs; ++i) {
        CaptureRequest request;
        request.rect = rect;
        request.presentation_name = "bench";
        request.slide_id = 1;
        request.expected_slide_id = 1;
        request.document_id = "0123456789abcdef0123456789abcdef";
        // A new revision for each run keeps the capture from being skipped as unchanged ink.
        request.ink_revision = "r" + std::to_string(i);
        // Created inside the loop, so a run sees only its own lines and no phase is counted twice.
        base::log::Capture logs;
        const auto t0 = Clock::now();
        auto saved = save_slide_capture(env, request);
        // Only the call itself is timed; parsing the log and clearing up fall outside.
        total.values.push_back(ms(Clock::now() - t0));
        if (!saved) {
            std::fprintf(stderr, "capture failed: %s\n", saved.error().c_str());
            return;
        }
        for (const auto& line : logs.lines()) {
            std::smatch m;
            if (!std::regex_search(line.message, m, phases)) continue;
            prepare.values.push_back(std::stod(m[1]));
            sample.values.push_back(std::stod(m[2]));
            verify.values.push_back(std::stod(m[3]));
            restore.values.push_back(std::stod(m[4]));
        }
        (*system.queue())->jobs.clear();
        // The job is dropped without being written, so its pending entry has to go as well.
        // Otherwise the ledger would still count a picture as on its way, and the queue would keep
        // holding full frames between runs.
        system.ledger.pending.clear();
        win::pump_messages();
    }
    // The hidden time is the sum of the four medians, not the median of each run's sum, so it may
    // match no single run.
    std::printf(
        "powerpoint.capture_phases 1920x1080 runs=%d prepare_ms median=%.0f sample_ms "
        "median=%.0f verify_ms median=%.0f restore_windows_ms median=%.0f "
        "hidden_ms(prepare+sample+verify+restore) median=%.0f call_ms median=%.1f p95=%.1f\n",
        runs, prepare.median(), sample.median(), verify.median(), restore.median(),
        prepare.median() + sample.median() + verify.median() + restore.median(), total.median(),
        total.p95());
    ::DestroyWindow(slide);
    for (const auto& w : app.windows()) (void)w->close();
    win::pump_messages();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 through atoi and is raised to 1, so the figures have at
    // least one value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // This folder is removed with all its contents at the end, so an argument should name one that
    // holds nothing worth keeping.
    const std::filesystem::path folder =
        argc > 2 ? std::filesystem::path(argv[2])
                 : std::filesystem::temp_directory_path() / "tamberlo-capture-bench";
    CaptureSystem system;
    system.files = system_capture_files();
    // Rises with every write over both sizes, so no two writes are given the same number.
    std::uint64_t sequence = 0;
    std::size_t png_bytes = 0;
    for (auto [w, h] : {std::pair<std::uint32_t, std::uint32_t>{1920, 1080}, {3840, 2160}}) {
        const auto frame = slide_frame(w, h);
        Figures hash, convert, encode;
        for (int i = 0; i < runs; ++i) {
            // The conversion changes the pixels in place, so each run starts from a fresh copy,
            // made before the clock starts.
            auto pixels = frame;
            auto t0 = Clock::now();
            // Storing to a volatile keeps the compiler from dropping a hash whose value is not
            // used.
            volatile std::uint64_t sink = frame_hash(pixels);
            (void)sink;
            auto t1 = Clock::now();
            bgra_to_rgba(pixels);
            auto t2 = Clock::now();
            // The name depends only on the width, so later runs of one size write over the picture
            // of the first.
            const auto target = folder / ("slide-" + std::to_string(w) + ".png");
            auto written = write_png(system, target, pixels, w, h, ++sequence);
            auto t3 = Clock::now();
            // Two outcomes stop the bench: an error with its text, and a call that succeeded but
            // reports that nothing was written.
            if (!written || !*written) {
                std::fprintf(stderr, "write failed: %s\n",
                             written ? "not written" : written.error().c_str());
                return 1;
            }
            png_bytes = std::filesystem::file_size(target);
            hash.values.push_back(ms(t1 - t0));
            convert.values.push_back(ms(t2 - t1));
            encode.values.push_back(ms(t3 - t2));
        }
        std::printf(
            "capture.%ux%u runs=%d hash_ms median=%.2f p95=%.2f convert_ms median=%.2f "
            "p95=%.2f encode_write_ms median=%.1f p95=%.1f png_bytes=%zu\n",
            w, h, runs, hash.median(), hash.p95(), convert.median(), convert.p95(), encode.median(),
            encode.p95(), png_bytes);
    }
    // Two queued 4K frames: what the queue holds at most.
    CaptureQueue queue;
    // Different paths make these two separate slides. A frame is 3840 * 2160 * 4 = 33177600 bytes,
    // so two held together come to about 66.4 MB.
    for (int slide : {1, 2}) {
        CaptureJob job;
        job.path = folder / ("q" + std::to_string(slide) + ".png");
        job.pixels = slide_frame(3840, 2160);
        job.width = 3840;
        job.height = 2160;
        (void)enqueue(queue, std::move(job));
    }
    std::size_t held = 0;
    // Capacity is counted rather than size, as it is the memory really allocated.
    for (const auto& job : queue.jobs) held += job.pixels.capacity();
    std::printf("capture.queue two_4k_frames_mb=%.1f\n", held / 1e6);
#ifdef _WIN32
    // Uses a fixed 20 runs, whatever count was given on the command line.
    bench_capture_phases(20, folder);
#endif
    // A failed removal is ignored, as the figures are already printed.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
