#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_updater(App& app) {
    (void)app;
}

}  // namespace shell::plugin
