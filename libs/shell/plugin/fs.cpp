// The file-system plug-in. Every path a page names is resolved (a relative one only against the
// folder its `baseDir` option names) and checked against the file-system scope; the checked,
// normal form is the one that is opened, so ".." cannot mean one thing to the check and another
// to the system. The program's own (resource) folder is read-only to pages.
//
// Open files (open, read_text_file_lines) are kept by resource id for the webview that opened
// them: a line reader closes when it reaches the end, any handle idle for 10 minutes is closed,
// and a webview keeps at most 64; opening one more closes its least recently used. Another
// webview cannot use them.

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "shell/app.h"
#include "shell/plugin/folders.h"
#include "shell/plugin/plugin.h"
#include "shell/plugin/plugins.h"
#include "shell/plugin/scope.h"
#include "shell/webview/protocol.h"

namespace shell::plugin {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view kKey = "fs";
// Whole files and single reads: what one reply may carry (as Base64 inside JSON, a third more).
constexpr std::uint64_t kMaxRead = 32ull << 20;
// The wording of kMaxRead for error messages; the two must change together.
constexpr std::string_view kMaxReadText = "32 MiB";
constexpr std::size_t kMaxLine = 16u << 20;
constexpr std::size_t kMaxHandlesPerWebview = 64;
constexpr auto kMaxIdle = std::chrono::minutes(10);
// The most asked of the system in one read or write call; File's loops put larger requests
// together from such pieces, which also keeps the count within what the Windows calls accept.
constexpr std::size_t kChunk = 1u << 20;

std::string system_text(int error) { return std::generic_category().message(error); }

// Takes the errno value as an argument, so the conversions made here cannot change it before it is
// put into words.
std::string failure(std::string_view what, const fs::path& path, int error) {
    std::string out(what);
    out.append(" ").append(path_to_text(path)).append(": ").append(system_text(error));
    return out;
}

std::string failure(std::string_view what, const fs::path& path, const std::error_code& ec) {
    std::string out(what);
    out.append(" ").append(path_to_text(path)).append(": ").append(ec.message());
    return out;
}

// Turns each three bytes into four characters, so "Man" becomes "TWFu". The casts to unsigned char
// matter where char is signed: a byte of 0x80 or more would otherwise spill set bits over its
// neighbours.
std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes may be left over, and padding fills the group. For "M", which is 77, the
    // first character has index 77 >> 2 = 19, T, and the second (77 & 3) << 4 = 16, Q, giving
    // "TQ==".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Accepts strict UTF-8 only, and empty text counts as valid. The commands that reply with text
// from a file call this first, because the JSON library by default throws when it serialises a
// string that is not UTF-8.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t n;
        char32_t cp;
        if (c < 0x80) { ++i; continue; }
        // n is the number of continuation bytes the lead byte announces, and cp starts with the
        // lead byte's own payload bits.
        if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // i + n is the index of the sequence's last byte, so a sequence cut off by the end of the
        // text is refused before it is read.
        if (i + n >= text.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses characters written longer than needed, surrogates, and values past the end of
        // Unicode. For example C0 AF decodes to 0x2F, which is below 0x80 and should have been one
        // byte.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

// An open file descriptor, closed with its owner.
class File {
public:
    File() = default;
    // Takes ownership: the descriptor is closed when this object goes.
    explicit File(int fd) : fd_(fd) {}
    // The source is left with -1, so only one of the two objects closes the descriptor.
    File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~File() { close(); }
    int fd() const { return fd_; }

    // Opens in binary mode on Windows, where text mode would translate line ends and so change the
    // bytes. On both platforms child processes do not inherit the descriptor. The permission
    // argument only matters when the flags create the file.
    static base::Result<File> open(const fs::path& path, int flags) {
#ifdef _WIN32
        const int fd = ::_wopen(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
#endif
        if (fd < 0) return base::fail(failure("cannot open", path, errno));
        return File(fd);
    }

    // Up to `size` bytes; fewer only at the end of the file.
    base::Result<std::string> read(std::size_t size) {
        std::string out;
        while (out.size() < size) {
            // The buffer grows a chunk at a time with the data that arrives, so asking for the
            // full limit on a small file does not set the whole limit aside.
            const std::size_t want = std::min(kChunk, size - out.size());
            const std::size_t at = out.size();
            out.resize(at + want);
#ifdef _WIN32
            const int n = ::_read(fd_, out.data() + at, static_cast<unsigned>(want));
#else
            const ssize_t n = ::read(fd_, out.data() + at, want);
#endif
            if (n < 0) {
                // A signal interrupted the call before it read anything: the space added for it is
                // taken back and the read is tried again.
                if (errno == EINTR) {
                    out.resize(at);
                    continue;
                }
                return base::fail(system_text(errno));
            }
            // A short read is not yet the end, so the string is cut to what came and the loop goes
            // on; only a read of zero bytes ends it.
            out.resize(at + static_cast<std::size_t>(n));
            if (n == 0) break;
        }
        return out;
    }

    // Writes all of `bytes` or fails. The system may take fewer than asked, so the part taken is
    // dropped from the front and the rest is offered again. After an error, the bytes already
    // taken stay in the file. Empty input makes no system call.
    base::Status write(std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t want = std::min(kChunk, bytes.size());
#ifdef _WIN32
            const int n = ::_write(fd_, bytes.data(), static_cast<unsigned>(want));
#else
            const ssize_t n = ::write(fd_, bytes.data(), want);
#endif
            if (n < 0) {
                if (errno == EINTR) continue;
                return base::fail(system_text(errno));
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    // Asks the open descriptor, not the path, so the answer belongs to the file that will be read
    // even if the path is renamed or replaced meanwhile.
    base::Result<std::uint64_t> size() const {
#ifdef _WIN32
        struct _stat64 info;
        if (::_fstat64(fd_, &info) != 0) return base::fail(system_text(errno));
#else
        struct stat info;
        if (::fstat(fd_, &info) != 0) return base::fail(system_text(errno));
#endif
        return static_cast<std::uint64_t>(info.st_size);
    }

    // Forces the data to disk and then closes, whether or not the flush worked. The flush's errno
    // is saved first because closing may overwrite it, and fd_ becomes -1 so that the destructor
    // does not close the same number again. When both steps fail, the flush error is the one
    // reported.
    base::Status sync_and_close() {
#ifdef _WIN32
        const bool synced = ::_commit(fd_) == 0;
        const int error = errno;
        const bool closed = ::_close(std::exchange(fd_, -1)) == 0;
#else
        const bool synced = ::fsync(fd_) == 0;
        const int error = errno;
        const bool closed = ::close(std::exchange(fd_, -1)) == 0;
#endif
        if (!synced) return base::fail(system_text(error));
        if (!closed) return base::fail(system_text(errno));
        return {};
    }

private:
    void close() {
        if (fd_ < 0) return;
#ifdef _WIN32
        ::_close(fd_);
#else
        ::close(fd_);
#endif
        fd_ = -1;
    }
    int fd_ = -1;
};

// One open file of a webview. `mutex` guards the file position, `pending` and `at_end` while a
// command works on them; `used` is instead guarded by the mutex of the Handles table. The label,
// path and `lines` are set before the handle enters the table and not changed afterwards, so they
// can be read without the handle's lock.
struct Handle {
    std::mutex mutex;
    std::string label;
    fs::path path;
    File file;
    // Decides which commands accept the id: read and write refuse a line reader, and
    // read_text_file_lines_next refuses anything else.
    bool lines = false;
    std::string pending;  // a line reader's bytes read past the last line it gave
    bool at_end = false;
    std::chrono::steady_clock::time_point used;
};

// The table of open files, keyed by resource id. Entries are shared pointers, so dropping one
// while a command still uses it only takes it out of the table; the file closes when the last user
// lets go. A command may call the table while it holds a handle's mutex, so code in here must not
// lock a handle's mutex, or two threads could wait for each other.
class Handles {
public:
    // Stores the handle and returns its new id. The label has to be set already, since the limit
    // is counted per label.
    std::uint64_t add(std::shared_ptr<Handle> handle) {
        std::lock_guard lock(mutex_);
        sweep();
        handle->used = std::chrono::steady_clock::now();
        // Each pass counts the webview's handles and notes the least recently used. With 64 open,
        // the first pass drops one, and the second counts 63 and stops, leaving room for the new
        // handle. Handles of other webviews are neither counted nor dropped.
        for (;;) {
            std::size_t count = 0;
            auto oldest = open_.end();
            for (auto it = open_.begin(); it != open_.end(); ++it) {
                if (it->second->label != handle->label) continue;
                ++count;
                if (oldest == open_.end() || it->second->used < oldest->second->used) oldest = it;
            }
            if (count < kMaxHandlesPerWebview) break;
            open_.erase(oldest);
        }
        const std::uint64_t rid = next_++;
        open_.emplace(rid, std::move(handle));
        return rid;
    }

    // Another webview's id gives null just as an unknown one does, so the caller cannot tell the
    // two apart. A hit renews the idle time. The sweep comes first, so a handle that has been idle
    // too long is gone even for the call that now asks for it.
    std::shared_ptr<Handle> find(const std::string& label, std::uint64_t rid) {
        std::lock_guard lock(mutex_);
        sweep();
        auto it = open_.find(rid);
        if (it == open_.end() || it->second->label != label) return nullptr;
        it->second->used = std::chrono::steady_clock::now();
        return it->second;
    }

    // An id that is already gone is no error; a command may finish with a handle that the limit or
    // the sweep has removed meanwhile.
    void close(std::uint64_t rid) {
        std::lock_guard lock(mutex_);
        open_.erase(rid);
    }

private:
    // The caller must hold mutex_, which cannot be locked twice by one thread. Nothing runs this
    // on a timer: an idle file is closed at the next add or find, by whichever webview.
    void sweep() {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(open_, [&](const auto& entry) { return now - entry.second->used > kMaxIdle; });
    }
    std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<Handle>> open_;
    std::uint64_t next_ = 1;
};

// Creates the table on first use. The second look, under the lock, is needed because another
// thread may have created it between the first look and the lock; without it two tables could be
// made.
Handles& handles(App& app) {
    static std::mutex creating;
    if (auto* found = app.try_state<Handles>()) return *found;
    std::lock_guard lock(creating);
    if (auto* found = app.try_state<Handles>()) return *found;
    return app.manage<Handles>();
}

// The call's `options` object; an empty one when it sent none.
base::Result<json> options_of(const Call& call) {
    auto options = optional(call, "options");
    if (!options) return json::object();
    if (!options->is_object()) return base::fail(invalid_arg_text(call, "options", "expected an object"));
    return *options;
}

// A missing or null option takes the fallback. Any other type is an error and is not converted, so
// 1 or "true" does not count as true.
base::Result<bool> option_flag(const Call& call, const json& options, std::string_view key, bool fallback) {
    auto it = options.find(key);
    if (it == options.end() || it->is_null()) return fallback;
    if (!it->is_boolean())
        return base::fail(invalid_arg_text(call, "options", std::string("`") + std::string(key) + "` is not a boolean"));
    return it->get<bool>();
}

enum class Access { Read, Write };

// The program's own folder is readable but never changed by a page: its programs are started
// by the application, so a page that could replace them could run anything.
bool in_program_folder(App& app, const fs::path& normal) {
    const auto resources = normal_absolute(app.paths().resources);
    // With no usable resource folder there is nothing to compare with, and no path counts as
    // inside.
    if (!resources) return false;
    if (path_within(*resources, normal)) return true;
    // A path may be written outside the folder and still lead into it through a link, so the
    // resolved forms are compared too. If the page's path cannot be resolved the answer is true,
    // which makes a write be refused.
    const auto real = resolve_links(normal);
    const auto real_resources = resolve_links(*resources);
    return !real || (real_resources && path_within(*real_resources, *real));
}

// Turns a path argument into the normal form that the caller must open. For example "notes/a.txt"
// with the baseDir "appData" is joined to the application's data folder, made normal, and only
// then held against the scope; Access::Write also rules out the program's folder. A refusal quotes
// the text as the page sent it, not the resolved path.
base::Result<fs::path> checked_path(Call& call, std::string_view key, Access access = Access::Read) {
    auto text = required_string(call, key);
    if (!text) return base::fail(text.error());
    auto options = options_of(call);
    if (!options) return base::fail(options.error());
    fs::path path = path_from_text(*text);
    if (auto base = options->find("baseDir"); base != options->end() && !base->is_null()) {
        if (!base->is_string()) return base::fail(invalid_arg_text(call, "options", "`baseDir` is not a folder name"));
        // The folder is looked up even when the path is absolute and will not use it, so an
        // unknown baseDir fails the call either way.
        auto folder = folder_by_name(call.app, base->get<std::string>());
        if (!folder) return base::fail(folder.error());
        if (!path.is_absolute()) path = *folder / path;
    }
    auto normal = normal_absolute(path);
    if (!normal || !fs_scope(call.app).permits(*normal) ||
        (access == Access::Write && in_program_folder(call.app, *normal)))
        return base::fail("forbidden path: " + *text);
    return std::move(*normal);
}

base::Result<std::string> decoded_data(const Call& call) {
    auto data = required_string(call, "data");
    if (!data) return base::fail(data.error());
    auto bytes = webview::base64_decode(*data);
    if (!bytes) return base::fail(invalid_arg_text(call, "data", "not base64 text"));
    return std::move(*bytes);
}

base::Result<std::string> read_whole(const fs::path& path) {
    auto file = File::open(path, O_RDONLY);
    if (!file) return base::fail(file.error());
    auto size = file->size();
    if (!size) return base::fail(failure("cannot read", path, EIO) + " (" + size.error() + ")");
    auto too_large = [&] {
        return "the file is too large to read at once (one reply carries at most " + std::string(kMaxReadText) +
               "): " + path_to_text(path);
    };
    // Refuses by the reported size first, so that a huge file costs no reading.
    if (*size > kMaxRead) return base::fail(too_large());
    // One byte more than allowed tells a file that grew while it was read.
    auto bytes = file->read(kMaxRead + 1);
    if (!bytes) return base::fail("cannot read " + path_to_text(path) + ": " + bytes.error());
    if (bytes->size() > kMaxRead) return base::fail(too_large());
    return std::move(*bytes);
}

// The whole file replaced by `bytes` or, with append, `bytes` added at its end.
base::Status write_whole(App& app, const fs::path& path, std::string_view bytes, bool append, bool create) {
    std::error_code ec;
    if (append) {
        // Appending goes straight to the file, with O_APPEND putting each write at its current
        // end, and does not use the temporary described below.
        auto file = File::open(path, O_WRONLY | O_APPEND | (create ? O_CREAT : 0));
        if (!file) return base::fail(file.error());
        if (auto written = file->write(bytes); !written)
            return base::fail("cannot write " + path_to_text(path) + ": " + written.error());
        if (auto closed = file->sync_and_close(); !closed)
            return base::fail("cannot write " + path_to_text(path) + ": " + closed.error());
        return {};
    }
    // Has to be asked here: the code below opens a temporary with O_CREAT and renames it into
    // place, which would create the file even when the caller forbade it.
    if (!create && !fs::exists(path, ec)) return base::fail(failure("cannot write", path, ENOENT));
    // A temporary beside the file, renamed over it, so that a crash never leaves half a file; a
    // single picked file has no room in the scope for one and is written in place.
    fs::path temp = path;
    temp += ".tmp";
    // For notes.json the temporary is notes.json.tmp. If the scope does not permit that name, the
    // target is the file itself.
    const bool in_place = !fs_scope(app).permits(temp);
    const fs::path& target = in_place ? path : temp;
    // O_TRUNC also clears a temporary left behind by an earlier run that was cut short.
    auto file = File::open(target, O_WRONLY | O_CREAT | O_TRUNC);
    if (!file) return base::fail(file.error());
    auto status = file->write(bytes);
    // The data must be on disk before the rename, or a crash could leave the final name pointing
    // at incomplete contents. The file must be closed too, as Windows does not normally rename a
    // file that is held open this way.
    if (status) status = file->sync_and_close();
    if (!status) {
        if (!in_place) fs::remove(temp, ec);
        return base::fail("cannot write " + path_to_text(path) + ": " + status.error());
    }
    if (in_place) return {};
    fs::rename(temp, path, ec);
    if (ec) {
        // A separate error code, so that the clean-up does not overwrite the rename's error, which
        // the message still needs.
        std::error_code ignored;
        fs::remove(temp, ignored);
        return base::fail(failure("cannot replace", path, ec));
    }
    return {};
}

// Ids are handed out from 1 upwards, so zero and negative numbers are refused before the cast to
// unsigned.
base::Result<std::uint64_t> rid_of(const Call& call) {
    auto rid = required_integer(call, "rid");
    if (!rid) return base::fail(rid.error());
    if (*rid <= 0) return base::fail(invalid_arg_text(call, "rid", "not a resource id"));
    return static_cast<std::uint64_t>(*rid);
}

std::string no_resource(std::uint64_t rid) { return "no open file with resource id " + std::to_string(rid); }

// The next line of a line reader: its text, or none at the end.
base::Result<std::optional<std::string>> next_line(Handle& handle) {
    // Serves lines from `pending` and reads on only when it holds no newline. A file "a\r\nb"
    // gives "a" and keeps "b"; the next call reads nothing more, marks the end and gives "b"; the
    // one after that gives none.
    for (;;) {
        if (auto newline = handle.pending.find('\n'); newline != std::string::npos) {
            std::string line = handle.pending.substr(0, newline);
            handle.pending.erase(0, newline + 1);
            if (line.ends_with('\r')) line.pop_back();
            return std::optional<std::string>(std::move(line));
        }
        // What is left after the last newline is still a line. A file that ends in a newline
        // leaves nothing here, so no extra empty line is reported.
        if (handle.at_end) {
            if (handle.pending.empty()) return std::optional<std::string>();
            std::string line = std::move(handle.pending);
            handle.pending.clear();
            return std::optional<std::string>(std::move(line));
        }
        // Reached only when no newline has been found, and before more is read, so `pending` can
        // grow to at most 16 MiB plus one 64 KiB chunk.
        if (handle.pending.size() > kMaxLine)
            return base::fail("a line of " + path_to_text(handle.path) + " is longer than " + std::to_string(kMaxLine) +
                              " bytes");
        auto chunk = handle.file.read(64 * 1024);
        if (!chunk) return base::fail("cannot read " + path_to_text(handle.path) + ": " + chunk.error());
        if (chunk->empty()) handle.at_end = true;
        handle.pending += *chunk;
    }
}

// Looks at the entry itself and not at where it leads: a symbolic link to a folder has isSymlink
// true and isDirectory false. If the entry cannot be inspected, all three flags are false rather
// than the whole listing failing.
json dir_entry(const fs::directory_entry& entry) {
    std::error_code ec;
    const auto type = entry.symlink_status(ec).type();
    return json{{"name", path_to_text(entry.path().filename())},
                {"isDirectory", type == fs::file_type::directory},
                {"isFile", type == fs::file_type::regular},
                {"isSymlink", type == fs::file_type::symlink}};
}

// Removes `root` and everything below it, walking the tree here rather than in the library: a
// link, junction or other reparse point is removed itself and never walked into (the library's
// walk follows reparse points on Windows), and every path is checked against the scope just
// before it goes. Iterative, so a deep tree cannot exhaust the stack.
base::Status remove_tree(App& app, const fs::path& root) {
    auto& scope = fs_scope(app);
    auto removable = [&](const fs::path& path, bool link) {
        // A link's own place is its folder; where it leads does not matter, as it is not followed.
        const fs::path& place = link ? path.parent_path() : path;
        return scope.permits(place) && !in_program_folder(app, place);
    };
    struct Pending {
        fs::path path;
        bool listed = false;  // its entries are on the stack above it
    };
    // A folder is met twice. The first time it is marked as listed and its entries are pushed
    // above it; when it is on top again they have all been dealt with and it can go. For a root
    // holding f and then d, with g inside d, the order of removal is g, d, f, root. The first
    // failure ends the walk, and what was removed before it stays removed.
    std::vector<Pending> stack;
    stack.push_back({root});
    while (!stack.empty()) {
        if (stack.back().listed) {
            const fs::path folder = std::move(stack.back().path);
            stack.pop_back();
            // Checked again here because time has passed since the folder was listed.
            if (!removable(folder, false)) return base::fail("forbidden path: " + path_to_text(folder));
            std::error_code ec;
            // Removes only an empty folder, so an entry added after the listing makes this fail
            // instead of being deleted unseen.
            fs::remove(folder, ec);
            if (ec) return base::fail(failure("cannot remove", folder, ec));
            continue;
        }
        // A copy, since the stack's element is popped or may move when entries are pushed.
        const fs::path path = stack.back().path;
        std::error_code ec;
        const auto type = fs::symlink_status(path, ec).type();
        // Something else may have removed the entry meanwhile, which is the wanted result. This is
        // tested before `ec` because the library may set an error for a missing path as well.
        if (type == fs::file_type::not_found) {
            stack.pop_back();
            continue;
        }
        if (ec) return base::fail(failure("cannot remove", path, ec));
        // is_link is asked too, for links that symlink_status does not report as symlinks.
        if (type == fs::file_type::symlink || is_link(path)) {
            stack.pop_back();
            if (!removable(path, true)) return base::fail("forbidden path: " + path_to_text(path));
            if (auto removed = remove_link(path); !removed) return removed;
            continue;
        }
        if (type != fs::file_type::directory) {
            stack.pop_back();
            if (!removable(path, false)) return base::fail("forbidden path: " + path_to_text(path));
            fs::remove(path, ec);
            if (ec) return base::fail(failure("cannot remove", path, ec));
            continue;
        }
        // Must be set before anything is pushed: afterwards back() would be one of the entries and
        // the folder would be listed over and over.
        stack.back().listed = true;
        fs::directory_iterator it(path, ec);
        if (ec) return base::fail(failure("cannot read the folder", path, ec));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            stack.push_back({it->path()});
        }
        // An increment that fails turns the iterator into the end iterator, so the loop can finish
        // without its own test seeing the error.
        if (ec) return base::fail(failure("cannot read the folder", path, ec));
    }
    return {};
}

}  // namespace

// Registers the commands under the "fs" key. Commands that name a path pass it through
// checked_path before touching it; commands that name a resource id rely on the check made when
// the file was opened, and find the handle only under the label of the calling webview.
void install_fs(App& app) {
    auto& r = registry(app);

    r.add_blocking(kKey, "exists", [](Call& call) -> base::Result<json> {
        auto path = checked_path(call, "path");
        if (!path) return base::fail(path.error());
        std::error_code ec;
        // Does not follow a link, so a link whose target is gone still exists.
        const auto status = fs::symlink_status(*path, ec);
        // A missing path may come with an error code and still means "false"; only other errors
        // fail the call.
        if (ec && status.type() != fs::file_type::not_found) return base::fail(failure("cannot inspect", *path, ec));
        return json(status.type() != fs::file_type::not_found && status.type() != fs::file_type::none);
    });

    r.add_blocking(kKey, "mkdir", [](Call& call) -> base::Result<json> {
        auto path = checked_path(call, "path", Access::Write);
        if (!path) return base::fail(path.error());
        auto options = options_of(call);
        if (!options) return base::fail(options.error());
        auto recursive = option_flag(call, *options, "recursive", false);
        if (!recursive) return base::fail(recursive.error());
        std::error_code ec;
        if (*recursive) {
            fs::create_directories(*path, ec);
        } else if (!fs::create_directory(*path, ec) && !ec) {
            // create_directory returns false without an error when the folder is already there,
            // and that is made an error here. With `recursive`, an existing folder counts as
            // success.
            ec = std::make_error_code(std::errc::file_exists);
        }
        if (ec) return base::fail(failure("cannot create the folder", *path, ec));
        return json(nullptr);
    });

    r.add_blocking(kKey, "remove", [](Call& call) -> base::Result<json> {
        auto path = checked_path(call, "path", Access::Write);
        if (!path) return base::fail(path.error());
        auto options = options_of(call);
        if (!options) return base::fail(options.error());
        auto recursive = option_flag(call, *options, "recursive", false);
        if (!recursive) return base::fail(recursive.error());
        std::error_code ec;
        // A missing path is an error at the top level, whereas remove_tree passes over entries
        // that vanish while it walks.
        if (fs::symlink_status(*path, ec).type() == fs::file_type::not_found)
            return base::fail(failure("cannot remove", *path, ENOENT));
        if (*recursive) {
            if (auto removed = remove_tree(call.app, *path); !removed) return base::fail(removed.error());
            return json(nullptr);
        }
        // The link itself goes and its target stays.
        if (is_link(*path)) {
            if (auto removed = remove_link(*path); !removed) return base::fail(removed.error());
            return json(nullptr);
        }
        // Removes a file or an empty folder; a folder with entries fails unless `recursive` was
        // given.
        fs::remove(*path, ec);
        if (ec) return base::fail(failure("cannot remove", *path, ec));
        return json(nullptr);
    });

    r.add_blocking(kKey, "read_dir", [](Call& call) -> base::Result<json> {
        auto path = checked_path(call, "path");
        if (!path) return base::fail(path.error());
        std::error_code ec;
        fs::directory_iterator it(*path, ec);
        if (ec) return base::fail(failure("cannot read the folder", *path, ec));
        json out = json::array();
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return base::fail(failure("cannot read the folder", *path, ec));
            out.push_back(dir_entry(*it));
        }
        // A failed increment ends the loop as if the folder were finished; without this test a
        // partial listing would be returned as complete.
        if (ec) return base::fail(failure("cannot read the folder", *path, ec));
        return out;
    });

    r.add_blocking(kKey, "copy_file", [](Call& call) -> base::Result<json> {
        auto from = checked_path(call, "fromPath");
        if (!from) return base::fail(from.error());
        // Only the target needs write access, so a page may copy out of the program's folder but
        // not into it. An existing target is overwritten.
        auto to = checked_path(call, "toPath", Access::Write);
        if (!to) return base::fail(to.error());
        std::error_code ec;
        fs::copy_file(*from, *to, fs::copy_options::overwrite_existing, ec);
        if (ec) return base::fail("cannot copy " + path_to_text(*from) + " to " + path_to_text(*to) + ": " + ec.message());
        return json(nullptr);
    });

    r.add_blocking(kKey, "read_file", [](Call& call) -> base::Result<json> {
        auto path = checked_path(call, "path");
        if (!path) return base::fail(path.error());
        auto bytes = read_whole(*path);
        if (!bytes) return base::fail(bytes.error());
        return json(base64_encode(*bytes));
    });

    r.add_blocking(kKey, "read_text_file", [](Call& call) -> base::Result<json> {
        auto path = checked_path(call, "path");
        if (!path) return base::fail(path.error());
        auto bytes = read_whole(*path);
        if (!bytes) return base::fail(bytes.error());
        if (!valid_utf8(*bytes)) return base::fail("the file is not UTF-8 text: " + path_to_text(*path));
        return json(std::move(*bytes));
    });

    // Builds the handlers of both write commands, which differ only in whether `data` is plain
    // text or Base64. `text` is captured by value because the handler outlives this call.
    auto write_command = [](bool text) {
        return [text](Call& call) -> base::Result<json> {
            auto path = checked_path(call, "path", Access::Write);
            if (!path) return base::fail(path.error());
            std::string bytes;
            if (text) {
                auto data = required_string(call, "data");
                if (!data) return base::fail(data.error());
                bytes = std::move(*data);
            } else {
                auto data = decoded_data(call);
                if (!data) return base::fail(data.error());
                bytes = std::move(*data);
            }
            auto options = options_of(call);
            if (!options) return base::fail(options.error());
            auto append = option_flag(call, *options, "append", false);
            if (!append) return base::fail(append.error());
            // Creating the file is the default here, while the open command below creates only on
            // request.
            auto create = option_flag(call, *options, "create", true);
            if (!create) return base::fail(create.error());
            if (auto written = write_whole(call.app, *path, bytes, *append, *create); !written)
                return base::fail(written.error());
            return json(nullptr);
        };
    };
    r.add_blocking(kKey, "write_file", write_command(false));
    r.add_blocking(kKey, "write_text_file", write_command(true));

    r.add_blocking(kKey, "open", [](Call& call) -> base::Result<json> {
        auto path = checked_path(call, "path");
        if (!path) return base::fail(path.error());
        auto options = options_of(call);
        if (!options) return base::fail(options.error());
        bool flags[6];
        // The order must match the indexes used to read `flags` below.
        const char* names[6] = {"read", "write", "append", "truncate", "create", "createNew"};
        for (int i = 0; i < 6; ++i) {
            auto flag = option_flag(call, *options, names[i], false);
            if (!flag) return base::fail(flag.error());
            flags[i] = *flag;
        }
        bool read = flags[0];
        const bool write = flags[1], append = flags[2], truncate = flags[3], create = flags[4], create_new = flags[5];
        // With none of read, write and append given, the file is opened for reading.
        if (!read && !write && !append) read = true;
        if ((truncate || create || create_new) && !write && !append)
            return base::fail("invalid open options: creating or truncating a file needs write or append");
        if (truncate && append) return base::fail("invalid open options: a file cannot be truncated and appended to");
        // For example write and create give O_WRONLY | O_CREAT, while read and append give O_RDWR
        // | O_APPEND.
        int mode = (write || append) ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
        if (append) mode |= O_APPEND;
        if (truncate) mode |= O_TRUNC;
        // createNew outranks create: O_EXCL makes the open fail when the file already exists.
        if (create_new)
            mode |= O_CREAT | O_EXCL;
        else if (create)
            mode |= O_CREAT;
        // The first check was made for reading, as the options were not known yet. Write access
        // must be settled before the open, because opening alone can already create or empty the
        // file.
        if (write || append) {
            if (auto writable = checked_path(call, "path", Access::Write); !writable) return base::fail(writable.error());
        }
        auto file = File::open(*path, mode);
        if (!file) return base::fail(file.error());
        auto handle = std::make_shared<Handle>();
        handle->label = call.label;
        handle->path = *path;
        handle->file = std::move(*file);
        return json(handles(call.app).add(std::move(handle)));
    });

    r.add_blocking(kKey, "read", [](Call& call) -> base::Result<json> {
        auto rid = rid_of(call);
        if (!rid) return base::fail(rid.error());
        auto len = required_integer(call, "len");
        if (!len) return base::fail(len.error());
        if (*len < 0) return base::fail(invalid_arg_text(call, "len", "a negative length"));
        // Refused before the lookup, so an oversized request neither allocates anything nor renews
        // the handle's idle time.
        if (static_cast<std::uint64_t>(*len) > kMaxRead)
            return base::fail("cannot read more than " + std::string(kMaxReadText) + " at once (one reply carries at most " +
                              std::string(kMaxReadText) + ")");
        auto handle = handles(call.app).find(call.label, *rid);
        // A line reader has read ahead of the lines it gave out, so a raw read would skip bytes;
        // it is answered as if the id did not exist.
        if (!handle || handle->lines) return base::fail(no_resource(*rid));
        // Calls on the same handle take turns, so each gets an unbroken run of bytes and the
        // position moves on in whole steps.
        std::lock_guard lock(handle->mutex);
        auto bytes = handle->file.read(static_cast<std::size_t>(*len));
        if (!bytes) return base::fail("cannot read " + path_to_text(handle->path) + ": " + bytes.error());
        // `nread` counts the bytes before encoding. It is below `len` only at the end of the file,
        // and 0 once nothing is left.
        return json{{"data", base64_encode(*bytes)}, {"nread", bytes->size()}};
    });

    r.add_blocking(kKey, "write", [](Call& call) -> base::Result<json> {
        auto rid = rid_of(call);
        if (!rid) return base::fail(rid.error());
        auto data = decoded_data(call);
        if (!data) return base::fail(data.error());
        auto handle = handles(call.app).find(call.label, *rid);
        if (!handle || handle->lines) return base::fail(no_resource(*rid));
        std::lock_guard lock(handle->mutex);
        if (auto written = handle->file.write(*data); !written)
            return base::fail("cannot write " + path_to_text(handle->path) + ": " + written.error());
        // File::write takes everything or fails, so the full decoded size is the number written.
        return json(data->size());
    });

    r.add_blocking(kKey, "read_text_file_lines", [](Call& call) -> base::Result<json> {
        auto path = checked_path(call, "path");
        if (!path) return base::fail(path.error());
        auto file = File::open(*path, O_RDONLY);
        if (!file) return base::fail(file.error());
        auto handle = std::make_shared<Handle>();
        handle->label = call.label;
        handle->path = *path;
        handle->file = std::move(*file);
        handle->lines = true;
        return json(handles(call.app).add(std::move(handle)));
    });

    // Replies with a pair: the line and false, or null and true at the end. The end and any error
    // in reading close the reader, so a further call with the id reports no open file.
    r.add_blocking(kKey, "read_text_file_lines_next", [](Call& call) -> base::Result<json> {
        auto rid = rid_of(call);
        if (!rid) return base::fail(rid.error());
        auto& table = handles(call.app);
        auto handle = table.find(call.label, *rid);
        if (!handle || !handle->lines) return base::fail(no_resource(*rid));
        std::lock_guard lock(handle->mutex);
        auto line = next_line(*handle);
        if (!line) {
            // Only the table's entry goes here. The local shared pointer keeps the handle alive,
            // and as it is declared before the lock, the mutex is released before it can be
            // destroyed.
            table.close(*rid);
            return base::fail(line.error());
        }
        if (!*line) {
            table.close(*rid);
            return json::array({nullptr, true});
        }
        // Checked line by line, so valid lines ahead of a bad one have already been delivered when
        // this fails.
        if (!valid_utf8(**line)) {
            table.close(*rid);
            return base::fail("the file is not UTF-8 text: " + path_to_text(handle->path));
        }
        return json::array({std::move(**line), false});
    });
}

}  // namespace shell::plugin
