/*
 * Keeps one JSON record per hotkey name in a shared store file, on top of a built-in table of
 * defaults. The functions that touch the store open it with the same name and options and return
 * an open error to the caller. Writes change the data in memory and then save it explicitly.
 * check_bounds only reads, while set and reset write whatever they are given, so a caller with
 * outside input has to run the check first.
 */
#include "desktop/hotkey/store.h"

#include <algorithm>

#include "base/log.h"
#include "desktop/command/hotkey_json.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::hotkey::store {
namespace {

constexpr std::string_view kTarget = "tamberlo_desktop_lib::hotkey::store";

shell::StoreOptions options() {
    shell::StoreOptions o;
    // Records are keyed by hotkey name. These defaults are also what the store goes back to on a
    // reset without records.
    for (const auto& hotkey : default_table()) o.defaults[hotkey.name] = to_json_value(hotkey);
    o.auto_save = false;  // every write below saves by itself
    return o;
}

base::Result<std::shared_ptr<shell::Store>> open(shell::StoreCollection& stores) { return stores.open(kFileName, options()); }

}  // namespace

const std::vector<Hotkey>& default_table() {
    // Built once on first use and kept for the life of the program, so the returned reference
    // stays valid. The row order matters to registration: when two names share a text, the earlier
    // row gets it.
    static const std::vector<Hotkey> table = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"hotkey_skin_visible_toggle", "Ctrl+Alt+z"},
            {"hotkey_screenshot", "Ctrl+1"},
            {"hotkey_tool_darw", "Ctrl+2"},
            {"hotkey_tool_rectangle", "Ctrl+3"},
            {"hotkey_tool_arrow", "Ctrl+4"},
            {"hotkey_tool_text", "Ctrl+5"},
            {"hotkey_tool_note", "Ctrl+6"},
            {"hotkey_tool_ellipse", nullptr},
            {"hotkey_tool_line", nullptr},
            {"hotkey_tool_cloud", nullptr},
            {"hotkey_tool_highlight", nullptr},
            {"hotkey_tool_laser", nullptr},
            {"hotkey_tool_image", nullptr},
            {"hotkey_tool_mouse", "Ctrl+Space"},
            {"hotkey_tool_select", nullptr},
            {"hotkey_tool_eraser", nullptr},
            {"hotkey_tool_eraser_partial", nullptr},
            {"hotkey_tool_magnifier", "Ctrl+7"},
            {"hotkey_tool_spotlight", "Ctrl+8"},
            {"hotkey_tool_whiteboard", "Ctrl+9"},
            {"hotkey_tool_countdown", "Ctrl+0"},
            {"hotkey_tool_quick_draw", nullptr},
            {"hotkey_tool_undo", "Ctrl+z"},
            {"hotkey_tool_clear", "Alt+r"},
            {"hotkey_tool_clear_keep_text", nullptr},
            {"hotkey_toolbar_toggle", "Alt+z"},
            {"hotkey_smart_shape_toggle", "Ctrl+`"},
            {"hotkey_screenshot_save", "Ctrl+s"},
            {"hotkey_line_draw", "s"},
            {"hotkey_line_dashed", "x"},
            {"hotkey_color_red", "r"},
            {"hotkey_color_yellow", "y"},
            {"hotkey_color_blue", "b"},
            {"hotkey_color_green", "g"},
            {"hotkey_color_black", "h"},
            {"hotkey_color_grey", "w"},
            {"hotkey_color_white", "t"},
            {"hotkey_color_violet", "p"},
        };
        std::vector<Hotkey> out;
        for (const auto& [name, value] : rows) {
            // A null pointer becomes an absent value and must be tested first, since building a
            // std::string from null is undefined. Every row starts without a conflict.
            out.push_back({name, value ? std::optional<std::string>(value) : std::nullopt, false});
        }
        return out;
    }();
    return table;
}

base::Status load_defaults(shell::StoreCollection& stores) {
    auto store = open(stores);
    if (!store) return std::unexpected(store.error());
    // With auto_save off, opening alone would leave the defaults in memory; this save puts them
    // into the file.
    return (*store)->save();
}

