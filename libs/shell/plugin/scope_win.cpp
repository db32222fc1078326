#include <windows.h>

#include <string>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "shell/plugin/final_path_win.h"
#include "shell/plugin/scope.h"

namespace shell::plugin {

namespace fs = std::filesystem;

namespace detail {
// Names compare as NTFS compares them: ordinal, case ignored.
bool same_name(const std::wstring& a, const std::wstring& b) {
    if (a.size() > 0x7fffffff || b.size() > 0x7fffffff) return false;
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::optional<fs::path> final_path_of(HANDLE raw) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = ::GetFinalPathNameByHandleW(raw, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.assign(n + 1, L'\0');
    }
    if (buffer.starts_with(LR"(\\?\UNC\)")) buffer = L"\\\\" + buffer.substr(8);
    else if (buffer.starts_with(LR"(\\?\)")) buffer = buffer.substr(4);
    return fs::path(buffer).lexically_normal();
}

}  // namespace detail

namespace {

// The final path of something that exists; none when it cannot be opened.
std::optional<fs::path> final_path(const fs::path& path) {
    HANDLE raw = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return std::nullopt;
    base::win::UniqueFileHandle handle(raw);
    return detail::final_path_of(raw);
}

}  // namespace

base::Result<fs::path> resolve_links(const fs::path& path) {
    // Walk up to the longest part that exists, let the system resolve it, append the rest.
    fs::path existing = path;
    std::vector<fs::path> rest;
    for (;;) {
        if (auto real = final_path(existing)) {
            fs::path out = *real;
            for (auto it = rest.rbegin(); it != rest.rend(); ++it) out /= *it;
            return out.lexically_normal();
        }
        const DWORD attributes = ::GetFileAttributesW(existing.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return base::fail("cannot follow the link " + base::narrow(existing.native()));
        if (!existing.has_relative_path()) return path;  // not even the root opens: nothing to follow
        fs::path name = existing.filename();
        if (name.empty()) {
            existing = existing.parent_path();
            continue;
        }
        rest.push_back(std::move(name));
        existing = existing.parent_path();
    }
}

bool is_link(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    // Wine shows a link made on the Unix side as a plain folder or file: what its final path says
    // tells it apart.
    if (!path.has_relative_path() || path.filename().empty()) return false;
    const auto real = final_path(path);
    const auto parent = final_path(path.parent_path());
    if (!real || !parent) return true;  // cannot be told apart: never walk into it
    return !same_path(*parent / path.filename(), *real);
}

base::Status remove_link(const fs::path& path) {
    // Opened as the link itself, and removed only when the handle really is the link: Wine opens
    // what a Unix link leads to whatever it is asked, and removing through that handle (or by name,
    // with DeleteFileW or RemoveDirectoryW) would remove the target.
    const std::string name = base::narrow(path.native());
    HANDLE raw = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        return base::fail("cannot remove the link " + name + ": " + base::win::last_error_text());
    base::win::UniqueFileHandle handle(raw);
    const auto opened = detail::final_path_of(raw);
    const auto parent = final_path(path.parent_path());
    if (!opened || !parent || !same_path(*parent / path.filename(), *opened))
        return base::fail("cannot remove the link " + name + ": the system would remove what it leads to");
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(raw, FileDispositionInfo, &disposition, sizeof disposition))
        return base::fail("cannot remove the link " + name + ": " + base::win::last_error_text());
    return {};
}

}  // namespace shell::plugin
