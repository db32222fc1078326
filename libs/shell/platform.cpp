#include "shell/platform.h"

#include <charconv>

namespace shell {

std::string encode_launch(const SingleInstance::Launch& launch) {
    std::string bytes = std::to_string(launch.pid);
    bytes += '\0';
    bytes += launch.cwd;
    for (const auto& arg : launch.args) {
        bytes += '\0';
        bytes += arg;
    }
    // An oversized launch is cut to the limit decode_launch enforces; arguments at the end are
    // shortened or lost.
    if (bytes.size() > kMaxLaunchBytes) bytes.resize(kMaxLaunchBytes);
    return bytes;
}

base::Result<SingleInstance::Launch> decode_launch(std::string_view bytes) {
    if (bytes.size() > kMaxLaunchBytes) return base::fail("launch message too long");
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = bytes.find('\0', start);
        // Empty fields are kept, so an empty argument survives the trip. The bytes "7", null,
        // "C:", null, null, "a" give the parts "7", "C:", "" and "a".
        parts.push_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (parts.size() < 2) return base::fail("launch message without working folder");
    SingleInstance::Launch launch;
    const auto pid = parts[0];
    auto [ptr, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), launch.pid);
    // The number must fill the whole field: "12x" stops at the x and is refused.
    if (ec != std::errc() || ptr != pid.data() + pid.size() || pid.empty()) return base::fail("launch message without pid");
    launch.cwd = parts[1];
    for (std::size_t i = 2; i < parts.size(); ++i) launch.args.emplace_back(parts[i]);
    return launch;
}

base::Status restart_steps(SingleInstance* instance, const std::function<void()>& flush_log,
                           const std::function<base::Status()>& start_copy) {
    // Both the log callback and the instance are optional; the start step is not.
    if (flush_log) flush_log();
    if (instance) instance->release();
    return start_copy();
}

#ifndef _WIN32
// The portable build has no desktop shell to hand a path to.
base::Status open_path(const std::string& path, OpenKind, const std::function<bool(const std::filesystem::path&)>&) {
    return base::fail("failed to open target: " + path);
}
base::Status set_autostart(const std::string&, bool) { return base::fail("autostart is only available on Windows"); }
base::Result<bool> autostart_enabled(const std::string&) { return false; }
base::Status restart_process(SingleInstance*, const std::function<void()>&) {
    return base::fail("restart is only available on Windows");
}
#endif

}  // namespace shell
