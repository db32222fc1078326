/*
 * Ties start-up and the page commands to the bridge functions that do the work. use_presentation
 * wires everything: it stores the service, sets the command port and hands two sets of seams to
 * the monitor and the canvas. Commands then arrive at BridgePort, which keeps no state and passes
 * its arguments on, building a leave environment from the app for the calls that connect, leave,
 * navigate or reset. The canvas commands come in through BridgeReach instead, which reads and
 * changes the same Bridge state held by the app.
 */
#include "desktop/powerpoint/service.h"

#include "base/log.h"
#include "desktop/powerpoint/canvas_link.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/leave.h"
#include "desktop/powerpoint/annotation.h"
#include "desktop/powerpoint/monitor_platform.h"
#include "desktop/powerpoint/request.h"
#include "desktop/powerpoint/screenshot/files.h"
#include "desktop/powerpoint/screenshot/turn_capture.h"
#include "desktop/powerpoint/show_state.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/plugin/folders.h"
#include "shell/plugin/opener.h"

namespace tamberlo_desktop_lib::powerpoint {

namespace {

// The bridge as the canvas commands reach it: set_canvas_visible holds `leaving`, saves the bound
// page and pauses; the click-through takes the before-edit capture.
class BridgeReach final : public window::canvas::SlideShowReach {
public:
    // Looks the Bridge up with try_state, so the question can be asked when the state is not
    // there. swap_leaving takes the state as given, so a caller unsure of it asks here first.
    bool registered(shell::App& app) override { return app.try_state<Bridge>() != nullptr; }
    bool slide_show(shell::App& app) override { return slide_show_running(app); }
    // The old value comes back from the same exchange that stores the new one. A caller can tell
    // from it whether the flag was set already, and can put it back afterwards.
    bool swap_leaving(shell::App& app, bool value) override {
        return app.state<Bridge>().leaving.exchange(value);
    }
    bool annotation_active(shell::App& app) override { return powerpoint::annotation_active(app); }
    void mark_annotation_active(shell::App& app) override {
        powerpoint::mark_annotation_active(app);
    }
    PowerPointState status_snapshot(shell::App& app) override {
        return powerpoint::status_snapshot(app);
    }
    // Reads the flag from a fresh snapshot, so the answer can differ from a snapshot the caller
    // took a moment earlier.
    bool connected(shell::App& app) override { return powerpoint::status_snapshot(app).connected; }
    // The status is success whatever happened to the capture, so a caller that checks it goes on
    // even when no picture was taken.
    base::Status capture_before_edit(shell::App& app, const PowerPointState& snapshot) override {
        powerpoint::capture_before_edit(app, snapshot);  // reports its own failure
        return {};
    }
    // Takes its own snapshot at the call, so the page saved is the one bound now and not one the
    // caller read before.
    base::Status save_current_page(shell::App& app) override {
        return powerpoint::save_current_page(app, powerpoint::status_snapshot(app));
    }
    // Only success or the error text goes back; the value of a successful request is dropped. The
    // session id travels inside the request, so the pause names the show it is meant for.
    base::Status request_pause(shell::App& app, const std::string& session_id) override {
        auto paused = powerpoint::request(app, requests::Pause{session_id});
        if (!paused) return base::fail(paused.error());
        return {};
    }
};

}  // namespace

// The launcher is first handed to the bridge here. Building the service only stores it, so
// start-up can do its wiring before any monitor is started.
void PresentationService::init(shell::App& app) {
    powerpoint::init(app, launcher_);
}

PowerPointState BridgePort::status_snapshot(command::App& app) {
    return powerpoint::status_snapshot(app);
}

// The three optional switches go on unset when the page left them out, so the bridge can still
// tell a missing value from an explicit false.
command::Status BridgePort::set_auto_detection(command::App& app, bool enabled,
                                               std::optional<bool> auto_annotate,
                                               std::optional<bool> auto_screenshot,
                                               std::optional<bool> support_wps) {
    return powerpoint::set_auto_detection(app, enabled, auto_annotate, auto_screenshot,
                                          support_wps);
}

// The capture files and the opener are passed in as arguments. The called function works out the
// folder from the app's paths, and the lambda opens the folder it is given.
command::Status BridgePort::open_screenshot_folder(command::App& app) {
    // The folder is always the capture root; nothing of the path comes from the page.
    return powerpoint_screenshot::open_screenshot_folder(
        app.paths(), *powerpoint_screenshot::system_capture_files(),
        [](const std::filesystem::path& folder) { return shell::plugin::open_folder(folder); });
}
// caller.label is added by this layer beside the page's own arguments, so the bridge can compare
// the answering window with the one it asked. request_id ties the answer to its question.
bool BridgePort::annotations_saved(command::App& app, const command::Caller& caller,
                                   const std::string& request_id, bool saved) {
    return powerpoint::annotations_saved(app, caller.label, request_id, saved);
}
bool BridgePort::capture_prepared(command::App& app, const command::Caller& caller,
                                  const std::string& request_id,
                                  const std::optional<std::string>& document_id) {
    return powerpoint::capture_prepared(app, caller.label, request_id, document_id);
}
// Session, slide and page epoch go on together, so the bridge can match the report to one page and
// turn down a report about another.
bool BridgePort::page_ready(command::App& app, const command::Caller& caller,
                            const std::string& session_id, std::int32_t slide_id,
                            std::uint64_t page_epoch,
                            const std::optional<command::InkLoadTiming>& timing) {
    return powerpoint::page_ready(app, caller.label, session_id, slide_id, page_epoch, timing);
}
bool BridgePort::canvas_ready(command::App& app, const command::Caller& caller,
                              const std::string& session_id, std::int32_t slide_id,
                              std::uint64_t page_epoch,
                              const std::optional<command::CanvasReadyTiming>& timing) {
    return powerpoint::canvas_ready(app, caller.label, session_id, slide_id, page_epoch, timing);
}
bool BridgePort::set_capture_hint(command::App& app, const command::Caller& caller,
                                  const std::string& session_id, std::int32_t slide_id,
                                  std::uint64_t page_epoch,
                                  const std::optional<std::string>& document_id,
                                  const std::optional<std::string>& ink_revision) {
    return powerpoint::set_capture_hint(app, caller.label, session_id, slide_id, page_epoch,
                                        document_id, ink_revision);
}
// Runs the same manual connect as open_controls, but gives the resulting state or the error
// straight to the caller without logging.
command::Result<PowerPointState> BridgePort::connect(command::App& app) {
    return manual_connect(*leave_env(app));
}
// The connect is the whole of the work here. The state it returns is dropped, and a failure is
// both logged and returned, since the command's status carries no state to look at.
command::Status BridgePort::open_controls(command::App& app) {
    auto connected = manual_connect(*leave_env(app));
    if (!connected) {
        base::log::error(kTarget, "powerpoint.manual_connect failed: " + connected.error());
        return base::fail(connected.error());
    }
    return {};
}
command::Result<PowerPointState> BridgePort::auto_connect(command::App& app,
                                                          const std::string& window_id) {
    return powerpoint::auto_connect(*leave_env(app), window_id);
}
// Names no session, where end_show passes the one it means. Both go through leave_session, so a
// change there affects both commands.
command::Result<PowerPointState> BridgePort::disconnect(command::App& app) {
    return leave_session(*leave_env(app), std::nullopt);
}
command::Result<PowerPointState> BridgePort::end_show(command::App& app,
                                                      const std::string& session_id) {
    return leave_session(*leave_env(app), session_id);
}
// The sign of direction decides the turn: in turn_member a value above 0 goes forward and the
// others go back.
command::Result<PowerPointState> BridgePort::navigate(command::App& app, std::int32_t direction,
                                                      const std::string& session_id,
                                                      std::int32_t slide_id) {
    return powerpoint::navigate(*leave_env(app), direction, session_id, slide_id);
}
command::Status BridgePort::controls_layout(command::App& app, const command::Caller& caller,
                                            const ControlsLayout& layout) {
    // The window is the caller as the transport knows it, never a value from the arguments.
    return powerpoint::controls_layout(app, caller.label, layout);
}
// scope goes on as plain text and is not checked here, so an unknown word reaches the bridge as it
// was sent.
command::Status BridgePort::reset_annotations(command::App& app, const std::string& session_id,
                                              std::int32_t slide_id, std::uint64_t page_epoch,
                                              const std::string& scope) {
    return powerpoint::reset_annotations(*leave_env(app), session_id, slide_id, page_epoch, scope);
}

void use_presentation(shell::App& app, services::Services& services, MonitorLauncher launcher) {
    // launcher is moved from here and must not be used further down.
    services.presentation = std::make_shared<PresentationService>(std::move(launcher));
    // BridgePort has no fields, so one shared object can serve calls without locking of its own;
    // the app comes in with each call.
    command::ports(app).set(std::make_shared<BridgePort>());
    // The monitor reaches the toolbar through its service, which the toolbar side binds later in
    // wiring: read at each call. `services` lives for the whole run.
    MonitorSeams seams;
    seams.switch_tool = [&services](shell::App& a, const std::string& name) {
        // With no toolbar bound yet the request is dropped without an error, and nothing is queued
        // for later.
        if (services.toolbar) services.toolbar->switch_tool(a, name, std::nullopt);
    };
    set_monitor_seams(app, seams);
    window::canvas::Seams canvas;
    canvas.slide_show = std::make_shared<BridgeReach>();
    window::canvas::set_canvas_seams(app, canvas);
}

}  // namespace tamberlo_desktop_lib::powerpoint
