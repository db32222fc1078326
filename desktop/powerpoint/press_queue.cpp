/*
 * Serialises slide presses from many threads so that one turn runs at a time. A press either joins
 * the newest unstarted group of its session or opens a group, waits for it to reach the front and
 * runs the turn itself. Each finished group is popped and all waiters are woken to check their own
 * condition.
 */
#include "desktop/powerpoint/press_queue.h"

#include <exception>
#include <utility>

namespace tamberlo_desktop_lib::powerpoint {

PressQueue::Reply PressQueue::press(const std::string& session_id, std::int32_t direction,
                                    const Turn& turn) {
    std::unique_lock lock(mutex_);
    // Only the newest group may be joined, because joining an older one would overtake another
    // session's presses.
    if (!groups_.empty() && !groups_.back()->started && groups_.back()->session_id == session_id) {
        auto group = groups_.back();
        group->net += direction;
        ++group->presses;
        changed_.wait(lock, [&] { return group->reply.has_value(); });
        return *group->reply;
    }
    auto group = std::make_shared<Group>();
    group->session_id = session_id;
    group->net = direction;
    group->presses = 1;
    groups_.push_back(group);
    changed_.wait(lock, [&] { return groups_.front() == group; });
    group->started = true;
    const std::int32_t net = group->net;
    const std::size_t presses = group->presses;
    // The turn runs unlocked, so later presses can queue up meanwhile.
    lock.unlock();

    std::optional<Reply> reply;
    try {
        reply.emplace(turn(net, presses));
    } catch (...) {
        // The presses behind this group must not wait for ever.
        finish(group, base::fail("the slide turn failed"));
        throw;
    }
    finish(group, *reply);
    return std::move(*reply);
}

void PressQueue::finish(const std::shared_ptr<Group>& group, Reply reply) {
    std::lock_guard lock(mutex_);
    group->reply.emplace(std::move(reply));
    // Joined presses hold the group by shared pointer and can still read its reply after this pop.
    groups_.pop_front();
    changed_.notify_all();
}

std::size_t PressQueue::waiting() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& group : groups_)
        if (!group->started) n += group->presses;
    return n;
}

}  // namespace tamberlo_desktop_lib::powerpoint
