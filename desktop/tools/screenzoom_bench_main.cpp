// Full-screen zoom timings on the real screen: 20 frozen-mode open/close cycles; the medians of the
// setup, capture and graphics times the preview logs; frames drawn while the pointer rests after
// each opening; working set, GDI and USER objects before and after. Run under Wine:
// scripts/wine-run build/windows/bin/tamberlo_screenzoom_bench.exe [cycles]

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "desktop/window/cursor.h"
#include "desktop/window/screenzoom.h"
#include "desktop/window/screenzoom_win.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/store.h"

namespace {

namespace fs = std::filesystem;
namespace sz = tamberlo_desktop_lib::window::screenzoom;
using std::chrono::milliseconds;

// The number after "name=" in the last captured line that holds it.
std::vector<double> figures(const base::log::Capture& log, const std::string& name) {
    // Gathers one figure per matching line, in log order, so a name logged in each of 20 cycles
    // gives 20 entries to take the median of. The match starts with a comma and a space, which
    // keeps a longer name ending in the same letters from matching.
    std::vector<double> out;
    for (const auto& line : log.lines()) {
        const auto at = line.message.find(", " + name + "=");
        if (at == std::string::npos) continue;
        // Skips the two characters before the name and the equals sign after it: for "setup_ms"
        // that is 8 + 3 = 11 characters past the match. atof then stops at the first character
        // that is not part of a number.
        out.push_back(std::atof(line.message.c_str() + at + name.size() + 3));
    }
    return out;
}

double median(std::vector<double> v) {
    // No matching lines gives -1, which a measured time cannot be, so the printout shows that
    // nothing was logged.
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    // With an even count this is the upper of the two middle values: 20 figures give index 10, the
    // eleventh smallest.
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 20;
    base::log::Capture log;
    const fs::path dir = fs::temp_directory_path() / "screenzoom_bench";
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the store collection is made for the same directory.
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
    int done = 0, still_polls = 0, rest_polls = 0;
    std::uint64_t last = 0, rest_frames = 0, settled_at = 0;
    enum class Phase { start, opening, resting, closing } phase = Phase::start;
    app.start_timer(milliseconds(100), [&] {
        // The lock ends with this inner lambda, so the zoom is started and closed below without
        // session_mutex held.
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
                // Counts polls in a row with an unchanged frame counter; one new frame puts the
                // count back to 0.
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
                // Read before the close, so frames drawn while closing stay out of the sum. A
                // counter that settled at 140 and now reads 143 adds 3.
                rest_frames += sz::frames_drawn() - settled_at;
                sz::close_screen_zoom(state, false);
                phase = Phase::closing;
                break;
            case Phase::closing:
                // A cycle counts as finished once both the session and its window are gone; the
                // next opening waits for that.
                if (live || app.window(sz::kLabel)) break;
                // Kept apart from the final snapshot so that one-time costs of the first opening
                // can be told from growth over the later cycles.
                if (++done == 1) after_first = sz::resource_snapshot();
                if (done == cycles) {
                    app.loop().quit(0);
                    // The phase stays at closing, so no further zoom is opened after the quit
                    // request.
                    break;
                }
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
    fs::remove_all(dir);
    return 0;
}
