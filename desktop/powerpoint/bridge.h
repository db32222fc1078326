#pragma once
// The presentation bridge's shared state: one record registered on the app at start-up, reached
// by command bodies, the monitor thread and other tools. The state broadcast, the status snapshot,
// the detection options and the once-only monitor start live here.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/result.h"
#include "desktop/command/records.h"
#include "desktop/powerpoint/finding.h"
#include "desktop/powerpoint/press_queue.h"
#include "desktop/powerpoint/turn_queue.h"
#include "shell/channel.h"

namespace shell {
class App;
}

namespace tamberlo_desktop_lib::powerpoint {

using command::ControlsLayout;
using command::PowerPointState;
using Instant = std::chrono::steady_clock::time_point;

inline constexpr char kTarget[] = "tamberlo_desktop_lib::powerpoint";
inline constexpr char kStateEvent[] = "powerpoint-state";
inline constexpr std::size_t kRequestCapacity = 4;

// "powerPoint" or "wps", as PowerPointState's `application` holds it.
std::string_view app_json_name(PresentationApp app);

// ---- requests to the monitor thread

namespace requests {
struct Sync {};
struct Connect {
    bool auto_entry = false;
    std::int64_t window_id = 0;  // meaningful only for an automatic entry
};
struct Navigate {
    std::string session_id;
    std::int32_t direction = 0;  // -1 or 1
};
struct Capture {
    std::string session_id;
    std::string document_id;
    std::uint64_t page_epoch = 0;
    std::int32_t slide_id = 0;
};
struct Disconnect {};
struct Pause {
    std::string session_id;
};
struct EndShow {
    std::string session_id;
};
// Several quick presses at once: one jump to the slide they lead to.
struct GotoSlide {
    std::string session_id;
    std::int32_t slide_index = 0;  // one-based
};
}  // namespace requests

using BridgeRequest =
    std::variant<requests::Sync, requests::Connect, requests::Navigate, requests::Capture,
                 requests::Disconnect, requests::Pause, requests::EndShow, requests::GotoSlide>;

// "Sync", "Connect", ... as log lines name a request.
std::string_view request_name(const BridgeRequest& request);

// The state after the request was handled, or the monitor's error text.
using BridgeReply = base::Result<PowerPointState>;

// One item of the request channel; an item without a reply sender is fire-and-forget.
struct RequestItem {
    std::optional<shell::Sender<BridgeReply>> reply;
    BridgeRequest request;
};

// ---- the page binding and the slots

struct PageBinding {
    std::string session_id;
    std::int32_t slide_id = 0;
    std::uint64_t page_epoch = 0;
    bool operator==(const PageBinding&) const = default;
};

struct CaptureHint {
    std::string session_id;
    std::optional<std::string> document_id;
    std::optional<std::string> ink_revision;
    std::uint64_t page_epoch = 0;
    std::int32_t slide_id = 0;
    bool operator==(const CaptureHint&) const = default;
};

struct CanvasReadyAt {
    PageBinding page;
    Instant at;
};

// A canvas request waiting for the page's answer: a bool for save and reset, the document id for
// a capture.
struct PendingCanvasRequest {
    std::string request_id;
    std::variant<shell::Sender<bool>, shell::Sender<std::optional<std::string>>> reply;
};

// A value behind its own mutex.
template <class T>
struct Slot {
    mutable std::mutex mutex;
    T value{};
};

using StateCell = Slot<PowerPointState>;
using BindingSlot = Slot<std::optional<PageBinding>>;
using LayoutsSlot = Slot<std::map<std::string, ControlsLayout>>;

// What the monitor thread holds of the bridge from its start.
struct MonitorHandles {
    std::shared_ptr<StateCell> state;
    std::shared_ptr<BindingSlot> page_ready;
    std::shared_ptr<BindingSlot> canvas_binding;
    std::shared_ptr<LayoutsSlot> controls_layouts;
};

// How the monitor thread is started: spawn runs `body` on a new thread with that name, or answers
// the system's reason; loop is the thread body (the request receiver is handed to it).
struct MonitorLauncher {
    std::function<base::Status(std::string name, std::function<void()> body)> spawn;
    std::function<void(shell::App& app, MonitorHandles handles,
                       shell::Receiver<RequestItem> receiver)>
        loop;
};

struct Bridge {
    explicit Bridge(MonitorLauncher launcher);

    shell::Sender<RequestItem> requests;
    std::mutex request_receiver_mutex;
    std::optional<shell::Receiver<RequestItem>> request_receiver;

    // The once-only monitor start: set by the first ensure_monitor, kept for the run.
    std::mutex monitor_start_mutex;
    std::optional<base::Status> monitor_start;
    MonitorLauncher launcher;

    std::shared_ptr<StateCell> state = std::make_shared<StateCell>();
    std::shared_ptr<std::atomic<bool>> presentation_mode =
        std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<BindingSlot> page_ready = std::make_shared<BindingSlot>();
    std::shared_ptr<BindingSlot> canvas_binding = std::make_shared<BindingSlot>();
    std::shared_ptr<LayoutsSlot> controls_layouts = std::make_shared<LayoutsSlot>();
    Slot<std::optional<CanvasReadyAt>> canvas_ready_at;
    Slot<std::optional<PendingCanvasRequest>> pending_saved;
    Slot<std::optional<PendingCanvasRequest>> pending_capture;
    Slot<std::optional<CaptureHint>> capture_hint;
    Slot<std::optional<std::pair<std::string, Instant>>> turn_sample;
    // Slide navigation one at a time, in the order asked; held by a requesting task across its
    // wait, never taken on the monitor thread.
    TurnQueue navigate_lock;
    // The pages' slide presses in front of that lock: those made while a turn runs go as one.
    PressQueue slide_presses;

    std::atomic<bool> capturing{false};
    std::atomic<bool> auto_screenshot{false};
    std::atomic<bool> support_wps{true};
    std::atomic<bool> leaving{false};
    std::atomic<bool> detection_enabled{false};
    std::atomic<bool> auto_annotate{false};
    std::atomic<bool> annotating{false};
    std::atomic<bool> annotation_active{false};
};

// Registers the Bridge with its request channel; starts no thread.
void init(shell::App& app, MonitorLauncher launcher);

// Starts the monitor thread on first use; a failed start is kept and returned to every caller.
base::Status ensure_monitor(shell::App& app);

// The one writer of PowerPointState: stores and broadcasts `next` when it differs from the stored
// state, with the next revision.
void emit_state(shell::App& app, StateCell& cell, PowerPointState next);

PowerPointState status_snapshot(shell::App& app);

// powerpoint_set_auto_detection: a missing option keeps its value.
base::Status set_auto_detection(shell::App& app, bool enabled, std::optional<bool> auto_annotate,
                                std::optional<bool> auto_screenshot,
                                std::optional<bool> support_wps);

// The "powerpoint-state" payload: the record as JSON text, keys in declared order.
std::string state_json(const PowerPointState& state);

}  // namespace tamberlo_desktop_lib::powerpoint
