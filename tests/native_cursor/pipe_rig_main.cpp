// Stands in for the main program at the far end of the cursor pipe. Built as tamberlo-desktop.exe
// in a folder of its own beside a copy of tamberlo-cursor.exe, because the overlay program talks
// only to that server. It starts the overlay program, sends Init and native-skin requests, and
// writes one line per answer to the file named by its first argument:
//   rig <answers file> <skin image path>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf.h"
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    std::ofstream out(argv[1], std::ios::binary);
    SkinData skin;
    skin.normal = base::narrow(argv[2]);
    skin.size = 64;

    // The name is one per session: another run (another build folder) may hold it for a while.
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 600 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        if (attempt > 0) ::Sleep(200);
        pipe = ::CreateNamedPipeW(L"\\\\.\\pipe\\tamberlo_cursor",
                                  PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                  kPipeCapacity, kPipeCapacity, 0, nullptr);
    }
    if (pipe == INVALID_HANDLE_VALUE) {
        out << "pipe failed " << ::GetLastError() << "\n";
        return 3;
    }
    std::wstring overlay = own_folder() + L"tamberlo-cursor.exe";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Under Wine a process start now and then fails with an internal error while the session is
    // busy starting other programs; a few tries a moment apart get through.
    bool started = false;
    DWORD start_error = 0;
    for (int attempt = 0; attempt < 10 && !started; ++attempt) {
        if (attempt > 0) ::Sleep(500);
        started = ::CreateProcessW(overlay.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &si, &pi);
        if (!started) start_error = ::GetLastError();
    }
    if (!started) {
        out << "start failed " << start_error << "\n";
        return 4;
    }
    if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) {
        out << "connect failed " << ::GetLastError() << "\n";
        return 5;
    }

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
