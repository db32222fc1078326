/*
 * Turns failures into reports for one replaceable hook and gives threads the numbers and names
 * that such reports can use. Exceptions caught by run_catching and, outside Windows, calls to
 * std::terminate become a PanicInfo, which report_panic hands to the current hook. The hook is
 * shared by all threads and guarded by a mutex, while a thread's identity is thread-local and
 * needs no lock. The main thread has to call mark_main_thread before it is recognised as such.
 */
#include "shell/panic.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "base/utf_prefix.h"

#ifndef _WIN32
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#endif

namespace shell {
namespace {

std::mutex& hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

void default_hook(const PanicInfo& info) {
    std::fprintf(stderr, "panicked at %s:%u:%u%s%s\n", info.location.file.c_str(), info.location.line,
                 info.location.column, info.message ? ":\n" : "", info.message ? info.message->c_str() : "");
}

// Created on first use, so it also works during static initialisation. Callers must hold
// hook_mutex() while they use the reference.
PanicHook& hook() {
    static PanicHook current = default_hook;
    return current;
}

// Starts at 2 because 1 is reserved for the main thread; 0 in the next variable means that no main
// thread has been marked.
std::atomic<std::uint64_t> next_thread_number{2};
std::atomic<std::uint64_t> main_thread_number{0};

// Trivially destructible on purpose: mingw-w64's emulated TLS frees a thread's block before it
// runs destructors of its thread_local values, so a std::string here would free memory that
// another thread may already own.
struct ThreadIdentity {
    std::uint64_t number = 0;
    char name[64] = {};
};
static_assert(std::is_trivially_destructible_v<ThreadIdentity>);

ThreadIdentity& identity() {
    thread_local ThreadIdentity me;
    return me;
}

}  // namespace

void set_panic_hook(PanicHook new_hook) {
    std::lock_guard lock(hook_mutex());
    hook() = new_hook ? std::move(new_hook) : PanicHook(default_hook);
}

void report_panic(const PanicInfo& info) {
    PanicHook current;
    {
        std::lock_guard lock(hook_mutex());
        // Copied under the lock and called outside it, so a hook may report a panic or replace the
        // hook without deadlock. A call already under way keeps its own copy.
        current = hook();
    }
    // A hook that throws must not turn a report into a second failure.
    try {
        current(info);
    } catch (...) {
    }
}

void report_panic(std::optional<std::string> message, std::source_location where) {
    report_panic(PanicInfo{{where.file_name(), where.line(), where.column()}, std::move(message)});
}

// Rethrows the exception being handled to find its type, so it must be called while one is: a bare
// throw without one ends in std::terminate. An exception that is neither a std::exception nor a
// string gives nullopt.
std::optional<std::string> current_exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return std::string(s ? s : "");
    } catch (...) {
        return std::nullopt;
    }
}

bool run_catching(const std::function<void()>& fn, std::source_location where) {
    try {
        fn();
        return true;
    } catch (...) {
        // The location is the one passed in by the caller, since a caught exception does not tell
        // where it was thrown.
        report_panic(current_exception_text(), where);
        return false;
    }
}

void mark_main_thread() {
    auto& me = identity();
    me.number = 1;
    main_thread_number = 1;
}

void set_current_thread_name(std::string name) {
    auto& me = identity();
    // The limit is 63 bytes, which leaves the last of the 64 for the terminator. An empty name
    // brings back the fallback in current_thread_name.
    const auto length = base::utf8_prefix_length(name, sizeof me.name - 1);
    std::memcpy(me.name, name.data(), length);
    me.name[length] = '\0';
}

std::uint64_t current_thread_number() {
    auto& me = identity();
    // Numbers are handed out on a thread's first request, so they follow the order of asking, not
    // of starting.
    if (me.number == 0) me.number = next_thread_number.fetch_add(1);
    return me.number;
}

// Until a main thread is marked this is false for every thread, and asking does not use up a
// number.
bool is_main_thread() { return main_thread_number != 0 && current_thread_number() == main_thread_number; }

std::string current_thread_name() {
    const auto& me = identity();
    if (me.name[0] != '\0') return me.name;
    if (is_main_thread()) return "main";
    return "unnamed";
}

#ifndef _WIN32
std::string capture_backtrace(int skip) {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    std::string text;
    int index = 0;
    // Frame 0 is this function itself, so the walk starts at 1 and skip drops further callers; the
    // printed index still starts at 0.
    for (int i = 1 + skip; i < count; ++i, ++index) {
        Dl_info info{};
        text += "  " + std::to_string(index) + ": ";
        if (::dladdr(frames[i], &info) && info.dli_fname) {
            const char* module = info.dli_fname;
            if (const char* slash = std::strrchr(module, '/')) module = slash + 1;
            char offset[32];
            // The offset is counted from the module's load address, so it stays the same when the
            // module is loaded elsewhere in the next run.
            std::snprintf(offset, sizeof offset, "+0x%zx",
                          static_cast<std::size_t>(static_cast<char*>(frames[i]) -
                                                   static_cast<char*>(info.dli_fbase)));
            text += module;
            text += offset;
            if (info.dli_sname) {
                int status = 0;
                char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
                text += " ";
                text += status == 0 && demangled ? demangled : info.dli_sname;
                // The demangled name is allocated with malloc and belongs to the caller; on
                // failure it is null, which free accepts.
                std::free(demangled);
            }
        } else {
            char address[32];
            std::snprintf(address, sizeof address, "%p", frames[i]);
            text += address;
        }
        text += "\n";
    }
    if (!text.empty()) text.pop_back();
    return text;
}

namespace {
[[noreturn]] void on_terminate() {
    std::optional<std::string> text;
    // std::terminate can also be called with no exception in flight, and rethrowing then would
    // call terminate again from inside its own handler.
    if (std::current_exception()) text = current_exception_text();
    report_panic(PanicInfo{{"<terminate>", 0, 0}, text ? text : std::optional<std::string>("std::terminate called")});
    // A terminate handler must not return, so the process ends here once the hook has had its
    // turn.
    std::abort();
}
}  // namespace

void install_fatal_handlers() { std::set_terminate(on_terminate); }
#endif

}  // namespace shell
