#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_event(App& app) {
    (void)app;
}

}  // namespace shell::plugin
