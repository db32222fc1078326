#pragma once
// The local files pages may show through the asset protocol: the folders the context's scope
// patterns name ("$APPLOCALDATA/skins/**"), checked the way the file-system scope checks paths.

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/plugin/scope.h"

namespace tamberlo_desktop_lib::context {

class AssetScope {
public:
    // Fails on a pattern that is not one of $APPDATA, $APPLOCALDATA, $RESOURCE with an optional
    // sub-folder and "/**"; a pattern whose folder is unknown here (an empty path) names nothing.
    static base::Result<AssetScope> make(std::span<const std::string> patterns, const shell::Paths& paths);

    bool permits(const std::filesystem::path& path) const { return scope_->permits(path); }
    std::vector<std::filesystem::path> folders() const { return scope_->folders(); }

private:
    std::shared_ptr<shell::plugin::FsScope> scope_;
};

}  // namespace tamberlo_desktop_lib::context
