/*
 * Takes a picture of a slide from the screen and queues it to be written as a PNG file. A capture
 * is first checked against the setting, the ledger, the queue and the monitor bounds, all before
 * any window changes. Then the program's windows are moved out of the picture, the pixels are
 * grabbed, the slide is read again and the windows are put back. The ledger remembers which ink
 * revision of each path is pending or committed, so an unchanged slide is not captured twice;
 * sequence numbers settle which capture is newer.
 */
#include "desktop/powerpoint/screenshot/capture.h"

#include <algorithm>
#include <exception>
#include <new>

#include "base/log.h"
#include "base/utf.h"
#include "desktop/native_cursor_pack/text.h"
#include "desktop/powerpoint/canvas_link.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/screenshot/files.h"
#include "shell/app.h"
#include "shell/plugin/folders.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace text = native_cursor_pack::text;

namespace {

// Counts code points, not bytes, so a name in any script keeps the same number of characters.
constexpr std::size_t kNameScalars = 80;
constexpr char kInvalidId[] = "INVALID_CAPTURE_ID";
constexpr char kInvalidBounds[] = "INVALID_CAPTURE_BOUNDS";

bool is_control(char32_t c) {
    return c <= 0x1f || (c >= 0x7f && c <= 0x9f);
}

// The characters that Windows does not allow in a file name.
bool is_refused(char32_t c) {
    return c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
           c == '?' || c == '*';
}

// Leaving it puts every window back, lowers the hide counter and releases the lock, whatever the
// way out.
class GuardScope {
public:
    // The counter goes up before the lock is waited for, so a capture still queueing for its turn
    // already counts as hiding.
    GuardScope(CaptureDesk& desk, std::mutex& lock) : desk_(desk) {
        desk_.begin_hide();
        lock_ = std::unique_lock(lock);
    }
    ~GuardScope() { leave(); }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;
    // Owning the lock marks the work as still to do: after an explicit call, the destructor finds
    // it released and does nothing. Windows are restored before the unlock, or the next capture
    // could read a temporary affinity and take it for the original.
    void leave() {
        if (!lock_.owns_lock()) return;
        restore_exclusion(desk_, guard);
        desk_.end_hide();
        lock_.unlock();
    }
    // Each change is noted here only after it succeeds, so an early return undoes exactly what was
    // done.
    ExclusionGuard guard;

private:
    CaptureDesk& desk_;
    std::unique_lock<std::mutex> lock_;
};

bool same_rect(const ContentRect& a, const ContentRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool bounds_fit(CaptureDesk& desk, const ContentRect& rect) {
    // Widened before subtracting, so edges far apart cannot overflow. With left 100 and right 100
    // the width is 0 and the rectangle is refused.
    const long long width = static_cast<long long>(rect.right) - rect.left;
    const long long height = static_cast<long long>(rect.bottom) - rect.top;
    if (width < 1 || width > kMaxCaptureSide || height < 1 || height > kMaxCaptureSide)
        return false;
    const auto monitor = desk.monitor_of(rect);
    // The whole rectangle must lie on the one monitor; touching its edges is allowed.
    return monitor && rect.left >= monitor->left && rect.top >= monitor->top &&
           rect.right <= monitor->right && rect.bottom <= monitor->bottom;
}

// Steps 8 to 16: the windows changed, the grab and the re-check. The frame, or the failure.
base::Result<std::vector<unsigned char>> grab_with_windows_set(CaptureEnv& env,
                                                               const CaptureRequest& request,
                                                               Instant& t1, Instant& t2,
                                                               Instant& t3, Instant& t4) {
    auto& desk = env.desk;
    GuardScope scope(desk, env.exclusion_lock);
    auto windows = desk.windows();
    if (!windows) return base::fail(windows.error());
    for (const auto& window : *windows) {
        if (window.label == "canvas") {
            // The canvas belongs in the picture, so it is shown if it was hidden and noted to be
            // hidden again afterwards. A canvas already visible is left alone.
            if (!desk.is_visible(window.handle)) {
                if (auto shown = desk.show_topmost(window.handle); !shown)
                    return base::fail(shown.error());
                scope.guard.canvas_shown = window.handle;
            }
            continue;
        }
        if (auto previous = desk.affinity(window.handle)) {
            // A failed exclusion is only logged and the capture goes on, whereas a window that
            // cannot be hidden ends it.
            if (auto set = desk.set_affinity(window.handle, kAffinityExcludeFromCapture)) {
                scope.guard.excluded.emplace_back(window.handle, *previous);
            } else {
                base::log::debug(kTarget, "powerpoint.screenshot exclusion unavailable for " +
                                              window.label + ": " + set.error());
            }
        }
        // The five controls windows stay on screen, left out of the picture by their affinity.
        if (!powerpoint::controls_row(window.label) && desk.is_visible(window.handle)) {
            if (auto hidden = desk.hide(window.handle); !hidden) return base::fail(hidden.error());
            scope.guard.hidden.push_back(window.handle);
        }
    }
    // The changes to the windows must have reached the screen before the grab, or the old picture
    // would be sampled.
    for (int i = 0; i < 2; ++i) {
        if (auto flushed = desk.flush_composition(); !flushed) return base::fail(flushed.error());
    }
    t1 = desk.now();
    auto pixels = desk.grab(request.rect);
    if (!pixels) return pixels;
    t2 = desk.now();
    // The slide may have moved on during the grab. Reading it again afterwards and comparing slide
    // and rectangle stops a picture of another page from being saved under this slide's name.
    auto live = env.reread();
    if (!live) return base::fail(live.error());
    if (live->end_screen || live->slide_id != request.expected_slide_id ||
        !same_rect(live->rect, request.rect))
        return base::fail("PAGE_CHANGED");
    t3 = desk.now();
    // Called here rather than left to the destructor, so that t4 measures the restoring and the
    // lock is free before the caller queues the frame.
    scope.leave();
    t4 = desk.now();
    return pixels;
}

}  // namespace

// Each refused character becomes one underscore, so "Q1: a/b" gives "Q1_ a_b".
std::string sanitize_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const char32_t c = text::next_code_point(name, pos);
        if (is_control(c) || is_refused(c)) {
            out += '_';
        } else {
            base::append_utf8(out, c);
        }
    }
    return out;
}

