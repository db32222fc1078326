/*
 * Drives start-up, menu dispatch, second launches, the panic report and run() against fakes
 * instead of the operating system. The service fakes write their calls to a shared journal, while
 * log lines land in a base::log::Capture or in captured standard output, so a test reads order and
 * outcome from those records. Setup tests call lib::setup directly on an app built by Fixture. Run
 * tests fill a lib::Platform, and those that reach a finished setup quit from after_setup through
 * the fake tray, which lets run() return. The panic hook belongs to the whole process, so a test
 * that gets it installed clears it again.
 */
#include "desktop/app/lib.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "desktop/context/app_context.h"
#include "desktop/app/logging.h"
#include "desktop/app/services/fakes.h"
#include "desktop/window/cursor/cursor_launch.h"
#include "shell/logging.h"
#include "shell/thread.h"

namespace lib = tamberlo_desktop_lib::lib;
namespace fakes = tamberlo_desktop_lib::services::fakes;
using ::testing::ElementsAre;

namespace {

// An app ready for lib::setup without going through run(): it has a QueueLoop, empty paths, the
// generated context and a fake tray that shares the fakes' journal. Tests change the public fields
// of the fakes before calling setup, and build a fresh Fixture for each case so that no journal
// entries carry over.
struct Fixture {
    fakes::FakeSet fakes;
    std::unique_ptr<shell::App> app = std::make_unique<shell::App>(
        shell::Identity{"Tamberlo鼠标助手", "2.5.5", "com.dervaniapp.desktop"}, shell::Paths{},
        std::make_unique<shell::QueueLoop>());
    // Not owned: the app owns the tray once set_tray has taken it, so this pointer must not be
    // used after the app is gone.
    fakes::FakeTray* tray = nullptr;
    Fixture() {
        // run() hands the context to the app before setup, and the tray's icon comes from it, so
        // the fixture must do the same before a test creates the tray.
        tamberlo_desktop_lib::context::manage(
            *app, std::make_shared<const tamberlo_desktop_lib::context::AppContext>(
                      tamberlo_desktop_lib::context::build_app_context()));
        auto owned = std::make_unique<fakes::FakeTray>(fakes.journal);
        // Taken before the move below, which leaves owned empty.
        tray = owned.get();
        app->set_tray(std::move(owned));
    }
    // Runs the real setup with the default pipe wait of 5000 ms and a fixed Windows version. Tests
    // that need other phases or services build their own SetupEnv and call lib::setup themselves.
    base::Status setup() {
        lib::SetupEnv env;
        // Build 22631 is at least 22000, so the log line must read "Windows 11 Pro" although the
        // product name given here says 10.
        env.os_version = [] { return lib::OsVersion{"Windows 10 Pro", "22631"}; };
        auto result = lib::setup(*app, fakes.services(), env);
        // Done on success and failure alike: setup installs the hook in its first step, before
        // anything in it can fail.
        shell::set_panic_hook(nullptr);
        return result;
    }
};

TEST(Setup, RunsItsStepsInOrderAndLogsTheStartupLines) {
    Fixture f;
    // A first start opens the settings window. It also short-circuits the condition in setup, so
    // onboarding_pending must be missing from the list of calls below.
    f.fakes.config->first_start = true;
    base::log::Capture capture;
    ASSERT_TRUE(f.setup());
    auto calls = f.fakes.journal->list();
    // The update check runs on a worker: wait for it, then look at the inline steps.
    for (int i = 0; i < 2000 && (calls.empty() || calls.back() != "check_for_update"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        calls = f.fakes.journal->list();
    }
    // setup hands the check to the worker only after its last journalled inline step, so this
    // entry is the last one however the threads are scheduled. Removing it leaves a list with a
    // fixed order.
    ASSERT_EQ(calls.back(), "check_for_update");
    calls.pop_back();
    EXPECT_THAT(calls, ElementsAre("spawn_startup_report", "start_pipe_server", "wait_pipe_ready",
                                   "start_overlay_program", "load_defaults", "powerpoint_init", "tray_create",
                                   "create_toolbar_window", "create_context_menu_window", "create_canvas_window",
                                   "install_spotlight_middle_click", "register_all", "init_first_start",
                                   "open_settings"));
    // The target is compared whole, so the timing line, whose target is kStepsTarget, drops out.
    // The tray's two lines are let in by their text, which leaves two tray lines, the start-up
    // line and the os line.
    std::vector<std::string> lib_lines;
    for (const auto& line : capture.lines())
        if (line.target == "tamberlo_desktop_lib" || line.message.starts_with("tray.create")) lib_lines.push_back(line.message);
    ASSERT_EQ(lib_lines.size(), 4u);
    EXPECT_EQ(lib_lines[0], "tray.create started");
    // The elapsed time differs from run to run, so only the text before the figure is fixed.
    EXPECT_TRUE(lib_lines[1].starts_with("tray.create succeeded elapsed_ms="));
    EXPECT_EQ(lib_lines[2], "启动成功 version=2.5.5 pid=" + std::to_string(lib::current_pid()));
    EXPECT_EQ(lib_lines[3], "os: Windows 11 Pro 22631");
}

// The timing line comes after the start-up lines, so their order is untouched, and names every
// step in the order the steps ran, each with a figure.
TEST(Setup, TimesEachStepInOneLineAfterTheStartupLines) {
    // Calls lib::setup directly because Fixture::setup leaves env.before empty, and this test
    // needs earlier phases in the timing line. With no os_version given, the os line reads "os:
    // unknown", which still matches the prefix searched for.
    Fixture f;
    base::log::Capture capture;
    lib::SetupEnv env;
    // 81240 microseconds are 81.24 ms, printed with one decimal as 81.2. This is the one figure
    // the test can know exactly; the steps that setup times itself are only checked for being zero
    // or more.
    env.before.steps = {{"process_start", std::chrono::microseconds(81240)}, {"context", std::chrono::milliseconds(2)}};
    ASSERT_TRUE(lib::setup(*f.app, f.fakes.services(), env));
    shell::set_panic_hook(nullptr);
    const auto lines = capture.lines();
    // Gives the position of the first matching line, or -1 when none matches. The signed result
    // lets the ASSERT_GE below catch a missing start-up line before its position is used.
    auto index_of = [&](auto&& match) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (match(lines[i])) return static_cast<long>(i);
        return -1L;
    };
    const long started = index_of([](const auto& l) { return l.message.starts_with("启动成功 version="); });
    const long os = index_of([](const auto& l) { return l.message.starts_with("os: "); });
    const long steps = index_of([](const auto& l) { return l.target == lib::kStepsTarget; });
    ASSERT_GE(started, 0);
    EXPECT_EQ(os, started + 1) << "nothing between the start-up line and the os line";
    ASSERT_GT(steps, os);
    std::vector<std::string> names;
    std::istringstream words(lines[steps].message);
    std::string word;
    words >> word;
    EXPECT_EQ(word, "startup.steps");
    // Step names hold no spaces, so reading word by word yields one "name_ms=figure" at a time.
    // For "pipe_wait_ms=0.3", the name is the text before "_ms=" and the figure begins four
    // characters after that point.
    while (words >> word) {
        const auto at = word.find("_ms=");
        ASSERT_NE(at, std::string::npos) << word;
        const double figure = std::stod(word.substr(at + 4));
        EXPECT_GE(figure, 0.0) << word;
        names.push_back(word.substr(0, at));
        if (names.back() == "process_start") EXPECT_EQ(word, "process_start_ms=81.2");
    }
    // The phases given in env.before come first because setup starts from a copy of them. The
    // closing "setup" is no step of its own: it covers the whole of setup, so it overlaps every
    // figure from "report" on.
    EXPECT_THAT(names, ElementsAre("process_start", "context", "report", "pipe_server", "pipe_wait", "overlay_start",
                                   "hotkeys_json", "presentation", "tray", "toolbar", "context_menu", "canvas",
                                   "middle_click", "hotkeys", "settings", "setup"));
}

// A cursor side that creates its overlay program beside the setup, as the program's does; Windows
// keeps "creating" the process until `release` is given.
struct BesideCursor final : tamberlo_desktop_lib::services::CursorSide {
    // With starts false, the creation of the process ends in an error instead of a process id.
    explicit BesideCursor(std::shared_ptr<fakes::Journal> j, bool starts) : journal(std::move(j)), starts(starts) {}
    std::shared_ptr<fakes::Journal> journal;
    bool starts;
    // The test keeps the promise and the launch thread waits on the future, so the test decides
    // when the creation may finish.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The thread that builds this object, which in the test below is also the one that runs setup.
    std::thread::id caller = std::this_thread::get_id();
    // Shared with the launch thread, which may still be inside set_value when the test ends.
    std::shared_ptr<std::promise<std::optional<std::uint32_t>>> decided =
        std::make_shared<std::promise<std::optional<std::uint32_t>>>();
    void start_pipe_server(shell::App&) override { journal->add("start_pipe_server"); }
    bool wait_pipe_ready(std::chrono::milliseconds) override {
        journal->add("wait_pipe_ready");
        return true;
    }
    void start_overlay_program(shell::App&) override {
        namespace cursor = tamberlo_desktop_lib::window::cursor;
        // Stands in for the system calls of the launch: the first function turns a program name
        // into a path, the second creates the process and gives its id or an error code. The
        // second uses this object from the launch thread, so the object must live until decided
        // has been set.
        cursor::ProgramStarter starter{
            [](const std::string& name) -> std::optional<std::string> { return "C:/app/" + name; },
            [this](const std::string& path) -> std::expected<std::uint32_t, std::uint32_t> {
                // Windows still creating the process; on the setup's own thread that would never end.
                if (std::this_thread::get_id() != caller) released.wait();
                // Written only after the wait, so on the launch thread this entry cannot appear
                // before the test gives release. Were the launch made on setup's own thread, the
                // wait would be skipped, the entry would be there early and the count in the test
                // would fail instead of the test hanging.
                journal->add("create " + path);
                // Error 5 is Windows' "access denied", which the test expects to find in words in
                // the log.
                if (!starts) return std::unexpected(5u);
                return 300u;
            },
            {}};
        cursor::launch_overlay_program_beside(false, starter,
                                              [decided = decided](std::optional<std::uint32_t> pid) { decided->set_value(pid); });
    }
};

// The start-up line does not wait for Windows to create the overlay program; the program is
// created once, after the pipe exists, and a failed start is logged while the program runs on.
TEST(Setup, TheOverlayProgramIsCreatedBesideTheRestOfStartup) {
    // Both outcomes go through the same checks, since setup has already returned true before
    // either of them is known.
    for (const bool starts : {true, false}) {
        Fixture f;
        auto services = f.fakes.services();
        // Kept in a variable of its own as well as in the services, so the test can reach release
        // and decided, and the object outlives the launch thread's use of it.
        auto cursor = std::make_shared<BesideCursor>(f.fakes.journal, starts);
        services.cursor = cursor;
        base::log::Capture capture;
        lib::SetupEnv env;
        ASSERT_TRUE(lib::setup(*f.app, services, env));
        shell::set_panic_hook(nullptr);
        EXPECT_TRUE(capture.contains("启动成功 version=2.5.5"));
        EXPECT_TRUE(capture.contains("os: "));
        auto calls = f.fakes.journal->list();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.starts_with("create "); }), 0)
            << "the setup ended before the overlay program was created";

        // Must come after the count above: from here on the creation may enter the journal at any
        // moment.
        cursor->release.set_value();
        // Blocks until the launch has reported its outcome. The journal is read again only after
        // this, so it holds the creation, whether that succeeded or failed.
        const auto pid = cursor->decided->get_future().get();
        EXPECT_EQ(pid, starts ? std::optional<std::uint32_t>(300) : std::nullopt);
        calls = f.fakes.journal->list();
        const auto pipe = std::find(calls.begin(), calls.end(), "wait_pipe_ready");
        const auto created = std::find(calls.begin(), calls.end(), "create C:/app/tamberlo-cursor.exe");
        ASSERT_NE(created, calls.end());
        // Both iterators point into the same vector, so the smaller one is the earlier call: the
        // pipe was ready before the program was created.
        EXPECT_LT(pipe, created);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "create C:/app/tamberlo-cursor.exe"), 1);
        EXPECT_EQ(capture.contains("tamberlo-cursor.exe 启动失败，拒绝访问。"), !starts);
    }
}

