#pragma once
// The spine of tamberlo-desktop: the main function, the setup hook, the second-launch callback,
// the application-wide menu handler and the panic report.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "desktop/app/services/services.h"
#include "shell/app.h"
#include "shell/panic.h"
#include "shell/platform.h"

namespace tamberlo_desktop_lib::context {
struct AppContext;
}

namespace tamberlo_desktop_lib::lib {

inline constexpr char kTarget[] = "tamberlo_desktop_lib";
// The target of the line that times the setup's steps, apart from the start-up lines.
inline constexpr char kStepsTarget[] = "tamberlo_desktop_lib::startup";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
// How long start-up waits for the cursor pipe before it goes on without the overlay program.
inline constexpr std::chrono::milliseconds kCursorPipeWait{5000};

struct OsVersion {
    std::string product_name;
    std::string build_number;
};

// "os: <product> <build>", with "Windows 10 " read as "Windows 11 " from build 22000 on.
std::string os_line(const std::optional<OsVersion>& os);
std::string startup_line(std::string_view version, unsigned long pid);
unsigned long current_pid();

// Everything the start-up takes from the operating system, so that it runs under test.
struct Platform {
    // Builds the application context, on a thread of its own; empty: from the program's generated
    // data (context::build_app_context), which is what the program does.
    std::function<std::shared_ptr<const context::AppContext>()> build_context;
    std::function<base::Result<std::unique_ptr<shell::SingleInstance>>(const std::string& identifier)> single_instance;
    std::function<shell::SingleInstance::Launch()> current_launch;
    std::function<base::Result<shell::Paths>(const std::string& identifier)> resolve_paths;
    std::function<std::unique_ptr<shell::MainLoop>()> make_loop;
    std::function<std::unique_ptr<shell::TrayHost>(shell::MainLoop&)> make_tray;
    std::function<std::optional<OsVersion>()> os_version;
    // Services that need the built application (stores under its paths); may be empty.
    std::function<void(shell::App&, services::Services&)> wire_services;
    // Runs on the main thread after a successful setup; the program's test hooks live here.
    std::function<void(shell::App&, const services::Services&)> after_setup;
    bool log_to_stdout = true;
    std::chrono::milliseconds cursor_pipe_wait = kCursorPipeWait;
    // How long ago the process was created; empty or none: not reported.
    std::function<std::optional<std::chrono::steady_clock::duration>()> process_age;
};

// The shell's plug-ins, in the order they are set up.
const std::vector<std::string>& plugin_order();

// Runs the program; returns the exit code for the process.
int run(Platform& platform, services::Services services);

// Starts this program again and ends this one: the log is flushed and the single instance given up
// first. Fails (and this program goes on) when the copy cannot be started, or outside run().
base::Status restart_program(shell::App& app);

// How long each start-up step took, in the order they ran, and the line that reports them:
// "startup.steps report_ms=0.1 pipe_server_ms=2.3 ...".
struct StepTimes {
    std::vector<std::pair<std::string, std::chrono::steady_clock::duration>> steps;
    std::string line() const;
};

struct SetupEnv {
    std::chrono::milliseconds cursor_pipe_wait = kCursorPipeWait;
    std::function<std::optional<OsVersion>()> os_version;
    // The phases of run() before the setup, which the timing line reports first.
    StepTimes before;
};

base::Status setup(shell::App& app, const services::Services& services, const SetupEnv& env);
void on_second_instance(shell::App& app, const services::Services& services, const shell::SingleInstance::Launch& launch);
void handle_menu_event(shell::App& app, const services::Services& services, const std::string& id);

// The process-wide panic report: two Error records, then the log is flushed.
void panic_hook(const shell::PanicInfo& info);
// What panic_hook flushes; set by run once the log facility exists.
void set_panic_flush(std::function<void()> flush);
// Runs that flush now, when there is one (the hand-over to an installer).
void flush_log();

}  // namespace tamberlo_desktop_lib::lib