namespace {

// A NUL cuts the text where Windows reads it, CR LF breaks lines that quote it: neither is in any
// accelerator or name.
bool has_control(std::string_view text) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xE5 would be -27, fall below
    // 0x20 and get every non-ASCII name refused.
    return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

// Checks the texts of the whole list first and the record count afterwards, so the first bad
// record decides the error. Sizes are in bytes, not characters.
base::Status check_bounds(shell::StoreCollection& stores, const std::vector<Hotkey>& hotkeys) {
    for (const auto& hotkey : hotkeys) {
        if (hotkey.name.empty()) return base::fail("hotkey name is empty");
        if (hotkey.name.size() > kMaxNameBytes)
            return base::fail("hotkey name is longer than " + std::to_string(kMaxNameBytes) + " bytes");
        if (has_control(hotkey.name)) return base::fail("hotkey name holds a control character");
        if (!hotkey.value) continue;  // no binding (an empty text is one that registers nothing)
        if (hotkey.value->size() > kMaxValueBytes)
            return base::fail("hotkey value is longer than " + std::to_string(kMaxValueBytes) + " bytes");
        if (has_control(*hotkey.value)) return base::fail("hotkey value holds a control character");
    }
    auto store = open(stores);
    if (!store) return std::unexpected(store.error());
    // The binary search below relies on these keys being sorted.
    const auto names = (*store)->keys();
    std::size_t total = names.size();
    std::vector<std::string_view> added;
    for (const auto& hotkey : hotkeys) {
        // A name counts once, and only if it is new. With 127 records stored, a list holding one
        // stored name and the same new name twice gives 128 and passes; a second new name would
        // make 129.
        if (std::ranges::binary_search(names, hotkey.name) || std::ranges::find(added, hotkey.name) != added.end()) continue;
        added.push_back(hotkey.name);
        ++total;
    }
    if (total > kMaxRecords)
        return base::fail("too many hotkeys: at most " + std::to_string(kMaxRecords) + " can be stored");
    return {};
}

base::Result<Hotkey> get(shell::StoreCollection& stores, std::string_view name) {
    auto store = open(stores);
    if (!store) return std::unexpected(store.error());
    if (auto value = (*store)->get(name)) {
        if (auto hotkey = hotkey_from_json(*value)) return *hotkey;
    }
    // A missing name and a record that cannot be read both come back as an unbound hotkey, so an
    // error from this function means that the store did not open.
    return Hotkey{std::string(name), std::nullopt, false};
}

base::Status set(shell::StoreCollection& stores, const Hotkey& hotkey) {
    auto store = open(stores);
    if (!store) return std::unexpected(store.error());
    (*store)->set(hotkey.name, to_json_value(hotkey));
    // A failed save is returned to the caller, but the value set in memory is not taken back here.
    return (*store)->save();
}

base::Result<std::vector<Hotkey>> list(shell::StoreCollection& stores) {
    auto store = open(stores);
    if (!store) return std::unexpected(store.error());
    std::vector<Hotkey> out;
    for (const auto& value : (*store)->values()) {
        // Records that cannot be read are skipped without an error, so the list can be shorter
        // than the store.
        if (auto hotkey = hotkey_from_json(value)) out.push_back(std::move(*hotkey));
    }
    return out;
}

base::Status reset(shell::StoreCollection& stores, const std::optional<std::vector<Hotkey>>& hotkeys) {
    auto store = open(stores);
    if (!store) return std::unexpected(store.error());
    // No list and an empty list differ: without one, the defaults come back and other names are
    // dropped, while an empty list changes no record and still saves.
    if (!hotkeys) {
        (*store)->reset();
        auto saved = (*store)->save();
        if (saved) base::log::info(kTarget, "hotkeys reset");
        return saved;
    }
    (*store)->update([&](shell::StoreMap& data) {
        // Names missing from the list keep their records. If a name appears twice, the later entry
        // wins.
        for (const auto& hotkey : *hotkeys) data.insert_or_assign(hotkey.name, to_json_value(hotkey));
    });
    return (*store)->save();
}

}  // namespace tamberlo_desktop_lib::hotkey::store
