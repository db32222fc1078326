// Stands in for the main program at the far end of the cursor pipe. Built as tamberlo-desktop.exe
// in a folder of its own beside a copy of tamberlo-cursor.exe, because the overlay program talks
// only to that server. It starts the overlay program, sends Init and native-skin requests, and
// writes one line per answer to the file named by its first argument:
//   rig <answers file> <skin image path> <blank cursor file> [wrong-client-first]
// With wrong-client-first, a copy of itself started as `rig client` connects first and holds the
// pipe while the overlay program starts; the rig refuses it, as the main program refuses any
// client it did not start, and listens again.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/utf.h"
#include "cursor_protocol/pipe_name.h"
#include "cursor_protocol/wire.h"

namespace {

using namespace cursor_protocol;

std::wstring own_folder() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

bool send(HANDLE pipe, const Action& action) {
    auto bytes = encode_pipe_message(action);
    DWORD written = 0;
    return bytes && ::WriteFile(pipe, bytes->data(), DWORD(bytes->size()), &written, nullptr);
}

std::string answer(HANDLE pipe, std::uint64_t id) {
    std::vector<std::uint8_t> buffer(kPipeCapacity);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(pipe, buffer.data(), DWORD(buffer.size()), &read, nullptr))
            return "read failed";
        auto result = decode_native_skin_result({buffer.data(), read});
        if (!result) return "undecodable: " + result.error();
        if (result->id != id) continue;
        return result->result ? "ok" : "error: " + result->result.error();
    }
}

// Under Wine a process start now and then fails with an internal error while the session is
// busy starting other programs; a few tries a moment apart get through.
DWORD start_process(const std::wstring& exe, const std::wstring& arguments, PROCESS_INFORMATION& pi) {
    std::wstring command = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    DWORD error = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) ::Sleep(500);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return 0;
        error = ::GetLastError();
    }
    return error;
}

// `rig client`: connects and holds the pipe until the server drops it.
int hold_pipe() {
    const std::wstring name = current_cursor_pipe_name();
    HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 1;
    std::vector<std::uint8_t> buffer(kPipeCapacity);
    DWORD read = 0;
    while (::ReadFile(pipe, buffer.data(), DWORD(buffer.size()), &read, nullptr)) {
    }
    ::CloseHandle(pipe);
    return 0;
}

// The overlay program's log, which it appends to.
std::filesystem::path overlay_log() {
    wchar_t local[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    return std::filesystem::path(local) / L"com.dervaniapp.desktop" / L"logs" / L"tamberlo-cursor.log";
}

std::uintmax_t size_of(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

// Waits until the overlay program has logged `line` past `from` (or two minutes went by).
bool wait_for_log(const std::filesystem::path& file, std::uintmax_t from, const std::string& line) {
    for (int i = 0; i < 1200; ++i) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(from));
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (text.find(line) != std::string::npos) return true;
        ::Sleep(100);
    }
    return false;
}

std::uint32_t client_pid(HANDLE pipe) {
    ULONG pid = 0;
    return ::GetNamedPipeClientProcessId(pipe, &pid) ? pid : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring(argv[1]) == L"client") return hold_pipe();
    if (argc < 4) return 2;
    const bool wrong_client_first = argc >= 5 && std::wstring(argv[4]) == L"wrong-client-first";
    std::ofstream out(argv[1], std::ios::binary);
    SkinData skin;
    skin.normal = base::narrow(argv[2]);
    skin.size = 64;

    // The name is one per session: another run (another build folder) may hold it for a while.
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 600 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        if (attempt > 0) ::Sleep(200);
        pipe = ::CreateNamedPipeW(current_cursor_pipe_name().c_str(),
                                  PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                  kPipeCapacity, kPipeCapacity, 0, nullptr);
    }
    if (pipe == INVALID_HANDLE_VALUE) {
        out << "pipe failed " << ::GetLastError() << "\n";
        return 3;
    }
    PROCESS_INFORMATION wrong{};
    if (wrong_client_first) {
        if (const DWORD error = start_process(own_folder() + L"tamberlo-desktop.exe", L"client", wrong)) {
            out << "wrong client start failed " << error << "\n";
            return 4;
        }
        if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
            out << "connect failed " << ::GetLastError() << "\n";
            return 5;
        }
    }
    const auto log = overlay_log();
    const auto log_start = size_of(log);
    PROCESS_INFORMATION pi{};
    if (const DWORD error = start_process(own_folder() + L"tamberlo-cursor.exe", L"", pi)) {
        out << "start failed " << error << "\n";
        return 4;
    }
    if (wrong_client_first) {
        // The wrong client is refused only once the overlay program has found the pipe busy.
        if (!wait_for_log(log, log_start, "The cursor pipe is busy; waiting for it"))
            out << "the overlay program never found the pipe busy\n";
        const std::uint32_t first = client_pid(pipe);
        out << "first client: " << (first == wrong.dwProcessId ? "the wrong one" : "another") << "\n";
        ::DisconnectNamedPipe(pipe);
        ::WaitForSingleObject(wrong.hProcess, 10000);
        ::CloseHandle(wrong.hThread);
        ::CloseHandle(wrong.hProcess);
    }
    if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
        out << "connect failed " << ::GetLastError() << "\n";
        return 5;
    }
    out << "client is the overlay: " << (client_pid(pipe) == pi.dwProcessId ? "yes" : "no") << "\n";

    Action::Init init;
    init.size = 48;
    init.opacity = 1;
    init.position = "top-left";
    init.system_cursor_visible = true;
    init.native_cursor_mode = false;
    send(pipe, init);
    send(pipe, Action::NativeSkin{1, NativeSkinRequest::Skin{skin}});
    out << "overlay mode: " << answer(pipe, 1) << "\n";

    send(pipe, Action::ChangeNativeCursorMode{true, std::nullopt, 48});
    send(pipe, Action::NativeSkin{2, NativeSkinRequest::Skin{skin}});
    out << "skin: " << answer(pipe, 2) << "\n";
    send(pipe, Action::NativeSkin{3, NativeSkinRequest::Size{64}});
    out << "size: " << answer(pipe, 3) << "\n";
    SkinData missing = skin;
    missing.normal += ".missing";
    send(pipe, Action::NativeSkin{4, NativeSkinRequest::Skin{missing}});
    out << "missing: " << answer(pipe, 4) << "\n";
    // A pack whose Arrow shows nothing would hide the pointer everywhere.
    SkinData blank;
    blank.normal = base::narrow(argv[3]);
    blank.size = 64;
    blank.native_pack = NativePackMap{{"Arrow", blank.normal}, {"Help", skin.normal}};
    send(pipe, Action::NativeSkin{5, NativeSkinRequest::Skin{blank}});
    out << "blank arrow: " << answer(pipe, 5) << "\n";
    out.flush();

    // A broken pipe ends the overlay program, which restores the cursors on its way out.
    ::CloseHandle(pipe);
    const DWORD waited = ::WaitForSingleObject(pi.hProcess, 20000);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    out << "overlay ended: " << (waited == WAIT_OBJECT_0 ? "yes" : "no") << " code " << code
        << "\n";
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return 0;
}
