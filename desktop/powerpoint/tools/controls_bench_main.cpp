// tamberlo_controls_bench [turns]: the controls windows' placement under Wine.
//   - an unchanged placement turn of five visible windows: the native calls it makes (counted
//     through the desk) and its time on the main thread;
//   - from a layout report (a new offset) to the window standing at its new place.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "desktop/powerpoint/bridge.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/controls_win.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/webview/win/native_window.h"
#include "shell/webview/win/quiet_view.h"

namespace pp = tamberlo_desktop_lib::powerpoint;
using Clock = std::chrono::steady_clock;

namespace {

// Counts each native call the placement makes, by kind, and passes it on.
struct CountingDesk final : pp::ControlsDesk {
    // The real desk does the work, so the timings include the native calls, plus a map lookup for
    // each counted one.
    std::shared_ptr<pp::ControlsDesk> inner = pp::make_win32_controls_desk();
    std::map<std::string, int> calls;
    // Passed on uncounted, so frame preparation doesn't show up in the per-turn figures.
    void prepare_frame(std::uintptr_t h) override { inner->prepare_frame(h); }
    std::optional<pp::WindowMetrics> metrics(std::uintptr_t h) override {
        // One entry stands for the pair of calls named in the key, so a count of 5 means five
        // metrics() calls, not five single native calls.
        calls["GetWindowRect+GetClientRect"]++;
        return inner->metrics(h);
    }
    pp::ScreenRect monitor_rect(std::uintptr_t s, pp::ScreenRect f) override {
        calls["MonitorFromWindow+GetMonitorInfoW"]++;
        return inner->monitor_rect(s, f);
    }
    bool is_visible(std::uintptr_t h) override {
        calls["IsWindowVisible"]++;
        return inner->is_visible(h);
    }
    bool move_topmost(std::uintptr_t h, pp::ScreenPoint at) override {
        calls["SetWindowPos"]++;
        return inner->move_topmost(h, at);
    }
    pp::RegionOutcome set_region(std::uintptr_t h, pp::ScreenRect r) override {
        calls["CreateRectRgn+SetWindowRgn"]++;
        return inner->set_region(h, r);
    }
};

// Runs the messages already queued on this thread and returns as soon as there are none, instead
// of blocking as GetMessageW would. Windows delivers messages to the thread that made the window,
// so this has to run on the thread that opened the controls.
void pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For an even count this is the upper of the two middle values: 500 samples give index 250. An
    // empty vector has no valid index.
    return v[v.size() / 2];
}
double p95(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // 500 samples give index 475 and 200 give 190; a single sample gives index 0.
    return v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

}  // namespace

