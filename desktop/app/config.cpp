/*
 * Reads and writes the typed settings kept in the config.json store. Records are stored as JSON
 * text inside a string value, while flags are plain booleans. A read opens the store, takes the
 * string and parses it through a static record table; if any of these steps fails, the caller gets
 * the whole default record. A write runs read, change and insert inside one store update and saves
 * afterwards. The save functions are updates that replace the whole record.
 */
#include "desktop/app/config.h"

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::config {
namespace {

// Turns a failed open into null, which leaves callers a single check.
std::shared_ptr<shell::Store> open(shell::StoreCollection& stores) {
    auto store = stores.open(kFileName);
    return store ? *store : nullptr;
}

// Names and values pair up by position, so both lists need the same order. The names must also
// match lens_shape_name, or a saved shape would not read back. Matching is by exact case.
const json::Reader<LensShape>& shape_reader() {
    static const auto reader = json::enumeration<LensShape>({"circle", "square", "rectangle"},
                                                            {LensShape::Circle, LensShape::Square, LensShape::Rectangle});
    return reader;
}

// size and opacity are required; without one of them the text is unusable. The other members keep
// their initial value when absent: {"size":300,"opacity":40} gives middle_button_invoke true and a
// circle. Unknown members are ignored.
const json::Record<SpotlightConfig>& spotlight_record() {
    static const json::Record<SpotlightConfig> record{
        "SpotlightConfig",
        {json::field("size", &SpotlightConfig::size, json::read_f32),
         json::field("opacity", &SpotlightConfig::opacity, json::read_f32),
         json::default_field("middleButtonInvoke", &SpotlightConfig::middle_button_invoke, json::read_bool),
         json::default_field("wheelShortcuts", &SpotlightConfig::wheel_shortcuts, json::read_bool),
         json::default_field("shape", &SpotlightConfig::shape, shape_reader())}};
    return record;
}

// Numbers are doubles here and floats in the spotlight record; to_text writes each with the
// matching width.
const json::Record<MagnifierConfig>& magnifier_record() {
    static const json::Record<MagnifierConfig> record{
        "MagnifierConfig",
        {json::field("size", &MagnifierConfig::size, json::read_f64),
         json::field("scale", &MagnifierConfig::scale, json::read_f64),
         json::default_field("showMouseSkin", &MagnifierConfig::show_mouse_skin, json::read_bool),
         json::default_field("wheelShortcuts", &MagnifierConfig::wheel_shortcuts, json::read_bool),
         json::default_field("shape", &MagnifierConfig::shape, shape_reader())}};
    return record;
}

// With ignore required, the text {} is unusable and the caller's default of false applies.
const json::Record<HotkeyConflictConfig>& hotkey_conflict_record() {
    static const json::Record<HotkeyConflictConfig> record{
        "HotkeyConflictConfig", {json::field("ignore", &HotkeyConflictConfig::ignore, json::read_bool)}};
    return record;
}

template <class T>
std::optional<T> parse(std::string_view text, const json::Record<T>& record) {
    // The reason for a failure is dropped here; callers only learn that there is no record.
    auto value = json::parse_text(text, record);
    if (!value) return std::nullopt;
    return *value;
}

// A record stored as JSON text inside a string value; anything else reads as absent.
template <class T>
T from_member(const shell::StoreMap& data, std::string_view key, std::optional<T> (*from_text)(std::string_view)) {
    // Works on the map that update hands over, so the value read is the one the following write
    // replaces.
    auto it = data.find(key);
    if (it == data.end() || !it->second.is_string()) return T{};
    return from_text(it->second.get_ref<const std::string&>()).value_or(T{});
}

// T is deduced from the from_text function that is passed, so callers need not name it.
template <class T>
T read_record(shell::StoreCollection& stores, std::string_view key, std::optional<T> (*from_text)(std::string_view)) {
    auto store = open(stores);
    if (!store) return T{};
    auto value = store->get(key);
    if (!value || !value->is_string()) return T{};
    return from_text(value->get_ref<const std::string&>()).value_or(T{});
}

template <class T>
void update_record(shell::StoreCollection& stores, std::string_view key, std::optional<T> (*from_text)(std::string_view),
                   const std::function<void(T&)>& change) {
    // If the store cannot be opened, change is never called and the caller is not told.
    auto store = open(stores);
    if (!store) return;
    // The store's own lock spans read, change and write, so pages and other setters interleave
    // only between whole updates.
    store->update([&](shell::StoreMap& data) {
        // Unusable text starts from the defaults and is then overwritten. Unknown members of the
        // old text are lost too, because to_text writes only the declared ones.
        T record = from_member<T>(data, key, from_text);
        // Runs with the store's lock held, so a slow change holds up the other users of the store.
        change(record);
        // Stored as a JSON string, not as an object; the readers accept nothing else. A record
        // type needs its own to_text overload to be used here.
        data.insert_or_assign(std::string(key), nlohmann::json(to_text(record)));
    });
    (void)store->save();
}

}  // namespace

// The default branch serves Circle and also a value outside the enum, so there is a valid name in
// every case.
std::string_view lens_shape_name(LensShape shape) {
    switch (shape) {
        case LensShape::Square: return "square";
        case LensShape::Rectangle: return "rectangle";
        default: return "circle";
    }
}

// f32 writes the shortest digits that read back to the same float: 0.1f becomes 0.1 and not
// 0.10000000149011612.
std::string to_text(const SpotlightConfig& c) {
    json::Writer w;
    w.begin_object()
        .key("size").f32(c.size)
        .key("opacity").f32(c.opacity)
        .key("middleButtonInvoke").boolean(c.middle_button_invoke)
        .key("wheelShortcuts").boolean(c.wheel_shortcuts)
        .key("shape").string(lens_shape_name(c.shape))
        .end_object();
    return w.take();
}

std::string to_text(const MagnifierConfig& c) {
    json::Writer w;
    w.begin_object()
        .key("size").f64(c.size)
        .key("scale").f64(c.scale)
        .key("showMouseSkin").boolean(c.show_mouse_skin)
        .key("wheelShortcuts").boolean(c.wheel_shortcuts)
        .key("shape").string(lens_shape_name(c.shape))
        .end_object();
    return w.take();
}

std::optional<SpotlightConfig> spotlight_from_text(std::string_view text) { return parse(text, spotlight_record()); }
std::optional<MagnifierConfig> magnifier_from_text(std::string_view text) { return parse(text, magnifier_record()); }
std::optional<HotkeyConflictConfig> hotkey_conflict_from_text(std::string_view text) {
    return parse(text, hotkey_conflict_record());
}

SpotlightConfig spotlight_config(shell::StoreCollection& stores) { return read_record(stores, "spotlight", spotlight_from_text); }
MagnifierConfig magnifier_config(shell::StoreCollection& stores) { return read_record(stores, "magnifier", magnifier_from_text); }

// Replaces every member, including one that another thread has just changed. To change a single
// member, use update_spotlight_config.
void save_spotlight_config(shell::StoreCollection& stores, const SpotlightConfig& config) {
    update_spotlight_config(stores, [&](SpotlightConfig& c) { c = config; });
}
void save_magnifier_config(shell::StoreCollection& stores, const MagnifierConfig& config) {
    update_magnifier_config(stores, [&](MagnifierConfig& c) { c = config; });
}

void update_spotlight_config(shell::StoreCollection& stores, const std::function<void(SpotlightConfig&)>& change) {
    update_record<SpotlightConfig>(stores, "spotlight", spotlight_from_text, change);
}
void update_magnifier_config(shell::StoreCollection& stores, const std::function<void(MagnifierConfig&)>& change) {
    update_record<MagnifierConfig>(stores, "magnifier", magnifier_from_text, change);
}

bool hotkey_conflict_ignored(shell::StoreCollection& stores) {
    return read_record(stores, "hotkey_conflict", hotkey_conflict_from_text).ignore;
}

bool onboarding_pending(shell::StoreCollection& stores) {
    auto store = open(stores);
    // A store that cannot be opened counts as pending too.
    if (!store) return true;
    auto value = store->get("onboarding.dismissed.v1");
    return !(value && value->is_boolean() && value->get<bool>());
}

bool init_first_start(shell::StoreCollection& stores,
                      const std::function<void(float size, float opacity, LensShape shape)>& load_spotlight) {
    // Comes before the store check and the first-start mark, so the callback gets settings on
    // every start, and the defaults when there is no store.
    auto spotlight = spotlight_config(stores);
    if (load_spotlight) load_spotlight(spotlight.size, spotlight.opacity, spotlight.shape);
    auto store = open(stores);
    // Without a store there is nowhere to keep the mark, and the start counts as not the first.
    if (!store) return false;
    // Check and mark share one update, so of two callers at the same time only one gets true.
    bool first = store->update([](shell::StoreMap& data) {
        // Only the key's presence matters; a stored false also means the program has started
        // before.
        if (data.contains("is_first_start")) return false;
        data["is_first_start"] = true;
        return true;
    });
    // Later starts change nothing and therefore skip the save.
    if (first) (void)store->save();
    return first;
}

}  // namespace tamberlo_desktop_lib::config
