// Times a page call end to end: name lookup, argument decoding, the task, the body, the reply.
// Prints calls per second for a typical asynchronous command and for a synchronous one, and the
// heap allocations a page message costs from its text to its reply text, next to a parse and dump
// of the same text.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>

#include "desktop/command/dispatcher.h"
#include "desktop/command/ports.h"
#include "shell/app.h"
#include "shell/caller_runs.h"
#include "shell/webview/devhost.h"
#include "shell/webview/protocol.h"

namespace {
// Atomic because worker threads allocate as well. Its constant initial value is in place before
// dynamic initialisation starts, so allocations made by other static objects are counted
// correctly.
std::atomic<std::uint64_t> allocations{0};
}

// Counts every allocation of the program; the pairing of malloc and free below is deliberate.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough: only the total matters and no other data is published through the
    // counter. The default array form of new calls this one, so it is counted here too.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory, while new must return a
    // pointer even for size zero; hence at least one byte is asked for.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace command = tamberlo_desktop_lib::command;
using Json = nlohmann::json;

namespace {

// Answers at once with fixed values, so the measured time is that of the call path and not of
// toolbar work. The counter is atomic because bodies can run on pool threads.
struct Toolbar final : command::ToolbarPort {
    std::atomic<std::uint64_t> moves{0};
    command::Status dismiss_floating_ball_hover_guide(const command::Caller&) override { return {}; }
    command::Status refresh_floating_ball_hover_guide(const command::Caller&, std::int32_t) override { return {}; }
    command::Status refresh_context_menu(const command::Caller&, std::int32_t) override { return {}; }
    command::Status set_toolbar_ball_size(command::App&, std::uint64_t) override { return {}; }
    void set_toolbar_hit_regions(std::vector<command::ToolbarHitRegion>) override { moves++; }
    void set_toolbar_tool_metrics(command::App&, std::int32_t, bool, bool) override {}
    command::Status start_toolbar_touch_drag(command::App&, std::uint32_t, std::uint64_t) override { return {}; }
    command::Result<bool> set_toolbar_drag_position(command::App&, std::int32_t, std::int32_t, std::uint64_t,
                                                    std::uint64_t, double) override {
        moves++;
        return true;
    }
    void stop_toolbar_touch_drag(command::App&, std::uint64_t) override {}
    void notify_toolbar_touch_interaction(command::App&) override {}
    void set_toolbar_dragging(command::App&, bool) override {}
    void set_toolbar_expanded(command::App&, bool) override {}
    bool is_toolbar_expanded() override { return false; }
    void set_toolbar_layout(command::App&, const std::string&, const std::string&) override {}
    void set_toolbar_direction(command::App&, const std::string&) override {}
    void set_toolbar_visible(command::App&, bool) override {}
    command::Status set_toolbar_protected(command::App&, bool) override { return {}; }
    command::Result<bool> show_floating_ball_hover_guide(const command::Caller&) override { return false; }
    void set_toolbar_bookmark_hover(command::App&, bool, const std::optional<std::string>&) override {}
    command::Status refresh_toolbar_logo(command::App&) override { return {}; }
    std::optional<command::ContextMenuPayload> get_context_menu_payload() override { return std::nullopt; }
    void hide_context_menu(command::App&) override {}
    command::Status open_context_menu(command::App&, const command::Caller&, const command::ContextMenuPayload&) override {
        return {};
    }
    command::Result<std::optional<std::string>> get_website_favicon_cached(command::App&, const std::string&) override {
        return std::optional<std::string>{};
    }
    command::Status check_toolbar_bookmark(command::App&, const std::string&) override { return {}; }
    command::Status open_toolbar_bookmark(const std::string&) override { return {}; }
    command::Result<std::optional<std::string>> get_local_file_icon(const std::string&) override {
        return std::optional<std::string>{};
    }
};

struct Hotkeys final : command::HotkeyPort {
    command::Result<std::vector<tamberlo_desktop_lib::Hotkey>> list(command::App&) override { return {}; }
    // Echoes the requested name in a full record, so that the timed reply includes encoding a
    // structure rather than an empty value.
    command::Result<tamberlo_desktop_lib::Hotkey> get(command::App&, const std::string& name) override {
        return tamberlo_desktop_lib::Hotkey{name, "Ctrl+Alt+S", false};
    }
    command::Result<tamberlo_desktop_lib::Hotkey> register_hotkey(command::App&, const std::string& n,
                                                                  const std::string& v) override {
        return tamberlo_desktop_lib::Hotkey{n, v, false};
    }
    command::Status unregister(command::App&, const std::string&) override { return {}; }
    command::Result<std::vector<tamberlo_desktop_lib::Hotkey>> reset(
        command::App&, const std::optional<std::vector<tamberlo_desktop_lib::Hotkey>>&) override {
        return {};
    }
    command::Status set_smart_shape_enabled(command::App&, bool) override { return {}; }
};

// Sends the whole batch without waiting between calls, then waits for the last answer, so the
// result is throughput under a queue and not the delay of a single call. The callbacks refer to
// the local counters, so the function must not return before the last of them has run.
double run(shell::App& app, const char* cmd, const Json& payload, int calls, bool drain_main) {
    std::atomic<int> answered{0};
    std::atomic<int> failed{0};
    auto& loop = static_cast<shell::QueueLoop&>(app.loop());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        app.invoke_handler()(app, shell::InvokeRequest{"toolbar", cmd, payload, std::nullopt},
                             [&](base::Result<Json> r) {
                                 // Failures are counted before the answer is, so the failure total
                                 // is complete once the wait below sees the last answer.
                                 if (!r) failed++;
                                 answered++;
                             });
    }
    while (answered.load() < calls) {
        // A command bound to the main thread runs only when its loop is drained, and this thread
        // is the one to do it: with false, such a batch would never finish.
        if (drain_main) loop.drain();
        std::this_thread::yield();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed.load() != 0) std::printf("  %d calls failed\n", failed.load());
    return calls / seconds;
}

