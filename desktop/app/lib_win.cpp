/*
 * Asks Windows for its product name and build number through the registry, and for the age of this
 * process through its creation time, giving nullopt when the answer cannot be had.
 */
#include <windows.h>

#include "base/utf.h"
#include "desktop/app/lib_win.h"

namespace tamberlo_desktop_lib::lib {
namespace {

std::string read_value(const wchar_t* name) {
    wchar_t buffer[256];
    DWORD size = sizeof buffer;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", name, RRF_RT_REG_SZ,
                       nullptr, buffer, &size) != ERROR_SUCCESS)
        return {};
    // size is in bytes and includes the terminating null: L"19045" gives 12, and 12 / 2 - 1 leaves
    // 5 characters. The test for zero keeps the subtraction from wrapping.
    return base::narrow(std::wstring_view(buffer, size / sizeof(wchar_t) ? size / sizeof(wchar_t) - 1 : 0));
}

}  // namespace

std::optional<OsVersion> windows_os_version() {
    OsVersion os{read_value(L"ProductName"), read_value(L"CurrentBuildNumber")};
    // One unreadable value still gives a result, with that field empty.
    if (os.product_name.empty() && os.build_number.empty()) return std::nullopt;
    return os;
}

std::optional<std::chrono::steady_clock::duration> process_age() {
    FILETIME created, exited, kernel, user, now;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return std::nullopt;
    ::GetSystemTimePreciseAsFileTime(&now);
    auto ticks = [](const FILETIME& t) { return (std::int64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    const std::int64_t age = ticks(now) - ticks(created);  // 100 ns units
    // The wall clock may have been set back since the process started.
    if (age < 0) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(age * 100));
}

}  // namespace tamberlo_desktop_lib::lib
