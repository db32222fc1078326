#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "desktop/command/records.h"

namespace tamberlo_desktop_lib::powerpoint {

// The slide presses of the pages, first come first served, where the presses made while a turn
// runs wait together and go as one: a burst of ten quick presses costs two turns, not ten. A
// group is run by the press that opened it, with the sum of its directions, once the group
// before it has its answer; every press of the group gets that answer.
class PressQueue {
public:
    using Reply = base::Result<command::PowerPointState>;
    // net: the directions of the group added up, in the order pressed; presses: how many.
    using Turn = std::function<Reply(std::int32_t net, std::size_t presses)>;

    // Waits for this press's group to be run and answered. Presses of another session never
    // join a group: each group belongs to one show.
    Reply press(const std::string& session_id, std::int32_t direction, const Turn& turn);
    // Presses waiting for their group to start.
    std::size_t waiting() const;

private:
    struct Group {
        std::string session_id;
        std::int32_t net = 0;
        std::size_t presses = 0;
        bool started = false;
        std::optional<Reply> reply;
    };
    void finish(const std::shared_ptr<Group>& group, Reply reply);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Group>> groups_;  // the front one runs or is about to
};

}  // namespace tamberlo_desktop_lib::powerpoint
