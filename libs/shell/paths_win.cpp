/*
 * Connects the shell to Windows for folders, opening targets, log-on start and restart. Failures
 * of system calls come back as error results with a text instead of exceptions. Opening a file or
 * folder goes through a held handle: the target is opened, checked against the wanted kind,
 * offered to the caller's accept test under its real path, and handed to the desktop shell while
 * the handle is still open. A restart takes its order from restart_steps and supplies the step
 * that starts the copy.
 */
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <thread>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "shell/platform.h"
#include "shell/plugin/final_path_win.h"

namespace shell {
namespace {

base::Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id, const char* what) {
    PWSTR raw = nullptr;
    const HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &raw);
    // The buffer has to be freed whether or not the call succeeded, hence the CoTaskMemFree on
    // both paths; it accepts null.
    if (FAILED(hr)) {
        ::CoTaskMemFree(raw);
        return base::fail(std::string("cannot resolve the ") + what + " folder: " +
                          base::win::error_text(static_cast<DWORD>(hr)));
    }
    // The path takes its own copy of the text, so the buffer can be freed before returning.
    std::filesystem::path path(raw);
    ::CoTaskMemFree(raw);
    return path;
}

}  // namespace

// The two application data folders are required and the first failure ends the call. The documents
// folder is optional: when it cannot be resolved, its path is left empty, and callers have to
// expect that. The identifier becomes the last component of both data folders, which are not
// created here.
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

namespace {

// Shell handlers (URL protocols, shortcuts, folder views) expect an apartment-threaded COM thread,
// which the pool threads are not: each hand-over gets a thread of its own and waits for it.
bool shell_execute_on_sta(const std::wstring& file) {
    bool ok = false;
    // Capturing locals by reference holds because join runs before they go out of scope; it also
    // makes ok readable without a lock.
    std::thread worker([&] {
        const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        // The thread ends right after: the shell must finish its work before returning.
        info.fMask = SEE_MASK_NOASYNC;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        info.nShow = SW_SHOWNORMAL;
        ok = ::ShellExecuteExW(&info) != FALSE;
        // Each successful CoInitializeEx must be paired with one CoUninitialize, and a failed one
        // with none.
        if (SUCCEEDED(init)) ::CoUninitialize();
    });
    worker.join();
    return ok;
}

}  // namespace

// An Address goes straight to the shell, with neither a handle nor the accept test. Other kinds
// must exist, match the kind and pass accept when one is given. Every refusal gives the same text,
// with the path as the caller wrote it.
base::Status open_path(const std::string& path, OpenKind kind,
                       const std::function<bool(const std::filesystem::path&)>& accept) {
    const auto failed = [&] { return base::fail("failed to open target: " + path); };
    const std::wstring wide = base::widen(path);
    if (kind == OpenKind::Address) return shell_execute_on_sta(wide) ? base::Status{} : failed();
    // No FILE_SHARE_DELETE: while held, the thing cannot be removed, renamed or replaced.
    const DWORD flags = kind == OpenKind::Folder ? FILE_FLAG_BACKUP_SEMANTICS : 0;
    // Access 0 is enough to query attributes and needs no right to read the contents. CreateFileW
    // opens a directory only with FILE_FLAG_BACKUP_SEMANTICS. The handle lives until the function
    // returns, so it spans both the checks and the shell call.
    base::win::UniqueFileHandle held(::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                   OPEN_EXISTING, flags, nullptr));
    if (!held) return failed();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(held.get(), &info)) return failed();
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A file passed as Folder is refused, and so is a folder passed as any other kind.
    if (folder != (kind == OpenKind::Folder)) return failed();
    // The path comes from the open handle, not from the caller's text, so accept judges the object
    // being held. The same path is then given to the shell.
    auto real = plugin::detail::final_path_of(held.get());
    if (!real || (accept && !accept(*real))) return failed();
    std::wstring file = real->native();
    // "X\" names the folder only; the shell cannot make "X.exe" of it.
    if (folder && !file.ends_with(L'\\')) file += L'\\';
    return shell_execute_on_sta(file) ? base::Status{} : failed();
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
        // The quotes keep a program path with spaces together as one command.
        const std::wstring command = L"\"" + std::wstring(exe, length) + L"\"";
        // The size is in bytes and includes the terminating null: a command of 10 characters is
        // stored as 22 bytes.
        rc = ::RegSetValueExW(key, value_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        rc = ::RegDeleteValueW(key, value_name.c_str());
        // Disabling an entry that does not exist is a success, so the call can be repeated.
        if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    }
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return base::fail("cannot change the Run key: " + base::win::error_text(rc));
    return {};
}

base::Result<bool> autostart_enabled(const std::string& name) {
    // With no buffers given, this asks just whether a string value of that name exists. The stored
    // command is not compared with this program's path, and a value of another type ends as an
    // error.
    const LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, kRunKey, base::widen(name).c_str(), RRF_RT_REG_SZ, nullptr,
                                      nullptr, nullptr);
    if (rc == ERROR_SUCCESS) return true;
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    return base::fail("cannot read the Run key: " + base::win::error_text(rc));
}

base::Status restart_process(SingleInstance* instance, const std::function<void()>& flush_log) {
    auto started = restart_steps(instance, flush_log, []() -> base::Status {
        // CreateProcessW may write into the command line it is given, so it gets a modifiable
        // copy.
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
    // Reached once the copy has started; after a failed start the process goes on and the caller
    // gets the error.
    end_process(0);
}

}  // namespace shell
