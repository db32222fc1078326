// Stands in for tamberlo-desktop.exe in the overlay's end-to-end test: serves the cursor pipe,
// starts the overlay program the way the main program does (tamberlo-topcursor.exe, else
// tamberlo-cursor.exe, from its own folder), sends a fixed conversation and then waits to be
// killed. It writes what the test needs beside itself: overlay.pid, reply.txt, launch.txt.

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/win/unique_handle.h"
#include "cursor_protocol/pipe_name.h"
#include "cursor_protocol/types.h"
#include "cursor_protocol/wire.h"

namespace {

using cursor_protocol::Action;

std::wstring own_folder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L"\\/") + 1);
}

void write_text(const std::wstring& name, const std::string& text) {
    std::ofstream(std::filesystem::path(own_folder() + name), std::ios::binary) << text;
}

// ShellExecuteEx so that the test learns the overlay's process id.
HANDLE start(const wchar_t* program) {
    const std::wstring path = own_folder() + program;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info) || !info.hProcess) return nullptr;
    return info.hProcess;
}

bool send(HANDLE pipe, const Action& action) {
    const auto bytes = cursor_protocol::encode_action_bytes(action);
    DWORD written = 0;
    return ::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE;
}

}  // namespace

int main() {
    // Other suites in the same Wine prefix may be serving the session's pipe: wait for it.
    const std::wstring name = cursor_protocol::current_cursor_pipe_name();
    base::win::UniqueFileHandle pipe;
    for (int attempt = 0; attempt < 1200 && !pipe; ++attempt) {
        pipe.reset(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 65536, 65536, 0,
                                      nullptr));
        if (!pipe) ::Sleep(100);
    }
    if (!pipe) return 2;

    std::string launch = "tamberlo-topcursor.exe";
    HANDLE overlay = start(L"tamberlo-topcursor.exe");
    if (!overlay) {
        launch = "tamberlo-cursor.exe";
        overlay = start(L"tamberlo-cursor.exe");
    }
    if (!overlay) return 3;
    write_text(L"launch.txt", launch);
    write_text(L"overlay.pid", std::to_string(::GetProcessId(overlay)));

    if (!::ConnectNamedPipe(pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return 4;
    send(pipe.get(), Action::Init{std::nullopt, 64.0, 0.9, "top-left", false, true, true, false, false});
    cursor_protocol::SkinData skin;
    skin.normal = "C:\\skins\\missing.png";
    skin.size = 256;
    send(pipe.get(), Action::ChangeSkin{skin});
    send(pipe.get(), Action::ChangeSize{96.0});
    send(pipe.get(), Action::SetOpacity{0.8});
    send(pipe.get(), Action::SetPosition{"bottom-right"});
    send(pipe.get(), Action::ToggleVisible{});
    send(pipe.get(), Action::ToggleVisible{});
    send(pipe.get(), Action::NativeSkin{0, cursor_protocol::NativeSkinRequest::Size{48.0}});

    // The answer to the request (the overlay is in overlay mode, so it refuses).
    std::string answer(65536, '\0');
    DWORD read = 0;
    if (::ReadFile(pipe.get(), answer.data(), static_cast<DWORD>(answer.size()), &read, nullptr)) {
        answer.resize(read);
        const auto result = cursor_protocol::decode_native_skin_result(
            std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()));
        write_text(L"reply.txt", !result ? "undecodable: " + result.error()
                                 : result->result ? "id " + std::to_string(result->id) + ": ok"
                                                  : "id " + std::to_string(result->id) + ": " + result->result.error());
    } else {
        write_text(L"reply.txt", "read failed");
    }
    ::Sleep(INFINITE);  // until the test kills this process, as when the main program is killed
}
