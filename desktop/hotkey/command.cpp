#include "desktop/hotkey/command.h"

#include <algorithm>
#include <bit>

#include "desktop/command/table.h"
#include "desktop/hotkey/registration.h"
#include "desktop/hotkey/store.h"
#include "json/json.h"
#include "shell/global_shortcut.h"

namespace tamberlo_desktop_lib::hotkey::command {
namespace {

constexpr char kNotInstalled[] = "global hotkeys are not available yet";

bool has_control(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool known_name(std::string_view name) {
    return std::ranges::any_of(store::default_table(), [&](const Hotkey& row) { return row.name == name; });
}

using tamberlo_desktop_lib::command::invalid_args;

std::size_t longest_name() {
    static const std::size_t longest = std::ranges::max(store::default_table(), {}, [](const Hotkey& row) {
                                           return row.name.size();
                                       }).name.size();
    return longest;
}

// Every hotkey command reads its name the same way: no longer than the table's longest, and
// without control characters, which would be cut where the log and the file read them.
base::Status check_name(std::string_view command, std::string_view key, std::string_view name) {
    if (name.size() > longest_name())
        return base::fail(invalid_args(key, command, json::invalid_length(name.size(), "a hotkey name of at most " +
                                                                                         std::to_string(longest_name()) +
                                                                                         " bytes")));
    if (has_control(name))
        return base::fail(invalid_args(
            key, command, json::invalid_value(json::describe_string(name), "a hotkey name without control characters")));
    return {};
}

// One key and each modifier at most once, as registration reads it: a text it cannot parse would
// sit in hotkeys.json registering nothing, and "Ctrl+Ctrl+Q" is stored as no page wrote it.
bool one_key_each_modifier_once(std::string_view value) {
    auto shortcut = shell::parse_accelerator(value);
    if (!shortcut) return false;
    const auto tokens = std::ranges::count(value, '+') + 1;
    return tokens == 1 + std::popcount(shortcut->modifiers);
}

// What a page may store: a binding of a hotkey the program has, to a text that is an accelerator.
// Anything else would sit in hotkeys.json unused (an unknown name), register nothing (an empty or
// unparseable value) or be cut where Windows and the log read it (NUL, CR LF). The texts are the
// argument readers' own, so a page sees one kind of refusal for every argument it got wrong.
base::Status check_page_record(std::string_view command, std::string_view key, const Hotkey& hotkey) {
    const auto refuse = [&](const std::string& detail) { return base::fail(invalid_args(key, command, detail)); };
    if (auto named = check_name(command, key, hotkey.name); !named) return named;
    if (!known_name(hotkey.name))
        return refuse(json::invalid_value(json::describe_string(hotkey.name), "a hotkey name of the built-in table"));
    if (!hotkey.value) return {};  // unbound
    const std::string& value = *hotkey.value;
    if (value.size() > store::kMaxValueBytes)
        return refuse(json::invalid_length(value.size(), "an accelerator text of at most " +
                                                             std::to_string(store::kMaxValueBytes) + " bytes"));
    if (value.empty() || has_control(value) || !one_key_each_modifier_once(value))
        return refuse(json::invalid_value(json::describe_string(value),
                                          "an accelerator text (modifiers and one key joined by \"+\")"));
    return {};
}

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
    if (auto named = check_name("hotkey_get", "name", name); !named) return std::unexpected(named.error());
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
    // The name is checked first: a record of an unknown name is refused whatever its value.
    const Hotkey record{name, value, false};
    if (auto named = check_page_record("hotkey_register", "name", Hotkey{name, std::nullopt, false}); !named)
        return std::unexpected(named.error());
    if (auto valued = check_page_record("hotkey_register", "value", record); !valued)
        return std::unexpected(valued.error());
    return register_hotkey(app, name, value);
}

base::Status hotkey_unregister(shell::App& app, const std::string& name) {
    if (auto named = check_name("hotkey_unregister", "name", name); !named) return named;
    return unregister_command(app, name);
}

base::Result<std::vector<Hotkey>> hotkey_reset(shell::App& app, const std::optional<std::vector<Hotkey>>& hotkeys) {
    // One unusable record refuses the whole list, before anything is released.
    if (hotkeys) {
        for (const auto& hotkey : *hotkeys) {
            if (auto usable = check_page_record("hotkey_reset", "hotkeys", hotkey); !usable)
                return std::unexpected(usable.error());
        }
    }
    return reset_all(app, hotkeys);
}

base::Status hotkey_set_smart_shape_enabled(shell::App& app, bool enabled) {
    return set_smart_shape_enabled(app, enabled);
}

std::shared_ptr<tamberlo_desktop_lib::command::HotkeyPort> make_port() { return std::make_shared<Port>(); }

}  // namespace tamberlo_desktop_lib::hotkey::command
