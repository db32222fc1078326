// The log plug-in's `log`: a page's record in the program's log. Page text is not trusted: the
// record's target is the shell's own name for the calling webview, never the page's choice; the
// page's location goes inside the message; length is bounded. The log writer escapes control
// characters of every record, so a page cannot forge lines of its own.

#include <string>

#include "base/log.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxMessage = 16 * 1024;
constexpr std::size_t kMaxLocation = 256;

std::string bounded(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // Never cut inside a UTF-8 sequence, so the record stays valid text.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "…";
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
        text = bounded(text, kMaxMessage);
        if (*location && !(*location)->empty()) text += " location=" + bounded(**location, kMaxLocation);
        base::log::write(kLevels[*level - 1], "webview:" + call.label, text);
        return json(nullptr);
    });
}

}  // namespace shell::plugin
