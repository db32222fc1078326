#pragma once
// The exchange with the canvas page: the native side asks it to save, reset or describe the ink of
// one page and waits for its answer; the page reports which page it is bound to, when that page's
// ink is restored and whether it has ink. Only the window labelled "canvas" may answer or report:
// a request id is a guessable timestamp, and any other page could confirm a save that never
// happened.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/powerpoint/bridge.h"

namespace tamberlo_desktop_lib::powerpoint {

inline constexpr char kCanvasLabel[] = "canvas";
inline constexpr char kSaveRequestedEvent[] = "powerpoint-save-requested";
inline constexpr char kResetRequestedEvent[] = "powerpoint-reset-requested";
inline constexpr char kCaptureRequestedEvent[] = "powerpoint-capture-requested";
inline constexpr char kSaveFailed[] = "SAVE_FAILED";
inline constexpr char kResetFailed[] = "RESET_FAILED";
inline constexpr char kCapturePrepareTimeout[] = "CAPTURE_PREPARE_TIMEOUT";

// How long each request waits for the page.
struct CanvasWaits {
    std::chrono::steady_clock::duration save = std::chrono::seconds(3);
    std::chrono::steady_clock::duration reset = std::chrono::seconds(15);
    std::chrono::steady_clock::duration capture = std::chrono::seconds(2);
};

// Nanoseconds since 1970 in decimal; capture ids carry "capture-" before them.
std::string canvas_request_id();

// The event payloads, keys in the page's order; a save has no `scope` key at all.
std::string page_request_json(const std::string& request_id, const std::string& session_id,
                              std::int32_t slide_id, std::uint64_t page_epoch,
                              const std::optional<std::string>& scope);
std::string capture_request_json(const std::string& request_id, const std::string& session_id,
                                 std::int32_t slide_id, std::uint64_t page_epoch,
                                 bool only_with_ink);

// 32 characters, each 0-9, a-f or A-F.
bool is_document_id(std::string_view text);

// The current page: connected, and the same session (byte for byte), slide and epoch.
bool names_current_page(const PowerPointState& state, const std::string& session_id,
                        std::int32_t slide_id, std::uint64_t page_epoch);

// Blocking (a task that may wait). Success, or "SAVE_FAILED". Without a canvas window there is no
// ink to secure: success at once.
base::Status request_save(shell::App& app, const std::string& session_id, std::uint64_t page_epoch,
                          std::int32_t slide_id, const CanvasWaits& waits = {});
// Blocking. Success, or "RESET_FAILED"; a cleared page drops the capture hint only while it is
// still `expected_hint`.
base::Status request_reset(shell::App& app, const std::string& session_id, const std::string& scope,
                           const std::optional<CaptureHint>& expected_hint,
                           std::uint64_t page_epoch, std::int32_t slide_id,
                           const CanvasWaits& waits = {});
// Blocking. The page's document id (none: nothing to capture), "CAPTURE_PREPARE_TIMEOUT" or the
// emit's error.
base::Result<std::optional<std::string>> request_capture(shell::App& app,
                                                         const std::string& session_id,
                                                         std::uint64_t page_epoch,
                                                         std::int32_t slide_id, bool only_with_ink,
                                                         const CanvasWaits& waits = {});

// The page's answers (the dispatcher's thread; never wait). `caller` is the calling window's
// label as the transport knows it.
bool annotations_saved(shell::App& app, std::string_view caller, const std::string& request_id,
                       bool saved);
bool capture_prepared(shell::App& app, std::string_view caller, const std::string& request_id,
                      const std::optional<std::string>& document_id);

// The page's binding reports; each is honoured only for the current page.
bool canvas_ready(shell::App& app, std::string_view caller, const std::string& session_id,
                  std::int32_t slide_id, std::uint64_t page_epoch,
                  const std::optional<command::CanvasReadyTiming>& timing);
bool page_ready(shell::App& app, std::string_view caller, const std::string& session_id,
                std::int32_t slide_id, std::uint64_t page_epoch,
                const std::optional<command::InkLoadTiming>& timing);
bool set_capture_hint(shell::App& app, std::string_view caller, const std::string& session_id,
                      std::int32_t slide_id, std::uint64_t page_epoch,
                      const std::optional<std::string>& document_id,
                      const std::optional<std::string>& ink_revision);

// The ink-load timing as compact JSON, keys in the page's order.
std::string ink_load_json(const command::InkLoadTiming& timing);

}  // namespace tamberlo_desktop_lib::powerpoint
