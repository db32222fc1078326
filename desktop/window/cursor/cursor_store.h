#pragma once
// SkinData in JSON, and the start-up values of the skin store cursor.json.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "cursor_protocol/types.h"
#include "desktop/command/skin_records.h"
#include "json/json.h"

namespace shell {
class Store;
}

namespace tamberlo_desktop_lib::window::cursor {

using cursor_protocol::CursorHotspot;
using cursor_protocol::SkinData;

// The command layer's records, the one reading of skins.
using command::cursor_hotspot_record;
using command::skin_data_record;

// The `skin` key of cursor.json.
base::Result<SkinData> skin_data_from_value(const nlohmann::json& value);
// The `data` argument of set_skin and set_native_cursor_mode; same rules.
base::Result<SkinData> skin_data_from_ipc(const nlohmann::json& value);
// The object written into cursor.json, all nine keys.
nlohmann::json skin_data_to_value(const SkinData& skin);
// The JSON text, keys in field order.
void write_skin_data(json::Writer& w, const SkinData& skin);
std::string serialize_skin_data(const SkinData& skin);

// The values the launch reads from cursor.json; each key falls back to its default on its own.
struct StartupSettings {
    bool topcursor = true;
    bool always_visible = false;
    bool native_cursor_mode = false;
    std::optional<SkinData> skin;
    double size = 167.0;
    double opacity = 0.9;
    std::string position = "top-left";
    bool three_tap = false;
    bool system_cursor_visible = true;
    bool click_effect = true;

    friend bool operator==(const StartupSettings&, const StartupSettings&) = default;
};

using KeyReader = std::function<std::optional<nlohmann::json>(std::string_view key)>;
StartupSettings read_startup_settings(const KeyReader& get);

// The first message on the pipe, built from the start-up values.
cursor_protocol::Action init_action(const StartupSettings& settings);

// The built-in pack catalog's view of a skin: an error text, no skin, or the skin to use.
using SkinResolver = std::function<base::Result<std::optional<SkinData>>(const std::optional<SkinData>&)>;
inline constexpr char kCatalogMissing[] = "The built-in cursor pack catalog is not available";

// In native cursor mode the stored skin goes through the catalog; the store is rewritten (and
// saved) only when the skin changed. Returns the skin to use. Failures are logged.
std::optional<SkinData> resolve_startup_skin(shell::Store& store, const std::optional<SkinData>& skin,
                                             const SkinResolver& resolver);

}  // namespace tamberlo_desktop_lib::window::cursor
