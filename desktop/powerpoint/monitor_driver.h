#pragma once
// The monitor's driver for a real show: what each request does, the poll of the bound show, the
// detection probe and automatic entry. The show is reached through ShowOps (COM in
// monitor_driver_win.cpp), everything else through a MonitorPlatform, so every rule runs natively
// over fakes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/powerpoint/codes.h"
#include "desktop/powerpoint/monitor.h"
#include "desktop/powerpoint/monitor_platform.h"

namespace tamberlo_desktop_lib::powerpoint {

inline constexpr char kShowEndedError[] = "SHOW_ENDED";
inline constexpr char kWhiteboardLabel[] = "whiteboard";
inline constexpr auto kTurnCaptureGap = std::chrono::milliseconds(300);

struct ShowReadOut {
    PowerPointState state;
    ContentRect content;
};

struct ShowSelection {
    PresentationApp kind = PresentationApp::PowerPoint;
    std::optional<WindowId> window;  // none: an application without a running show
};

// The show over COM. The application the selection found is kept as the cached one until it is
// replaced or released.
class ShowOps {
public:
    virtual ~ShowOps() = default;
    virtual base::Result<ShowSelection> select_slide_show(bool support_wps) = 0;
    // The show window when the window search finds exactly one.
    virtual std::optional<WindowId> find_show_window_any() = 0;
    virtual void release_cached_app() = 0;
    // use_cached: attach to the cached application when there is one.
    virtual base::Result<std::unique_ptr<BoundShow>> attach(bool start_allowed, bool support_wps,
                                                            bool use_cached) = 0;
    virtual base::Result<ShowReadOut> read(BoundShow& show) = 0;
    virtual base::Status navigate(BoundShow& show, std::int32_t direction,
                                  std::string_view session_id) = 0;
    virtual base::Status goto_slide(BoundShow& show, std::int32_t slide_index,
                                    std::string_view session_id) = 0;
    virtual base::Status end_show(BoundShow& show, std::string_view session_id) = 0;
};

// The de-duplication of turn captures: at most one per key in any 300 ms, counted from the last
// one let through. A closed gate changes nothing.
using TurnSample = std::optional<std::pair<std::string, Instant>>;
bool turn_capture_gate(TurnSample& record, std::string_view key, bool open, Instant now);

// "Some(v)" or "None", as the detection line writes optional values.
std::string optional_text(const std::optional<std::string>& value);

class ShowDriver final : public MonitorDriver {
public:
    ShowDriver(shell::App& app, std::unique_ptr<ShowOps> ops,
               std::unique_ptr<MonitorPlatform> platform);

    bool session_bound() const override { return session_ != nullptr; }
    base::Status handle(MonitorState& state, const BridgeRequest& request) override;
    void poll(MonitorState& state) override;
    void probe(MonitorState& state) override;
    void idle_release(MonitorState& state) override;
    void shut_down(MonitorState& state) override;

    BoundShow* session() const { return session_.get(); }
    // The foreground window is one of the canvas, the toolbar and the five controls windows.
    bool foreground_is_own_window(WindowId foreground);

private:
    struct FocusReturn {
        bool wanted = false;
        WindowId show = 0;
    };
    FocusReturn focus_inputs();

    base::Status connect(MonitorState& state, const requests::Connect& request);
    base::Status navigate(MonitorState& state, const requests::Navigate& request);
    base::Status goto_slide(MonitorState& state, const requests::GotoSlide& request);
    // A page turn by `go`: the session checked, then the turn capture of the page about to be
    // left when one is due.
    base::Status turn(MonitorState& state, const std::string& session_id,
                      const std::function<base::Status()>& go);
    base::Status capture(const requests::Capture& request);
    base::Status disconnect(MonitorState& state);
    base::Status pause(MonitorState& state, const requests::Pause& request);
    base::Status end_show(MonitorState& state, const requests::EndShow& request);
    // The session ends: annotation left, the announcement dropped.
    void leave(MonitorState& state);
    bool canvas_visible();
    // A call the program refused as busy: logged once per busy stretch, answered "BUSY".
    base::Status busy(const std::string& error);
    void note_busy(const std::string& error);

    Bridge& bridge_;
    shell::App& app_;
    std::unique_ptr<ShowOps> ops_;
    std::unique_ptr<MonitorPlatform> platform_;
    std::unique_ptr<BoundShow> session_;
    bool busy_logged_ = false;

    // What the detection line last said.
    struct DetectionMemory {
        bool logged = false;
        std::optional<PresentationApp> kind;
        std::optional<WindowId> show;
        bool whiteboard = false;
        std::optional<WindowId> dismissed;
    } memory_;
};

}  // namespace tamberlo_desktop_lib::powerpoint
