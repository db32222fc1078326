/*
 * Decides which connections are served, wait or must close, and holds the frames an event stream
 * has yet to send. The table does no I/O and runs no timer: the caller passes in the time, closes
 * the ids it is told to, and must report each ended connection through remove(), which is what
 * lets queued ones start. Table and stream queue each have their own mutex, and neither calls into
 * the other.
 */
#include "shell/webview/connections.h"

#include <algorithm>

namespace shell::webview::devhost {

ConnectionTable::Admission ConnectionTable::admit(Id id, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Admission admission;
    if (live_ >= capacity_) {
        // With capacity 3 and connections Busy since 3, Head since 10 and Idle since 2, the Idle
        // one goes: among evictable slots only the start of the wait counts, not the phase.
        auto oldest = slots_.end();
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if (it->second.evicted || !evictable(it->second)) continue;
            if (oldest == slots_.end() || it->second.since < oldest->second.since) oldest = it;
        }
        if (oldest == slots_.end()) {
            if (queue_.size() >= max_queued_) {
                admission.close.push_back(id);
            } else {
                queue_.emplace_back(id, now);
            }
            return admission;
        }
        // The slot stays in the map until remove(), so that set_phase() and expired() can tell its
        // owner to stop; only live_ gives up the place now.
        oldest->second.evicted = true;
        --live_;
        admission.close.push_back(oldest->first);
    }
    slots_[id] = Slot{Phase::Idle, now, false};
    ++live_;
    admission.start = true;
    return admission;
}

bool ConnectionTable::set_phase(Id id, Phase phase, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(id);
    if (it == slots_.end() || it->second.evicted) return false;
    it->second.phase = phase;
    it->second.since = now;
    return true;
}

std::vector<ConnectionTable::Id> ConnectionTable::remove(Id id) {
    std::lock_guard lock(mutex_);
    std::vector<Id> start;
    if (auto it = slots_.find(id); it != slots_.end()) {
        // An evicted slot already left the count in admit(); counting it down twice would let in
        // more than capacity_.
        if (!it->second.evicted) --live_;
        slots_.erase(it);
    } else {
        std::erase_if(queue_, [&](const auto& queued) { return queued.first == id; });
    }
    while (live_ < capacity_ && !queue_.empty()) {
        // A queued connection's wait counts towards its head deadline.
        auto [next, since] = queue_.front();
        queue_.pop_front();
        slots_[next] = Slot{Phase::Idle, since, false};
        ++live_;
        start.push_back(next);
    }
    return start;
}

bool ConnectionTable::expired(Id id, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    auto it = slots_.find(id);
    // An id still in the queue has no slot and so also reads as expired; ask only about started
    // connections.
    if (it == slots_.end() || it->second.evicted) return true;
    switch (it->second.phase) {
        case Phase::Idle:
            return now - it->second.since >= kKeepAliveIdle;
        case Phase::Head:
            return now - it->second.since >= kHeadDeadline;
        case Phase::Busy:
        case Phase::Stream:
            return false;
    }
    return false;
}

std::size_t ConnectionTable::active() const {
    std::lock_guard lock(mutex_);
    return live_;
}

std::size_t ConnectionTable::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool StreamQueue::push(std::string frame) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        // Landing exactly on a bound is allowed: with max_bytes_ 10, a 10-byte frame fits and one
        // more byte closes the stream.
        if (frames_.size() >= max_frames_ || bytes_ + frame.size() > max_bytes_) {
            // The page has fallen behind: it reconnects and starts afresh rather than stall us.
            closed_ = true;
            frames_.clear();
            bytes_ = 0;
        } else {
            bytes_ += frame.size();
            frames_.push_back(std::move(frame));
            ready_.notify_one();
            return true;
        }
    }
    ready_.notify_all();
    return false;
}

std::vector<std::string> StreamQueue::take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return closed_ || !frames_.empty(); });
    std::vector<std::string> out;
    // An empty result means time-out or closed; closed() tells them apart.
    if (closed_) return out;
    out.reserve(frames_.size());
    for (auto& f : frames_) out.push_back(std::move(f));
    frames_.clear();
    bytes_ = 0;
    return out;
}

void StreamQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        frames_.clear();
        bytes_ = 0;
    }
    ready_.notify_all();
}

bool StreamQueue::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace shell::webview::devhost
