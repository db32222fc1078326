#pragma once
// One hotkey binding, as hotkeys.json and the hotkey commands carry it (in JSON: hotkey_json.h).

#include <optional>
#include <string>

namespace tamberlo_desktop_lib {

struct Hotkey {
    std::string name;
    std::optional<std::string> value;  // the accelerator text; none: unbound
    bool conflict = false;             // the last registration of this binding failed

    bool operator==(const Hotkey&) const = default;
};

}  // namespace tamberlo_desktop_lib
