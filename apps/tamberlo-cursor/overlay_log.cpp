/*
 * Writes log records to a size-limited file and moves full files aside under a dated name. write()
 * formats on the caller's thread; errors go straight to the file, other lines into a bounded queue
 * that a writer thread empties in batches. The queue and the file each have a mutex, and neither
 * is taken while the other is held, so a slow disk does not hold up callers that only queue.
 * Functions ending in _locked expect the file mutex to be held.
 */
#include "overlay_log.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <vector>

namespace tamberlo_cursor {
namespace {

// Through char8_t, because on Windows a path built from plain chars would be read in the active
// code page, not as UTF-8.
std::filesystem::path utf8_path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Binary mode keeps "\n" as one byte on Windows, so adding line lengths to `size_` matches the
// file.
std::FILE* open_append(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"ab");
#else
    return std::fopen(path.c_str(), "ab");
#endif
}

std::string_view padded_level(base::log::Level level) {
    switch (level) {
        case base::log::Level::Error: return "ERROR";
        case base::log::Level::Warn: return " WARN";
        case base::log::Level::Info: return " INFO";
        case base::log::Level::Debug: return "DEBUG";
        case base::log::Level::Trace: return "TRACE";
    }
    return " INFO";
}

// "<stem>_YYYY-MM-DD_HH-MM-SS.log", optionally with ".bak".
bool is_rotated_name(std::string_view stem, std::string_view name) {
    // The length check comes first, so that reading the character after the stem stays in range.
    // With stem "overlay", the live file "overlay.log" fails here on the dot, and
    // "overlay_old.log" fails below because "old" is not 19 characters long.
    if (name.size() < stem.size() + 1 || name.substr(0, stem.size()) != stem || name[stem.size()] != '_') return false;
    std::string_view rest = name.substr(stem.size() + 1);
    if (rest.ends_with(".bak")) rest.remove_suffix(4);
    if (!rest.ends_with(".log")) return false;
    rest.remove_suffix(4);
    constexpr std::string_view pattern = "dddd-dd-dd_dd-dd-dd";
    if (rest.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = rest[i] >= '0' && rest[i] <= '9';
        if (pattern[i] == 'd' ? !digit : rest[i] != pattern[i]) return false;
    }
    return true;
}

}  // namespace

std::string format_log_line(const LocalTime& t, base::log::Level level, std::string_view target,
                            std::string_view message) {
    // Ordinary dates fill 23 characters plus the terminator; snprintf would cut anything longer.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[%04d-%02d-%02d][%02d:%02d:%02d] ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    std::string line = prefix;
    line += padded_level(level);
    line += ' ';
    line += target;
    line += ": ";
    line += message;
    line += '\n';
    return line;
}

base::Result<std::shared_ptr<OverlayLog>> OverlayLog::open(LogOptions options) {
    std::shared_ptr<OverlayLog> log(new OverlayLog(std::move(options)));
    std::error_code ec;
    std::filesystem::create_directories(log->options_.folder, ec);
    if (ec) return base::fail("cannot create " + path_text(log->options_.folder) + ": " + ec.message());
    {
        std::lock_guard lock(log->file_mutex_);
        if (auto opened = log->open_file_locked(); !opened) return std::unexpected(opened.error());
        // A file left over from an earlier run may already be beyond the limit.
        if (log->size_ > log->options_.max_size) log->rotate_locked();
    }
    // Started last, so the failures above have no thread to end. It gets a raw pointer because a
    // shared one would keep the log alive for ever; the destructor joins the thread before the
    // members go.
    log->writer_ = std::thread([raw = log.get()] { raw->run_writer(); });
    return log;
}

OverlayLog::~OverlayLog() {
    {
        std::lock_guard lock(queue_mutex_);
        // Set under the mutex, or the writer could check it, miss the notification and sleep on.
        stopping_ = true;
    }
    queue_changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    std::lock_guard lock(file_mutex_);
    if (file_) std::fclose(file_);
}

std::filesystem::path OverlayLog::path() const { return options_.folder / utf8_path(options_.stem + ".log"); }

std::uint64_t OverlayLog::dropped() const {
    std::lock_guard lock(queue_mutex_);
    return dropped_;
}

