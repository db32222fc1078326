#pragma once
// What the overlay benchmarks' stand-ins for the main program share: they print their findings a
// line at a time, write actions to the cursor pipe and start the overlay program that sits beside
// them (the overlay talks only to a server named tamberlo-desktop.exe in its own folder).

#include <windows.h>

#include <cstdio>
#include <string>

#include "cursor_protocol/pipe_name.h"
#include "cursor_protocol/types.h"
#include "cursor_protocol/wire.h"

namespace overlay_bench {

// One line of the benchmark's output, out at once so that the script reading it sees it.
inline void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// One action on the pipe, as the main program writes it.
inline bool send(HANDLE pipe, const cursor_protocol::Action& action) {
    auto bytes = cursor_protocol::encode_pipe_message(action);
    DWORD written = 0;
    return bytes && WriteFile(pipe, bytes->data(), static_cast<DWORD>(bytes->size()), &written,
                              nullptr) != FALSE;
}

// The cursor pipe's server end, as the main program makes it; INVALID_HANDLE_VALUE (and a FAIL
// line) when it cannot. Another run on the same Wine prefix may still hold the fixed name for a
// moment: it is asked for again for up to 30 s.
inline HANDLE create_pipe() {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 300 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        pipe = CreateNamedPipeW(cursor_protocol::current_cursor_pipe_name().c_str(),
                                PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 65536,
                                65536, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) Sleep(100);
    }
    if (pipe == INVALID_HANDLE_VALUE)
        say("FAIL cannot create the pipe: " + std::to_string(GetLastError()));
    return pipe;
}

// Starts tamberlo-cursor.exe from this program's folder; false (and a FAIL line) when it cannot.
inline bool start_overlay(PROCESS_INFORMATION& process) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe(self);
    exe = exe.substr(0, exe.find_last_of(L'\\') + 1) + L"tamberlo-cursor.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    process = PROCESS_INFORMATION{};
    if (CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process))
        return true;
    say("FAIL cannot start the overlay: " + std::to_string(GetLastError()));
    return false;
}

}  // namespace overlay_bench
