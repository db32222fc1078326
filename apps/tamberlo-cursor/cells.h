#pragma once
// The values the overlay program's threads share: each cell is one value behind its own lock,
// shared by reference counting. Portable, so the logic that reads and writes them is tested
// natively.
//
// Lock order (never take two of these in the opposite order):
//   pipe client: three_tap_count before three_tap; three_tap_count before native_cursor_mode
//   mouse hook:  mouse_state before three_tap_count, then three_tap, then last_tap and, inside it,
//                visible; it reads native_cursor_mode without its lock (ModeCell::peek); a move
//                takes no lock at all (HookedPointer)
//   tick:        native_cursor_mode before pending_native_request, skin, size, visible and dirty
//                (one at a time, each only to copy or set a value)
// No lock is held while cursors are built or applied: a left press waits on nothing but the few
// instructions another thread needs to copy a value.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "cursor_protocol/types.h"

namespace tamberlo_cursor {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

// The last press or release the mouse hook saw (not a set of held buttons).
enum class MouseState : std::uint8_t { Release = 0, LeftPress = 1, RightPress = 2 };

const char* mouse_state_name(MouseState state);  // "Release", "LeftPress", "RightPress"

// A value while its cell's lock is held.
template <class T>
class Locked {
public:
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    void unlock() { lock_.unlock(); }
    bool owns_lock() const { return lock_.owns_lock(); }

private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
};

template <class T>
class Cell {
public:
    Cell() = default;
    explicit Cell(T value) : value_(std::move(value)) {}
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    Locked<T> lock() { return Locked<T>(mutex_, value_); }
    T get() {
        std::lock_guard guard(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard guard(mutex_);
        value_ = std::move(value);
    }

private:
    std::mutex mutex_;
    T value_{};
};

template <class T>
using SharedCell = std::shared_ptr<Cell<T>>;

// The native cursor mode: empty until the first Init or ChangeNativeCursorMode. Changed under its
// lock together with the skin and size, and published on every unlock to an atomic copy that the
// mouse hook reads without ever waiting.
class ModeCell {
public:
    using Value = std::optional<bool>;

    class Guard {
    public:
        explicit Guard(ModeCell& cell) : cell_(&cell), lock_(cell.mutex_) {}
        Guard(Guard&&) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard() { unlock(); }
        Value& operator*() const { return cell_->value_; }
        Value* operator->() const { return &cell_->value_; }
        void unlock() {
            if (!lock_.owns_lock()) return;
            cell_->publish();
            lock_.unlock();
        }
        bool owns_lock() const { return lock_.owns_lock(); }

    private:
        ModeCell* cell_;
        std::unique_lock<std::mutex> lock_;
    };

    ModeCell() = default;
    ModeCell(const ModeCell&) = delete;
    ModeCell& operator=(const ModeCell&) = delete;

    Guard lock() { return Guard(*this); }
    Value get() { return *lock(); }
    void set(Value value) { *lock() = value; }
    // The value as of the last unlock, without the lock.
    Value peek() const noexcept {
        switch (published_.load(std::memory_order_acquire)) {
            case 1: return false;
            case 2: return true;
            default: return std::nullopt;
        }
    }

private:
    void publish() noexcept {
        published_.store(!value_ ? 0 : (*value_ ? 2 : 1), std::memory_order_release);
    }

