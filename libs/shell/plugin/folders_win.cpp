/*
 * Finds the user's folders by asking Windows: the temp folder through GetTempPathW, the others
 * through their known-folder ids. An unknown name gives none, so the caller can tell it from a
 * folder the system failed to find.
 */
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "shell/plugin/folders.h"

namespace shell::plugin {

namespace fs = std::filesystem;

namespace {

base::Result<fs::path> known_folder(REFKNOWNFOLDERID id, std::string_view name) {
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, 0, nullptr, &raw);
    if (FAILED(hr)) {
        ::CoTaskMemFree(raw);
        return base::fail("cannot find the " + std::string(name) + " folder: " +
                          base::win::error_text(static_cast<DWORD>(hr)));
    }
    // The path copies the text, so the system's buffer can be freed right after.
    fs::path path(raw);
    ::CoTaskMemFree(raw);
    return path;
}

}  // namespace

std::optional<base::Result<fs::path>> user_folder(std::string_view name) {
    if (name == "temp") {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
        // On success n is the length without the terminator; a larger n is the buffer size that
        // would have been needed.
        if (n == 0 || n > MAX_PATH)
            return base::Result<fs::path>(base::fail("cannot find the temp folder: " + base::win::last_error_text()));
        std::wstring folder(buffer, n);
        while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
        return base::Result<fs::path>(fs::path(folder));
    }
    if (name == "home") return known_folder(FOLDERID_Profile, name);
    if (name == "document") return known_folder(FOLDERID_Documents, name);
    if (name == "desktop") return known_folder(FOLDERID_Desktop, name);
    if (name == "picture") return known_folder(FOLDERID_Pictures, name);
    if (name == "download") return known_folder(FOLDERID_Downloads, name);
    return std::nullopt;
}

}  // namespace shell::plugin
