#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_opener(App& app) {
    (void)app;
}

}  // namespace shell::plugin
