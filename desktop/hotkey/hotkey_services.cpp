/*
 * Puts the free functions of registration behind the services::Hotkeys interface, so that start-up
 * and quit can load defaults, register and release without knowing the Runtime. The Runtime and
 * the adapter share one StoreCollection, so defaults loaded through the adapter land in the store
 * that registration reads.
 */
#include "desktop/hotkey/hotkey_services.h"

#include "base/log.h"
#include "desktop/command/ports.h"
#include "desktop/hotkey/command.h"
#include "desktop/hotkey/registration.h"
#include "desktop/hotkey/store.h"

namespace tamberlo_desktop_lib::hotkey {
namespace {

class RegistrationHotkeys final : public services::Hotkeys {
public:
    explicit RegistrationHotkeys(std::shared_ptr<shell::StoreCollection> stores) : stores_(std::move(stores)) {}

    base::Status load_defaults(shell::App&) override { return store::load_defaults(*stores_); }

    bool register_all(shell::App& app) override {
        auto all = hotkey::register_all(app);
        // An error here means registration could not run; a false inside the result means it ran
        // and some hotkey is not held. The caller sees false for both.
        if (!all) {
            base::log::error(kTarget, "hotkeys not registered: " + all.error());
            return false;
        }
        return *all;
    }

    void unregister_all(shell::App& app) override {
        if (auto released = hotkey::unregister_all(app); !released)
            base::log::error(kTarget, "快捷键全部注销失败: " + released.error());
    }

private:
    std::shared_ptr<shell::StoreCollection> stores_;
};

}  // namespace

void use_hotkeys(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores,
                 std::shared_ptr<shell::GlobalShortcuts> shortcuts, std::shared_ptr<Targets> targets) {
    // stores is copied here because the adapter on the next line needs it too.
    install(app, stores, std::move(shortcuts), std::move(targets));
    services.hotkeys = std::make_shared<RegistrationHotkeys>(std::move(stores));
    tamberlo_desktop_lib::command::ports(app).set(command::make_port());
}

}  // namespace tamberlo_desktop_lib::hotkey
