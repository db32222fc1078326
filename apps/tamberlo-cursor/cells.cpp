/*
 * Names mouse states and carries one outcome from a sender to a waiting receiver through state
 * both ends share. Each end marks under the lock that it is gone, so sending to a vanished
 * receiver returns false, and a dropped sender ends the receiver's wait before its timeout.
 */
#include "cells.h"

namespace tamberlo_cursor {

const char* mouse_state_name(MouseState state) {
    switch (state) {
        case MouseState::Release: return "Release";
        case MouseState::LeftPress: return "LeftPress";
        case MouseState::RightPress: return "RightPress";
    }
    return "Release";
}

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
    if (this != &other) {
        // Closes the channel held until now, so its receiver wakes instead of waiting for a sender
        // that was replaced.
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

ReplySender::~ReplySender() { release(); }

void ReplySender::release() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
    }
    state_->changed.notify_all();
    state_.reset();
}

bool ReplySender::send(base::Status outcome) {
    if (!state_) return false;
    bool delivered = false;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_gone && !state_->outcome) {
            state_->outcome = std::move(outcome);
            delivered = true;
        }
    }
    // Also wakes the receiver after a delivery and empties this end, so a second send returns
    // false.
    release();
    return delivered;
}

ReplyReceiver::~ReplyReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
}

std::optional<base::Status> ReplyReceiver::receive_for(Clock::duration timeout) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, timeout, [&] { return state_->outcome || state_->sender_gone; });
    return std::exchange(state_->outcome, std::nullopt);
}

std::pair<ReplySender, ReplyReceiver> make_reply_channel() {
    auto state = std::make_shared<detail::ReplyState>();
    return {ReplySender(state), ReplyReceiver(state)};
}

}  // namespace tamberlo_cursor
