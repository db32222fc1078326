// CPU of the overlay tools under Wine beside two reference loops in the same run: a bare 16 ms
// timer that reads the pointer, and a 16 ms timer that redraws a monitor-sized layered window
// whole each tick. Each of the spotlight, the magnifier and the screen zoom is opened, left to
// settle, then measured for SECONDS with the pointer still and SECONDS with it moving every 16 ms;
// the references are measured the same way. The figures are this process's CPU (user + kernel,
// percent of one core; wineserver and the X server are not in them) and the frames handed to the
// window, with each tool's ratio to its reference: at rest to the bare loop, moving to the
// whole-window loop. Run by hand: scripts/wine-run
// build/windows/tests/bench/tools/tamberlo_tool_cpu_bench.exe [SECONDS] [TOOL]

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "base/log.h"
#include "d2d/draw_win.h"
#include "d2d/layered/canvas_win.h"
#include "desktop/window/common/tool_window.h"
#include "desktop/window/common/tool_window_win.h"
#include "overlay_tools_win.h"
#include "process_figures_win.h"
#include "shell/app.h"
#include "shell/native_window.h"
#include "shell/platform.h"

namespace {

namespace fs = std::filesystem;
namespace tw = tamberlo_desktop_lib::window::tool_window;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- the references, driven by a thread timer like the tools' window timers

std::function<void()> g_reference_tick;
std::uint64_t g_reference_frames = 0;

void CALLBACK reference_timer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_reference_tick) g_reference_tick();
}

struct FullWindow {
    std::shared_ptr<shell::NativeWindow> window;
    std::optional<d2d::layered::LayeredCanvas> canvas;
    POINT origin{};
};

