#pragma once
// The overlay program's log file: "[%Y-%m-%d][%H:%M:%S] LEVEL target: message", info and above.
// Error records are written at once on the calling thread; the others go through a bounded queue
// to a writer thread and are dropped while it is full. The file is moved aside when it passes
// 2 MiB, as the main program does with its own, and only the newest moved-aside files are kept.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/log.h"
#include "base/result.h"
#include "shell/logging.h"

namespace tamberlo_cursor {

// Local time and the moved-aside file names are the main program's own.
using shell::logging::LocalTime;
using shell::logging::local_now;

// One line with its line feed.
std::string format_log_line(const LocalTime& time, base::log::Level level, std::string_view target,
                            std::string_view message);

struct LogOptions {
    std::filesystem::path folder;
    std::string stem;  // "tamberlo-cursor": the file is stem + ".log"
    std::uintmax_t max_size = 2'097'152;
    std::size_t queue_capacity = 128'000;
    std::size_t kept_rotated = 6;
    std::function<LocalTime()> clock = local_now;
};

class OverlayLog {
public:
    // Creates the folder and opens the file for appending (moving a full one aside first).
    static base::Result<std::shared_ptr<OverlayLog>> open(LogOptions options);
    ~OverlayLog();  // writes out the queue and ends the writer thread
    OverlayLog(const OverlayLog&) = delete;
    OverlayLog& operator=(const OverlayLog&) = delete;

    void write(const base::log::Record& record);
    // Writes out every queued line now (before a crash report ends the process, and in tests).
    void flush();
    std::filesystem::path path() const;
    std::uint64_t dropped() const;

    // Makes this log the writer of base::log; returns the previous writer.
    static base::log::Sink install(const std::shared_ptr<OverlayLog>& log);

private:
    explicit OverlayLog(LogOptions options) : options_(std::move(options)) {}
    base::Status open_file_locked();
    void append_locked(const std::string& line);
    void rotate_locked();
    void run_writer();

    LogOptions options_;
    std::mutex file_mutex_;
    std::FILE* file_ = nullptr;
    std::uintmax_t size_ = 0;

    mutable std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::condition_variable queue_drained_;
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool stopping_ = false;
    std::uint64_t dropped_ = 0;
    std::thread writer_;
};

}  // namespace tamberlo_cursor
