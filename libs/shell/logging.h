#pragma once
// The program's log: one line per record, "[date][time][LEVEL][target] message", local time,
// Info and above, to standard output and to a file that is moved aside when it passes its size.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/log.h"

namespace shell::logging {

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The current local time; UTC when the local offset cannot be determined.
LocalTime local_now();

inline constexpr std::uintmax_t kMaxFileSize = 2'097'152;

// Appends text with its control characters (C0: CR, LF, tab and the rest) written as escapes
// (\n, \r, \t, \x1b), so that no text can end a line or begin a record of its own.
// Backslashes stay as they are: paths keep their look, and an escape alone cannot forge a line.
void append_escaped(std::string& out, std::string_view text);

// One line, ending with a line feed: target and message escaped as append_escaped does.
std::string format_line(const LocalTime& time, base::log::Level level, std::string_view target,
                        std::string_view message);
// "<product>_%Y-%m-%d_%H-%M-%S.log".
std::string rotated_name(std::string_view product_name, const LocalTime& time);

struct Options {
    std::filesystem::path folder;  // empty: standard output only
    std::string product_name;
    std::uintmax_t max_size = kMaxFileSize;
    base::log::Level threshold = base::log::Level::Info;
    bool to_stdout = true;
    std::function<LocalTime()> clock = local_now;
    // Called after each move aside during the run (not the one at start), outside the lock, on
    // the thread whose record filled the file; the program prunes old files here.
    std::function<void()> after_rotation;
};

class Facility {
public:
    // Prepares the folder, moves a full file aside and opens the file for appending. When any of
    // that fails the facility still runs on standard output and file_error() says why.
    explicit Facility(Options options);
    ~Facility();
    Facility(const Facility&) = delete;
    Facility& operator=(const Facility&) = delete;

    void write(const base::log::Record& record);
    void flush();
    bool file_open() const;
    std::string file_error() const;
    std::filesystem::path file_path() const;

    // Makes `facility` the writer of base::log; the sink shares ownership, so a record being
    // written while the writer is replaced still finds it. Returns the previous writer.
    static base::log::Sink install(const std::shared_ptr<Facility>& facility);

private:
    bool open_file_locked();
    void rotate_locked();

    Options options_;
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::uintmax_t size_ = 0;
    std::string file_error_;
};

// Moves `file` aside as `folder/<rotated name>`; an existing file of that name first gets ".bak"
// appended, or, when that name is taken as well, is added to the end of the ".bak" file. Returns
// the error text on failure.
std::string move_aside(const std::filesystem::path& file, const std::filesystem::path& target);

}  // namespace shell::logging
