#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_dialog(App& app) {
    (void)app;
}

}  // namespace shell::plugin
