/*
 * Tests the action queue and the functions that feed it without a pipe: the test itself plays the
 * queue's reader, taking items and answering their reply senders. Settings are sent from the test
 * thread and read back straight away. A native skin request blocks its caller while the link is
 * connected, so it runs in std::async until the test answers it, drops it, ends the link or moves
 * a manual clock past its deadline. The last two tests read the queue after each step to see how
 * the always-visible sources combine into one value.
 */
#include "desktop/window/cursor/cursor.h"

#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/window/cursor/cursor_port.h"
#include "desktop/window/cursor/test_timer.h"

namespace tamberlo_desktop_lib::window::cursor {
namespace {

using namespace std::chrono_literals;

// A queue plus the state that pushes into it. The default timeout is 2 s of real time, so a
// request that a test leaves unanswered ends with an error instead of hanging the run.
struct Fixture {
    explicit Fixture(Link link = Link::Connected, Clock::duration timeout = 2s)
        : queue(std::make_shared<ActionQueue>()), state(queue, false, timeout) {
        queue->set_link(link);
    }
    // Everything waiting, in order.
    std::vector<QueuedAction> drain() {
        std::vector<QueuedAction> out;
        for (;;) {
            std::optional<QueuedAction> item;
            // A wait of 0 ms returns at once from an empty queue, so draining does not block. Idle
            // and Closed both end the loop.
            if (queue->take(item, 0ms) != ActionQueue::Taken::Item) return out;
            out.push_back(std::move(*item));
        }
    }
    // Keeps the actions alone. The reply senders die with the drained items, so a request still
    // waiting for one of them would end with kReplyDropped.
    std::vector<Action> actions() {
        std::vector<Action> out;
        for (auto& item : drain()) out.push_back(std::move(item.action));
        return out;
    }
    // Declared before state, because members are initialized in declaration order and state is
    // built from this pointer.
    std::shared_ptr<ActionQueue> queue;
    CursorState state;
};

Action always(bool v) { return Action(Action::SetAlwaysVisible{v}); }

TEST(CursorPort, PassesActionsAndRequestsToTheQueue) {
    Fixture f;
    CursorStatePort port(f.state);
    SkinData skin;
    skin.normal = "n.png";
    ASSERT_TRUE(port.send_cursor_action(Action(Action::ChangeSkin{skin})));
    ASSERT_TRUE(port.set_permanent_always_visible(true));
    // Clearing a source that was not set still sends the combined value. That value stays true
    // because the permanent flag was just switched on, so the message equals the one it replaces.
    ASSERT_TRUE(port.set_temporary_always_visible("canvas", "canvas", false));
    EXPECT_EQ(f.actions(), (std::vector<Action>{Action(Action::ChangeSkin{skin}), Action(Action::SetAlwaysVisible{true})}))
        << "the second SetAlwaysVisible replaces the first, which had the same value";

    // The call returns only once it is answered, so it needs its own thread while this one acts as
    // the reader.
    auto answer = std::async(std::launch::async, [&] { return port.request_native_skin(NativeSkinRequest::Size{64}); });
    std::vector<QueuedAction> items;
    while (items.empty()) items = f.drain();
    // The settings sent before did not use up an id: the first request of a new state carries 0.
    EXPECT_EQ(items[0].action, Action(Action::NativeSkin{0, NativeSkinRequest::Size{64}}));
    items[0].reply->sender.send({});
    EXPECT_TRUE(answer.get());
}

TEST(CursorQueue, AnswersByLinkState) {
    struct Case {
        Link link;
        bool close_receiver;
        std::string plain;   // "" means success
        std::string native;
        // Items left in the queue after both calls. Connected keeps the setting and the request,
        // which makes 2; Waiting keeps the setting alone, which makes 1; the refusing cases keep
        // nothing.
        std::size_t kept;
    };
    const std::vector<Case> cases = {
        {Link::Connected, false, "", "", 2},
        // Not connected yet: the setting is kept and answers success; the request fails unkept.
        {Link::Waiting, false, "", kNotConnected, 1},
        {Link::Gone, false, kOverlayGone, kOverlayGone, 0},
        {Link::Connected, true, kClosedChannel, kClosedChannel, 0},
    };
    for (const auto& c : cases) {
        Fixture f(c.link);
        if (c.close_receiver) f.queue->close_receiver();
        auto plain = send_cursor_action(f.state, Action(Action::SetOpacity{0.5}));
        // A successful status has no error to read, so success is turned into the empty string
        // that the table uses.
        EXPECT_EQ(plain ? std::string() : plain.error(), c.plain);
        if (c.native.empty()) {
            // Connected: the request waits in the queue until its deadline; answer it instead.
            auto answer = std::async(std::launch::async, [&] { return request_native_skin(f.state, NativeSkinRequest::Size{10}); });
            while (f.queue->size() < 2) std::this_thread::sleep_for(1ms);
            EXPECT_EQ(f.queue->size(), c.kept);
            // The setting was pushed first and the request second, so items[1] is the one with a
            // reply to answer.
            auto items = f.drain();
            items[1].reply->sender.send({});
            EXPECT_TRUE(answer.get());
        } else {
            // Called directly on the test thread: nobody would answer it, so it has to come back
            // with its error by itself.
            auto native = request_native_skin(f.state, NativeSkinRequest::Size{10});
            ASSERT_FALSE(native);
            EXPECT_EQ(native.error(), c.native);
            EXPECT_EQ(f.queue->size(), c.kept);
        }
    }
}

// Of the 3003 actions sent, four come out. A new value does not take over the old one's place but
// goes to the back: the sizes were the first to be queued, yet ChangeSize{5} ends up behind the
// position sent just before it.
TEST(CursorQueue, KeepsOnlyTheLatestValueOfEachSetting) {
    Fixture f(Link::Waiting);
    for (int i = 0; i < 1000; ++i) {
        (void)send_cursor_action(f.state, Action(Action::ChangeSize{double(i)}));
        (void)send_cursor_action(f.state, Action(Action::SetOpacity{i / 1000.0}));
        (void)send_cursor_action(f.state, Action(Action::ToggleVisible{}));
    }
    (void)send_cursor_action(f.state, Action(Action::ToggleVisible{}));
    (void)send_cursor_action(f.state, Action(Action::SetPosition{"top-right"}));
    (void)send_cursor_action(f.state, Action(Action::ChangeSize{5}));
    EXPECT_EQ(f.actions(), (std::vector<Action>{Action(Action::SetOpacity{0.999}), Action(Action::ToggleVisible{}),
                                                Action(Action::SetPosition{"top-right"}), Action(Action::ChangeSize{5})}));
}

// These messages are exempt from the replacement. If the latest value won, the five sends would
// shrink to the opacity and one P{false}, and the reader would not learn that protection had been
// switched on at all.
TEST(CursorQueue, KeepsEveryCaptureProtectionMessageInOrder) {
    using P = Action::SetContentProtected;
    Fixture f(Link::Waiting);
    // Two captures before the overlay program connects, a setting between them.
    (void)send_cursor_action(f.state, Action(P{true}));
    (void)send_cursor_action(f.state, Action(P{false}));
    (void)send_cursor_action(f.state, Action(Action::SetOpacity{0.5}));
    (void)send_cursor_action(f.state, Action(P{true}));
    (void)send_cursor_action(f.state, Action(P{false}));
    EXPECT_EQ(f.actions(), (std::vector<Action>{Action(P{true}), Action(P{false}), Action(Action::SetOpacity{0.5}),
                                                Action(P{true}), Action(P{false})}));
}

TEST(CursorQueue, GoneAnswersTheWaitingRequests) {
    Fixture f;
    auto answer = std::async(std::launch::async, [&] { return request_native_skin(f.state, NativeSkinRequest::Skin{std::nullopt}); });
    while (f.queue->size() < 1) std::this_thread::sleep_for(1ms);
    // The request is in the queue by now. With the link set to Gone any earlier, the push itself
    // could be refused, which is a different path with the same error text.
    f.queue->set_link(Link::Gone);
    auto outcome = answer.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), kOverlayGone);
}

