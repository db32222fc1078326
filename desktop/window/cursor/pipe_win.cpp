/*
 * Runs the server end of a local named pipe and starts programs by path. An endpoint is used in
 * order: create makes the pipe, connect waits for a client, client_process_id tells who it is,
 * then write, available and read move messages until disconnect or close. Those three transfer
 * calls report errors through fail, which also records a vanished client for peer_gone. Both start
 * functions return the new process's id, which is comparable with the one the pipe reports.
 */
#include "desktop/window/cursor/pipe_win.h"

#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "base/win/error_text.h"
#include "cursor_protocol/wire.h"

namespace tamberlo_desktop_lib::window::cursor {

// Code 5, for instance, is shown as 0x80070005. Trailing whitespace is cut because system messages
// usually end in a line break; with no message at all, the hex stands alone.
std::string pipe_error_text(DWORD code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(HRESULT_FROM_WIN32(code)));
    std::string message = base::win::system_message(code);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) message.pop_back();
    if (message.empty()) return hex;
    return message + " (" + hex + ")";
}

namespace {

bool client_end_gone(DWORD code) {
    return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
}

// A DACL that lets only the user this process runs as use the pipe.
class CurrentUserOnly {
public:
    // The parts point at one another: attributes_ holds the address of descriptor_, which holds
    // the address of the ACL inside acl_. The object must therefore stay alive and in place,
    // neither copied nor moved, until the pipe has been created, and attributes() is meaningful
    // only after build has returned true.
    bool build() {
        HANDLE raw = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
        base::win::UniqueKernelHandle token(raw);
        DWORD size = 0;
        ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        if (size == 0) return false;
        user_.resize(size);
        if (!::GetTokenInformation(token.get(), TokenUser, user_.data(), size, &size)) return false;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
        const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
        acl_.resize(acl_size);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!::InitializeAcl(acl, acl_size, ACL_REVISION)) return false;
        if (!::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_READ | GENERIC_WRITE | SYNCHRONIZE, sid)) return false;
        if (!::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION)) return false;
        if (!::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE)) return false;
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return true;
    }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    std::vector<unsigned char> user_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace

WinPipeEndpoint::WinPipeEndpoint(std::wstring name) : name_(std::move(name)) {}

std::string WinPipeEndpoint::name() const { return base::narrow(name_); }

// peer_gone_ is set here and nothing in this class sets it back, so it outlives disconnect and
// close. Other errors leave it as it was.
std::string WinPipeEndpoint::fail(DWORD code) {
    if (client_end_gone(code)) peer_gone_ = true;
    return pipe_error_text(code);
}

base::Status WinPipeEndpoint::create(bool& squatted) {
    // Cleared first, so a failure to build the security data is not mistaken for a name already
    // taken.
    squatted = false;
    CurrentUserOnly security;
    if (!security.build()) return std::unexpected(pipe_error_text(::GetLastError()));
    const DWORD capacity = static_cast<DWORD>(cursor_protocol::kPipeCapacity);
    // At most one instance, in message mode, so message boundaries survive the transfer. With
    // PIPE_WAIT and no overlapped I/O, connect and read block the calling thread.
    HANDLE h = ::CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                  1, capacity, capacity, 0, security.attributes());
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // With FILE_FLAG_FIRST_PIPE_INSTANCE, an existing instance of the name gives these.
        squatted = code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY;
        return std::unexpected(pipe_error_text(code));
    }
    pipe_.reset(h);
    return {};
}

base::Status WinPipeEndpoint::connect() {
    if (::ConnectNamedPipe(pipe_.get(), nullptr)) return {};
    const DWORD code = ::GetLastError();
    // A client may open the pipe between create and this call; ConnectNamedPipe then returns FALSE
    // with ERROR_PIPE_CONNECTED although the connection is good.
    if (code == ERROR_PIPE_CONNECTED || code == ERROR_SUCCESS) return {};
    return std::unexpected(pipe_error_text(code));
}

