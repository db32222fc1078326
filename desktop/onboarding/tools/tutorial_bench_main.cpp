// Times the tutorial's commands against an environment that answers at once, so what is measured
// is the tutorial's own work, which bounds how long any command holds the tutorial lock (the lock
// is taken inside the call, never across it). Prints the median, the 99th percentile and the
// longest call per command; on a busy machine the longest is mostly the scheduler's.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "desktop/onboarding/tutorial.h"

namespace onboarding = tamberlo_desktop_lib::onboarding;

namespace {

// The fixed answers steer the tutorial past its refusals: no slide show runs, no tool window is
// open and nothing is still closing, so each start gets as far as recording its trial.
struct QuietEnv final : onboarding::Env {
    void emit_all(const char*) override {}
    void emit_to(const char*, const char*) override {}
    // Only the settings window exists. A whiteboard that seemed open would make the whiteboard
    // start fail as one the user had opened.
    bool window_exists(const char* label) override { return std::string_view(label) == "settings"; }
    void focus_window(const char*) override {}
    bool canvas_visible() override { return false; }
    bool canvas_ignores_cursor() override { return false; }
    void prepare_canvas_input(bool) override {}
    void set_canvas_visibility(bool) override {}
    void raise_canvas(bool) override {}
    void set_canvas_hotkeys(bool) override {}
    bool magnifier_open() override { return false; }
    void open_magnifier() override {}
    void close_magnifier() override {}
    bool spotlight_open() override { return false; }
    void open_spotlight_returning_focus() override {}
    void request_spotlight_close() override {}
    // Answers at once; a real wait here would be counted as the tutorial's own time.
    bool wait_while_closing(std::string_view) override { return true; }
    bool whiteboard_available() override { return true; }
    void open_whiteboard() override {}
    void close_whiteboard() override {}
    void start_screen_zoom() override {}
    void close_screen_zoom_keeping_ink() override {}
    void toggle_countdown() override {}
    base::Status open_quick_draw() override { return {}; }
    void collapse_toolbar() override {}
    bool presentation_mode() override { return false; }
    base::Status show_skin(const std::optional<tamberlo_desktop_lib::command::SkinData>&) override { return {}; }
    base::Status set_system_cursor_visible(bool) override { return {}; }
    base::Status set_always_visible_for_tutorial(bool) override { return {}; }
    std::optional<UserCursor> user_cursor() override { return UserCursor{}; }
    base::Result<std::string> skins_folder() override { return std::string("C:/app/resources/skins"); }
};

// One row per command name, with one sample in microseconds for each round.
struct Timings {
    std::string name;
    std::vector<double> micros;
};

}  // namespace

int main() {
    onboarding::Tutorial tutorial(std::make_shared<QuietEnv>());
    std::vector<Timings> table;
    // Finds or adds the row before the clock starts, so the search is not measured. The end time
    // is read before push_back runs, which keeps growth of the vector out of the sample too.
    const auto time = [&](const char* name, const std::function<void()>& call) {
        auto row = std::find_if(table.begin(), table.end(), [&](const Timings& t) { return t.name == name; });
        if (row == table.end()) row = table.insert(table.end(), Timings{name, {}});
        const auto start = std::chrono::steady_clock::now();
        call();
        row->micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    };

    bool failed = false;
    // Prints the first failure only, but a later success never clears the flag.
    const auto check = [&](const base::Status& status, const char* what) {
        if (!status && !failed) std::fprintf(stderr, "%s failed: %s\n", what, status.error().c_str());
        failed = failed || !status;
    };
    // The order inside a round matters: each page call selects the step whose row in step_admits
    // allows the start that follows it, for example page 1 for draw and page 4 for spotlight.
    for (int round = 0; round < 2000; ++round) {
        std::uint64_t id = 0;
        time("begin", [&] { id = *tutorial.begin("settings"); });
        // The index cycles through 0 to 5, so round 7 previews skin 1.
        time("preview_skin", [&] { check(tutorial.preview_skin("settings", id, round % 6), "preview_skin"); });
        time("clear_skin_preview", [&] { check(tutorial.clear_skin_preview("settings", id), "clear_skin_preview"); });
        time("page", [&] { check(tutorial.page("settings", id, 1), "page"); });
        time("start_tool draw", [&] { check(tutorial.start_tool_command("settings", id, "draw", {}, {}), "start draw"); });
        time("trial_state", [&] { (void)tutorial.trial_state(); });
        time("guide_state", [&] { (void)tutorial.guide_state(); });
        // Read outside the timer, since trial_ready needs the id of the try-out just started; 0
        // stands for none.
        const auto request = tutorial.trial_state() ? tutorial.trial_state()->request_id : 0;
        time("trial_ready", [&] { (void)tutorial.trial_ready("canvas", id, request); });
        // The toolbar route skips the step check and, with draw already running, measures ending
        // one canvas try-out and recording the next.
        time("toolbar_tool", [&] { (void)tutorial.toolbar_tool("toolbar", id, "draw", {}, {}); });
        time("page 4", [&] { check(tutorial.page("settings", id, 4), "page 4"); });
        time("start_tool spotlight", [&] { check(tutorial.start_tool_command("settings", id, "spotlight", {}, {}), "start spotlight"); });
        time("page 3", [&] { check(tutorial.page("settings", id, 3), "page 3"); });
        time("start_tool whiteboard", [&] { check(tutorial.start_tool_command("settings", id, "whiteboard", {}, std::string("solid_white")), "start whiteboard"); });
        time("stop_tool", [&] { (void)tutorial.stop_tool("settings"); });
        // The round never asks for page 5, the only page on which this call would start a zoom, so
        // the quick refusal is what gets timed.
        time("intercept_screen_zoom", [&] { (void)tutorial.intercept_screen_zoom(); });
        time("end", [&] { check(tutorial.end("settings", id), "end"); });
    }
    // Timings from a round with a refused command would mix in early returns, so no table is
    // printed.
    if (failed) return 1;
    std::printf("%-24s %12s %12s %12s\n", "command", "median us", "p99 us", "longest us");
    double worst = 0;
    for (auto& row : table) {
        // Sorting serves both the percentiles and the longest call, which is then the last
        // element.
        std::sort(row.micros.begin(), row.micros.end());
        worst = std::max(worst, row.micros.back());
        // The index is cut down to a whole number: with 2000 samples the median is element 999
        // (0.5 * 1999 = 999.5) and the 99th percentile element 1979.
        const auto at = [&](double q) { return row.micros[static_cast<std::size_t>(q * (row.micros.size() - 1))]; };
        std::printf("%-24s %12.2f %12.2f %12.2f\n", row.name.c_str(), at(0.5), at(0.99), row.micros.back());
    }
    std::printf("longest call of any command: %.2f us over %zu rounds\n", worst, table.front().micros.size());
    return 0;
}
