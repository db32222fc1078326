#pragma once
// Leaving a session without losing ink, and the page commands that connect, turn pages, reset ink
// and end the show. Each acts on a snapshot of the state taken when it starts; the waits (the
// zoom's restore, the canvas's answers, the monitor's replies) go through a LeaveEnv, so that the
// rules are tables over a fake.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/powerpoint/bridge.h"
#include "desktop/powerpoint/codes.h"

namespace tamberlo_desktop_lib::powerpoint {

inline constexpr char kWhiteboardOpen[] = "WHITEBOARD_OPEN";
inline constexpr char kInvalidDirection[] = "INVALID_DIRECTION";
inline constexpr char kInvalidScope[] = "INVALID_SCOPE";

class LeaveEnv {
public:
    virtual ~LeaveEnv() = default;
    virtual Bridge& bridge() = 0;
    // Closes an open full-screen zoom and waits until the canvas restored itself; success at
    // once when none is open. May wait.
    virtual base::Status close_zoom() = 0;
    virtual bool whiteboard_open() = 0;
    // The monitor's reply (powerpoint::request). May wait.
    virtual BridgeReply request(BridgeRequest request) = 0;
    // The canvas exchange, each on the blocking pool. May wait.
    virtual base::Status request_save(const PageBinding& page) = 0;
    virtual base::Result<std::optional<std::string>> request_capture(const PageBinding& page,
                                                                     bool only_with_ink) = 0;
    virtual base::Status request_reset(const PageBinding& page, const std::string& scope,
                                       const std::optional<CaptureHint>& expected_hint) = 0;
};

PowerPointState snapshot(Bridge& bridge);
PageBinding page_of(const PowerPointState& state);

// With a session id the show is ended (EndShow), without one only annotation is left (Disconnect).
base::Result<PowerPointState> leave_session(LeaveEnv& env,
                                            const std::optional<std::string>& session_id);
base::Status save_current_page(LeaveEnv& env, const PowerPointState& snapshot);
// Never fails its caller: its own failure is its Error line.
void capture_before_edit(LeaveEnv& env, const PowerPointState& snapshot);

base::Result<PowerPointState> manual_connect(LeaveEnv& env);
base::Result<PowerPointState> auto_connect(LeaveEnv& env, const std::string& window_id);
// One press of a slide key: presses made while a turn runs wait and go together as one jump.
base::Result<PowerPointState> navigate(LeaveEnv& env, std::int32_t direction,
                                       const std::string& session_id, std::int32_t slide_id);
base::Status reset_annotations(LeaveEnv& env, const std::string& session_id, std::int32_t slide_id,
                               std::uint64_t page_epoch, const std::string& scope);

// An optional sign and one or more digits, nothing else, within 64 bits.
std::optional<std::int64_t> parse_window_id(std::string_view text);

// The running program's environment, and the operations other tools call (whiteboard opening,
// canvas click-through and hiding, the zoom's slide keys).
std::unique_ptr<LeaveEnv> leave_env(shell::App& app);
base::Result<PowerPointState> leave_session(shell::App& app,
                                            const std::optional<std::string>& session_id);
base::Status save_current_page(shell::App& app, const PowerPointState& snapshot);
void capture_before_edit(shell::App& app, const PowerPointState& snapshot);

}  // namespace tamberlo_desktop_lib::powerpoint