// Heap allocations per call, the mean over `calls`.
template <class F>
double allocations_per_call(int calls, F&& f) {
    // Counts what all threads allocate in the interval, so nothing unrelated should run beside it.
    // 25000 allocations over 10000 calls give 2.5.
    const auto before = allocations.load();
    for (int i = 0; i < calls; ++i) f();
    return static_cast<double>(allocations.load() - before) / calls;
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "tamberlo-command-bench";
    shell::App app(shell::Identity{"Tamberlo", "bench", "bench"}, shell::Paths{folder, folder, folder, folder},
                   std::make_unique<shell::QueueLoop>());
    // The first drain makes this thread the main one, so it comes before the commands are
    // installed and called.
    static_cast<shell::QueueLoop&>(app.loop()).drain();
    command::install(app, nullptr);
    auto toolbar = std::make_shared<Toolbar>();
    command::ports(app).set(std::shared_ptr<command::ToolbarPort>(toolbar));
    command::ports(app).set(std::shared_ptr<command::HotkeyPort>(std::make_shared<Hotkeys>()));

    // A braced list of pairs that each begin with a string becomes a JSON object. The values
    // exercise a negative coordinate, an id beyond 32 bits and a fractional time, matching the
    // signed, 64-bit and double parameters of the port.
    const Json drag = {{"x", 1280}, {"y", -40}, {"dragId", 1734242400123456ull}, {"sequence", 17}, {"sentAtMs", 1734242400123.5}};
    const Json hotkey = {{"name", "hotkey_screenshot"}};
    // One region is an object with named edges, the other a plain array of four numbers, so both
    // notations pass through the decoder.
    const Json regions = {{"regions", Json::array({{{"left", 0}, {"top", 0}, {"right", 64}, {"bottom", 64}, {"ellipse", true}},
                                                   Json::array({70, 0, 400, 64})})}};
    constexpr int kCalls = 200000;
    // The result is dropped: this run only keeps first-use costs out of the figures that follow.
    run(app, "hotkey_get", hotkey, 20000, false);  // warm-up
    std::printf("hotkey_get (async, record reply):         %.0f calls/s\n", run(app, "hotkey_get", hotkey, kCalls, false));
    std::printf("set_toolbar_drag_position (async, ordered): %.0f calls/s\n",
                run(app, "set_toolbar_drag_position", drag, kCalls, false));
    std::printf("set_toolbar_hit_regions (sync, records):  %.0f calls/s\n",
                run(app, "set_toolbar_hit_regions", regions, kCalls, true));

    // A worker row as the development host's connection thread runs it: on the calling thread once
    // the dispatcher has returned, against the same calls handed to the worker pool.
    const auto own_thread = [&](int calls) {
        for (int i = 0; i < calls; ++i) {
            // A plain bool is enough because the callback is expected on this very thread, inside
            // run(); if it is still false afterwards, the call was not answered here.
            bool answered = false;
            // Created before the call is made, so that it is in place when the dispatcher needs
            // somewhere to put the body; run() then executes it after the dispatcher has returned.
            shell::CallerRuns caller;
            app.invoke_handler()(app, shell::InvokeRequest{"toolbar", "get_toolbar_expanded", Json::object(), std::nullopt},
                                 [&](base::Result<Json>) { answered = true; });
            caller.run();
            if (!answered) std::printf("  a call was not answered on its own thread\n");
        }
    };
    own_thread(20000);  // warm-up
    const auto own_start = std::chrono::steady_clock::now();
    own_thread(kCalls);
    const double own_rate = kCalls / std::chrono::duration<double>(std::chrono::steady_clock::now() - own_start).count();
    std::printf("get_toolbar_expanded (async, worker pool):   %.0f calls/s\n",
                run(app, "get_toolbar_expanded", Json::object(), kCalls, false));
    std::printf("get_toolbar_expanded (async, caller's thread): %.0f calls/s\n", own_rate);
    const double own_allocations = allocations_per_call(10000, [&] { own_thread(1); });
    std::printf("get_toolbar_expanded on the caller's thread: %.1f allocations per call\n", own_allocations);

    // A page call as the development host serves it, from the request to the response: the
    // worker and blocking rows on the connection thread itself, a main-thread row answered by the
    // main thread while the connection thread waits. Allocations per call, every thread counted.
    {
        namespace devhost = shell::webview::devhost;
        // Predictable tokens, t1, t2 and so on, let the benchmark write the header of its requests
        // by hand.
        int tokens = 0;
        devhost::Core core(
            app, [](std::string_view) -> base::Result<shell::webview::AssetAnswer> { return base::fail("no assets"); },
            [&tokens] { return "t" + std::to_string(++tokens); });
        core.set_port(1);
        core.add_window("toolbar", "/toolbar");
        const auto invoke = [&](const std::string& body) {
            // The host value repeats the port given to set_port and the token is the second one
            // generated, so a change in either place, or in the order tokens are drawn, has to be
            // made here too.
            return devhost::HttpRequest{"POST", "/__ipc/invoke", {{"host", "127.0.0.1:1"}, {"x-devhost-token", "t2"}}, body};
        };
        // Looks for the success mark in the text instead of parsing it, so a good answer adds no
        // allocation of its own to the count.
        const auto check = [](const devhost::Core::Answer& answer) {
            if (!answer.response || answer.response->body.find("\"ok\":true") == std::string::npos)
                std::printf("  a call through the development host failed: %s\n",
                            answer.response ? answer.response->body.c_str() : "no response");
        };
        for (const auto& [cmd, payload] : {std::pair{"get_toolbar_expanded", Json::object()}, std::pair{"hotkey_get", hotkey}}) {
            // Built once, outside the measured loops, so making the request text costs nothing in
            // the figures.
            const auto request = invoke(Json{{"kind", "invoke"}, {"id", 1}, {"cmd", cmd}, {"payload", payload}}.dump());
            // This pass comes before the timed one and so warms it up as well.
            const double per_call = allocations_per_call(10000, [&] { check(core.handle(request)); });
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 50000; ++i) check(core.handle(request));
            const double rate = 50000 / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The reference: a parse and dump of the same text, in the same run.
            std::string text;
            const auto reference_start = std::chrono::steady_clock::now();
            for (int i = 0; i < 50000; ++i) text = Json::parse(request.body).dump();
            const double reference = 50000 / std::chrono::duration<double>(
                                                 std::chrono::steady_clock::now() - reference_start)
                                                 .count();
            // Rates are turned into microseconds per call: 200000 calls/s is 1e6 / 200000 = 5 us.
            // With a reference of 400000 per second the ratio is 2, a call costing as much as two
            // parse-and-dump rounds.
            std::printf(
                "development host, %s on the connection thread: %.1f allocations per call, %.0f "
                "calls/s, "
                "%.2f us per call (parse + dump of the same text: %.2f us, ratio %.2f)\n",
                cmd, per_call, rate, 1e6 / rate, 1e6 / reference, reference / rate);
        }
        const auto sync = invoke(Json{{"kind", "invoke"}, {"id", 1}, {"cmd", "set_toolbar_ball_size"}, {"payload", {{"size", 48}}}}.dump());
        constexpr int kSyncCalls = 10000;
        // The whole batch is a single measured call, divided by kSyncCalls afterwards, so starting
        // the one connection thread is spread over 10000 calls.
        const double sync_per_call = allocations_per_call(1, [&] {
            std::atomic<bool> done{false};
            // handle() waits here for the main thread's answer. Called on the main thread itself
            // it would wait for a loop nobody drains, hence the separate thread.
            std::thread connection([&] {
                for (int i = 0; i < kSyncCalls; ++i) check(core.handle(sync));
                done = true;
            });
            auto& loop = static_cast<shell::QueueLoop&>(app.loop());
            while (!done.load()) loop.drain();
            connection.join();
        }) / kSyncCalls;
        std::printf("development host, set_toolbar_ball_size answered on the main thread: %.1f allocations per call\n",
                    sync_per_call);
    }

    // A page message from its text to its reply text, with a command that answers at once (the
    // not-found answer of the application's handler: no task, no main-loop hop).
    const std::string message = R"({"kind":"invoke","id":17,"cmd":"roundtrip_probe","payload":{"name":"hotkey_screenshot"}})";
    std::string reply;
    // The answer arrives within the call, so reply is written on this thread and needs no lock.
    const double dispatch = allocations_per_call(10000, [&] {
        shell::webview::dispatch_page_message(app, "toolbar", message, [&](std::string text) { reply = std::move(text); });
    });
    const double parse_dump = allocations_per_call(10000, [&] { reply = Json::parse(message).dump(); });
    std::printf("page message to reply text: %.1f allocations per call (parse + dump of the same text: %.1f)\n",
                dispatch, parse_dump);
    return 0;
}
