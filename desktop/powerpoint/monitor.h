#pragma once
// The monitor thread "powerpoint-monitor": the one thread that talks to the presenting program.
// Each turn pumps the thread's messages, waits up to 150 ms for a request, handles it, follows the
// bound show, answers, probes for a show once a second while none is bound, and runs the controls
// idle timer. What a request does, the poll, the probe and the idle release are the driver's; the
// clock, the wait, the message pump and COM start-up are injected so that the loop runs in tests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/powerpoint/bridge.h"

namespace tamberlo_desktop_lib::powerpoint {

inline constexpr auto kMonitorWait = std::chrono::milliseconds(150);
inline constexpr auto kProbeInterval = std::chrono::seconds(1);
// The reply of a request whose handling raised an exception (the panic report has the details).
inline constexpr char kMonitorFailed[] = "the presentation monitor failed unexpectedly";
// What a request answers until the show session is built.
inline constexpr char kBridgeMissing[] = "the presentation bridge is not available yet";

struct PlacementSlot;  // one controls window's last placement, filled by the controls layout step

struct Unit {};

// The controls idle timer and the controls windows still closing (one receiver each, told when
// its window is destroyed).
struct ControlsIdle {
    std::optional<Instant> deadline;
    std::vector<shell::Receiver<Unit>> closing;
};

enum class Announcement { None, AnnotateFalse, AnnotateTrue };

// Private to the monitor thread. The bound show and the cached application are COM objects and
// live in the driver.
struct MonitorState {
    bool dismissed = false;
    std::int64_t dismissed_window = 0;
    std::optional<std::string> last_detection_error;
    Instant next_probe{};
    std::uint64_t page_epoch = 0;
    std::int32_t last_slide = 0;
    Instant last_page_change{};
    Announcement pending_announcement = Announcement::None;
    bool drawing_hotkeys_on = false;
    std::uint64_t last_logged_visible_epoch = 0;
    std::map<std::string, std::shared_ptr<PlacementSlot>> placement_cache;
    ControlsIdle controls_idle;
    MonitorHandles handles;
};

// The show-facing work of the monitor. Every method runs on the monitor thread; an exception from
// any of them is reported as a panic and the loop goes on.
class MonitorDriver {
public:
    virtual ~MonitorDriver() = default;
    virtual bool session_bound() const = 0;
    // Every request but Sync, which needs nothing of its own.
    virtual base::Status handle(MonitorState& state, const BridgeRequest& request) = 0;
    virtual void poll(MonitorState& state) = 0;
    virtual void probe(MonitorState& state) = 0;
    virtual void idle_release(MonitorState& state) = 0;
    // The channel closed: drop the session and the cached application.
    virtual void shut_down(MonitorState& state) = 0;
};

// Until the show session lands: no show is ever bound, and every request but Sync answers
// kBridgeMissing. The controls idle release is real (release_idle_controls) when given the app.
class UnavailableDriver final : public MonitorDriver {
public:
    explicit UnavailableDriver(shell::App* app = nullptr) : app_(app) {}
    bool session_bound() const override { return false; }
    base::Status handle(MonitorState&, const BridgeRequest&) override {
        return base::fail(kBridgeMissing);
    }
    void poll(MonitorState&) override {}
    void probe(MonitorState&) override {}
    void idle_release(MonitorState& state) override;
    void shut_down(MonitorState&) override {}

private:
    shell::App* app_;
};

// What the loop needs of its platform.
struct MonitorEnvironment {
    std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); };
    // Waits for one item up to the given time.
    std::function<std::expected<RequestItem, shell::RecvTimeoutError>(shell::Receiver<RequestItem>&,
                                                                      std::chrono::milliseconds)>
        wait = [](shell::Receiver<RequestItem>& rx, std::chrono::milliseconds d) {
            return rx.recv_timeout(d);
        };
    std::function<void()> pump = [] {};
    // Enters the thread's apartment; the error is the COM error text.
    std::function<base::Status()> com_init = [] { return base::Status{}; };
    std::function<void()> com_uninit = [] {};
    std::function<std::unique_ptr<MonitorDriver>(shell::App&)> make_driver = [](shell::App& app) {
        return std::unique_ptr<MonitorDriver>(std::make_unique<UnavailableDriver>(&app));
    };
};

class Monitor {
public:
    Monitor(shell::App& app, MonitorEnvironment env, MonitorHandles handles,
            std::unique_ptr<MonitorDriver> driver);

    // One turn after the wait: `item` is what arrived, if anything.
    void turn(std::optional<RequestItem> item);
    // The channel closed.
    void shut_down();

    MonitorState& state() { return state_; }
    MonitorDriver& driver() { return *driver_; }

private:
    base::Status handle(const BridgeRequest& request);
    void guarded(const char* what, const std::function<void()>& fn);

    shell::App& app_;
    MonitorEnvironment env_;
    MonitorState state_;
    std::unique_ptr<MonitorDriver> driver_;
};

// The thread body: start-up, the loop until the request channel closes, shut-down; or the COM
// failure mode when the apartment cannot be entered.
void monitor_loop(shell::App& app, MonitorEnvironment env, MonitorHandles handles,
                  shell::Receiver<RequestItem> receiver);

// A launcher that runs monitor_loop with `env` on a shell thread.
MonitorLauncher monitor_launcher(MonitorEnvironment env);

}  // namespace tamberlo_desktop_lib::powerpoint