int main(int argc, char** argv) {
    // At least one turn, so the sample vectors are never empty and the division by turns below is
    // valid.
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    shell::App app({"Tamberlo", "1", "bench"}, shell::Paths{}, shell::make_windows_main_loop());
    shell::webview::install_host(app, std::make_shared<shell::webview::win::NativeHost>(
                                          [](const shell::webview::WindowOptions&) {
                                              return std::make_unique<shell::webview::win::QuietView>();
                                          }));
    pp::MonitorLauncher launcher;
    // Reports a successful start but drops the body, so no monitor thread places windows or adds
    // native calls while the bench counts its own.
    launcher.spawn = [](std::string, std::function<void()>) -> base::Status { return {}; };
    launcher.loop = [](shell::App&, pp::MonitorHandles, shell::Receiver<pp::RequestItem>) {};
    pp::init(app, launcher);
    // The bench keeps its own pointer to the desk it hands over, to clear and read the counts
    // later.
    auto desk = std::make_shared<CountingDesk>();
    pp::use_controls_windows(app, desk, std::make_shared<pp::RecordingAffinity>());
    {
        // Marks the bridge connected by hand, as no monitor runs to do it. The inner block
        // releases the state's mutex before open_controls() is called.
        auto& bridge = app.state<pp::Bridge>();
        std::lock_guard lock(bridge.state->mutex);
        bridge.state->value.connected = true;
    }
    pp::ControlsIdle idle;
    if (auto opened = pp::open_controls(app, idle); !opened) {
        std::printf("open failed: %s\n", opened.error().c_str());
        return 1;
    }
    pump();

    // Builds one placement request for each controls window. The desktop window takes the place of
    // the show window, and the slot is shared by pointer, so what one turn stores in it is there
    // for the next.
    std::vector<pp::PlacementRequest> requests;
    for (const auto& row : pp::kControlsWindows) {
        pp::ControlsLayout layout{std::string(row.anchor), 120, 82, true, false, 0, std::nullopt};
        if (auto r = pp::controls_layout(app, std::string(row.label), layout); !r) {
            std::printf("layout failed: %s\n", r.error().c_str());
            return 1;
        }
        requests.push_back({shell::webview::find_window(app, std::string(row.label)), layout,
                            reinterpret_cast<std::uintptr_t>(::GetDesktopWindow()),
                            {0, 0, 1920, 1080}, std::make_shared<pp::PlacementSlot>()});
    }
    pump();
    for (const auto& r : requests) pp::place_controls(app, r);  // the first turn places and shows

    // Drops the counts from opening and from the first placing turn, leaving only those of
    // unchanged turns.
    desk->calls.clear();
    std::vector<double> turn_us;
    for (int t = 0; t < turns; ++t) {
        const auto start = Clock::now();
        for (const auto& r : requests) pp::place_controls(app, r);
        turn_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::printf("unchanged turn of 5 visible windows, %d turns:\n", turns);
    // Prints averages over the turns: 2500 calls of one kind in 500 turns show as 5.00.
    for (const auto& [kind, n] : desk->calls)
        std::printf("  %-36s %.2f per turn\n", kind.c_str(), double(n) / turns);
    // A kind that was never called has no entry in the map and the loop above skips it, so the
    // zero for SetWindowPos is printed separately.
    if (!desk->calls.count("SetWindowPos")) std::printf("  %-36s 0.00 per turn\n", "SetWindowPos");
    std::printf("  time per turn: median %.1f us, p95 %.1f us\n", median(turn_us), p95(turn_us));

    // A page reports a new offset; the monitor's next turn posts the placement; the main thread
    // runs it.
    std::vector<double> report_us;
    // A copy whose layout can change freely, while its slot remains the one the earlier turns
    // used.
    auto bar = requests[0];
    for (int t = 0; t < std::min(turns, 200); ++t) {
        // Even turns use -80 and odd turns -40, so each report differs from the one before and
        // asks for a real move.
        bar.layout.offset = (t % 2) ? -40 : -80;
        const auto start = Clock::now();
        (void)pp::controls_layout(app, "powerpoint_controls", bar.layout);
        pp::apply_controls_layout(app, "powerpoint_controls", bar.show_window, bar.fallback, bar.layout,
                                  bar.slot);
        HWND h = reinterpret_cast<HWND>(*bar.window->native_handle());
        RECT wr{};
        // The bound keeps a window that never reaches its place from hanging the bench.
        for (int spins = 0; spins < 100000; ++spins) {
            // The placement is posted to this same thread, so it can only run if messages are
            // dispatched here, before the position is read.
            pump();
            ::GetWindowRect(h, &wr);
            // Compares the left edge alone, which is enough because the reports change only the
            // offset. The slot is tested first, as it may hold no value yet.
            if (bar.slot->value && wr.left == bar.slot->value->x) break;
        }
        report_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::printf("layout report to window at its place (same thread, no monitor wait): median %.1f us, "
                "p95 %.1f us over %zu reports\n",
                median(report_us), p95(report_us), report_us.size());
    std::printf("  (the monitor adds up to one 150 ms turn before it applies a stored layout)\n");
    for (const auto& w : app.windows()) (void)w->close();
    // Runs the messages that closing the windows left in the queue before main() returns.
    pump();
    return 0;
}
