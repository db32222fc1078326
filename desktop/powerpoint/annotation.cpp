/*
 * Moves the shared Bridge into and out of an annotation session and answers whether the pen is
 * live or a page is ready. Entering and leaving both empty page_ready and canvas_binding, so no
 * page binding carries over between sessions. The mode flags are atomics, while bindings, layouts
 * and state sit behind separate mutexes that are taken one at a time. The overloads taking the App
 * look up the Bridge and do nothing, or answer false, when none is registered.
 */
#include "desktop/powerpoint/annotation.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/monitor_platform.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

void empty(BindingSlot& slot) {
    std::lock_guard lock(slot.mutex);
    slot.value.reset();
}

}  // namespace

bool begin_annotation(Bridge& bridge, MonitorPlatform& platform, bool request) {
    const bool pen = bridge.auto_annotate.load() || request;
    bridge.annotating.exchange(pen);
    // The canvas takes the pen only in pen mode and lets the pointer through otherwise.
    platform.prepare_canvas_input(!pen);
    bridge.annotation_active.exchange(pen);
    // No page of an earlier session counts as bound or ready.
    empty(*bridge.page_ready);
    empty(*bridge.canvas_binding);
    bridge.presentation_mode->exchange(true);
    return pen;
}

void exit_annotation(shell::App& app, Bridge& bridge, StateCell& cell, ControlsIdle& idle,
                     MonitorPlatform& platform) {
    bridge.presentation_mode->exchange(false);
    bridge.annotation_active.exchange(false);
    empty(*bridge.page_ready);
    empty(*bridge.canvas_binding);
    {
        // The block releases this lock before emit_state takes the state's own mutex.
        std::lock_guard lock(bridge.controls_layouts->mutex);
        bridge.controls_layouts->value.clear();
    }
    // emit_state keeps the revision count running, so a stored revision 7 becomes 8; if the stored
    // state already equals the default, nothing is sent.
    emit_state(app, cell, PowerPointState{});
    if (auto posted = platform.post_restore_canvas(); !posted) {
        base::log::error(kTarget,
                         "powerpoint.canvas exit cleanup could not be scheduled: " + posted.error());
    }
    // Kept, not closed: the idle timer closes them later, a new show reuses them.
    for (const auto& row : kControlsWindows) {
        if (platform.window_exists(row.label)) platform.hide(row.label);
    }
    platform.set_canvas_hotkeys(false);
    platform.switch_tool("powerpoint_exit");
    // A second exit 30 seconds after the first keeps the old deadline, leaving 90 seconds.
    if (!idle.deadline) {
        idle.deadline = platform.now() + kControlsIdleTimeout;
        base::log::info(kTarget, "powerpoint.controls idle timer started seconds=" +
                                     std::to_string(kControlsIdleTimeout.count()));
    }
    base::log::info(kTarget, "powerpoint.annotation exited");
}

void mark_annotation_active(Bridge& bridge) {
    // Set before the Sync is queued, so the flag holds even when the channel is full.
    bridge.annotation_active.exchange(true);
    (void)bridge.requests.try_send(RequestItem{std::nullopt, requests::Sync{}});
}

void mark_annotation_active(shell::App& app) {
    if (auto* bridge = app.try_state<Bridge>()) mark_annotation_active(*bridge);
}

bool annotation_active(const Bridge& bridge) {
    std::lock_guard lock(bridge.state->mutex);
    const auto& s = bridge.state->value;
    return bridge.annotation_active.load() && !bridge.leaving.load() && s.visible && !s.end_screen;
}

bool annotation_active(shell::App& app) {
    auto* bridge = app.try_state<Bridge>();
    return bridge && annotation_active(*bridge);
}

bool is_current_page(const Bridge& bridge, const PowerPointState& snapshot) {
    std::lock_guard lock(bridge.page_ready->mutex);
    const auto& ready = bridge.page_ready->value;
    // The epoch must match too: slide 5 ready at epoch 3 doesn't count for a snapshot of slide 5
    // at epoch 4.
    return ready && snapshot.connected && ready->session_id == snapshot.session_id &&
           ready->slide_id == snapshot.slide_id && ready->page_epoch == snapshot.page_epoch;
}

bool is_current_page(shell::App& app, const PowerPointState& snapshot) {
    auto* bridge = app.try_state<Bridge>();
    return bridge && is_current_page(*bridge, snapshot);
}

std::string mode_entered_json(const std::string& session_id, bool annotate) {
    nlohmann::ordered_json payload;
    payload["sessionId"] = session_id;
    payload["annotate"] = annotate;
    // The session id must be valid UTF-8, since dump() throws otherwise.
    return payload.dump();
}

}  // namespace tamberlo_desktop_lib::powerpoint
