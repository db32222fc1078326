/*
 * Starts the fake as a separate process and talks to it over a loopback socket, one JSON line for
 * each request and reply. The constructor passes a fresh file name on the command line, polls that
 * file for the port and connects; a failing step leaves a reason and no socket, which is what ok()
 * tests. Later requests share the socket and a buffer of received bytes. The destructor asks the
 * fake to quit before it resorts to ending the process.
 */
#include "fake_client_win.h"

#include <winsock2.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/utf.h"

namespace presentation_fake {

using nlohmann::json;

std::wstring fake_dir() {
    wchar_t buffer[1024];
    DWORD n = ::GetEnvironmentVariableW(L"TAMBERLO_FAKE_DIR", buffer, 1024);
    // A variable that is unset or empty gives 0, and one too long for the buffer gives the size
    // needed, 1024 or more. Both fall back to the current folder.
    std::wstring dir = (n > 0 && n < 1024) ? std::wstring(buffer, n) : L".";
    for (wchar_t& c : dir) {
        if (c == L'/') c = L'\\';
    }
    return dir;
}

namespace {

// The caller owns the returned handle and must close it; null means the process did not start. pid
// may be null.
HANDLE start(const std::wstring& image, const std::wstring& args, DWORD* pid) {
    // With no separate application name, Windows takes the program from this line, so the quotes
    // keep a folder with spaces in one piece.
    std::wstring command = L"\"" + fake_dir() + L"\\" + image + L"\" " + args;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return nullptr;
    }
    ::CloseHandle(info.hThread);
    if (pid) *pid = info.dwProcessId;
    return info.hProcess;
}

}  // namespace

int run_fake(const std::wstring& image, const std::wstring& args) {
    HANDLE process = start(image, args, nullptr);
    if (!process) return -1;
    // Stays -1 when the wait times out, so a timeout and a failed start look the same to the
    // caller.
    DWORD code = static_cast<DWORD>(-1);
    // The first program started in a fresh Wine prefix can take over a minute on a busy machine.
    if (::WaitForSingleObject(process, 180000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    return static_cast<int>(code);
}

FakeProcess::FakeProcess(const std::wstring& image) {
    // A static local, so Winsock is started once however many fakes a test program creates.
    static const bool winsock = [] {
        WSADATA wsa;
        return ::WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }();
    if (!winsock) {
        failure_ = "WSAStartup failed";
        return;
    }
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    // Process id and counter keep names apart between test programs and between fakes in one
    // program. A leftover file of that name is deleted before the start, or its old port would be
    // read.
    const std::wstring control = std::wstring(temp) + L"presentation-fake-" + std::to_wstring(::GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(::InterlockedIncrement(&counter)) + L".json";
    ::DeleteFileW(control.c_str());
    process_ = start(image, L"--control-file \"" + control + L"\"", &pid_);
    if (!process_) {
        failure_ = "could not start the fake";
        return;
    }
    int port = 0;
    for (int i = 0; i < 600 && port == 0; ++i) {  // Wine may take seconds to start a process
        std::ifstream in{std::filesystem::path(control)};
        // Parsing without exceptions turns an absent or half-written file into a discarded value,
        // and the next round tries again.
        json ready = json::parse(in, nullptr, false);
        if (!ready.is_discarded() && ready.contains("port")) {
            port = ready["port"].get<int>();
            break;
        }
        // Doubles as the pause between tries: 600 rounds of 50 ms allow about 30 seconds, and a
        // fake that dies early is noticed at once.
        if (::WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) {
            failure_ = "the fake ended at start";
            return;
        }
    }
    ::DeleteFileW(control.c_str());
    if (port == 0) {
        failure_ = "the fake did not report its control port";
        return;
    }
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (s == INVALID_SOCKET || ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (s != INVALID_SOCKET) ::closesocket(s);
        failure_ = "could not connect to the control port";
        return;
    }
    // A stand-in that stops answering fails the case that asked, instead of hanging the program.
    const DWORD answer_ms = 60000;
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&answer_ms), sizeof answer_ms);
    // Set last, because a valid socket is what makes ok() true.
    socket_ = static_cast<uintptr_t>(s);
}

FakeProcess::~FakeProcess() {
    if (ok()) {
        request(json{{"op", "quit"}});
        ::closesocket(static_cast<SOCKET>(socket_));
    }
    if (process_) {
        // Runs even if the connection failed, so a started fake is not left behind; it gets 10
        // seconds to end by itself.
        if (::WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0) ::TerminateProcess(process_, 1);
        ::CloseHandle(process_);
    }
}

json FakeProcess::request(const json& line) {
    if (!ok()) return json{{"ok", false}, {"error", failure_}};
    const SOCKET s = static_cast<SOCKET>(socket_);
    const std::string out = line.dump() + "\n";
    if (::send(s, out.data(), static_cast<int>(out.size()), 0) != static_cast<int>(out.size())) {
        return json{{"ok", false}, {"error", "send failed"}};
    }
    size_t end;
    // A reply may come in several pieces, so reading goes on until a line break is in the buffer.
    // Bytes after it stay for the next request.
    while ((end = buffer_.find('\n')) == std::string::npos) {
        char chunk[65536];
        int got = ::recv(s, chunk, sizeof chunk, 0);
        if (got <= 0) {
            const bool silent = got < 0 && ::WSAGetLastError() == WSAETIMEDOUT;
            return json{{"ok", false}, {"error", silent ? "no answer on the control port within 60 s" : "control port closed"}};
        }
        buffer_.append(chunk, static_cast<size_t>(got));
    }
    std::string reply = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    // A malformed reply gives a discarded value instead of an exception; must() rejects it because
    // it is not an object.
    return json::parse(reply, nullptr, false);
}

json FakeProcess::must(const json& line) {
    json reply = request(line);
    if (!reply.is_object() || !reply.value("ok", false)) {
        throw std::runtime_error("fake refused " + line.dump() + ": " + reply.dump());
    }
    return reply;
}

json FakeProcess::log() {
    return must(json{{"op", "log"}})["calls"];
}

json FakeProcess::calls() {
    json out = json::array();
    // Keeps the log's order and leaves out reference counting and refused calls.
    for (json& call : log()) {
        if (call["op"] == "names" || call["op"] == "invoke") out.push_back(std::move(call));
    }
    return out;
}

}  // namespace presentation_fake
