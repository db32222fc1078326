#pragma once
// Slide captures, the foreground half: the folder layout, the ledger of what is on disk or on its
// way there, the queue of frames for the worker (worker.h), and save_slide_capture, which hides
// our other windows for a moment, grabs the slide's rectangle and queues the frame. Windows and
// the screen are reached through a CaptureDesk, so the rules run natively over a fake;
// capture_win.cpp is the Win32 desk.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/powerpoint/finding.h"

namespace shell {
struct Paths;
}

namespace tamberlo_desktop_lib::powerpoint_screenshot {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::powerpoint_screenshot";
inline constexpr char kCaptureFolderName[] = "PPT标注截图";
inline constexpr char kDocumentsMissing[] = "the Documents folder could not be resolved";

using Instant = std::chrono::steady_clock::time_point;
using ContentRect = powerpoint::Rect;

// ---- folder layout

// The nine characters that Windows refuses in a name and the control characters become "_".
std::string sanitize_file_name(std::string_view name);
// The presentation's share of the folder name: 80 scalar values, sanitised, white space trimmed,
// then trailing full stops and spaces dropped. May be empty.
std::string presentation_part(std::string_view presentation_name);
// 32 ASCII hexadecimal bytes, lower-cased; none otherwise.
std::optional<std::string> checked_document_id(std::string_view document_id);
// root \ "PPT-<part>-<docid>" \ "slide-<id>.png", or "INVALID_CAPTURE_ID".
base::Result<std::filesystem::path> target_path(const std::filesystem::path& root,
                                                std::string_view presentation_name,
                                                std::string_view document_id,
                                                std::int32_t slide_id);
// Documents \ "PPT标注截图"; nothing is created.
base::Result<std::filesystem::path> screenshot_dir(const shell::Paths& paths);

// ---- ledger

struct CommittedCapture {
    std::uint64_t sequence = 0;
    std::string ink_revision;
};
struct PendingCapture {
    std::filesystem::path path;
    std::string ink_revision;
};
struct CaptureLedger {
    std::mutex mutex;
    std::map<std::filesystem::path, CommittedCapture> committed;
    std::map<std::uint64_t, PendingCapture> pending;
};

// Drops the pending entry; with commit, it becomes the path's committed entry unless a later
// capture is already committed there.
void finish_pending(CaptureLedger& ledger, std::uint64_t sequence, bool commit);
// The skip rule: the same ink is already in the file (and the file is there) or on its way.
bool already_captured(CaptureLedger& ledger, const std::filesystem::path& path,
                      const std::string& ink_revision, const std::function<bool()>& file_exists);

// ---- queue

struct CaptureJob {
    std::filesystem::path path;
    std::vector<unsigned char> pixels;  // BGRx rows top-down, as GDI delivers them
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Instant enqueued_at{};
    std::uint64_t sequence = 0;
    std::int32_t slide_id = 0;
};

inline constexpr std::size_t kQueueLimit = 2;
inline constexpr char kQueueFull[] = "CAPTURE_QUEUE_FULL";

struct CaptureQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<CaptureJob> jobs;
};

// Caller holds the queue's mutex. A queued job of the same path is replaced (its sequence is
// returned); else a full queue refuses the job.
base::Result<std::optional<std::uint64_t>> enqueue(CaptureQueue& locked, CaptureJob job);
// Caller holds the queue's mutex: whether a job of `path` could go in now.
bool queue_admits(const CaptureQueue& locked, const std::filesystem::path& path);

class CaptureFiles;

// What one process shares between captures and the worker. The program's is capture_system();
// tests make their own, with a worker they run by hand.
struct CaptureSystem {
    CaptureLedger ledger;
    std::atomic<std::uint64_t> sequence{0};
    std::shared_ptr<CaptureFiles> files;
    // Started once with the queue; a throw leaves the queue unmade, so a later capture retries.
    std::function<void(CaptureSystem&, CaptureQueue&)> start_worker;

    // Made (and the worker started) on first use.
    base::Result<CaptureQueue*> queue();
    // The next sequence; the first is 1.
    std::uint64_t next_sequence() { return sequence.fetch_add(1) + 1; }

    // The newest sequence moved onto each path, and the worker's lock around the rename.
    std::mutex written_mutex;
    std::map<std::filesystem::path, std::uint64_t> written;

private:
    std::mutex queue_mutex_;
    std::unique_ptr<CaptureQueue> queue_;
};

// The program's, with the worker thread of worker.h and the system's files.
CaptureSystem& capture_system();

// ---- the grab

struct CaptureWindow {
    std::string label;
    std::uintptr_t handle = 0;
};

// Windows, the composition and the screen. Monitor thread.
class CaptureDesk {
public:
    virtual ~CaptureDesk() = default;
    virtual Instant now() = 0;
    // The application's webview windows in the shell's order, each with its native handle; the
    // shell's text when a handle cannot be had.
    virtual base::Result<std::vector<CaptureWindow>> windows() = 0;
    virtual bool is_visible(std::uintptr_t handle) = 0;
    // Top-most and shown, without moving, sizing or activating.
    virtual base::Status show_topmost(std::uintptr_t handle) = 0;
    virtual base::Status hide(std::uintptr_t handle) = 0;
    virtual base::Status show(std::uintptr_t handle) = 0;
    virtual base::Result<std::uint32_t> affinity(std::uintptr_t handle) = 0;
    virtual base::Status set_affinity(std::uintptr_t handle, std::uint32_t affinity) = 0;
    virtual base::Status flush_composition() = 0;
    // The monitor that holds the most of `rect`, or none.
    virtual std::optional<ContentRect> monitor_of(const ContentRect& rect) = 0;
    // width × height × 4 bytes of the screen at rect, rows top-down; the error texts of the grab.
    virtual base::Result<std::vector<unsigned char>> grab(const ContentRect& rect) = 0;
    // The counter that holds back the toolbar's own show.
    virtual void begin_hide() = 0;
    virtual void end_hide() = 0;
};

inline constexpr std::int32_t kMaxCaptureSide = 16384;
inline constexpr std::uint32_t kAffinityExcludeFromCapture = 0x11;

struct ExclusionGuard {
    std::optional<std::uintptr_t> canvas_shown;
    std::vector<std::uintptr_t> hidden;
    std::vector<std::pair<std::uintptr_t, std::uint32_t>> excluded;
};
void restore_exclusion(CaptureDesk& desk, const ExclusionGuard& guard);

struct CaptureRequest {
    ContentRect rect;
    // From the live snapshot.
    std::string presentation_name;
    std::int32_t slide_id = 0;
    std::string document_id;
    std::optional<std::string> ink_revision;
    std::int32_t expected_slide_id = 0;
};

struct LiveSlide {
    bool end_screen = false;
    std::int32_t slide_id = 0;
    ContentRect rect;
};

struct CaptureEnv {
    CaptureSystem& system;
    CaptureDesk& desk;
    std::atomic<bool>& auto_screenshot;
    // The capture root (screenshot_dir).
    std::function<base::Result<std::filesystem::path>()> root;
    // The live show read again after the grab.
    std::function<base::Result<LiveSlide>()> reread;
    // Serialises with the controls windows' own affinity changes.
    std::mutex& exclusion_lock;
};

base::Status save_slide_capture(CaptureEnv& env, const CaptureRequest& request);

// Whole milliseconds of a duration, the remainder dropped.
long long whole_ms(std::chrono::steady_clock::duration duration);

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