std::string presentation_part(std::string_view presentation_name) {
    std::size_t end = 0;
    // Steps by whole code points, so the cut never falls inside a UTF-8 sequence.
    for (std::size_t n = 0; n < kNameScalars && end < presentation_name.size(); ++n)
        (void)text::next_code_point(presentation_name, end);
    // Trailing dots and spaces go after the trim because Windows drops them from folder names:
    // "Plan. ." ends as "Plan". The result may be empty.
    std::string part(text::trim(sanitize_file_name(presentation_name.substr(0, end))));
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    return part;
}

std::optional<std::string> checked_document_id(std::string_view document_id) {
    if (!powerpoint::is_document_id(document_id)) return std::nullopt;
    std::string lower(document_id);
    // One spelling of the hexadecimal letters gives one document one folder, whichever case the id
    // came in.
    for (char& c : lower)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A presentation "Q1: Plan" and slide 7 give a folder beginning "PPT-Q1_ Plan-" and ending in the
// lower-case id, with "slide-7.png" inside. The id keeps presentations of the same name apart.
base::Result<std::filesystem::path> target_path(const std::filesystem::path& root,
                                                std::string_view presentation_name,
                                                std::string_view document_id,
                                                std::int32_t slide_id) {
    auto id = checked_document_id(document_id);
    if (!id || slide_id < 1) return base::fail(kInvalidId);
    const std::string folder = "PPT-" + presentation_part(presentation_name) + "-" + *id;
    const std::string file = "slide-" + std::to_string(slide_id) + ".png";
    return root / shell::plugin::path_from_text(folder) / shell::plugin::path_from_text(file);
}

base::Result<std::filesystem::path> screenshot_dir(const shell::Paths& paths) {
    if (paths.documents.empty()) return base::fail(kDocumentsMissing);
    return paths.documents / shell::plugin::path_from_text(kCaptureFolderName);
}

// Moves a capture out of pending and, on commit, into committed under one lock, so no reader finds
// it in neither. A sequence that is not pending is ignored, which covers captures without an ink
// revision.
void finish_pending(CaptureLedger& ledger, std::uint64_t sequence, bool commit) {
    std::lock_guard lock(ledger.mutex);
    auto it = ledger.pending.find(sequence);
    if (it == ledger.pending.end()) return;
    PendingCapture pending = std::move(it->second);
    ledger.pending.erase(it);
    if (!commit) return;
    auto committed = ledger.committed.find(pending.path);
    if (committed == ledger.committed.end()) {
        ledger.committed.emplace(std::move(pending.path),
                                 CommittedCapture{sequence, std::move(pending.ink_revision)});
    } else if (committed->second.sequence < sequence) {
        committed->second = CommittedCapture{sequence, std::move(pending.ink_revision)};
    }
}

// A pending match counts without looking at the disk, as its file may not be written yet. A
// committed match also needs the file, so a deleted picture is taken again. The check runs under
// the ledger's mutex and must not take that mutex itself.
bool already_captured(CaptureLedger& ledger, const std::filesystem::path& path,
                      const std::string& ink_revision, const std::function<bool()>& file_exists) {
    std::lock_guard lock(ledger.mutex);
    for (const auto& [sequence, pending] : ledger.pending)
        if (pending.path == path && pending.ink_revision == ink_revision) return true;
    auto committed = ledger.committed.find(path);
    return committed != ledger.committed.end() && committed->second.ink_revision == ink_revision &&
           file_exists();
}

// The caller holds the queue's mutex. A queued job for the same path is replaced by the new one at
// the back, which works even in a full queue because the length does not grow. The replaced
// sequence is returned so that the caller can clear its ledger entry.
base::Result<std::optional<std::uint64_t>> enqueue(CaptureQueue& locked, CaptureJob job) {
    auto same = std::find_if(locked.jobs.begin(), locked.jobs.end(),
                             [&](const CaptureJob& queued) { return queued.path == job.path; });
    std::optional<std::uint64_t> replaced;
    if (same != locked.jobs.end()) {
        replaced = same->sequence;
        locked.jobs.erase(same);
    } else if (locked.jobs.size() >= kQueueLimit) {
        return base::fail(kQueueFull);
    }
    locked.jobs.push_back(std::move(job));
    return replaced;
}

// Applies the same rule as enqueue without changing anything, so a full queue is noticed before
// any window is touched. It reserves no place, so enqueue can still refuse later.
bool queue_admits(const CaptureQueue& locked, const std::filesystem::path& path) {
    return locked.jobs.size() < kQueueLimit ||
           std::any_of(locked.jobs.begin(), locked.jobs.end(),
                       [&](const CaptureJob& queued) { return queued.path == path; });
}

base::Result<CaptureQueue*> CaptureSystem::queue() {
    // Held across the worker's start, so two first captures cannot make two queues. The returned
    // pointer stays owned by this object.
    std::lock_guard lock(queue_mutex_);
    if (queue_) return queue_.get();
    queue_ = std::make_unique<CaptureQueue>();
    try {
        if (start_worker) start_worker(*this, *queue_);
    } catch (const std::exception& e) {
        // Without a worker no frame would ever leave the queue: make none, so a later capture
        // tries again.
        queue_.reset();
        base::log::error(kTarget,
                         std::string("powerpoint.screenshot worker start failed: ") + e.what());
        return base::fail(std::string("CAPTURE_WORKER_FAILED: ") + e.what());
    }
    return queue_.get();
}

// A failure on one window does not stop the rest from being restored. Affinities come back before
// the hidden windows are shown again.
void restore_exclusion(CaptureDesk& desk, const ExclusionGuard& guard) {
    for (const auto& [handle, affinity] : guard.excluded) {
        if (auto set = desk.set_affinity(handle, affinity); !set)
            base::log::warn(
                kTarget, "powerpoint.screenshot window exclusion restore failed: " + set.error());
    }
    if (guard.canvas_shown) (void)desk.hide(*guard.canvas_shown);
    for (auto handle : guard.hidden) (void)desk.show(handle);
}

// Fractions are cut off, so 1.9 ms is logged as 1.
long long whole_ms(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

base::Status save_slide_capture(CaptureEnv& env, const CaptureRequest& request) try {
    if (!env.auto_screenshot.load()) return {};
    auto root = env.root();
    if (!root) return base::fail(root.error());
    auto path =
        target_path(*root, request.presentation_name, request.document_id, request.slide_id);
    if (!path) return base::fail(path.error());

    auto& system = env.system;
    // Without an ink revision there is nothing to compare, so such a request is captured every
    // time.
    if (request.ink_revision && already_captured(system.ledger, *path, *request.ink_revision, [&] {
            return system.files->kind(*path) == EntryKind::File;
        })) {
        base::log::info(kTarget, "powerpoint.screenshot skipped_unchanged_or_pending slide_id=" +
                                     std::to_string(request.slide_id));
        return {};
    }
    auto queue = system.queue();
    if (!queue) return base::fail(queue.error());
    {
        // Locked only for the check, so the worker is not held up while the screen is grabbed.
        std::lock_guard lock((*queue)->mutex);
        if (!queue_admits(**queue, *path)) return base::fail(kQueueFull);
    }
    // A rectangle that cannot be grabbed is refused before any window changes.
    if (!bounds_fit(env.desk, request.rect)) return base::fail(kInvalidBounds);

    const std::uint64_t sequence = system.next_sequence();
    const Instant t0 = env.desk.now();
    Instant t1{}, t2{}, t3{}, t4{};
    auto pixels = grab_with_windows_set(env, request, t1, t2, t3, t4);
    if (!pixels) return base::fail(pixels.error());
    base::log::info(kTarget,
                    "powerpoint.capture_phases slide_id=" + std::to_string(request.slide_id) +
                        " prepare_ms=" + std::to_string(whole_ms(t1 - t0)) +
                        " sample_ms=" + std::to_string(whole_ms(t2 - t1)) +
                        " verify_ms=" + std::to_string(whole_ms(t3 - t2)) +
                        " restore_windows_ms=" + std::to_string(whole_ms(t4 - t3)));
    if (request.ink_revision) {
        std::lock_guard lock(system.ledger.mutex);
        // Entered before the job is queued, because a queued job can be taken at once and its
        // sequence must already be in the ledger when it finishes.
        system.ledger.pending[sequence] = PendingCapture{*path, *request.ink_revision};
    }
    CaptureJob job;
    job.path = *path;
    job.pixels = std::move(*pixels);
    // The bounds check has already shown both sides to be at least 1, so the conversion to
    // unsigned keeps their value.
    job.width = static_cast<std::uint32_t>(request.rect.right - request.rect.left);
    job.height = static_cast<std::uint32_t>(request.rect.bottom - request.rect.top);
    job.enqueued_at = t4;
    job.sequence = sequence;
    job.slide_id = request.slide_id;
    base::Result<std::optional<std::uint64_t>> queued;
    {
        std::lock_guard lock((*queue)->mutex);
        queued = enqueue(**queue, std::move(job));
    }
    if (!queued) {
        // Another capture may have filled the queue during the grab. The pending entry must go, or
        // later requests for the same revision would be skipped as if this one were still to be
        // written.
        finish_pending(system.ledger, sequence, false);
        return base::fail(queued.error());
    }
    // The replaced job will never be written, so its entry is removed without a commit. This runs
    // after the queue's mutex is released, so the two locks are not nested here.
    if (*queued) finish_pending(system.ledger, **queued, false);
    (*queue)->ready.notify_one();
    return {};
} catch (const std::bad_alloc&) {
    // A frame of the largest slide is a gigabyte: no memory for it is a failed capture.
    return base::fail("CAPTURE_OUT_OF_MEMORY");
}

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
