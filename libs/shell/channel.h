#pragma once
// A multi-producer, single-consumer channel with bounded or unbounded capacity, non-blocking and
// timed operations, and closing by either side: the channel closes for the receiver when its
// last sender is gone, and for the senders when the receiver is gone.
//
// Senders are copied to add producers; the receiver moves. Every operation may be called from any
// thread. Waits use the steady clock.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace shell {

inline constexpr std::string_view kChannelSendClosed = "sending on a closed channel";
inline constexpr std::string_view kChannelTimedOut = "timed out waiting on channel";
inline constexpr std::string_view kChannelEmptyClosed =
    "channel is empty and sending half is closed";
inline constexpr std::string_view kChannelEmpty = "receiving on an empty channel";
inline constexpr std::string_view kChannelFull = "sending on a full channel";

enum class SendError { Disconnected };
enum class TrySendError { Full, Disconnected };
enum class RecvError { Disconnected };
enum class RecvTimeoutError { Timeout, Disconnected };
enum class TryRecvError { Empty, Disconnected };

constexpr std::string_view error_text(SendError) {
    return kChannelSendClosed;
}
constexpr std::string_view error_text(TrySendError e) {
    return e == TrySendError::Full ? kChannelFull : kChannelSendClosed;
}
constexpr std::string_view error_text(RecvError) {
    return kChannelEmptyClosed;
}
constexpr std::string_view error_text(RecvTimeoutError e) {
    return e == RecvTimeoutError::Timeout ? kChannelTimedOut : kChannelEmptyClosed;
}
constexpr std::string_view error_text(TryRecvError e) {
    return e == TryRecvError::Empty ? kChannelEmpty : kChannelEmptyClosed;
}

namespace detail {

template <class T>
struct ChannelCore {
    explicit ChannelCore(std::optional<std::size_t> cap) : capacity(cap) {}
    std::mutex mutex;
    std::condition_variable readable;  // an item arrived, or the last sender left
    std::condition_variable writable;  // room was made, or the receiver left
    std::deque<T> items;
    std::optional<std::size_t> capacity;  // none: unbounded
    std::size_t senders = 0;
    bool receiver = true;

    bool full() const { return capacity && items.size() >= *capacity; }
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
public:
    Sender() = default;  // a sender of no channel: every send fails as closed
    Sender(const Sender& other) : core_(other.core_) { attach(); }
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { detach(); }

    // Waits for room on a full bounded channel; fails once the receiver is gone.
    std::expected<void, SendError> send(T value) {
        if (!core_) return std::unexpected(SendError::Disconnected);
        std::unique_lock lock(core_->mutex);
        core_->writable.wait(lock, [&] { return !core_->receiver || !core_->full(); });
        if (!core_->receiver) return std::unexpected(SendError::Disconnected);
        core_->items.push_back(std::move(value));
        core_->readable.notify_one();
        return {};
    }

    // Never waits: a full channel or a gone receiver is answered at once.
    std::expected<void, TrySendError> try_send(T value) {
        if (!core_) return std::unexpected(TrySendError::Disconnected);
        std::lock_guard lock(core_->mutex);
        if (!core_->receiver) return std::unexpected(TrySendError::Disconnected);
        if (core_->full()) return std::unexpected(TrySendError::Full);
        core_->items.push_back(std::move(value));
        core_->readable.notify_one();
        return {};
    }

    // Whether someone may still receive what is sent.
    bool receiver_alive() const {
        if (!core_) return false;
        std::lock_guard lock(core_->mutex);
        return core_->receiver;
    }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> bounded_channel(std::size_t);
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();

    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {
        attach();
    }
    void attach() {
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        ++core_->senders;
    }
    void detach() {
        if (!core_) return;
        // Our reference goes only after the lock is released: when the receiver is already gone it
        // is the last one, and the channel (its mutex with it) would be freed while still locked.
        auto core = std::move(core_);
        std::lock_guard lock(core->mutex);
        if (--core->senders == 0) core->readable.notify_all();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;  // a receiver of no channel: every receive fails as closed
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            detach();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { detach(); }

    // Items still queued are received after the last sender left; then the channel reports closed.
    std::expected<T, RecvError> recv() {
        if (!core_) return std::unexpected(RecvError::Disconnected);
        std::unique_lock lock(core_->mutex);
        core_->readable.wait(lock, [&] { return !core_->items.empty() || core_->senders == 0; });
        if (core_->items.empty()) return std::unexpected(RecvError::Disconnected);
        return take(lock);
    }

    std::expected<T, RecvTimeoutError> recv_timeout(std::chrono::steady_clock::duration wait) {
        if (!core_) return std::unexpected(RecvTimeoutError::Disconnected);
        std::unique_lock lock(core_->mutex);
        const bool ready = core_->readable.wait_for(
            lock, wait, [&] { return !core_->items.empty() || core_->senders == 0; });
        if (!core_->items.empty()) return take(lock);
        if (!ready) return std::unexpected(RecvTimeoutError::Timeout);
        return std::unexpected(RecvTimeoutError::Disconnected);
    }

    std::expected<T, TryRecvError> try_recv() {
        if (!core_) return std::unexpected(TryRecvError::Disconnected);
        std::unique_lock lock(core_->mutex);
        if (!core_->items.empty()) return take(lock);
        if (core_->senders == 0) return std::unexpected(TryRecvError::Disconnected);
        return std::unexpected(TryRecvError::Empty);
    }

    bool valid() const { return core_ != nullptr; }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> bounded_channel(std::size_t);
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> unbounded_channel();

    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    T take(std::unique_lock<std::mutex>&) {
        T value = std::move(core_->items.front());
        core_->items.pop_front();
        core_->writable.notify_one();
        return value;
    }
    void detach() {
        if (!core_) return;
        std::deque<T>
            dropped;  // destroyed outside the lock: items may hold senders of this channel
        {
            std::lock_guard lock(core_->mutex);
            core_->receiver = false;
            dropped.swap(core_->items);
            core_->writable.notify_all();
        }
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

// Capacity 0 is not supported (a rendezvous); it is treated as 1.
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(std::size_t capacity) {
    auto core = std::make_shared<detail::ChannelCore<T>>(capacity == 0 ? 1 : capacity);
    return {Sender<T>(core), Receiver<T>(core)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>(std::nullopt);
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace shell
