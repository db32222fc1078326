/*
 * Puts the program's stores behind the Config, Hotkeys and Stores interfaces. use_store_services
 * builds three adapters over one shared StoreCollection and puts them into a Services that is
 * already filled. The hotkey adapter splits its work: defaults go to the store, while registration
 * and release are passed to the service it displaced.
 */
#include "desktop/app/services/settings_services.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/app/config.h"
#include "desktop/hotkey/store.h"

namespace tamberlo_desktop_lib::services {
namespace {

constexpr char kTarget[] = "tamberlo_desktop_lib::services";

class StoreConfig final : public Config {
public:
    explicit StoreConfig(std::shared_ptr<shell::StoreCollection> stores) : stores_(std::move(stores)) {}
    bool init_first_start(shell::App&) override {
        // The spotlight state arrives with the overlay tools; until then its values stay stored.
        return config::init_first_start(*stores_, [](float, float, config::LensShape) {});
    }
    bool onboarding_pending(shell::App&) override { return config::onboarding_pending(*stores_); }
    std::optional<std::string> lang(shell::App&) override {
        auto store = stores_->open("config.json");
        if (!store) return std::nullopt;
        auto value = (*store)->get("lang");
        // The type is checked first because get<std::string> throws on another JSON type. A stored
        // 5 therefore reads as no language, just like a missing key.
        if (!value || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
    }

private:
    std::shared_ptr<shell::StoreCollection> stores_;
};

class StoreHotkeys final : public Hotkeys {
public:
    StoreHotkeys(std::shared_ptr<shell::StoreCollection> stores, std::shared_ptr<Hotkeys> registration)
        : stores_(std::move(stores)), registration_(std::move(registration)) {}
    base::Status load_defaults(shell::App&) override { return hotkey::store::load_defaults(*stores_); }
    bool register_all(shell::App& app) override { return registration_->register_all(app); }
    void unregister_all(shell::App& app) override { registration_->unregister_all(app); }

private:
    std::shared_ptr<shell::StoreCollection> stores_;
    // Must be non-null, as register_all and unregister_all call straight through it.
    std::shared_ptr<Hotkeys> registration_;
};

class SavingStores final : public Stores {
public:
    explicit SavingStores(std::shared_ptr<shell::StoreCollection> stores) : stores_(std::move(stores)) {}
    void save_all() override {
        // The interface returns nothing, so a failure ends in the log and the caller, such as quit
        // in the tray code, carries on.
        if (auto saved = stores_->save_all(); !saved) base::log::warn(kTarget, "stores could not be saved: " + saved.error());
    }

private:
    std::shared_ptr<shell::StoreCollection> stores_;
};

}  // namespace

void use_store_services(Services& services, std::shared_ptr<shell::StoreCollection> stores) {
    services.config = std::make_shared<StoreConfig>(stores);
    // The argument is read before the assignment, so the new object holds the old hotkey service.
    // Run this before create_tray, whose handlers copy Services and would keep the earlier
    // pointers.
    services.hotkeys = std::make_shared<StoreHotkeys>(stores, services.hotkeys);
    services.stores = std::make_shared<SavingStores>(stores);
}

}  // namespace tamberlo_desktop_lib::services
