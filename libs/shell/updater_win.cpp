// The updater's files and launcher on Windows. Each download gets a folder of its own whose access
// list names the current user alone; the file is written with no sharing at all, then reopened
// for reading with read sharing only, so from then on nobody can write it while we hold it.

#include <windows.h>
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>

#include <random>

#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/unique_handle.h"
#include "shell/updater.h"

namespace shell::updater {

namespace {

using base::win::FileHandleTraits;
using base::win::KernelHandleTraits;
using File = base::win::UniqueHandle<FileHandleTraits>;
using Kernel = base::win::UniqueHandle<KernelHandleTraits>;

// Gives the SID of the process token's user in its text form, which create_private_folder puts
// into the access list it builds.
base::Result<std::wstring> current_user_sid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw))
        return base::fail("cannot read the current user: " + base::win::last_error_text());
    Kernel token(raw);
    // The user record has no fixed length, so the token is asked twice: the first call has no
    // buffer and only reports the needed size, the second fills the buffer.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // If the first call leaves size at 0, one byte still gives a real buffer; the second call then
    // fails and its error is returned.
    std::vector<unsigned char> buffer(size ? size : 1);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return base::fail("cannot read the current user: " + base::win::last_error_text());
    wchar_t* text = nullptr;
    // The SID pointer leads into buffer, so buffer must stay alive until the conversion is done.
    // Windows allocates the text, which is copied into sid before LocalFree releases it.
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return base::fail("cannot read the current user: " + base::win::last_error_text());
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

// A folder only the current user can open: a protected access list with that user alone.
base::Status create_private_folder(const std::filesystem::path& folder) {
    auto sid = current_user_sid();
    if (!sid) return base::fail(sid.error());
    // D:P is an access list that takes no entries from the parent; the one entry allows (A) full
    // file access (FA), and OICI passes it on to files and folders made inside. For S-1-5-18 the
    // text is D:P(A;OICI;FA;;;S-1-5-18).
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + *sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return base::fail("cannot make the download folder's access list: " + base::win::last_error_text());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const BOOL made = ::CreateDirectoryW(folder.c_str(), &attributes);
    // The code is saved at once because LocalFree may overwrite the thread's last error.
    const DWORD error = made ? 0 : ::GetLastError();
    ::LocalFree(descriptor);
    if (!made) return base::fail("cannot create " + base::narrow(folder.wstring()) + ": " + base::win::error_text(error));
    return {};
}

// Sixteen hex digits of four random bits each, 64 bits in all: a draw ending in 0x2b is masked to
// 11 and gives 'b'. Should a name repeat, CreateDirectoryW fails on the existing folder and
// create_file returns that error.
std::wstring random_name() {
    std::random_device device;
    static constexpr wchar_t kHex[] = L"0123456789abcdef";
    std::wstring out;
    for (int i = 0; i < 16; ++i) out += kHex[device() & 15];
    return out;
}

// One download, used in the order write, seal, read. It owns the handle, the file and the folder
// around it, and removes all three at the end unless keep was called.
class WindowsInstallerFile final : public InstallerFile {
public:
    WindowsInstallerFile(std::filesystem::path folder, std::filesystem::path path, File handle)
        : folder_(std::move(folder)), path_(std::move(path)), handle_(std::move(handle)) {}
    ~WindowsInstallerFile() override {
        // The handle must be closed first, since it doesn't share deletion and would block
        // DeleteFileW; the folder can go only once it is empty. A kept file is still closed here.
        handle_.reset();
        if (kept_) return;
        ::DeleteFileW(path_.c_str());
        ::RemoveDirectoryW(folder_.c_str());
    }

    base::Status write(const void* data, std::size_t size) override {
        if (sealed_) return base::fail("the installer file is already complete");
        const char* p = static_cast<const char*>(data);
        while (size) {
            DWORD wrote = 0;
            // WriteFile counts in 32 bits, so larger sizes go out in pieces of at most 1 GiB: 2.5
            // GiB takes at least three calls. A call may also write less than asked, so p and size
            // move by wrote, not by piece.
            const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
            // Zero bytes written counts as a failure, or the loop would never end.
            if (!::WriteFile(handle_.get(), p, piece, &wrote, nullptr) || wrote == 0)
                return base::fail("cannot write the installer file: " + base::win::last_error_text());
            p += wrote;
            size -= wrote;
        }
        return {};
    }

