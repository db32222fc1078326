/*
 * Turns a shortcut's release into calls on the runtime's targets. Each handler drops the press,
 * looks up the runtime and returns quietly if there is none, then checks the state that could make
 * the hotkey stale. Short calls run in place, while opening a zoom session and saving a screenshot
 * are spawned on the app's pools.
 */
#include "desktop/hotkey/handlers.h"

#include <algorithm>
#include <atomic>
#include <string_view>

#include "base/log.h"
#include "desktop/hotkey/registration.h"
#include "desktop/app/lib.h"

namespace tamberlo_desktop_lib::hotkey {
namespace {

bool released(const shell::ShortcutEvent& event) { return event.state == shell::ShortcutState::Released; }

// Handed straight to the toolbar page; the toolbar is not expanded for them.
constexpr std::string_view kDirect[] = {
    "hotkey_tool_text",      "hotkey_tool_note",       "hotkey_tool_line",       "hotkey_tool_ellipse",
    "hotkey_tool_cloud",     "hotkey_tool_highlight",  "hotkey_tool_laser",      "hotkey_tool_image",
    "hotkey_tool_rectangle", "hotkey_tool_magnifier",  "hotkey_tool_spotlight",  "hotkey_tool_countdown",
    "hotkey_tool_whiteboard", "hotkey_tool_quick_draw",
};

bool dispatched_directly(std::string_view name) {
    return std::ranges::find(kDirect, name) != std::end(kDirect) ||
           std::ranges::find(PAGE_HOTKEYS, name) != PAGE_HOTKEYS.end();
}

std::atomic<std::uint64_t>& trace_sequence() {
    static std::atomic<std::uint64_t> sequence{1};
    return sequence;
}

}  // namespace

std::string pencil_trace_id(unsigned long pid, std::chrono::system_clock::time_point now, std::uint64_t sequence) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return std::to_string(pid) + "-" + std::to_string(ms < 0 ? 0 : ms) + "-" + std::to_string(sequence);
}

// fetch_add returns the old value, so two threads cannot get the same number and the first id ends
// in -1.
std::string next_pencil_trace_id() {
    return pencil_trace_id(lib::current_pid(), std::chrono::system_clock::now(), trace_sequence().fetch_add(1));
}

void handle_tool_hotkey(shell::App& app, const std::string& name, const shell::ShortcutEvent& event) {
    if (!released(event)) return;
    Runtime* rt = runtime(app);
    if (!rt) return;
    Targets& targets = *rt->targets;
    if (name == "hotkey_toolbar_toggle") {
        targets.toggle_toolbar_visible(app);
        return;
    }
    if (name == kSmartShapeToggle) {
        // A registration that outlived the setting must not act.
        if (rt->state.smart_shape_enabled.load()) targets.switch_tool(app, name, std::nullopt);
        return;
    }
    // Returns before the auto-expand setting is read, so these names leave the toolbar as it is.
    if (dispatched_directly(name)) {
        targets.switch_tool(app, name, std::nullopt);
        return;
    }
    std::optional<std::string> trace_id;
    // Compared letter for letter with the registered name, so this spelling has to stay the same
    // as in the hotkey table.
    if (name == "hotkey_tool_darw") {
        // One id is made per release and passed to all three calls below, which ties them to the
        // same key stroke. The first trace call comes before the toolbar work, so it marks the
        // release itself.
        trace_id = next_pencil_trace_id();
        targets.trace_brush_cursor(app, *trace_id, "hotkey-released");
    }
    if (targets.read_auto_expand(app)) targets.set_toolbar_expanded(app, true);
    if (trace_id) targets.begin_cursor_trace(app, *trace_id);
    targets.switch_tool(app, name, trace_id);
}

void handle_screen_zoom_hotkey(shell::App& app, const shell::ShortcutEvent& event) {
    if (!released(event)) return;
    Runtime* rt = runtime(app);
    if (!rt) return;
    auto targets = rt->targets;
    // Asked before a session is begun, so a key the tutorial takes leaves no session behind.
    if (targets->intercept_screen_zoom(app)) return;
    auto session = targets->begin_screenzoom_session(app);
    if (!session) return;
    const std::uint64_t id = *session;
    // The session is begun on this thread and only opened on the worker. The task holds its own
    // copy of the targets pointer, but app by reference, so app must outlive it.
    app.workers().spawn([&app, targets, id] { targets->open_prepared_screenzoom_session(app, id); });
}

void handle_canvas_hotkey(shell::App& app, const std::string& name, const shell::ShortcutEvent& event) {
    if (!released(event)) return;
    Runtime* rt = runtime(app);
    if (!rt) return;
    // Released after the canvas stopped taking input, before the shortcut went: nothing.
    if (!rt->state.canvas_hotkeys_active.load()) return;
    auto targets = rt->targets;
    if (name == "hotkey_screenshot_save") {
        // Saving goes to the blocking pool, so the caller returns before the screenshot is done.
        app.blocking().spawn([&app, targets] { targets->save_screenshot(app); });
        return;
    }
    targets->switch_tool(app, name, std::nullopt);
}

void handle_skin_toggle_hotkey(shell::App& app, const shell::ShortcutEvent& event) {
    if (!released(event)) return;
    Runtime* rt = runtime(app);
    if (!rt) return;
    // A closed queue to the cursor pipe drops the toggle; nothing waits for an answer.
    if (auto queued = rt->targets->toggle_cursor_visible(app); !queued)
        base::log::debug(kTarget, "skin toggle dropped: " + queued.error());
}

}  // namespace tamberlo_desktop_lib::hotkey
