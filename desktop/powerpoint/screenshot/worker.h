#pragma once
// Slide captures, the background half: one thread that takes frames off the queue, skips a frame
// equal to the newest one written to its file, converts it to RGBA, writes the PNG through a
// temporary file and a write-through rename (an older frame never replaces a newer one), commits
// the ink revision in the ledger and deletes the slide's pictures of the older dated layout.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/result.h"
#include "desktop/powerpoint/screenshot/capture.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {

struct CaptureFingerprint {
    std::filesystem::path path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t hash = 0;
};

inline constexpr std::size_t kHistoryLimit = 64;

// Oldest first, at most kHistoryLimit entries.
struct FingerprintHistory {
    std::deque<CaptureFingerprint> entries;
    void add(CaptureFingerprint fingerprint);
    // Whether the newest frame written to that path is this one.
    bool newest_matches(const CaptureFingerprint& fingerprint) const;
};

// SipHash-1-3 with a zero key over the pixels as captured.
std::uint64_t frame_hash(std::span<const unsigned char> pixels);
// In place: B, G, R, x become R, G, B, 255 in every whole 4-byte group.
void bgra_to_rgba(std::span<unsigned char> pixels);

inline constexpr std::size_t kWriteBuffer = 8192;

// Written (true), not written because a newer capture is already in place (false), or the error.
base::Result<bool> write_png(CaptureSystem& system, const std::filesystem::path& target,
                             std::span<const unsigned char> rgba, std::uint32_t width,
                             std::uint32_t height, std::uint64_t sequence);

// "<digits>-slide-<id>-<6 digits>-<9 digits>.png", the older layout's names of one slide.
bool is_legacy_capture_name(std::string_view name, std::int32_t slide_id);
// "dddd-dd-dd".
bool is_date_folder_name(std::string_view name);
void remove_duplicates(CaptureFiles& files, const std::filesystem::path& target,
                       std::int32_t slide_id);

// One turn of the worker for a job taken off the queue. Never throws.
void run_capture_job(CaptureSystem& system, FingerprintHistory& history, CaptureJob job);
// Below normal for the worker thread (the Windows build); failures are ignored.
void lower_thread_priority();

// The worker thread's body: waits for jobs for ever.
[[noreturn]] void capture_worker(CaptureSystem& system, CaptureQueue& queue);

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
