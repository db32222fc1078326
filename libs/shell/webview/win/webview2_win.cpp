#include "shell/webview/backends.h"

namespace shell::webview {

base::Status use_webview2(App&, AssetSource, std::filesystem::path) { return base::fail("not built yet"); }

}  // namespace shell::webview
