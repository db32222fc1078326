/*
 * Turns queued frames into PNG files on a background thread. The worker loop moves a job out of
 * the queue and passes it through hashing, comparison with the recent history, colour conversion,
 * encoding to a temporary file and a rename onto the target. The ledger is told the outcome in
 * every branch, and only a real write enters the history and starts the cleanup of older copies.
 * The history belongs to the one thread that uses it, while the table of written sequences is
 * shared and guarded by its mutex.
 */
#include "desktop/powerpoint/screenshot/worker.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <exception>
#include <thread>

#include "base/log.h"
#include "desktop/context/siphash.h"
#include "desktop/powerpoint/screenshot/files.h"
#include "shell/plugin/folders.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

// Appends process id and sequence to the whole name, extension included: slide-7.png with process
// 120 and sequence 4 gives slide-7.png.120.4.tmp.
std::filesystem::path temporary_name(const std::filesystem::path& file, std::uint32_t pid,
                                     std::uint64_t sequence) {
    return shell::plugin::path_from_text(shell::plugin::path_to_text(file) + "." +
                                         std::to_string(pid) + "." + std::to_string(sequence) +
                                         ".tmp");
}

// True for empty text, so callers must check the length or emptiness themselves. Only ASCII digits
// count, whatever the locale.
bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The encoder's output on its way to the file, 8 KiB at a time; the first failure is kept and
// stops further writes.
struct BufferedSink {
    NewFile& file;
    std::array<unsigned char, kWriteBuffer> buffer{};
    std::size_t used = 0;
    std::optional<std::string> failure;

    // Splits input of any size over the buffer. With an empty buffer, 10000 bytes fill it with
    // 8192, flush, and leave 1808 waiting for the next call. After a failure the rest of the input
    // is dropped.
    void put(const unsigned char* data, std::size_t size) {
        while (size > 0 && !failure) {
            const std::size_t n = std::min(size, buffer.size() - used);
            std::copy_n(data, n, buffer.data() + used);
            used += n;
            data += n;
            size -= n;
            if (used == buffer.size()) flush();
        }
    }
    void flush() {
        if (failure || used == 0) return;
        if (auto wrote = file.write({buffer.data(), used}); !wrote) failure = wrote.error().text;
        used = 0;
    }
    // The encoder's callback returns nothing, so a write error cannot stop the encoder. It is kept
    // in the sink and looked at once encoding is over.
    static void callback(void* context, void* data, int size) {
        static_cast<BufferedSink*>(context)->put(static_cast<const unsigned char*>(data),
                                                 static_cast<std::size_t>(size));
    }
};

base::Status encode_into(NewFile& file, std::span<const unsigned char> rgba, std::uint32_t width,
                         std::uint32_t height) {
    // The encoder reads width * height * 4 bytes without knowing the span's length, so a mismatch
    // would make it read out of bounds. A 37 by 21 frame must be exactly 3108 bytes. The product
    // is taken in size_t rather than in 32 bits.
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4)
        return base::fail("PNG encoding failed: the frame does not match its size");
    BufferedSink sink{file, {}, 0, std::nullopt};
    // stb writes the signature, IHDR (8-bit RGBA, no interlace), IDAT and IEND: no optional chunk.
    const int ok = stbi_write_png_to_func(&BufferedSink::callback, &sink, static_cast<int>(width),
                                          static_cast<int>(height), 4, rgba.data(),
                                          static_cast<int>(width * 4));
    if (!ok) return base::fail("PNG encoding failed: out of memory");
    // Writes the last, partly filled buffer. It has to come before the failure check, because this
    // write can fail too.
    sink.flush();
    if (sink.failure) return base::fail(*sink.failure);
    if (auto finished = file.finish(); !finished) return base::fail(finished.error().text);
    return {};
}

void log_line(base::log::Level level, const std::string& message) {
    base::log::write(level, kTarget, message);
}

}  // namespace

void FingerprintHistory::add(CaptureFingerprint fingerprint) {
    // The new entry goes in first and the oldest ones are then dropped from the front, which keeps
    // the order that newest_matches relies on.
    entries.push_back(std::move(fingerprint));
    while (entries.size() > kHistoryLimit) entries.pop_front();
}

bool FingerprintHistory::newest_matches(const CaptureFingerprint& fingerprint) const {
    // Only the newest frame of the path counts: a frame equal to an older one (A, B, then A) is
    // not what the file shows.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->path != fingerprint.path) continue;
        // The first entry met for this path, going backwards, decides the answer. The size is
        // compared as well as the hash, since the same bytes can form another shape.
        return it->width == fingerprint.width && it->height == fingerprint.height &&
               it->hash == fingerprint.hash;
    }
    return false;
}

std::uint64_t frame_hash(std::span<const unsigned char> pixels) {
    return context::siphash13_64(0, 0, pixels);
}