base::Status OverlayLog::open_file_locked() {
    file_ = open_append(path());
    if (!file_)
        return base::fail("cannot open " + path_text(path()) + ": " +
                          std::error_code(errno, std::generic_category()).message());
    std::error_code ec;
    // The file is appended to, so what it already holds counts toward the limit.
    size_ = std::filesystem::file_size(path(), ec);
    if (ec) size_ = 0;
    return {};
}

void OverlayLog::rotate_locked() {
    // Closed before the move, since Windows generally refuses to rename a file that is open this
    // way.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    const auto target = options_.folder / utf8_path(shell::logging::rotated_name(options_.stem, options_.clock()));
    if (!shell::logging::move_aside(path(), target).empty()) {
        // Cannot move it aside (another process holds it): start the file over rather than grow.
        std::filesystem::resize_file(path(), 0, ec);
    }
    // Keep only the newest moved-aside files; their names sort by time.
    std::vector<std::filesystem::path> rotated;
    for (const auto& entry : std::filesystem::directory_iterator(options_.folder, ec)) {
        const auto name = path_text(entry.path().filename());
        if (is_rotated_name(options_.stem, name)) rotated.push_back(entry.path());
    }
    std::sort(rotated.begin(), rotated.end());
    // With 5 files and 3 to keep, indexes 0 and 1 go, the oldest. Adding on the left avoids an
    // unsigned subtraction that would wrap when there are fewer files than the limit.
    for (std::size_t i = 0; i + options_.kept_rotated < rotated.size(); ++i) std::filesystem::remove(rotated[i], ec);
    if (!open_file_locked()) size_ = 0;
}

void OverlayLog::append_locked(const std::string& line) {
    if (!file_) return;
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) return;
    // Passes each line to the system at once, so it survives a crash of this process.
    std::fflush(file_);
    size_ += line.size();
    // Checked after writing, so a file can exceed the limit by its last line: at 95 bytes with a
    // limit of 100, a 10-byte line is still written and then the file is rotated.
    if (size_ > options_.max_size) rotate_locked();
}

void OverlayLog::write(const base::log::Record& record) {
    // Debug and Trace are dropped before any formatting; this relies on the levels' values rising
    // from Error to Trace.
    if (static_cast<int>(record.level) > static_cast<int>(base::log::Level::Info)) return;
    std::string line = format_log_line(options_.clock(), record.level, record.target, record.message);
    if (record.level == base::log::Level::Error) {
        // An error is in the file when write() returns, so it can stand before earlier lines that
        // are still queued; their timestamps show the real order.
        std::lock_guard lock(file_mutex_);
        append_locked(line);
        return;
    }
    {
        std::lock_guard lock(queue_mutex_);
        // When the queue is full the new line is lost and counted, and the caller never waits for
        // room.
        if (queue_.size() >= options_.queue_capacity) {
            ++dropped_;
            return;
        }
        queue_.push_back(std::move(line));
    }
    queue_changed_.notify_one();
}

void OverlayLog::flush() {
    std::unique_lock lock(queue_mutex_);
    // An empty queue is not enough: the writer takes the whole batch out before writing it, and
    // `writing_` covers that time.
    queue_drained_.wait(lock, [&] { return (queue_.empty() && !writing_) || !writer_.joinable(); });
}

void OverlayLog::run_writer() {
    std::unique_lock lock(queue_mutex_);
    for (;;) {
        queue_changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Stopping ends the loop only once the queue is empty, so lines queued before destruction
        // are still written.
        if (queue_.empty()) {
            if (stopping_) break;
            continue;
        }
        std::deque<std::string> batch;
        batch.swap(queue_);
        writing_ = true;
        lock.unlock();
        {
            std::lock_guard file_lock(file_mutex_);
            for (const auto& line : batch) append_locked(line);
        }
        lock.lock();
        writing_ = false;
        if (queue_.empty()) queue_drained_.notify_all();
    }
    queue_drained_.notify_all();
}

base::log::Sink OverlayLog::install(const std::shared_ptr<OverlayLog>& log) {
    // The sink shares ownership, so the log lives at least as long as the sink does.
    return base::log::set_sink([log](const base::log::Record& record) { log->write(record); });
}

}  // namespace tamberlo_cursor
