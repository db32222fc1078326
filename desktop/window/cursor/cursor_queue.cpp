/*
 * Passes overlay actions from the threads that push them to the one that takes them, and passes an
 * outcome back to a requester that waits for it. The queue drops or cancels entries that later
 * ones make pointless, so a slow overlay does not work through stale settings. A reply channel
 * holds a single outcome, and its sender closes it when it goes, so a waiter is not left hanging
 * until its deadline. Queue and channel each guard their state with their own mutex.
 */
#include "desktop/window/cursor/cursor_queue.h"

#include <algorithm>
#include <thread>
#include <variant>

#include "base/log.h"
#include "cursor_protocol/timing.h"

namespace tamberlo_desktop_lib::window::cursor {

namespace {

class SteadyTimer final : public Timer {
public:
    Clock::time_point now() override { return Clock::now(); }
    // May return early, as condition variables wake spuriously, so callers must check their
    // condition again in a loop.
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    Clock::time_point deadline) override {
        cv.wait_until(lock, deadline);
    }
    void sleep_for(Clock::duration span) override { std::this_thread::sleep_for(span); }
};

}  // namespace

Timer& steady_timer() {
    static SteadyTimer timer;
    return timer;
}

// The first outcome wins: once one is stored or the sender is closed, later ones are refused with
// false.
bool ReplyChannel::send(base::Status outcome) {
    {
        std::lock_guard lock(mutex_);
        if (outcome_ || sender_closed_) return false;
        outcome_ = std::move(outcome);
    }
    changed_.notify_all();
    return true;
}

void ReplyChannel::close_sender() {
    {
        std::lock_guard lock(mutex_);
        sender_closed_ = true;
    }
    changed_.notify_all();
}

