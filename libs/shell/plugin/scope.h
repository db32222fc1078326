#pragma once
// Where pages may reach on disk through the file-system plug-in (and local files shown through the
// asset protocol): the application's own folders, and the files and folders the user picked in a
// dialog during this run.

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "base/result.h"

namespace shell {
class App;
}

namespace shell::plugin {

class FsScope {
public:
    // A folder and everything below it.
    void allow_folder(const std::filesystem::path& folder);
    // One file (a dialog's pick).
    void allow_file(const std::filesystem::path& file);
    // True when the path, made absolute and normal (".." resolved, case ignored as on Windows),
    // is an allowed file or lies inside an allowed folder, and where it really leads (links and
    // junctions followed) is inside the scope too. A relative path is refused: callers resolve it
    // against a folder they name, never against the working folder.
    bool permits(const std::filesystem::path& path) const;
    // True when the path's name or where it really leads lies in the scope (either is enough), or
    // it cannot be judged: what a page could have written there.
    bool touches(const std::filesystem::path& path) const;

    std::vector<std::filesystem::path> folders() const;
    std::vector<std::filesystem::path> files() const;

private:
    bool contains(const std::filesystem::path& candidate, bool resolve) const;

    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> folders_;
    std::vector<std::filesystem::path> files_;
};

// The application's scope, made on first use with its data, local data and resource folders.
FsScope& fs_scope(App& app);

// The lexically normal form of an absolute path (".." and "." resolved, separators unified); none
// for a relative path, for a device name as a component (CON, NUL, CONIN$, COM1, LPT1, also
// "con.txt") and, on Windows, for names the system would silently rewrite (a trailing dot or
// space, a stream or device prefix, reserved characters).
std::optional<std::filesystem::path> normal_absolute(const std::filesystem::path& path);

// True when `candidate` is `base` or lies below it, comparing whole components (case-insensitively
// on Windows). Both must be normal and absolute.
bool path_within(const std::filesystem::path& base, const std::filesystem::path& candidate);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Where a normal absolute path really leads: symbolic links and junctions of the part that exists
// followed, the rest appended. Fails when a link cannot be followed (dangling, looping).
base::Result<std::filesystem::path> resolve_links(const std::filesystem::path& path);

// True when `path` itself is a symbolic link, a junction or any other reparse point, or leads
// somewhere else than its own name says (a link the system does not report as one). False for
// something that does not exist.
bool is_link(const std::filesystem::path& path);
// Removes the link itself, never what it leads to.
base::Status remove_link(const std::filesystem::path& path);

}  // namespace shell::plugin
