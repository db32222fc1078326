// The Win32 side of the capture files.

#include <windows.h>

#include <algorithm>

#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "desktop/powerpoint_screenshot/files.h"
#include "desktop/powerpoint_screenshot/worker.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

using base::win::UniqueFileHandle;

std::unexpected<OsError> last_error() {
    // Read before anything else, because later calls, such as those that build the text, may
    // overwrite the thread's last error.
    const DWORD code = ::GetLastError();
    OsError error;
    error.text = powerpoint_storage::os_error_text(base::win::error_text(code), code);
    // Two codes count as not found: a missing file, and a missing folder on the way to it.
    error.not_found = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    error.exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    return std::unexpected(error);
}

class Win32NewFile final : public NewFile {
public:
    explicit Win32NewFile(UniqueFileHandle file) : file_(std::move(file)) {}
    OsResult<void> write(std::span<const unsigned char> bytes) override {
        // WriteFile takes a 32-bit length, so large data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes writes of 1, 1 and 0.5 GiB. The position moves by what was really written, so
        // a short write continues where it stopped. Empty input succeeds without a call.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const DWORD chunk =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            DWORD put = 0;
            if (!::WriteFile(file_.get(), bytes.data() + done, chunk, &put, nullptr))
                return last_error();
            done += put;
        }
        return {};
    }
    OsResult<void> finish() override {
        // Flushes before closing, so success means that Windows was told to write its buffers to
        // the device. On failure the handle stays with file_.
        if (!::FlushFileBuffers(file_.get())) return last_error();
        // release() gives up ownership first, so the destructor doesn't close the handle a second
        // time. No write may follow.
        if (!::CloseHandle(file_.release())) return last_error();
        return {};
    }

private:
    UniqueFileHandle file_;
};

class Win32CaptureFiles final : public CaptureFiles {
public:
    using CaptureFiles::CaptureFiles;
    OsResult<std::unique_ptr<NewFile>> create_new(const std::filesystem::path& path) override {
        // CREATE_NEW refuses a path that is already taken, which last_error() reports as exists.
        // The share flags let others read, write, rename or delete the file while it is open.
        UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return last_error();
        return std::unique_ptr<NewFile>(std::make_unique<Win32NewFile>(std::move(file)));
    }
    OsResult<void> remove_empty_dir(const std::filesystem::path& path) override {
        // RemoveDirectoryW fails on a folder that still has entries, so nothing inside it can be
        // lost.
        if (!::RemoveDirectoryW(path.c_str())) return last_error();
        return {};
    }
};

}  // namespace

// Affects only the calling thread, so the thread to be slowed must call it itself. A refusal is
// ignored and the work goes on at the old priority.
void lower_thread_priority() {
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

std::shared_ptr<CaptureFiles> system_capture_files() {
    // Built on the first call, once even if several threads arrive together, and then shared by
    // all callers.
    static const auto files =
        std::make_shared<Win32CaptureFiles>(powerpoint_storage::system_files());
    return files;
}

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
