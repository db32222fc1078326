// Spotlight timings: one veil frame drawn at 1920 x 1080 and 3840 x 2160; frames drawn by the
// open spotlight in 10 s with the pointer still and moving, with the process's CPU time; the
// double-middle-click hook's own work per mouse event. Run under Wine: scripts/wine-run
// build/windows/bin/tamberlo_spotlight_bench.exe

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/log.h"
#include "d2d/draw_win.h"
#include "d2d/layered/canvas_win.h"
#include "desktop/window/spotlight/spotlight_middle_click.h"
#include "desktop/window/spotlight/spotlight.h"
#include "desktop/window/spotlight/spotlight_tools.h"
#include "desktop/window/spotlight/spotlight_win.h"
#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/platform.h"

namespace {

namespace spot = tamberlo_desktop_lib::window::spotlight;
namespace middle = tamberlo_desktop_lib::spotlight_middle_click;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

// User plus kernel time of this process, in milliseconds.
double cpu_ms() {
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ms = [](FILETIME t) {
        return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

void frame_times(std::uint32_t width, std::uint32_t height) {
    auto canvas = d2d::layered::LayeredCanvas::create(width, height);
    if (!canvas) {
        std::printf("veil frame %ux%u: no canvas: %s\n", width, height,
                    canvas.error().text().c_str());
        return;
    }
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        const auto start = Clock::now();
        auto drawn = d2d::draw_spotlight_mask(canvas->factory(), canvas->target(), width / 2.0f + i,
                                              height / 2.0f, 200, 0.5f, d2d::LensShape::circle);
        if (!drawn) {
            std::printf("veil frame %ux%u failed: %s\n", width, height,
                        drawn.error().text().c_str());
            return;
        }
        times.push_back(ms_since(start));
    }
    std::printf("veil frame %ux%u (drawn into its section, not presented): median %.1f ms\n", width,
                height, median(times));
}

// The installed hook's own work per mouse event: a move (most of what passes) and a middle press
// (the double-press test; the presses alternate 300 px apart, so none completes a pair).
void hook_work() {
    constexpr int kEvents = 100000;
    auto per_event_us = [](std::uint32_t message, int spread) {
        int toggles = 0;
        const auto start = Clock::now();
        for (int i = 0; i < kEvents; ++i)
            toggles += middle::on_mouse_event(message, 100 + (i % 2) * spread, 100);
        const double us = ms_since(start) * 1000.0 / kEvents;
        return std::pair{us, toggles};
    };
    const auto [move_us, move_toggles] = per_event_us(WM_MOUSEMOVE, 1);
    const auto [press_us, press_toggles] = per_event_us(WM_MBUTTONDOWN, 300);
    std::printf(
        "hook's own work per mouse event: move %.3f us, middle press %.3f us (%d toggles "
        "asked of %d events each)\n",
        move_us, press_us, move_toggles + press_toggles, kEvents);
}

}  // namespace

int main() {
    base::log::Capture quiet;
    frame_times(1920, 1080);
    frame_times(3840, 2160);

    shell::App app({"Tamberlo", "2.5.5", "com.dervaniapp.desktop"}, {},
                   shell::make_windows_main_loop());
    spot::register_state(app, nullptr);
    // The hook as the program has it, also while the spotlight below is open.
    middle::install(app, nullptr);
    middle::ENABLED.store(true);
    hook_work();
    auto& state = app.state<spot::State>();
    state.size.set(200);
    state.opacity.set(50);
    ::SetCursorPos(600, 400);

    struct Mark {
        std::uint64_t frames;
        double cpu;
        Clock::time_point at;
    };
    auto mark = [&] { return Mark{state.frames_drawn.load(), cpu_ms(), Clock::now()}; };
    Mark opened{}, still{}, moved{};
    bool moving = false;
    int step = 0;
    const auto open_start = Clock::now();
    app.loop().post([&] { spot::open_spotlight(app); });
    // Past the grow-in, then 10 s still, then 10 s with the pointer moving every 16 ms.
    app.start_once(std::chrono::seconds(5), [&] { opened = mark(); });
    app.start_once(std::chrono::seconds(15), [&] {
        still = mark();
        moving = true;
    });
    app.start_once(std::chrono::seconds(25), [&] {
        moved = mark();
        moving = false;
        app.loop().quit(0);
    });
    std::function<void()> move = [&] {
        if (moving) {
            ++step;
            ::SetCursorPos(600 + static_cast<int>(300 * std::cos(step / 20.0)),
                           400 + static_cast<int>(200 * std::sin(step / 20.0)));
        }
        app.start_once(std::chrono::milliseconds(16), move);
    };
    app.start_once(std::chrono::milliseconds(16), move);
    app.loop().run();

    auto report = [](const char* what, const Mark& a, const Mark& b) {
        const double wall = std::chrono::duration<double, std::milli>(b.at - a.at).count();
        std::printf("%s: %llu frames in %.1f s, CPU %.1f %% of a core\n", what,
                    static_cast<unsigned long long>(b.frames - a.frames), wall / 1000.0,
                    100.0 * (b.cpu - a.cpu) / wall);
    };
    std::printf("frames during the first 5 s (opening and grow-in): %llu in %.1f s\n",
                static_cast<unsigned long long>(opened.frames),
                std::chrono::duration<double>(opened.at - open_start).count());
    report("pointer still", opened, still);
    report("pointer moving", still, moved);
    spot::close_spotlight_if_open(state);
    return 0;
}
