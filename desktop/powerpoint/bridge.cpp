#include "desktop/powerpoint/bridge.h"

#include "desktop/powerpoint/show_state.h"

#include "base/log.h"
#include "desktop/command/codec.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::powerpoint {

std::string_view app_json_name(PresentationApp app) {
    return app == PresentationApp::Wps ? "wps" : "powerPoint";
}

std::string_view request_name(const BridgeRequest& request) {
    static constexpr std::string_view names[] = {"Sync",       "Connect", "Navigate", "Capture",
                                                 "Disconnect", "Pause",   "EndShow",  "GotoSlide"};
    return names[request.index()];
}

Bridge::Bridge(MonitorLauncher l) : launcher(std::move(l)) {
    auto [tx, rx] = shell::bounded_channel<RequestItem>(kRequestCapacity);
    requests = std::move(tx);
    request_receiver.emplace(std::move(rx));
}

bool slide_show_running(shell::App& app) {
    auto* bridge = app.try_state<Bridge>();
    return bridge && bridge->presentation_mode && bridge->presentation_mode->load();
}

void init(shell::App& app, MonitorLauncher launcher) {
    app.manage<Bridge>(std::move(launcher));
    base::log::info(kTarget, "powerpoint.init state_registered");
}

namespace {

base::Status start_monitor(shell::App& app, Bridge& bridge, MonitorHandles handles) {
    std::optional<shell::Receiver<RequestItem>> receiver;
    {
        // Nothing in this section can fail, so there is no poisoned-lock outcome to report.
        std::lock_guard lock(bridge.request_receiver_mutex);
        receiver.swap(bridge.request_receiver);
    }
    if (!receiver) return base::fail("PPT_WORKER_RECEIVER_MISSING");
    // The body is copied into the thread; the receiver moves along inside a shared holder.
    auto held = std::make_shared<shell::Receiver<RequestItem>>(std::move(*receiver));
    auto loop = bridge.launcher.loop;
    auto started = bridge.launcher.spawn(
        "powerpoint-monitor",
        [&app, loop, handles, held]() mutable { loop(app, std::move(handles), std::move(*held)); });
    if (!started) {
        base::log::error(kTarget, "powerpoint.monitor start failed: " + started.error());
        return base::fail("PPT_WORKER_START: " + started.error());
    }
    return {};
}

}  // namespace

base::Status ensure_monitor(shell::App& app) {
    auto& bridge = app.state<Bridge>();
    // Concurrent first callers wait here for the one start and share its outcome.
    std::lock_guard lock(bridge.monitor_start_mutex);
    if (!bridge.monitor_start) {
        MonitorHandles handles{bridge.state, bridge.page_ready, bridge.canvas_binding,
                               bridge.controls_layouts};
        bridge.monitor_start = start_monitor(app, bridge, std::move(handles));
    }
    return *bridge.monitor_start;
}

std::string state_json(const PowerPointState& state) {
    return command::to_reply(state).dump(-1, ' ', false,
                                         nlohmann::ordered_json::error_handler_t::replace);
}

void emit_state(shell::App& app, StateCell& cell, PowerPointState next) {
    std::lock_guard lock(cell.mutex);
    PowerPointState& stored = cell.value;
    next.revision = stored.revision;
    // Field by field and exact: the record's equality compares doubles with ==, so NaN never
    // equals anything and such a state is always stored.
    if (next == stored) return;
    if (next.error && next.error != stored.error)
        base::log::warn(kTarget, "powerpoint.state sync failed: " + *next.error);
    if (next.connected && !stored.connected) {
        base::log::info(kTarget, "powerpoint.connected slide=" + std::to_string(next.slide_index) +
                                     "/" + std::to_string(next.slide_count));
    }
    next.revision = stored.revision + 1;
    stored = next;
    // Emitted under the lock so that events leave in revision order. App::emit never waits for
    // the main thread (the transports queue or post the message): waiting there while holding the
    // state would deadlock against main-thread code that reads the state.
    try {
        app.emit(kStateEvent, state_json(stored));
    } catch (...) {
        // A failed emit is ignored; the state is stored anyway.
    }
}

PowerPointState status_snapshot(shell::App& app) {
    auto& cell = *app.state<Bridge>().state;
    std::lock_guard lock(cell.mutex);
    return cell.value;
}

base::Status set_auto_detection(shell::App& app, bool enabled, std::optional<bool> auto_annotate,
                                std::optional<bool> auto_screenshot,
                                std::optional<bool> support_wps) {
    auto& bridge = app.state<Bridge>();
    const bool was_enabled = bridge.detection_enabled.load();
    const bool was_wps = bridge.support_wps.load();
    const bool was_annotate = bridge.auto_annotate.load();
    const bool was_screenshot = bridge.auto_screenshot.load();
    if (auto_annotate) bridge.auto_annotate.exchange(*auto_annotate);
    if (auto_screenshot) bridge.auto_screenshot.exchange(*auto_screenshot);
    if (support_wps) bridge.support_wps.exchange(*support_wps);
    bridge.detection_enabled.exchange(enabled);
    if (enabled) {
        if (auto started = ensure_monitor(app); !started) {
            bridge.detection_enabled.exchange(false);
            return started;
        }
    }
    const bool wps = bridge.support_wps.load();
    const bool annotate = bridge.auto_annotate.load();
    const bool screenshot = bridge.auto_screenshot.load();
    if (bridge.detection_enabled.load() != was_enabled || wps != was_wps ||
        annotate != was_annotate || screenshot != was_screenshot) {
        auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
        base::log::info(kTarget, "powerpoint.monitor options enabled=" + flag(enabled) +
                                     " support_wps=" + flag(wps) + " auto_annotate=" +
                                     flag(annotate) + " auto_screenshot=" + flag(screenshot));
    }
    return {};
}

}  // namespace tamberlo_desktop_lib::powerpoint
