// The Win32 side of the capture files.

#include <windows.h>

#include "base/win/unique_handle.h"
#include "desktop/powerpoint/screenshot/files.h"
#include "desktop/powerpoint/screenshot/worker.h"
#include "desktop/powerpoint/storage/files_win.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

using base::win::UniqueFileHandle;
using powerpoint_storage::last_os_error;

// Owns the handle, so a file dropped before finish is closed without a flush.
class Win32NewFile final : public NewFile {
public:
    explicit Win32NewFile(UniqueFileHandle file) : file_(std::move(file)) {}
    OsResult<void> write(std::span<const unsigned char> bytes) override {
        return powerpoint_storage::write_all(file_.get(), bytes);
    }
    OsResult<void> finish() override {
        // If the flush fails the handle stays owned and is closed by the destructor.
        if (!::FlushFileBuffers(file_.get())) return last_os_error();
        // Ownership is released before the close, so that a failed close is reported and the
        // destructor does not close the handle a second time.
        if (!::CloseHandle(file_.release())) return last_os_error();
        return {};
    }

private:
    UniqueFileHandle file_;
};

class Win32CaptureFiles final : public CaptureFiles {
public:
    using CaptureFiles::CaptureFiles;
    OsResult<std::unique_ptr<NewFile>> create_new(const std::filesystem::path& path) override {
        // CREATE_NEW fails when the path exists instead of truncating the file. The sharing flags
        // let others read, rename or delete it while it is being written.
        UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return last_os_error();
        return std::unique_ptr<NewFile>(std::make_unique<Win32NewFile>(std::move(file)));
    }
    OsResult<void> remove_empty_dir(const std::filesystem::path& path) override {
        // RemoveDirectoryW fails on a folder that still has entries, which keeps the promise to
        // remove only empty ones.
        if (!::RemoveDirectoryW(path.c_str())) return last_os_error();
        return {};
    }
};

}  // namespace

// Acts on the calling thread, so the thread to be slowed must call it itself. A refusal is
// ignored, since only scheduling depends on it.
void lower_thread_priority() {
    (void)::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

std::shared_ptr<CaptureFiles> system_capture_files() {
    // Built on the first call and shared by later callers.
    static const auto files =
        std::make_shared<Win32CaptureFiles>(powerpoint_storage::system_files());
    return files;
}

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
