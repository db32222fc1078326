// A stand-in for the overlay program at the other end of the cursor pipe.
//
//   cursor_pipe_client            connects to %CURSOR_PIPE_NAME%, appends each message it reads to
//                                 %CURSOR_PIPE_REPORT% as one line of hex, and answers NativeSkin
//                                 requests by the file name of the skin's `normal` path:
//                                   "answer-ok"     success
//                                   "answer-error"  failure with REPLACEMENT_INACTIVE
//                                   "answer-stale"  an answer with another id, then success
//                                   anything else   never answers
//                                 A ChangeSkin whose `normal` names "exit" ends the program.
//   with %CURSOR_PIPE_MODE% "squat": creates the pipe itself, writes "ready" to the report, and waits.

#include <windows.h>

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "base/utf.h"
#include "cursor_protocol/wire.h"

namespace {

namespace cp = cursor_protocol;

constexpr char kReplacementInactive[] = "The Windows cursor replacement mode is inactive";

std::wstring env(const wchar_t* name) {
    wchar_t buffer[1024];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 1024);
    return n > 0 && n < 1024 ? std::wstring(buffer, n) : std::wstring();
}

void report(const std::wstring& path, const std::string& line) {
    HANDLE f = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(f);
}

std::string hex(const std::uint8_t* data, DWORD n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (DWORD i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

bool answer(HANDLE pipe, const cp::NativeSkinResult& result) {
    const auto bytes = cp::encode_native_skin_result(result);
    DWORD written = 0;
    return ::WriteFile(pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int squat(const std::wstring& name, const std::wstring& report_path) {
    HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                     65536, 65536, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        report(report_path, "squat-failed " + std::to_string(::GetLastError()));
        return 1;
    }
    report(report_path, "ready");
    ::Sleep(60000);
    return 0;
}

}  // namespace

// The last component of a path written with either separator.
std::string file_name(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int main() {
    const std::wstring name = env(L"CURSOR_PIPE_NAME");
    const std::wstring report_path = env(L"CURSOR_PIPE_REPORT");
    if (env(L"CURSOR_PIPE_MODE") == L"squat") return squat(name, report_path);

    HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        report(report_path, "connect-failed " + std::to_string(::GetLastError()));
        return 1;
    }
    DWORD mode = PIPE_READMODE_MESSAGE;
    ::SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    std::vector<std::uint8_t> buffer(cp::kPipeCapacity);
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
            report(report_path, "read-failed " + std::to_string(::GetLastError()));
            return 0;
        }
        report(report_path, hex(buffer.data(), n));
        auto action = cp::decode_action(std::span(buffer.data(), n));
        if (!action) {
            report(report_path, "invalid " + action.error());
            return 1;
        }
        if (const auto* change = std::get_if<cp::Action::ChangeSkin>(&action->value)) {
            if (change->skin && file_name(change->skin->normal) == "exit") return 0;
        }
        const auto* native = std::get_if<cp::Action::NativeSkin>(&action->value);
        if (!native) continue;
        const auto* skin = std::get_if<cp::NativeSkinRequest::Skin>(&native->request.value);
        const std::string what = skin && skin->skin ? file_name(skin->skin->normal) : "";
        if (what == "answer-ok") {
            answer(pipe, {native->id, {}});
        } else if (what == "answer-error") {
            answer(pipe, {native->id, std::unexpected(std::string(kReplacementInactive))});
        } else if (what == "answer-stale") {
            answer(pipe, {native->id + 1000, std::unexpected(std::string("stale"))});
            answer(pipe, {native->id, {}});
        }
    }
}
