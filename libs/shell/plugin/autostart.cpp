#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_autostart(App& app) {
    (void)app;
}

}  // namespace shell::plugin
