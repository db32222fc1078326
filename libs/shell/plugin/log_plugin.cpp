#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_log(App& app) {
    (void)app;
}

}  // namespace shell::plugin