    // Moves the file from writing to reading; a second call does nothing and succeeds.
    base::Status seal() override {
        if (sealed_) return {};
        if (!::FlushFileBuffers(handle_.get()))
            return base::fail("cannot write the installer file: " + base::win::last_error_text());
        // The writing handle shares nothing, so it has to be closed before the file can be opened
        // again, even by this object.
        handle_.reset();
        // Read sharing only: nobody may open it for writing (or delete it) while it is held, and the
        // installer can still be started from it.
        File reader(::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!reader) return base::fail("cannot reopen the installer file: " + base::win::last_error_text());
        handle_ = std::move(reader);
        // Set only once the reading handle is in place, so read refuses until there is something
        // to read from.
        sealed_ = true;
        return {};
    }

    base::Result<std::size_t> read(void* buffer, std::size_t size) override {
        if (!sealed_) return base::fail("the installer file is still being written");
        // Only the first read goes to the start; later ones carry on where the last ended. At the
        // end of the file ReadFile succeeds with 0 bytes, and that 0 tells the caller to stop.
        if (!reading_) {
            LARGE_INTEGER start{};
            if (!::SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN))
                return base::fail("cannot read the installer file: " + base::win::last_error_text());
            reading_ = true;
        }
        DWORD got = 0;
        const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        if (!::ReadFile(handle_.get(), buffer, piece, &got, nullptr))
            return base::fail("cannot read the installer file: " + base::win::last_error_text());
        return static_cast<std::size_t>(got);
    }

    std::string path() const override { return base::narrow(path_.wstring()); }
    void keep() override { kept_ = true; }

private:
    std::filesystem::path folder_;
    std::filesystem::path path_;
    // The unshared writing handle until seal, the read-only one afterwards.
    File handle_;
    bool sealed_ = false;
    bool reading_ = false;
    bool kept_ = false;
};

class WindowsPlatform final : public Platform {
public:
    explicit WindowsPlatform(std::filesystem::path downloads) : downloads_(std::move(downloads)) {}

    base::Result<std::unique_ptr<InstallerFile>> create_file(const std::string& file_name) override {
        if (downloads_.empty()) return base::fail("the program has no folder for downloads");
        std::error_code ignored;
        // An error here can be ignored: without the parent, create_private_folder fails below and
        // reports it.
        std::filesystem::create_directories(downloads_.parent_path(), ignored);
        if (!std::filesystem::is_directory(downloads_)) {
            // Another process may create the folder between the check and this call, so a failure
            // counts only if there is still no folder.
            if (auto made = create_private_folder(downloads_); !made && !std::filesystem::is_directory(downloads_))
                return base::fail(made.error());
        }
        const auto folder = downloads_ / random_name();
        if (auto made = create_private_folder(folder); !made) return base::fail(made.error());
        const auto path = folder / base::widen(file_name);
        // Share mode 0 keeps every other open out while bytes arrive, and CREATE_NEW fails rather
        // than reuse an existing file.
        File handle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle) {
            // The text is taken before RemoveDirectoryW can change the last error.
            auto error = base::win::last_error_text();
            ::RemoveDirectoryW(folder.c_str());
            return base::fail("cannot create the installer file: " + error);
        }
        // From here the returned object's destructor does the cleaning up.
        return std::unique_ptr<InstallerFile>(
            std::make_unique<WindowsInstallerFile>(folder, path, std::move(handle)));
    }

    std::expected<void, LaunchError> launch(const std::string& path, const std::string& arguments) override {
        // The shell's verbs may use COM; this thread is ours alone while it launches.
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        // Both strings are named because info holds bare pointers into them until ShellExecuteExW
        // returns.
        const std::wstring file = base::widen(path);
        const std::wstring parameters = base::widen(arguments);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // No error box of the system's own, and back only once the start is complete.
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
        info.nShow = SW_SHOW;
        const BOOL started = ::ShellExecuteExW(&info);
        // Read before CoUninitialize, which may change the last error.
        const DWORD error = started ? 0 : ::GetLastError();
        // Each successful CoInitializeEx needs its CoUninitialize, S_FALSE (already initialised)
        // included. If the thread already uses another COM mode the call fails and must not be
        // balanced.
        if (SUCCEEDED(com)) ::CoUninitialize();
        // The code stays empty when Windows gave none, so a caller never gets 0 as an error code.
        if (!started)
            return std::unexpected(LaunchError{error ? std::optional<long>(static_cast<long>(error)) : std::nullopt,
                                               error ? base::win::error_text(error) : "the installer did not start"});
        return {};
    }

private:
    std::filesystem::path downloads_;
};

}  // namespace

std::shared_ptr<Platform> system_platform(const std::filesystem::path& downloads) {
    return std::make_shared<WindowsPlatform>(downloads);
}

}  // namespace shell::updater