// The conflict window depends only on register_all, the settings window on a first start or a
// pending tutorial. The two are independent, so the last case, with failed hotkeys on a first
// start, opens both.
TEST(Setup, ConflictWindowAndSettingsWindowFollowTheirConditions) {
    struct Case {
        // The first three fields are set on the fakes, the last two are the windows expected from
        // them.
        bool all_registered, first_start, pending, conflict_opened, settings_opened;
    } cases[] = {
        {true, false, false, false, false},
        {false, false, false, true, false},
        {true, false, true, false, true},
        {false, true, false, true, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.fakes.hotkeys->all_registered = c.all_registered;
        f.fakes.config->first_start = c.first_start;
        f.fakes.config->pending = c.pending;
        base::log::Capture quiet;
        ASSERT_TRUE(f.setup());
        const auto calls = f.fakes.journal->list();
        auto has = [&](const char* call) { return std::find(calls.begin(), calls.end(), call) != calls.end(); };
        EXPECT_EQ(has("open_hotkey_conflict"), c.conflict_opened);
        EXPECT_EQ(has("open_settings"), c.settings_opened);
        // On a first start the tutorial query is not needed.
        EXPECT_EQ(has("onboarding_pending"), !c.first_start);
    }
}

// Each block makes other steps fail. The first two expect setup to return the very error of the
// failing step, with nothing journalled after it; the third expects success in spite of two
// failures.
TEST(Setup, OnlyTheHotkeyStoreAndTheTrayStopStartup) {
    {
        Fixture f;
        f.fakes.hotkeys->load_result = base::fail("hotkeys.json: cannot write");
        base::log::Capture quiet;
        auto result = f.setup();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "hotkeys.json: cannot write");
        // The presentation, the tray and all windows come after the hotkey store in setup, so the
        // store's own call must be the last one.
        EXPECT_EQ(f.fakes.journal->list().back(), "load_defaults");
    }
    {
        Fixture f;
        f.tray->create_result = base::fail("no notification area");
        base::log::Capture capture;
        auto result = f.setup();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "no notification area");
        EXPECT_EQ(f.fakes.journal->list().back(), "tray_create") << "no window, hotkey or settings after the tray";
        EXPECT_FALSE(capture.contains("tray.create succeeded"));
        // The start-up line is written after the tray, windows, hotkeys and settings, so a start
        // that stops at the tray must not claim success.
        EXPECT_FALSE(capture.contains("启动成功"));
    }
    {
        // Every other failure is logged and start-up goes on: here the pipe never comes up and
        // the update check fails.
        Fixture f;
        f.fakes.cursor->pipe_ready = false;
        f.fakes.windows->update_result = base::fail("feed unreachable");
        base::log::Capture capture;
        ASSERT_TRUE(f.setup());
        const auto calls = f.fakes.journal->list();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "start_overlay_program"), 0);
        // Fixture's SetupEnv keeps kCursorPipeWait, so setup asks for 5000 ms, which lies inside
        // these two limits and is the figure in the error line below.
        EXPECT_LE(f.fakes.cursor->waited, std::chrono::seconds(10)) << "the pipe wait must be bounded";
        EXPECT_GT(f.fakes.cursor->waited, std::chrono::milliseconds(0));
        EXPECT_TRUE(capture.contains("cursor pipe not ready within 5000 ms"));
        // The worker logs the failed check, perhaps after setup has returned, so the line is
        // polled for up to 2000 times with 1 ms between tries.
        for (int i = 0; i < 2000 && !capture.contains("feed unreachable"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(capture.contains("feed unreachable"));
        EXPECT_TRUE(capture.contains("启动成功 version=2.5.5"));
    }
}