    std::mutex mutex_;
    Value value_;
    std::atomic<std::uint8_t> published_{0};
};

// Where the mouse hook last saw the pointer move to, and how many moves it has seen. The hook
// writes it without a lock (it holds up every mouse event of the system while it runs); the tick
// reads it. A reader may see a position one move newer than the count says, never an older one.
class HookedPointer {
public:
    struct Seen {
        std::uint64_t moves = 0;
        std::pair<std::int32_t, std::int32_t> at{0, 0};
    };
    void moved(std::int32_t x, std::int32_t y) noexcept {
        position_.store(pack(x, y), std::memory_order_relaxed);
        moves_.fetch_add(1, std::memory_order_release);
    }
    Seen seen() const noexcept {
        Seen seen;
        seen.moves = moves_.load(std::memory_order_acquire);
        const std::uint64_t packed = position_.load(std::memory_order_relaxed);
        seen.at = {static_cast<std::int32_t>(static_cast<std::uint32_t>(packed >> 32)),
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(packed))};
        return seen;
    }

private:
    static std::uint64_t pack(std::int32_t x, std::int32_t y) noexcept {
        return std::uint64_t{static_cast<std::uint32_t>(x)} << 32 | static_cast<std::uint32_t>(y);
    }
    std::atomic<std::uint64_t> position_{0};
    std::atomic<std::uint64_t> moves_{0};
};

template <class T>
SharedCell<T> make_cell(T value = T{}) {
    return std::make_shared<Cell<T>>(std::move(value));
}

// One outcome travelling from the tick back to the pipe client: a one-shot channel whose ends
// notice when the other end is gone.
namespace detail {
struct ReplyState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<base::Status> outcome;
    bool sender_gone = false;
    bool receiver_gone = false;
};
}  // namespace detail

class ReplySender {
public:
    ReplySender() = default;
    explicit ReplySender(std::shared_ptr<detail::ReplyState> state) : state_(std::move(state)) {}
    ReplySender(ReplySender&&) noexcept = default;
    ReplySender& operator=(ReplySender&& other) noexcept;
    ~ReplySender();

    // False when nobody waits for the outcome any more (it is dropped).
    bool send(base::Status outcome);

private:
    void release();
    std::shared_ptr<detail::ReplyState> state_;
};

class ReplyReceiver {
public:
    explicit ReplyReceiver(std::shared_ptr<detail::ReplyState> state) : state_(std::move(state)) {}
    ReplyReceiver(ReplyReceiver&&) noexcept = default;
    ~ReplyReceiver();

    // The outcome, or none when the wait ran out or the sender was dropped without sending.
    std::optional<base::Status> receive_for(Clock::duration timeout);

private:
    std::shared_ptr<detail::ReplyState> state_;
};

std::pair<ReplySender, ReplyReceiver> make_reply_channel();

// A native-skin request parked by the pipe client for the tick, which takes it out, carries it
// out and sends exactly one outcome on `reply`.
struct PendingNativeRequest {
    cursor_protocol::NativeSkinRequest request;
    ReplySender reply;
};

// Every shared cell, with the initial values the program starts from.
struct Cells {
    SharedCell<bool> exit = make_cell(false);
    SharedCell<bool> dirty = make_cell(false);
    SharedCell<MouseState> mouse_state = make_cell(MouseState::Release);
    SharedCell<cursor_protocol::SkinData> skin = make_cell(cursor_protocol::SkinData{});
    // When the pipe client last wrote the skin (the skin switch's trace starts there).
    SharedCell<Instant> skin_received = make_cell(Clock::now());
    SharedCell<double> size = make_cell(0.0);
    SharedCell<double> opacity = make_cell(0.0);
    SharedCell<std::string> position = make_cell(std::string());
    SharedCell<bool> visible = make_cell(false);
    SharedCell<bool> always_visible = make_cell(false);
    SharedCell<bool> three_tap = make_cell(false);
    SharedCell<std::uint8_t> three_tap_count = make_cell<std::uint8_t>(0);
    SharedCell<bool> system_cursor_visible = make_cell(false);
    std::shared_ptr<ModeCell> native_cursor_mode = std::make_shared<ModeCell>();
    SharedCell<std::optional<PendingNativeRequest>> pending_native_request =
        make_cell(std::optional<PendingNativeRequest>());
    SharedCell<bool> click_effect = make_cell(false);
    SharedCell<Instant> last_tap = make_cell(Clock::now());
    std::shared_ptr<HookedPointer> hooked_pointer = std::make_shared<HookedPointer>();
};

}  // namespace tamberlo_cursor
