#pragma once
// Global hotkey registration: the bindings of hotkeys.json turned into system-wide shortcuts, the
// handler of each hotkey attached, which shortcut belongs to which hotkey name, and the outcome
// written back as the binding's conflict flag.
//
// Every operation that registers or releases shortcuts runs on the main thread under the hotkey
// lock; called from another thread it is handed to the main thread (and waited for when it has a
// result). So interleaved calls from command tasks, the tutorial and the presentation thread apply
// one after another, and the canvas hotkeys follow the flag as it stands when they are applied.
// Lock order: HotkeyState::lock first, then the registry's mutex, which is never held across a
// call into the facility or the store.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"
#include "desktop/command/hotkey_types.h"
#include "desktop/hotkey/targets.h"
#include "shell/app.h"
#include "shell/global_shortcut.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::hotkey {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::hotkey";

inline constexpr std::string_view kScreenZoom = "hotkey_screenshot";
inline constexpr std::string_view kSkinToggle = "hotkey_skin_visible_toggle";
inline constexpr std::string_view kSmartShapeToggle = "hotkey_smart_shape_toggle";
inline constexpr std::string_view kScreenshotCopy = "hotkey_screenshot_copy";

inline constexpr std::array<std::string_view, 21> TOOL_HOTKEYS = {
    "hotkey_tool_darw",       "hotkey_tool_rectangle", "hotkey_tool_arrow",          "hotkey_tool_text",
    "hotkey_tool_note",       "hotkey_tool_line",      "hotkey_tool_ellipse",        "hotkey_tool_cloud",
    "hotkey_tool_highlight",  "hotkey_tool_laser",     "hotkey_tool_image",          "hotkey_tool_select",
    "hotkey_tool_eraser",     "hotkey_tool_magnifier", "hotkey_tool_spotlight",      "hotkey_tool_whiteboard",
    "hotkey_tool_countdown",  "hotkey_tool_quick_draw", "hotkey_toolbar_toggle",     "hotkey_smart_shape_toggle",
    "hotkey_tool_eraser_partial",
};
inline constexpr std::array<std::string_view, 5> CANVAS_HOTKEYS = {
    "hotkey_tool_undo", "hotkey_tool_clear", "hotkey_tool_mouse", "hotkey_screenshot_save",
    "hotkey_tool_clear_keep_text",
};
inline constexpr std::array<std::string_view, 10> PAGE_HOTKEYS = {
    "hotkey_line_draw",  "hotkey_line_dashed", "hotkey_color_red",   "hotkey_color_blue",  "hotkey_color_grey",
    "hotkey_color_green", "hotkey_color_black", "hotkey_color_white", "hotkey_color_yellow", "hotkey_color_violet",
};

enum class Group { ScreenZoom, SkinToggle, Tool, Canvas, Page, StoredOnly, Other };
Group group_of(std::string_view name);

// The hotkey lock and the two flags. The flags are read without the lock.
class HotkeyState {
public:
    std::atomic<bool> smart_shape_enabled{false};
    std::atomic<bool> canvas_hotkeys_active{false};

    class Guard {
    public:
        Guard(Guard&& other) noexcept;
        ~Guard();

    private:
        friend class HotkeyState;
        explicit Guard(HotkeyState& state);
        HotkeyState* state_;
    };
    // Takes the lock. Taking it while this thread holds the registry's mutex breaks the lock
    // order and throws std::logic_error instead of risking a deadlock.
    Guard lock(const class Registry& registry);
    bool held_by_this_thread() const;

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

// Which shortcut this program registered for which hotkey name.
class Registry {
public:
    struct Row {
        shell::Shortcut shortcut;
        std::string name;
        bool operator==(const Row&) const = default;
    };
    // Removes every row with an equal shortcut first, whatever its name.
    void add(const shell::Shortcut& shortcut, std::string_view name);
    bool has(const shell::Shortcut& shortcut, std::string_view name) const;
    std::vector<shell::Shortcut> shortcuts_of(std::string_view name) const;
    void remove(const shell::Shortcut& shortcut, std::string_view name);
    void clear();
    // Keeps only the rows whose shortcut `keep` accepts.
    void retain(const std::function<bool(const Row&)>& keep);
    std::vector<Row> rows() const;
    bool held_by_this_thread() const;

private:
    class Lock;
    mutable std::mutex mutex_;
    mutable std::atomic<std::thread::id> owner_{};
    std::vector<Row> rows_;
};

// Everything registration needs, one per application and owned by it (see install).
struct Runtime {
    Runtime(std::shared_ptr<shell::StoreCollection> stores, std::shared_ptr<shell::GlobalShortcuts> shortcuts,
            std::shared_ptr<Targets> targets)
        : stores(std::move(stores)), shortcuts(std::move(shortcuts)), targets(std::move(targets)) {}
    std::shared_ptr<shell::StoreCollection> stores;
    std::shared_ptr<shell::GlobalShortcuts> shortcuts;
    std::shared_ptr<Targets> targets;
    HotkeyState state;
    Registry registry;
};

// Creates the app's Runtime; once per app, before any operation below.
Runtime& install(shell::App& app, std::shared_ptr<shell::StoreCollection> stores,
                 std::shared_ptr<shell::GlobalShortcuts> shortcuts, std::shared_ptr<Targets> targets);
Runtime* runtime(const shell::App& app);

// The texts a stored value is registered under: itself, and for a keypad digit with modifiers
// the other spelling of the digit and the key the keypad sends for it while NumLock is off.
std::vector<std::string> expand_accelerator(std::string_view text);

// The always-on hotkeys (screen zoom, skin toggle, the tool hotkeys); true when every one of
// them holds its binding (an unbound one, and the smart-shape toggle while disabled, count as held).
base::Result<bool> register_all(shell::App& app);
// Binds `name` to `value` and returns the record it stored, {name, value, conflict}. The name's
// old shortcuts stay registered until the new binding holds; when it does not, they keep working
// and the record carries conflict true.
base::Result<Hotkey> register_hotkey(shell::App& app, std::string_view name, std::string_view value);
// Releases every shortcut the name holds.
base::Status unregister(shell::App& app, std::string_view name);
// Clears the binding (value none, no conflict) and releases its shortcuts; nothing when unbound.
base::Status unregister_command(shell::App& app, std::string_view name);
// Releases everything, resets the store (to the defaults, or writes the given records), registers
// the always-on hotkeys again (and the canvas hotkeys while active); returns every record.
base::Result<std::vector<Hotkey>> reset_all(shell::App& app, const std::optional<std::vector<Hotkey>>& hotkeys);
base::Status set_smart_shape_enabled(shell::App& app, bool enabled);
// Callers store canvas_hotkeys_active := enabled first, then call this. The change is applied on
// the main thread from the flag as it stands then, so the last stored value always wins.
void set_canvas_hotkeys_enabled(shell::App& app, bool enabled);
// Everything this program registered, released (quit).
base::Status unregister_all(shell::App& app);

}  // namespace tamberlo_desktop_lib::hotkey
