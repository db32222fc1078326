#pragma once
// The tutorial's environment in the running program (Windows).

#include <memory>

namespace shell {
class App;
class StoreCollection;
}  // namespace shell

namespace tamberlo_desktop_lib::services {
struct Services;
}

namespace tamberlo_desktop_lib::onboarding {

class Env;

std::shared_ptr<Env> app_env(shell::App& app, services::Services& services,
                             std::shared_ptr<shell::StoreCollection> stores);

// Installs the tutorial with the program's environment and gives the spotlight its try-out
// questions. After the overlay tools and the toolbar services are in place.
void use_onboarding(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores);

}  // namespace tamberlo_desktop_lib::onboarding
