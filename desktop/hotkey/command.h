#pragma once
// The six hotkey commands of the pages, and the command layer's hotkey port over them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "desktop/command/hotkey_types.h"
#include "desktop/command/ports.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::hotkey::command {

// The stored record; a name without one gives {name, null, false}.
base::Result<Hotkey> hotkey_get(shell::App& app, const std::string& name);
base::Result<std::vector<Hotkey>> hotkey_list(shell::App& app);
// A refused registration is no error: it shows as conflict true in the returned record.
base::Result<Hotkey> hotkey_register(shell::App& app, const std::string& name, const std::string& value);
base::Status hotkey_unregister(shell::App& app, const std::string& name);
base::Result<std::vector<Hotkey>> hotkey_reset(shell::App& app, const std::optional<std::vector<Hotkey>>& hotkeys);
base::Status hotkey_set_smart_shape_enabled(shell::App& app, bool enabled);

// The port the command layer calls; registered by use_hotkey_services.
std::shared_ptr<tamberlo_desktop_lib::command::HotkeyPort> make_port();

}  // namespace tamberlo_desktop_lib::hotkey::command
