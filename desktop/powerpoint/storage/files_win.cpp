// The Win32 side of the store's file work.

#include <windows.h>

#include <algorithm>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "desktop/powerpoint/storage/files.h"
#include "desktop/powerpoint/storage/files_win.h"

namespace tamberlo_desktop_lib::powerpoint_storage {

// A missing parent gives ERROR_PATH_NOT_FOUND, and create_dir_all needs not_found for it to go and
// make the parent. The transient flag follows from the code alone, whichever call failed; the
// rename loop of write_atomic is what acts on it.
OsError os_error(std::uint32_t code) {
    OsError error;
    error.text = os_error_text(base::win::error_text(code), code);
    error.not_found = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    error.exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    error.transient = retryable_rename_code(code);
    return error;
}

// Call it directly after the failed function, since another Win32 call may replace the thread's
// last error. Handles closed on return are destroyed after the error has been built.
std::unexpected<OsError> last_os_error() {
    return std::unexpected(os_error(::GetLastError()));
}

OsResult<void> write_all(void* file, std::span<const unsigned char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so a piece is at most 1 GiB: 2.5 GiB goes out as 1, 1
        // and 0.5. An empty span writes nothing and succeeds.
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD put = 0;
        if (!::WriteFile(static_cast<HANDLE>(file), bytes.data() + done, part, &put, nullptr))
            return last_os_error();
        // Advances by what was written rather than by what was offered, so a short write continues
        // at the right byte.
        done += put;
    }
    return {};
}

namespace {

using base::win::UniqueFileHandle;


// Readers and writers share read, write and delete: an open reader never makes a writer's rename
// or the clean-up's deletion fail.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The order matters: a junction or folder link also carries the directory attribute, and testing
// that first would report it as a plain folder.
EntryKind kind_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Other;  // links and junctions
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
    return EntryKind::File;
}

// Search handles need FindClose, not CloseHandle, and a failed search returns INVALID_HANDLE_VALUE
// rather than null.
struct FindTraits {
    using pointer = HANDLE;
    static pointer invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(pointer h) noexcept { ::FindClose(h); }
};
using UniqueFind = base::win::UniqueHandle<FindTraits>;

// Every entry of a folder but "." and "..", with its attributes.
template <class Visit>
OsResult<void> each_entry(const std::filesystem::path& folder, Visit&& visit) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"*").native();
    // This call already delivers the first entry, which is why the loop visits before it asks for
    // the next one.
    UniqueFind find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return last_os_error();
    for (;;) {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            // The first error from a visitor ends the walk and becomes its result; later entries
            // are not visited.
            if (auto visited = visit(found); !visited) return visited;
        }
        if (!::FindNextFileW(find.get(), &found)) {
            // Running out of entries is also reported as a failed call, so the code has to be
            // looked at before it counts as an error.
            const DWORD code = ::GetLastError();
            if (code == ERROR_NO_MORE_FILES) return {};
            return std::unexpected(os_error(code));
        }
    }
}

class WindowsFiles final : public Files {
public:
    OsResult<std::string> read(const std::filesystem::path& path) override {
        UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return last_os_error();
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file.get(), &size)) return last_os_error();
        std::string data;
        // Only a reservation; the loop below decides where the file ends.
        data.reserve(static_cast<std::size_t>(size.QuadPart));
        char chunk[64 * 1024];
        for (;;) {
            DWORD got = 0;
            if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
                const DWORD code = ::GetLastError();
                // End of file can arrive as this error or as a successful read of zero bytes; both
                // return what was gathered.
                if (code == ERROR_HANDLE_EOF) return data;
                return std::unexpected(os_error(code));
            }
            if (got == 0) return data;
            data.append(chunk, got);
        }
    }

    OsResult<void> make_dir(const std::filesystem::path& path) override {
        if (!::CreateDirectoryW(path.c_str(), nullptr)) return last_os_error();
        return {};
    }

    OsResult<void> write_new(const std::filesystem::path& path, std::string_view bytes) override {
        // CREATE_NEW refuses an existing name, which comes back with exists set, and never
        // truncates it.
        UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return last_os_error();
        if (auto wrote = write_all(
                file.get(), {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
            !wrote)
            return wrote;
        // The bytes must be on disk before the caller renames the file over its target.
        if (!::FlushFileBuffers(file.get())) return last_os_error();
        // release() takes the handle from its owner first, so it is closed once, and a failed
        // close is still reported.
        if (!::CloseHandle(file.release())) return last_os_error();
        return {};
    }

    OsResult<void> replace(const std::filesystem::path& from,
                           const std::filesystem::path& to) override {
        // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a
        // copy, which would not be a single step.
        if (!::MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return last_os_error();
        }
        return {};
    }

    OsResult<void> remove_file(const std::filesystem::path& path) override {
        if (!::DeleteFileW(path.c_str())) return last_os_error();
        return {};
    }

    OsResult<std::vector<DirEntry>> list(const std::filesystem::path& folder) override {
        std::vector<DirEntry> out;
        auto listed = each_entry(folder, [&](const WIN32_FIND_DATAW& found) -> OsResult<void> {
            // The attributes come with the search result and describe a link itself, so no second
            // query is needed.
            out.push_back({base::narrow(found.cFileName), kind_of(found.dwFileAttributes)});
            return {};
        });
        if (!listed) return std::unexpected(listed.error());
        return out;
    }

    std::optional<EntryKind> kind(const std::filesystem::path& path) override {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
        return kind_of(attributes);
    }

    OsResult<void> remove_tree(const std::filesystem::path& folder) override {
        // Works depth first, because RemoveDirectoryW takes only empty folders. The first failure
        // stops it, and what was deleted until then stays deleted.
        auto emptied = each_entry(folder, [&](const WIN32_FIND_DATAW& found) -> OsResult<void> {
            const std::filesystem::path path = folder / found.cFileName;
            const DWORD attributes = found.dwFileAttributes;
            // DeleteFileW refuses read-only files. A failure to clear the attribute is ignored
            // here, as the deletion that follows reports the problem.
            if (attributes & FILE_ATTRIBUTE_READONLY) {
                (void)::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
            }
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A junction or a folder link goes as a link; its target stays.
                if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    // The inner call also removes the subfolder itself, so nothing is left to do
                    // for this entry.
                    if (auto inner = remove_tree(path); !inner) return inner;
                    return {};
                }
                if (!::RemoveDirectoryW(path.c_str())) return last_os_error();
                return {};
            }
            if (!::DeleteFileW(path.c_str())) return last_os_error();
            return {};
        });
        if (!emptied) return emptied;
        // The search handle was closed when each_entry returned; while open it would keep the
        // folder from going away.
        if (!::RemoveDirectoryW(folder.c_str())) return last_os_error();
        return {};
    }

    void sleep(std::chrono::milliseconds duration) override {
        ::Sleep(static_cast<DWORD>(duration.count()));
    }
    std::chrono::system_clock::time_point now() override {
        return std::chrono::system_clock::now();
    }
    std::uint32_t process_id() override { return ::GetCurrentProcessId(); }
};

}  // namespace

std::shared_ptr<Files> system_files() {
    // Created on first use, once even when threads race for it. The object has no state, so all
    // callers can share it.
    static const auto files = std::make_shared<WindowsFiles>();
    return files;
}

}  // namespace tamberlo_desktop_lib::powerpoint_storage
