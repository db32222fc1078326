#pragma once
// The overlay program's crash report: any exception escaping a thread, std::terminate or a fault
// writes two error lines (what happened, then a backtrace), gives the user back the Windows
// cursor scheme, and ends the process.

#include <string_view>

namespace tamberlo_cursor {

// Installs the report for std::terminate and for faults that nothing handles.
void install_panic_hook();

// Writes the report's two lines for a failure on the calling thread.
void panic_hook(std::string_view description);

// Reloads the user's Windows cursor scheme, so that a crash never leaves the pointer replaced or
// blank. Safe to call from any thread and more than once.
void restore_cursor_scheme();

// Reports and ends the process with a failure status.
[[noreturn]] void die(std::string_view description);

// Runs a thread body; an exception escaping it is reported, then `on_panic` runs (the thread ends,
// the process goes on).
template <class Body, class OnPanic>
void run_thread_body(Body&& body, OnPanic&& on_panic);

}  // namespace tamberlo_cursor

#include <exception>
#include <string>

namespace tamberlo_cursor {

std::string current_exception_description();

template <class Body, class OnPanic>
void run_thread_body(Body&& body, OnPanic&& on_panic) {
    try {
        body();
    } catch (...) {
        panic_hook(current_exception_description());
        on_panic();
    }
}

}  // namespace tamberlo_cursor
