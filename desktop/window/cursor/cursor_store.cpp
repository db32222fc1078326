/*
 * Converts skins between SkinData and JSON, and turns the stored keys of cursor.json into the
 * first message for the overlay. Reading goes through one shared record, so stored skins and skins
 * sent by the pages follow the same rules, while two writers produce a JSON value for the store
 * and JSON text. At launch, read_startup_settings runs first, resolve_startup_skin may then
 * replace the skin, and init_action packs the result.
 */
#include "desktop/window/cursor/cursor_store.h"

#include "base/log.h"
#include "desktop/window/cursor/cursor_queue.h"
#include "json/value_source.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::cursor {

base::Result<SkinData> skin_data_from_value(const nlohmann::json& value) {
    return json::read_value(value, skin_data_record());
}

base::Result<SkinData> skin_data_from_ipc(const nlohmann::json& value) {
    return json::read_value(value, skin_data_record());
}

nlohmann::json skin_data_to_value(const SkinData& skin) {
    nlohmann::json out = nlohmann::json::object();
    out["encrypted"] = skin.encrypted;
    out["normal"] = skin.normal;
    out["left"] = skin.left;
    out["right"] = skin.right;
    out["offset_x"] = skin.offset_x;
    out["offset_y"] = skin.offset_y;
    out["size"] = skin.size;
    if (skin.native_pack) {
        nlohmann::json pack = nlohmann::json::object();
        for (const auto& [role, path] : *skin.native_pack) pack[role] = path;
        out["native_pack"] = std::move(pack);
    } else {
        // An absent pack is written as null, which reads back as absent; an empty object would
        // read back as a pack with no roles.
        out["native_pack"] = nullptr;
    }
    nlohmann::json hotspots = nlohmann::json::object();
    for (const auto& [role, spot] : skin.native_hotspots) hotspots[role] = {{"x", spot.x}, {"y", spot.y}};
    out["native_hotspots"] = std::move(hotspots);
    return out;
}

// Writes the same nine keys as skin_data_to_value, so a new field has to be added to both. The
// order of the calls is the order in the text.
void write_skin_data(json::Writer& w, const SkinData& skin) {
    w.begin_object();
    w.key("encrypted").boolean(skin.encrypted);
    w.key("normal").string(skin.normal);
    w.key("left").string(skin.left);
    w.key("right").string(skin.right);
    w.key("offset_x").f64(skin.offset_x);
    w.key("offset_y").f64(skin.offset_y);
    w.key("size").f64(skin.size);
    w.key("native_pack");
    if (skin.native_pack) {
        w.begin_object();
        for (const auto& [role, path] : *skin.native_pack) w.key(role).string(path);
        w.end_object();
    } else {
        w.null();
    }
    w.key("native_hotspots").begin_object();
    for (const auto& [role, spot] : skin.native_hotspots) {
        w.key(role).begin_object().key("x").f64(spot.x).key("y").f64(spot.y).end_object();
    }
    w.end_object();
    w.end_object();
}

std::string serialize_skin_data(const SkinData& skin) {
    json::Writer w;
    write_skin_data(w, skin);
    return w.take();
}

namespace {

// Converts nothing: the number 1 or the string "true" gives no value, and the caller's default
// stands.
std::optional<bool> as_bool(const std::optional<nlohmann::json>& v) {
    if (v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
}

// Integers count as numbers, so a stored 200 becomes 200.0, while the string "0.5" gives no value.
std::optional<double> as_number(const std::optional<nlohmann::json>& v) {
    if (v && v->is_number()) return v->get<double>();
    return std::nullopt;
}

}  // namespace

// Starts from the defaults and replaces a field only when its key is present with the right type,
// so one bad key does not affect the others. Ranges are not checked, and position takes any
// string.
StartupSettings read_startup_settings(const KeyReader& get) {
    StartupSettings s;
    s.topcursor = as_bool(get("topcursor")).value_or(s.topcursor);
    s.always_visible = as_bool(get("always_visible")).value_or(s.always_visible);
    // Only the JSON value true turns native cursor mode on.
    s.native_cursor_mode = as_bool(get("native_cursor_mode")).value_or(false);
    if (auto skin = get("skin")) {
        // A stored skin that does not read counts as no skin, without a word.
        if (auto read = skin_data_from_value(*skin)) s.skin = std::move(*read);
    }
    s.size = as_number(get("size")).value_or(s.size);
    s.opacity = as_number(get("opacity")).value_or(s.opacity);
    if (auto position = get("position"); position && position->is_string()) s.position = position->get<std::string>();
    s.three_tap = as_bool(get("three_tap")).value_or(s.three_tap);
    s.system_cursor_visible = as_bool(get("system_cursor_visible")).value_or(s.system_cursor_visible);
    s.click_effect = as_bool(get("click_effect")).value_or(s.click_effect);
    return s;
}

cursor_protocol::Action init_action(const StartupSettings& s) {
    // The values are matched by position, so they must follow the field order of Init. Five bools
    // stand in a row at the end, and swapping two of them would still compile.
    return cursor_protocol::Action(cursor_protocol::Action::Init{
        s.skin, s.size, s.opacity, s.position, s.always_visible, s.three_tap, s.system_cursor_visible,
        s.click_effect, s.native_cursor_mode});
}

std::optional<SkinData> resolve_startup_skin(shell::Store& store, const std::optional<SkinData>& skin,
                                             const SkinResolver& resolver) {
    // Calling an empty std::function would throw, so a missing resolver becomes an ordinary error
    // and takes the same path as a failed lookup.
    auto resolved = resolver ? resolver(skin) : std::unexpected(std::string(kCatalogMissing));
    if (!resolved) {
        base::log::warn(kTarget, "Could not resolve the system cursor skin: " + resolved.error());
        // The store is left as it was, so the skin is missing for this run only and the next start
        // can try it again.
        return std::nullopt;
    }
    // Compares whole optionals, so no skin before and after also counts as unchanged and nothing
    // is written.
    if (*resolved == skin) return skin;
    if (*resolved)
        store.set("skin", skin_data_to_value(**resolved));
    else
        store.remove("skin");
    // A failed save is only logged: the resolved skin is still returned and used for this run.
    if (auto saved = store.save(); !saved)
        base::log::warn(kTarget, "Could not save the updated system cursor skin: " + saved.error());
    return *resolved;
}

}  // namespace tamberlo_desktop_lib::window::cursor
