// The real cursor pipe server and start-up side against a client process, through the command
// dispatcher, the way pages reach it.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/log.h"
#include "base/utf.h"
#include "cursor_protocol/wire.h"
#include "desktop/command/dispatcher.h"
#include "desktop/window/cursor/cursor_paths.h"
#include "desktop/window/cursor/cursor_side_win.h"
#include "desktop/window/cursor/pipe_win.h"
#include "shell/app.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::cursor {
namespace {

using namespace std::chrono_literals;
namespace cp = cursor_protocol;
using nlohmann::json;

// Drives the cursor pipe server with a real client process at its far end and checks both
// directions of the traffic. A page call goes through TestApp::call to the dispatcher and over the
// pipe; the client writes each message as a line of hex into a report file, which Report polls and
// decode_line turns back into an action to compare. The pipe name, report path and mode reach the
// client through this process's environment, so they have to be set before it is launched. Within
// a test the steps build on each other, since report lines and cursor restores are counted from
// the start.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The client's report: one line per message it read.
struct Report {
    std::filesystem::path path;

    // Reads the file from the beginning on each call, so the result is the whole report so far; a
    // file that does not exist yet gives an empty list.
    std::vector<std::string> lines() const {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // Polls until there are at least n lines or the limit has passed, and returns what it has in
    // either case. Callers therefore check the size before they index into the result.
    std::vector<std::string> wait_lines(std::size_t n, std::chrono::milliseconds limit = 10s) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        auto got = lines();
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
            got = lines();
        }
        return got;
    }
};

// Takes two hex digits per byte, so "0a1f" becomes 10 and 31. If the bytes do not decode, the test
// is marked failed and ToggleVisible is returned; no comparison here expects that action, so the
// caller's check fails too.
cp::Action decode_line(const std::string& line) {
    cp::Bytes bytes;
    for (std::size_t i = 0; i + 1 < line.size(); i += 2) bytes.push_back(std::stoi(line.substr(i, 2), nullptr, 16));
    auto action = cp::decode_action(bytes);
    EXPECT_TRUE(action) << line;
    return action ? *action : cp::Action(cp::Action::ToggleVisible{});
}

struct TestApp {
    explicit TestApp(const std::string& tag) {
        folder = std::filesystem::temp_directory_path() /
                 ("tamberlo-cursor-pipe-" + tag + "-" + std::to_string(::GetCurrentProcessId()));
        // A folder left by an earlier process with the same id would bring in old settings and old
        // report lines, and the tests count lines from the top of the file.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "roaming");
        app = std::make_unique<shell::App>(shell::Identity{"Tamberlo", "1.0.0", "test.tamberlo"},
                                           shell::Paths{folder / "roaming", folder / "local", folder / "res", folder},
                                           std::make_unique<shell::QueueLoop>());
        loop().drain();  // this thread is the main thread
        stores = std::make_shared<shell::StoreCollection>(folder / "roaming");
        command::install(*app, stores);
        use_cursor_path_port(*app);
    }
    shell::QueueLoop& loop() { return static_cast<shell::QueueLoop&>(app->loop()); }
    // A file path inside the application's resources, where skin paths may point.
    std::string in_app(const std::string& name) const { return (folder / "res" / name).string(); }

    // One page call through the dispatcher; its answer, or its rejection text.
    base::Result<json> call(const std::string& cmd, json payload, std::chrono::seconds limit = 10s) {
        // Shared with the callback, because an answer may arrive after this function has given up
        // and returned; the promise must still exist then.
        auto promise = std::make_shared<std::promise<base::Result<json>>>();
        auto future = promise->get_future();
        app->invoke_handler()(*app, shell::InvokeRequest{"settings", cmd, std::move(payload), std::nullopt},
                              [promise](base::Result<json> r) { promise->set_value(std::move(r)); });
        const auto end = std::chrono::steady_clock::now() + limit;
        // The loop is drained between short waits because this thread plays the main thread:
        // blocking on the future alone would hang any call whose answer needs work queued there.
        while (future.wait_for(1ms) != std::future_status::ready) {
            loop().drain();
            if (std::chrono::steady_clock::now() > end) return std::unexpected("<no answer>");
        }
        return future.get();
    }

