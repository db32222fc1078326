#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_path(App& app) {
    (void)app;
}

}  // namespace shell::plugin
