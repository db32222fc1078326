/*
 * Picks an overlay executable, starts it, and turns the outcome into log lines and an optional
 * process id. The threaded entry point wraps the synchronous one, which makes one attempt per
 * program through the ProgramStarter callbacks. A failed attempt is logged where it happens, so
 * callers see an empty optional while the error code itself stays in the log.
 */
#include "desktop/window/cursor/cursor_launch.h"

#include <atomic>
#include <memory>

#include "base/log.h"
#include "desktop/window/cursor/cursor_queue.h"
#include "shell/thread.h"

namespace tamberlo_desktop_lib::window::cursor {

// Listed codes get a fixed sentence; any other code is printed twice, so 193 ends in "with code
// 193 WIN32_ERROR(193)".
std::string start_failure_text(std::string_view file_name, std::uint32_t error) {
    const std::string name(file_name);
    switch (error) {
        case 2:  // ERROR_FILE_NOT_FOUND
            return name + " 启动失败，文件未找到。";
        case 3:  // ERROR_PATH_NOT_FOUND
            return name + " 启动失败，路径未找到。";
        case 5:  // ERROR_ACCESS_DENIED
            return name + " 启动失败，拒绝访问。";
        case 8:  // ERROR_NOT_ENOUGH_MEMORY
            return name + " 启动失败，内存不足。";
        case 14:  // ERROR_OUTOFMEMORY
        case 1450:  // ERROR_NO_SYSTEM_RESOURCES
            return name + " 启动失败，操作系统内存不足或资源不足。";
        default:
            return "Failed to start " + name + " with code " + std::to_string(error) + " WIN32_ERROR(" +
                   std::to_string(error) + ")";
    }
}

namespace {

std::optional<std::uint32_t> start_one(const std::string& file_name, const ProgramStarter& starter, bool ui_access) {
    auto path = starter.path_of(file_name);
    // Without a path neither start callback runs; the log text equals the one start_failure_text
    // gives for code 3.
    if (!path) {
        base::log::error(kTarget, file_name + " 启动失败，路径未找到。");
        return std::nullopt;
    }
    base::log::info(kTarget, "Starting " + *path);
    // Both arms name members of the caller's starter, so the reference copies no std::function.
    const auto& start = ui_access && starter.start_ui_access ? starter.start_ui_access : starter.start;
    auto started = start(*path);
    if (!started) {
        base::log::error(kTarget, start_failure_text(file_name, started.error()));
        return std::nullopt;
    }
    base::log::info(kTarget, file_name + " started");
    return *started;
}

}  // namespace

std::optional<std::uint32_t> launch_overlay_program(bool topcursor, const ProgramStarter& starter) {
    base::log::info(kTarget, std::string("Pipe ready, launching cursor process (topcursor=") +
                                 (topcursor ? "true" : "false") + ")");
    if (topcursor) {
        // A missing path and a failed start both come back empty, so either one leads on to the
        // plain overlay.
        if (auto pid = start_one(kTopCursorExe, starter, true)) return pid;
        base::log::warn(kTarget, std::string(kTopCursorExe) + " unavailable; falling back to " + kCursorExe);
    }
    return start_one(kCursorExe, starter, false);
}

void launch_overlay_program_beside(bool topcursor, ProgramStarter starter,
                                   std::function<void(std::optional<std::uint32_t>)> decided,
                                   const ThreadStarter& spawn) {
    // Shared, not moved into the body: a spawn that fails may already have dropped its body. Run
    // once at most, whatever a failed spawn did with it.
    auto launch = std::make_shared<std::function<void()>>(
        [topcursor, starter = std::move(starter), decided = std::move(decided),
         ran = std::make_shared<std::atomic<bool>>(false)] {
            // exchange returns the earlier value, so only the first call gets past here. A spawn
            // that ran the body and then reported failure would otherwise start a second program
            // through the direct call below.
            if (ran->exchange(true)) return;
            decided(launch_overlay_program(topcursor, starter));
        });
    base::Status spawned;
    if (spawn) {
        // The body holds its own reference to launch, which keeps the closure alive after this
        // function has returned.
        spawned = spawn([launch] { (*launch)(); });
    } else if (auto thread = shell::spawn_thread("cursor-launch", 0, [launch] { (*launch)(); }); !thread) {
        spawned = std::unexpected(thread.error());
    }
    // The thread detaches: it ends once the program is started, or with the process.
    if (spawned) return;
    base::log::warn(kTarget, "failed to spawn thread: " + spawned.error() + "; starting the overlay program here");
    (*launch)();
}

}  // namespace tamberlo_desktop_lib::window::cursor
