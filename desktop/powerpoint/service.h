/*
 * Splits access to the bridge in two: one object that start-up initialises once wired, and one
 * that answers page commands. PresentationService carries the monitor launcher from construction
 * to init, while BridgePort has no fields and finds what it needs through the app passed to each
 * call. use_presentation creates both, so it has to run before start-up calls init or a command
 * reaches the port.
 */
#pragma once
// The presentation bridge as start-up and the page commands see it: the setup hook's init, and
// the command layer's port.

#include <memory>

#include "desktop/command/ports.h"
#include "desktop/powerpoint/bridge.h"
#include "desktop/app/services/services.h"

namespace tamberlo_desktop_lib::powerpoint {

// Its one piece of state is the launcher, held until init passes it to the bridge.
class PresentationService final : public services::Presentation {
public:
    // Takes the launcher by value and moves it in, so the service owns it and the caller need not
    // keep its own alive.
    explicit PresentationService(MonitorLauncher launcher) : launcher_(std::move(launcher)) {}
    void init(shell::App& app) override;

private:
    // Needed as a field because wiring and init are separate steps.
    MonitorLauncher launcher_;
};

// The commands of the bridge, the capture folder's opening among them.
class BridgePort final : public command::PresentationPort {
public:
    PowerPointState status_snapshot(command::App& app) override;
    command::Status open_screenshot_folder(command::App& app) override;
    // An unset optional is different from false: it means the page sent no value for that switch.
    command::Status set_auto_detection(command::App& app, bool enabled,
                                       std::optional<bool> auto_annotate,
                                       std::optional<bool> auto_screenshot,
                                       std::optional<bool> support_wps) override;
    // The canvas page's answers and reports: false for any other caller.
    bool annotations_saved(command::App& app, const command::Caller& caller,
                           const std::string& request_id, bool saved) override;
    // document_id may be unset, and is handed on that way rather than turned into an empty string.
    bool capture_prepared(command::App& app, const command::Caller& caller,
                          const std::string& request_id,
                          const std::optional<std::string>& document_id) override;
    // timing is extra measurement and may be unset; the session, slide and page epoch are required
    // and say which page is meant.
    bool page_ready(command::App& app, const command::Caller& caller, const std::string& session_id, std::int32_t slide_id,
                    std::uint64_t page_epoch,
                    const std::optional<command::InkLoadTiming>& timing) override;
    bool canvas_ready(command::App& app, const command::Caller& caller, const std::string& session_id, std::int32_t slide_id,
                      std::uint64_t page_epoch,
                      const std::optional<command::CanvasReadyTiming>& timing) override;
    // Both trailing values may be unset independently of each other.
    bool set_capture_hint(command::App& app, const command::Caller& caller,
                          const std::string& session_id, std::int32_t slide_id,
                          std::uint64_t page_epoch, const std::optional<std::string>& document_id,
                          const std::optional<std::string>& ink_revision) override;
    command::Result<PowerPointState> connect(command::App& app) override;
    // Connects just as connect does, but answers with a status alone.
    command::Status open_controls(command::App& app) override;
    // window_id is an ordinary argument here, unlike the caller's label used by the report
    // methods.
    command::Result<PowerPointState> auto_connect(command::App& app,
                                                  const std::string& window_id) override;
    // Takes no session id, so the caller need not know which session is bound; end_show requires
    // one.
    command::Result<PowerPointState> disconnect(command::App& app) override;
    command::Result<PowerPointState> end_show(command::App& app,
                                              const std::string& session_id) override;
    // A direction above 0 goes forward. The session and slide say where the page believed the show
    // was when it asked.
    command::Result<PowerPointState> navigate(command::App& app, std::int32_t direction,
                                              const std::string& session_id,
                                              std::int32_t slide_id) override;
    command::Status controls_layout(command::App& app, const command::Caller& caller,
                                    const ControlsLayout& layout) override;
    command::Status reset_annotations(command::App& app, const std::string& session_id,
                                      std::int32_t slide_id, std::uint64_t page_epoch,
                                      const std::string& scope) override;
};

// Makes the bridge the app's presentation service and port, its monitor started by `launcher`.
void use_presentation(shell::App& app, services::Services& services, MonitorLauncher launcher);

}  // namespace tamberlo_desktop_lib::powerpoint
