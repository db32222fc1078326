// Ending and restarting the program from a page (granted to the settings and update windows only).
// Both save every open store first: a change a page made moments ago may still wait for its
// automatic save, and the process ends without running destructors.

#include <limits>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "shell/app.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/store.h"

namespace shell::plugin {

namespace {

using nlohmann::json;

constexpr char kTarget[] = "shell::plugin::process";

base::Result<int> read_code(const Call& call) {
    auto value = optional(call, "code");
    if (!value) return 0;
    if (!value->is_number_integer())
        return base::fail(invalid_arg_text(call, "code", std::string("invalid type: ") + value->type_name() +
                                                             ", expected i32"));
    const bool fits = value->is_number_unsigned()
                          ? value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                          : value->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                value->get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) return base::fail(invalid_arg_text(call, "code", "invalid value: integer `" + value->dump() + "`, expected i32"));
    return static_cast<int>(value->get<std::int64_t>());
}

void save_stores(const std::shared_ptr<StoreCollection>& stores) {
    if (!stores) return;
    if (auto saved = stores->save_all(); !saved)
        base::log::warn(kTarget, "stores not saved before leaving: " + saved.error());
}

}  // namespace

void install_process(App& app, const PluginOptions& options) {
    auto& r = registry(app);
    auto stores = options.stores;
    r.add("process", "exit", [stores](Call call, Responder respond) {
        auto code = read_code(call);
        if (!code) {
            respond(base::fail(code.error()));
            return;
        }
        App& app = call.app;
        // Saving writes files (blocking pool); the page hears its answer before the loop ends.
        app.blocking().spawn([&app, stores, code = *code, respond] {
            save_stores(stores);
            respond(json(nullptr));
            app.loop().post([&app, code] { app.exit(code); });
        });
    });

    auto restart = options.restart;
    r.add("process", "restart", [stores, restart](Call call, Responder respond) {
        if (!restart) {
            respond(base::fail("restarting is not available"));
            return;
        }
        App& app = call.app;
        app.blocking().spawn([&app, stores, restart, respond] {
            save_stores(stores);
            // On the main thread: the single-instance hold that a restart gives up belongs to it.
            // A restart that works ends this process; only a failure comes back.
            const bool posted = app.loop().post([restart, respond] {
                auto restarted = restart();
                if (!restarted)
                    respond(base::fail(restarted.error()));
                else
                    respond(json(nullptr));
            });
            if (!posted) respond(base::fail("the main loop has ended"));
        });
    });
}

}  // namespace shell::plugin
