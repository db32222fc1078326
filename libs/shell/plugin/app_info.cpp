#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_app(App& app) {
    (void)app;
}

}  // namespace shell::plugin
