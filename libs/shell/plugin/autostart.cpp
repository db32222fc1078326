// Start at log-on, recorded under the product name in the current user's Run key. is_enabled reads
// the record back every time, so the page shows what is recorded, not what it asked for.

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/platform.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {

void install_autostart(App& app) {
    auto& r = registry(app);
    // Registry work is quick, but it is I/O: keep it off the thread that delivered the call.
    r.add_blocking("autostart", "enable", [](Call& call) -> base::Result<nlohmann::json> {
        auto done = set_autostart(call.app.identity().product_name, true);
        if (!done) return base::fail(done.error());
        return nlohmann::json(nullptr);
    });
    r.add_blocking("autostart", "disable", [](Call& call) -> base::Result<nlohmann::json> {
        auto done = set_autostart(call.app.identity().product_name, false);
        if (!done) return base::fail(done.error());
        return nlohmann::json(nullptr);
    });
    r.add_blocking("autostart", "is_enabled", [](Call& call) -> base::Result<nlohmann::json> {
        auto enabled = autostart_enabled(call.app.identity().product_name);
        if (!enabled) return base::fail(enabled.error());
        return nlohmann::json(*enabled);
    });
}

}  // namespace shell::plugin
