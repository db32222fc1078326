// Timings of the bridge's request path: a Sync round trip through request() with no show, the
// time to "BUSY" on a full channel, and the CPU the idle monitor thread uses.
//   tamberlo_bridge_bench [idle-seconds=60]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "desktop/powerpoint/monitor_win.h"
#else
#include <sys/resource.h>
#endif

#include "desktop/powerpoint/monitor.h"
#include "desktop/powerpoint/request.h"
#include "shell/app.h"
#include "shell/main_loop.h"

namespace pp = tamberlo_desktop_lib::powerpoint;
using Clock = std::chrono::steady_clock;

namespace {

// Returns user plus kernel CPU time of the whole process in seconds, not of one thread, so two
// readings subtracted show what every thread used in between.
double process_cpu_seconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    // A FILETIME splits a 64-bit count of 100 ns units into two 32-bit halves. The high half is
    // widened before the shift, since shifting a 32-bit value by 32 is undefined.
    auto ticks = [](FILETIME t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    // Ten million 100 ns units make one second, so 25,000,000 ticks give 2.5.
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
#else
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec +
           (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
#endif
}

// Takes its own copy to sort: the caller's samples keep their order, and main() still finds the
// first call's time in us.front() afterwards.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Picks the nearest rank without interpolating. With 1000 samples, p = 0.99 gives 0.99 * 999 +
    // 0.5 = 989.51, so index 989, and p = 0.5 gives index 500. The vector must not be empty,
    // because size() - 1 would wrap.
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

pp::MonitorEnvironment environment() {
#ifdef _WIN32
    return pp::windows_monitor_environment();
#else
    return {};
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const auto folder = std::filesystem::temp_directory_path() / "tamberlo-bridge-bench";
    shell::App app(shell::Identity{"Tamberlo", "1.0.0", "bench.tamberlo"},
                   shell::Paths{folder / "roaming", folder / "local", folder / "res", folder},
                   std::make_unique<shell::QueueLoop>());
    pp::init(app, pp::monitor_launcher(environment()));

    // 1. Sync round trips: request() starts the monitor on the first.
    std::vector<double> us;
    for (int i = 0; i < 1000; ++i) {
        const auto start = Clock::now();
        auto reply = pp::request(app, pp::requests::Sync{});
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!reply) {
            std::printf("sync failed: %s\n", reply.error().c_str());
            return 1;
        }
    }
    std::printf(
        "sync round trip through request(), 1000 calls: median %.1f us, p99 %.1f us, first %.1f "
        "us\n",
        percentile(us, 0.5), percentile(us, 0.99), us.front());

    // 2. BUSY on a full channel: a channel nobody reads, filled with four items.
    {
        // The receiver stays alive until the block ends but takes nothing out, so the items queued
        // below keep their places.
        auto [tx, rx] = shell::bounded_channel<pp::RequestItem>(pp::kRequestCapacity);
        // Four sends must be enough to reach kRequestCapacity; raise this number along with the
        // constant, or the timed calls would find room.
        for (int i = 0; i < 4; ++i)
            (void)tx.try_send(pp::RequestItem{std::nullopt, pp::requests::Sync{}});
        std::vector<double> busy;
        for (int i = 0; i < 1000; ++i) {
            const auto start = Clock::now();
            auto reply = pp::send_request_blocking(tx, pp::requests::Navigate{"s", 1},
                                                   std::chrono::seconds(5));
            busy.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            // A success counts as a failure here too, so the figures hold refusals alone. The
            // error is read only once the reply is known to have none.
            if (reply || reply.error() != pp::kBusy) {
                std::printf("expected BUSY\n");
                return 1;
            }
        }
        std::printf("time to BUSY on a full channel, 1000 calls: median %.2f us, p99 %.2f us\n",
                    percentile(busy, 0.5), percentile(busy, 0.99));
    }

    // 3. The idle monitor: process CPU over the interval, nothing else running.
    const double cpu_before = process_cpu_seconds();
    const auto wall_before = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    const double cpu = process_cpu_seconds() - cpu_before;
    // Divides by the measured time, since a sleep may overrun what was asked for.
    const double wall = std::chrono::duration<double>(Clock::now() - wall_before).count();
    // The wake-up count is worked out from the elapsed time, not observed: 60 s / 0.15 s is about
    // 400. With 0.03 s of CPU over those 60 s the share printed is 0.05%.
    std::printf(
        "idle monitor over %.1f s: %.3f s CPU (%.4f%% of one core; %d wake-ups of 150 ms "
        "expected)\n",
        wall, cpu, 100.0 * cpu / wall, static_cast<int>(wall / 0.15));
    shell::end_process(0);
}
