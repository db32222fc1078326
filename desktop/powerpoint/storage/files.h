#pragma once
// The file work of the annotation store behind one small interface: the Win32 side in the program,
// the POSIX side in native tests, and wrappers of either in tests that need to break a step.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamberlo_desktop_lib::powerpoint_storage {

struct OsError {
    std::string text;        // the system's message and its code: "<message> (os error N)"
    bool not_found = false;  // the file, or a folder on the way to it, does not exist
    bool exists = false;     // a file or folder of that name is already there
    // A rename refused for the moment: access denied (5), sharing violation (32) or lock violation
    // (33), as when another process holds the target open without delete sharing.
    bool transient = false;
};

template <class T>
using OsResult = std::expected<T, OsError>;

enum class EntryKind { File, Directory, Other };  // Other: links, junctions, devices

struct DirEntry {
    std::string name;  // UTF-8
    EntryKind kind = EntryKind::Other;
};

class Files {
public:
    virtual ~Files() = default;

    // The whole file. Readers share read, write and delete, so they never make a writer's rename
    // or the clean-up's deletion fail.
    virtual OsResult<std::string> read(const std::filesystem::path& path) = 0;
    // One folder; its parent must exist.
    virtual OsResult<void> make_dir(const std::filesystem::path& path) = 0;
    // Creates a file that must not exist yet, writes every byte, flushes it to disk and closes it.
    virtual OsResult<void> write_new(const std::filesystem::path& path, std::string_view bytes) = 0;
    // Renames `from` over `to` in one step, written through to disk before it returns.
    virtual OsResult<void> replace(const std::filesystem::path& from,
                                   const std::filesystem::path& to) = 0;
    virtual OsResult<void> remove_file(const std::filesystem::path& path) = 0;
    // The entries of a folder, without "." and "..".
    virtual OsResult<std::vector<DirEntry>> list(const std::filesystem::path& folder) = 0;
    // What is at path (links not followed), or none when its attributes cannot be read.
    virtual std::optional<EntryKind> kind(const std::filesystem::path& path) = 0;
    // The folder and everything in it; links inside are removed, never followed.
    virtual OsResult<void> remove_tree(const std::filesystem::path& folder) = 0;

    virtual void sleep(std::chrono::milliseconds duration) = 0;
    virtual std::chrono::system_clock::time_point now() = 0;
    virtual std::uint32_t process_id() = 0;
};

// The platform's side: Win32 in the Windows build, POSIX elsewhere. One instance for the process.
std::shared_ptr<Files> system_files();

// Whether a Win32 error code of a failed rename is worth another attempt (5, 32 and 33).
bool retryable_rename_code(std::uint32_t code);

// "<message> (os error N)"
std::string os_error_text(std::string_view message, long long code);

// Delegates every call to another side; tests override the step they break.
class ForwardingFiles : public Files {
public:
    explicit ForwardingFiles(std::shared_ptr<Files> inner) : inner_(std::move(inner)) {}
    OsResult<std::string> read(const std::filesystem::path& path) override {
        return inner_->read(path);
    }
    OsResult<void> make_dir(const std::filesystem::path& path) override {
        return inner_->make_dir(path);
    }
    OsResult<void> write_new(const std::filesystem::path& path, std::string_view bytes) override {
        return inner_->write_new(path, bytes);
    }
    OsResult<void> replace(const std::filesystem::path& from,
                           const std::filesystem::path& to) override {
        return inner_->replace(from, to);
    }
    OsResult<void> remove_file(const std::filesystem::path& path) override {
        return inner_->remove_file(path);
    }
    OsResult<std::vector<DirEntry>> list(const std::filesystem::path& folder) override {
        return inner_->list(folder);
    }
    std::optional<EntryKind> kind(const std::filesystem::path& path) override {
        return inner_->kind(path);
    }
    OsResult<void> remove_tree(const std::filesystem::path& folder) override {
        return inner_->remove_tree(folder);
    }
    void sleep(std::chrono::milliseconds duration) override { inner_->sleep(duration); }
    std::chrono::system_clock::time_point now() override { return inner_->now(); }
    std::uint32_t process_id() override { return inner_->process_id(); }

protected:
    std::shared_ptr<Files> inner_;
};

}  // namespace tamberlo_desktop_lib::powerpoint_storage
