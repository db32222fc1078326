/*
 * Runs the real server function on its own thread against a scripted pipe, while the test thread
 * acts as launcher, sender and overlay client. FakePipe turns the written bytes back into actions
 * that a test can wait for, and hands the server the clients, answers and failures a test has
 * lined up. The usual order is start, wait_ready, client_connects and wait_link, because a native
 * skin request fails at once while no client is connected. Changes to the options come before
 * start, since the thread reads them without a lock.
 */
#include "desktop/window/cursor/pipe_server.h"

#include <deque>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "base/log.h"
#include "cursor_protocol/wire.h"
#include "desktop/window/cursor/cursor.h"
#include "desktop/window/cursor/test_timer.h"

namespace tamberlo_desktop_lib::window::cursor {
namespace {

using namespace std::chrono_literals;
using cursor_protocol::Bytes;
using cursor_protocol::NativeSkinResult;

constexpr char kTestPipeName[] = R"(\\.\pipe\tamberlo_cursor_1)";
constexpr char kBrokenText[] = "The pipe is being closed. (0x800700E8)";

// A pipe whose client is the test: connections, answers and breakage are scripted.
class FakePipe final : public PipeEndpoint {
public:
    std::string name() const override { return kTestPipeName; }
    base::Status create(bool& squatted) override {
        squatted = squat;
        if (create_error.empty()) return {};
        return std::unexpected(create_error);
    }
    base::Status connect() override {
        std::unique_lock lock(mutex_);
        // Blocks like a pipe without a client, until the test adds one or sets an error.
        changed_.wait(lock, [&] { return !clients_.empty() || !connect_error.empty(); });
        // Clients already lined up are handed out first; the error counts only when none is left.
        if (clients_.empty()) return std::unexpected(connect_error);
        // The entry may be empty, which stands for a client whose process id cannot be found.
        client_ = clients_.front();
        clients_.pop_front();
        return {};
    }
    std::optional<std::uint32_t> client_process_id() override {
        std::lock_guard lock(mutex_);
        return client_;
    }
    void disconnect() override {
        std::lock_guard lock(mutex_);
        ++disconnects;
    }
    base::Status write(std::span<const std::uint8_t> message) override {
        std::function<void(const Action&)> hook;
        {
            std::lock_guard lock(mutex_);
            if (gone_) {
                // Set only when a call runs into the broken pipe, because peer_gone has to
                // describe the last failure and not what the test has just done.
                last_gone_ = true;
                return std::unexpected(std::string(kBrokenText));
            }
            // Decoding checks that the bytes form a valid message and lets the tests compare
            // actions instead of encodings.
            auto action = cursor_protocol::decode_action(message);
            EXPECT_TRUE(action) << action.error();
            written_.push_back(*action);
            // Copied under the lock and called after it is released: the hooks call answer or
            // answer_raw, which lock the same mutex, so calling them from inside would deadlock.
            hook = on_write;
        }
        changed_.notify_all();
        if (hook) hook(written_.back());
        return {};
    }
    base::Result<std::size_t> available() override {
        std::lock_guard lock(mutex_);
        if (gone_) {
            last_gone_ = true;
            return std::unexpected(std::string("The pipe has been ended. (0x8007006D)"));
        }
        // The size of the first message alone, since one read returns one message.
        return inbox_.empty() ? 0 : inbox_.front().size();
    }
    base::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        std::lock_guard lock(mutex_);
        // Relies on the server calling read only after available has reported bytes; the queue of
        // answers is not checked for being empty.
        Bytes message = std::move(inbox_.front());
        inbox_.pop_front();
        std::copy(message.begin(), message.end(), buffer.begin());
        return message.size();
    }
    bool peer_gone() const override {
        std::lock_guard lock(mutex_);
        // Stays false after break_pipe until a write or an available call has failed.
        return last_gone_;
    }
    void close() override { closed = true; }

