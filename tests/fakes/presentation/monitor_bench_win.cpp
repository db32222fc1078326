// Timings of the monitor thread following the fake's show (not a test):
//   presentation_monitor_bench [turns] [idle-seconds] [turn-ms]
// - turn: from the fake's page turn (its control request sent) to the "powerpoint-state" event
//   carrying the new page epoch, median and p90 over `turns` (50). Each turn follows the state
//   of the one before at once, that is right after a poll: the worst case, a whole poll cycle;
// - turn at a random moment: the same after a pause drawn evenly from 0 to 160 ms, as a
//   presenter's key press falls anywhere in the cycle;
// - our turn: a Navigate request (what the controls' next and previous buttons send) until its
//   reply carries the new page, median and p90 over `turns`, with the automation calls the fake
//   logged for one such request (its read, the turn and the poll after it);
// - ten quick presses: the fake's turns made to take `turn-ms` (300) each, as a program playing
//   its slide transition; ten presses sent through the command's navigate one after another, each
//   waiting for its answer (the cost of ten turns), then ten sent at once from ten threads, with
//   no pause, until the last answer; the turns the fake was asked for and the slide reached;
// - idle: CPU time of this process (the monitor thread polls every 150 ms) and of the fake while
//   a bound show idles for `idle-seconds` (60). Under Wine 8.0 GetProcessTimes on the fake's handle
//   answered this process's own figure: read the fake's from outside there (/proc/PID/stat).

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "desktop/powerpoint/leave.h"
#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/test_support.h"
#include "fake_client_win.h"
#include "monitor_rig_win.h"

namespace pp = tamberlo_desktop_lib::powerpoint;

using Clock = std::chrono::steady_clock;

