#include "shell/plugin/scope.h"

#include "shell/app.h"

namespace shell::plugin {

void FsScope::allow_folder(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    folders_.push_back(folder);
}

void FsScope::allow_file(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    files_.push_back(file);
}

// Nothing is reachable until the file-system plug-in decides how paths compare.
bool FsScope::permits(const std::filesystem::path&) const { return false; }

FsScope& fs_scope(App& app) {
    static std::mutex creating;
    if (auto* found = app.try_state<FsScope>()) return *found;
    std::lock_guard lock(creating);
    if (auto* found = app.try_state<FsScope>()) return *found;
    auto& scope = app.manage<FsScope>();
    scope.allow_folder(app.paths().app_data);
    scope.allow_folder(app.paths().local_app_data);
    scope.allow_folder(app.paths().resources);
    return scope;
}

}  // namespace shell::plugin
