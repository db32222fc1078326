/*
 * Makes and checks the identifiers that name draft and pack folders, sorts file names into kinds
 * by extension, and converts paths and system errors to text. new_id gathers clock, process id and
 * counter and leaves the layout to format_id; is_valid_id accepts that layout. The counter is the
 * one piece of shared state.
 */
#include "desktop/native_cursor_pack/ids.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "base/utf.h"
#include "desktop/native_cursor_pack/text.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace {

std::atomic<std::uint64_t> id_counter{0};

base::Result<std::filesystem::path> local_folder(const shell::App& app, const char* name) {
    const auto& base = app.paths().local_app_data;
    if (base.empty())
        return std::unexpected(std::string("The local application data folder is unknown"));
    return base / name;
}

// Digits are taken from the low end and put in front: 26 gives "a", then "1a". Zero needs its own
// answer, since the loop would leave the text empty.
std::string hex(unsigned __int128 value) {
    if (value == 0) return "0";
    std::string out;
    while (value) {
        out.insert(out.begin(), "0123456789abcdef"[unsigned(value & 0xF)]);
        value >>= 4;
    }
    return out;
}

}  // namespace

base::Result<std::filesystem::path> drafts_dir(const shell::App& app) {
    return local_folder(app, "native-cursor-drafts");
}
base::Result<std::filesystem::path> packs_dir(const shell::App& app) {
    return local_folder(app, "native-cursor-packs");
}

// 255, 16 and 0 give "ff-10-0". The longest result is 32 + 8 + 16 digits and two dashes, 58
// characters, within the 80 that is_valid_id allows.
std::string format_id(unsigned __int128 millis, std::uint32_t pid, std::uint64_t counter) {
    return hex(millis) + "-" + hex(pid) + "-" + hex(counter);
}

std::string new_id() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    // A clock set before 1970 counts as 0, because a negative number would turn into a huge one in
    // the unsigned cast below.
    const long long ms = since.count() < 0 ? 0 : duration_cast<milliseconds>(since).count();
#ifdef _WIN32
    const auto pid = static_cast<std::uint32_t>(_getpid());
#else
    const auto pid = static_cast<std::uint32_t>(getpid());
#endif
    // The atomic step gives each thread its own number, so identifiers made in the same
    // millisecond differ.
    return format_id(static_cast<unsigned __int128>(ms), pid, id_counter.fetch_add(1));
}

// Dots and separators are refused, so an accepted id is one plain folder name and can never be
// "..". The empty id is refused because joining it to a folder would name that folder itself.
bool is_valid_id(std::string_view id) {
    if (id.empty() || id.size() > 80) return false;
    for (char c : id) {
        const bool ok =
            c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!ok) return false;
    }
    return true;
}

namespace {
// Changes ASCII letters only, so the bytes of other UTF-8 characters and the current locale play
// no part.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}
// Takes what follows the last dot: "a.tar.ZIP" gives "zip", "name." gives an empty extension, and
// a name without a dot gives none.
std::optional<std::string> extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return ascii_lower(name.substr(dot + 1));
}
}  // namespace

std::optional<AssetKind> asset_kind(std::string_view name) {
    const auto ext = extension_of(name);
    if (!ext) return std::nullopt;
    if (*ext == "cur") return AssetKind::Cur;
    if (*ext == "ani") return AssetKind::Ani;
    if (*ext == "png") return AssetKind::Png;
    if (*ext == "inf") return AssetKind::Inf;
    return std::nullopt;
}

std::string_view kind_text(AssetKind kind) {
    switch (kind) {
        case AssetKind::Cur:
            return "cur";
        case AssetKind::Ani:
            return "ani";
        case AssetKind::Png:
            return "png";
        case AssetKind::Inf:
            return "inf";
    }
    return "";
}

bool is_zip_name(std::string_view name) {
    return extension_of(name) == "zip";
}

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    return base::narrow(path.native());
#else
    const auto& s = path.native();
    return text::decode_utf8_lossy({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
#endif
}

// Reverses path_text, except for names in which invalid sequences were replaced: those no longer
// lead to the original file.
std::filesystem::path path_from_text(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(base::widen(text));
#else
    return std::filesystem::path(std::string(text));
#endif
}

// Some systems end their messages with a line break, which would split the text before the number
// is added.
std::string os_error(const std::error_code& error) {
    std::string message = error.message();
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message + " (os error " + std::to_string(error.value()) + ")";
}

}  // namespace tamberlo_desktop_lib::native_cursor_pack
