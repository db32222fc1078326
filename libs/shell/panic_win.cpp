/*
 * Turns stacks and fatal events into report text on Windows. Code addresses are written relative
 * to their module, so a line means the same wherever the module was loaded. The two fatal handlers
 * put a marker where the source file would stand and hand the result to report_panic on the
 * failing thread; they take effect once install_fatal_handlers has registered them.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/utf.h"
#include "shell/panic.h"

namespace shell {
namespace {

// "module+0xOFFSET" for one code address; the module is the file name without its folder.
std::string frame_text(void* address) {
    HMODULE module = nullptr;
    // FROM_ADDRESS makes the call read its second argument as an address inside a module, and
    // UNCHANGED_REFCOUNT means no FreeLibrary is owed. An address outside every module is printed
    // as a bare pointer.
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module)) {
        char text[32];
        std::snprintf(text, sizeof text, "%p", address);
        return text;
    }
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring name(path, length);
    if (auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
    char offset[32];
    // A module handle is its load address: 0x50001234 in a module loaded at 0x50000000 gives
    // "+0x1234".
    std::snprintf(offset, sizeof offset, "+0x%llx",
                  static_cast<unsigned long long>(static_cast<char*>(address) - reinterpret_cast<char*>(module)));
    return base::narrow(name) + offset;
}

std::string frames_text(void* const* frames, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "  " + std::to_string(i) + ": " + frame_text(frames[i]) + "\n";
    if (!text.empty()) text.pop_back();
    return text;
}

[[noreturn]] void on_terminate() {
    std::optional<std::string> text;
    // std::terminate can also be reached with no exception in flight, for example by destroying a
    // joinable thread; the fixed text below covers that.
    if (std::current_exception()) text = current_exception_text();
    report_panic(PanicInfo{{"<terminate>", 0, 0}, text ? text : std::optional<std::string>("std::terminate called")});
    std::abort();
}

LONG WINAPI on_unhandled_fault(EXCEPTION_POINTERS* pointers) {
    char text[96];
    const auto* record = pointers->ExceptionRecord;
    std::snprintf(text, sizeof text, "unhandled exception 0x%08lx at %s",
                  static_cast<unsigned long>(record->ExceptionCode), frame_text(record->ExceptionAddress).c_str());
    report_panic(PanicInfo{{"<fault>", 0, 0}, std::string(text)});
    // Reporting does not handle the fault: the search goes on, so the system's own treatment of it
    // still follows.
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

std::string capture_backtrace(int skip) {
    void* frames[62];
    // The extra 1 drops this function's own frame, so skip counts from the caller.
    const USHORT count = ::RtlCaptureStackBackTrace(static_cast<DWORD>(1 + skip), 62, frames, nullptr);
    return frames_text(frames, count);
}

void install_fatal_handlers() {
    std::set_terminate(on_terminate);
    ::SetUnhandledExceptionFilter(on_unhandled_fault);
}

}  // namespace shell