// Ids are compared whole and with case, so "Toolbar_Expanded" does nothing. "quit" has no branch
// in handle_menu_event either; the Run tests send it through the tray icon's on_menu instead.
TEST(MenuEvents, ApplicationMenuIdsDispatchExactly) {
    struct Case {
        const char* id;
        std::vector<std::string> calls;
    } cases[] = {
        {"toolbar_expanded", {"set_toolbar_expanded true"}},
        {"toolbar_unexpanded", {"set_toolbar_expanded false"}},
        {"toolbar_invisible", {"set_toolbar_visible false"}},
        {"context_menu_settings", {"open_settings"}},
        {"Toolbar_Expanded", {}},
        {"quit", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        lib::handle_menu_event(*f.app, f.fakes.services(), c.id);
        EXPECT_EQ(f.fakes.journal->list(), c.calls) << c.id;
    }
    // An existing settings window is brought up instead of a new one.
    Fixture f;
    // The settings entry goes through tray::open_settings, which looks for a window of this name
    // first. With one present, the windows service is not asked at all, so "open_settings" is
    // absent from the journal.
    f.app->add_window(std::make_shared<fakes::FakeWindow>("settings", f.fakes.journal));
    lib::handle_menu_event(*f.app, f.fakes.services(), "context_menu_settings");
    EXPECT_THAT(f.fakes.journal->list(), ElementsAre("unminimize settings", "show settings", "set_focus settings"));
}

TEST(SecondInstance, OpensSettingsAndIgnoresTheArguments) {
    Fixture f;
    base::log::Capture capture;
    // The two arguments may show up in the log only as args=2. Part of one of them, "evil", is
    // searched for below to prove that their text stays out.
    lib::on_second_instance(*f.app, f.fakes.services(), {77, {"C:\\evil path", "--x"}, "C:\\"});
    EXPECT_THAT(f.fakes.journal->list(), ElementsAre("open_settings"));
    EXPECT_TRUE(capture.contains("single_instance.second_launch pid=77 args=2"));
    EXPECT_FALSE(capture.contains("evil"));
}

// Covers both sides of the limit: 22000 is renamed, 21999 is not. The search text ends in a space,
// so a bare "Windows 10" stays as it is even with build 22631, while a name that holds the text
// twice is changed in both places. An empty build becomes "unknown", which is no number, so
// nothing is renamed.
TEST(StartupLines, OsLine) {
    struct Case {
        std::optional<lib::OsVersion> os;
        const char* line;
    } cases[] = {
        {lib::OsVersion{"Windows 10 Pro", "22631"}, "os: Windows 11 Pro 22631"},
        {lib::OsVersion{"Windows 10 Pro", "22000"}, "os: Windows 11 Pro 22000"},
        {lib::OsVersion{"Windows 10 Pro", "21999"}, "os: Windows 10 Pro 21999"},
        {lib::OsVersion{"Windows 10 Home Windows 10 Pro", "26100"}, "os: Windows 11 Home Windows 11 Pro 26100"},
        {lib::OsVersion{"Windows 10", "22631"}, "os: Windows 10 22631"},
        {lib::OsVersion{"", ""}, "os: unknown unknown"},
        {std::nullopt, "os: unknown"},
    };
    for (const auto& c : cases) EXPECT_EQ(lib::os_line(c.os), c.line);
    EXPECT_EQ(lib::startup_line("2.5.5", 4242), "启动成功 version=2.5.5 pid=4242");
}

TEST(PanicReport, TwoErrorRecordsWithThreadLocationAndBacktrace) {
    base::log::Capture capture;
    int flushed = 0;
    // The flush refers to a local variable, so it has to be taken out again before this test
    // returns; a later panic would otherwise write to a dead counter.
    lib::set_panic_flush([&] { ++flushed; });
    shell::set_panic_hook(lib::panic_hook);
    // The exception leaves the thread's function and has to reach panic_hook as a report carrying
    // its text. The empty name is reported as "unnamed".
    auto thread = shell::spawn_thread("", 0, [] { throw std::runtime_error("state() called before manage() for X"); });
    ASSERT_TRUE(thread);
    // Joined before the second panic, so the records come in a fixed order and the plain int
    // counter is never touched by two threads at once.
    thread->join();
    // Gives this thread the name "main" and the number 1 that the third record is checked for.
    shell::mark_main_thread();
    // Without a message, panic_hook leaves out the ":" and the line break, so the record ends with
    // the column of this call.
    shell::report_panic(std::nullopt, std::source_location::current());
    shell::set_panic_hook(nullptr);
    lib::set_panic_flush(nullptr);
    const auto lines = capture.lines();
    // Two panics with two records each: the description, then the backtrace.
    ASSERT_EQ(lines.size(), 4u);
    const std::string pid = "panic pid=" + std::to_string(lib::current_pid());
    EXPECT_THAT(lines[0].message, ::testing::StartsWith(pid + " thread=unnamed thread_id=ThreadId("));
    EXPECT_THAT(lines[0].message, ::testing::HasSubstr("): panicked at "));
    EXPECT_THAT(lines[0].message, ::testing::EndsWith(":\nstate() called before manage() for X"));
    EXPECT_THAT(lines[1].message, ::testing::StartsWith("panic backtrace:\n  0: "));
    EXPECT_THAT(lines[2].message, ::testing::StartsWith(pid + " thread=main thread_id=ThreadId(1): panicked at "));
    EXPECT_THAT(lines[2].message, ::testing::HasSubstr("lib_test.cpp:"));
    EXPECT_EQ(lines[2].message.find('\n'), std::string::npos) << "no payload, no second line";
    for (const auto& line : lines) {
        EXPECT_EQ(line.level, base::log::Level::Error);
        EXPECT_EQ(line.target, "tamberlo_desktop_lib");
    }
    EXPECT_EQ(flushed, 2);
}

// run() with a platform of fakes.
struct FakeInstance : shell::SingleInstance {
    bool primary;
    // Belongs to the test. run() holds the instance in a local variable and destroys it on return,
    // so the list outlives it.
    std::vector<std::string>* journal;
    std::function<void(const Launch&)> listener;
    FakeInstance(bool p, std::vector<std::string>* j) : primary(p), journal(j) {}
    bool is_primary() const override { return primary; }
    base::Status forward(const Launch& launch) override {
        journal->push_back("forward " + std::to_string(launch.pid));
        return {};
    }
    // Only a primary instance gets here, since run() returns before its plug-ins when the instance
    // is not primary.
    void listen(std::function<void(const Launch&)> on_launch) override {
        journal->push_back("listen");
        listener = std::move(on_launch);
    }
};

// build_context stays empty, so the identifier in the journal comes from the generated context.
// The paths function is there to leave a trace if run() went too far, and the empty service
// journal shows that no service was called.
TEST(Run, ASecondLaunchForwardsBeforeAnyLogOrPathIsTouched) {
    std::vector<std::string> journal;
    fakes::FakeSet set;
    lib::Platform platform;
    platform.single_instance = [&](const std::string& id) -> base::Result<std::unique_ptr<shell::SingleInstance>> {
        journal.push_back("acquire " + id);
        return std::unique_ptr<shell::SingleInstance>(std::make_unique<FakeInstance>(false, &journal));
    };
    platform.current_launch = [] { return shell::SingleInstance::Launch{99, {"a"}, "/"}; };
    platform.resolve_paths = [&](const std::string&) -> base::Result<shell::Paths> {
        journal.push_back("resolve_paths");
        return shell::Paths{};
    };
    platform.make_loop = [] { return std::make_unique<shell::QueueLoop>(); };
    EXPECT_EQ(lib::run(platform, set.services()), 0);
    EXPECT_THAT(journal, ElementsAre("acquire com.dervaniapp.desktop", "forward 99"));
    EXPECT_TRUE(set.journal->list().empty());
}

TEST(Run, BuildsTheContextOnceStartsQuitsAndFallsBackToStdoutWhenThereIsNoLogFolder) {
    std::vector<std::string> journal;
    fakes::FakeSet set;
    lib::Platform platform;
    int contexts_built = 0;
    std::string context_thread;
    // Runs on the thread that run() starts for it. Writing to the test's variables is fine because
    // run() joins that thread before it goes on.
    platform.build_context = [&] {
        ++contexts_built;
        context_thread = shell::current_thread_name();
        return std::make_shared<const tamberlo_desktop_lib::context::AppContext>(
            tamberlo_desktop_lib::context::build_app_context());
    };
    platform.single_instance = [&](const std::string& id) -> base::Result<std::unique_ptr<shell::SingleInstance>> {
        journal.push_back("acquire " + id);
        return std::unique_ptr<shell::SingleInstance>(std::make_unique<FakeInstance>(true, &journal));
    };
    // Without paths, run() leaves the log folder unset, so records go to standard output only, and
    // the reason given here must appear in the warning.
    platform.resolve_paths = [](const std::string&) -> base::Result<shell::Paths> {
        return base::fail("no local application data folder");
    };
    platform.make_loop = [] { return std::make_unique<shell::QueueLoop>(); };
    platform.make_tray = [&](shell::MainLoop&) { return std::make_unique<fakes::FakeTray>(set.journal); };
    // Five milliseconds must come out as process_start_ms=5.0, ahead of every phase that run()
    // measures itself.
    platform.process_age = [] { return std::chrono::steady_clock::duration(std::chrono::milliseconds(5)); };
    bool after_setup = false;
    platform.after_setup = [&](shell::App& app, const tamberlo_desktop_lib::services::Services&) {
        after_setup = true;
        // The identity and the tray's icon are the context's: one definition of who the program is.
        const auto ctx = tamberlo_desktop_lib::context::of(app);
        ASSERT_TRUE(ctx);
        EXPECT_EQ(app.identity().product_name, ctx->config.product_name);
        EXPECT_EQ(app.identity().version, ctx->config.version);
        EXPECT_EQ(app.identity().identifier, ctx->config.identifier);
        // The cast holds because make_tray above is what gave the app its tray.
        auto* tray = static_cast<fakes::FakeTray*>(app.tray());
        ASSERT_TRUE(tray->icon);
        const auto& icon = ctx->default_window_icon.rgba;
        EXPECT_TRUE(std::equal(tray->icon->icon.rgba.begin(), tray->icon->icon.rgba.end(), icon.begin(), icon.end()));
        // Ends the event loop with code 0, which run() passes on as its result.
        tray->icon->on_menu("quit");
    };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(lib::run(platform, set.services()), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    shell::set_panic_hook(nullptr);
    // run() leaves the log installed on purpose, for threads that write until the process ends.
    // Here the process goes on to other tests, so the sink is taken out.
    base::log::set_sink(nullptr);
    EXPECT_TRUE(after_setup);
    EXPECT_EQ(contexts_built, 1);
    EXPECT_EQ(context_thread, "app-context");
    EXPECT_THAT(journal, ElementsAre("acquire com.dervaniapp.desktop", "listen"));
    EXPECT_THAT(out, ::testing::HasSubstr("[WARN][tamberlo_desktop_lib] log file unavailable, logging to standard "
                                          "output only: no local application data folder\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("[INFO][tamberlo_desktop_lib] 启动成功 version=2.5.5"));
    EXPECT_THAT(out, ::testing::HasSubstr("============== Quit App ==============\n"));
    // The phases before the setup lead the timing line, the process's own start first.
    EXPECT_THAT(out, ::testing::HasSubstr("] startup.steps process_start_ms=5.0 context_ms="));
    EXPECT_THAT(out, ::testing::HasSubstr(" loop_start_ms="));
    EXPECT_THAT(out, ::testing::HasSubstr(" report_ms="));
    const auto calls = set.journal->list();
    // run() registers the managed states before it posts setup to the loop, so this call comes
    // ahead of every step of setup.
    EXPECT_EQ(calls.front(), "register_states");
}

// The log folder of a run: old moved-aside files are pruned at start and after each move aside
// during the run, so that no more than six are ever left.
TEST(Run, KeepsAtMostSixMovedAsideLogsAtStartAndAfterEachRotationDuringTheRun) {
    namespace fs = std::filesystem;
    // The seed in the name does not make it unique for good, so whatever an earlier run left under
    // the same name is removed first.
    const fs::path root = fs::temp_directory_path() / ("lib-run-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(root);
    const fs::path logs = root / "local" / "logs";
    fs::create_directories(logs);
    const std::string product = "Tamberlo鼠标助手";
    // Builds the path from UTF-8 explicitly. On Windows a path made from a plain std::string is
    // read in the system's narrow encoding, which could garble the product name's Chinese
    // characters.
    auto u8 = [](const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); };
    // Lists the files whose names are the product, "_" and a timestamp. The live log has no
    // timestamp and other.log has another name, so neither counts towards the six.
    auto rotated = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(logs)) {
            const auto name8 = entry.path().filename().u8string();
            const std::string name(name8.begin(), name8.end());
            if (tamberlo_desktop_lib::logging::parse_log_timestamp(product + "_", name)) names.push_back(name);
        }
        // A directory is listed in no particular order. The dates are zero-padded from year to
        // second, so sorting by name puts the oldest first.
        std::sort(names.begin(), names.end());
        return names;
    };
    // Nine files, dated the 1st to the 9th. Keeping six removes the 1st to the 3rd, so the oldest
    // one left at start is that of the 4th.
    for (int day = 1; day <= 9; ++day) std::ofstream(logs / u8(product + "_2020-01-0" + std::to_string(day) + "_10-00-00.log")) << "old";
    std::ofstream(logs / "other.log") << "not ours";

    fakes::FakeSet set;
    lib::Platform platform;
    // An error here does not stop run(): it logs a warning and goes on without listening for
    // second launches.
    platform.single_instance = [](const std::string&) -> base::Result<std::unique_ptr<shell::SingleInstance>> {
        return base::fail("no single instance here");
    };
    platform.resolve_paths = [&](const std::string&) -> base::Result<shell::Paths> {
        // The second path is the local data folder, and the log is expected in "logs" below it,
        // where the old files were placed.
        return shell::Paths{root / "roaming", root / "local", root, root};
    };
    platform.make_loop = [] { return std::make_unique<shell::QueueLoop>(); };
    platform.make_tray = [&](shell::MainLoop&) { return std::make_unique<fakes::FakeTray>(set.journal); };
    platform.log_to_stdout = false;
    std::vector<std::string> at_start;
    std::size_t most_during_run = 0;
    platform.after_setup = [&](shell::App& app, const tamberlo_desktop_lib::services::Services&) {
        at_start = rotated();
        // Three times past 2 MiB during the run.
        const std::string record(64 * 1024, 'x');
        // 33 records of 64 KiB are 2112 KiB, just over 2 MiB (2048 KiB), so 99 of them pass that
        // size three times.
        for (int i = 0; i < 3 * 33; ++i) {
            base::log::info("t", record);
            // Counted after each record and not just at the end, so a moment with seven files
            // between a move and its pruning would show.
            most_during_run = std::max(most_during_run, rotated().size());
        }
        static_cast<fakes::FakeTray*>(app.tray())->icon->on_menu("quit");
    };
    EXPECT_EQ(lib::run(platform, set.services()), 0);
    shell::set_panic_hook(nullptr);
    base::log::set_sink(nullptr);
    // Everything is read from the folder before it is deleted, and checked only afterwards, so a
    // failed check does not leave the folder behind.
    const auto left = rotated();
    const bool other_kept = fs::exists(logs / "other.log");
    const bool live_kept = fs::exists(logs / u8(product + ".log"));
    fs::remove_all(root);

    ASSERT_EQ(at_start.size(), 6u);
    EXPECT_EQ(at_start.front(), product + "_2020-01-04_10-00-00.log") << "the oldest three go at start";
    EXPECT_LE(most_during_run, 6u);
    EXPECT_LE(left.size(), 6u);
    EXPECT_GT(left.size(), 0u);
    // Files moved aside in this run carry the present date, which sorts after 2020, so the last
    // name must be one of them.
    EXPECT_FALSE(left.back().starts_with(product + "_2020-")) << "the newest file moved aside during the run stays";
    EXPECT_TRUE(other_kept);
    EXPECT_TRUE(live_kept);
}

// A quit must not wait for the network: the update check runs on a worker and may wait up to
// its deadline for a slow release host.
TEST(Run, ReturnsAfterTheTraysQuitWhileTheUpdateCheckStillWaits) {
    // Holds the update check in place until the test lets it go. The mutex guards both flags. It
    // is shared by pointer because the worker may still be using it after this test's own
    // variables are gone.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, released = false;
        // May be called twice, by the rescue thread and by the test; the second call changes
        // nothing.
        void release() {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    fakes::FakeSet set;
    set.windows->during_check = [gate] {
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        // Waiting gives up the mutex, which lets after_setup see entered and lets release set its
        // flag.
        gate->changed.wait(lock, [&] { return gate->released; });
    };
    lib::Platform platform;
    platform.single_instance =
        [](const std::string&) -> base::Result<std::unique_ptr<shell::SingleInstance>> {
        return base::fail("no single instance here");
    };
    platform.resolve_paths = [](const std::string&) -> base::Result<shell::Paths> {
        return base::fail("none");
    };
    platform.make_loop = [] { return std::make_unique<shell::QueueLoop>(); };
    platform.make_tray = [&](shell::MainLoop&) {
        return std::make_unique<fakes::FakeTray>(set.journal);
    };
    platform.after_setup = [gate](shell::App& app,
                                  const tamberlo_desktop_lib::services::Services&) {
        {
            std::unique_lock lock(gate->mutex);
            // Quits only once the check is really under way. A quit before that would let run()
            // return early without showing anything about a check in progress.
            gate->changed.wait(lock, [&] { return gate->entered; });
        }
        static_cast<fakes::FakeTray*>(app.tray())->icon->on_menu("quit");
    };
    // Should run() wait for the check, this lets it go after a while, so that the case fails
    // instead of hanging.
    std::mutex returned_mutex;
    std::condition_variable returned_changed;
    bool returned = false;
    std::thread rescue([&] {
        std::unique_lock lock(returned_mutex);
        // Gives false only when 30 seconds pass with returned still unset. Releasing the gate then
        // lets a blocked run() finish, and still_waiting comes out false.
        if (!returned_changed.wait_for(lock, std::chrono::seconds(30), [&] { return returned; }))
            gate->release();
    });
    ::testing::internal::CaptureStdout();
    const int code = lib::run(platform, set.services());
    bool still_waiting;
    {
        // Read right after run() returns and before the test's own release below, so a set flag
        // can only come from the rescue thread.
        std::lock_guard lock(gate->mutex);
        still_waiting = !gate->released;
    }
    {
        // Set under the mutex, so the rescue thread cannot check the flag, miss the notification
        // and then sleep out its 30 seconds.
        std::lock_guard lock(returned_mutex);
        returned = true;
    }
    returned_changed.notify_all();
    // The rescue thread refers to local variables, so it must have ended before they are
    // destroyed.
    rescue.join();
    // Lets the worker finish its check, which would otherwise stay blocked while later tests run.
    gate->release();
    const std::string out = ::testing::internal::GetCapturedStdout();
    shell::set_panic_hook(nullptr);
    base::log::set_sink(nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(still_waiting) << "run() returned only once the update check had ended";
    EXPECT_THAT(out, ::testing::HasSubstr("============== Quit App ==============\n"));
}

// The failure comes from the hotkey store, inside the task that run() posts to the loop. That task
// reports a panic and quits the loop with 101, which run() returns. No make_tray is needed,
// because setup stops before it creates the tray.
TEST(Run, ASetupErrorIsReportedAsAPanicAndEndsWithAFailureCode) {
    fakes::FakeSet set;
    set.hotkeys->load_result = base::fail("disk full");
    std::vector<std::string> journal;
    lib::Platform platform;
    platform.single_instance = [&](const std::string&) -> base::Result<std::unique_ptr<shell::SingleInstance>> {
        return std::unique_ptr<shell::SingleInstance>(std::make_unique<FakeInstance>(true, &journal));
    };
    platform.resolve_paths = [](const std::string&) -> base::Result<shell::Paths> { return base::fail("none"); };
    platform.make_loop = [] { return std::make_unique<shell::QueueLoop>(); };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(lib::run(platform, set.services()), 101);
    const std::string out = ::testing::internal::GetCapturedStdout();
    shell::set_panic_hook(nullptr);
    EXPECT_THAT(out, ::testing::HasSubstr("[ERROR][tamberlo_desktop_lib] panic pid="));
    // The report's line break is escaped like any other: one record, one line.
    EXPECT_THAT(out, ::testing::HasSubstr(":\\nFailed to setup app: disk full\n"));
    EXPECT_THAT(out, ::testing::HasSubstr("panic backtrace:"));
    EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("tray.create")));
}

}  // namespace
