#pragma once
// The queue from every thread of the main program to the cursor pipe-server thread, and the
// one-shot reply channel of a native skin request.
//
// The queue holds only what still matters: a newer value of a setting replaces the one waiting
// before it, two pending visibility toggles cancel out, and native skin requests whose deadline
// passed are answered and removed. So it stays small however long the overlay program takes to
// connect.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "cursor_protocol/types.h"

namespace tamberlo_desktop_lib::window::cursor {

using Clock = std::chrono::steady_clock;
using cursor_protocol::Action;

inline constexpr char kTarget[] = "tamberlo_desktop_lib::window::cursor";

// The time a request's deadline is read and waited by. The program uses steady_timer(); a test
// moves a clock by hand, so that what happens at a deadline is seen exactly.
class Timer {
public:
    virtual ~Timer() = default;
    virtual Clock::time_point now() = 0;
    // Waits on `cv`, `lock` held, until notified or `deadline`; it may return early.
    virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            Clock::time_point deadline) = 0;
    virtual void sleep_for(Clock::duration span) = 0;
};

Timer& steady_timer();

inline constexpr char kClosedChannel[] = "sending on a closed channel";
inline constexpr char kReplyTimedOut[] = "timed out waiting on channel";
inline constexpr char kReplyDropped[] = "channel is empty and sending half is closed";
// The overlay program has not connected yet: a native skin request, which needs the overlay's
// answer, fails with this (a setting is kept and written once it connects, and answers success).
inline constexpr char kNotConnected[] = "The cursor overlay program has not connected yet";
// The overlay program has gone (its pipe broke, or it could not be started): nothing is kept.
inline constexpr char kOverlayGone[] = "The cursor overlay program is not running";

// Carries at most one outcome from the pipe-server thread to one waiting requester.
class ReplyChannel {
public:
    // False when an outcome was already given or the sending half is closed.
    bool send(base::Status outcome);
    void close_sender();
    // The outcome; kReplyTimedOut when none came by `deadline`; kReplyDropped when the sending
    // half closed without one.
    base::Result<base::Status> receive_until(Clock::time_point deadline, Timer& timer = steady_timer());

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<base::Status> outcome_;
    bool sender_closed_ = false;
};

// The sending half; closes the channel when dropped without an answer.
class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept;
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender();

    void send(base::Status outcome);

private:
    std::shared_ptr<ReplyChannel> channel_;
};

struct Reply {
    Clock::time_point deadline;
    ReplySender sender;
};

struct QueuedAction {
    Action action;
    std::optional<Reply> reply;  // native skin requests only
    Clock::time_point queued = Clock::now();  // for the skin switch's trace
};

// Where the overlay program stands, as the pipe-server thread last saw it.
enum class Link { Waiting, Connected, Gone };

class ActionQueue {
public:
    explicit ActionQueue(Timer& timer = steady_timer()) : timer_(timer) {}

    // The clock of every deadline of this queue's requests.
    Timer& timer() const { return timer_; }

    // Success once queued: a setting queued before the overlay program connects is written (latest
    // value only) as soon as it does, so it counts as applied. Errors:
    //   kClosedChannel  the pipe-server thread has ended; nothing is kept
    //   kOverlayGone    the overlay program has gone; nothing is kept
    //   kNotConnected   a native skin request before the overlay program connected; it is not
    //                   kept (it could only time out or be applied after its caller was told it
    //                   failed)
    base::Status push(QueuedAction item);

    enum class Taken { Item, Idle, Closed };
    // Waits up to `idle` for the next item. Closed once every sender has gone and nothing is left.
    Taken take(std::optional<QueuedAction>& out, Clock::duration idle);

    // The pipe-server thread has ended: every later push fails, what waits is dropped.
    void close_receiver();
    // No more items will come (the program is ending; tests).
    void close_senders();

    // Set by the pipe-server thread and the launcher. Gone also drops what waits, since nobody
    // will read it.
    void set_link(Link link);
    Link link() const;
    std::size_t size() const;

private:
    void expire_locked(Clock::time_point now);

    Timer& timer_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
    std::deque<QueuedAction> items_;
    Link link_ = Link::Waiting;
    bool receiver_closed_ = false;
    bool senders_closed_ = false;
};

}  // namespace tamberlo_desktop_lib::window::cursor
