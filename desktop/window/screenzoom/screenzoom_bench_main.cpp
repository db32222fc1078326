// Full-screen zoom timings on the real screen: 20 frozen-mode open/close cycles; the medians of the
// setup, capture and graphics times the preview logs; frames drawn while the pointer rests after
// each opening; working set, committed private memory, threads, kernel handles, GDI and USER
// objects after each cycle, with the growth per cycle. A second argument measures one part alone:
// "graphics" (the preview's window, Direct2D target and bitmap) or "grab" (the monitor grab).
// Run under Wine:
// scripts/wine-run build/windows/bin/tamberlo_screenzoom_bench.exe [cycles] [session|graphics|grab]

#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <tlhelp32.h>
#include <wincodec.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/bench/tools/process_figures_win.h"
#include "base/log.h"
#include "base/win/com_ptr.h"
#include "d2d/draw_win.h"
#include "desktop/screenshot/screencapture_win.h"
#include "desktop/window/cursor/cursor.h"
#include "desktop/window/common/tool_window.h"
#include "desktop/window/common/tool_window_win.h"
#include "shell/native_window.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "desktop/window/screenzoom/screenzoom_win.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/store.h"

namespace {

namespace fs = std::filesystem;
namespace sz = tamberlo_desktop_lib::window::screenzoom;
using std::chrono::milliseconds;

// The number after "name=" in the last captured line that holds it.
std::vector<double> figures(const base::log::Capture& log, const std::string& name) {
    std::vector<double> out;
    for (const auto& line : log.lines()) {
        // The leading ", " makes the match start at a whole field, so "setup_ms" is not found
        // inside a longer name that ends the same way. A figure that opens a line, with no comma
        // before it, is not found either.
        const auto at = line.message.find(", " + name + "=");
        if (at == std::string::npos) continue;
        // The 3 stands for the comma, the blank and the "=": for "setup_ms" the number begins 8 +
        // 3 = 11 characters after the match. atof stops at the first character that is no part of
        // a number, so the rest of the line does no harm. Each matching line adds one figure, in
        // log order.
        out.push_back(std::atof(line.message.c_str() + at + name.size() + 3));
    }
    return out;
}

using bench::Resources;
using bench::resources;

void print_growth(const std::vector<Resources>& per_cycle) {
    // The growth curve: a cache that fills levels off, a leak keeps climbing.
    const int count = int(per_cycle.size());
    // About ten rows whatever the count: 20 cycles give a step of 2 and print cycles 1, 2, 4 and
    // so on up to 20. Below 10 cycles the division gives 0, and max keeps the modulo below from
    // dividing by it.
    const int step = std::max(1, count / 10);
    for (int i = 0; i < count; ++i) {
        if (i != 0 && (i + 1) % step != 0 && i + 1 != count) continue;
        const auto& r = per_cycle[i];
        std::printf("after cycle %d: working set %.1f MB, committed private %.1f MB, threads %ld, handles %ld, top-level windows %ld, GDI %ld, USER %ld\n",
                    i + 1, r.working_set_mb, r.committed_mb, r.threads, r.handles, r.windows, r.gdi, r.user);
    }
    auto rate = [&](int from, const char* what) {
        const auto& a = per_cycle[from];
        const auto& b = per_cycle.back();
        // The number of steps between the two readings, not of readings: with 20 cycles, from 0
        // gives 19 and from 10 gives 9.
        const double n = double(count - 1 - from);
        std::printf("per cycle %s: working set %+.2f MB, committed private %+.2f MB, threads %+.2f, handles %+.2f, top-level windows %+.2f, GDI %+.2f, USER %+.2f\n",
                    what, (b.working_set_mb - a.working_set_mb) / n, (b.committed_mb - a.committed_mb) / n,
                    double(b.threads - a.threads) / n, double(b.handles - a.handles) / n, double(b.windows - a.windows) / n,
                    double(b.gdi - a.gdi) / n,
                    double(b.user - a.user) / n);
    };
    // These bounds keep n at 1 or more and back() off an empty vector. The first cycle also pays
    // for what is loaded only once, so the rate over the second half is the better sign of a
    // lasting climb.
    if (count >= 2) rate(0, "after the first");
    if (count >= 4) rate(count / 2, "over the second half");
}

void pump() {
    MSG msg;
    // Takes what is queued and returns without waiting. The graphics part runs no main loop, so
    // window messages of its cycles are handled here.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// The preview's window and its Direct2D target and bitmap alone, made and dropped each cycle.
void graphics_cycles(shell::App& app, int cycles, std::vector<Resources>& per_cycle) {
    const auto found = tamberlo_desktop_lib::window::tool_window::monitor_under_pointer();
    if (!found) return;
    const auto monitor = *found;
    // Four bytes a pixel, widened to size_t before multiplying: 1920 x 1080 needs 8,294,400 bytes.
    // One buffer serves all cycles, so it adds nothing to the growth.
    std::vector<std::uint8_t> pixels(std::size_t(monitor.width) * monitor.height * 4, 0x80);
    for (int i = 0; i < cycles; ++i) {
        auto created = shell::create_native_window(app, [&] {
            return tamberlo_desktop_lib::window::tool_window::attributes({sz::kLabel, "bench", false, false}, monitor);
        });
        if (!created) {
            std::printf("window: %s\n", created.error().c_str());
            return;
        }
        HWND hwnd = reinterpret_cast<HWND>((*created)->handle());
        {
            // The inner block ends the life of the target and the bitmap before DestroyWindow
            // takes away the window they draw to.
            auto target = d2d::create_hwnd_target(hwnd, monitor.width, monitor.height);
            if (!target) {
                std::printf("target: %s\n", target.error().text().c_str());
                return;
            }
            // At 96 dpi one Direct2D unit is one pixel. The frame drawn below takes the upper left
            // quarter of the bitmap, which is a zoom of 2.
            const D2D1_BITMAP_PROPERTIES properties{{DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE}, 96.0f, 96.0f};
            base::win::ComPtr<ID2D1Bitmap> bitmap;
            target->target->CreateBitmap({monitor.width, monitor.height}, pixels.data(), monitor.width * 4, &properties, bitmap.put());
            (void)d2d::draw_zoom_frame(target->target.get(), bitmap.get(), {0, 0, float(monitor.width) / 2, float(monitor.height) / 2});
        }
        ::DestroyWindow(hwnd);
        // The native window goes first, then the object that wraps it. The pump comes before the
        // reading, so that messages left by the destruction are handled by the time resources are
        // counted.
        created->reset();
        pump();
        per_cycle.push_back(resources());
    }
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: 1, 2, 3, 4 gives 3. With no figures it is -1, which the report then prints.
double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
    // "session" (the default): whole zoom sessions; "graphics": the window, target and bitmap only;
    // "grab": the monitor grab only.
    const std::string part = argc > 2 ? argv[2] : "session";
    base::log::Capture log;
    const fs::path dir = fs::temp_directory_path() / "screenzoom_bench";
    fs::create_directories(dir);
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // store collection opens the folder. It holds no mode, which leaves the default, Normal: the
    // frozen picture.
    std::ofstream(dir / sz::kStoreFile) << R"({"scale":2,"smooth":true})";
    shell::App app({"Tamberlo", "1.0.0", "bench.tamberlo"}, {}, shell::make_windows_main_loop());
    app.manage<tamberlo_desktop_lib::window::cursor::CursorState>(
        std::make_shared<tamberlo_desktop_lib::window::cursor::ActionQueue>(), false);
    sz::WinEnvParts parts;
    parts.stores = std::make_shared<shell::StoreCollection>(dir);
    sz::State& state = sz::register_state(app, sz::windows_env(app, std::move(parts)));
    ::SetCursorPos(700, 400);

    const std::string before = sz::resource_snapshot();
    std::string after_first;
    std::vector<Resources> per_cycle;  // after each cycle
    if (part != "session") {
        const Resources start = resources();
        if (part == "graphics") graphics_cycles(app, cycles, per_cycle);
        if (part == "grab") {
            // The grab runs on a worker with its own COM apartment while the main thread keeps its
            // loop running. The lambda captures locals by reference, so the join below has to come
            // before they go out of scope.
            std::thread worker([&] {
                const auto monitor = tamberlo_desktop_lib::window::tool_window::monitor_under_pointer().value();
                const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                base::win::ComPtr<IWICImagingFactory> factory;
                if (SUCCEEDED(init))
                    (void)::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                             factory.put_void());
                // Without a factory no cycle runs, and the report shows 0 cycles, as it prints the
                // readings taken and not the number asked for.
                for (int i = 0; factory && i < cycles; ++i) {
                    {
                        // The picture is freed at the end of this block, so the reading after it
                        // shows what a grab leaves behind. A failed grab is printed and still
                        // counts as a cycle.
                        auto picture = tamberlo_desktop_lib::screencapture::capture_monitor(
                            app, factory.get(), {monitor.left, monitor.top, monitor.width, monitor.height});
                        if (!picture) std::printf("grab: %s\n", picture.error().text().c_str());
                    }
                    per_cycle.push_back(resources());
                }
                // The factory must be released while COM is still initialised on this thread.
                factory = {};
                ::CoUninitialize();
                app.loop().post([&] { app.loop().quit(0); });
            });
            app.loop().run();
            worker.join();
        }
        std::printf("%s cycles: %d\n", part.c_str(), int(per_cycle.size()));
        std::printf("before: working set %.1f MB, committed private %.1f MB, threads %ld, handles %ld\n", start.working_set_mb,
                    start.committed_mb, start.threads, start.handles);
        print_growth(per_cycle);
        fs::remove_all(dir);
        return 0;
    }
    int done = 0, still_polls = 0, rest_polls = 0;
    std::uint64_t last = 0, rest_frames = 0, settled_at = 0;
    enum class Phase { start, opening, resting, closing } phase = Phase::start;
    // Each tick does at most one step of start, opening, resting, closing. The timer runs on the
    // main loop, so the zoom's own window work goes on between ticks.
    app.start_timer(milliseconds(100), [&] {
        // The lock covers only this look at the session and is gone before the switch calls into
        // the zoom.
        const bool live = [&] {
            std::lock_guard lock(state.session_mutex);
            return state.session.has_value();
        }();
        switch (phase) {
            case Phase::start:
                sz::start_from_tutorial(state);
                phase = Phase::opening;
                still_polls = 0;
                break;
            case Phase::opening: {
                if (!live) break;
                const auto now = sz::frames_drawn();
                // frames_drawn keeps counting across cycles, so only a change matters: a single
                // new frame sets the count of still polls back to 0.
                still_polls = now == last ? still_polls + 1 : 0;
                last = now;
                if (still_polls >= 10) {  // a second without a frame: the opening is over
                    settled_at = now;
                    rest_polls = 0;
                    phase = Phase::resting;
                }
                break;
            }
            case Phase::resting:
                if (++rest_polls < 10) break;
                // Frames drawn during the ten resting polls: settled at 340 and now 342 adds 2. A
                // preview that is truly at rest adds 0.
                rest_frames += sz::frames_drawn() - settled_at;
                sz::close_screen_zoom(state, false);
                phase = Phase::closing;
                break;
            case Phase::closing:
                // Both must be gone. The window is destroyed later than the close is asked for,
                // and a reading taken before that would count it as growth.
                if (live || app.window(sz::kLabel)) break;
                per_cycle.push_back(resources());
                if (++done == 1) after_first = sz::resource_snapshot();
                if (done == cycles) {
                    app.loop().quit(0);
                    break;
                }
                // The next session starts one tick later, not in the same call.
                phase = Phase::start;
                break;
        }
    });
    app.loop().run();
    const std::string after = sz::resource_snapshot();

    std::printf("cycles: %d at %dx%d\n", cycles, ::GetSystemMetrics(SM_CXSCREEN),
                ::GetSystemMetrics(SM_CYSCREEN));
    std::printf("setup_ms median: %.0f\n", median(figures(log, "setup_ms")));
    std::printf("capture_ms median: %.0f\n", median(figures(log, "capture_ms")));
    std::printf("graphics_ms median: %.0f\n", median(figures(log, "graphics_ms")));
    std::printf("frames drawn with the pointer still, all cycles: %llu\n",
                (unsigned long long)rest_frames);
    std::printf("resources before: %s\n", before.c_str());
    std::printf("resources after the first cycle: %s\n", after_first.c_str());
    std::printf("resources after %d cycles: %s\n", cycles, after.c_str());
    print_growth(per_cycle);
    fs::remove_all(dir);
    return 0;
}
