// Times one tick of the toolbar's cursor poll (its logic, against a fake window and desktop) and
// counts the window requests it makes while nothing changes. Target: under 2 µs a tick, no requests.

#include <chrono>
#include <cstdio>

#include "desktop/window/toolbar.h"
#include "desktop/window/toolbar_test_fakes.h"

int main() {
    using namespace tamberlo_desktop_lib::window::toolbar;
    auto window = std::make_shared<fakes::FakeWindow>();
    auto desktop = std::make_shared<fakes::FakeDesktop>();
    Env env;
    env.desktop = desktop;
    env.find_window = [window]() -> std::shared_ptr<ToolbarWindow> { return window; };
    env.update_click_through = [](ToolbarWindow&) {};
    env.handle_escape_key = [](ToolbarWindow&, std::uintptr_t, std::uintptr_t) {};
    // Runs posted work at once on this thread, so its cost counts towards the tick.
    env.post_main = [](std::function<void()> fn) { fn(); };
    Controller controller(std::move(env));

    struct Scenario {
        const char* name;
        bool orbit;
        bool left;
    } scenarios[] = {{"idle ball", false, false}, {"orbit open, button held", true, true}};
    for (const auto& s : scenarios) {
        controller.state().bookmark_hover.set(s.orbit);
        desktop->left = s.left;
        // One pixel inside the window on both axes. The cursor then stays put for the whole run,
        // so later ticks see no movement.
        desktop->cursor = {true, 0, {window->rect.x + 1, window->rect.y + 1}};
        // Fresh for each scenario, so nothing remembered from the idle run affects the second one.
        PollMemory memory;
        // The fake window's lists keep growing across scenarios; subtracting this count leaves the
        // requests of the current one.
        const std::size_t requests_before = window->calls.size() + window->scripts.size();
        constexpr int kTicks = 1'000'000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i) controller.poll_tick(memory);
        // The mean over all ticks, loop cost included: 150 ms in total gives 150 ns a tick,
        // printed as 0.075 of the target.
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kTicks;
        const std::size_t requests = window->calls.size() + window->scripts.size() - requests_before;
        std::printf("%-26s %8.1f ns/tick  (%.3f of the 2 us target)  window requests: %zu\n", s.name, ns, ns / 2000.0,
                    requests);
    }
    return 0;
}
