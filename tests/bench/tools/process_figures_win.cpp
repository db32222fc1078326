/*
 * Reads the calling process's own figures through Win32 queries and formats them as text.
 * Resources start at zero and each query fills its own fields, so a query that fails shows as 0
 * and not as an error. CPU time is read separately as a running total, so the cost of a span is
 * the difference of two readings.
 */
#include "process_figures_win.h"

#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>

namespace bench {
namespace {

// EnumWindows visits the top-level windows of other processes too, hence the process id test.
// `count` carries a pointer to a long, and returning TRUE keeps the enumeration going.
BOOL CALLBACK count_own_window(HWND hwnd, LPARAM count) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == ::GetCurrentProcessId()) ++*reinterpret_cast<long*>(count);
    return TRUE;
}

}  // namespace

Resources resources() {
    Resources r;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (::K32GetProcessMemoryInfo(::GetCurrentProcess(),
                                  reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                  sizeof memory))
        r.working_set_mb = double(memory.WorkingSetSize) / (1024.0 * 1024.0);
    std::uint64_t committed = 0;
    MEMORY_BASIC_INFORMATION info{};
    // Each step jumps to the end of the region just described: base 0x10000 with size 0x2000 leads
    // to 0x12000. The walk ends when VirtualQuery fails, past the last address it can describe.
    for (auto* at = static_cast<const char*>(nullptr);
         ::VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        // Reserved ranges, mapped files and loaded images are left out.
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) committed += info.RegionSize;
        // A region of size zero would keep the walk at the same address forever.
        if (info.RegionSize == 0) break;
    }
    r.committed_mb = double(committed) / (1024.0 * 1024.0);
    r.gdi = long(::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS));
    r.user = long(::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS));
    DWORD handles = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &handles)) r.handles = long(handles);
    ::EnumWindows(&count_own_window, reinterpret_cast<LPARAM>(&r.windows));
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry{};
        // Thread32First fails unless the size is set beforehand.
        entry.dwSize = sizeof entry;
        // A thread snapshot covers the whole system, so threads are matched by owner.
        for (BOOL more = ::Thread32First(snapshot, &entry); more;
             more = ::Thread32Next(snapshot, &entry))
            if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++r.threads;
        ::CloseHandle(snapshot);
    }
    return r;
}

std::string describe(const Resources& r) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "working set %.1f MB, committed private %.1f MB, threads %ld, handles %ld, "
                  "top-level windows %ld, GDI %ld, USER %ld",
                  r.working_set_mb, r.committed_mb, r.threads, r.handles, r.windows, r.gdi, r.user);
    return line;
}

double cpu_ms() {
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    // FILETIME counts 100 ns units in two 32-bit halves; 25,000 units make 2.5 ms.
    auto ms = [](FILETIME t) {
        return double((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
               1e4;
    };
    return ms(kernel) + ms(user);
}

}  // namespace bench
