// The fake presentation program. Run as powerpnt.exe, wpp.exe or wps.exe:
//   --register ProgID...     writes the ProgIDs under HKLM\Software\Classes, then exits
//   --unregister ProgID...   removes them, then exits
//   --control-file PATH      otherwise: serves its objects and writes {"port":N,"pid":P} to PATH
//                            once its control port on 127.0.0.1 listens (line-based JSON)
//   --setup PATH             requests to apply before serving, one JSON object per line

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "fake_model_win.h"

namespace {

using nlohmann::json;
using presentation_fake::Model;

constexpr UINT kRunRequest = WM_APP + 1;

struct Job {
    json request;
    json reply;
    HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Job() { ::CloseHandle(done); }
};

int write_registration(const std::vector<std::string>& progids, bool add) {
    for (const std::string& progid : progids) {
        const CLSID clsid = presentation_fake::progid_clsid(progid);
        if (clsid == CLSID_NULL) {
            std::fprintf(stderr, "unknown ProgID %s\n", progid.c_str());
            return 2;
        }
        const std::wstring key = L"Software\\Classes\\" + base::widen(progid);
        if (!add) {
            LSTATUS status = ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
            if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return 3;
            continue;
        }
        wchar_t text[64];
        ::StringFromGUID2(clsid, text, 64);
        HKEY handle = nullptr;
        if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (key + L"\\CLSID").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &handle, nullptr) != ERROR_SUCCESS) {
            return 4;
        }
        LSTATUS status = ::RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                          static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
        ::RegCloseKey(handle);
        if (status != ERROR_SUCCESS) return 5;
    }
    return 0;
}

json run_on_main(DWORD main_thread, const json& request) {
    if (Model::is_free_threaded(request)) return json();  // handled by the caller
    Job job;
    job.request = request;
    if (!::PostThreadMessageW(main_thread, kRunRequest, 0, reinterpret_cast<LPARAM>(&job))) {
        return json{{"ok", false}, {"error", "main thread gone"}};
    }
    // A member that hangs holds the main thread; the control port stays usable meanwhile.
    if (::WaitForSingleObject(job.done, 60000) != WAIT_OBJECT_0) {
        // The job stays referenced by the queued message: wait for it rather than free it.
        ::WaitForSingleObject(job.done, INFINITE);
    }
    return job.reply;
}

void serve_client(SOCKET client, Model& model, DWORD main_thread) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        int got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        buffer.append(chunk, static_cast<size_t>(got));
        if (buffer.size() > (1u << 22)) break;  // a line that never ends
        size_t end;
        while ((end = buffer.find('\n')) != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty()) continue;
            json reply;
            bool quit = false;
            try {
                json request = json::parse(line);
                quit = request.value("op", "") == "quit";
                reply = Model::is_free_threaded(request) ? model.handle(request) : run_on_main(main_thread, request);
            } catch (const std::exception& e) {
                reply = json{{"ok", false}, {"error", e.what()}};
            }
            std::string out = reply.dump() + "\n";
            ::send(client, out.data(), static_cast<int>(out.size()), 0);
            // The program ends only once its answer to quit is on its way: ending first could
            // cut the answer off, and the client would wait for one that never comes.
            if (quit && reply.value("ok", false)) ::PostThreadMessageW(main_thread, WM_QUIT, 0, 0);
        }
    }
    ::closesocket(client);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(base::narrow(argv[i]));
    if (!args.empty() && (args[0] == "--register" || args[0] == "--unregister")) {
        return write_registration(std::vector<std::string>(args.begin() + 1, args.end()), args[0] == "--register");
    }
    std::string control_file, setup_file;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--control-file") control_file = args[i + 1];
        if (args[i] == "--setup") setup_file = args[i + 1];
    }

    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 10;
    Model model;
    const DWORD main_thread = ::GetCurrentThreadId();
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on

    if (!setup_file.empty()) {
        std::ifstream in(std::filesystem::path(base::widen(setup_file)));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            json reply = model.handle(json::parse(line));
            if (!reply.value("ok", false)) {
                std::fprintf(stderr, "setup failed: %s\n", reply.dump().c_str());
                return 11;
            }
        }
    }

    WSADATA wsa;
    if (::WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 12;
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (listener == INVALID_SOCKET || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 8) != 0) {
        return 13;
    }
    int length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);

    std::thread([listener, &model, main_thread] {
        for (;;) {
            SOCKET client = ::accept(listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::thread(serve_client, client, std::ref(model), main_thread).detach();
        }
    }).detach();

    const std::string ready = json{{"port", port}, {"pid", ::GetCurrentProcessId()}}.dump();
    if (!control_file.empty()) {
        // Written aside and renamed, so that a reader never sees half of it.
        const std::wstring target = base::widen(control_file);
        const std::wstring temp = target + L".tmp";
        {
            std::ofstream out(std::filesystem::path(temp), std::ios::binary | std::ios::trunc);
            out << ready << "\n";
        }
        ::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    std::printf("presentation fake %s\n", ready.c_str());
    std::fflush(stdout);

    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kRunRequest) {
            auto* job = reinterpret_cast<Job*>(msg.lParam);
            try {
                const bool quit = job->request.value("op", "") == "quit";
                job->reply = quit ? json{{"ok", true}} : model.handle(job->request);
            } catch (const std::exception& e) {
                job->reply = json{{"ok", false}, {"error", e.what()}};
            }
            ::SetEvent(job->done);
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    model.handle(json{{"op", "revoke"}});
    ::closesocket(listener);
    ::CoUninitialize();
    ::ExitProcess(0);  // detached control threads may still sit in recv
}
