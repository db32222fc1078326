/*
 * Reads the diagnostics' figures from Windows and the processor at the moment they are asked for.
 * make_win_collectors hands out WinCollectors behind the Collectors interface; it keeps no state,
 * so calls do not depend on each other's order. A figure that cannot be read comes back as an
 * empty optional, 0 or a shorter list, not as an error. Process data has two paths: all_processes
 * takes a snapshot of ids, parents and names, while process opens a single pid for its times,
 * working set and name.
 */
#include "desktop/app/brush_diagnostics_win.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <cpuid.h>

#include <cstring>

#include "base/utf.h"
#include "base/win/unique_handle.h"

namespace tamberlo_desktop_lib::brush_diagnostics {
namespace {

constexpr wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// The evergreen WebView2 runtime's client key of EdgeUpdate; its "pv" value is the version.
constexpr wchar_t kWebviewClient[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// WOW6432Node is where 64-bit Windows keeps the machine keys written by 32-bit programs.
constexpr wchar_t kWebviewClientWow[] =
    L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A missing value, one that is not text and one too long for the buffer all read as none.
std::optional<std::string> registry_text(HKEY root, const wchar_t* key, const wchar_t* value) {
    wchar_t buffer[512];
    // RegGetValueW takes the size in bytes, not in characters.
    DWORD size = sizeof buffer;
    if (::RegGetValueW(root, key, value, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return std::nullopt;
    buffer[std::size(buffer) - 1] = 0;
    return base::narrow(buffer);
}

// The cast comes before the shift because shifting a 32-bit value by 32 is undefined. High 1 and
// low 5 give 4294967301.
std::uint64_t filetime_100ns(const FILETIME& t) { return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Takes what follows the last separator of either kind; a path without one is returned whole, and
// an empty path stays empty.
std::string basename_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return base::narrow(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

// Working set and processor times; false when the process cannot be opened.
bool measure(std::uint32_t pid, ProcessEntry& entry, std::wstring* image = nullptr) {
    // This right is granted for more processes than PROCESS_QUERY_INFORMATION is.
    base::win::UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    FILETIME created, exited, kernel, user;
    // A query that fails leaves its field as the caller passed it, and measure still returns true.
    // Kernel and user time add up over all threads, so the sum can grow faster than the clock.
    if (::GetProcessTimes(process.get(), &created, &exited, &kernel, &user))
        entry.cpu_time_100ns = filetime_100ns(kernel) + filetime_100ns(user);
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(process.get(), &counters, sizeof counters)) entry.working_set = counters.WorkingSetSize;
    if (image) {
        wchar_t path[MAX_PATH * 2];
        // In: the room in characters. Out: the characters written without the closing zero, hence
        // the explicit length for the string.
        DWORD length = static_cast<DWORD>(std::size(path));
        if (::QueryFullProcessImageNameW(process.get(), 0, path, &length)) *image = std::wstring(path, length);
    }
    return true;
}

class WinCollectors final : public Collectors {
public:
    std::optional<std::string> product_name() override {
        return registry_text(HKEY_LOCAL_MACHINE, kCurrentVersion, L"ProductName");
    }
    std::optional<std::string> build_number() override {
        return registry_text(HKEY_LOCAL_MACHINE, kCurrentVersion, L"CurrentBuildNumber");
    }
    std::optional<std::string> webview2_version() override {
        for (auto [root, key] : {std::pair{HKEY_LOCAL_MACHINE, kWebviewClientWow}, std::pair{HKEY_LOCAL_MACHINE, kWebviewClient},
                                 std::pair{HKEY_CURRENT_USER, kWebviewClient}})
            if (auto version = registry_text(root, key, L"pv"); version && !version->empty() && *version != "0.0.0.0")
                return version;
        return std::nullopt;
    }
    std::optional<std::string> cpu_brand() override {
        unsigned int regs[12] = {};
        unsigned int top = __get_cpuid_max(0x80000000, nullptr);
        // The brand text is spread over the leaves 0x80000002 to 0x80000004, so the highest one
        // must exist.
        if (top < 0x80000004) return std::nullopt;
        for (unsigned int i = 0; i < 3; ++i)
            __get_cpuid(0x80000002 + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);
        // Three leaves of four 4-byte registers give 48 characters; the 49th stays zero and ends
        // the text even when all 48 are used.
        char text[49] = {};
        std::memcpy(text, regs, 48);
        std::string brand(text);
        // Some processors pad the brand with leading spaces; a text of nothing but spaces counts
        // as none.
        const auto first = brand.find_first_not_of(' ');
        return first == std::string::npos ? std::nullopt : std::optional<std::string>(brand.substr(first));
    }
    // Counts across all processor groups, since a single group holds at most 64.
    std::uint32_t logical_cpu_count() override { return ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS); }
    std::uint64_t memory_bytes() override {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        return ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
    }
    std::vector<DisplayDevice> display_devices() override {
        std::vector<DisplayDevice> out;
        // Indexes run upwards until the call refuses one. Devices are passed on with their flags
        // and without filtering, which is left to the caller.
        for (DWORD index = 0;; ++index) {
            DISPLAY_DEVICEW device{};
            device.cb = sizeof device;
            if (!::EnumDisplayDevicesW(nullptr, index, &device, 0)) break;
            const std::size_t length = wcsnlen(device.DeviceString, std::size(device.DeviceString));
            out.push_back({base::narrow(std::wstring_view(device.DeviceString, length)), device.StateFlags});
        }
        return out;
    }
    std::uint32_t self_pid() override { return ::GetCurrentProcessId(); }
    ProcessTable all_processes() override {
        ProcessTable table;
        // Failure here is INVALID_HANDLE_VALUE, whereas OpenProcess in measure returns null, so
        // the two need different handle wrappers.
        base::win::UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return table;
        PROCESSENTRY32W entry{};
        // Process32FirstW fails unless dwSize is set beforehand.
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
            ProcessEntry e;
            e.pid = entry.th32ProcessID;
            e.parent = entry.th32ParentProcessID;
            e.name = base::narrow(entry.szExeFile);
            table[e.pid] = std::move(e);
        }
        return table;
    }
    // The parent is not filled in here; parent links come from all_processes. If the image path
    // cannot be read, the entry is still returned with an empty name.
    std::optional<ProcessEntry> process(std::uint32_t pid) override {
        ProcessEntry e;
        e.pid = pid;
        std::wstring image;
        if (!measure(pid, e, &image)) return std::nullopt;
        e.name = basename_of(image);
        return e;
    }
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::shared_ptr<Collectors> make_win_collectors() { return std::make_shared<WinCollectors>(); }

}  // namespace tamberlo_desktop_lib::brush_diagnostics
