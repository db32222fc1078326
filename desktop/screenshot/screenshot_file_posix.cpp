// The screenshot's file system steps with POSIX calls (native builds and tests).
#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "desktop/screenshot/screenshot.h"

namespace tamberlo_desktop_lib::screenshot {

namespace {

std::string os_error(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

base::Result<Reserved> create_new_file(const std::filesystem::path& path) {
    // O_CREAT with O_EXCL checks and creates in one step, so two callers cannot both get the same
    // name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A taken name is an answer and not a failure; it makes the save try the next suffix.
        if (errno == EEXIST) return Reserved::Exists;
        return base::fail(os_error(errno));
    }
    ::close(fd);
    return Reserved::Created;
}

base::Status create_folders(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Folders that already exist leave ec clear, so calling this again succeeds.
    if (ec) return base::fail(os_error(ec.value()));
    return {};
}

}  // namespace tamberlo_desktop_lib::screenshot

#endif
