#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "shell/platform.h"

namespace shell {
namespace {

base::Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id, const char* what) {
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &raw);
    if (FAILED(hr)) {
        ::CoTaskMemFree(raw);
        return base::fail(std::string("cannot resolve the ") + what + " folder: " +
                          base::win::error_text(static_cast<DWORD>(hr)));
    }
    std::filesystem::path path(raw);
    ::CoTaskMemFree(raw);
    return path;
}

}  // namespace

base::Result<Paths> resolve_paths(const std::string& identifier) {
    const std::filesystem::path id(base::widen(identifier));
    auto roaming = known_folder(FOLDERID_RoamingAppData, "roaming application data");
    if (!roaming) return base::fail(roaming.error());
    auto local = known_folder(FOLDERID_LocalAppData, "local application data");
    if (!local) return base::fail(local.error());
    auto documents = known_folder(FOLDERID_Documents, "documents");
    wchar_t exe[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    Paths paths;
    paths.app_data = *roaming / id;
    paths.local_app_data = *local / id;
    paths.resources = std::filesystem::path(std::wstring(exe, length)).parent_path();
    paths.documents = documents ? *documents : std::filesystem::path();
    return paths;
}

base::Status open_path(const std::string& path) {
    const std::wstring wide = base::widen(path);
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return {};
    return base::fail("failed to open target: " + path);
}

namespace {
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

base::Status set_autostart(const std::string& name, bool enabled) {
    HKEY key = nullptr;
    LSTATUS rc = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return base::fail("cannot open the Run key: " + base::win::error_text(rc));
    const std::wstring value_name = base::widen(name);
    if (enabled) {
        wchar_t exe[MAX_PATH];
        const DWORD length = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
        const std::wstring command = L"\"" + std::wstring(exe, length) + L"\"";
        rc = ::RegSetValueExW(key, value_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        rc = ::RegDeleteValueW(key, value_name.c_str());
        if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    }
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return base::fail("cannot change the Run key: " + base::win::error_text(rc));
    return {};
}

base::Result<bool> autostart_enabled(const std::string& name) {
    const LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, base::widen(name).c_str(), RRF_RT_REG_SZ, nullptr,
                                      nullptr, nullptr);
    if (rc == ERROR_SUCCESS) return true;
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    return base::fail("cannot read the Run key: " + base::win::error_text(rc));
}

base::Status restart_process(SingleInstance* instance, const std::function<void()>& flush_log) {
    auto started = restart_steps(instance, flush_log, []() -> base::Status {
        std::wstring command = ::GetCommandLineW();
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
            return base::fail("cannot restart: " + base::win::last_error_text());
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
        return {};
    });
    if (!started) return started;
    end_process(0);
}

}  // namespace shell
