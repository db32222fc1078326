/*
 * Reads a whole file through POSIX calls: open, check its type and size with fstat, then append
 * chunks of 64 KiB until read returns zero. The limit is tested on the reported size first and
 * again on the running total. Fd closes the descriptor on each way out.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "skin/read_file.h"

namespace skin::detail {

namespace {

std::string os_error(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

base::Result<std::vector<std::uint8_t>> read_file(std::string_view path, std::uint64_t limit) {
    Fd file{::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return base::fail(os_error(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return base::fail(os_error(errno));
    // Opening a directory read-only succeeds, so it is refused here with the system's own text for
    // it.
    if (S_ISDIR(info.st_mode)) return base::fail(os_error(EISDIR));
    if (info.st_size > 0 && static_cast<std::uint64_t>(info.st_size) > limit) {
        return base::fail(too_large_error(limit));
    }
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0) {
            // A signal that arrives before any data is no failure, so the read is repeated.
            if (errno == EINTR) continue;
            return base::fail(os_error(errno));
        }
        if (got == 0) break;
        // The file may grow while it is read.
        if (data.size() + static_cast<std::size_t>(got) > limit) return base::fail(too_large_error(limit));
        data.insert(data.end(), chunk, chunk + got);
    }
    return data;
}

}  // namespace skin::detail
