/*
 * Decides from the text alone, without touching the file system, whether a path is absolute and on
 * a local drive, and applies that test to the files a skin names. Network, device and NT forms are
 * ruled out by prefix before the platform's own rule for an absolute path runs. The skin check
 * stops at the first refused path.
 */
#include "cursor_protocol/local_path.h"

namespace cursor_protocol {
namespace {

bool separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool local_absolute_path(std::string_view path) {
    // A NUL would end the name early in C-style file calls, so the file opened would differ from
    // the text checked here.
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    // \\server\share, \\.\device, \\?\raw, //server and mixed forms all start with two separators.
    if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return false;
    // The NT object name space: \??\C:\...
    if (path.size() >= 4 && separator(path[0]) && path[1] == '?' && path[2] == '?' && separator(path[3])) return false;
#ifdef _WIN32
    const char drive = path[0];
    const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
    // "C:a.png" fails on its third character: without a separator it is relative to the drive's
    // current directory.
    return path.size() >= 3 && letter && path[1] == ':' && separator(path[2]);
#else
    return path[0] == '/';
#endif
}

base::Status check_local_skin_paths(const SkinData& skin) {
    auto check = [](const std::string& path) -> base::Status {
        if (path.empty() || local_absolute_path(path)) return {};
        return base::fail(std::string(kPathNotAllowed) + path);
    };
    for (const std::string* path : {&skin.normal, &skin.left, &skin.right})
        if (auto checked = check(*path); !checked) return checked;
    if (skin.native_pack)
        for (const auto& [role, path] : *skin.native_pack)
            if (auto checked = check(path); !checked) return checked;
    return {};
}

}  // namespace cursor_protocol
