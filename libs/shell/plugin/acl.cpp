/*
 * Decides which window may call which plug-in command. The grants are constant tables grouped into
 * sets, each pairing a list of window labels with a list of commands. A call is allowed when a
 * single set holds both its label and its command; whatever no set mentions is refused. Sets add
 * up and cannot take a grant away, so narrowing a command means removing it from every set that
 * reaches the window. The tables are built at compile time and not changed afterwards, so lookups
 * need no lock.
 */
#include "shell/plugin/acl.h"

#include <algorithm>
#include <array>

namespace shell::plugin {

namespace {

using namespace std::string_view_literals;

// Labels are compared whole, so each variant of a window needs its own entry: "toolbar" does not
// cover "toolbar_expand". A new window that is missing here gets no plug-in command from the
// general set.
constexpr std::array kAppWindows{
    "canvas"sv,
    "countdown"sv,
    "countdown_floating"sv,
    "cursor"sv,
    "floating_ball_hover_guide"sv,
    "hotkey_conflict"sv,
    "magnifier"sv,
    "powerpoint_controls"sv,
    "powerpoint_controls_bottomLeft"sv,
    "powerpoint_controls_left"sv,
    "powerpoint_controls_right"sv,
    "powerpoint_end_show_button"sv,
    "quick_draw"sv,
    "screenshot"sv,
    "settings"sv,
    "spotlight"sv,
    "toolbar"sv,
    "toolbar_expand"sv,
    "update"sv,
    "whiteboard"sv,
};

// Granted to every application window.
constexpr std::array kAppCommands{
    "plugin:app|identifier"sv,
    "plugin:app|name"sv,
    "plugin:app|version"sv,
    "plugin:app|shell_version"sv,
    "plugin:autostart|disable"sv,
    "plugin:autostart|enable"sv,
    "plugin:autostart|is_enabled"sv,
    "plugin:dialog|ask"sv,
    "plugin:dialog|confirm"sv,
    "plugin:dialog|message"sv,
    "plugin:dialog|open"sv,
    "plugin:dialog|save"sv,
    "plugin:event|emit"sv,
    "plugin:event|emit_to"sv,
    "plugin:event|listen"sv,
    "plugin:event|unlisten"sv,
    "plugin:fs|copy_file"sv,
    "plugin:fs|exists"sv,
    "plugin:fs|mkdir"sv,
    "plugin:fs|open"sv,
    "plugin:fs|read"sv,
    "plugin:fs|read_dir"sv,
    "plugin:fs|read_file"sv,
    "plugin:fs|read_text_file"sv,
    "plugin:fs|read_text_file_lines"sv,
    "plugin:fs|read_text_file_lines_next"sv,
    "plugin:fs|remove"sv,
    "plugin:fs|write"sv,
    "plugin:fs|write_file"sv,
    "plugin:fs|write_text_file"sv,
    "plugin:notification|batch"sv,
    "plugin:notification|cancel"sv,
    "plugin:notification|check_permissions"sv,
    "plugin:notification|create_channel"sv,
    "plugin:notification|delete_channel"sv,
    "plugin:notification|get_active"sv,
    "plugin:notification|get_pending"sv,
    "plugin:notification|is_permission_granted"sv,
    "plugin:notification|list_channels"sv,
    "plugin:notification|notify"sv,
    "plugin:notification|permission_state"sv,
    "plugin:notification|register_action_types"sv,
    "plugin:notification|register_listener"sv,
    "plugin:notification|remove_active"sv,
    "plugin:notification|request_permission"sv,
    "plugin:notification|show"sv,
    "plugin:path|basename"sv,
    "plugin:path|dirname"sv,
    "plugin:path|extname"sv,
    "plugin:path|is_absolute"sv,
    "plugin:path|join"sv,
    "plugin:path|normalize"sv,
    "plugin:path|resolve"sv,
    "plugin:path|resolve_directory"sv,
    "plugin:shell|open"sv,
    "plugin:store|clear"sv,
    "plugin:store|delete"sv,
    "plugin:store|entries"sv,
    "plugin:store|get"sv,
    "plugin:store|get_store"sv,
    "plugin:store|has"sv,
    "plugin:store|keys"sv,
    "plugin:store|length"sv,
    "plugin:store|load"sv,
    "plugin:store|reload"sv,
    "plugin:store|reset"sv,
    "plugin:store|save"sv,
    "plugin:store|set"sv,
    "plugin:store|values"sv,
    "plugin:updater|check"sv,
    "plugin:webview|get_all_webviews"sv,
    "plugin:webview|webview_position"sv,
    "plugin:webview|webview_size"sv,
    "plugin:window|available_monitors"sv,
    "plugin:window|close"sv,
    "plugin:window|current_label"sv,
    "plugin:window|current_monitor"sv,
    "plugin:window|cursor_position"sv,
    "plugin:window|get_all_windows"sv,
    "plugin:window|inner_position"sv,
    "plugin:window|inner_size"sv,
    "plugin:window|internal_toggle_maximize"sv,
    "plugin:window|is_always_on_top"sv,
    "plugin:window|is_closable"sv,
    "plugin:window|is_decorated"sv,
    "plugin:window|is_enabled"sv,
    "plugin:window|is_focused"sv,
    "plugin:window|is_fullscreen"sv,
    "plugin:window|is_maximizable"sv,
    "plugin:window|is_maximized"sv,
    "plugin:window|is_minimizable"sv,
    "plugin:window|is_minimized"sv,
    "plugin:window|is_resizable"sv,
    "plugin:window|is_visible"sv,
    "plugin:window|maximize"sv,
    "plugin:window|minimize"sv,
    "plugin:window|monitor_from_point"sv,
    "plugin:window|outer_position"sv,
    "plugin:window|outer_size"sv,
    "plugin:window|primary_monitor"sv,
    "plugin:window|scale_factor"sv,
    "plugin:window|set_always_on_top"sv,
    "plugin:window|set_focus"sv,
    "plugin:window|set_fullscreen"sv,
    "plugin:window|set_resizable"sv,
    "plugin:window|start_dragging"sv,
    "plugin:window|start_resize_dragging"sv,
    "plugin:window|theme"sv,
    "plugin:window|title"sv,
    "plugin:window|toggle_maximize"sv,
};

// What can end or replace the running program, or open its inner workings, goes only to the
// windows whose pages do that: the update window restarts, installs and may end the program, and
// the settings window is where a developer opens the page tools.
constexpr std::array kUpdateWindows{"settings"sv, "update"sv};
// Both windows granted these are also in kAppWindows, so they hold this list on top of the general
// one. Moving an entry to kAppCommands would open it to every application window. The check for an
// update is in the general list; downloading, installing and cancelling are here.
constexpr std::array kUpdateCommands{
    "plugin:process|exit"sv,
    "plugin:process|restart"sv,
    "plugin:updater|cancel"sv,
    "plugin:updater|download"sv,
    "plugin:updater|download_and_install"sv,
    "plugin:updater|install"sv,
    "plugin:webview|internal_toggle_devtools"sv,
};

// Separate from kAppWindows because a set grants all its commands to all its labels: a narrower
// grant needs a label list of its own.
constexpr std::array kCanvasWindow{"canvas"sv};
constexpr std::array kUpdateWindow{"update"sv};
// Shared by the two log sets below, so a command added here reaches both the canvas and the update
// window.
constexpr std::array kLogCommands{"plugin:log|log"sv};

// Each set views the arrays above without copying them; they are constants at namespace scope and
// so outlive every view. The order does not affect the result, since one matching set is enough. A
// new table has no effect until it is listed here.
constexpr std::array kSets{
    CapabilitySet{"app-windows", kAppWindows, kAppCommands},
    CapabilitySet{"app-windows-update", kUpdateWindows, kUpdateCommands},
    CapabilitySet{"canvas-log", kCanvasWindow, kLogCommands},
    CapabilitySet{"update-log", kUpdateWindow, kLogCommands},
};

// Whole-string, case-sensitive comparison with no patterns: "plugin:window|Close" does not match
// "plugin:window|close". The scan is linear, so the lists need not be sorted.
bool contains(std::span<const std::string_view> list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// The returned view refers to constant data that lives as long as the program, so callers may keep
// it.
std::span<const CapabilitySet> capability_sets() { return kSets; }

// Label and command must meet in the same set. For "canvas" and "plugin:log|log", the general set
// has the label but not the command, the update set has neither, and "canvas-log" has both, so the
// call is allowed. For "whiteboard" the general set has the label alone and no other set has it,
// so the same command is refused.
bool allowed(std::string_view label, std::string_view full_name) {
    for (const auto& set : kSets)
        if (contains(set.labels, label) && contains(set.commands, full_name)) return true;
    // Refusal is the default: unknown labels, misspelt commands and empty strings all end here.
    return false;
}

}  // namespace shell::plugin
