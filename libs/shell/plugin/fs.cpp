#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_fs(App& app) {
    (void)app;
}

}  // namespace shell::plugin