TEST(NativeSkinRequest, TimesOutAtItsDeadlinePlusTheGraceAndNotBefore) {
    // Declared before the queue that works with it, so it is destroyed after the queue.
    ManualTimer timer;
    auto queue = std::make_shared<ActionQueue>(timer);
    queue->set_link(Link::Connected);
    CursorState state(queue, false, 150ms);
    auto timed_out = std::async(std::launch::async, [&] { return request_native_skin(state, NativeSkinRequest::Size{32}); });
    // Nobody answers. The pipe-server thread would answer at the request's deadline; the requester
    // gives it the grace on top before it gives up itself.
    while (timer.deadlines().empty()) std::this_thread::yield();
    // Held until the test ends. Destroying the item would drop its reply sender, and the request
    // would finish with kReplyDropped instead of the timeout.
    std::optional<QueuedAction> item;
    ASSERT_EQ(queue->take(item, 0ms), ActionQueue::Taken::Item);
    // The deadline that travels with the request is the plain timeout, 150 ms, without the grace.
    EXPECT_EQ(ManualTimer::ms_after_start(item->reply->deadline), 150.0);
    const auto waited = timer.deadlines();
    ASSERT_EQ(waited.size(), 1u);
    // The requester itself waits longer than the reader does, so an answer sent right at the
    // request's deadline still reaches it.
    EXPECT_EQ(ManualTimer::ms_after_start(waited[0]), 150.0 + kRequesterGrace.count());

    // Stops the clock 1 ms short of the requester's own deadline.
    timer.advance(150ms + kRequesterGrace - 1ms);
    // Two further waits on the timer show that the requester has looked at the moved clock and
    // gone back to waiting. The loop also ends if the request finishes, so a premature timeout
    // fails the check below instead of spinning.
    const long waits = timer.waits();
    while (timer.waits() < waits + 2 && timed_out.wait_for(0s) != std::future_status::ready) std::this_thread::yield();
    // The status timeout means that the future is not ready, which is the wanted result: the
    // request is still waiting.
    EXPECT_EQ(timed_out.wait_for(0s), std::future_status::timeout) << "gave up before its deadline";
    // This brings the clock exactly to the deadline, which has to be enough; no time beyond it is
    // needed.
    timer.advance(1ms);
    auto outcome = timed_out.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), kReplyTimedOut);
}