namespace {

double cpu_ms(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
    const auto value = [](FILETIME t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(value(kernel) + value(user)) / 10'000.0;
}

std::uint64_t last_epoch(const pp::testing::EventRecorder& events) {
    auto states = events.states();
    return states.empty() ? 0 : states.back()["pageEpoch"].get<std::uint64_t>();
}

}  // namespace

int main(int argc, char** argv) {
    const int turns = argc > 1 ? std::atoi(argv[1]) : 50;
    const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    presentation_fake::run_fake(L"powerpnt.exe", L"--unregister Wpp.Application KWPP.Application");
    presentation_fake::run_fake(L"powerpnt.exe", L"--register PowerPoint.Application");
    presentation_fake::FakeProcess fake(L"powerpnt.exe");
    if (!fake.ok()) {
        std::fprintf(stderr, "fake: %s\n", fake.failure().c_str());
        return 1;
    }
    for (const auto& line : pp::testing::twelve_slide_show()) fake.must(line);

    pp::testing::BridgeApp fixture(pp::monitor_launcher(pp::testing::monitor_without_controls()));
    auto connected = pp::request(*fixture.app, pp::requests::Connect{});
    if (!connected) {
        std::fprintf(stderr, "connect: %s\n", connected.error().c_str());
        return 1;
    }

    std::vector<double> ms;
    int lost = 0;
    for (int i = 0; i < turns; ++i) {
        const auto before = last_epoch(*fixture.events);
        const auto start = Clock::now();
        fake.must(nlohmann::json{{"op", "goto"}, {"index", i % 2 == 0 ? 2 : 1}});
        const auto until = start + std::chrono::seconds(5);
        while (last_epoch(*fixture.events) <= before && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (last_epoch(*fixture.events) <= before) {
            ++lost;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const auto summary = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const auto at = [&](double q) {
            return v.empty() ? -1.0 : v[static_cast<size_t>(q * (v.size() - 1))];
        };
        char line[160];
        std::snprintf(line, sizeof line, "median %.1f ms, p90 %.1f ms, max %.1f ms over %zu",
                      at(0.5), at(0.9), v.empty() ? -1.0 : v.back(), v.size());
        return std::string(line);
    };
    std::printf("turn to new-epoch state: %s (lost %d)\n", summary(ms).c_str(), lost);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause_ms(0, 160);
    std::vector<double> anytime;
    int lost_anytime = 0;
    for (int i = 0; i < turns; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
        const auto before = last_epoch(*fixture.events);
        const auto start = Clock::now();
        fake.must(nlohmann::json{{"op", "goto"}, {"index", i % 2 == 0 ? 2 : 1}});
        const auto until = start + std::chrono::seconds(5);
        while (last_epoch(*fixture.events) <= before && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (last_epoch(*fixture.events) <= before) {
            ++lost_anytime;
            continue;
        }
        anytime.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("turn at a random moment to new-epoch state: %s (lost %d)\n",
                summary(anytime).c_str(), lost_anytime);

    // Turns asked for through the bridge, alternating forwards and back from slide 1.
    fake.must(nlohmann::json{{"op", "goto"}, {"index", 1}});
    std::vector<double> ours;
    int failed = 0;
    long calls_one = -1;
    for (int i = 0; i < turns; ++i) {
        const bool counted = i == 1;
        if (counted) fake.must(nlohmann::json{{"op", "clear_log"}});
        const auto start = Clock::now();
        auto turned = pp::request(
            *fixture.app, pp::requests::Navigate{connected->session_id, i % 2 == 0 ? 1 : -1});
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (counted) {
            long n = 0;
            for (const auto& call : fake.calls())
                if (call["op"] == "names" || call["op"] == "invoke") ++n;
            calls_one = n;
        }
        if (!turned || turned->slide_index != (i % 2 == 0 ? 2 : 1)) {
            ++failed;
            continue;
        }
        ours.push_back(took);
    }
    std::printf("our turn (Navigate request to its reply): %s (failed %d)\n", summary(ours).c_str(),
                failed);
    std::printf("automation calls of one Navigate request (with any poll that fell in it): %ld\n",
                calls_one);

    const int turn_ms = argc > 3 ? std::atoi(argv[3]) : 300;
    fake.must(nlohmann::json{{"op", "timing"}, {"turn_ms", turn_ms}});
    const auto turns_asked = [&] {
        int n = 0;
        for (const auto& call : fake.calls()) {
            const auto member = call.value("member", "");
            if (call["op"] == "invoke" &&
                (member == "Next" || member == "Previous" || member == "GotoSlide"))
                ++n;
        }
        return n;
    };
    const auto press = [&] {
        return pp::navigate(*pp::leave_env(*fixture.app), 1, connected->session_id,
                            connected->slide_id);
    };
    std::vector<double> one_by_one, at_once;
    for (int round = 0; round < 5; ++round) {
        fake.must(nlohmann::json{{"op", "goto"}, {"index", 1}});
        (void)pp::request(*fixture.app, pp::requests::Sync{});
        auto start = Clock::now();
        for (int i = 0; i < 10; ++i) (void)press();
        one_by_one.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const auto after_one_by_one = fake.must(nlohmann::json{{"op", "show_info"}})["index"];

        fake.must(nlohmann::json{{"op", "goto"}, {"index", 1}});
        (void)pp::request(*fixture.app, pp::requests::Sync{});
        fake.must(nlohmann::json{{"op", "clear_log"}});
        start = Clock::now();
        std::vector<std::thread> threads;
        int failures = 0;
        std::mutex failures_mutex;
        for (int i = 0; i < 10; ++i)
            threads.emplace_back([&] {
                if (!press()) {
                    std::lock_guard lock(failures_mutex);
                    ++failures;
                }
            });
        for (auto& t : threads) t.join();
        at_once.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::printf(
            "ten presses round %d: one by one %.0f ms (slide %s), at once %.0f ms, %d turns asked, "
            "slide %s, %d failed\n",
            round + 1, one_by_one.back(), after_one_by_one.dump().c_str(), at_once.back(),
            turns_asked(), fake.must(nlohmann::json{{"op", "show_info"}})["index"].dump().c_str(),
            failures);
    }
    fake.must(nlohmann::json{{"op", "timing"}, {"turn_ms", 0}});
    std::printf("ten presses, turns of %d ms: one by one %s; at once %s\n", turn_ms,
                summary(one_by_one).c_str(), summary(at_once).c_str());

    std::printf("idle phase begins\n");
    std::fflush(stdout);
    HANDLE fake_process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, fake.pid());
    const double own0 = cpu_ms(::GetCurrentProcess());
    const double fake0 = fake_process ? cpu_ms(fake_process) : -1;
    std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
    const double own = cpu_ms(::GetCurrentProcess()) - own0;
    const double fake_cpu = fake_process ? cpu_ms(fake_process) - fake0 : -1;
    std::printf("bound show idle %d s: monitor process CPU %.0f ms (%.2f %% of one core), fake CPU %.0f ms (%.2f %%)\n",
                idle_seconds, own, own / (idle_seconds * 10.0), fake_cpu, fake_cpu / (idle_seconds * 10.0));
    if (fake_process) ::CloseHandle(fake_process);
    (void)pp::request(*fixture.app, pp::requests::Disconnect{});
    return 0;
}
