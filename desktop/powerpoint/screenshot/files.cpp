#include "desktop/powerpoint/screenshot/files.h"

#include <vector>

namespace tamberlo_desktop_lib::powerpoint_screenshot {

OsResult<void> create_dirs(CaptureFiles& files, const std::filesystem::path& folder) {
    // Walk up to the first folder that exists, then make the missing ones top down. A link counts
    // as there (Documents can be one); a file in the way fails the next folder's creation.
    std::vector<std::filesystem::path> missing;
    for (auto at = folder; !at.empty(); at = at.parent_path()) {
        const auto kind = files.kind(at);
        if (kind == EntryKind::Directory || kind == EntryKind::Other) break;
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        auto made = files.make_dir(*it);
        if (!made && !(made.error().exists && files.kind(*it) != EntryKind::File)) return made;
    }
    return {};
}

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