TEST(NativeSkinRequest, IdsCountUpAndAnswersArePassedOn) {
    Fixture f;
    // Each request is finished before the next one starts, so exactly one item can be waiting.
    auto take_one = [&] {
        std::vector<QueuedAction> items;
        while (items.empty()) items = f.drain();
        EXPECT_EQ(items.size(), 1u);
        return std::move(items[0]);
    };
    auto id_of = [](const QueuedAction& item) { return std::get<Action::NativeSkin>(item.action.value).id; };

    // The pipe side drops the request unanswered.
    auto dropped = std::async(std::launch::async, [&] { return request_native_skin(f.state, NativeSkinRequest::Size{33}); });
    {
        // The item dies at the end of this block with its reply unsent. Without the block it would
        // live to the end of the test, and dropped.get() would wait for the timeout instead.
        auto item = take_one();
        EXPECT_EQ(id_of(item), 0u);
    }
    auto outcome = dropped.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), kReplyDropped);

    // The overlay program's own error text is passed on.
    auto failing = std::async(std::launch::async, [&] { return request_native_skin(f.state, NativeSkinRequest::Size{34}); });
    auto second = take_one();
    // The dropped request used up id 0; an id is not given out again after a failure.
    EXPECT_EQ(id_of(second), 1u);
    second.reply->sender.send(std::unexpected("The Windows cursor replacement mode is inactive"));
    EXPECT_EQ(failing.get().error(), "The Windows cursor replacement mode is inactive");

    auto fine = std::async(std::launch::async, [&] { return request_native_skin(f.state, NativeSkinRequest::Skin{}); });
    auto third = take_one();
    EXPECT_EQ(id_of(third), 2u);
    third.reply->sender.send({});
    EXPECT_TRUE(fine.get());
}

