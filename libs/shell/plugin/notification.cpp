#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_notification(App& app) {
    (void)app;
}

}  // namespace shell::plugin
