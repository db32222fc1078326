// The opener plug-in's `open`: web addresses of a few schemes, and files and folders inside the
// file-system scope, handed to the system. Pages may write files in the scope, so files of the
// kinds the system would run (programs, scripts, shortcuts) are not opened: writing one and
// opening it would run anything.

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "shell/platform.h"
#include "shell/plugin/folders.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/scope.h"

namespace shell::plugin {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The scheme of an address ("https"), none for a path; a drive letter is not a scheme.
std::optional<std::string> scheme_of(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    for (char c : text.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return lower(text.substr(0, colon));
}

bool plain_text(std::string_view text) {
    return std::ranges::none_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7f || c == ' '; });
}

bool web_address_ok(const std::string& scheme, std::string_view text) {
    if (!plain_text(text)) return false;
    if (scheme == "mailto" || scheme == "tel") return text.size() > scheme.size() + 1;
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view rest = text.substr(scheme.size() + 1);
    if (!rest.starts_with("//")) return false;
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    return !authority.empty() && authority.find('\\') == std::string_view::npos;
}

constexpr std::array<std::string_view, 40> kRunnable = {
    ".exe", ".com", ".bat", ".cmd", ".ps1", ".psm1", ".psd1", ".vbs", ".vbe", ".js", ".jse", ".wsf", ".wsh", ".msi",
    ".msp", ".msc", ".scr", ".pif", ".lnk", ".url", ".hta", ".cpl", ".jar", ".reg", ".inf", ".appref-ms",
    ".application", ".settingcontent-ms", ".library-ms", ".search-ms", ".scf", ".gadget", ".msh", ".mshxml",
    ".ws", ".sct", ".dll", ".sys", ".diagcab", ".appx"};

bool runnable(const fs::path& path) {
    const std::string ext = lower(path_to_text(path.extension()));
    return std::ranges::find(kRunnable, ext) != kRunnable.end();
}

// What `open` would hand to the system for `target`, or the refusal.
base::Result<std::string> open_target(App& app, const std::string& target) {
    const std::string refused = "not allowed to open: " + target;
    if (auto scheme = scheme_of(target)) {
        if (!web_address_ok(*scheme, target)) return base::fail(refused);
        return target;
    }
    auto normal = normal_absolute(path_from_text(target));
    if (!normal || !fs_scope(app).permits(*normal)) return base::fail(refused);
    std::error_code ec;
    if (!fs::is_directory(*normal, ec) && runnable(*normal)) return base::fail(refused);
    return path_to_text(*normal);
}

}  // namespace

void install_opener(App& app) {
    registry(app).add_blocking("shell", "open", [](Call& call) -> base::Result<json> {
        auto path = required_string(call, "path");
        if (!path) return base::fail(path.error());
        if (optional(call, "with")) return base::fail("opening with a chosen program is not allowed");
        auto target = open_target(call.app, *path);
        if (!target) return base::fail(target.error());
        if (auto opened = open_path(*target); !opened) return base::fail(opened.error());
        return json(nullptr);
    });
}

}  // namespace shell::plugin
