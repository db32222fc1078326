/*
 * Turns scope patterns into folders of a shared FsScope, which later answers the path checks. Each
 * pattern is split into a base name, looked up in the given paths, and a sub-folder that is
 * checked part by part before it is joined. The first bad pattern fails the whole call, so a
 * half-built scope is not handed out.
 */
#include "desktop/context/asset_scope.h"

#include <string_view>

namespace tamberlo_desktop_lib::context {

namespace fs = std::filesystem;

base::Result<AssetScope> AssetScope::make(std::span<const std::string> patterns, const shell::Paths& paths) {
    AssetScope out;
    out.scope_ = std::make_shared<shell::plugin::FsScope>();
    for (const std::string& pattern : patterns) {
        const auto refused = [&] { return base::fail("not an asset scope pattern: " + pattern); };
        const auto slash = pattern.find('/');
        if (slash == std::string::npos || !pattern.ends_with("/**")) return refused();
        const std::string_view name = std::string_view(pattern).substr(0, slash);
        const fs::path* base = name == "$APPDATA"       ? &paths.app_data
                               : name == "$APPLOCALDATA" ? &paths.local_app_data
                               : name == "$RESOURCE"     ? &paths.resources
                                                         : nullptr;
        if (!base) return refused();
        fs::path folder = *base;
        const std::string_view middle =
            slash + 1 < pattern.size() - 3 ? std::string_view(pattern).substr(slash + 1, pattern.size() - 3 - slash - 1)
                                           : std::string_view();
        std::size_t at = 0;
        while (at < middle.size()) {
            // find gives npos for the last part, and min turns that into the end of the text.
            const auto end = std::min(middle.find('/', at), middle.size());
            const std::string_view part = middle.substr(at, end - at);
            if (part.empty() || part == "." || part == ".." || part.find_first_of("*?\\:") != std::string_view::npos)
                return refused();
            folder /= std::string(part);
            at = end + 1;
        }
        // Tested after the parts, so a malformed pattern is refused even when its base folder is
        // unknown.
        if (!base->empty()) out.scope_->allow_folder(folder);
    }
    return out;
}

}  // namespace tamberlo_desktop_lib::context
