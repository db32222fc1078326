#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_webview(App& app) {
    (void)app;
}

}  // namespace shell::plugin
