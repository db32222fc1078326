#include "desktop/powerpoint/service.h"

#include "base/log.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/monitor_platform.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::powerpoint {

namespace {

std::unexpected<std::string> missing() {
    return base::fail(command::kPresentationMissing);
}

bool refused(const char* command) {
    base::log::warn(kTarget, std::string(command) + ": " + command::kPresentationMissing);
    return false;
}

}  // namespace

void PresentationService::init(shell::App& app) {
    powerpoint::init(app, launcher_);
}

PowerPointState BridgePort::status_snapshot(command::App& app) {
    return powerpoint::status_snapshot(app);
}

command::Status BridgePort::set_auto_detection(command::App& app, bool enabled,
                                               std::optional<bool> auto_annotate,
                                               std::optional<bool> auto_screenshot,
                                               std::optional<bool> support_wps) {
    return powerpoint::set_auto_detection(app, enabled, auto_annotate, auto_screenshot,
                                          support_wps);
}

command::Status BridgePort::open_screenshot_folder(command::App&) {
    return missing();
}
bool BridgePort::annotations_saved(command::App&, const std::string&, bool) {
    return refused("powerpoint_annotations_saved");
}
bool BridgePort::capture_prepared(command::App&, const command::Caller&, const std::string&,
                                  const std::optional<std::string>&) {
    return refused("powerpoint_capture_prepared");
}
bool BridgePort::page_ready(command::App&, const std::string&, std::int32_t, std::uint64_t,
                            const std::optional<command::InkLoadTiming>&) {
    return refused("powerpoint_page_ready");
}
bool BridgePort::canvas_ready(command::App&, const std::string&, std::int32_t, std::uint64_t,
                              const std::optional<command::CanvasReadyTiming>&) {
    return refused("powerpoint_canvas_ready");
}
bool BridgePort::set_capture_hint(command::App&, const std::string&, std::int32_t, std::uint64_t,
                                  const std::optional<std::string>&,
                                  const std::optional<std::string>&) {
    return refused("powerpoint_set_capture_hint");
}
command::Result<PowerPointState> BridgePort::connect(command::App&) {
    return missing();
}
command::Status BridgePort::open_controls(command::App&) {
    return missing();
}
command::Result<PowerPointState> BridgePort::auto_connect(command::App&, const std::string&) {
    return missing();
}
command::Result<PowerPointState> BridgePort::disconnect(command::App&) {
    return missing();
}
command::Result<PowerPointState> BridgePort::end_show(command::App&, const std::string&) {
    return missing();
}
command::Result<PowerPointState> BridgePort::navigate(command::App&, std::int32_t,
                                                      const std::string&, std::int32_t) {
    return missing();
}
command::Status BridgePort::controls_layout(command::App& app, const command::Caller& caller,
                                            const ControlsLayout& layout) {
    // The window is the caller as the transport knows it, never a value from the arguments.
    return powerpoint::controls_layout(app, caller.label, layout);
}
command::Status BridgePort::reset_annotations(command::App&, const std::string&, std::int32_t,
                                              std::uint64_t, const std::string&) {
    return missing();
}

void use_presentation(shell::App& app, services::Services& services, MonitorLauncher launcher) {
    services.presentation = std::make_shared<PresentationService>(std::move(launcher));
    command::ports(app).set(std::make_shared<BridgePort>());
    // The monitor reaches the toolbar through its service, which the toolbar side binds later in
    // wiring: read at each call. `services` lives for the whole run.
    MonitorSeams seams;
    seams.switch_tool = [&services](shell::App& a, const std::string& name) {
        if (services.toolbar) services.toolbar->switch_tool(a, name, std::nullopt);
    };
    set_monitor_seams(app, seams);
}

}  // namespace tamberlo_desktop_lib::powerpoint
