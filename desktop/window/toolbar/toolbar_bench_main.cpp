// Times one tick of the toolbar's cursor poll (its logic, against a fake window and desktop) and
// counts the window requests it makes while nothing changes. Target: under 2 µs a tick, no requests.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "shell/store.h"

#include "desktop/window/toolbar/toolbar.h"
#include "desktop/window/toolbar/toolbar_test_fakes.h"

// Measures two hot paths of the toolbar controller against fakes and prints the average time of
// each. The first controller runs a million poll ticks in each of two states and reports how many
// window calls and scripts those ticks added. The second, with a stored layout and the expanded
// flag set, repeats the click-through decision over lists of 0, 8 and 256 regions. The figures are
// only printed: the exit status does not depend on them.
int main() {
    using namespace tamberlo_desktop_lib::window::toolbar;
    auto window = std::make_shared<fakes::FakeWindow>();
    auto desktop = std::make_shared<fakes::FakeDesktop>();
    Env env;
    env.desktop = desktop;
    env.find_window = [window]() -> std::shared_ptr<ToolbarWindow> { return window; };
    // A non-empty function replaces the controller's own step, so these two no-ops keep
    // click-through and the Esc rule out of the tick's time.
    env.update_click_through = [](ToolbarWindow&) {};
    env.handle_escape_key = [](ToolbarWindow&, std::uintptr_t, std::uintptr_t) {};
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
        desktop->cursor = {true, 0, {window->rect.x + 1, window->rect.y + 1}};
        // Fresh for each scenario, so no latch carries over; its window_id of 0 accepts any
        // window.
        PollMemory memory;
        // The fake's lists keep growing across scenarios, so the count is a difference taken after
        // the state is set up.
        const std::size_t requests_before = window->calls.size() + window->scripts.size();
        constexpr int kTicks = 1'000'000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i) controller.poll_tick(memory);
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kTicks;
        const std::size_t requests = window->calls.size() + window->scripts.size() - requests_before;
        std::printf("%-26s %8.1f ns/tick  (%.3f of the 2 us target)  window requests: %zu\n", s.name, ns, ns / 2000.0,
                    requests);
    }

    // The click-through decision over the expanded bar, the cursor missing every region (the whole
    // list is scanned). Target: under 2 us for 8 regions.
    const auto dir = std::filesystem::temp_directory_path() / "tamberlo_toolbar_bench";
    std::filesystem::create_directories(dir);
    auto bar_window = std::make_shared<fakes::FakeWindow>();
    bar_window->rect = {100, 100, 908, 200};
    auto bar_desktop = std::make_shared<fakes::FakeDesktop>();
    // Half the width (454 of 908) and a fifth of the height (40 of 200); the regions below use 0.9
    // and more.
    bar_desktop->cursor = {true, 0, {100 + 454, 100 + 40}};
    Env bar_env;
    bar_env.desktop = bar_desktop;
    auto stores = std::make_shared<shell::StoreCollection>(dir);
    (*stores->open(kStoreFile, shell::StoreOptions{{}, false}))->set("layout", "single-line");
    bar_env.stores = stores;
    bar_env.find_window = [bar_window]() -> std::shared_ptr<ToolbarWindow> { return bar_window; };
    bar_env.post_main = [](std::function<void()> fn) { fn(); };
    bar_env.settings_visible = [] { return false; };
    Controller bar(std::move(bar_env));
    // Set directly in the state, not through set_toolbar_expanded, so the rectangle chosen above
    // stays.
    bar.state().expanded.set(true);
    for (std::size_t n : {std::size_t(0), std::size_t(8), std::size_t(256)}) {
        std::vector<tamberlo_desktop_lib::command::ToolbarHitRegion> regions;
        for (std::size_t i = 0; i < n; ++i) regions.push_back({0.9, 0.9, 0.95, 0.95, i % 2 == 0});
        bar.set_toolbar_hit_regions(regions);
        constexpr int kDecisions = 200'000;
        int through = 0;
        const auto start = std::chrono::steady_clock::now();
        // Counting the outcomes uses each result and proves the path taken: a single false among
        // the 200,000 prints UNEXPECTED OUTCOME.
        for (int i = 0; i < kDecisions; ++i) through += bar.wants_click_through(*bar_window) ? 1 : 0;
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kDecisions;
        std::printf("click-through decision, %3zu regions %8.1f ns  (%.3f of the 2 us target)%s\n", n, ns, ns / 2000.0,
                    through == kDecisions ? "" : "  UNEXPECTED OUTCOME");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
