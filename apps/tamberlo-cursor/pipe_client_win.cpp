/*
 * Runs the client end of a message-mode named pipe on a detached thread. start_pipe_client copies
 * the app's shared cells into a PipeContext and hands it to pipe_client, which opens the pipe,
 * switches it to message reads, runs the server check and only then starts reading. Each message
 * goes to handle_message, whose outcome may carry a reply to write back or end the loop. Each
 * return from pipe_client sets the exit cell, with an opened pipe closed first.
 */
#include "pipe_client_win.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/utf.h"
#include "base/win/unique_handle.h"
#include "cursor_app.h"
#include "panic_win.h"
#include "program.h"
#include "system_cursor/win_error.h"

namespace tamberlo_cursor {
namespace {

// A null module gives this process's own executable. The result is empty when the call fails.
std::wstring module_path(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A truncated path reports the full buffer size, so only a smaller length is complete: 260
        // in a buffer of 260 means another round with 520.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The long form, so that a path written with short (8.3) names compares equal to its long form.
std::wstring long_form(const std::wstring& path) {
    std::wstring out(32768, L'\0');
    const DWORD length = ::GetLongPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
    // On failure, such as a path that does not exist, the comparison goes on with the path as
    // given. A length of out.size() or more is the size needed, not text written.
    if (length == 0 || length >= out.size()) return path;
    out.resize(length);
    return out;
}

// Ordinal and case-insensitive, so the result does not depend on the user's locale.
bool same_path(const std::wstring& a, const std::wstring& b) {
    const std::wstring la = long_form(a), lb = long_form(b);
    return ::CompareStringOrdinal(la.c_str(), static_cast<int>(la.size()), lb.c_str(), static_cast<int>(lb.size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace

base::Status verify_pipe_server(HANDLE pipe) {
    ULONG pid = 0;
    if (!::GetNamedPipeServerProcessId(pipe, &pid))
        return base::fail("the pipe's server cannot be identified: " + system_cursor::last_error_text());
    // The limited right is enough for QueryFullProcessImageNameW and is granted in more cases than
    // full query access.
    base::win::UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return base::fail("the pipe's server process " + std::to_string(pid) +
                          " cannot be opened: " + system_cursor::last_error_text());
    std::wstring image(32768, L'\0');
    DWORD size = static_cast<DWORD>(image.size());
    if (!::QueryFullProcessImageNameW(process.get(), 0, image.data(), &size))
        return base::fail("the pipe's server program cannot be read: " + system_cursor::last_error_text());
    // `size` went in as the buffer's capacity and came back as the path's length without the
    // terminator.
    image.resize(size);

    std::wstring expected = module_path(nullptr);
    const auto slash = expected.find_last_of(L"\\/");
    // For C:\App\x.exe the last slash is at 6, so the first 7 characters, C:\App\, are kept. If
    // module_path failed, only the bare file name remains, which no full image path equals, so the
    // server is refused.
    expected = (slash == std::wstring::npos ? std::wstring() : expected.substr(0, slash + 1)) + L"tamberlo-desktop.exe";
    if (!same_path(image, expected))
        return base::fail("the pipe's server is " + base::narrow(image) + ", not " + base::narrow(expected));
    return {};
}

// The handle comes back raw, and the caller has to close it. A `wait_ms` of 0 means a single try.
base::Result<HANDLE> open_cursor_pipe(const std::wstring& name, DWORD wait_ms, std::string_view log_target) {
    const ULONGLONG deadline = ::GetTickCount64() + wait_ms;
    bool told = false;
    for (;;) {
        // Identification only: the server may learn who we are, never act as us.
        HANDLE pipe = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE && pipe != nullptr) return pipe;
        const DWORD code = ::GetLastError();
        const ULONGLONG now = ::GetTickCount64();
        // Busy: another client holds the one instance (the server refuses it and listens again).
        // Any other failure (no server at all) ends the wait at once.
        if (code != ERROR_PIPE_BUSY || now >= deadline)
            return base::fail(system_cursor::hresult_text(HRESULT_FROM_WIN32(code)));
        if (!told) {
            base::log::info(log_target, "The cursor pipe is busy; waiting for it");
            told = true;
        }
        // `now` is below `deadline` here, so the subtraction cannot wrap, and the result is at
        // most `wait_ms`. A successful wait reserves nothing: another client may take the pipe
        // first, so the loop opens it again.
        const DWORD left = static_cast<DWORD>(deadline - now);
        // Returns at once when the pipe vanished; the sleep keeps that from spinning.
        if (!::WaitNamedPipeW(name.c_str(), std::min<DWORD>(left, 1000))) ::Sleep(std::min<DWORD>(left, 50));
    }
}

void pipe_client(PipeContext context, PipeClientOptions options) {
    const std::string_view target = context.identity.target;
    const auto finish = [&] { context.cells.exit->set(true); };

    auto opened = open_cursor_pipe(options.pipe_name, options.connect_wait_ms, target);
    if (!opened) {
        base::log::warn(target, "Could not open the cursor pipe: " + opened.error());
        base::log::warn(target, "Failed to connect to the server.");
        return finish();
    }
    base::win::UniqueFileHandle pipe(*opened);
    // A client handle starts in byte mode, where one read could return part of a message or
    // several joined together.
    DWORD mode = PIPE_READMODE_MESSAGE;
    if (!::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) {
        base::log::error(target, "Could not configure the cursor pipe: " + system_cursor::last_error_text());
        // Closed by hand because the destructor would run only after finish() had set exit.
        pipe.reset();
        return finish();
    }
    // This comes before the first read, so nothing a refused server sends is handled. An empty
    // function skips the check.
    if (options.verify_server) {
        if (auto trusted = options.verify_server(pipe.get()); !trusted) {
            base::log::error(target, "Refusing the cursor pipe: " + trusted.error());
            pipe.reset();
            return finish();
        }
    }
    base::log::info(target, "Connected to the server!");

    // A message longer than this makes ReadFile fail with ERROR_MORE_DATA, which ends the
    // conversation.
    std::vector<std::uint8_t> buffer(cursor_protocol::kPipeCapacity, 0);
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            const DWORD code = ::GetLastError();
            if (code == ERROR_BROKEN_PIPE)
                base::log::info(target, "Server has disconnected.");
            else
                base::log::warn(target, "ReadFile failed with error: " + std::to_string(code));
            break;
        }
        // Only the first `read` bytes belong to this message; the rest of the buffer may still
        // hold an earlier one.
        auto outcome = handle_message(context, std::span(buffer.data(), read));
        if (outcome.end) break;
        if (outcome.reply) {
            DWORD written = 0;
            if (!::WriteFile(pipe.get(), outcome.reply->data(), static_cast<DWORD>(outcome.reply->size()), &written,
                             nullptr)) {
                base::log::error(target,
                                 "Could not reply to the cursor skin request: " + system_cursor::last_error_text());
                break;
            }
        }
    }
    pipe.reset();
    finish();
}

// Success means only that the thread started. A failed connection shows up later, through the exit
// cell.
base::Status start_pipe_client(CursorApp& app, LoopWaker waker) {
    PipeContext context;
    context.cells = app.cells;
    context.identity = program();
    context.set_content_protected = [window = app.window](bool on) { window->set_content_protected(on); };
    context.on_message = [waker] { waker.wake(); };
    // A separate copy, since `context` is moved into pipe_client and the second callback still
    // needs the cell.
    auto exit_cell = app.cells.exit;
    try {
        std::thread([context = std::move(context), exit_cell]() mutable {
            run_thread_body([&] { pipe_client(std::move(context)); }, [&] { exit_cell->set(true); });
        }).detach();
    } catch (const std::system_error& e) {
        // No thread exists in this case, so exit stays unset and the caller learns of the failure
        // from the returned status.
        return base::fail(std::string("Could not start the pipe client: ") + e.what());
    }
    return {};
}

}  // namespace tamberlo_cursor
