#include "desktop/hotkey/command.h"

#include "desktop/hotkey/registration.h"
#include "desktop/hotkey/store.h"

namespace tamberlo_desktop_lib::hotkey::command {
namespace {

constexpr char kNotInstalled[] = "global hotkeys are not available yet";

class Port final : public tamberlo_desktop_lib::command::HotkeyPort {
public:
    base::Result<std::vector<Hotkey>> list(shell::App& app) override { return hotkey_list(app); }
    base::Result<Hotkey> get(shell::App& app, const std::string& name) override { return hotkey_get(app, name); }
    base::Result<Hotkey> register_hotkey(shell::App& app, const std::string& name, const std::string& value) override {
        return hotkey_register(app, name, value);
    }
    base::Status unregister(shell::App& app, const std::string& name) override { return hotkey_unregister(app, name); }
    base::Result<std::vector<Hotkey>> reset(shell::App& app, const std::optional<std::vector<Hotkey>>& hotkeys) override {
        return hotkey_reset(app, hotkeys);
    }
    base::Status set_smart_shape_enabled(shell::App& app, bool enabled) override {
        return hotkey_set_smart_shape_enabled(app, enabled);
    }
};

}  // namespace

base::Result<Hotkey> hotkey_get(shell::App& app, const std::string& name) {
    Runtime* rt = runtime(app);
    if (!rt) return base::fail(kNotInstalled);
    return store::get(*rt->stores, name);
}

base::Result<std::vector<Hotkey>> hotkey_list(shell::App& app) {
    Runtime* rt = runtime(app);
    if (!rt) return base::fail(kNotInstalled);
    return store::list(*rt->stores);
}

base::Result<Hotkey> hotkey_register(shell::App& app, const std::string& name, const std::string& value) {
    return register_hotkey(app, name, value);
}

base::Status hotkey_unregister(shell::App& app, const std::string& name) { return unregister_command(app, name); }

base::Result<std::vector<Hotkey>> hotkey_reset(shell::App& app, const std::optional<std::vector<Hotkey>>& hotkeys) {
    return reset_all(app, hotkeys);
}

base::Status hotkey_set_smart_shape_enabled(shell::App& app, bool enabled) {
    return set_smart_shape_enabled(app, enabled);
}

std::shared_ptr<tamberlo_desktop_lib::command::HotkeyPort> make_port() { return std::make_shared<Port>(); }

}  // namespace tamberlo_desktop_lib::hotkey::command
