// How soon a size change reaches the overlay's cell: the time from a pipe server's write in this
// process to the pipe client's cell update, over 300 changes. Prints the figures; run by hand
// under Wine.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/win/unique_handle.h"
#include "cursor_protocol/wire.h"
#include "pipe_client_win.h"

int main() {
    using tamberlo_cursor::Clock;
    const std::wstring name = L"\\\\.\\pipe\\tamberlo_cursor_bench_" + std::to_wstring(::GetCurrentProcessId());
    base::win::UniqueFileHandle pipe{::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                                        65536, 65536, 0, nullptr)};
    if (!pipe) return std::fprintf(stderr, "could not create the pipe\n"), 1;
    base::log::Capture quiet;  // keep the client's log lines out of the figures
    tamberlo_cursor::PipeContext context;
    tamberlo_cursor::PipeClientOptions options;
    options.pipe_name = name;
    options.verify_server = [](HANDLE) { return base::Status{}; };
    std::thread client([&] { tamberlo_cursor::pipe_client(context, options); });
    if (!::ConnectNamedPipe(pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED)
        return std::fprintf(stderr, "the client did not connect\n"), 1;

    std::vector<double> micros;
    for (int i = 1; i <= 300; ++i) {
        const double size = 100.0 + i;
        const auto bytes = cursor_protocol::encode_action_bytes(cursor_protocol::Action::ChangeSize{size});
        const auto written = Clock::now();
        DWORD n = 0;
        if (!::WriteFile(pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) break;
        while (context.cells.size->get() != size) std::this_thread::yield();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - written).count());
    }
    pipe.reset();  // the client ends once the server has gone
    client.join();
    if (micros.empty()) return 1;
    std::sort(micros.begin(), micros.end());
    std::printf("ChangeSize write to cell update: median %.1f us, p90 %.1f us, max %.1f us (%zu samples)\n",
                micros[micros.size() / 2], micros[micros.size() * 9 / 10], micros.back(), micros.size());
    return 0;
}
