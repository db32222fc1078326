#pragma once
// The file work of slide captures: the annotation store's file seam (folders, listing, kinds,
// deletion, the write-through rename) plus one thing it lacks, a new file written in pieces, so
// that the encoder's output streams through a small buffer instead of a second whole copy.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "desktop/powerpoint/storage/files.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {

using powerpoint_storage::DirEntry;
using powerpoint_storage::EntryKind;
using powerpoint_storage::OsError;
using powerpoint_storage::OsResult;

// A file created by CaptureFiles::create_new; closed (without flushing) when dropped.
class NewFile {
public:
    virtual ~NewFile() = default;
    virtual OsResult<void> write(std::span<const unsigned char> bytes) = 0;
    // Flushes the file to disk and closes it.
    virtual OsResult<void> finish() = 0;
};

class CaptureFiles : public powerpoint_storage::ForwardingFiles {
public:
    using ForwardingFiles::ForwardingFiles;
    // A file that must not exist yet, write access only, shared for read, write and delete.
    virtual OsResult<std::unique_ptr<NewFile>> create_new(const std::filesystem::path& path) = 0;
    // Removes a folder only when it is empty.
    virtual OsResult<void> remove_empty_dir(const std::filesystem::path& path) = 0;
};

// The folder and every missing folder above it; an existing folder is success.
OsResult<void> create_dirs(CaptureFiles& files, const std::filesystem::path& folder);

// The platform's side over powerpoint_storage::system_files().
std::shared_ptr<CaptureFiles> system_capture_files();

// Delegates create_new too; tests override the step they break.
class ForwardingCaptureFiles : public CaptureFiles {
public:
    explicit ForwardingCaptureFiles(std::shared_ptr<CaptureFiles> inner)
        : CaptureFiles(inner), capture_inner_(std::move(inner)) {}
    OsResult<std::unique_ptr<NewFile>> create_new(const std::filesystem::path& path) override {
        return capture_inner_->create_new(path);
    }
    OsResult<void> remove_empty_dir(const std::filesystem::path& path) override {
        return capture_inner_->remove_empty_dir(path);
    }

private:
    std::shared_ptr<CaptureFiles> capture_inner_;
};

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
