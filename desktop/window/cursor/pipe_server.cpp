/*
 * Runs the server end of the cursor pipe: creates it, signals the outcome, accepts a client,
 * writes the init action and then writes queued actions one at a time until the queue closes.
 * ExpectedClient brings the overlay's process id in from the launching side, and ReadySignal
 * carries the creation result out. A failed action is logged and passed to its requester, and
 * serving goes on. A lost client sets the link to Gone and restores the cursors once, after which
 * the loop still runs until the queue is closed.
 */
#include "desktop/window/cursor/pipe_server.h"

#include <cstdio>
#include <variant>

#include "base/log.h"
#include "cursor_protocol/wire.h"

namespace tamberlo_desktop_lib::window::cursor {

void ExpectedClient::set(std::uint32_t pid) {
    {
        std::lock_guard lock(mutex_);
        pid_ = pid;
        decided_flag_ = true;
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    decided_.notify_all();
}

// Records the decision without an id, so a waiter returns at once instead of sitting out its whole
// timeout.
void ExpectedClient::set_none() {
    {
        std::lock_guard lock(mutex_);
        pid_.reset();
        decided_flag_ = true;
    }
    decided_.notify_all();
}

std::optional<std::uint32_t> ExpectedClient::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The result can be ignored: when the time runs out undecided, pid_ is still empty, which
    // reads the same as "none". The predicate also covers a decision made before the call, and
    // waiting does not use the decision up, so each new client is compared with the same id.
    decided_.wait_for(lock, timeout, [&] { return decided_flag_; });
    return pid_;
}

void ReadySignal::give(bool created) {
    {
        std::lock_guard lock(mutex_);
        // The first outcome stands; a later call changes nothing and wakes nobody.
        if (created_) return;
        created_ = created;
    }
    given_.notify_all();
}

bool ReadySignal::wait(std::chrono::milliseconds timeout, bool& created) {
    std::unique_lock lock(mutex_);
    // When the time runs out, `created` is left as the caller set it.
    if (!given_.wait_for(lock, timeout, [&] { return created_.has_value(); })) return false;
    created = *created_;
    return true;
}

base::Status write_pipe_message(PipeEndpoint& pipe, const Action& action) {
    auto bytes = cursor_protocol::encode_pipe_message(action);
    if (!bytes) return std::unexpected(bytes.error());
    return pipe.write(*bytes);
}

base::Status wait_native_skin_reply(PipeEndpoint& pipe, std::uint64_t id, Clock::time_point deadline,
                                    Clock::duration poll, Timer& timer) {
    std::vector<std::uint8_t> buffer(cursor_protocol::kPipeCapacity, 0);
    for (;;) {
        // Checked on each round, also after a skipped answer, so a run of old answers cannot
        // stretch the wait. An answer still unread at the deadline is not looked at.
        if (timer.now() >= deadline) return std::unexpected(std::string(cursor_protocol::kNativeSkinTimedOut));
        auto available = pipe.available();
        if (!available) return std::unexpected(available.error());
        // The pipe is read only when something is waiting, so the thread keeps coming back to the
        // deadline check.
        if (*available == 0) {
            timer.sleep_for(poll);
            continue;
        }
        auto length = pipe.read(buffer);
        if (!length) return std::unexpected(length.error());
        auto answer = cursor_protocol::decode_native_skin_result(std::span(buffer.data(), *length));
        if (!answer) return std::unexpected(answer.error());
        if (answer->id == id) return answer->result;
        // An answer to an earlier request that already timed out.
    }
}

namespace {

// One decimal place: 12.34 ms gives "12.3 ms".
std::string milliseconds(Clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", std::chrono::duration<double, std::milli>(d).count());
    return text;
}

class Server {
public:
    Server(PipeEndpoint& pipe, std::shared_ptr<ActionQueue> queue, const PipeServerOptions& options)
        : pipe_(pipe), queue_(std::move(queue)), options_(options) {}

    bool accept_client() {
        for (;;) {
            base::log::info(kTarget, "Waiting for a client to connect...");
            if (auto connected = pipe_.connect(); !connected) {
                base::log::error(kTarget, "Could not connect the cursor pipe: " + connected.error());
                return false;
            }
            // Without an ExpectedClient the first client to connect is accepted.
            if (!options_.expected) return true;
            const auto pid = pipe_.client_process_id();
            // A client can connect before the launcher has recorded the id, so the decision is
            // waited for. An id missing on either side counts as a mismatch.
            const auto expected = options_.expected->wait(options_.expected_wait);
            if (pid && expected && *pid == *expected) return true;
            base::log::error(kTarget, "Refused a cursor pipe client: process " +
                                          (pid ? std::to_string(*pid) : std::string("unknown")) +
                                          " is not the overlay program this program started");
            pipe_.disconnect();
        }
    }

