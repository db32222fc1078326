#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_store(App& app, const PluginOptions& options) {
    (void)app;
    (void)options;
}

}  // namespace shell::plugin