void bgra_to_rgba(std::span<unsigned char> pixels) {
    // Rounds down to whole pixels: of 10 bytes, 8 are converted and the last 2 stay as they are.
    const std::size_t whole = pixels.size() - pixels.size() % 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        // The captured fourth byte is not an opacity. Left at 0, it would make the picture fully
        // transparent as RGBA.
        pixels[i + 3] = 255;
    }
}

base::Result<bool> write_png(CaptureSystem& system, const std::filesystem::path& target,
                             std::span<const unsigned char> rgba, std::uint32_t width,
                             std::uint32_t height, std::uint64_t sequence) {
    auto& files = *system.files;
    const auto folder = target.parent_path();
    // A bare file name such as slide-1.png has an empty parent and is refused before anything is
    // created.
    if (folder.empty() || !target.has_filename()) return base::fail("INVALID_CAPTURE_PATH");
    if (auto made = create_dirs(files, folder); !made) return base::fail(made.error().text);
    // The temporary file sits beside its target, so the final step is a rename within one folder.
    // Process id and sequence keep the names of different writers and frames apart.
    const auto temporary = folder / temporary_name(target.filename(), files.process_id(), sequence);
    // A leftover of that name is not ours: its failure is returned and nothing deletes it.
    auto file = files.create_new(temporary);
    if (!file) return base::fail(file.error().text);

    // The steps that can fail after the temporary file exists are gathered in one lambda, so that
    // a single cleanup below serves all of them.
    const auto result = [&]() -> base::Result<bool> {
        if (auto encoded = encode_into(**file, rgba, width, height); !encoded)
            return base::fail(encoded.error());
        // The file object is given up before its name is renamed or removed.
        file->reset();
        // Held across both the comparison and the rename, so that no other write to the same
        // target can get in between. The slow encoding is already done by now.
        std::lock_guard lock(system.written_mutex);
        try {
            auto newest = system.written.find(target);
            // If 9 is recorded for this target and 4 arrives, 9 >= 4 holds: the new temporary file
            // is removed and the result is false. An equal sequence is skipped too.
            if (newest != system.written.end() && newest->second >= sequence) {
                if (auto removed = files.remove_file(temporary); !removed)
                    return base::fail(removed.error().text);
                return false;
            }
            if (auto moved = files.replace(temporary, target); !moved)
                return base::fail(moved.error().text);
            // Recorded only after the rename succeeded. A failed rename therefore leaves the old
            // number, and a later frame is still accepted.
            system.written[target] = sequence;
            return true;
        } catch (...) {
            // The work under the lock broke off: only this write says so; the lock goes on.
            return base::fail("CAPTURE_COMMIT_LOCKED");
        }
    }();
    if (!result) {
        // After an encoding error the file object is still held here; after a later error this
        // second reset does nothing. The result of the removal is ignored so that the first error
        // is the one returned.
        file->reset();
        (void)files.remove_file(temporary);
    }
    return result;
}

bool is_date_folder_name(std::string_view name) {
    // The length is tested first, which makes the fixed positions below valid. Only the shape is
    // checked, not the calendar, so 0000-00-00 passes.
    if (name.size() != 10 || name[4] != '-' || name[7] != '-') return false;
    return all_digits(name.substr(0, 4)) && all_digits(name.substr(5, 2)) &&
           all_digits(name.substr(8, 2));
}

bool is_legacy_capture_name(std::string_view name, std::int32_t slide_id) {
    constexpr std::string_view kSuffix = ".png";
    if (name.size() < kSuffix.size() || !name.ends_with(kSuffix)) return false;
    const std::string_view stem = name.substr(0, name.size() - kSuffix.size());
    // The dashes on both sides keep slide numbers apart: the marker for slide 7 is not found in a
    // name holding "-slide-17-".
    const std::string marker = "-slide-" + std::to_string(slide_id) + "-";
    const auto at = stem.find(marker);
    if (at == std::string_view::npos) return false;
    const auto before = stem.substr(0, at);
    const auto after = stem.substr(at + marker.size());
    // The tail must be 6 digits, a dash and 9 digits, 16 characters in all. Checking that size
    // first keeps after[6] in range, and the emptiness test is needed because all_digits accepts
    // empty text.
    return !before.empty() && all_digits(before) && after.size() == 16 && after[6] == '-' &&
           all_digits(after.substr(0, 6)) && all_digits(after.substr(7));
}

// Looks exactly one level down, in the dated folders beside the target. It is best effort: a
// folder that cannot be listed is skipped, a failed removal is only logged, and the caller learns
// of neither.
void remove_duplicates(CaptureFiles& files, const std::filesystem::path& target,
                       std::int32_t slide_id) {
    const auto document = target.parent_path();
    if (document.empty()) return;
    auto entries = files.list(document);
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (!is_date_folder_name(entry.name)) continue;
        const auto folder = document / shell::plugin::path_from_text(entry.name);
        // Its own attributes: a link to a folder elsewhere is never walked.
        if (files.kind(folder) != EntryKind::Directory) continue;
        auto inside = files.list(folder);
        if (!inside) continue;
        for (const auto& file : *inside) {
            if (!is_legacy_capture_name(file.name, slide_id)) continue;
            const auto path = folder / shell::plugin::path_from_text(file.name);
            // A matching name is not enough: a folder or link that bears it is left alone.
            if (files.kind(path) != EntryKind::File) continue;
            if (auto removed = files.remove_file(path); !removed)
                base::log::warn(kTarget, "powerpoint.screenshot duplicate cleanup failed: " +
                                             removed.error().text);
        }
        (void)files.remove_empty_dir(folder);
    }
}