    // The test's side.
    void client_connects(std::optional<std::uint32_t> pid) {
        {
            std::lock_guard lock(mutex_);
            clients_.push_back(pid);
        }
        changed_.notify_all();
    }
    void answer(const NativeSkinResult& result) {
        std::lock_guard lock(mutex_);
        inbox_.push_back(cursor_protocol::encode_native_skin_result(result));
    }
    void answer_raw(Bytes message) {
        std::lock_guard lock(mutex_);
        inbox_.push_back(std::move(message));
    }
    void fail_connects(std::string text) {
        {
            std::lock_guard lock(mutex_);
            connect_error = std::move(text);
        }
        changed_.notify_all();
    }
    // Wakes nobody: the server finds out at its next call on the pipe, which is what lets a test
    // choose between the idle check and a write.
    void break_pipe() {
        std::lock_guard lock(mutex_);
        gone_ = true;
    }
    std::vector<Action> wait_written(std::size_t n) {
        std::unique_lock lock(mutex_);
        // The limit of 5 s turns a missing message into a failed check instead of a hang. All
        // actions written so far are returned, possibly more than n, so comparing with an exact
        // list also catches extra messages.
        EXPECT_TRUE(changed_.wait_for(lock, 5s, [&] { return written_.size() >= n; })) << "only " << written_.size();
        return written_;
    }
    std::vector<Action> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

    std::string create_error;
    bool squat = false;
    std::string connect_error;
    std::function<void(const Action&)> on_write;
    int disconnects = 0;
    std::atomic<bool> closed{false};

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::optional<std::uint32_t>> clients_;
    std::optional<std::uint32_t> client_;
    std::vector<Action> written_;
    std::deque<Bytes> inbox_;
    bool gone_ = false;
    bool last_gone_ = false;
};

constexpr std::uint32_t kOverlayPid = 4242;

Action init() {
    return Action(Action::Init{std::nullopt, 167.0, 0.9, "top-left", false, false, true, true, false});
}

// The server on its own thread, as the launch runs it.
struct Server {
    explicit Server(Clock::duration timeout = 2s, Timer& timer = steady_timer())
        : queue(std::make_shared<ActionQueue>(timer)), state(queue, false, timeout) {
        options.expected = std::make_shared<ExpectedClient>();
        // Decided before the thread starts, so accept_client does not have to wait for the id.
        options.expected->set(kOverlayPid);
        options.expected_wait = 1000ms;
        options.restore_system_cursors = [this] { ++restores; };
        // Much shorter than the default, so that a broken pipe is noticed quickly by tests that
        // send nothing.
        options.idle_check = 20ms;
        // Follows the timeout: 400 ms gives a budget of 200 ms, and the default 2 s gives 1 s.
        options.write_budget = timeout / 2;
    }
    void start() {
        thread = std::thread([this] { cursor_pipe_server(pipe, ready, queue, init(), options); });
    }
    bool wait_ready() {
        bool created_flag = false;
        EXPECT_TRUE(ready.wait(2s, created_flag));
        return created_flag;
    }
    void wait_link(Link link) {
        // Up to 500 sleeps of 2 ms, so about a second, before the check below reports the wrong
        // state.
        for (int i = 0; i < 500 && queue->link() != link; ++i) std::this_thread::sleep_for(2ms);
        ASSERT_EQ(queue->link(), link);
    }
    ~Server() {
        // Closing the senders ends the serving loop, so the join can return; destroying a thread
        // that is still joinable would terminate the program. It does not wake a server blocked in
        // connect, so a test that ends in that state has to call fail_connects first.
        queue->close_senders();
        if (thread.joinable()) thread.join();
    }

