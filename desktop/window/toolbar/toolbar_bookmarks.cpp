#include "desktop/window/toolbar/toolbar_bookmarks.h"

#include <nlohmann/json.hpp>

#include "desktop/command/ports.h"
#include "desktop/window/toolbar/toolbar.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::toolbar {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool has_control(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension and trailing blanks or dots.
bool is_device_name(std::string_view segment) {
    auto stem = segment.substr(0, segment.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string s;
    for (char c : stem) s += lower(c);
    if (s == "con" || s == "prn" || s == "aux" || s == "nul") return true;
    return s.size() == 4 && (s.starts_with("com") || s.starts_with("lpt")) && s[3] >= '1' && s[3] <= '9';
}

enum class Kind { Website, Local };

// Calls fn(kind, value) for every website and local bookmark of a list.
template <class F>
void each_in_list(const nlohmann::json& list, F&& fn) {
    if (!list.is_array()) return;
    for (const auto& b : list) {
        if (!b.is_object()) continue;
        auto type = b.find("type");
        auto value = b.find("value");
        if (type == b.end() || value == b.end() || !type->is_string() || !value->is_string()) continue;
        const auto& t = type->get_ref<const std::string&>();
        if (t == "website") fn(Kind::Website, value->get_ref<const std::string&>());
        else if (t == "local") fn(Kind::Local, value->get_ref<const std::string&>());
    }
}

// The page reads either the schemes or the legacy list; a target stored in any of them counts.
template <class F>
void each_stored(const std::optional<nlohmann::json>& config, const std::optional<nlohmann::json>& legacy, F&& fn) {
    if (config) {
        if (config->is_array()) each_in_list(*config, fn);
        if (config->is_object()) {
            if (auto top = config->find("bookmarks"); top != config->end()) each_in_list(*top, fn);
            if (auto schemes = config->find("schemes"); schemes != config->end() && schemes->is_array())
                for (const auto& s : *schemes)
                    if (s.is_object())
                        if (auto list = s.find("bookmarks"); list != s.end()) each_in_list(*list, fn);
        }
    }
    if (legacy) each_in_list(*legacy, fn);
}

}  // namespace

bool is_bookmark_web_address(std::string_view target) {
    if (has_control(target) || target.find(' ') != std::string_view::npos) return false;
    const auto colon = target.find("://");
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : target.substr(0, colon)) scheme += lower(c);
    if (scheme != "http" && scheme != "https" && scheme != "ftp") return false;
    // Something must follow the scheme: a host.
    const auto rest = target.substr(colon + 3);
    return !rest.empty() && rest.front() != '/' && rest.front() != '\\';
}

bool is_local_absolute_path(std::string_view target) {
    if (has_control(target) || target.size() < 3) return false;
    // "C:\x" or "C:/x": a drive of this machine. "\\server", "\\?\", "\\.\", "//x" and "\x" all
    // begin with a slash and are refused by the first test.
    if (!alpha(target[0]) || target[1] != ':' || (target[2] != '\\' && target[2] != '/')) return false;
    // A drive-relative form hidden further on ("C:\a\\?\b") is harmless, but stream names
    // ("file:stream") and device names are not content: no further colon.
    if (target.find(':', 2) != std::string_view::npos) return false;
    // A segment named like a device ("NUL", "com1.txt") is that device, whatever the folder.
    std::size_t start = 3;
    while (start <= target.size()) {
        auto end = target.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = target.size();
        if (is_device_name(target.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

base::Status check_bookmark_target(const std::optional<nlohmann::json>& config,
                                   const std::optional<nlohmann::json>& legacy, const std::string& target) {
    bool allowed = false;
    each_stored(config, legacy, [&](Kind kind, const std::string& value) {
        if (allowed || value != target) return;
        allowed = kind == Kind::Website ? is_bookmark_web_address(target) : is_local_absolute_path(target);
    });
    if (allowed) return {};
    return base::fail("failed to open target: " + target);
}

base::Status check_stored_bookmark(shell::App& app, const std::string& target) {
    const auto refused = [&] { return base::fail("failed to open target: " + target); };
    auto stores = command::ports(app).stores();
    if (!stores) return refused();
    auto store = stores->open(kStoreFile, shell::StoreOptions{{}, false});
    if (!store) return refused();
    return check_bookmark_target((*store)->get("bookmarkSchemeConfig"), (*store)->get("bookmarks"), target);
}

}  // namespace tamberlo_desktop_lib::window::toolbar