void run_capture_job(CaptureSystem& system, FingerprintHistory& history, CaptureJob job) {
    try {
        const Instant ts = std::chrono::steady_clock::now();
        // Must be taken before bgra_to_rgba changes the pixels in place, since the history holds
        // hashes of the frames as captured.
        CaptureFingerprint fingerprint{job.path, job.width, job.height, frame_hash(job.pixels)};
        const auto exists = [&] { return system.files->kind(job.path) == EntryKind::File; };
        const std::string slide = std::to_string(job.slide_id);
        const std::string queue_ms = std::to_string(whole_ms(ts - job.enqueued_at));
        // A matching fingerprint is not enough, because the user may have deleted the file. The
        // disk is asked only when the fingerprint matches.
        if (history.newest_matches(fingerprint) && exists()) {
            // Reported as a success although nothing is written: the file already shows this
            // frame, so the new ink revision may be committed.
            finish_pending(system.ledger, job.sequence, true);
            log_line(base::log::Level::Info,
                     "powerpoint.capture_background slide_id=" + slide +
                         " unchanged=true queue_ms=" + queue_ms + " fingerprint_ms=" +
                         std::to_string(whole_ms(std::chrono::steady_clock::now() - ts)));
            return;
        }
        const Instant tf = std::chrono::steady_clock::now();
        bgra_to_rgba(job.pixels);
        const Instant tc = std::chrono::steady_clock::now();
        const auto written =
            write_png(system, job.path, job.pixels, job.width, job.height, job.sequence);
        // False both for an error and for a frame that came too late, so neither commits its
        // revision.
        finish_pending(system.ledger, job.sequence, written && *written);
        log_line(base::log::Level::Info,
                 "powerpoint.capture_background slide_id=" + slide + " queue_ms=" + queue_ms +
                     " fingerprint_ms=" + std::to_string(whole_ms(tf - ts)) +
                     " convert_ms=" + std::to_string(whole_ms(tc - tf)) + " encode_write_ms=" +
                     std::to_string(whole_ms(std::chrono::steady_clock::now() - tc)));
        if (!written) {
            base::log::error(kTarget, "powerpoint.screenshot save failed: " + written.error());
        } else if (*written) {
            // Only a frame that reached its file is remembered. Otherwise a retry after a failed
            // write would be taken for unchanged whenever an older file was still there.
            history.add(std::move(fingerprint));
            remove_duplicates(*system.files, job.path, job.slide_id);
            base::log::info(kTarget, "powerpoint.screenshot saved: " + shell::plugin::path_to_text(job.path));
        } else {
            base::log::debug(kTarget, "powerpoint.screenshot older capture skipped");
        }
    } catch (const std::exception& e) {
        // Closes the pending entry on this path too, so that a job that broke off does not leave
        // it behind.
        finish_pending(system.ledger, job.sequence, false);
        base::log::error(kTarget, std::string("powerpoint.screenshot save failed: ") + e.what());
    } catch (...) {
        finish_pending(system.ledger, job.sequence, false);
        base::log::error(kTarget, "powerpoint.screenshot save failed: unknown failure");
    }
}

CaptureSystem& capture_system() {
    // Built once, on first use; the language makes that initialisation thread-safe. The object is
    // never deleted because the detached thread keeps using references to it.
    static CaptureSystem* system = [] {
        auto* made = new CaptureSystem;  // lives until the process ends, like its thread
        made->files = system_capture_files();
        made->start_worker = [](CaptureSystem& s, CaptureQueue& queue) {
            std::thread([&s, &queue] {
                // Runs inside the new thread, before it takes its first job.
                lower_thread_priority();
                capture_worker(s, queue);
            }).detach();
        };
        return made;
    }();
    return *system;
}

void capture_worker(CaptureSystem& system, CaptureQueue& queue) {
    // Local to the thread, so it needs no lock and carries over from one job to the next.
    FingerprintHistory history;
    for (;;) {
        CaptureJob job;
        {
            std::unique_lock lock(queue.mutex);
            // The condition is tested under the lock before and after sleeping, so a job queued
            // earlier is not missed and a false wake-up does no harm.
            queue.ready.wait(lock, [&] { return !queue.jobs.empty(); });
            // The job is moved out and the lock released before the work starts, so that callers
            // can go on queueing during a slow encode.
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        run_capture_job(system, history, std::move(job));
    }
}

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
