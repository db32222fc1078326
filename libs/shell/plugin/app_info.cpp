/*
 * Answers a page's questions about the program itself with plain strings. Three answers come from
 * the identity held by the App, the fourth from the constant kShellVersion. The lambdas capture
 * nothing and reach the App through the Call, so no state is kept here.
 */
#include "shell/app.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/version.h"

namespace shell::plugin {

void install_app(App& app) {
    auto& r = registry(app);
    // The identity is fixed when the application is built: read on whichever thread asks.
    r.add_sync(
        "app", "identifier",
        [](Call& call) -> base::Result<nlohmann::json> {
            return nlohmann::json(call.app.identity().identifier);
        },
        Thread::Any);
    r.add_sync(
        "app", "name",
        [](Call& call) -> base::Result<nlohmann::json> {
            return nlohmann::json(call.app.identity().product_name);
        },
        Thread::Any);
    r.add_sync(
        "app", "version",
        [](Call& call) -> base::Result<nlohmann::json> {
            return nlohmann::json(call.app.identity().version);
        },
        Thread::Any);
    // Ignores the call: this version belongs to the shell, not to the application's declared
    // identity.
    r.add_sync(
        "app", "shell_version",
        [](Call&) -> base::Result<nlohmann::json> { return nlohmann::json(kShellVersion); },
        Thread::Any);
}

}  // namespace shell::plugin
