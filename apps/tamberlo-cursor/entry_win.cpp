/*
 * Runs an overlay program from start to exit: it opens the log, installs the panic hook, runs the
 * event loop with the application, then takes both down and closes the log last. Logging comes
 * first because later failures are reported through it; until it is open, errors go to stderr and
 * end the process with 1.
 */
#include "entry_win.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/log.h"
#include "base/utf.h"
#include "cursor_app.h"
#include "overlay_log.h"
#include "panic_win.h"
#include "program.h"
#include "thread_names.h"

namespace tamberlo_cursor {
namespace {

base::Result<std::filesystem::path> log_folder() {
    PWSTR path = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
    if (FAILED(hr) || !path) {
        // The shell's buffer is the caller's to free even when the call fails.
        if (path) ::CoTaskMemFree(path);
        return base::fail("the local application data folder cannot be found");
    }
    std::filesystem::path folder(path);
    ::CoTaskMemFree(path);
    return folder / L"com.dervaniapp.desktop" / L"logs";
}

}  // namespace

int run_program() {
    ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);  // the manifest says the same
    set_thread_name("main");

    auto folder = log_folder();
    if (!folder) {
        std::fprintf(stderr, "%s: cannot log: %s\n", std::string(program().name).c_str(), folder.error().c_str());
        return 1;
    }
    LogOptions options;
    options.folder = *folder;
    options.stem = std::string(program().name);
    auto log = OverlayLog::open(std::move(options));
    if (!log) {
        std::fprintf(stderr, "%s: cannot log: %s\n", std::string(program().name).c_str(), log.error().c_str());
        return 1;
    }
    auto previous_sink = OverlayLog::install(*log);
    install_panic_hook();

    base::Status outcome;
    {
        EventLoop loop;
        auto app = std::make_unique<CursorApp>();
        try {
            // Exceptions thrown while the application starts arrive in the catch below, not in
            // outcome.
            outcome = loop.run(*app);
        } catch (...) {
            die(current_exception_description());
        }
        app.reset();
    }
    // A loop error is logged, yet the process still returns 0.
    if (!outcome) base::log::error(program().target, "Cursor event loop exited with an error: " + outcome.error());

    // The former sink returns before the log closes, so nothing is logged to a closed log.
    base::log::set_sink(std::move(previous_sink));
    log->reset();  // writes out the queue and ends the writer thread
    return 0;
}

}  // namespace tamberlo_cursor
