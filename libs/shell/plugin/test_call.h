#pragma once
// Calls a plug-in command through the router, as a page of `label` would, and waits for its answer.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/plugin/plugin.h"

namespace shell::plugin::testing {

inline base::Result<nlohmann::json> call(App& app, const std::string& name, nlohmann::json args,
                                         const std::string& label = "settings") {
    auto promise = std::make_shared<std::promise<base::Result<nlohmann::json>>>();
    auto future = promise->get_future();
    route(app, InvokeRequest{label, name, std::move(args), std::nullopt},
          [promise](base::Result<nlohmann::json> r) { promise->set_value(std::move(r)); });
    // A ceiling for a command that never answers, far above what any answer takes on a loaded machine.
    if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) return base::fail("no answer from " + name);
    return future.get();
}

}  // namespace shell::plugin::testing
