// Open/close soak of the overlay tools in one process: each of the spotlight, the magnifier and the
// screen zoom is toggled open and closed CYCLES times (200 unless told), one after the other, and
// the process's working set, committed memory and threads are printed after the first cycle, after
// 10 and after the last, with the growth after warm-up (from cycle 10 to the last). A tool that
// leaks keeps climbing; a cache that fills levels off by cycle 10. Threads of the blocking pool,
// which come and go with work, are printed apart. Run by hand under Wine:
// scripts/wine-run build/windows/tests/bench/tools/tamberlo_tool_soak_bench.exe [CYCLES] [TOOL]
// The same soak in the real program, driven through the development host as the toolbar drives
// the tools: tests/e2e/tool-soak.bench.ts.

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/log.h"
#include "overlay_tools_win.h"
#include "process_figures_win.h"
#include "shell/app.h"
#include "shell/platform.h"

namespace {

namespace fs = std::filesystem;

struct Mark {
    int cycle = 0;
    bench::Resources resources;
    std::size_t pool_threads = 0;
};

void report(const std::string& tool, const std::vector<Mark>& marks, double seconds) {
    std::printf("%s: %d cycles in %.0f s\n", tool.c_str(), marks.empty() ? 0 : marks.back().cycle,
                seconds);
    for (const auto& m : marks)
        std::printf("  after %3d: %s (blocking pool %zu)\n", m.cycle,
                    bench::describe(m.resources).c_str(), m.pool_threads);
    if (marks.size() < 3) return;
    const auto& warm = marks[1].resources;
    const auto& last = marks.back().resources;
    std::printf("  growth after warm-up (cycle %d to %d): working set %+.1f MB, committed %+.1f MB, "
                "threads %+ld (blocking pool %+ld), handles %+ld\n",
                marks[1].cycle, marks.back().cycle, last.working_set_mb - warm.working_set_mb,
                last.committed_mb - warm.committed_mb, last.threads - warm.threads,
                long(marks.back().pool_threads) - long(marks[1].pool_threads),
                last.handles - warm.handles);
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const std::string only = argc > 2 ? argv[2] : "";
    base::log::Capture quiet;
    // Figures show as they come: Wine hands the output to a file.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const fs::path dir = fs::temp_directory_path() / "tool_soak_bench";
    fs::create_directories(dir);
    shell::App app({"Tamberlo", "2.5.5", "com.dervaniapp.desktop"}, {},
                   shell::make_windows_main_loop());
    auto tools = bench::register_overlay_tools(app, dir);
    ::SetCursorPos(700, 400);
    std::printf("before: %s\n", bench::describe(bench::resources()).c_str());

    std::size_t current = 0;
    int cycle = 0;
    enum class Phase { open, opening, closing } phase = Phase::open;
    std::vector<Mark> marks;
    auto started = std::chrono::steady_clock::now();
    auto skip_others = [&] {
        while (current < tools.size() && !only.empty() && tools[current].name != only) ++current;
        if (current == tools.size()) app.loop().quit(0);
    };
    skip_others();
    app.start_timer(std::chrono::milliseconds(20), [&] {
        if (current >= tools.size()) return;
        auto& tool = tools[current];
        switch (phase) {
            case Phase::open:
                tool.toggle();
                phase = Phase::opening;
                break;
            case Phase::opening:
                if (!tool.shown()) break;
                tool.toggle();
                phase = Phase::closing;
                break;
            case Phase::closing: {
                if (!tool.gone()) break;
                ++cycle;
                if (cycle == 1 || cycle == 10 || cycle == cycles)
                    marks.push_back({cycle, bench::resources(), app.blocking().thread_count()});
                phase = Phase::open;
                if (cycle < cycles) break;
                report(tool.name, marks,
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                           .count());
                std::fflush(stdout);
                marks.clear();
                cycle = 0;
                started = std::chrono::steady_clock::now();
                ++current;
                skip_others();
                break;
            }
        }
    });
    app.loop().run();
    std::printf("after all: %s\n", bench::describe(bench::resources()).c_str());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
