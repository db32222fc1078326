#pragma once
// The panic report: a C++ exception escaping a thread or a task, std::terminate, or a fault.
// The program installs one hook; every such event calls it on the thread where it happened.

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace shell {

struct PanicLocation {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

struct PanicInfo {
    PanicLocation location;
    std::optional<std::string> message;  // the payload when it is text
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Replaces the process-wide hook; the default one writes to standard error.
void set_panic_hook(PanicHook hook);

// Runs the hook for a panic at `where` with the given payload text.
void report_panic(std::optional<std::string> message,
                  std::source_location where = std::source_location::current());
void report_panic(const PanicInfo& info);

// The text of the exception being handled (call inside a catch block), or none when it is not a
// std::exception or a string.
std::optional<std::string> current_exception_text();

// Runs fn; an exception escaping it is reported as a panic at `where` and swallowed. Returns
// false when fn panicked.
bool run_catching(const std::function<void()>& fn, std::source_location where);

// Thread identity used by the report: the given name ("main" for the thread that called
// mark_main_thread, "unnamed" otherwise) and a process-wide number, 1 for the main thread.
void mark_main_thread();
void set_current_thread_name(std::string name);
std::string current_thread_name();
std::uint64_t current_thread_number();
bool is_main_thread();

// The current thread's stack, one frame per line ("  N: module+0xOFFSET" or a symbol where the
// build's debug information gives one). `skip` frames of the caller are left out.
std::string capture_backtrace(int skip = 0);

// Installs std::terminate and, on Windows, unhandled-fault reporting through the hook.
void install_fatal_handlers();

}  // namespace shell
