// The log plug-in's `log`: a page's record in the program's log. Page text is not trusted: line
// breaks are escaped so that a message cannot forge records of its own, and length is bounded.

#include <string>

#include "base/log.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxMessage = 16 * 1024;
constexpr std::size_t kMaxTarget = 128;

std::string one_line(std::string_view text, std::size_t limit) {
    std::string out;
    for (char c : text) {
        if (out.size() >= limit) {
            out += "…";
            break;
        }
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string key_value_text(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

void install_log(App& app) {
    registry(app).add_sync("log", "log", [](Call& call) -> base::Result<json> {
        auto level = required_integer(call, "level");
        if (!level) return base::fail(level.error());
        if (*level < 1 || *level > 5)
            return base::fail(invalid_arg_text(call, "level", "expected 1 (trace) to 5 (error)"));
        auto message = required_string(call, "message");
        if (!message) return base::fail(message.error());
        auto location = optional_string(call, "location");
        if (!location) return base::fail(location.error());
        std::string text = *message;
        if (auto pairs = optional(call, "keyValues")) {
            if (!pairs->is_object()) return base::fail(invalid_arg_text(call, "keyValues", "expected an object"));
            for (const auto& [key, value] : pairs->items()) text += " " + key + "=" + key_value_text(value);
        }
        // 1 trace ... 5 error; the facility counts the other way.
        static constexpr base::log::Level kLevels[] = {base::log::Level::Trace, base::log::Level::Debug,
                                                       base::log::Level::Info, base::log::Level::Warn,
                                                       base::log::Level::Error};
        const std::string target = *location && !(*location)->empty()
                                       ? one_line(**location, kMaxTarget)
                                       : "webview:" + call.label;
        base::log::write(kLevels[*level - 1], target, one_line(text, kMaxMessage));
        return json(nullptr);
    });
}

}  // namespace shell::plugin
