// The pipe client against a pipe server in this process: messages into cells, the native-skin
// answer, every way the conversation ends and the server check. pipe_client_bench_main.cpp prints
// how soon a change arrives.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/win/unique_handle.h"
#include "cursor_protocol/wire.h"
#include "pipe_client_win.h"

namespace tamberlo_cursor {
namespace {

using cursor_protocol::Action;
using namespace std::chrono_literals;

// The process id keeps test runs at the same time apart, and the counter keeps the tests within
// one run apart.
std::wstring unique_pipe_name() {
    static std::atomic<int> counter{0};
    return L"\\\\.\\pipe\\tamberlo_cursor_test_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
           std::to_wstring(counter++);
}

// Polls about once a millisecond and returns false when the limit passes. `pred` runs again on
// each round, so any side effect it has must bear repeating.
template <class Pred>
bool wait_for(Pred pred, std::chrono::milliseconds limit = 5000ms) {
    const auto until = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// One pipe instance plus the client thread that talks to it. `name` must stay declared before
// `pipe`, whose initializer uses it. The pipe exists from construction, so the client finds it
// however early its thread runs. The client works on a copy of `context`; tests see its results
// because both copies point to the same cells.
struct Server {
    std::wstring name = unique_pipe_name();
    base::win::UniqueFileHandle pipe{::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                                        65536, 65536, 0, nullptr)};
    PipeContext context;
    std::thread client;

    // Starts the client and accepts its connection.
    void start(PipeClientOptions options) {
        ASSERT_TRUE(pipe);
        // Replaces whatever name the caller gave, which is why tests can leave pipe_name empty.
        options.pipe_name = name;
        client = std::thread([this, options] { pipe_client(context, options); });
        // The client may connect before this call is reached. It then returns FALSE with
        // ERROR_PIPE_CONNECTED, which is a success here.
        const BOOL connected = ::ConnectNamedPipe(pipe.get(), nullptr);
        ASSERT_TRUE(connected || ::GetLastError() == ERROR_PIPE_CONNECTED);
    }
    // Accepts any server, because the default check would refuse this test process.
    void start() { start(PipeClientOptions{.pipe_name = {}, .verify_server = [](HANDLE) { return base::Status{}; }}); }
    void send(const cursor_protocol::Bytes& bytes) {
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    }
    void send(const Action& action) { send(cursor_protocol::encode_action_bytes(action)); }
    // Returns one whole message, or empty bytes when the read fails. Blocks until the client
    // writes or goes away.
    cursor_protocol::Bytes receive() {
        cursor_protocol::Bytes bytes(65536);
        DWORD read = 0;
        if (!::ReadFile(pipe.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) return {};
        bytes.resize(read);
        return bytes;
    }
    // Blocks until the client thread ends, so the conversation must already be over or about to
    // end by itself. A second call does nothing.
    void finish() {
        if (client.joinable()) client.join();
    }
    // The order matters: closing the pipe wakes a client blocked in ReadFile. Joining first would
    // wait forever on a client that is still listening.
    ~Server() {
        pipe.reset();
        finish();
    }
};

// Both the level and the whole message text must match exactly.
bool logged(const base::log::Capture& capture, base::log::Level level, const std::string& message) {
    for (const auto& line : capture.lines())
        if (line.level == level && line.message == message) return true;
    return false;
}

TEST(PipeClient, AppliesMessagesAndEndsWhenTheServerGoesAway) {
    base::log::Capture capture;
    Server server;
    server.start();
    server.send(Action::Init{std::nullopt, 48.0, 0.5, "top-right", false, true, false, true, false});
    server.send(Action::ChangeSize{167.0});
    // The client handles messages one after another, so once the size is 167 rather than Init's
    // 48, Init has been applied in full and the checks below need no wait of their own.
    ASSERT_TRUE(wait_for([&] { return server.context.cells.size->get() == 167.0; }));
    EXPECT_EQ(server.context.cells.position->get(), "top-right");
    EXPECT_EQ(server.context.cells.native_cursor_mode->get(), std::optional<bool>(false));
    EXPECT_FALSE(server.context.cells.exit->get());

    server.pipe.reset();  // the main program exits
    // Once the join returns, the exit cell and the last log lines are final and can be checked
    // without polling.
    server.finish();
    EXPECT_TRUE(server.context.cells.exit->get());
    EXPECT_TRUE(logged(capture, base::log::Level::Info, "Connected to the server!"));
    EXPECT_TRUE(logged(capture, base::log::Level::Info, "ChangeSize: 167"));
    EXPECT_TRUE(logged(capture, base::log::Level::Info, "Server has disconnected."));
}

TEST(PipeClient, AnswersANativeSkinRequestWithTheTicksOutcome) {
    Server server;
    server.start();
    // The request needs its own thread to answer it, since this one blocks in receive() until the
    // reply arrives.
    std::thread tick([cells = server.context.cells] {
        wait_for([&] {
            // The exchange empties the slot in the same locked statement, so a request is taken
            // once. The lock is released before the reply is sent.
            auto taken = std::exchange(*cells.pending_native_request->lock(), std::nullopt);
            if (!taken) return false;
            taken->reply.send(base::fail("no such skin"));
            return true;
        });
    });
    server.send(Action::NativeSkin{41, cursor_protocol::NativeSkinRequest::Size{64.0}});
    const auto answer = server.receive();
    tick.join();
    // The id 41 comes back unchanged, tying the answer to its request.
    EXPECT_EQ(cursor_protocol::decode_native_skin_result(answer),
              (cursor_protocol::NativeSkinResult{41, base::fail("no such skin")}));
    // The conversation goes on after the answer.
    server.send(Action::SetOpacity{0.25});
    EXPECT_TRUE(wait_for([&] { return server.context.cells.opacity->get() == 0.25; }));
}

TEST(PipeClient, EndsOnAMessageThatDoesNotDecode) {
    base::log::Capture capture;
    Server server;
    server.start();
    // Read as a little-endian number these bytes are 13, one past the last valid index, 12. The
    // server's end stays open, so the client has to end by itself.
    server.send(cursor_protocol::Bytes{13, 0, 0, 0});
    server.finish();
    EXPECT_TRUE(server.context.cells.exit->get());
    EXPECT_TRUE(logged(capture, base::log::Level::Error,
                       "Invalid cursor message: invalid value: integer `13`, expected variant index 0 <= i < 13"));
}

TEST(PipeClient, MessageLargerThanTheBufferEndsTheConversationWithAWarning) {
    base::log::Capture capture;
    Server server;
    server.start();
    // The write completes only once the message is read or the client goes away.
    std::thread writer([&] {
        // One byte over the client's buffer is enough. The content does not matter, because the
        // read fails before anything is decoded.
        cursor_protocol::Bytes big(cursor_protocol::kPipeCapacity + 1, 0);
        DWORD written = 0;
        ::WriteFile(server.pipe.get(), big.data(), static_cast<DWORD>(big.size()), &written, nullptr);
    });
    server.finish();  // the client closed its end, so the write fails and returns
    writer.join();
    EXPECT_TRUE(server.context.cells.exit->get());
    // 234 is ERROR_MORE_DATA. Only ERROR_BROKEN_PIPE counts as a normal disconnect, so this one is
    // logged as a warning.
    EXPECT_TRUE(logged(capture, base::log::Level::Warn, "ReadFile failed with error: 234"));
}

TEST(PipeClient, WithoutAServerItWarnsAndSetsExit) {
    base::log::Capture capture;
    PipeContext context;
    // Runs on the test's own thread. No pipe has this name, so the open fails with an error other
    // than busy and returns at once instead of using up the default ten seconds.
    pipe_client(context, PipeClientOptions{.pipe_name = unique_pipe_name(), .verify_server = {}});
    EXPECT_TRUE(context.cells.exit->get());
    EXPECT_TRUE(logged(capture, base::log::Level::Warn, "Failed to connect to the server."));
}

TEST(PipeClient, RefusesAServerThatIsNotTheMainProgram) {
    base::log::Capture capture;
    Server server;
    server.start(PipeClientOptions{});  // the real check: this test program is not tamberlo-desktop.exe
    server.send(Action::Init{std::nullopt, 48.0, 0.5, "top-left", false, false, false, false, false});
    server.finish();
    EXPECT_TRUE(server.context.cells.exit->get());
    // The Init above would have stored false here, so an empty optional shows that it was never
    // handled.
    EXPECT_FALSE(server.context.cells.native_cursor_mode->get().has_value()) << "Init must not be applied";
    // The message contains full paths that differ between machines, so it is searched by its fixed
    // parts instead of going through logged().
    bool refused = false;
    for (const auto& line : capture.lines())
        refused |= line.level == base::log::Level::Error && line.message.starts_with("Refusing the cursor pipe: ") &&
                   line.message.find("tamberlo-desktop.exe") != std::string::npos;
    EXPECT_TRUE(refused);
}

TEST(PipeClient, ServerCheckNamesTheExpectedProgram) {
    Server server;
    // With an empty verify_server the client skips its own check and stays connected while the
    // test calls the check directly.
    server.start(PipeClientOptions{.pipe_name = {}, .verify_server = {}});
    // Both ends belong to this process, so the server found is the test program, and the error
    // should name both it and the program expected beside it.
    const auto verdict = verify_pipe_server(server.pipe.get());  // from the server's side: its own process
    ASSERT_FALSE(verdict);
    EXPECT_NE(verdict.error().find("\\tamberlo_cursor_win_test.exe"), std::string::npos) << verdict.error();
    EXPECT_NE(verdict.error().find("\\tamberlo-desktop.exe"), std::string::npos) << verdict.error();
}

// A server that refuses a client and listens again: the overlay waits for the busy pipe instead
// of giving up on its first try, and gives up only when the wait runs out.
TEST(PipeClient, WaitsForABusyPipeUntilTheServerListensAgain) {
    const std::wstring name = unique_pipe_name();
    base::win::UniqueFileHandle pipe{::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                                        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                                        65536, 65536, 0, nullptr)};
    ASSERT_TRUE(pipe);
    // The pipe allows a single instance, so while this handle holds it, further opens fail with
    // ERROR_PIPE_BUSY.
    base::win::UniqueFileHandle squatter{
        ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_TRUE(squatter && squatter.get() != nullptr);
    ASSERT_TRUE(::ConnectNamedPipe(pipe.get(), nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED);

    // Held all along: the wait runs out with the system's busy text.
    base::log::Capture capture;
    const auto started = Clock::now();
    auto refused = open_cursor_pipe(name, 300, "test");
    ASSERT_FALSE(refused);
    // Slightly under 300 because the deadline is counted with GetTickCount64, which advances in
    // steps of several milliseconds.
    EXPECT_GE(Clock::now() - started, 290ms);
    // ERROR_PIPE_BUSY is 231, or 0xE7, and HRESULT_FROM_WIN32 puts 0x8007 in front of it.
    EXPECT_NE(refused.error().find("(0x800700E7)"), std::string::npos) << refused.error();
    EXPECT_TRUE(logged(capture, base::log::Level::Info, "The cursor pipe is busy; waiting for it"));

    // Freed after a while: the waiting client gets the pipe.
    auto waiting = std::async(std::launch::async, [&] { return open_cursor_pipe(name, 5000, "test"); });
    std::this_thread::sleep_for(300ms);
    // A zero timeout only asks for the state: after 300 ms the open must still be retrying.
    ASSERT_EQ(waiting.wait_for(0ms), std::future_status::timeout) << "it must wait while the pipe is busy";
    ::DisconnectNamedPipe(pipe.get());
    squatter.reset();
    // Disconnecting alone does not let a new client in. This call makes the instance listen again,
    // which ends the other thread's wait, and it blocks until that thread has connected.
    const BOOL connected = ::ConnectNamedPipe(pipe.get(), nullptr);
    ASSERT_TRUE(connected || ::GetLastError() == ERROR_PIPE_CONNECTED);
    auto opened = waiting.get();
    ASSERT_TRUE(opened) << opened.error();
    // open_cursor_pipe returned a raw handle, so the test takes ownership here.
    base::win::UniqueFileHandle client(*opened);
    const char hello[] = "hi";
    DWORD n = 0;
    ASSERT_TRUE(::WriteFile(client.get(), hello, 2, &n, nullptr));
    char got[4] = {};
    ASSERT_TRUE(::ReadFile(pipe.get(), got, sizeof got, &n, nullptr));
    // Two bytes were sent without a terminator, so the length has to come from `n`.
    EXPECT_EQ(std::string(got, n), "hi");
}

}  // namespace
}  // namespace tamberlo_cursor