    std::filesystem::path folder;
    std::unique_ptr<shell::App> app;
    std::shared_ptr<shell::StoreCollection> stores;
};

// The process id keeps parallel runs apart: tag "main" in process 1234 gives
// \\.\pipe\tamberlo_cursor_test_main_1234.
std::string pipe_name(const std::string& tag) {
    return R"(\\.\pipe\tamberlo_cursor_test_)" + tag + "_" + std::to_string(::GetCurrentProcessId());
}

json skin_json(const std::string& normal) {
    return {{"encrypted", false}, {"normal", normal}, {"left", ""}, {"right", ""},
            {"offset_x", 0},      {"offset_y", 0},    {"size", 256}};
}

// The action data expected for a page that sends skin_json with the same path. The size of 256
// stands in both helpers and has to be changed in both together.
cp::SkinData skin(const std::string& normal) {
    cp::SkinData s;
    s.normal = normal;
    s.size = 256;
    return s;
}

TEST(CursorPipe, TwoProcesses) {
    const std::string client = env("CURSOR_PIPE_CLIENT");
    ASSERT_FALSE(client.empty());
    base::log::Capture log;
    TestApp t("main");
    Report report{t.folder / "client-report.txt"};
    const std::string name = pipe_name("main");
    ::SetEnvironmentVariableW(L"CURSOR_PIPE_NAME", base::widen(name).c_str());
    ::SetEnvironmentVariableW(L"CURSOR_PIPE_REPORT", base::widen(report.path.string()).c_str());
    ::SetEnvironmentVariableW(L"CURSOR_PIPE_MODE", L"client");

    {
        // Saved before the cursor side is made: 200, "bottom-left" and true are the values that
        // must come back in the Init message, the first line of the report.
        auto store = t.stores->open("cursor.json").value();
        store->set("size", 200);
        store->set("position", "bottom-left");
        store->set("always_visible", true);
        ASSERT_TRUE(store->save());
    }

    // Atomic because the restore callback runs on another thread: the wait for the second restore
    // further down only sleeps and never drains the loop.
    std::atomic<int> restores{0};
    std::vector<std::string> started;
    CursorSideOptions options;
    options.pipe_name = base::widen(name);
    // tamberlo-topcursor.exe is missing here: the fallback starts the client as tamberlo-cursor.exe.
    options.starter.path_of = [&](const std::string& file) -> std::optional<std::string> {
        started.push_back(file);
        if (file == kCursorExe) return client;
        // Gives a path with no file behind it instead of no path, so the first program is really
        // tried, fails, and the starter moves on to kCursorExe.
        return (t.folder / file).string();
    };
    // Well under the 10 s that call() waits, so a silent client yields the side's own time-out
    // text and not "<no answer>".
    options.native_skin_timeout = 3s;
    options.server.write_budget = 2s;
    options.server.restore_system_cursors = [&] { ++restores; };
    auto side = make_cursor_side(t.stores, options);

    // The server comes first and the overlay only after wait_pipe_ready, so that the client finds
    // a pipe to open.
    side->start_pipe_server(*t.app);
    EXPECT_EQ(restores, 1) << "the Windows cursors are restored once at start-up";
    // Before the client connects, a setting is kept, answers success and reaches the client once
    // it connects (the second line of its report).
    auto early = t.call("set_skin_opacity", {{"opacity", 0.25}});
    EXPECT_TRUE(early) << (early ? "" : early.error());
    ASSERT_TRUE(side->wait_pipe_ready(5000ms));
    side->start_overlay_program(*t.app);

    // The launch runs beside the caller; the client writes its report only once it was started
    // and let in, so by then the launch's lines are there (and `started` was written before them).
    auto first = report.wait_lines(2);
    // Exactly two: Init and the opacity kept from before the connection. The count also guards the
    // two index accesses below.
    ASSERT_EQ(first.size(), 2u) << (first.empty() ? "" : first[0]);
    EXPECT_TRUE(log.contains("tamberlo-cursor.exe started"));
    EXPECT_TRUE(log.contains("tamberlo-topcursor.exe 启动失败，"));
    EXPECT_TRUE(log.contains("tamberlo-topcursor.exe unavailable; falling back to tamberlo-cursor.exe"));
    EXPECT_EQ(started, (std::vector<std::string>{kTopCursorExe, kCursorExe}));
    EXPECT_EQ(decode_line(first[0]),
              cp::Action(cp::Action::Init{std::nullopt, 200.0, 0.9, "bottom-left", true, false, true, true, false}));
    // The early 0.25 arrives as a message of its own after Init and is not merged into it.
    EXPECT_EQ(decode_line(first[1]), cp::Action(cp::Action::SetOpacity{0.25}));
    EXPECT_TRUE(log.contains("Client connected!"));

    // One message per setting command.
    struct Case {
        const char* cmd;
        json payload;
        cp::Action expected;
    };
    // The order matters, as each case is matched with the next report line. Two commands share an
    // action: the temporary visibility command also ends up as SetAlwaysVisible, without its
    // source, and set_skin without data sends an empty skin.
    const std::vector<Case> cases = {
        {"set_skin", {{"data", skin_json(t.in_app("a.png"))}}, cp::Action(cp::Action::ChangeSkin{skin(t.in_app("a.png"))})},
        {"set_skin", json::object(), cp::Action(cp::Action::ChangeSkin{std::nullopt})},
        {"set_skin_size", {{"size", 48}}, cp::Action(cp::Action::ChangeSize{48.0})},
        {"set_skin_opacity", {{"opacity", 0.5}}, cp::Action(cp::Action::SetOpacity{0.5})},
        {"set_skin_position", {{"position", "top-right"}}, cp::Action(cp::Action::SetPosition{"top-right"})},
        {"set_skin_always_visible", {{"visible", false}}, cp::Action(cp::Action::SetAlwaysVisible{false})},
        {"set_skin_temporary_always_visible", {{"source", "canvas"}, {"visible", true}},
         cp::Action(cp::Action::SetAlwaysVisible{true})},
        {"set_skin_three_tap", {{"enabled", true}}, cp::Action(cp::Action::SetThreeTap{true})},
        {"set_system_cursor_visible", {{"visible", false}}, cp::Action(cp::Action::SetSystemCursorVisible{false})},
        {"set_cursor_click_effect", {{"enabled", false}}, cp::Action(cp::Action::SetClickEffect{false})},
        {"set_native_cursor_mode", {{"enabled", false}, {"data", skin_json(t.in_app("b.png"))}, {"size", 64}},
         cp::Action(cp::Action::ChangeNativeCursorMode{false, skin(t.in_app("b.png")), 64.0})},
    };
    std::size_t seen = 2;
    for (const auto& c : cases) {
        auto answer = t.call(c.cmd, c.payload);
        ASSERT_TRUE(answer) << c.cmd << ": " << answer.error();
        // The command may answer before the client has written its line, so the report is polled
        // rather than read once.
        auto lines = report.wait_lines(++seen);
        // Equality also catches a command that sent an extra message, which would push the count
        // past seen.
        ASSERT_EQ(lines.size(), seen) << c.cmd;
        EXPECT_EQ(decode_line(lines.back()), c.expected) << c.cmd;
    }

    // Native skin requests: answered, refused with the overlay's text, answered after a stale one.
    auto ok = t.call("set_skin", {{"data", skin_json(t.in_app("answer-ok"))}, {"waitForNative", true}});
    // These calls differ only in the skin's file name, and that name tells the client how to
    // reply. With waitForNative the page's answer is held back until the reply or the time-out.
    EXPECT_TRUE(ok) << (ok ? "" : ok.error());
    auto refused = t.call("set_skin", {{"data", skin_json(t.in_app("answer-error"))}, {"waitForNative", true}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The Windows cursor replacement mode is inactive");
    auto stale = t.call("set_skin", {{"data", skin_json(t.in_app("answer-stale"))}, {"waitForNative", true}});
    EXPECT_TRUE(stale) << (stale ? "" : stale.error());

    // A client that never answers: the deadline's own text, at the deadline.
    const auto start = std::chrono::steady_clock::now();
    auto silent = t.call("set_skin", {{"data", skin_json(t.in_app("answer-never"))}, {"waitForNative", true}});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error(), cp::kNativeSkinTimedOut);
    // Separates a real wait from an immediate refusal. The bound sits 100 ms below the 3 s
    // time-out, so a slightly early timer still passes.
    EXPECT_GE(took, 2900ms);
    EXPECT_TRUE(log.contains(std::string("Cursor action failed: ") + cp::kNativeSkinTimedOut));

    // The client goes away: the cursors are restored and settings are refused from then on.
    ASSERT_TRUE(t.call("set_skin", {{"data", skin_json(t.in_app("exit"))}}));
    // Up to about 3 s, in 300 steps of 10 ms. The first restore was at start-up, so the
    // disconnection must bring the count to 2.
    for (int i = 0; i < 300 && restores < 2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(restores, 2);
    EXPECT_TRUE(log.contains("The cursor overlay program has disconnected; restoring the Windows cursors"));
    auto after = t.call("set_skin_opacity", {{"opacity", 0.75}});
    ASSERT_FALSE(after);
    // Unlike the early 0.25, which was kept for a client still to come, a setting sent after the
    // disconnection is refused.
    EXPECT_EQ(after.error(), kOverlayGone);
}

TEST(CursorPipe, ASquatterIsDetectedAndNoOverlayIsStarted) {
    const std::string client = env("CURSOR_PIPE_CLIENT");
    ASSERT_FALSE(client.empty());
    base::log::Capture log;
    TestApp t("squat");
    Report report{t.folder / "squatter-report.txt"};
    const std::string name = pipe_name("squat");
    ::SetEnvironmentVariableW(L"CURSOR_PIPE_NAME", base::widen(name).c_str());
    ::SetEnvironmentVariableW(L"CURSOR_PIPE_REPORT", base::widen(report.path.string()).c_str());
    ::SetEnvironmentVariableW(L"CURSOR_PIPE_MODE", L"squat");

    // CreateProcessW may write into its command line, so it gets a mutable buffer; the quotes keep
    // a path with spaces in one piece.
    std::wstring command_line = L"\"" + base::widen(client) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(base::widen(client).c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &info));
    base::win::UniqueKernelHandle squatter(info.hProcess);
    base::win::UniqueKernelHandle squatter_thread(info.hThread);
    auto lines = report.wait_lines(1);
    // The squatter has to own the pipe name before the server starts, otherwise the server would
    // create the pipe first and there would be nothing to detect.
    ASSERT_EQ(lines, std::vector<std::string>{"ready"});

    int starts = 0;
    CursorSideOptions options;
    options.pipe_name = base::widen(name);
    options.starter.path_of = [&](const std::string&) -> std::optional<std::string> {
        ++starts;
        // A program that can be started is on offer, so a count of zero below comes from the
        // failed pipe and not from a missing file.
        return client;
    };
    options.server.restore_system_cursors = [] {};
    auto side = make_cursor_side(t.stores, options);
    side->start_pipe_server(*t.app);
    // True even though the pipe could not be created: the wait reports that the attempt is over,
    // not that it succeeded.
    ASSERT_TRUE(side->wait_pipe_ready(5000ms));
    side->start_overlay_program(*t.app);
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(log.contains("Failed to create named pipe"));
    EXPECT_TRUE(log.contains("Another process created " + name + " first"))
        << "the squat is told apart from other failures";
    auto refused = t.call("set_skin_opacity", {{"opacity", 0.5}});
    ASSERT_FALSE(refused);
    // A different text from kOverlayGone, which is for a client that was connected and left; here
    // the channel never opened.
    EXPECT_EQ(refused.error(), kClosedChannel);

    ::TerminateProcess(squatter.get(), 0);
    ::WaitForSingleObject(squatter.get(), 5000);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::cursor