// The steps share one state, so each expected value depends on the steps before it. The value sent
// is true while the permanent flag is set or at least one source is held.
TEST(AlwaysVisible, CombinesThePermanentFlagAndTheSources) {
    Fixture f;
    struct Step {
        const char* what;
        std::function<base::Status(CursorState&)> call;
        bool sent;
    };
    // A blank name is stored as "unknown", which is why clearing "unknown" brings the value back
    // to false. Other names are compared untrimmed: "canvas " and "canvas" are two sources.
    // Sources are a set and not a count, so "whiteboard" switched on twice is gone after one off.
    const std::vector<Step> steps = {
        {"canvas on", [](auto& s) { return set_temporary_always_visible(s, "canvas", true); }, true},
        {"canvas off", [](auto& s) { return set_temporary_always_visible(s, "canvas", false); }, false},
        {"canvas off again", [](auto& s) { return set_temporary_always_visible(s, "canvas", false); }, false},
        {"blank source", [](auto& s) { return set_temporary_always_visible(s, " \t\u3000", true); }, true},
        {"unknown off", [](auto& s) { return set_temporary_always_visible(s, "unknown", false); }, false},
        {"spaced name", [](auto& s) { return set_temporary_always_visible(s, "canvas ", true); }, true},
        {"plain name does not remove it", [](auto& s) { return set_temporary_always_visible(s, "canvas", false); }, true},
        {"spaced off", [](auto& s) { return set_temporary_always_visible(s, "canvas ", false); }, false},
        {"whiteboard on", [](auto& s) { return set_temporary_always_visible(s, "whiteboard", true); }, true},
        {"permanent off while a source holds", [](auto& s) { return set_permanent_always_visible(s, false); }, true},
        {"whiteboard twice", [](auto& s) { return set_temporary_always_visible(s, "whiteboard", true); }, true},
        {"whiteboard off once", [](auto& s) { return set_temporary_always_visible(s, "whiteboard", false); }, false},
        {"permanent on", [](auto& s) { return set_permanent_always_visible(s, true); }, true},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step.call(f.state)) << step.what;
        // One message goes out per step, even when the combined value did not change.
        EXPECT_EQ(f.actions(), std::vector<Action>{always(step.sent)}) << step.what;
    }
    // The last step leaves the value true through the permanent flag alone.
    EXPECT_TRUE(f.state.temporary_visible_sources.empty());
}

// A source is identified by its name together with the window that set it, so two windows can hold
// "canvas" independently.
TEST(AlwaysVisible, EachWindowsSourcesAreItsOwnAndGoWithTheWindow) {
    Fixture f;
    struct Step {
        const char* what;
        std::function<base::Status(CursorState&)> call;
        // A list rather than a single value, because releasing a window that holds nothing sends
        // no message.
        std::vector<Action> sent;
    };
    // After the first two steps "canvas" is held twice, once per window. Clearing it for the
    // canvas window leaves the whiteboard's hold, so true is sent; false follows only when the
    // whiteboard window is released.
    const std::vector<Step> steps = {
        {"canvas page sets canvas", [](auto& s) { return set_temporary_always_visible(s, "canvas", true, "canvas"); }, {always(true)}},
        {"whiteboard page sets canvas too", [](auto& s) { return set_temporary_always_visible(s, "canvas", true, "whiteboard"); }, {always(true)}},
        {"canvas page clears its own", [](auto& s) { return set_temporary_always_visible(s, "canvas", false, "canvas"); }, {always(true)}},
        {"a window that set nothing goes", [](auto& s) { return release_window_sources(s, "settings"); }, {}},
        {"the whiteboard window goes", [](auto& s) { return release_window_sources(s, "whiteboard"); }, {always(false)}},
        {"the canvas page crashes holding two", [](auto& s) {
             (void)set_temporary_always_visible(s, "canvas", true, "canvas");
             (void)set_temporary_always_visible(s, "eraser", true, "canvas");
             // One release removes both sources of the window, without an off call for either.
             return release_window_sources(s, "canvas");
         }, {always(false)}},  // the queue keeps the last of the three, unread meanwhile
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(step.call(f.state)) << step.what;
        EXPECT_EQ(f.actions(), step.sent) << step.what;
    }
    EXPECT_TRUE(f.state.temporary_visible_sources.empty());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::cursor
