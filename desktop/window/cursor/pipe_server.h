#pragma once
// The cursor pipe-server thread: the only reader of the action queue and the only user of the
// pipe. The pipe itself sits behind PipeEndpoint so that the serving rules run under test with a
// fake; pipe_win.h has the Windows one.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "cursor_protocol/timing.h"
#include "cursor_protocol/types.h"
#include "desktop/window/cursor/cursor_queue.h"

namespace tamberlo_desktop_lib::window::cursor {

// One server instance of the named pipe. Every failure is the system's error text.
class PipeEndpoint {
public:
    virtual ~PipeEndpoint() = default;
    virtual std::string name() const = 0;
    // Creates the one instance. `squatted` is set when another process created the pipe first.
    virtual base::Status create(bool& squatted) = 0;
    // Blocks until a client connects (a client that connected before the call counts).
    virtual base::Status connect() = 0;
    virtual std::optional<std::uint32_t> client_process_id() = 0;
    // Drops the connected client, so that another can connect.
    virtual void disconnect() = 0;
    // One message, one write.
    virtual base::Status write(std::span<const std::uint8_t> message) = 0;
    // Bytes waiting, without reading them.
    virtual base::Result<std::size_t> available() = 0;
    // One message of at most kPipeCapacity bytes into `buffer`; returns its length.
    virtual base::Result<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
    // True when the last failure means the client end is gone for good.
    virtual bool peer_gone() const = 0;
    virtual void close() = 0;
};

// The process id of the overlay program the launcher started, once known.
class ExpectedClient {
public:
    void set(std::uint32_t pid);
    void set_none();  // no overlay program could be started
    // The id; none when no overlay program was started or nothing was decided within `timeout`.
    std::optional<std::uint32_t> wait(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable decided_;
    bool decided_flag_ = false;
    std::optional<std::uint32_t> pid_;
};

// The ready signal: given once, when the pipe exists or could not be created.
class ReadySignal {
public:
    void give(bool created);
    // True when given within `timeout`; `created` tells which.
    bool wait(std::chrono::milliseconds timeout, bool& created);

private:
    std::mutex mutex_;
    std::condition_variable given_;
    std::optional<bool> created_;
};

struct PipeServerOptions {
    // Compared with the connected client's process id; a client that is not the overlay program
    // the launcher started is dropped and the server waits for another.
    std::shared_ptr<ExpectedClient> expected;
    std::chrono::milliseconds expected_wait{10000};
    // Puts the Windows cursor scheme back; called when the overlay program's end of the pipe
    // breaks, so a crashed overlay never leaves the pointer replaced or hidden.
    std::function<void()> restore_system_cursors;
    // How often an idle server looks whether the client is still there.
    Clock::duration idle_check = std::chrono::milliseconds(250);
    // A native skin request is written only while this much of its time is left (the overlay's
    // own wait plus room for the answer); otherwise it is answered with the timeout unwritten.
    Clock::duration write_budget = cursor_protocol::kNativeSkinWriteBudget;
    Clock::duration reply_poll = std::chrono::milliseconds(5);
};

// Encodes and writes one action: "Cursor message exceeds pipe capacity" (nothing written) or the
// write's error text.
base::Status write_pipe_message(PipeEndpoint& pipe, const Action& action);

// After a NativeSkin message: polls the pipe until the answer with `id` arrives or `deadline`
// passes by `timer`. Answers with another id are skipped.
base::Status wait_native_skin_reply(PipeEndpoint& pipe, std::uint64_t id, Clock::time_point deadline,
                                    Clock::duration poll = std::chrono::milliseconds(5),
                                    Timer& timer = steady_timer());

// The thread body. Ends when the queue closes, or early when the pipe cannot be created or
// connected (the queue's receiving end is closed then).
void cursor_pipe_server(PipeEndpoint& pipe, ReadySignal& ready, std::shared_ptr<ActionQueue> queue, Action init,
                        const PipeServerOptions& options);

}  // namespace tamberlo_desktop_lib::window::cursor
