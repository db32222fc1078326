/*
 * Turns raw figures from a replaceable Collectors object into two kinds of JSON log line. The
 * start-up path reads the monitors on the calling thread, then builds and logs the environment
 * report on the blocking pool. The sampling path checks the session text and passes it to one
 * process-wide Sampler, which finds the WebView2 processes descended from this one and compares
 * their CPU times with those of the previous sample. Collectors must be registered before the
 * first valid sample, because the Sampler keeps the ones it was built with.
 */
#include "desktop/app/brush_diagnostics.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/app.h"
#include "shell/webview/window.h"

namespace tamberlo_desktop_lib::brush_diagnostics {
namespace {

using Clock = std::chrono::steady_clock;

// Until the platform registers its own: nothing is known, nothing is listed.
struct UnknownCollectors final : Collectors {
    std::optional<std::string> product_name() override { return std::nullopt; }
    std::optional<std::string> build_number() override { return std::nullopt; }
    std::optional<std::string> webview2_version() override { return std::nullopt; }
    std::optional<std::string> cpu_brand() override { return std::nullopt; }
    std::uint32_t logical_cpu_count() override { return 0; }
    std::uint64_t memory_bytes() override { return 0; }
    std::vector<DisplayDevice> display_devices() override { return {}; }
    std::uint32_t self_pid() override { return 0; }
    ProcessTable all_processes() override { return {}; }
    std::optional<ProcessEntry> process(std::uint32_t) override { return std::nullopt; }
    // Time stays real here, so a Sampler over these collectors still keeps its spacing between
    // samples.
    Clock::time_point now() override { return Clock::now(); }
};

std::mutex& collectors_mutex() {
    static std::mutex m;
    return m;
}
// Read or write the slot only with collectors_mutex() held. It never holds null, so callers use
// the result without a check.
std::shared_ptr<Collectors>& collectors_slot() {
    static std::shared_ptr<Collectors> slot = std::make_shared<UnknownCollectors>();
    return slot;
}

// The size check comes first because std::equal reads as many characters from b as a has.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::int64_t whole_ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

nlohmann::json text_or_null(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

constexpr std::uint32_t kAttachedToDesktop = 0x1;

}  // namespace

bool valid_session(std::string_view session) {
    return session.size() == 32 && std::all_of(session.begin(), session.end(), [](unsigned char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

void set_platform_collectors(std::shared_ptr<Collectors> collectors) {
    std::lock_guard lock(collectors_mutex());
    // Null puts the unknown collectors back. A caller that already took the old pointer keeps that
    // object alive through its own share.
    collectors_slot() = collectors ? std::move(collectors) : std::make_shared<UnknownCollectors>();
}

std::shared_ptr<Collectors> platform_collectors() {
    std::lock_guard lock(collectors_mutex());
    return collectors_slot();
}

// No product name gives none. A missing or unparsable build counts as 0 and leaves the name alone:
// "Windows 10 Pro" with build "22631" becomes "Windows 11 Pro", with "19045" it stays. Both search
// texts have 11 characters, so the next search starts right behind the replacement.
std::optional<std::string> os_name(const std::optional<std::string>& product, const std::optional<std::string>& build) {
    if (!product) return std::nullopt;
    std::string out = *product;
    long number = 0;
    try {
        number = build ? std::stol(*build) : 0;
    } catch (...) {
    }
    if (number >= 22000)
        for (auto at = out.find("Windows 10 "); at != std::string::npos; at = out.find("Windows 10 ", at + 11))
            out.replace(at, 11, "Windows 11 ");
    return out;
}

std::set<std::string> list_display_devices(const std::vector<DisplayDevice>& devices) {
    std::set<std::string> names;
    for (const auto& d : devices)
        if (d.state_flags & kAttachedToDesktop) names.insert(d.name);
    return names;
}

nlohmann::json displays_json(const std::vector<shell::webview::MonitorInfo>& monitors) {
    auto out = nlohmann::json::array();
    for (const auto& m : monitors)
        out.push_back({{"height", m.size.height}, {"scale", m.scale_factor}, {"width", m.size.width}});
    return out;
}

nlohmann::json collect_system_report(Collectors& c, const std::string& version, const nlohmann::json& displays) {
    const auto build = c.build_number();
    // nlohmann's objects keep their keys in byte order, at every level.
    nlohmann::json report = nlohmann::json::object();
    report["version"] = version;
    report["pid"] = c.self_pid();
    report["os"] = text_or_null(os_name(c.product_name(), build));
    report["osBuild"] = text_or_null(build);
    report["webview2Version"] = text_or_null(c.webview2_version());
    report["cpu"] = text_or_null(c.cpu_brand());
    report["logicalCpuCount"] = c.logical_cpu_count();
    report["memoryBytes"] = c.memory_bytes();
    report["displayAdapters"] = list_display_devices(c.display_devices());
    report["displays"] = displays;
    return report;
}

// Walks up the parent links in the table, one ancestor per step. With self 100, a process 300
// whose parent is 200, whose parent is 100, is found in the second step. The limit of 16 also ends
// the walk if the links form a circle.
bool is_webview_process(const ProcessTable& table, std::uint32_t pid, std::uint32_t self_pid) {
    auto it = table.find(pid);
    if (it == table.end() || !ascii_iequal(it->second.name, kWebviewExe)) return false;
    const ProcessEntry* at = &it->second;
    for (int step = 0; step < 16; ++step) {
        if (at->parent == 0) return false;
        if (at->parent == self_pid) return true;
        auto parent = table.find(at->parent);
        if (parent == table.end()) return false;
        at = &parent->second;
    }
    return false;
}

std::vector<std::uint32_t> collect_webview_processes(const ProcessTable& table, std::uint32_t self_pid) {
    std::vector<std::uint32_t> out;
    for (const auto& [pid, entry] : table)
        if (pid != self_pid && is_webview_process(table, pid, self_pid)) out.push_back(pid);
    return out;
}

// Gives the share of one logical processor used since this pid was last seen: 20,000,000 more
// units are 2 s, and over 4 s that is 50. Several busy threads can take it above 100. The first
// sighting gives none and only stores the starting point.
std::optional<double> Sampler::cpu_percent(const ProcessEntry& entry, Clock::time_point at) {
    std::optional<double> percent;
    if (auto it = seen_.find(entry.pid); it != seen_.end() && at > it->second.at) {
        // The min turns a counter lower than the stored one into 0; the unsigned subtraction would
        // otherwise wrap to a huge value.
        const double busy_s = double(entry.cpu_time_100ns - std::min(entry.cpu_time_100ns, it->second.cpu_time_100ns)) / 1e7;
        const double wall_s = std::chrono::duration<double>(at - it->second.at).count();
        percent = busy_s / wall_s * 100.0;
    }
    seen_[entry.pid] = {entry.cpu_time_100ns, at};
    return percent;
}

std::optional<std::string> Sampler::sample_webview_resources(const std::string& session) {
    std::lock_guard lock(mutex_);
    auto& c = *collectors_;
    const auto started = c.now();
    // Copied before last_sample_ is overwritten, since the interval and the null-or-number choices
    // below need the old value. A refused call leaves last_sample_ alone, so frequent calls cannot
    // postpone the next sample.
    const auto previous = last_sample_;
    if (previous && started - *previous < kMinInterval) return std::nullopt;
    last_sample_ = started;

    const std::uint32_t self = c.self_pid();
    // With samples every 4 s from 0, the scans fall at 0 s and 32 s. A webview process started in
    // between is not counted until the next scan.
    last_full_ = !last_scan_ || started - *last_scan_ >= kFullScanInterval;
    if (last_full_) {
        webview_pids_ = collect_webview_processes(c.all_processes(), self);
        last_scan_ = started;
    }
    // Only this process and the known webview processes are read in every sample.
    const auto measured_at = c.now();
    nlohmann::json app = nullptr;
    if (auto own = c.process(self)) {
        const auto percent = cpu_percent(*own, measured_at);
        app = {{"cpuPercent", previous && percent ? nlohmann::json(*percent) : nlohmann::json(nullptr)},
               {"memoryBytes", own->working_set}};
    }
    std::uint64_t count = 0, memory = 0;
    double cpu = 0;
    for (auto pid : webview_pids_) {
        auto entry = c.process(pid);
        // The pid may have ended or now belong to another program. Dropping its stored time keeps
        // a later process with that number from being measured against it.
        if (!entry || !ascii_iequal(entry->name, kWebviewExe)) {
            seen_.erase(pid);
            continue;
        }
        ++count;
        memory += entry->working_set;
        // A process seen for the first time adds to count and memory, but to the CPU sum only from
        // its next sample.
        if (auto percent = cpu_percent(*entry, measured_at)) cpu += *percent;
    }
    nlohmann::json sample = nlohmann::json::object();
    sample["session"] = session;
    sample["intervalMs"] = previous ? nlohmann::json(whole_ms(started - *previous)) : nlohmann::json(nullptr);
    sample["app"] = app;
    sample["webview2ProcessCount"] = count;
    // Null means that no webview process was found, as distinct from a measured 0.
    sample["webview2MemoryBytes"] = count ? nlohmann::json(memory) : nlohmann::json(nullptr);
    sample["webview2CpuPercent"] = previous && count ? nlohmann::json(cpu) : nlohmann::json(nullptr);
    sample["collectionMs"] = whole_ms(c.now() - started);
    return sample.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void spawn_startup_report(shell::App& app, std::function<void()> then) {
    const std::string version = app.identity().version;
    nlohmann::json displays = nullptr;
    // Displays stay null when the monitors cannot be read; an empty array means that none were
    // listed.
    if (auto monitors = shell::webview::platform_screen()->monitors()) displays = displays_json(*monitors);
    auto collectors = platform_collectors();
    app.blocking().spawn([version, displays = std::move(displays), collectors, then = std::move(then)] {
        try {
            const auto report = collect_system_report(*collectors, version, displays);
            // The replace handler substitutes invalid UTF-8 in device or product names, where the
            // default handler would throw and lose the report.
            base::log::info(kTarget, "[brush] environment " + report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        } catch (const std::exception& e) {
            base::log::warn(kTarget, std::string("[brush] environment could not be collected: ") + e.what());
        }
        // Pruning runs whether or not the report was logged.
        if (then) then();
    });
}

base::Status sample_webview_resources(const std::string& session) {
    // Checked before the sampler is touched, so a bad session does not use up the 4 s interval.
    if (!valid_session(session)) return base::fail(kInvalidSession);
    static Sampler sampler(platform_collectors());
    if (auto line = sampler.sample_webview_resources(session)) base::log::info(kTarget, "[brush] resources " + *line);
    return {};
}

}  // namespace tamberlo_desktop_lib::brush_diagnostics
