// The updater's page commands. Checking the feed, downloading, verifying and installing arrive with
// the updater itself; until then every command says so instead of pretending there is no update.

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"

namespace shell::plugin {

namespace {
constexpr char kUpdatesUnavailable[] = "updates are not available in this build";
}

void install_updater(App& app) {
    auto& r = registry(app);
    for (const char* command : {"check", "download", "download_and_install", "install"})
        r.add_sync("updater", command,
                   [](Call&) -> base::Result<nlohmann::json> { return base::fail(kUpdatesUnavailable); });
}

}  // namespace shell::plugin
