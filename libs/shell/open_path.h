#pragma once
// The system's "open", for the opener alone (shell/plugin/opener.h); kept light so that the
// opener's header can name what it hands over.

#include <filesystem>
#include <functional>
#include <string>

#include "base/result.h"

namespace shell {

// What a checked target is, so that the system gets it in a form it cannot read as something else.
enum class OpenKind { Address, Folder, File };

// Opens an address, folder or file with its default shell action: "failed to open target: <path>".
// Only the opener (shell/plugin/opener.h) calls this, after its checks. A folder or file is opened
// and held (not deletable or renamable) until the hand-over, and handed over by the path the
// system reports for that handle, a folder with a trailing separator: the shell never gets a name
// it could extend (".exe") or one that was swapped after the check. `accept` judges that real path
// once more. The hand-over runs on a thread of its own with apartment-threaded COM.
base::Status open_path(const std::string& path, OpenKind kind,
                       const std::function<bool(const std::filesystem::path&)>& accept = {});

}  // namespace shell