std::optional<std::uint32_t> WinPipeEndpoint::client_process_id() {
    ULONG pid = 0;
    if (!::GetNamedPipeClientProcessId(pipe_.get(), &pid)) return std::nullopt;
    return static_cast<std::uint32_t>(pid);
}

void WinPipeEndpoint::disconnect() { ::DisconnectNamedPipe(pipe_.get()); }

base::Status WinPipeEndpoint::write(std::span<const std::uint8_t> message) {
    DWORD written = 0;
    if (!::WriteFile(pipe_.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr))
        return std::unexpected(fail(::GetLastError()));
    return {};
}

// Peeking without a buffer removes nothing and does not wait, so a caller can test for data before
// read, which blocks on an empty pipe. The count covers all queued messages, not just the next.
base::Result<std::size_t> WinPipeEndpoint::available() {
    DWORD bytes = 0;
    if (!::PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &bytes, nullptr))
        return std::unexpected(fail(::GetLastError()));
    return static_cast<std::size_t>(bytes);
}

// A message longer than the buffer makes ReadFile fail with ERROR_MORE_DATA, so it comes back as
// an error, not as a short count, and leaves peer_gone_ alone.
base::Result<std::size_t> WinPipeEndpoint::read(std::span<std::uint8_t> buffer) {
    DWORD bytes = 0;
    if (!::ReadFile(pipe_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &bytes, nullptr))
        return std::unexpected(fail(::GetLastError()));
    return static_cast<std::size_t>(bytes);
}

void WinPipeEndpoint::close() { pipe_.reset(); }

std::optional<std::string> sibling_exe_path(const std::string& file_name) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        // A path that does not fit is cut and n equals the buffer size, so the buffer doubles from
        // 260 up to 33280 before giving up. A path that fits keeps its last separator: C:\x\a.exe
        // with b.exe gives C:\x\b.exe.
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            const auto slash = path.find_last_of(L"\\/");
            if (slash == std::wstring::npos) return std::nullopt;
            return base::narrow(path.substr(0, slash + 1)) + file_name;
        }
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::expected<std::uint32_t, std::uint32_t> start_program(const std::string& path) {
    const std::wstring wide = base::widen(path);
    // Quoted so that a path with spaces stays one argument, and held in a mutable string because
    // CreateProcessW may write into its command line.
    std::wstring command_line = L"\"" + wide + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION info{};
    // By absolute path, so no search order decides which program runs, and so its id is known.
    if (!::CreateProcessW(wide.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info))
        return std::unexpected(static_cast<std::uint32_t>(::GetLastError()));
    base::win::UniqueKernelHandle process(info.hProcess);
    base::win::UniqueKernelHandle thread(info.hThread);
    return static_cast<std::uint32_t>(info.dwProcessId);
}

std::expected<std::uint32_t, std::uint32_t> shell_start_program(const std::string& path) {
    const std::wstring wide = base::widen(path);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The process handle, for its id (the pipe server accepts only that client); no dialog on
    // failure, and no return before the start is decided.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = nullptr;  // the default verb; some shells write into a verb they are given
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) {
        const DWORD code = ::GetLastError();
        // A zero code is replaced, so a failure never carries the value that means success.
        return std::unexpected(static_cast<std::uint32_t>(code != 0 ? code : ERROR_GEN_FAILURE));
    }
    // No handle means the shell handed the file to something else than a new process of it.
    if (info.hProcess == nullptr) return std::unexpected(static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
    base::win::UniqueKernelHandle process(info.hProcess);
    const DWORD pid = ::GetProcessId(process.get());
    if (pid == 0) return std::unexpected(static_cast<std::uint32_t>(::GetLastError()));
    return static_cast<std::uint32_t>(pid);
}

void restore_system_cursors() {
    if (!::SystemParametersInfoW(SPI_SETCURSORS, 0, nullptr, 0))
        base::log::warn(kTarget, "Could not restore the Windows cursors: " + pipe_error_text(::GetLastError()));
}

}  // namespace tamberlo_desktop_lib::window::cursor
