#pragma once
// Annotation mode: entering it when a show is bound, leaving it when the session ends, turning the
// pen back on after a pause, and the two questions other tools ask (is pen annotation live, has the
// canvas restored the page a state shows).

#include "desktop/powerpoint/bridge.h"
#include "desktop/powerpoint/monitor.h"

namespace tamberlo_desktop_lib::powerpoint {

class MonitorPlatform;

inline constexpr auto kControlsIdleTimeout = std::chrono::seconds(120);
inline constexpr char kModeEnteredEvent[] = "powerpoint-mode-entered";

// Monitor thread, right after a show was attached and its controls opened: the pen setting of the
// new session (request: a manual connect).
bool begin_annotation(Bridge& bridge, MonitorPlatform& platform, bool request);

// Monitor thread, when a session ends: everything put back, the controls hidden and their idle
// timer started (a running one is kept).
void exit_annotation(shell::App& app, Bridge& bridge, StateCell& cell, ControlsIdle& idle,
                     MonitorPlatform& platform);

// The pen back on after a pause; the monitor is asked for a turn at once (dropped when the channel
// is full or closed).
void mark_annotation_active(Bridge& bridge);
void mark_annotation_active(shell::App& app);

// Pen annotation of the show is live: active, no leave running, visible and not on the end screen.
bool annotation_active(const Bridge& bridge);
bool annotation_active(shell::App& app);

// The canvas reported ready the page that `snapshot` shows, and the snapshot is connected.
bool is_current_page(const Bridge& bridge, const PowerPointState& snapshot);
bool is_current_page(shell::App& app, const PowerPointState& snapshot);

// The "powerpoint-mode-entered" payload: {"sessionId": ..., "annotate": ...}.
std::string mode_entered_json(const std::string& session_id, bool annotate);

}  // namespace tamberlo_desktop_lib::powerpoint
