// Timings of the bound show under Wine, against the fake program: one per-turn read (median and
// p95 over 200) with the cross-process calls it makes, taken from the fake's call log, and
// connecting to a running show and connecting with a start.
// Run: scripts/wine-run build/windows/tests/fakes/presentation/presentation_session_bench.exe
// (TAMBERLO_FAKE_DIR as for the tests).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "desktop/powerpoint/session_win.h"
#include "fake_client_win.h"

namespace {

namespace pp = tamberlo_desktop_lib::powerpoint;
using nlohmann::json;
using presentation_fake::FakeProcess;
using Clock = std::chrono::steady_clock;

// The double-based duration keeps fractions of a millisecond, which an integer cast would cut off.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's samples keep their order. The index is p times the size,
// rounded down and capped at the last element: with 200 samples, 0.5 picks index 100, 0.95 picks
// 190, and 1.0 gives 200, capped to 199, the maximum. The list must hold at least one value, since
// size() - 1 wraps round on an empty one.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))];
}

void report(const char* what, const std::vector<double>& times) {
    std::printf("%s: median %.2f ms, p95 %.2f ms, max %.2f ms (%zu runs)\n", what,
                percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0),
                times.size());
}

// Returns 2 when the fake cannot be registered or started, 1 when a call under measurement fails,
// and 0 once the figures are printed.
int run() {
    if (presentation_fake::run_fake(L"powerpnt.exe", L"--register PowerPoint.Application") != 0)
        return 2;
    FakeProcess fake(L"powerpnt.exe");
    if (!fake.ok()) {
        std::printf("fake: %s\n", fake.failure().c_str());
        return 2;
    }
    fake.must(json{{"op", "presenter"}});
    fake.must(
        json{{"op", "deck"},
             {"key", "bench"},
             {"slides", json::array({json{{"id", 256}}, json{{"id", 257}}, json{{"id", 260}}})}});
    fake.must(
        json{{"op", "register_active"}, {"object", "app"}, {"progid", "PowerPoint.Application"}});

    std::vector<double> started;
    // Resetting the presenter and closing the show happen before the clock starts, so each round
    // times an attach that has to start the show. The answer to close_show is ignored.
    for (int i = 0; i < 10; ++i) {
        fake.must(json{{"op", "presenter"}});
        (void)fake.request(json{{"op", "close_show"}});
        const auto start = Clock::now();
        auto session = pp::attach_slide_show(true, false, std::nullopt);
        // The time is taken before the result is checked, and the session is released at the end
        // of the round, so neither counts towards the figure.
        started.push_back(ms_since(start));
        if (!session) {
            std::printf("attach with start: %s\n", session.error().c_str());
            return 1;
        }
    }
    // These rounds pass false for starting and rely on the show that the last round above left
    // running.
    std::vector<double> attached;
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        auto session = pp::attach_slide_show(false, false, std::nullopt);
        attached.push_back(ms_since(start));
        if (!session) {
            std::printf("attach: %s\n", session.error().c_str());
            return 1;
        }
    }

    // This one session serves all reads and navigations below, so their times contain no
    // connecting.
    auto session = pp::attach_slide_show(false, false, std::nullopt);
    if (!session) return 1;
    std::vector<double> reads;
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        auto read = pp::read_show_state(*session);
        reads.push_back(ms_since(start));
        if (!read) {
            std::printf("read: %s\n", read.error().c_str());
            return 1;
        }
    }

    // A read right after a page turn, alternating between two slides.
    std::vector<double> turned_reads;
    // Even rounds go to index 2 and odd rounds to 1, so each turn within the loop changes the
    // slide. The turn is requested over the control port before the clock starts. The last round,
    // i = 99, leaves the show at index 1.
    for (int i = 0; i < 100; ++i) {
        fake.must(json{{"op", "goto"}, {"index", i % 2 == 0 ? 2 : 1}});
        const auto start = Clock::now();
        auto read = pp::read_show_state(*session);
        turned_reads.push_back(ms_since(start));
        if (!read) {
            std::printf("read after a turn: %s\n", read.error().c_str());
            return 1;
        }
    }
    std::vector<double> navigations;
    for (int i = 0; i < 100; ++i) {
        const auto start = Clock::now();
        // Starting from index 1, the steps +1 and -1 alternate between the first two of the three
        // slides and never run past either end.
        auto turned = pp::navigate(*session, i % 2 == 0 ? 1 : -1, session->facts.session_id);
        navigations.push_back(ms_since(start));
        if (!turned) {
            std::printf("navigate: %s\n", turned.error().c_str());
            return 1;
        }
    }
    fake.must(json{{"op", "goto"}, {"index", 1}});
    // The log is cleared after the goto and directly before the call, so the count below belongs
    // to a single navigate.
    fake.must(json{{"op", "clear_log"}});
    if (!pp::navigate(*session, 1, session->facts.session_id)) return 1;
    int navigate_calls = 0;
    // A name look-up and an invoke each count as one call; log entries of other kinds are left
    // out.
    for (const json& call : fake.calls())
        if (call["op"] == "names" || call["op"] == "invoke") ++navigate_calls;
    std::printf("one navigate (its read and the turn): %d cross-process calls\n", navigate_calls);

    fake.must(json{{"op", "clear_log"}});
    // Only the logged calls matter here, not the state returned. The session has done hundreds of
    // reads by now, so any look-up listed is one that a long-used session still makes.
    if (!pp::read_show_state(*session)) return 1;
    // The members the read is meant to call; anything else is a call too many.
    const std::set<std::string> allowed = {
        "SlideShowWindows", "Count",    "Item",   "HWND",  "View",    "State",     "Presentation",
        "IsNamedShow",      "FullName", "Slides", "Slide", "SlideID", "SlideIndex"};
    int names = 0, invokes = 0;
    std::string order, extra, looked_up;
    for (const json& call : fake.calls()) {
        if (call["op"] != "names" && call["op"] != "invoke") continue;
        const std::string member = call["member"].get<std::string>();
        if (call["op"] == "names") {
            ++names;
            looked_up += " " + call["object"].get<std::string>() + "." + member;
        } else if (call["op"] == "invoke") {
            ++invokes;
            order += (order.empty() ? "" : " ") + member;
        }
        // Look-ups are checked as well as invokes, so a member outside the list is reported even
        // if it was only looked up. A member used repeatedly is listed each time.
        if (!allowed.count(member)) extra += " " + member;
    }
    std::printf("one read: %d cross-process calls (%d name look-ups, %d invokes): %s\n",
                names + invokes, names, invokes, order.c_str());
    std::printf("names looked up:%s\n", looked_up.empty() ? " none" : looked_up.c_str());
    std::printf("members beyond the read's list:%s\n", extra.empty() ? " none" : extra.c_str());
    report("read_show_state", reads);
    report("read_show_state after a page turn", turned_reads);
    report("navigate", navigations);
    report("attach_slide_show to a running show", attached);
    report("attach_slide_show starting the show", started);
    std::printf("Windows figures: not taken (no Windows machine here)\n");
    return 0;
}

}  // namespace

int main() {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 3;
    int code = 1;
    try {
        // The session and the fake are locals of run, so they are destroyed before CoUninitialize,
        // also when an exception leaves it. In that case code keeps its initial 1.
        code = run();
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
    }
    ::CoUninitialize();
    return code;
}
