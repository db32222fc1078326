/*
 * Reads a whole file through the Windows file API, opened by its wide path and appended in chunks
 * of 64 KiB until a read yields nothing. The size is checked before reading and the running total
 * during it. Failures carry the text and number of the last system error.
 */
#include <windows.h>

#include <string>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "skin/read_file.h"

namespace skin::detail {

namespace {

std::string os_error(DWORD code) {
    return base::win::error_text(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

base::Result<std::vector<std::uint8_t>> read_file(std::string_view path, std::uint64_t limit) {
    std::wstring wide = base::widen(path);
    HANDLE raw = ::CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    base::win::UniqueFileHandle file(raw);
    if (!file) return base::fail(os_error(::GetLastError()));
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return base::fail(os_error(::GetLastError()));
    if (size.QuadPart > 0 && static_cast<std::uint64_t>(size.QuadPart) > limit) {
        return base::fail(too_large_error(limit));
    }
    std::vector<std::uint8_t> data;
    data.reserve(static_cast<std::size_t>(size.QuadPart));
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
            // Saved at once, because later system calls can overwrite the thread's last error.
            DWORD code = ::GetLastError();
            // End of file reported as an error ends the loop just as a successful read of zero
            // bytes does.
            if (code == ERROR_HANDLE_EOF) break;
            return base::fail(os_error(code));
        }
        if (got == 0) break;
        // The file may grow while it is read.
        if (data.size() + got > limit) return base::fail(too_large_error(limit));
        data.insert(data.end(), chunk, chunk + got);
    }
    return data;
}

}  // namespace skin::detail
