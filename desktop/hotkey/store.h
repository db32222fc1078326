#pragma once
// hotkeys.json: every hotkey binding, merged with the built-in defaults at start-up.

#include <optional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/command/hotkey_types.h"

namespace shell {
class StoreCollection;
}

namespace tamberlo_desktop_lib::hotkey::store {

inline constexpr std::string_view kFileName = "hotkeys.json";

// The 38 built-in bindings in table order, all without conflict.
const std::vector<Hotkey>& default_table();

// Opens hotkeys.json with the defaults under the stored records and saves it at once. A file that
// cannot be parsed is kept as hotkeys.json.bak (the store logs it) and replaced by the defaults.
base::Status load_defaults(shell::StoreCollection& stores);

// Bounds on what pages may store: a binding's name and value, and the number of records.
inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::size_t kMaxValueBytes = 64;
inline constexpr std::size_t kMaxRecords = 128;

// Whether these bindings may be stored over what the store holds: every name and value within its
// bound, no name empty, neither holding a control character, and no more than kMaxRecords names
// afterwards. The refusal says which rule was broken.
base::Status check_bounds(shell::StoreCollection& stores, const std::vector<Hotkey>& hotkeys);

// The stored record, or {name, none, false} when there is none or it is not a Hotkey.
base::Result<Hotkey> get(shell::StoreCollection& stores, std::string_view name);
base::Status set(shell::StoreCollection& stores, const Hotkey& hotkey);
// Every stored record that reads as a Hotkey, in no particular order.
base::Result<std::vector<Hotkey>> list(shell::StoreCollection& stores);
// Without a list: back to the defaults (other keys dropped), logged "hotkeys reset". With a list:
// each record written under its name. Saved once either way.
base::Status reset(shell::StoreCollection& stores, const std::optional<std::vector<Hotkey>>& hotkeys);

}  // namespace tamberlo_desktop_lib::hotkey::store
