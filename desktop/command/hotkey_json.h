#pragma once
// A hotkey binding in JSON, as hotkeys.json and the hotkey commands carry it.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/command/hotkey_types.h"
#include "json/json.h"
#include "json/value_source.h"

namespace tamberlo_desktop_lib {

// "name" and "conflict" required, "value" a string, null or absent; other members ignored.
inline const json::Record<Hotkey>& hotkey_record() {
    static const json::Record<Hotkey> record{"Hotkey",
                                             {json::field("name", &Hotkey::name, json::read_string),
                                              json::optional_field("value", &Hotkey::value, json::read_string),
                                              json::field("conflict", &Hotkey::conflict, json::read_bool)}};
    return record;
}

inline nlohmann::json to_json_value(const Hotkey& hotkey) {
    nlohmann::json out = nlohmann::json::object();
    out["name"] = hotkey.name;
    out["value"] = hotkey.value ? nlohmann::json(*hotkey.value) : nlohmann::json(nullptr);
    out["conflict"] = hotkey.conflict;
    return out;
}

// Command results list the members as name, value, conflict.
inline std::string to_json_text(const Hotkey& hotkey) {
    json::Writer w;
    w.begin_object().key("name").string(hotkey.name).key("value");
    if (hotkey.value) {
        w.string(*hotkey.value);
    } else {
        w.null();
    }
    w.key("conflict").boolean(hotkey.conflict).end_object();
    return w.take();
}

inline std::optional<Hotkey> hotkey_from_json(const nlohmann::json& value) {
    auto read = json::read_value(value, hotkey_record());
    if (!read) return std::nullopt;
    return *read;
}

}  // namespace tamberlo_desktop_lib
