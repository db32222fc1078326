// Timings of the presentation bridge's COM side under Wine, against the fake program:
//   one name look-up plus call across processes, one detection probe with 0, 1 and 3 presenting
//   fakes, and the CPU time of a once-a-second probe over 60 s with nothing running.
// Run: scripts/wine-run build/windows/tests/fakes/presentation/presentation_bench.exe
// (TAMBERLO_FAKE_DIR as for the tests).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "desktop/powerpoint/finding_win.h"
#include "fake_client_win.h"

namespace pp = tamberlo_desktop_lib::powerpoint;
using nlohmann::json;
using presentation_fake::FakeProcess;
using Clock = std::chrono::steady_clock;

namespace {

// Measures the COM look-ups of the bridge from a process of its own, with fake presentation
// programs on the other side. The run moves from no fake to three: first the probe and its idle
// CPU cost with nothing running, then after the first fake the single call and the probe, and last
// the probe with all three. Fakes are added and never removed in between, so each timing has to
// stand at its place in that order. COM is initialised before all of this and closed only after
// the fakes are gone.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

// Builds the chain app, windows, showwindow, view inside the fake, the objects referring to each
// other by name. Registration comes last, so the chain is complete by the time others can find it.
void present(FakeProcess& fake, int index) {
    fake.must(json{{"op", "window"}, {"name", "show"}, {"class", "screenClass"}, {"rect", "monitor"}});
    fake.must(json{{"op", "define"}, {"object", "app"}, {"members", {
        {"Name", {{"text", index == 0 ? "Microsoft PowerPoint" : "WPS Presentation"}}}, {"Path", {{"text", "C:\\Office"}}},
        {"SlideShowWindows", {{"object", "windows"}}}}}});
    fake.must(json{{"op", "define"}, {"object", "windows"}, {"members", {{"Count", {{"int", 1}}}, {"Item", {{"object", "showwindow"}}}}}});
    fake.must(json{{"op", "define"}, {"object", "showwindow"}, {"members", {{"HWND", {{"window", "show"}}}, {"View", {{"object", "view"}}}}}});
    fake.must(json{{"op", "define"}, {"object", "view"}, {"members", {{"State", {{"int", 1}}}}}});
    static const char* progids[] = {"PowerPoint.Application", "KWPP.Application", "Wpp.Application"};
    fake.must(json{{"op", "register_active"}, {"object", "app"}, {"progid", progids[index % 3]}});
}

// Kernel and user time of this process alone; the fakes' work is not in it. The counts are in
// units of 100 ns, so 25,000 of them are 2.5 ms.
double process_cpu_ms() {
    FILETIME create, exit, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &create, &exit, &kernel, &user);
    auto ticks = [](FILETIME f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

void probe_timings(int fakes) {
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        auto selected = pp::select_slide_show(true);
        (void)pp::find_show_window_any();
        // Taken before the printing below, so the output of the first round is not part of its
        // time.
        times.push_back(ms_since(start));
        if (i == 0) std::printf("  probe with %d fakes answers: %s\n", fakes, selected ? "a show" : selected.error().c_str());
    }
    std::printf("detection probe, %d presenting fakes: median %.2f ms, p90 %.2f ms (20 probes)\n", fakes,
                percentile(times, 0.5), percentile(times, 0.9));
}

}  // namespace

int main() {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    presentation_fake::run_fake(L"powerpnt.exe", L"--register PowerPoint.Application KWPP.Application Wpp.Application");

    probe_timings(0);
    {
        const double cpu_start = process_cpu_ms();
        const auto start = Clock::now();
        for (int i = 0; i < 60; ++i) {
            (void)pp::select_slide_show(true);
            (void)pp::find_show_window_any();
            // Counted from the common start and not from the last probe, so the time the probes
            // take does not add up and the loop lasts about 60 s.
            const auto next = start + std::chrono::seconds(i + 1);
            const double wait = std::chrono::duration<double, std::milli>(next - Clock::now()).count();
            // A probe that overran its second leaves a negative wait, which must not reach the
            // unsigned argument of Sleep.
            if (wait > 0) ::Sleep(static_cast<DWORD>(wait));
        }
        const double wall = ms_since(start), cpu = process_cpu_ms() - cpu_start;
        std::printf("1 s probe for %.1f s with nothing running: %.1f ms CPU (%.3f%% of one core)\n", wall / 1000, cpu,
                    100.0 * cpu / wall);
    }

    // Owns the fake processes, so those already started go on presenting while the next ones are
    // added.
    std::vector<std::unique_ptr<FakeProcess>> fakes;
    for (int i = 0; i < 3; ++i) {
        fakes.push_back(std::make_unique<FakeProcess>(i == 0 ? L"powerpnt.exe" : L"wpp.exe"));
        if (!fakes.back()->ok()) {
            std::printf("fake: %s\n", fakes.back()->failure().c_str());
            return 2;
        }
        present(*fakes.back(), i);
        if (i == 0) {
            auto app = pp::get_active_app("PowerPoint.Application");
            if (!app) return 3;
            // Each entry is the mean of 50 calls, so the percentiles describe 20 batches and a
            // single slow call is smoothed out.
            std::vector<double> pairs;
            for (int batch = 0; batch < 20; ++batch) {
                const auto start = Clock::now();
                for (int k = 0; k < 50; ++k) (void)pp::get_string(app->get(), "Name");
                pairs.push_back(ms_since(start) / 50);
            }
            std::printf("name look-up + call across processes: median %.3f ms per pair, p90 %.3f ms (20 x 50 pairs)\n",
                        percentile(pairs, 0.5), percentile(pairs, 0.9));
            probe_timings(1);
        }
    }
    probe_timings(3);
    // The fakes go while COM is still initialised on this thread.
    fakes.clear();
    ::CoUninitialize();
    return 0;
}
