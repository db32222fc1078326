#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_window(App& app) {
    (void)app;
}

}  // namespace shell::plugin
