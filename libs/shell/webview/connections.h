#pragma once
// What the development host keeps per connection so that no client, with or without a token, can
// keep the others out: a deadline for every request head, a table of connections that makes room
// for a new one by closing an idle one (queueing it only when every slot is busy), and a bounded
// queue per event stream so that a page that does not read its stream is dropped rather than
// holding anyone else up.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace shell::webview::devhost {

using Clock = std::chrono::steady_clock;

// From the first byte of a request to the end of its head.
inline constexpr std::chrono::milliseconds kHeadDeadline{3000};
// A kept-alive connection with no request.
inline constexpr std::chrono::milliseconds kKeepAliveIdle{30000};
inline constexpr std::size_t kMaxConnections = 64;
inline constexpr std::size_t kMaxQueuedConnections = 256;
// What an event stream may hold unsent before its page counts as gone.
inline constexpr std::size_t kMaxStreamFrames = 1024;
inline constexpr std::size_t kMaxStreamBytes = 8 * 1024 * 1024;

// Thread-safe. Ids are the caller's, unique per connection.
class ConnectionTable {
public:
    using Id = std::uint64_t;
    enum class Phase {
        Idle,    // waiting for a request (the first, or the next on a kept-alive connection)
        Head,    // part of a request head has come
        Busy,    // a request is being answered
        Stream,  // the connection carries an event stream
    };

    ConnectionTable(std::size_t capacity = kMaxConnections, std::size_t max_queued = kMaxQueuedConnections)
        : capacity_(capacity), max_queued_(max_queued) {}

    struct Admission {
        bool start = false;           // serve the new connection now (else it waits in the queue)
        std::vector<Id> close;        // connections to close at once: an evicted one, or the new
                                      // one itself when even the queue is full
    };
    // A connection just accepted. When every slot is taken, the Idle or Head connection that has
    // waited longest is evicted for it; when none can go, the new one waits for a free slot.
    Admission admit(Id id, Clock::time_point now);
    // The connection's phase; `now` starts the deadline of Idle and Head. False once the
    // connection was evicted: close it.
    bool set_phase(Id id, Phase phase, Clock::time_point now);
    // The connection has ended: the queued connections that take its place, to start now.
    std::vector<Id> remove(Id id);
    // Whether the connection must close now: evicted, or past the deadline of its phase.
    bool expired(Id id, Clock::time_point now) const;
    std::size_t active() const;
    std::size_t queued() const;

private:
    struct Slot {
        Phase phase = Phase::Idle;
        Clock::time_point since;
        bool evicted = false;
    };
    static bool evictable(const Slot& slot) { return slot.phase == Phase::Idle || slot.phase == Phase::Head; }

    std::size_t capacity_;
    std::size_t max_queued_;
    mutable std::mutex mutex_;
    std::map<Id, Slot> slots_;  // admitted, evicted ones until they are removed
    std::size_t live_ = 0;      // admitted and not evicted
    std::deque<std::pair<Id, Clock::time_point>> queue_;
};

// The frames one event stream has yet to send. Producers never wait: a push that would go past the
// bounds closes the stream instead.
class StreamQueue {
public:
    StreamQueue(std::size_t max_frames = kMaxStreamFrames, std::size_t max_bytes = kMaxStreamBytes)
        : max_frames_(max_frames), max_bytes_(max_bytes) {}
    // False when the stream is closed, now or before.
    bool push(std::string frame);
    // Waits up to `timeout` for frames and takes every one queued; empty on time-out or once closed.
    std::vector<std::string> take(std::chrono::milliseconds timeout);
    void close();
    bool closed() const;

private:
    std::size_t max_frames_;
    std::size_t max_bytes_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> frames_;
    std::size_t bytes_ = 0;
    bool closed_ = false;
};

}  // namespace shell::webview::devhost
