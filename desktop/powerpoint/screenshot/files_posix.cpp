// The POSIX side of the capture files, for native builds and their tests.
#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "desktop/powerpoint/screenshot/files.h"
#include "desktop/powerpoint/screenshot/worker.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

// errno is copied first, because building the text could change it. The two flags let callers tell
// a missing path or an existing one from other failures without knowing errno values.
std::unexpected<OsError> last_error() {
    const int code = errno;
    OsError error;
    error.text = powerpoint_storage::os_error_text(std::strerror(code), code);
    error.not_found = code == ENOENT;
    error.exists = code == EEXIST;
    return std::unexpected(error);
}

// Owns the descriptor; -1 marks it as already closed.
class PosixNewFile final : public NewFile {
public:
    explicit PosixNewFile(int fd) : fd_(fd) {}
    ~PosixNewFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    OsResult<void> write(std::span<const unsigned char> bytes) override {
        std::size_t done = 0;
        // One write call may take only part of the data: if 4096 of 8192 bytes are taken, the next
        // call starts at byte 4096. An interrupted call is repeated, and any other error ends the
        // loop with the file partly written.
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return last_error();
            }
            done += static_cast<std::size_t>(put);
        }
        return {};
    }
    OsResult<void> finish() override {
        // When the flush fails the descriptor is still held, and the destructor closes it.
        if (::fsync(fd_) != 0) return last_error();
        // The field is set to -1 before close reports, so the destructor cannot close the same
        // number again after a failure, when another file may already have it.
        if (::close(std::exchange(fd_, -1)) != 0) return last_error();
        return {};
    }

private:
    int fd_;
};

class PosixCaptureFiles final : public CaptureFiles {
public:
    using CaptureFiles::CaptureFiles;
    OsResult<std::unique_ptr<NewFile>> create_new(const std::filesystem::path& path) override {
        // O_EXCL makes the check and the creation one step, so an existing file gives EEXIST and
        // is left untouched. The umask narrows the 0666 mode.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return last_error();
        return std::unique_ptr<NewFile>(std::make_unique<PosixNewFile>(fd));
    }
    OsResult<void> remove_empty_dir(const std::filesystem::path& path) override {
        // rmdir itself refuses a folder with entries, so no separate emptiness check can go stale.
        if (::rmdir(path.c_str()) != 0) return last_error();
        return {};
    }
};

}  // namespace

// Native builds serve tests only: the thread keeps its priority.
void lower_thread_priority() {}

std::shared_ptr<CaptureFiles> system_capture_files() {
    // Built on the first call and shared by later callers.
    static const auto files =
        std::make_shared<PosixCaptureFiles>(powerpoint_storage::system_files());
    return files;
}

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot

#endif
