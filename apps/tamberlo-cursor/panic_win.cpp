/*
 * Turns an uncaught exception or an unhandled fault into two error records and then ends the
 * process. Both handlers set by install_panic_hook lead to die, which reports once, restores the
 * cursors and exits with status 101. panic_hook can also be called by itself, as run_thread_body
 * does, and then the process goes on. The one piece of shared state is the flag that lets a single
 * die call do the reporting.
 */
#include "panic_win.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "base/utf.h"
#include "program.h"
#include "thread_names.h"

namespace tamberlo_cursor {
namespace {

// Set by the first die call. A failure raised while that report is being written finds it set and
// goes directly to the exit instead of reporting again.
std::atomic<bool> dying{false};

std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Module and offset per frame: enough to find the place with the map file, without symbols.
std::string backtrace_text() {
    void* frames[62];
    // Skips the two innermost frames, normally this function and panic_hook, so that the list
    // starts at the code that reported.
    const USHORT count = ::RtlCaptureStackBackTrace(2, 62, frames, nullptr);
    std::string text;
    for (USHORT i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        HMODULE module = nullptr;
        std::string where = hex(address);
        // The first flag makes the call take an address inside a module instead of a name; the
        // second leaves the module's reference count alone, so nothing has to be released. An
        // address in no module keeps its plain hex form.
        if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(frames[i]), &module) &&
            reinterpret_cast<std::uintptr_t>(module) <= address) {
            wchar_t name[MAX_PATH];
            const DWORD length = ::GetModuleFileNameW(module, name, MAX_PATH);
            std::wstring path(name, length);
            // The offset from the load address stays the same when Windows loads the module
            // elsewhere: base 0x7ff600000000 and frame 0x7ff600001a2b give "name+0x1a2b".
            const auto slash = path.find_last_of(L"\\/");
            where = base::narrow(slash == std::wstring::npos ? path : path.substr(slash + 1)) + "+" +
                    hex(address - reinterpret_cast<std::uintptr_t>(module));
        }
        text += "  " + std::to_string(i) + ": " + where + "\n";
    }
    return text;
}

void on_terminate() { die(current_exception_description()); }

LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
    const auto* record = info->ExceptionRecord;
    die("fault " + hex(record->ExceptionCode) + " at " + hex(reinterpret_cast<std::uintptr_t>(record->ExceptionAddress)));
}

}  // namespace

// The exception's type is known only by catching it, so it is thrown again and matched here. With
// no exception in flight, as when a joinable std::thread is destroyed, the fixed text is returned.
std::string current_exception_description() {
    const auto pointer = std::current_exception();
    if (!pointer) return "terminate called without an active exception";
    try {
        std::rethrow_exception(pointer);
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text;
    } catch (...) {
        return "unknown exception";
    }
}

void restore_cursor_scheme() { ::SystemParametersInfoW(SPI_SETCURSORS, 0, nullptr, 0); }

void panic_hook(std::string_view description) {
    base::log::error(program().target, "panic pid=" + std::to_string(::GetCurrentProcessId()) +
                                           " thread=" + current_thread_name() + " thread_id=ThreadId(" +
                                           std::to_string(::GetCurrentThreadId()) + "): " + std::string(description));
    base::log::error(program().target, "panic backtrace:\n" + backtrace_text());
}

void die(std::string_view description) {
    if (!dying.exchange(true)) {
        panic_hook(description);
        restore_cursor_scheme();
    }
    // Ends without running static destructors or atexit handlers, which might touch broken state.
    // The report must therefore be in the file already, which holds because error records are
    // written on the calling thread.
    std::_Exit(101);
}

void install_panic_hook() {
    std::set_terminate(on_terminate);
    ::SetUnhandledExceptionFilter(on_fault);
}

}  // namespace tamberlo_cursor
