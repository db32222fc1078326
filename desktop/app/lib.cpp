#include "desktop/app/lib.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "desktop/context/app_context.h"
#include "desktop/app/logging.h"
#include "desktop/app/tray.h"
#include "shell/logging.h"
#include "shell/platform.h"
#include "shell/thread.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tamberlo_desktop_lib::lib {

unsigned long current_pid() {
#ifdef _WIN32
    return static_cast<unsigned long>(_getpid());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

std::string os_line(const std::optional<OsVersion>& os) {
    if (!os) return "os: unknown";
    std::string product = os->product_name.empty() ? "unknown" : os->product_name;
    const std::string build = os->build_number.empty() ? "unknown" : os->build_number;
    // Windows 11 still calls itself Windows 10 in the registry; its builds start at 22000.
    long number = 0;
    try {
        number = std::stol(build);
    } catch (...) {
    }
    if (number >= 22000) {
        for (std::size_t at = product.find("Windows 10 "); at != std::string::npos; at = product.find("Windows 10 ", at))
            product.replace(at, 11, "Windows 11 ");
    }
    return "os: " + product + " " + build;
}

std::string startup_line(std::string_view version, unsigned long pid) {
    return "启动成功 version=" + std::string(version) + " pid=" + std::to_string(pid);
}

namespace {

// Never destroyed: reachable until the process ends, so leak checkers do not count it either.
template <class T>
T& keep_until_process_ends(std::shared_ptr<T> value) {
    static std::mutex mutex;
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    std::lock_guard lock(mutex);
    kept->push_back(value);
    return *value;
}

std::mutex& flush_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<void()>& flush_fn() {
    static std::function<void()> fn;
    return fn;
}

}  // namespace

void set_panic_flush(std::function<void()> flush) {
    std::lock_guard lock(flush_mutex());
    flush_fn() = std::move(flush);
}

void flush_log() {
    std::function<void()> flush;
    {
        std::lock_guard lock(flush_mutex());
        flush = flush_fn();
    }
    if (flush) flush();
}

void panic_hook(const shell::PanicInfo& info) {
    std::string description = "panicked at " + info.location.file + ":" + std::to_string(info.location.line) + ":" +
                              std::to_string(info.location.column);
    if (info.message) description += ":\n" + *info.message;
    base::log::error(kTarget, "panic pid=" + std::to_string(current_pid()) + " thread=" + shell::current_thread_name() +
                                  " thread_id=ThreadId(" + std::to_string(shell::current_thread_number()) + "): " +
                                  description);
    base::log::error(kTarget, "panic backtrace:\n" + shell::capture_backtrace(1));
    std::function<void()> flush;
    {
        std::lock_guard lock(flush_mutex());
        flush = flush_fn();
    }
    if (flush) flush();
}

const std::vector<std::string>& plugin_order() {
    static const std::vector<std::string> order = {
        "shell commands", "notifications", "file system",   "dialogs",           "process",
        "store",          "updater",       "autostart",     "logging",           "webview-scale",
        "window-event hook", "global shortcuts", "single instance",
    };
    return order;
}

std::string StepTimes::line() const {
    std::string out = "startup.steps";
    char figure[32];
    for (const auto& [name, took] : steps) {
        std::snprintf(figure, sizeof figure, "%.1f", std::chrono::duration<double, std::milli>(took).count());
        out += " " + name + "_ms=" + figure;
    }
    return out;
}

namespace {

// Times the setup's steps one after the other; each mark closes the step that ran since the last.
class StepClock {
public:
    explicit StepClock(StepTimes& into) : into_(into), last_(std::chrono::steady_clock::now()) {}
    void mark(std::string name) {
        const auto now = std::chrono::steady_clock::now();
        into_.steps.emplace_back(std::move(name), now - last_);
        last_ = now;
    }

private:
    StepTimes& into_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

base::Status setup(shell::App& app, const services::Services& s, const SetupEnv& env) {
    const auto setup_started = std::chrono::steady_clock::now();
    StepTimes times = env.before;
    StepClock clock(times);
    // 1. Every later failure goes through the report.
    shell::set_panic_hook(panic_hook);
    shell::install_fatal_handlers();
    // 2. Environment report, then pruning, on the blocking pool.
    s.overlay->spawn_startup_report(app, [&app] { logging::prune_rotated_logs(app); });
    clock.mark("report");
    // 3. The cursor side: pipe first, overlay program once the pipe exists. The wait is bounded
    // so a pipe thread that never comes up cannot hold the program before its tray; the overlay's
    // process is created beside the steps below, which do not need it.
    s.cursor->start_pipe_server(app);
    clock.mark("pipe_server");
    const bool pipe_ready = s.cursor->wait_pipe_ready(env.cursor_pipe_wait);
    clock.mark("pipe_wait");
    if (pipe_ready) {
        s.cursor->start_overlay_program(app);
    } else {
        base::log::error(kTarget, "cursor pipe not ready within " + std::to_string(env.cursor_pipe_wait.count()) +
                                      " ms; going on without the overlay program");
    }
    clock.mark("overlay_start");
    // 4. hotkeys.json must be usable: the hotkeys below depend on it.
    if (auto loaded = s.hotkeys->load_defaults(app); !loaded) return loaded;
    clock.mark("hotkeys_json");
    // 5.
    s.presentation->init(app);
    clock.mark("presentation");
    // 6. The tray is the one way to reach the program: without it start-up stops.
    if (auto tray = tray::create_tray(app, s); !tray) return tray;
    clock.mark("tray");
    // 7, 8. Windows before the hotkeys that act on them.
    s.toolbar->create_toolbar_window(app);
    clock.mark("toolbar");
    s.toolbar->create_context_menu_window(app);
    clock.mark("context_menu");
    s.overlay->create_canvas_window(app);
    clock.mark("canvas");
    s.overlay->install_spotlight_middle_click(app);
    clock.mark("middle_click");
    // 9.
    if (!s.hotkeys->register_all(app)) s.windows->open_hotkey_conflict(app);
    clock.mark("hotkeys");
    // 10.
    const bool first_start = s.config->init_first_start(app);
    if (first_start || s.config->onboarding_pending(app)) s.windows->open_settings(app, std::nullopt);
    clock.mark("settings");
    // 11.
    base::log::info(kTarget, startup_line(app.identity().version, current_pid()));
    // 12.
    auto windows = s.windows;
    app.workers().spawn([&app, windows] {
        if (auto checked = windows->check_for_update(app); !checked) base::log::error(kTarget, checked.error());
    });
    // 13.
    base::log::info(kTarget, os_line(env.os_version ? env.os_version() : std::nullopt));
    // Where start-up spends its time, after the lines above so that their order stays as it is.
    times.steps.emplace_back("setup", std::chrono::steady_clock::now() - setup_started);
    base::log::info(kStepsTarget, times.line());
    return {};
}

void on_second_instance(shell::App& app, const services::Services& s, const shell::SingleInstance::Launch& launch) {
    // The launch's arguments and folder are untrusted and unused: only the count is logged.
    base::log::info(kTarget, "single_instance.second_launch pid=" + std::to_string(launch.pid) +
                                 " args=" + std::to_string(launch.args.size()));
    s.windows->open_settings(app, std::nullopt);
}

void handle_menu_event(shell::App& app, const services::Services& s, const std::string& id) {
    if (id == "toolbar_expanded")
        s.toolbar->set_toolbar_expanded(app, true);
    else if (id == "toolbar_unexpanded")
        s.toolbar->set_toolbar_expanded(app, false);
    else if (id == "toolbar_invisible")
        s.toolbar->set_toolbar_visible(app, false);
    else if (id == "context_menu_settings")
        tray::open_settings(app, s);
}

namespace {

struct Restart {
    std::function<base::Status()> fn;
};

}  // namespace

base::Status restart_program(shell::App& app) {
    auto* restart = app.try_state<Restart>();
    if (!restart) return base::fail("the program cannot restart itself here");
    return restart->fn();
}

int run(Platform& platform, services::Services given) {
    StepTimes before;
    // What the process did before it got here: loading its libraries, its static data.
    if (platform.process_age)
        if (auto age = platform.process_age()) before.steps.emplace_back("process_start", *age);
    StepClock clock(before);
    shell::mark_main_thread();

    // The context is built once, on a thread with a large stack, as the generated code needs; the
    // identity, the tray's icon and the pages' assets all come from it.
    std::shared_ptr<const context::AppContext> ctx;
    bool context_panicked = false;
    {
        auto thread = shell::spawn_thread("app-context", kContextThreadStack, [&] {
            try {
                ctx = platform.build_context
                          ? platform.build_context()
                          : std::make_shared<const context::AppContext>(context::build_app_context());
            } catch (...) {
                context_panicked = true;
            }
        });
        if (!thread) {
            std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", thread.error().c_str());
            return 101;
        }
        thread->join();
    }
    if (context_panicked || !ctx) {
        std::fprintf(stderr, "the generated application context panicked during its creation\n");
        return 101;
    }
    const shell::Identity identity{ctx->config.product_name, ctx->config.version, ctx->config.identifier};
    clock.mark("context");

    // A second launch forwards itself and ends before it touches the running instance's log.
    auto instance = platform.single_instance(identity.identifier);
    if (instance && !(*instance)->is_primary()) {
        auto forwarded = (*instance)->forward(platform.current_launch());
        if (!forwarded) std::fprintf(stderr, "%s\n", forwarded.error().c_str());
        return 0;
    }

    clock.mark("single_instance");
    auto paths = platform.resolve_paths(identity.identifier);
    auto loop = platform.make_loop();
    if (!loop) {
        std::fprintf(stderr, "error while running tamberlo application: no event loop\n");
        return 101;
    }
    // The application outlives run(): after the exit hooks its pools may still run tasks that
    // wait on the network or a disk (the update check waits up to its deadline), and the caller
    // ends the process without waiting for them, as a quit must.
    // So do the services such tasks use.
    shell::App& app = keep_until_process_ends(
        std::make_shared<shell::App>(identity, paths ? *paths : shell::Paths{}, std::move(loop)));
    services::Services& services =
        keep_until_process_ends(std::make_shared<services::Services>(std::move(given)));
    context::manage(app, ctx);
    clock.mark("loop");

    // The plug-ins in their order. Those whose facilities arrive with other parts of the program
    // have nothing to set up here yet.
    std::shared_ptr<shell::logging::Facility> log;
    for (const auto& plugin : plugin_order()) {
        if (plugin == "logging") {
            shell::logging::Options options;
            if (paths) options.folder = logging::log_folder(app);
            options.product_name = app.identity().product_name;
            options.to_stdout = platform.log_to_stdout;
            // The file also moves aside during the run: prune after each move as at start.
            if (paths)
                options.after_rotation = [folder = options.folder, product = options.product_name] {
                    logging::prune_rotated_logs(folder, product);
                };
            log = std::make_shared<shell::logging::Facility>(std::move(options));
            shell::logging::Facility::install(log);
            set_panic_flush([log] { log->flush(); });
            if (!paths)
                base::log::warn(kTarget, "log file unavailable, logging to standard output only: " + paths.error());
            else if (!log->file_open())
                base::log::warn(kTarget, "log file unavailable, logging to standard output only: " + log->file_error());
        } else if (plugin == "single instance") {
            if (instance)
                (*instance)->listen([&app, &services](const shell::SingleInstance::Launch& launch) {
                    on_second_instance(app, services, launch);
                });
            else
                base::log::warn(kTarget, "single instance unavailable: " + instance.error());
        }
    }
    app.manage<Restart>([&instance, log] {
        return shell::restart_process(instance ? instance->get() : nullptr, [log] {
            if (log) log->flush();
        });
    });
    clock.mark("plugins");
    if (platform.make_tray) app.set_tray(platform.make_tray(app.loop()));
    clock.mark("tray_host");
    if (platform.wire_services) platform.wire_services(app, services);
    clock.mark("services");

    // The managed states, registered before anything can look them up.
    services.overlay->register_states(app);

    clock.mark("states");
    SetupEnv env{platform.cursor_pipe_wait, platform.os_version, {}};
    app.loop().post([&] {
        // The wait for the loop's first turn.
        clock.mark("loop_start");
        env.before = before;
        auto result = setup(app, services, env);
        if (!result) {
            shell::report_panic("Failed to setup app: " + result.error());
            app.loop().quit(101);
            return;
        }
        if (platform.after_setup) platform.after_setup(app, services);
    });
    const int code = app.loop().run();
    // The log stays installed: threads still at work may write until the process ends.
    if (log) log->flush();
    return code;
}

}  // namespace tamberlo_desktop_lib::lib
