#pragma once
// Drawing diagnostics: the environment report logged once at start, and the resource samples the
// canvas page asks for, so that reports of a slow pen can be matched with the machine and with the
// load of the webview processes. Both only log. The system's figures come through Collectors.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace shell {
class App;
namespace webview {
struct MonitorInfo;
}
}  // namespace shell

namespace tamberlo_desktop_lib::brush_diagnostics {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::brush_diagnostics";
inline constexpr char kInvalidSession[] = "Invalid brush session";
inline constexpr char kWebviewExe[] = "msedgewebview2.exe";

// Exactly 32 ASCII hexadecimal digits, either case.
bool valid_session(std::string_view session);

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::uint32_t parent = 0;  // 0: none known
    std::string name;          // the executable's file name
    std::uint64_t working_set = 0;
    std::uint64_t cpu_time_100ns = 0;  // kernel and user time together
};
using ProcessTable = std::map<std::uint32_t, ProcessEntry>;

struct DisplayDevice {
    std::string name;  // the device string
    std::uint32_t state_flags = 0;
};

// Where the figures come from. Every query may fail; a failure is none (or an empty list).
class Collectors {
public:
    virtual ~Collectors() = default;
    virtual std::optional<std::string> product_name() = 0;
    virtual std::optional<std::string> build_number() = 0;
    virtual std::optional<std::string> webview2_version() = 0;
    virtual std::optional<std::string> cpu_brand() = 0;
    virtual std::uint32_t logical_cpu_count() = 0;
    virtual std::uint64_t memory_bytes() = 0;
    virtual std::vector<DisplayDevice> display_devices() = 0;
    virtual std::uint32_t self_pid() = 0;
    // Every process of the system (the expensive scan).
    virtual ProcessTable all_processes() = 0;
    // One process, read again; none when it is gone.
    virtual std::optional<ProcessEntry> process(std::uint32_t pid) = 0;
    virtual std::chrono::steady_clock::time_point now() = 0;
};

// The collectors of this platform (registered by the Windows start-up); until then every figure is
// unknown.
void set_platform_collectors(std::shared_ptr<Collectors> collectors);
std::shared_ptr<Collectors> platform_collectors();

// "Windows 10 " becomes "Windows 11 " from build 22000 on.
std::optional<std::string> os_name(const std::optional<std::string>& product, const std::optional<std::string>& build);
// The attached adapters' names, each once, in byte order.
std::set<std::string> list_display_devices(const std::vector<DisplayDevice>& devices);
nlohmann::json displays_json(const std::vector<shell::webview::MonitorInfo>& monitors);
// The environment report; keys in byte order.
nlohmann::json collect_system_report(Collectors& c, const std::string& version, const nlohmann::json& displays);

// A WebView2 process of ours: named msedgewebview2.exe (any ASCII case), and this process is
// among its first 16 ancestors, each one before it still listed and with a parent.
bool is_webview_process(const ProcessTable& table, std::uint32_t pid, std::uint32_t self_pid);
std::vector<std::uint32_t> collect_webview_processes(const ProcessTable& table, std::uint32_t self_pid);

// One per process; serialises samples and keeps what the next percentage needs.
class Sampler {
public:
    static constexpr std::chrono::seconds kMinInterval{4};
    static constexpr std::chrono::seconds kFullScanInterval{30};

    explicit Sampler(std::shared_ptr<Collectors> collectors) : collectors_(std::move(collectors)) {}
    // The sample to log, or none when the call came sooner than 4 s after the last one.
    std::optional<std::string> sample_webview_resources(const std::string& session);
    bool last_was_full_scan() const { return last_full_; }

private:
    struct Seen {
        std::uint64_t cpu_time_100ns = 0;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<double> cpu_percent(const ProcessEntry& entry, std::chrono::steady_clock::time_point at);

    std::shared_ptr<Collectors> collectors_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_sample_;
    std::optional<std::chrono::steady_clock::time_point> last_scan_;
    std::vector<std::uint32_t> webview_pids_;
    std::map<std::uint32_t, Seen> seen_;
    bool last_full_ = false;
};

// The start-up report: reads the monitors here, logs on the blocking pool, then runs `then`
// there (the pruning of old logs), whether or not anything was logged.
void spawn_startup_report(shell::App& app, std::function<void()> then);
// The page command's job (blocking pool): one "[brush] resources " line at most per 4 s.
base::Status sample_webview_resources(const std::string& session);

}  // namespace tamberlo_desktop_lib::brush_diagnostics