// Moves the pointer as a mouse does, through the input queue: the tools follow the input they
// receive (a click-through window hears only raw input), which SetCursorPos does not send.
void move_pointer(int x, int y) {
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN), top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = std::max(2, ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
    const int height = std::max(2, ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = LONG((std::int64_t(x - left) * 65535) / (width - 1));
    input.mi.dy = LONG((std::int64_t(y - top) * 65535) / (height - 1));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    (void)::SendInput(1, &input, sizeof input);
}

// ---- the run: steps on the main loop, each polled every 20 ms until it says it is done

struct Figure {
    double cpu_percent = 0;
    std::uint64_t frames = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    const std::string only = argc > 2 ? argv[2] : "";
    base::log::Capture quiet;
    // Figures show as they come: Wine hands the output to a file.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const fs::path dir = fs::temp_directory_path() / "tool_cpu_bench";
    fs::create_directories(dir);
    shell::App app({"Tamberlo", "2.5.5", "com.dervaniapp.desktop"}, {},
                   shell::make_windows_main_loop());
    auto tools = bench::register_overlay_tools(app, dir);
    const auto monitor = tw::monitor_under_pointer();
    if (!monitor) {
        std::printf("no monitor: %s\n", monitor.error().c_str());
        return 1;
    }
    std::printf("monitor %ux%u, %d s per figure\n", monitor->width, monitor->height, seconds);
    // The id Wine's server trace names this thread by, whose windows and loops are measured.
    std::printf("window thread %04lx\n", ::GetCurrentThreadId());

    // The pointer: still at the centre, or on a circle around it, one step per 16 ms.
    const int cx = monitor->left + int(monitor->width / 2), cy = monitor->top + int(monitor->height / 2);
    // On a thread of its own, so that what it costs is not counted with the window's thread (see
    // server_calls.sh); it only sends input, as a mouse would.
    std::atomic<bool> moving = false;
    move_pointer(cx, cy);
    std::thread mover([&] {
        for (int step = 0;; ++step) {
            std::this_thread::sleep_for(milliseconds(16));
            if (moving)
                move_pointer(cx + int(300 * std::cos(step / 20.0)),
                             cy + int(200 * std::sin(step / 20.0)));
        }
    });
    mover.detach();

    // Frames of what is measured now.
    std::function<std::uint64_t()> frames = [] { return std::uint64_t{0}; };
    std::map<std::string, Figure> figures;
    std::deque<std::function<bool()>> steps;
    auto measure = [&](const std::string& name, bool move) {
        auto start = std::make_shared<std::optional<std::tuple<Clock::time_point, double, std::uint64_t>>>();
        steps.push_back([&, name, move, start] {
            if (!*start) {
                moving = move;
                if (!move) move_pointer(cx, cy);
                // Marks the span in a trace of the same output (server_calls.sh counts in it).
                std::printf("measuring %s\n", name.c_str());
                *start = std::tuple{Clock::now(), bench::cpu_ms(), frames()};
                return false;
            }
            const auto [at, cpu, drawn] = **start;
            const double wall = std::chrono::duration<double, std::milli>(Clock::now() - at).count();
            if (wall < seconds * 1000.0) return false;
            figures[name] = {100.0 * (bench::cpu_ms() - cpu) / wall, frames() - drawn};
            moving = false;
            std::printf("%-28s CPU %6.1f %%  frames %llu\n", name.c_str(), figures[name].cpu_percent,
                        static_cast<unsigned long long>(figures[name].frames));
            std::fflush(stdout);
            return true;
        });
    };
    auto settle = [&] {
        // Until a second passes without a frame (the grow-in is over), at most 10 s, counted from
        // when this step begins.
        auto seen = std::make_shared<std::optional<std::tuple<std::uint64_t, Clock::time_point, Clock::time_point>>>();
        steps.push_back([&, seen] {
            if (!*seen) *seen = std::tuple{frames(), Clock::now(), Clock::now()};
            auto& [count, since, began] = **seen;
            if (frames() != count) {
                count = frames();
                since = Clock::now();
            }
            return Clock::now() - since > std::chrono::seconds(1) ||
                   Clock::now() - began > std::chrono::seconds(10);
        });
    };
    auto then = [&](std::function<void()> fn) {
        steps.push_back([fn] {
            fn();
            return true;
        });
    };

    // The bare loop.
    then([&] {
        frames = [] { return g_reference_frames; };
        g_reference_tick = [] {
            POINT p;
            if (::GetCursorPos(&p)) ++g_reference_frames;
        };
        ::SetTimer(nullptr, 0, 16, &reference_timer);
    });
    measure("bare loop, still", false);
    measure("bare loop, moving", true);
    // The whole-window loop.
    FullWindow full;
    then([&] {
        auto created = shell::create_native_window(
            app, [&] { return tw::attributes({"bench-full", "bench", true, true}, *monitor); });
        if (!created) return;
        full.window = *created;
        HWND hwnd = reinterpret_cast<HWND>(full.window->handle());
        ::SetWindowLongW(hwnd, GWL_EXSTYLE,
                         ::GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TRANSPARENT);
        auto canvas = d2d::layered::LayeredCanvas::create(monitor->width, monitor->height);
        if (!canvas) return;
        full.canvas = std::move(*canvas);
        full.origin = {monitor->left, monitor->top};
        g_reference_tick = [&full, hwnd] {
            POINT p{};
            ::GetCursorPos(&p);
            auto drawn = d2d::draw_spotlight_mask(
                full.canvas->factory(), full.canvas->target(), float(p.x - full.origin.x),
                float(p.y - full.origin.y), 200, 0.5f, d2d::LensShape::circle);
            if (drawn) drawn = full.canvas->present(hwnd);
            if (drawn) ++g_reference_frames;
        };
    });
    measure("whole-window loop, still", false);
    measure("whole-window loop, moving", true);
    then([&] {
        g_reference_tick = nullptr;
        if (full.window) (void)full.window->close();
        full.canvas.reset();
    });
    // The tools.
    for (std::size_t i = 0; i < tools.size(); ++i) {
        if (!only.empty() && tools[i].name != only) continue;
        then([&, i] { tools[i].toggle(); });
        steps.push_back([&, i] { return tools[i].shown(); });
        then([&, i] { frames = tools[i].frames; });
        // At rest means after the pointer came back to the centre and the frames it caused.
        then([&] { move_pointer(cx, cy); });
        settle();
        measure(tools[i].name + ", still", false);
        measure(tools[i].name + ", moving", true);
        then([&, i] { tools[i].toggle(); });
        steps.push_back([&, i] { return tools[i].gone(); });
    }
    then([&] { app.loop().quit(0); });

    app.start_timer(milliseconds(20), [&] {
        while (!steps.empty() && steps.front()()) steps.pop_front();
    });
    app.loop().run();

    auto ratio = [&](const std::string& tool, const char* phase, const std::string& reference) {
        const auto t = figures.find(tool + ", " + phase);
        const auto r = figures.find(reference);
        if (t == figures.end() || r == figures.end() || r->second.cpu_percent <= 0) return;
        std::printf("%-10s %-7s %.2fx %s\n", tool.c_str(), phase,
                    t->second.cpu_percent / r->second.cpu_percent, reference.c_str());
    };
    std::printf("ratios (tool / reference):\n");
    for (const auto& tool : tools) {
        ratio(tool.name, "still", "bare loop, still");
        ratio(tool.name, "moving", "whole-window loop, moving");
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    // The mover still runs on this frame's variables: no static destructors, no return.
    std::fflush(stdout);
    std::_Exit(0);
}
