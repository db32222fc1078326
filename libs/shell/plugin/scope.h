#pragma once
// Where pages may reach on disk through the file-system plug-in (and local files shown through the
// asset protocol): the application's own folders, and the files and folders the user picked in a
// dialog during this run.

#include <filesystem>
#include <mutex>
#include <vector>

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
    // is an allowed file or lies inside an allowed folder.
    bool permits(const std::filesystem::path& path) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> folders_;
    std::vector<std::filesystem::path> files_;
};

// The application's scope, made on first use with its data, local data and resource folders.
FsScope& fs_scope(App& app);

}  // namespace shell::plugin
