/*
 * Turns the folder names pages use into paths, and converts paths to and from UTF-8 text. A name
 * is looked up among the application's own paths first and then handed to user_folder, which has
 * one body per platform; the one here reads the environment.
 */
#include "shell/plugin/folders.h"

#include <cstdlib>
#include <string>

#include "base/utf.h"
#include "shell/app.h"

namespace shell::plugin {

namespace fs = std::filesystem;

fs::path path_from_text(std::string_view text) {
#ifdef _WIN32
    return fs::path(base::widen(text));
#else
    return fs::path(std::string(text));
#endif
}

std::string path_to_text(const fs::path& path) {
#ifdef _WIN32
    return base::narrow(path.native());
#else
    // File names here are bytes; the page gets text, with bad sequences replaced.
    return base::utf16_to_utf8(base::utf8_to_utf16(path.native()));
#endif
}

base::Result<fs::path> folder_by_name(App& app, std::string_view name) {
    const Paths& paths = app.paths();
    // An application path that was never set is empty, and is reported as an error instead of
    // being returned.
    auto known = [&](const fs::path& path) -> base::Result<fs::path> {
        if (path.empty()) return base::fail("the folder " + std::string(name) + " is not known");
        return path;
    };
    if (name == "appData" || name == "appConfig") return known(paths.app_data);
    if (name == "appLocalData") return known(paths.local_app_data);
    // The empty case is handled before joining, since an empty path joined with "logs" would give
    // the relative path "logs".
    if (name == "appLog") return known(paths.local_app_data.empty() ? fs::path() : paths.local_app_data / "logs");
    if (name == "appCache") return known(paths.local_app_data.empty() ? fs::path() : paths.local_app_data / "cache");
    if (name == "resource") return known(paths.resources);
    // A documents folder set in the application's paths wins; otherwise the name falls through to
    // the system's.
    if (name == "document" && !paths.documents.empty()) return paths.documents;
    // An outer none means the name is unknown; an error inside means the folder is known by name
    // but could not be found, and is passed on unchanged.
    if (auto user = user_folder(name)) return std::move(*user);
    return base::fail("unknown folder: " + std::string(name));
}

#ifndef _WIN32
std::optional<base::Result<fs::path>> user_folder(std::string_view name) {
    if (name == "temp") {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset.
        return base::Result<fs::path>(fs::path(tmp && *tmp ? tmp : "/tmp"));
    }
    // "" means the home folder itself, while nullptr marks an unknown name.
    const char* sub = name == "home"       ? ""
                      : name == "document" ? "Documents"
                      : name == "desktop"  ? "Desktop"
                      : name == "picture"  ? "Pictures"
                      : name == "download" ? "Downloads"
                                           : nullptr;
    if (!sub) return std::nullopt;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return base::Result<fs::path>(base::fail("the home folder is not known"));
    fs::path out(home);
    // Joining with "" would add a trailing separator to the home path.
    if (*sub) out /= sub;
    return base::Result<fs::path>(out);
}
#endif

}  // namespace shell::plugin