    void serve(QueuedAction& item) {
        base::Status outcome;
        const auto* native = std::get_if<Action::NativeSkin>(&item.action.value);
        // Only a native skin request that carries a reply waits for the client's answer; anything
        // else is finished once it is written.
        if (item.reply && native) {
            Timer& timer = queue_->timer();
            const auto now = timer.now();
            const auto deadline = item.reply->deadline;
            // Too late to write: the overlay's own wait would outlast ours.
            if (now >= deadline || deadline - now < options_.write_budget) {
                outcome = std::unexpected(std::string(cursor_protocol::kNativeSkinTimedOut));
            } else {
                outcome = write_pipe_message(pipe_, item.action);
                if (outcome) outcome = wait_native_skin_reply(pipe_, native->id, deadline, options_.reply_poll, timer);
            }
        } else {
            const auto taken = Clock::now();
            outcome = write_pipe_message(pipe_, item.action);
            // The main program's part of a skin switch; the overlay traces the rest.
            if (outcome && std::holds_alternative<Action::ChangeSkin>(item.action.value))
                base::log::info(kTarget, "Skin switch: written to the overlay " +
                                             milliseconds(taken - item.queued) + " after it was queued (write " +
                                             milliseconds(Clock::now() - taken) + ")");
        }
        if (!outcome) base::log::error(kTarget, "Cursor action failed: " + outcome.error());
        // The requester is answered before client_gone runs, so it gets the real error text and
        // does not wait for the cursors to be restored.
        if (item.reply) item.reply->sender.send(outcome);
        // peer_gone describes the last pipe failure, so it is asked only after a failed outcome. A
        // message too big to encode fails without touching the pipe and leaves the link as it is.
        if (!outcome && pipe_.peer_gone()) client_gone();
    }

    // Between items: notice a client that went away, and drop answers nobody waits for.
    void idle() {
        if (gone_) return;
        auto available = pipe_.available();
        if (!available) {
            if (pipe_.peer_gone()) client_gone();
            return;
        }
        if (*available == 0) return;
        std::vector<std::uint8_t> buffer(cursor_protocol::kPipeCapacity, 0);
        if (auto read = pipe_.read(buffer); !read && pipe_.peer_gone()) client_gone();
    }

private:
    void client_gone() {
        // Both serve and idle can find the client gone; the flag keeps the restore to a single
        // run.
        if (gone_) return;
        gone_ = true;
        base::log::warn(kTarget, "The cursor overlay program has disconnected; restoring the Windows cursors");
        // Set before the restore, so waiting requests are answered and new actions refused without
        // waiting for it.
        queue_->set_link(Link::Gone);
        if (options_.restore_system_cursors) options_.restore_system_cursors();
    }

    PipeEndpoint& pipe_;
    std::shared_ptr<ActionQueue> queue_;
    // Held by reference, so the caller's options have to outlive the server loop.
    const PipeServerOptions& options_;
    bool gone_ = false;
};

}  // namespace

void cursor_pipe_server(PipeEndpoint& pipe, ReadySignal& ready, std::shared_ptr<ActionQueue> queue, Action init,
                        const PipeServerOptions& options) {
    bool squatted = false;
    if (auto created = pipe.create(squatted); !created) {
        base::log::error(kTarget, "Failed to create named pipe");
        if (squatted)
            base::log::error(kTarget, "Another process created " + pipe.name() +
                                          " first; it is not used and no overlay program is started: " +
                                          created.error());
        else
            base::log::error(kTarget, "Cursor pipe creation failed: " + created.error());
        // Closed before the signal is given, so a thread woken by it already finds the queue
        // refusing actions.
        queue->close_receiver();
        ready.give(false);
        return;
    }
    base::log::info(kTarget, "Named pipe created, signaling ready");
    // accept_client blocks until a client arrives, so the signal has to go out first. A launcher
    // that waits for it before starting the overlay would otherwise wait in vain.
    ready.give(true);

    Server server(pipe, queue, options);
    if (!server.accept_client()) {
        pipe.close();
        queue->close_receiver();
        return;
    }
    base::log::info(kTarget, "Client connected!");
    // Senders may queue actions from this moment on, but init still comes first, because this
    // thread takes nothing from the queue until init has been served.
    queue->set_link(Link::Connected);

    // No reply is attached, so a failure to write init shows up only in the log.
    QueuedAction first{std::move(init), std::nullopt};
    server.serve(first);
    for (;;) {
        std::optional<QueuedAction> item;
        const auto taken = queue->take(item, options.idle_check);
        if (taken == ActionQueue::Taken::Closed) break;
        if (taken == ActionQueue::Taken::Idle) {
            server.idle();
            continue;
        }
        server.serve(*item);
    }
    pipe.close();
}

}  // namespace tamberlo_desktop_lib::window::cursor
