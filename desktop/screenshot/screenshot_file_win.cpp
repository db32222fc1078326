// The screenshot's file system steps with Win32 calls, so that failures carry the system's text.

#include <windows.h>

#include <vector>

#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "desktop/screenshot/screenshot.h"

namespace tamberlo_desktop_lib::screenshot {

namespace {

std::string os_error(DWORD code) {
    return base::win::error_text(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

base::Result<Reserved> create_new_file(const std::filesystem::path& path) {
    // CREATE_NEW checks and creates in one step, so a name goes to one caller only. The handle
    // closes on return, which frees the file for the capture to write.
    base::win::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        // Read at once, before another call can change it.
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return Reserved::Exists;
        return base::fail(os_error(code));
    }
    return Reserved::Created;
}

base::Status create_folders(const std::filesystem::path& path) {
    // Outermost missing folder first.
    std::vector<std::filesystem::path> missing;
    // Walks from the path up to the first existing folder or the root, collecting what is missing
    // on the way.
    for (auto p = path; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        const DWORD attributes = ::GetFileAttributesW(p.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) break;
        missing.push_back(p);
        // A path that is its own parent would keep the walk going forever.
        if (p.parent_path() == p) break;
    }
    // With C:\a present and C:\a\b\c wanted, the list is c, b; read backwards it creates b before
    // c, as CreateDirectoryW makes one level at a time.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!::CreateDirectoryW(it->c_str(), nullptr)) {
            const DWORD code = ::GetLastError();
            // The folder may have appeared since the walk, which is as good as having made it.
            if (code != ERROR_ALREADY_EXISTS) return base::fail(os_error(code));
        }
    }
    return {};
}

}  // namespace tamberlo_desktop_lib::screenshot
