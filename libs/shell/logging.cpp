/*
 * Turns log records into single escaped lines and writes them to standard output and to a file
 * that is moved aside once it passes its limit. A record passes the threshold in write, is
 * formatted before the lock is taken, and then goes to both outputs under the mutex, which also
 * guards the file handle, its counted size and the error text. Passing the limit leads to
 * rotate_locked, which closes the file, moves it and opens the live name again. The constructor
 * makes the same size check before the first open.
 */
#include "shell/logging.h"

#include <fstream>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace shell::logging {

LocalTime local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    // A nonzero result means the local conversion failed; the UTC conversion then fills the same
    // parts.
    if (localtime_s(&parts, &now) != 0) gmtime_s(&parts, &now);
#else
    if (!localtime_r(&now, &parts)) gmtime_r(&now, &parts);
#endif
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 2 become 2025 and 3.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes of 0x80 and above pass the 0x20 test and are copied
        // unchanged, and so that the hex digits index the table correctly.
        const auto byte = static_cast<unsigned char>(c);
        // The escape character itself is escaped, so that a record holding "\n" as two characters
        // never reads as an escaped line break.
        if (c == '\\') {
            out += "\\\\";
            continue;
        }
        if (byte >= 0x20) {
            out += c;
            continue;
        }
        out += '\\';
        switch (c) {
            case '\n': out += 'n'; break;
            case '\r': out += 'r'; break;
            case '\t': out += 't'; break;
            default:
                out += 'x';
                // Two digits at all times: 0x1b gives "1" then "b", and 0x01 gives "01".
                out += kHex[byte >> 4];
                out += kHex[byte & 0xf];
        }
    }
}

std::string format_line(const LocalTime& t, base::log::Level level, std::string_view target,
                        std::string_view message) {
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "[%04d-%02d-%02d][%02d:%02d:%02d][", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::string line = prefix;
    line += base::log::level_name(level);
    line += "][";
    append_escaped(line, target);
    line += "] ";
    append_escaped(line, message);
    line += '\n';
    return line;
}

std::string rotated_name(std::string_view product_name, const LocalTime& t) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d_%02d-%02d-%02d.log", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return std::string(product_name) + stamp;
}

namespace {

std::filesystem::path utf8_path(std::string_view text) {
    // Going through u8string makes the path read the bytes as UTF-8; on Windows a narrow string
    // would be read in the system code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::FILE* open_append(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"ab");
#else
    return std::fopen(path.c_str(), "ab");
#endif
}

std::string path_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

namespace {

// Adds `from`'s bytes to the end of `to` and removes `from`.
std::string append_and_remove(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    if (!in || !out) return "cannot open " + path_text(!in ? from : to);
    out << in.rdbuf();
    out.flush();
    if (!out) return "cannot write " + path_text(to);
    // Closed before the removal, since Windows would refuse to remove a file this stream still
    // holds open.
    in.close();
    std::error_code ec;
    std::filesystem::remove(from, ec);
    return ec ? ec.message() : std::string();
}

}  // namespace

std::string move_aside(const std::filesystem::path& file, const std::filesystem::path& target) {
    std::error_code ec;
    // With one stamp used three times, the first file takes the target name. The second sends it
    // to ".bak" and takes its place, and the third adds the second to the end of ".bak", which
    // keeps the records in order.
    if (std::filesystem::exists(target, ec)) {
        auto bak = target;
        bak += ".bak";
        // A third file within one second: the ".bak" of that stamp is taken too, and renaming over
        // it would lose it, so the older file joins its end instead.
        if (std::filesystem::exists(bak, ec)) {
            if (auto error = append_and_remove(target, bak); !error.empty()) return error;
        } else {
            std::filesystem::rename(target, bak, ec);
            if (ec) return ec.message();
        }
    }
    std::filesystem::rename(file, target, ec);
    return ec ? ec.message() : std::string();
}

Facility::Facility(Options options) : options_(std::move(options)) {
    std::lock_guard lock(mutex_);
    if (options_.folder.empty()) {
        file_error_ = "no log folder";
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(options_.folder, ec);
    if (ec) {
        file_error_ = "cannot create " + path_text(options_.folder) + ": " + ec.message();
        return;
    }
    const auto path = file_path();
    // A missing file sets ec, so a first start skips the move and goes on to create the file.
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > options_.max_size) {
        const auto aside = options_.folder / utf8_path(rotated_name(options_.product_name, options_.clock()));
        if (auto error = move_aside(path, aside); !error.empty()) {
            file_error_ = "cannot move the full log aside: " + error;
            // file_ stays null on this and the earlier returns, and write then serves standard
            // output alone.
            return;
        }
    }
    open_file_locked();
}

Facility::~Facility() {
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
}

std::filesystem::path Facility::file_path() const {
    return options_.folder / utf8_path(options_.product_name + ".log");
}

bool Facility::open_file_locked() {
    const auto path = file_path();
    file_ = open_append(path);
    if (!file_) {
        file_error_ = "cannot open " + path_text(path) + ": " + std::error_code(errno, std::generic_category()).message();
        return false;
    }
    std::error_code ec;
    // Append mode keeps what earlier runs wrote, so counting starts from the size on disk; write
    // adds each line to it afterwards.
    size_ = std::filesystem::file_size(path, ec);
    if (ec) size_ = 0;
    file_error_.clear();
    return true;
}

void Facility::rotate_locked() {
    // Closed first because Windows does not rename a file that is open this way.
    std::fclose(file_);
    file_ = nullptr;
    const auto aside = options_.folder / utf8_path(rotated_name(options_.product_name, options_.clock()));
    if (auto error = move_aside(file_path(), aside); !error.empty())
        std::fprintf(stderr, "log: cannot move the full log aside: %s\n", error.c_str());
    // Reopened even when the move failed: logging goes on in the same file, whose size is still
    // over the limit, so the next record tries the move again.
    open_file_locked();
}

void Facility::write(const base::log::Record& record) {
    // Levels compare by number, and more detailed ones are higher: with the threshold at Info,
    // Debug and Trace stop here.
    if (static_cast<int>(record.level) > static_cast<int>(options_.threshold)) return;
    const std::string line = format_line(options_.clock(), record.level, record.target, record.message);
    {
        std::lock_guard lock(mutex_);
        if (options_.to_stdout) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
        }
        if (!file_) return;
        // Flushed per record, so a line has left the program's buffer before write returns. A
        // failed record goes to stderr and is not counted in size_.
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
            std::fprintf(stderr, "log: cannot write to the log file; record: %s", line.c_str());
            return;
        }
        size_ += line.size();
        // Moved aside during the run too, so one long session cannot grow the file without bound.
        if (size_ <= options_.max_size) return;
        // The line that passes the limit is already in the file being moved, so no record is split
        // between files.
        rotate_locked();
    }
    // Outside the lock: the hook lists and deletes files, and other threads go on logging.
    if (options_.after_rotation) options_.after_rotation();
}

void Facility::flush() {
    std::lock_guard lock(mutex_);
    if (file_) std::fflush(file_);
    std::fflush(stdout);
}

bool Facility::file_open() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

std::string Facility::file_error() const {
    std::lock_guard lock(mutex_);
    return file_error_;
}

base::log::Sink Facility::install(const std::shared_ptr<Facility>& facility) {
    return base::log::set_sink([facility](const base::log::Record& record) { facility->write(record); });
}

}  // namespace shell::logging