// Two layers of result: an outer error means no outcome arrived, while the inner status is the
// outcome itself, which may be a failure too.
base::Result<base::Status> ReplyChannel::receive_until(Clock::time_point deadline, Timer& timer) {
    std::unique_lock lock(mutex_);
    while (!outcome_ && !sender_closed_ && timer.now() < deadline) timer.wait_until(changed_, lock, deadline);
    // Checked before the closed flag, because ReplySender::send stores the outcome and closes
    // right after; the other order would report a delivered reply as dropped. The value is moved
    // out, so read a channel only once.
    if (outcome_) return std::move(*outcome_);
    if (sender_closed_) return std::unexpected(std::string(kReplyDropped));
    return std::unexpected(std::string(kReplyTimedOut));
}

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
    if (this != &other) {
        // Whoever waits on the old channel gets kReplyDropped now instead of waiting for the
        // deadline.
        if (channel_) channel_->close_sender();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

ReplySender::~ReplySender() {
    if (channel_) channel_->close_sender();
}

void ReplySender::send(base::Status outcome) {
    if (!channel_) return;
    channel_->send(std::move(outcome));  // a requester that stopped waiting is no error
    channel_->close_sender();
    // Letting go of the channel makes a second send do nothing and leaves the destructor nothing
    // to close.
    channel_.reset();
}

namespace {

// Settings whose latest value is all the overlay program needs. SetContentProtected is not one:
// each capture sends "protected" before its grab and "unprotected" after it, and the overlay
// program gets every such pair whole and in order.
bool replaceable(const Action& action) {
    // The numbers are positions in the Action variant, so they must change together with the order
    // of its alternatives.
    switch (action.index()) {
        case 1:   // ChangeSkin
        case 2:   // ChangeSize
        case 3:   // SetOpacity
        case 4:   // SetPosition
        case 5:   // SetAlwaysVisible
        case 6:   // SetThreeTap
        case 7:   // SetSystemCursorVisible
        case 9:   // SetClickEffect
        case 11:  // ChangeNativeCursorMode
            return true;
        default:
            return false;
    }
}

constexpr std::size_t kToggleVisible = 10;

}  // namespace

// The caller must hold mutex_. A deadline equal to `now` counts as expired. Each expired request
// is answered before it is erased, so its requester gets the timeout text and not kReplyDropped.
void ActionQueue::expire_locked(Clock::time_point now) {
    for (auto it = items_.begin(); it != items_.end();) {
        if (it->reply && it->reply->deadline <= now) {
            base::log::error(kTarget, std::string("Cursor action failed: ") + cursor_protocol::kNativeSkinTimedOut);
            it->reply->sender.send(std::unexpected(std::string(cursor_protocol::kNativeSkinTimedOut)));
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
}

base::Status ActionQueue::push(QueuedAction item) {
    {
        std::lock_guard lock(mutex_);
        if (receiver_closed_ || senders_closed_) return std::unexpected(std::string(kClosedChannel));
        if (link_ == Link::Gone) return std::unexpected(std::string(kOverlayGone));
        const bool waiting = link_ == Link::Waiting;
        // While the link is waiting, plain actions may queue up, but a request with a reply is
        // refused at once.
        if (waiting && item.reply) return std::unexpected(std::string(kNotConnected));
        expire_locked(timer_.now());

        const std::size_t kind = item.action.index();
        bool append = true;
        if (!item.reply && replaceable(item.action)) {
            // The new value goes to the back, not into the old one's place: with opacity 0.5 and a
            // toggle queued, pushing opacity 0.8 leaves the toggle, then 0.8. Items with a reply
            // stay, since someone waits for them.
            std::erase_if(items_, [&](const QueuedAction& q) { return !q.reply && q.action.index() == kind; });
        } else if (!item.reply && kind == kToggleVisible) {
            // Two toggles cancel out: the pending one is erased and the new one is not added, so
            // three pushes in a row leave one.
            auto pending = std::find_if(items_.begin(), items_.end(),
                                        [](const QueuedAction& q) { return q.action.index() == kToggleVisible; });
            if (pending != items_.end()) {
                items_.erase(pending);
                append = false;
            }
        }
        if (append) items_.push_back(std::move(item));
    }
    available_.notify_one();
    return {};
}

ActionQueue::Taken ActionQueue::take(std::optional<QueuedAction>& out, Clock::duration idle) {
    std::unique_lock lock(mutex_);
    available_.wait_for(lock, idle, [&] { return !items_.empty() || senders_closed_; });
    // Items come before the closed flag, so whatever was queued before close_senders is still
    // handed out; Closed is reported only once the queue is empty.
    if (!items_.empty()) {
        out.emplace(std::move(items_.front()));
        items_.pop_front();
        return Taken::Item;
    }
    return senders_closed_ ? Taken::Closed : Taken::Idle;
}

void ActionQueue::close_receiver() {
    std::deque<QueuedAction> dropped;
    {
        std::lock_guard lock(mutex_);
        receiver_closed_ = true;
        dropped.swap(items_);
    }
    // Dropped outside the lock: each reply sender closes its channel.
}

void ActionQueue::close_senders() {
    {
        std::lock_guard lock(mutex_);
        senders_closed_ = true;
    }
    available_.notify_all();
}

void ActionQueue::set_link(Link link) {
    std::deque<QueuedAction> dropped;
    {
        std::lock_guard lock(mutex_);
        link_ = link;
        // The queue is emptied under the same lock that sets the link, so no push can slip an item
        // in between.
        if (link == Link::Gone) dropped.swap(items_);
    }
    for (auto& item : dropped) {
        // Unlike close_receiver, which just drops the senders, this gives each waiting requester
        // the reason. It runs after the lock is released, so waking requesters does not hold up
        // the queue.
        if (item.reply) item.reply->sender.send(std::unexpected(std::string(kOverlayGone)));
    }
}

Link ActionQueue::link() const {
    std::lock_guard lock(mutex_);
    return link_;
}

std::size_t ActionQueue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace tamberlo_desktop_lib::window::cursor
