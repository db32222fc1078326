// The POSIX side of the store's file work, for native builds and their tests.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "desktop/powerpoint/storage/files.h"

namespace tamberlo_desktop_lib::powerpoint_storage {

namespace {

// ENOENT must set not_found, because the store reads that flag as "nothing saved yet" and as
// "create the parent first". With transient left false, write_atomic gives up on the first failed
// rename.
OsError os_error(int code) {
    OsError error;
    error.text = os_error_text(std::strerror(code), code);
    error.not_found = code == ENOENT;
    error.exists = code == EEXIST;
    // POSIX renames know no sharing modes: nothing to wait for.
    return error;
}

// Reads errno, so it must directly follow the failed call. In a return statement the error is
// built before any Fd destructor runs, so the close there cannot change the code.
std::unexpected<OsError> last_error() {
    return std::unexpected(os_error(errno));
}

// Owns one descriptor, with -1 for none. Never copy it: both copies would close the same number.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

EntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Directory;
    return EntryKind::Other;
}

// Syncs a folder so that a rename inside it survives a power cut.
void sync_folder(const std::filesystem::path& folder) {
    // Best effort: the rename has already happened, so a folder that cannot be opened or synced is
    // not reported as a failed replace.
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) (void)::fsync(dir.fd);
}

class PosixFiles final : public Files {
public:
    OsResult<std::string> read(const std::filesystem::path& path) override {
        Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        if (file.fd < 0) return last_error();
        struct stat info {};
        if (::fstat(file.fd, &info) != 0) return last_error();
        // Opening a folder read-only succeeds on POSIX, so it is turned away here before any read.
        if (S_ISDIR(info.st_mode)) return std::unexpected(os_error(EISDIR));
        std::string data;
        // The size is only a reservation. The loop reads until end of file, so a file that grows
        // or shrinks meanwhile is still read to its actual end.
        data.reserve(static_cast<std::size_t>(info.st_size));
        char chunk[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
            if (got < 0) {
                // A signal interrupted the call before it moved any data; the same read is simply
                // repeated.
                if (errno == EINTR) continue;
                return last_error();
            }
            if (got == 0) return data;
            data.append(chunk, static_cast<std::size_t>(got));
        }
    }

    OsResult<void> make_dir(const std::filesystem::path& path) override {
        if (::mkdir(path.c_str(), 0777) != 0) return last_error();
        return {};
    }

    OsResult<void> write_new(const std::filesystem::path& path, std::string_view bytes) override {
        // O_EXCL makes an existing name fail with EEXIST instead of being truncated.
        Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)};
        if (file.fd < 0) return last_error();
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(file.fd, bytes.data() + done, bytes.size() - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return last_error();
            }
            // A write may take fewer bytes than offered. With 10 bytes and a first write of 4,
            // done becomes 4 and the next call offers the remaining 6.
            done += static_cast<std::size_t>(put);
        }
        // Must come before the caller's rename: otherwise a power cut could leave the target name
        // on a file whose bytes never reached the disk.
        if (::fsync(file.fd) != 0) return last_error();
        // Ownership is given up before the close, so that the destructor does not close the number
        // again after another thread may have received it. Closing by hand lets a late write error
        // be reported.
        const int fd = std::exchange(file.fd, -1);
        if (::close(fd) != 0) return last_error();
        return {};
    }

    OsResult<void> replace(const std::filesystem::path& from,
                           const std::filesystem::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
        sync_folder(to.parent_path());
        return {};
    }

    OsResult<void> remove_file(const std::filesystem::path& path) override {
        if (::unlink(path.c_str()) != 0) return last_error();
        return {};
    }

    OsResult<std::vector<DirEntry>> list(const std::filesystem::path& folder) override {
        DIR* raw = ::opendir(folder.c_str());
        if (raw == nullptr) return last_error();
        std::unique_ptr<DIR, int (*)(DIR*)> dir(raw, &::closedir);
        std::vector<DirEntry> out;
        for (;;) {
            // readdir returns null both at the end and on failure, and leaves errno alone at the
            // end; clearing it first tells the two apart.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (entry == nullptr) {
                if (errno != 0) return last_error();
                return out;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            struct stat info {};
            // The link itself is examined, so a link to a folder is listed as Other. An entry that
            // disappears before this call fails the whole listing.
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return last_error();
            out.push_back({std::string(name), kind_of(info.st_mode)});
        }
    }

    std::optional<EntryKind> kind(const std::filesystem::path& path) override {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
        return kind_of(info.st_mode);
    }

    OsResult<void> remove_tree(const std::filesystem::path& folder) override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);  // removes links, never follows them
        // A folder that does not exist is no error for remove_all, so removing it again succeeds.
        if (ec) return std::unexpected(os_error(ec.value()));
        return {};
    }

    void sleep(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
    std::chrono::system_clock::time_point now() override {
        return std::chrono::system_clock::now();
    }
    std::uint32_t process_id() override { return static_cast<std::uint32_t>(::getpid()); }
};

}  // namespace

std::shared_ptr<Files> system_files() {
    static const auto files = std::make_shared<PosixFiles>();
    return files;
}

}  // namespace tamberlo_desktop_lib::powerpoint_storage

#endif