    base::log::Capture log;
    FakePipe pipe;
    ReadySignal ready;
    std::shared_ptr<ActionQueue> queue;
    CursorState state;
    PipeServerOptions options;
    std::atomic<int> restores{0};
    std::thread thread;
};

TEST(CursorPipeServer, InitComesFirstThenWhatWasQueuedInOrder) {
    Server s;
    s.start();
    EXPECT_TRUE(s.wait_ready());
    // Queued before the overlay connects: each answers success, as each is written once it does.
    EXPECT_TRUE(send_cursor_action(s.state, Action(Action::ChangeSize{48})));
    EXPECT_TRUE(send_cursor_action(s.state, Action(Action::SetPosition{"top-right"})));
    // Replaces the size 48 and moves behind the position, so the client gets init, the position
    // and then 64.
    EXPECT_TRUE(send_cursor_action(s.state, Action(Action::ChangeSize{64})));
    s.pipe.client_connects(kOverlayPid);
    s.wait_link(Link::Connected);
    // Sent only after the link is up, so it is the last of the four messages.
    ASSERT_TRUE(send_cursor_action(s.state, Action(Action::ToggleVisible{})));
    EXPECT_EQ(s.pipe.wait_written(4), (std::vector<Action>{init(), Action(Action::SetPosition{"top-right"}),
                                                            Action(Action::ChangeSize{64}), Action(Action::ToggleVisible{})}));
    const std::vector<std::string> lines = {"Named pipe created, signaling ready", "Waiting for a client to connect...",
                                            "Client connected!"};
    std::vector<std::string> seen;
    // Keeps the pipe's own log lines only. Comparing them as a whole list also shows that no error
    // was logged under this target.
    for (const auto& line : s.log.lines())
        if (line.target == kTarget) seen.push_back(line.message);
    EXPECT_EQ(seen, lines);
}

TEST(CursorPipeServer, RefusesAClientThatIsNotTheOverlayProgram) {
    Server s;
    s.start();
    s.wait_ready();
    // All three clients are lined up at once; the server takes them in this order and gets to the
    // third only by dropping the first two.
    s.pipe.client_connects(999);
    s.pipe.client_connects(std::nullopt);
    s.pipe.client_connects(kOverlayPid);
    s.wait_link(Link::Connected);
    EXPECT_EQ(s.pipe.disconnects, 2);
    EXPECT_TRUE(s.log.contains("Refused a cursor pipe client: process 999 is not the overlay program"));
    EXPECT_TRUE(s.log.contains("Refused a cursor pipe client: process unknown"));
    // The only message written is init, so the two refused clients were sent nothing.
    EXPECT_EQ(s.pipe.wait_written(1), std::vector<Action>{init()});
}

TEST(CursorPipeServer, RefusesEveryClientWhenNoOverlayProgramStarted) {
    Server s;
    s.options.expected = std::make_shared<ExpectedClient>();
    // The decision is already "none", so the client is refused without waiting for expected_wait,
    // even though its id is the one used elsewhere for the overlay.
    s.options.expected->set_none();
    s.start();
    s.wait_ready();
    s.pipe.client_connects(kOverlayPid);
    for (int i = 0; i < 200 && s.pipe.disconnects == 0; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(s.pipe.disconnects, 1);
    EXPECT_TRUE(s.pipe.written().empty());
    // After the refusal the server is back in connect, and an error is the only way to end it so
    // that the join returns.
    s.pipe.fail_connects("stop");
    s.thread.join();
    EXPECT_TRUE(s.log.contains("Could not connect the cursor pipe: stop"));
}

TEST(CursorPipeServer, NativeSkinAnswers) {
    Server s;
    s.start();
    s.wait_ready();
    s.pipe.client_connects(kOverlayPid);
    s.wait_link(Link::Connected);
    // One entry per request, in order. Each answer starts with the id it is for, so the entries
    // match the requests 0, 1 and 2.
    std::deque<std::vector<NativeSkinResult>> script = {
        {{0, {}}},
        {{1, std::unexpected("The Windows cursor replacement mode is inactive")}},
        // A stale answer to an older request, then the one asked for.
        {{0, std::unexpected("late")}, {2, {}}},
    };
    s.pipe.on_write = [&](const Action& a) {
        // Index 12 is the native skin request; other actions, such as init, must not use up an
        // entry of the script.
        if (a.index() != 12 || script.empty()) return;
        for (const auto& r : script.front()) s.pipe.answer(r);
        script.pop_front();
    };
    EXPECT_TRUE(request_native_skin(s.state, NativeSkinRequest::Size{32}));
    EXPECT_EQ(request_native_skin(s.state, NativeSkinRequest::Skin{}).error(),
              "The Windows cursor replacement mode is inactive");
    EXPECT_TRUE(request_native_skin(s.state, NativeSkinRequest::Size{40}));
    EXPECT_TRUE(s.log.contains("Cursor action failed: The Windows cursor replacement mode is inactive"));

    // An answer that does not decode is the decoder's text.
    s.pipe.on_write = [&](const Action&) { s.pipe.answer_raw({3, 0, 0, 0, 0}); };
    // An answer that cannot be decoded ends the wait at once. Only a well-formed answer with
    // another id is skipped.
    EXPECT_EQ(request_native_skin(s.state, NativeSkinRequest::Size{1}).error(), "io error: unexpected end of file");
}

TEST(CursorPipeServer, AClientThatNeverAnswersTimesOutAtTheDeadlineWithTheThreadsText) {
    // Declared before the server, so it is still there while the destructor joins the thread.
    ManualTimer timer;
    Server s(400ms, timer);
    s.start();
    s.wait_ready();
    s.pipe.client_connects(kOverlayPid);
    s.wait_link(Link::Connected);
    // The server's polls move the clock; nothing else does, so the answer's time is exact.
    auto outcome = request_native_skin(s.state, NativeSkinRequest::Size{32});
    ASSERT_FALSE(outcome);
    // This is the server's text and not the requester's kReplyTimedOut, so the server answered
    // within the grace that the requester adds to the deadline.
    EXPECT_EQ(outcome.error(), cursor_protocol::kNativeSkinTimedOut);
    // The polls sleep 5 ms each, so 80 of them bring the clock exactly to 400 ms, where the check
    // at the top of the next round ends the wait.
    EXPECT_EQ(ManualTimer::ms_after_start(timer.now()), 400.0) << "answered at the request's deadline";
    EXPECT_EQ(s.pipe.written().back().index(), 12u) << "the request was written";
}

TEST(CursorPipeServer, ARequestWithTooLittleTimeLeftIsNotWritten) {
    Server s(400ms);
    s.start();
    s.wait_ready();
    s.pipe.client_connects(kOverlayPid);
    s.wait_link(Link::Connected);
    // Pushed straight into the queue, because request_native_skin would set the deadline from the
    // full 400 ms timeout, which is above the budget.
    auto channel = std::make_shared<ReplyChannel>();
    // Less than the write budget (200 ms) is left: the overlay's own wait could outlast it.
    ASSERT_TRUE(s.queue->push(QueuedAction{Action(Action::NativeSkin{7, NativeSkinRequest::Size{1}}),
                                           Reply{Clock::now() + 100ms, ReplySender(channel)}}));
    // Waits up to 2 s, far beyond the request's own 100 ms, so the answer checked below is the one
    // the server sent.
    auto outcome = channel->receive_until(Clock::now() + 2s);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->error(), cursor_protocol::kNativeSkinTimedOut);
    // A later action that does get written: once it has arrived, the list would also contain the
    // request if that had been written.
    ASSERT_TRUE(send_cursor_action(s.state, Action(Action::ToggleVisible{})));
    EXPECT_EQ(s.pipe.wait_written(2), (std::vector<Action>{init(), Action(Action::ToggleVisible{})}));
    EXPECT_TRUE(s.log.contains(std::string("Cursor action failed: ") + cursor_protocol::kNativeSkinTimedOut));
}

TEST(CursorPipeServer, AnOversizedMessageIsSkipped) {
    Server s;
    s.start();
    s.wait_ready();
    s.pipe.client_connects(kOverlayPid);
    s.wait_link(Link::Connected);
    SkinData huge;
    // The text alone takes up the whole capacity, so nothing is left for the rest of the message.
    huge.normal.assign(cursor_protocol::kPipeCapacity, 'x');
    // Success means only that the action was queued. It is encoded later on the server's thread,
    // where the failure can only be logged, as a setting has no requester waiting.
    ASSERT_TRUE(send_cursor_action(s.state, Action(Action::ChangeSkin{huge})));
    ASSERT_TRUE(send_cursor_action(s.state, Action(Action::ChangeSize{80})));
    EXPECT_EQ(s.pipe.wait_written(2), (std::vector<Action>{init(), Action(Action::ChangeSize{80})}));
    EXPECT_TRUE(s.log.contains("Cursor action failed: Cursor message exceeds pipe capacity"));
    // An encoding failure says nothing about the client, so the link stays up and the cursors are
    // not restored.
    EXPECT_EQ(s.queue->link(), Link::Connected);
    EXPECT_EQ(s.restores, 0);
}

TEST(CursorPipeServer, ABrokenPipeRestoresTheCursorsAndRefusesLaterSettings) {
    struct Case {
        const char* how;
        bool noticed_while_idle;
    };
    for (const Case c : {Case{"idle check", true}, Case{"failed write", false}}) {
        Server s;
        // With an hour between idle checks, only the write can discover the broken pipe.
        if (!c.noticed_while_idle) s.options.idle_check = 1h;
        s.start();
        s.wait_ready();
        s.pipe.client_connects(kOverlayPid);
        s.wait_link(Link::Connected);
        // Init has to be through before the pipe breaks; otherwise init itself could be the write
        // that fails, and the case would no longer test a setting.
        s.pipe.wait_written(1);
        s.pipe.break_pipe();
        if (!c.noticed_while_idle) {
            // Accepted although the pipe is already broken, because the link still reads Connected
            // until the server's write fails.
            ASSERT_TRUE(send_cursor_action(s.state, Action(Action::SetOpacity{0.3})));
        }
        s.wait_link(Link::Gone);
        EXPECT_EQ(s.restores, 1) << c.how;
        if (!c.noticed_while_idle) {
            EXPECT_TRUE(s.log.contains(std::string("Cursor action failed: ") + kBrokenText));
        }
        EXPECT_TRUE(s.log.contains("The cursor overlay program has disconnected; restoring the Windows cursors"));
        // The link is Gone while the server's loop still runs, so the refusal comes from the link
        // state and not from a closed queue.
        EXPECT_EQ(send_cursor_action(s.state, Action(Action::SetOpacity{0.4})).error(), kOverlayGone) << c.how;
        EXPECT_EQ(request_native_skin(s.state, NativeSkinRequest::Size{2}).error(), kOverlayGone) << c.how;
        // Leaves room for about three idle checks of 20 ms in the first case; none of them may
        // restore a second time.
        std::this_thread::sleep_for(60ms);
        EXPECT_EQ(s.restores, 1) << c.how << ": restored once";
    }
}

TEST(CursorPipeServer, CreationAndConnectionFailuresCloseTheQueue) {
    struct Case {
        std::string create_error;
        bool squat;
        std::string connect_error;
        std::vector<std::string> logged;
        // Whether the pipe came into being, which is also what the ready signal reports. A
        // connection failure comes after that signal, so its case expects true.
        bool created;
    };
    const std::vector<Case> cases = {
        {"Access is denied. (0x80070005)", true, "",
         {"Failed to create named pipe",
          std::string("Another process created ") + kTestPipeName +
              " first; it is not used and no overlay program is started: Access is denied. (0x80070005)"},
         false},
        {"Not enough memory. (0x80070008)", false, "", {"Failed to create named pipe", "Cursor pipe creation failed: Not enough memory. (0x80070008)"}, false},
        {"", false, "No process is on the other end of the pipe. (0x800700E9)",
         {"Could not connect the cursor pipe: No process is on the other end of the pipe. (0x800700E9)"}, true},
    };
    for (const auto& c : cases) {
        Server s;
        s.pipe.create_error = c.create_error;
        s.pipe.squat = c.squat;
        s.pipe.connect_error = c.connect_error;
        s.start();
        EXPECT_EQ(s.wait_ready(), c.created);
        // Joined without closing the senders first: in these cases the server function returns by
        // itself.
        s.thread.join();
        for (const auto& line : c.logged) {
            EXPECT_TRUE(s.log.contains(line)) << line;
        }
        // The receiving end was closed and the link was not set to Gone, so the error is the
        // closed channel's.
        EXPECT_EQ(send_cursor_action(s.state, Action(Action::ToggleVisible{})).error(), kClosedChannel);
        // Only a pipe that was created is closed again; after a failed creation the server returns
        // without calling close.
        EXPECT_EQ(s.pipe.closed, c.created);
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::cursor
