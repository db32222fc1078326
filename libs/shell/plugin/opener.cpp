// The opener plug-in's `open` and the checks of the one opener (see opener.h). Pages may write
// files in the scope, so only kinds that show content are opened: an allow list, because the
// kinds that run code (programs, scripts, help files, shortcuts, installers, disk images, add-ins,
// remote-desktop files, ...) are too many to list and grow with every installed program.

#include "shell/plugin/opener.h"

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

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded once; a malformed escape stays as it is.
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Mail programs attach the files named in `attach=`, `attachment=` and the like, so a page could
// mail the user's files away. Decoded until nothing changes, so "%2561ttach" does not slip by.
bool mail_has_attachment(std::string_view address) {
    std::string text(address);
    for (int round = 0; round < 8; ++round) {
        std::string decoded = percent_decoded(text);
        if (decoded == text) break;
        text = std::move(decoded);
    }
    text = lower(text);
    for (std::size_t at = text.find_first_of("?&"); at != std::string::npos; at = text.find_first_of("?&", at + 1)) {
        std::size_t name = at + 1;
        while (name < text.size() && std::isspace(static_cast<unsigned char>(text[name]))) ++name;
        if (std::string_view(text).substr(name).starts_with("attach")) return true;
    }
    return false;
}

bool web_address_ok(const std::string& scheme, std::string_view text) {
    if (!plain_text(text)) return false;
    if (scheme == "tel") return text.size() > scheme.size() + 1;
    if (scheme == "mailto") return text.size() > scheme.size() + 1 && !mail_has_attachment(text);
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view rest = text.substr(scheme.size() + 1);
    if (!rest.starts_with("//")) return false;
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    return !authority.empty() && authority.find('\\') == std::string_view::npos;
}

// Kinds whose default programs only show them. Office documents without macros are here (their
// macro-enabled kinds are not); web pages, SVG and XML are not, as browsers run their scripts.
constexpr auto kContentKinds = std::to_array<std::string_view>({
    // documents and text
    ".txt", ".log", ".md", ".csv", ".tsv", ".rtf", ".pdf", ".xps", ".oxps", ".epub", ".odt", ".ods", ".odp",
    ".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".pps", ".ppsx", ".pot", ".potx",
    // pictures
    ".png", ".jpg", ".jpeg", ".jpe", ".jfif", ".gif", ".bmp", ".dib", ".tif", ".tiff", ".webp", ".ico", ".heic",
    ".heif", ".avif",
    // sound and video
    ".mp3", ".wav", ".wma", ".m4a", ".aac", ".flac", ".ogg", ".oga", ".opus", ".mid", ".midi", ".mp4", ".m4v",
    ".mov", ".avi", ".wmv", ".mkv", ".webm", ".mpg", ".mpeg", ".3gp",
});

bool content_kind(const fs::path& path) {
    const std::string ext = lower(path_to_text(path.extension()));
    return std::ranges::find(kContentKinds, ext) != kContentKinds.end();
}

// A folder or content file, judged by its name and by where its links lead.
base::Result<OpenTarget> judged_path(const fs::path& normal, const fs::path& real, const std::string& refused) {
    std::error_code ec;
    const auto type = fs::status(real, ec).type();
    if (type == fs::file_type::directory) return OpenTarget{path_to_text(normal), OpenKind::Folder};
    if (type != fs::file_type::regular || !content_kind(normal) || !content_kind(real)) return base::fail(refused);
    return OpenTarget{path_to_text(normal), OpenKind::File};
}

base::Result<OpenTarget> checked_page_target(App& app, const std::string& target) {
    const std::string refused = "not allowed to open: " + target;
    if (auto scheme = scheme_of(target)) {
        if (!web_address_ok(*scheme, target)) return base::fail(refused);
        return OpenTarget{target, OpenKind::Address};
    }
    auto normal = normal_absolute(path_from_text(target));
    if (!normal || !fs_scope(app).permits(*normal)) return base::fail(refused);
    auto real = resolve_links(*normal);
    if (!real) return base::fail(refused);
    return judged_path(*normal, *real, refused);
}

// A page's file is judged once more at the hand-over, by where it really is then.
base::Status open_checked(const OpenTarget& target) {
    if (target.kind != OpenKind::File) return open_path(target.text, target.kind);
    return open_path(target.text, OpenKind::File, [](const fs::path& real) { return content_kind(real); });
}

}  // namespace

bool is_web_address(std::string_view text) {
    const auto scheme = scheme_of(text);
    return scheme && (*scheme == "http" || *scheme == "https") && web_address_ok(*scheme, text);
}

base::Result<std::string> checked_open_target(App& app, const std::string& target) {
    auto checked = checked_page_target(app, target);
    if (!checked) return base::fail(checked.error());
    return checked->text;
}

base::Status open_for_page(App& app, const std::string& target) {
    auto checked = checked_page_target(app, target);
    if (!checked) return base::fail(checked.error());
    return open_checked(*checked);
}

base::Result<OpenTarget> checked_bookmark_target(App& app, const std::string& target) {
    const std::string refused = "not allowed to open: " + target;
    if (scheme_of(target)) return checked_page_target(app, target);
    auto normal = normal_absolute(path_from_text(target));
    if (!normal) return base::fail(refused);
    auto real = resolve_links(*normal);
    if (!real) return base::fail(refused);
    if (fs_scope(app).touches(*normal)) return judged_path(*normal, *real, refused);
    std::error_code ec;
    const auto type = fs::status(*real, ec).type();
    if (type == fs::file_type::directory) return OpenTarget{path_to_text(*normal), OpenKind::Folder};
    if (type == fs::file_type::regular) return OpenTarget{path_to_text(*normal), OpenKind::File};
    return base::fail(refused);
}

base::Status open_stored_bookmark(App& app, const std::string& target) {
    auto checked = checked_bookmark_target(app, target);
    if (!checked) return base::fail(checked.error());
    // Outside the pages' folders a file of any kind was the user's choice; inside, it is judged
    // again at the hand-over, by where it really is then.
    if (checked->kind != OpenKind::File) return open_checked(*checked);
    const bool writable = fs_scope(app).touches(path_from_text(checked->text));
    return open_path(checked->text, OpenKind::File, [&app, writable](const fs::path& real) {
        return writable || fs_scope(app).touches(real) ? content_kind(real) : true;
    });
}

base::Status open_folder(const fs::path& folder) { return open_path(path_to_text(folder), OpenKind::Folder); }

void install_opener(App& app) {
    registry(app).add_blocking("shell", "open", [](Call& call) -> base::Result<json> {
        auto path = required_string(call, "path");
        if (!path) return base::fail(path.error());
        if (optional(call, "with")) return base::fail("opening with a chosen program is not allowed");
        if (auto opened = open_for_page(call.app, *path); !opened) return base::fail(opened.error());
        return json(nullptr);
    });
}

}  // namespace shell::plugin
